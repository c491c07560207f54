#include "UT_JSONNode.h"

#include "UT_IStream.h"
#include "UT_JSONParser.h"
#include "UT_JSONReader.h"
#include "UT_JSONWriter.h"
#include "UT_JSONWriterTargets.h"
#include "UT_TextBuffer.h"
#include "UT_VectorTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <type_traits>

#include <sys/mman.h>

namespace
{
// --- Hashing ------------------------------------------------------------------------------------

constexpr uint64_t theHashMultiplier = 0xC6A4A7935BD1E995ull;
constexpr uint64_t theNullHash = 0x738EC62B4ull;
constexpr uint64_t theTrueHash = 0x740EBD82ull;
constexpr uint64_t theFalseHash = 0x92C17AFFull;

uint64_t utHashCombine(uint64_t seed, uint64_t k)
{
    k *= theHashMultiplier;
    k ^= k >> 47;
    k *= theHashMultiplier;
    return (seed ^ k) * theHashMultiplier + 0xE6546B64ull;
}

uint32_t utInt32Hash(uint32_t x)
{
    x += ~(x << 16);
    x ^= x >> 5;
    x *= 9;
    x ^= x >> 13;
    x += ~(x << 9);
    x ^= x >> 17;
    return x;
}

uint64_t utRealHash(double value)
{
    // Zeros hash alike, as they compare equal.
    if (value == 0.0)
        value = 0.0;
    uint64_t h;
    std::memcpy(&h, &value, sizeof h);
    h &= ~uint64_t(0xF);
    h += ~(h << 32);
    h ^= h >> 22;
    h += ~(h << 13);
    h ^= h >> 8;
    h *= 9;
    h ^= h >> 15;
    h += ~(h << 27);
    h ^= h >> 31;
    return h & 0xFFFFFFFFull;
}

bool utIsNumber(UT_JSONNode::Kind kind)
{
    return kind == UT_JSONNode::KIND_BOOL || kind == UT_JSONNode::KIND_INT || kind == UT_JSONNode::KIND_REAL;
}

bool utIsText(UT_JSONNode::Kind kind)
{
    return kind == UT_JSONNode::KIND_STRING || kind == UT_JSONNode::KIND_KEY;
}

/// The deepest nesting the value reader builds: tree operations walk nested containers by
/// recursion, which this bounds for trees read from outside.
constexpr int64_t theMaxReadDepth = 4096;

// --- Container blocks ------------------------------------------------------------------------------
//
// A word in front of every container block tells where it came from: null for a malloc block of
// its own, else the chunk of a read it was carved from (ut_JSONContainerChunks).

constexpr size_t theBlockWord = sizeof(void*);
static_assert(alignof(UT_JSONNodeArray) <= theBlockWord && alignof(UT_JSONNodeMap) <= theBlockWord &&
              alignof(UT_JSONNode) <= theBlockWord && alignof(UT_JSONNode*) <= theBlockWord);

ut_JSONChunk*& utBlockWord(void* block)
{
    return *std::launder(reinterpret_cast<ut_JSONChunk**>(static_cast<char*>(block) - theBlockWord));
}

/// A container block of its own.
void* utAllocateContainer(size_t size)
{
    void* base = std::malloc(theBlockWord + size);
    if (!base)
        throw std::bad_alloc();
    ::new (base) ut_JSONChunk*(nullptr);
    return static_cast<char*>(base) + theBlockWord;
}

/// A block of utAllocateContainer resized, as realloc does: on failure the block stays as it was.
void* utReallocateContainer(void* block, size_t size)
{
    void* base = std::realloc(static_cast<char*>(block) - theBlockWord, theBlockWord + size);
    if (!base)
        throw std::bad_alloc();
    return static_cast<char*>(base) + theBlockWord;
}

void utFreeContainer(void* block) noexcept;
} // namespace

/// A chunk of container blocks. It counts its blocks that are still in use, and the reader that
/// carves it holds a large number on top of them until it is done with the chunk, so that the
/// count meets zero only once every block is gone: the last to go frees the chunk, on whichever
/// thread that is (containers are shared, and may be released anywhere).
struct ut_JSONChunk
{
    static constexpr int64_t theReaderHold = int64_t(1) << 40;

    std::atomic<int64_t> live{theReaderHold};
    /// The bytes of a chunk the reader mapped itself (0: a malloc block).
    size_t mapped = 0;

    void drop(int64_t n) noexcept
    {
        if (live.fetch_sub(n, std::memory_order_acq_rel) == n)
        {
            const size_t bytes = mapped;
            this->~ut_JSONChunk();
            if (bytes)
                munmap(this, bytes);
            else
                std::free(this);
        }
    }
};

namespace
{
void utFreeContainer(void* block) noexcept
{
    if (!block)
        return;
    if (ut_JSONChunk* chunk = utBlockWord(block))
        chunk->drop(1);
    else
        std::free(static_cast<char*>(block) - theBlockWord);
}

/// The first containers of a read are malloc blocks of their own, so that a small read (an
/// option, an entry of a log) is made as before; chunks grow from the first size to the last
/// as a longer read goes on, and a read that has filled theChunksBeforeHuge of them (about a
/// megabyte) goes on in chunks of theHugeChunkBytes that it maps itself, aligned and marked for
/// huge pages: a large tree then takes one page fault for each of them instead of one for every
/// four kilobytes, and gives its pages back when it goes. A block pins its whole chunk: a small
/// subtree kept from a large document holds on to the chunk its containers lie in (one, when
/// it was read in one piece and is small). Blocks above theLargestCarved are malloc blocks of
/// their own.
constexpr int64_t theBlocksBeforeChunks = 32;
constexpr size_t theFirstChunkBytes = 8192;
constexpr size_t theLastChunkBytes = 64 * 1024;
constexpr size_t theLargestCarved = theLastChunkBytes / 8;
constexpr int64_t theChunksBeforeHuge = 16;
constexpr size_t theHugeChunkBytes = size_t(2) << 20;

/// A chunk of theHugeChunkBytes mapped on an address that is a multiple of its size, marked for
/// huge pages (where the system leaves that to the program); null when the system has no
/// memory to map.
void* utMapHugeChunk() noexcept
{
    const size_t bytes = theHugeChunkBytes;
    void* raw = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    // The aligned stretch stays mapped; what lies before and after it goes back.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + bytes - 1) & ~(bytes - 1);
    const size_t head = start - reinterpret_cast<uintptr_t>(raw);
    if (head)
        munmap(raw, head);
    munmap(reinterpret_cast<char*>(start) + bytes, bytes - head);
    // Only advice: without huge pages the chunk works as any other.
    madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}
} // namespace

ut_JSONContainerChunks::~ut_JSONContainerChunks()
{
    retire();
}

void ut_JSONContainerChunks::retire() noexcept
{
    if (myChunk)
        myChunk->drop(ut_JSONChunk::theReaderHold - myCarved);
    myChunk = nullptr;
    myNext = myEnd = nullptr;
    myCarved = 0;
}

void* ut_JSONContainerChunks::allocate(size_t size)
{
    const size_t need = theBlockWord + ((size + theBlockWord - 1) & ~(theBlockWord - 1));
    if (need > static_cast<size_t>(myEnd - myNext)) [[unlikely]]
    {
        if (need > theLargestCarved || (!myChunk && ++myBlocksOnTheirOwn <= theBlocksBeforeChunks))
            return utAllocateContainer(size);
        openChunk(need);
    }
    char* const at = myNext;
    myNext += need;
    ++myCarved;
    ::new (at) ut_JSONChunk*(myChunk);
    return at + theBlockWord;
}

void ut_JSONContainerChunks::openChunk(size_t need)
{
    myChunkBytes = myChunkBytes ? std::min(2 * myChunkBytes, theLastChunkBytes) : theFirstChunkBytes;
    size_t bytes = std::max(myChunkBytes, sizeof(ut_JSONChunk) + need);
    size_t mapped = 0;
    void* raw = ++myChunksOpened > theChunksBeforeHuge ? utMapHugeChunk() : nullptr;
    if (raw)
        bytes = mapped = theHugeChunkBytes;
    else
        raw = std::malloc(bytes);
    if (!raw)
        throw std::bad_alloc();
    retire();
    myChunk = ::new (raw) ut_JSONChunk;
    myChunk->mapped = mapped;
    myNext = static_cast<char*>(raw) + sizeof(ut_JSONChunk);
    myEnd = static_cast<char*>(raw) + bytes;
}

// --- Container storage -----------------------------------------------------------------------------
//
// A container lives in a block of its own (malloc's, or one the value reader carved from a chunk of
// the read). The value reader lays the nodes it read behind
// the container in the same block, and after them the pointers to them (the storage of myNodes,
// while it has not had to grow). A node in the block is
// destroyed in place when it leaves the container (a null node stands there after), and the
// block goes with the container. Nodes added later come from the heap one by one, as always.
//
// The last reference to a container destroys it with its nodes, and with them every container
// that only they referred to. This is done from a stack of containers, not by recursion, so
// that a tree of any depth can be destroyed, and the stack lies in the storage of nodes that are
// done with, so that destroying allocates nothing (destroyNodes).

class ut_JSONContainerStorage
{
public:
    /// The bytes of a container block with room for n nodes behind the container.
    template <typename C>
    static size_t blockBytes(int64_t n)
    {
        static_assert(sizeof(C) % alignof(UT_JSONNode) == 0 && alignof(UT_JSONNode) == alignof(UT_JSONNode*));
        return sizeof(C) + static_cast<size_t>(n) * (sizeof(UT_JSONNode*) + sizeof(UT_JSONNode));
    }

    template <typename C>
    static UT_JSONNode* blockNodes(const C& c)
    {
        return reinterpret_cast<UT_JSONNode*>(const_cast<C*>(&c) + 1);
    }

    template <typename C>
    static UT_JSONNode** blockPointers(const C& c)
    {
        return reinterpret_cast<UT_JSONNode**>(blockNodes(c) + c.myBlockNodes);
    }

    template <typename C>
    static bool inBlock(const C& c, const UT_JSONNode* node)
    {
        const auto at = reinterpret_cast<uintptr_t>(node);
        const auto first = reinterpret_cast<uintptr_t>(blockNodes(c));
        return c.myBlockNodes && at >= first && at < first + c.myBlockNodes * sizeof(UT_JSONNode);
    }

    /// Moves n nodes to to by their bytes; the few of most containers node by node.
    static void relocateNodes(void* to, const UT_JSONNode* from, int64_t n)
    {
        if (n > 8)
        {
            std::memcpy(to, static_cast<const void*>(from), static_cast<size_t>(n) * sizeof(UT_JSONNode));
            return;
        }
        for (int64_t i = 0; i < n; ++i)
            std::memcpy(static_cast<char*>(to) + i * sizeof(UT_JSONNode), static_cast<const void*>(from + i), sizeof(UT_JSONNode));
    }

    /// A new container in a block with room for n nodes behind it (n > 0): the pointers are its
    /// node storage, with capacity n and size 0; the nodes are for the caller to construct.
    template <typename C>
    static C* makeWithBlock(int64_t n, ut_JSONContainerChunks& chunks)
    {
        return makeInBlock<C>(chunks.allocate(blockBytes<C>(n)), n);
    }

    /// The same in a block of blockBytes<C>(n) whose nodes are there already.
    template <typename C>
    static C* makeInBlock(void* block, int64_t n)
    {
        C* c = ::new (block) C;
        c->myBlockNodes = static_cast<uint32_t>(n);
        c->myNodes.useExternalStorage(blockPointers(*c), 0, n);
        return c;
    }

    /// An array in a block of blockBytes<UT_JSONNodeArray>(n) that holds its n nodes already
    /// (0 < n <= UINT32_MAX).
    static UT_JSONNodeArray* arrayInBlock(void* block, int64_t n)
    {
        UT_JSONNodeArray* array = makeInBlock<UT_JSONNodeArray>(block, n);
        UT_JSONNode* nodes = blockNodes(*array);
        UT_JSONNode** pointers = blockPointers(*array);
        for (int64_t i = 0; i < n; ++i)
            pointers[i] = nodes + i;
        array->myNodes.useExternalStorage(pointers, n, n);
        return array;
    }

    /// A node that names a container without a reference on it, and forgets it again (even
    /// when the read through it throws), so that its destructor releases nothing: for writing
    /// a container, which reads it. A reference taken and dropped for the while would let
    /// readers on other threads see a count that is not theirs and, for a container that no
    /// node holds (the caller's own, count 0), free it under them.
    class BorrowedNode
    {
    public:
        explicit BorrowedNode(const UT_JSONNodeArray& array) { borrow(&array, UT_JSONNode::KIND_ARRAY); }
        explicit BorrowedNode(const UT_JSONNodeMap& map) { borrow(&map, UT_JSONNode::KIND_MAP); }
        BorrowedNode(const BorrowedNode&) = delete;
        BorrowedNode& operator=(const BorrowedNode&) = delete;
        ~BorrowedNode()
        {
            myNode.myContainer = nullptr;
            myNode.myKind = UT_JSONNode::KIND_NULL;
        }

        const UT_JSONNode& node() const { return myNode; }

    private:
        void borrow(const void* container, UT_JSONNode::Kind kind)
        {
            myNode.myContainer = const_cast<void*>(container);
            myNode.myKind = kind;
        }

        UT_JSONNode myNode;
    };

    /// Before the node storage of a container may grow: pointers in the block move to a heap
    /// block of their own.
    template <typename C>
    static void ownPointers(C& c)
    {
        if (!c.myBlockNodes || c.myNodes.data() != blockPointers(c))
            return;
        UT_Array<UT_JSONNode*> own(c.myNodes.data(), c.myNodes.data() + c.myNodes.size());
        c.myNodes.forgetStorage();
        c.myNodes.swap(own);
    }

    /// Destroys a node that left the container: in place when it lies in the block, else on the
    /// heap.
    template <typename C>
    static void destroyNode(C& c, UT_JSONNode* node)
    {
        if (!inBlock(c, node))
        {
            delete node;
            return;
        }
        node->~UT_JSONNode();
        ::new (node) UT_JSONNode;
    }

    /// Destroys the container's nodes, and the containers that only they referred to, with
    /// theirs; the container is left empty. Nothing is allocated, so that a destructor may run
    /// this while memory is short, and there is no recursion, so that a tree of any depth can
    /// be destroyed: the containers being emptied form a stack of frames kept in the tree
    /// itself. Nodes go first to last. When a node held the last reference to a container, that
    /// container is emptied first, and the node's storage becomes the frame that says where
    /// to go on afterwards. A container met in the last node needs no frame: the one that held
    /// it is done with, and goes before it.
    template <typename C>
    static void destroyNodes(C& c) noexcept
    {
        Frame* top = nullptr;
        void* container = &c;
        bool isMap = std::is_same_v<C, UT_JSONNodeMap>;
        int64_t from = 0;
        const auto onContainer = [&](auto&& work)
        {
            return isMap ? work(*static_cast<UT_JSONNodeMap*>(container))
                         : work(*static_cast<UT_JSONNodeArray*>(container));
        };
        for (;;)
        {
            UT_JSONNode* const holder = onContainer([&](auto& at) { return emptyFrom(at, from); });
            if (!holder)
            {
                // Emptied, so that its destructor finds nothing to do.
                if (container != &c)
                    onContainer([](auto& at) { delete &at; });
                if (!top)
                    return;
                Frame* const done = top;
                top = done->below;
                container = done->container;
                isMap = done->isMap;
                from = done->next;
                // The frame's storage holds a null node again, which goes as any other.
                UT_JSONNode* const node = ::new (static_cast<void*>(done)) UT_JSONNode;
                onContainer([node](auto& at) { dropNode(at, node); });
                continue;
            }
            void* const inner = holder->myContainer;
            const bool innerIsMap = holder->myKind == UT_JSONNode::KIND_MAP;
            holder->myContainer = nullptr;
            holder->myKind = UT_JSONNode::KIND_NULL;
            if (from < onContainer([](auto& at) { return at.myNodes.size(); }))
            {
                holder->~UT_JSONNode();
                top = ::new (static_cast<void*>(holder)) Frame{container, top, from, isMap};
            }
            else
            {
                onContainer([holder](auto& at) {
                    dropNode(at, holder);
                    finish(at);
                });
                if (container != &c)
                    onContainer([](auto& at) { delete &at; });
            }
            container = inner;
            isMap = innerIsMap;
            from = 0;
        }
    }

    /// A new array that takes over the n nodes at nodes by their bytes (the caller forgets
    /// them), laid behind it in its block.
    static UT_JSONNodeArray* adoptArray(UT_JSONNode* nodes, int64_t n, ut_JSONContainerChunks& chunks)
    {
        if (n <= 0)
            return new UT_JSONNodeArray;
        if (n > UINT32_MAX)
            return adoptOneByOne(nodes, n);
        void* block = chunks.allocate(blockBytes<UT_JSONNodeArray>(n));
        relocateNodes(static_cast<char*>(block) + sizeof(UT_JSONNodeArray), nodes, n);
        return arrayInBlock(block, n);
    }

    /// The map's index, and for each position the slot of its entry. The index of a small map
    /// of one key, or of three keys or more, is made full, one slot per key: the copies of a
    /// shape are the records of a document, and a lookup among a few slots costs less than the
    /// free slots would in memory, in the copies and in every walk over them (one slot is always
    /// the home slot). A map of two keys keeps its third slot: such maps are the typed entries
    /// of option files, whose two keys are looked up on every load, and in two full slots half
    /// of those lookups miss the home slot.
    static void indexShape(const UT_JSONNodeMap& map, UT_OpenStringMap<UT_JSONNode*>& index, UT_Array<uint32_t>& slots)
    {
        constexpr uint64_t theFullIndexKeys = 8;
        index = map.myIndex;
        if (index.size() != 2 && index.size() <= theFullIndexKeys)
            index.rehash(index.size());
        slots.resize(map.size());
        for (auto& entry : index)
            slots[entry.value()->myMapIndex] = static_cast<uint32_t>(&entry - index.slots());
    }

    /// adoptMap for n keys, none given twice, whose index is a copy of shape (indexShape of a
    /// map with the same keys in the same order).
    /// The key references of the copy are the caller's: it has taken one on each key already.
    static UT_JSONNodeMap* adoptMap(UT_JSONNode* nodes, const UT_OpenStringMap<UT_JSONNode*>& shape,
                                    const uint32_t* slots, int64_t n, ut_JSONContainerChunks& chunks)
    {
        // The index lies in the map's block too, behind the pointers.
        using Index = UT_OpenStringMap<UT_JSONNode*>;
        void* block = chunks.allocate(blockBytes<UT_JSONNodeMap>(n) + Index::blockBytes(shape.capacity()));
        UT_JSONNodeMap* map = makeInBlock<UT_JSONNodeMap>(block, n);
        UT_JSONNode* nodesHere = blockNodes(*map);
        UT_JSONNode** pointers = blockPointers(*map);
        map->myIndex.copyIntoTakingKeys(pointers + n, shape);
        relocateNodes(nodesHere, nodes, n);
        UT_JSONNodeMap::Entry* entries = const_cast<UT_JSONNodeMap::Entry*>(map->myIndex.slots());
        // The keys are read from the shape, not from the copy that was just written.
        const UT_JSONNodeMap::Entry* shapeEntries = shape.slots();
        for (int64_t i = 0; i < n; ++i)
        {
            UT_JSONNodeMap::Entry& entry = entries[slots[i]];
            nodesHere[i].myMapIndex = static_cast<int32_t>(i);
            nodesHere[i].myKeyRep = shapeEntries[slots[i]].key().rep();
            pointers[i] = nodesHere + i;
            entry.value() = nodesHere + i;
        }
        map->myNodes.useExternalStorage(pointers, n, n);
        return map;
    }

    /// A string node that takes the holder over.
    static UT_JSONNode stringNode(UT_StringHolder&& text)
    {
        UT_JSONNode node;
        node.takeText(std::move(text), UT_JSONNode::KIND_STRING);
        return node;
    }

    /// A node that is the first holder of a container no one else has seen yet.
    template <typename C>
    static UT_JSONNode give(C* c)
    {
        c->myRefCount.store(1, std::memory_order_relaxed);
        UT_JSONNode node;
        node.myContainer = c;
        node.myKind = std::is_same_v<C, UT_JSONNodeMap> ? UT_JSONNode::KIND_MAP : UT_JSONNode::KIND_ARRAY;
        return node;
    }

    /// A new map that takes over the n nodes at nodes by their bytes (the caller forgets them)
    /// under the n keys at keys, in their order: a key given again keeps its first place and
    /// takes the later value.
    static UT_JSONNodeMap* adoptMap(UT_JSONNode* nodes, const ut_JSONKeyAlias* keys, int64_t n, ut_JSONContainerChunks& chunks)
    {
        if (n <= 0)
            return new UT_JSONNodeMap;
        if (n > UINT32_MAX)
        {
            auto* map = new UT_JSONNodeMap;
            UT_JSONNodeArray* loose = adoptOneByOne(nodes, n);
            for (int64_t i = 0; i < n; ++i)
                map->insert(keys[i].holder(), loose->myNodes[i]);
            loose->myNodes.clear();
            delete loose;
            return map;
        }
        // Everything that allocates comes first: once the nodes are taken over nothing throws.
        UT_JSONNodeMap* map = makeWithBlock<UT_JSONNodeMap>(n, chunks);
        try
        {
            map->myIndex.reserve(static_cast<uint64_t>(n));
        }
        catch (...)
        {
            // No node lies in the block yet: there is none to destroy.
            map->myBlockNodes = 0;
            map->myNodes.forgetStorage();
            delete map;
            throw;
        }
        UT_JSONNode* block = blockNodes(*map);
        relocateNodes(block, nodes, n);
        UT_JSONNode** pointers = blockPointers(*map);
        int32_t count = 0;
        for (int64_t i = 0; i < n; ++i)
        {
            UT_JSONNode* node = block + i;
            auto [entry, added] = map->myIndex.insert(keys[i].holder(), node);
            if (added)
            {
                node->myMapIndex = count;
                node->myKeyRep = entry->key().rep();
                pointers[count++] = node;
                continue;
            }
            UT_JSONNode* old = entry->value();
            const int32_t position = old->myMapIndex;
            const UT_StringHolderRep* const key = old->myKeyRep;
            old->~UT_JSONNode();
            std::memcpy(static_cast<void*>(old), static_cast<const void*>(node), sizeof(UT_JSONNode));
            old->myMapIndex = position;
            old->myKeyRep = key;
            ::new (node) UT_JSONNode;
        }
        map->myNodes.useExternalStorage(pointers, count, n);
        return map;
    }

private:
    /// An array of n heap nodes, each taking over one of the nodes by its bytes.
    static UT_JSONNodeArray* adoptOneByOne(UT_JSONNode* nodes, int64_t n)
    {
        auto* array = new UT_JSONNodeArray;
        array->myNodes.raiseCapacity(n);
        for (int64_t i = 0; i < n; ++i)
        {
            void* node = ::operator new(sizeof(UT_JSONNode));
            std::memcpy(node, static_cast<const void*>(nodes + i), sizeof(UT_JSONNode));
            array->myNodes.append(static_cast<UT_JSONNode*>(node));
        }
        return array;
    }

    /// A frame of the stack of containers being emptied, in the storage of the node that held
    /// the last reference to the container above it: the container to go on with, from which
    /// position, and the frame below.
    struct Frame
    {
        void* container;
        Frame* below;
        int64_t next;
        bool isMap;
    };
    static_assert(sizeof(Frame) <= sizeof(UT_JSONNode) && alignof(Frame) <= alignof(UT_JSONNode));

    /// Destroys the container's nodes from position from on, up to one that held the last
    /// reference to a container: that node is answered, still holding it, with from the
    /// position after it. Null when the nodes are done: the container is finished.
    template <typename C>
    static UT_JSONNode* emptyFrom(C& c, int64_t& from) noexcept
    {
        UT_JSONNode* const* const nodes = c.myNodes.data();
        const int64_t n = c.myNodes.size();
        for (int64_t i = from; i < n; ++i)
        {
            UT_JSONNode* const node = nodes[i];
            if (!node)
                continue;
            if (heldLastReference(*node))
            {
                from = i + 1;
                return node;
            }
            if (!inBlock(c, node))
                delete node;
        }
        finish(c);
        return nullptr;
    }

    /// Drops the node's reference to its container. False when other references remain (the
    /// node is null now); true when it was the last, with the node still holding it.
    static bool heldLastReference(UT_JSONNode& node) noexcept
    {
        const bool isMap = node.myKind == UT_JSONNode::KIND_MAP;
        if (!isMap && node.myKind != UT_JSONNode::KIND_ARRAY)
            return false;
        std::atomic<int32_t>& count = isMap ? static_cast<UT_JSONNodeMap*>(node.myContainer)->myRefCount
                                            : static_cast<UT_JSONNodeArray*>(node.myContainer)->myRefCount;
        if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            return true;
        node.myContainer = nullptr;
        node.myKind = UT_JSONNode::KIND_NULL;
        return false;
    }

    /// A null node of the container that is done with: one of the block stays in place until
    /// the block goes, one of its own is deleted.
    template <typename C>
    static void dropNode(C& c, UT_JSONNode* node) noexcept
    {
        if (!inBlock(c, node))
            delete node;
    }

    /// Forgets the nodes, whose own are gone, destroys those of the block and gives up the
    /// block's storage; a map's index goes too.
    template <typename C>
    static void finish(C& c) noexcept
    {
        if constexpr (std::is_same_v<C, UT_JSONNodeMap>)
            c.myIndex.clear();
        c.myNodes.clear();
        if (!c.myBlockNodes)
            return;
        UT_JSONNode* const blocked = blockNodes(c);
        for (uint32_t i = 0; i < c.myBlockNodes; ++i)
            blocked[i].~UT_JSONNode();
        if (c.myNodes.data() == blockPointers(c))
            c.myNodes.forgetStorage();
        c.myBlockNodes = 0;
    }
};

void* UT_JSONNodeArray::operator new(size_t size)
{
    return utAllocateContainer(size);
}

void UT_JSONNodeArray::operator delete(void* block) noexcept
{
    utFreeContainer(block);
}

void* UT_JSONNodeMap::operator new(size_t size)
{
    return utAllocateContainer(size);
}

void UT_JSONNodeMap::operator delete(void* block) noexcept
{
    utFreeContainer(block);
}

// --- UT_JSONNode ------------------------------------------------------------------------------------

UT_JSONNode::UT_JSONNode(const char* text, int64_t length)
{
    assignText(text, length, KIND_STRING);
}

UT_JSONNode::UT_JSONNode(const UT_StringHolder& text) : myText(text), myKind(KIND_STRING)
{
}

void UT_JSONNode::clearValue()
{
    switch (myKind)
    {
    case KIND_ARRAY: static_cast<UT_JSONNodeArray*>(myContainer)->release(); break;
    case KIND_MAP: static_cast<UT_JSONNodeMap*>(myContainer)->release(); break;
    case KIND_STRING:
    case KIND_KEY: myText.~UT_StringHolder(); break;
    default: break;
    }
    myValue.integer = 0;
    myKind = KIND_NULL;
}

void UT_JSONNode::assign(const UT_JSONNode& other)
{
    // Everything of the other is taken before this value is released: the other may live
    // inside this node's own container.
    switch (other.myKind)
    {
    case KIND_NULL:
        clearValue();
        return;
    case KIND_BOOL:
    case KIND_INT:
    case KIND_REAL:
    {
        const Value value = other.myValue;
        const Kind kind = other.myKind;
        clearValue();
        myValue = value;
        myKind = kind;
        return;
    }
    case KIND_STRING:
    case KIND_KEY:
        assignHolder(other.myText, other.myKind);
        return;
    case KIND_ARRAY:
        shareArray(static_cast<UT_JSONNodeArray*>(other.myContainer));
        return;
    case KIND_MAP:
        shareMap(static_cast<UT_JSONNodeMap*>(other.myContainer));
        return;
    }
}

void UT_JSONNode::assignBool(bool value)
{
    clearValue();
    myValue.boolean = value;
    myKind = KIND_BOOL;
}

void UT_JSONNode::assignInt(int64_t value)
{
    clearValue();
    myValue.integer = value;
    myKind = KIND_INT;
}

void UT_JSONNode::assignReal(double value)
{
    clearValue();
    myValue.real = value;
    myKind = KIND_REAL;
}

void UT_JSONNode::assignText(const char* text, int64_t length, Kind kind)
{
    if (text && length < 0)
        length = static_cast<int64_t>(std::strlen(text));
    UT_StringHolder copy(text, text ? length : 0);
    clearValue();
    takeText(std::move(copy), kind);
}

void UT_JSONNode::assignHolder(const UT_StringHolder& text, Kind kind)
{
    UT_StringHolder shared(text);
    clearValue();
    takeText(std::move(shared), kind);
}

void UT_JSONNode::shareArray(UT_JSONNodeArray* array)
{
    if (array)
        array->addReference();
    clearValue();
    if (!array)
        return;
    myContainer = array;
    myKind = KIND_ARRAY;
}

void UT_JSONNode::shareMap(UT_JSONNodeMap* map)
{
    if (map)
        map->addReference();
    clearValue();
    if (!map)
        return;
    myContainer = map;
    myKind = KIND_MAP;
}

void UT_JSONNode::becomeEmptyArray()
{
    shareArray(new UT_JSONNodeArray);
}

void UT_JSONNode::becomeEmptyMap()
{
    shareMap(new UT_JSONNodeMap);
}

namespace
{
/// Makes node a new array of n nodes built from the values.
template <typename T, typename Make>
bool utAssignArray(UT_JSONNode& node, int64_t n, const T* values, Make make)
{
    node.becomeEmptyArray();
    UT_JSONNodeArray* array = node.asArray();
    for (int64_t i = 0; i < n; ++i)
    {
        if (array->referenceCount() != 1)
            return false;
        array->append(make(values[i]));
    }
    return true;
}
} // namespace

bool UT_JSONNode::assignInt32Array(int64_t n, const int32_t* values)
{
    return utAssignArray(*this, n, values, [](int32_t v) { return new UT_JSONNode(int64_t(v)); });
}

bool UT_JSONNode::assignInt64Array(int64_t n, const int64_t* values)
{
    return utAssignArray(*this, n, values, [](int64_t v) { return new UT_JSONNode(v); });
}

bool UT_JSONNode::assignFloat16Array(int64_t n, const Imath::half* values)
{
    return utAssignArray(*this, n, values,
                         [](Imath::half v) { return new UT_JSONNode(double(imath_half_to_float_table[v.bits()].f)); });
}

bool UT_JSONNode::assignFloat32Array(int64_t n, const float* values)
{
    return utAssignArray(*this, n, values, [](float v) { return new UT_JSONNode(double(v)); });
}

bool UT_JSONNode::assignFloat64Array(int64_t n, const double* values)
{
    return utAssignArray(*this, n, values, [](double v) { return new UT_JSONNode(v); });
}

bool UT_JSONNode::assignStringArray(int64_t n, const UT_StringHolder* values)
{
    return utAssignArray(*this, n, values,
                         [](const UT_StringHolder& v) { return new UT_JSONNode(v.c_str(), v.length()); });
}

bool UT_JSONNode::toBool() const
{
    switch (myKind)
    {
    case KIND_BOOL:
        return myValue.boolean;
    case KIND_INT:
        return myValue.integer != 0;
    case KIND_REAL:
        return !(myValue.real == 0.0);
    default:
        return false;
    }
}

int64_t UT_JSONNode::toInt64() const
{
    switch (myKind)
    {
    case KIND_BOOL:
        return myValue.boolean ? 1 : 0;
    case KIND_INT:
        return myValue.integer;
    case KIND_REAL:
        return UTtruncateToInteger<int64_t>(myValue.real);
    default:
        return 0;
    }
}

double UT_JSONNode::toDouble() const
{
    switch (myKind)
    {
    case KIND_BOOL:
        return myValue.boolean ? 1.0 : 0.0;
    case KIND_INT:
        return static_cast<double>(myValue.integer);
    case KIND_REAL:
        return myValue.real;
    default:
        return 0.0;
    }
}

int32_t UT_JSONNode::uniformArrayKind() const
{
    const UT_JSONNodeArray* array = asArray();
    if (!array || array->size() == 0)
        return 0;
    const Kind first = array->at(0)->kind();
    if (!utIsNumber(first) && first != KIND_STRING)
        return 0;
    Kind result = first;
    for (int64_t i = 1; i < array->size(); ++i)
    {
        const Kind kind = array->at(i)->kind();
        if (result == KIND_STRING)
        {
            if (kind != KIND_STRING)
                return 0;
            continue;
        }
        if (!utIsNumber(kind))
            return 0;
        if (kind > result)
            result = kind; // bool < int < real
    }
    return result;
}

bool UT_JSONNode::copyToFloat64Array(UT_Array<double>& out) const
{
    const UT_JSONNodeArray* array = asArray();
    return array && array->copyToFloat64Array(out);
}

bool UT_JSONNode::copyToInt64Array(UT_Array<int64_t>& out) const
{
    const UT_JSONNodeArray* array = asArray();
    return array && array->copyToInt64Array(out);
}

bool UT_JSONNode::copyToStringArray(UT_StringArray& out) const
{
    const UT_JSONNodeArray* array = asArray();
    return array && array->copyToStringArray(out);
}

bool UT_JSONNode::copyFloat64Values(double* out, int64_t n) const
{
    const UT_JSONNodeArray* array = asArray();
    return array && array->copyFloat64Values(out, n);
}

bool UT_JSONNode::copyInt64Values(int64_t* out, int64_t n) const
{
    const UT_JSONNodeArray* array = asArray();
    return array && array->copyInt64Values(out, n);
}

bool UT_JSONNode::copyStringHolder(UT_StringHolder& out) const
{
    if (!utIsText(myKind))
        return false;
    out = myText;
    return true;
}

bool UT_JSONNode::copyStringText(UT_TextBuffer& out) const
{
    if (!utIsText(myKind))
        return false;
    if (!out.isLocked())
    {
        out.clear();
        out.append(myText.c_str(), myText.length());
    }
    return true;
}

bool UT_JSONNode::appendCopy(const UT_JSONNode& value)
{
    UT_JSONNodeArray* array = asArray();
    if (!array || array->referenceCount() != 1)
        return false;
    array->append(new UT_JSONNode(value));
    return true;
}

bool UT_JSONNode::putCopy(const UT_StringHolder& key, const UT_JSONNode& value)
{
    UT_JSONNodeMap* map = asMap();
    if (!map || map->referenceCount() != 1)
        return false;
    map->insert(key, new UT_JSONNode(value));
    return true;
}

UT_JSONNodeArray* UT_JSONNode::addArray(const UT_StringHolder& key)
{
    if (UT_JSONNodeArray* array = asArray())
        return array->appendNewArray();
    if (UT_JSONNodeMap* map = asMap())
        return map->addArray(key);
    return nullptr;
}

UT_JSONNodeMap* UT_JSONNode::addMap(const UT_StringHolder& key)
{
    if (UT_JSONNodeArray* array = asArray())
        return array->appendNewMap();
    if (UT_JSONNodeMap* map = asMap())
        return map->addMap(key);
    return nullptr;
}

bool UT_JSONNode::isEqual(const UT_JSONNode& other) const
{
    if (myKind != other.myKind)
        return false;
    switch (myKind)
    {
    case KIND_NULL:
        return true;
    case KIND_BOOL:
        return myValue.boolean == other.myValue.boolean;
    case KIND_INT:
        return myValue.integer == other.myValue.integer;
    case KIND_REAL:
        return myValue.real == other.myValue.real;
    case KIND_STRING:
    case KIND_KEY:
        return myText == other.myText;
    case KIND_ARRAY:
        return asArray()->isEqual(*other.asArray());
    case KIND_MAP:
        return asMap()->isEqual(*other.asMap());
    }
    return false;
}

uint64_t UT_JSONNode::hash() const
{
    switch (myKind)
    {
    case KIND_NULL:
        return theNullHash;
    case KIND_BOOL:
        return myValue.boolean ? theTrueHash : theFalseHash;
    case KIND_INT:
        return utHashCombine(2, utInt32Hash(static_cast<uint32_t>(myValue.integer)));
    case KIND_REAL:
        return utHashCombine(3, utRealHash(myValue.real));
    case KIND_STRING:
    case KIND_KEY:
        return utHashCombine(static_cast<uint64_t>(myKind), myText.hash());
    case KIND_ARRAY:
        return utHashCombine(6, asArray()->hash());
    case KIND_MAP:
        return utHashCombine(7, asMap()->hash());
    }
    return 0;
}

namespace
{
/// The children of a node in order: map values in insertion order, array elements.
template <typename Visit>
void utForEachChild(const UT_JSONNode& node, Visit visit)
{
    if (const UT_JSONNodeArray* array = node.asArray())
        for (int64_t i = 0; i < array->size(); ++i)
            visit(array->at(i));
    else if (const UT_JSONNodeMap* map = node.asMap())
        for (int64_t i = 0; i < map->size(); ++i)
            visit(map->at(i));
}

bool utIsMatchingString(const UT_JSONNode* node, const char* text)
{
    const int64_t length = text ? static_cast<int64_t>(std::strlen(text)) : 0;
    return node && node->kind() == UT_JSONNode::KIND_STRING && node->stringLength() == length &&
           std::memcmp(node->stringText(), text ? text : "", static_cast<size_t>(length)) == 0;
}
} // namespace

void UT_JSONNode::removeArrayNulls()
{
    UT_Array<UT_JSONNode*> work;
    work.append(this);
    while (!work.isEmpty())
    {
        UT_JSONNode* node = work.last();
        work.popBack();
        if (UT_JSONNodeArray* array = node->asArray())
            for (int64_t i = array->size() - 1; i >= 0; --i)
                if (array->at(i)->kind() == KIND_NULL)
                    array->removeAt(i);
        utForEachChild(*node, [&](UT_JSONNode* child) { work.append(child); });
    }
}

UT_JSONNode* UT_JSONNode::findMapWithString(const UT_StringHolder& key, const char* text)
{
    // Depth first in document order: children are pushed last to first.
    UT_Array<UT_JSONNode*> work;
    work.append(this);
    UT_Array<UT_JSONNode*> children;
    while (!work.isEmpty())
    {
        UT_JSONNode* node = work.last();
        work.popBack();
        if (const UT_JSONNodeMap* map = node->asMap())
            if (utIsMatchingString(map->find(key), text))
                return node;
        children.clear();
        utForEachChild(*node, [&](UT_JSONNode* child) { children.append(child); });
        for (int64_t i = children.size() - 1; i >= 0; --i)
            work.append(children[i]);
    }
    return nullptr;
}

UT_JSONNode* UT_JSONNode::findMapHoldingMatch(const UT_StringHolder& key, const char* text)
{
    // A map matches through one of its array values; the search goes on into each value of a
    // map, and into each element of an array value. Other nodes end the search there.
    UT_Array<UT_JSONNode*> work;
    work.append(this);
    UT_Array<UT_JSONNode*> next;
    while (!work.isEmpty())
    {
        UT_JSONNode* node = work.last();
        work.popBack();
        const UT_JSONNodeMap* map = node->asMap();
        if (!map)
            continue;
        next.clear();
        for (int64_t i = 0; i < map->size(); ++i)
        {
            UT_JSONNode* value = map->at(i);
            const UT_JSONNodeArray* array = value->asArray();
            if (!array)
            {
                next.append(value);
                continue;
            }
            for (int64_t j = 0; j < array->size(); ++j)
            {
                UT_JSONNode* element = array->at(j);
                if (const UT_JSONNodeMap* inner = element->asMap())
                    if (utIsMatchingString(inner->find(key), text))
                        return node;
                next.append(element);
            }
        }
        for (int64_t i = next.size() - 1; i >= 0; --i)
            work.append(next[i]);
    }
    return nullptr;
}

bool UT_JSONNode::writeTo(UT_JSONWriter& writer) const
{
    return writer.writeValue(*this);
}

bool UT_JSONNode::saveFile(const char* name, bool binary, int compression) const
{
    ut_JSONWriterFilename writer(name, compression);
    writer.setBinary(binary);
    const bool written = writeTo(writer);
    // A small file, and the end of a compressed one, reach the file only at the close.
    return writer.close() && written;
}

void UT_JSONNode::dump() const
{
    {
        std::unique_ptr<UT_JSONWriter> writer(UTcreateJSONWriterStream(std::cout, false, 0));
        writeTo(*writer);
    }
    std::cout.flush();
    std::fflush(stdout);
}

// A container is written through a node that holds no reference on it (see BorrowedNode).

bool UT_JSONNodeArray::writeTo(UT_JSONWriter& writer) const
{
    return ut_JSONContainerStorage::BorrowedNode(*this).node().writeTo(writer);
}

void UT_JSONNodeArray::dump() const
{
    ut_JSONContainerStorage::BorrowedNode(*this).node().dump();
}

bool UT_JSONNodeMap::writeTo(UT_JSONWriter& writer) const
{
    return ut_JSONContainerStorage::BorrowedNode(*this).node().writeTo(writer);
}

void UT_JSONNodeMap::dump() const
{
    ut_JSONContainerStorage::BorrowedNode(*this).node().dump();
}

bool UT_JSONNode::readFrom(UT_JSONParser& parser, UT_IStream* stream, bool recordPositions)
{
    ut_JSONValueHandle handle(*this, recordPositions);
    return parser.parseValue(&handle, stream);
}

bool UT_JSONNode::loadFile(const char* name, bool recordPositions)
{
    UT_IFStream in;
    if (!name || !in.open(name, false, nullptr))
        return false;
    UT_JSONParser parser;
    return readFrom(parser, &in, recordPositions);
}

bool UT_JSONNode::parseText(const UT_StringHolder& text)
{
    UT_JSONReader reader(text.c_str(), text.length());
    const bool ok = readFrom(reader.parser(), nullptr, false);
    reader.close();
    return ok;
}

// --- UT_JSONNodeArray ---------------------------------------------------------------------------------

UT_JSONNodeArray::~UT_JSONNodeArray()
{
    ut_JSONContainerStorage::destroyNodes(*this);
}

void UT_JSONNodeArray::release()
{
    if (myRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void UT_JSONNodeArray::append(UT_JSONNode* node)
{
    ut_JSONContainerStorage::ownPointers(*this);
    myNodes.append(node);
}

void UT_JSONNodeArray::insertBefore(UT_JSONNode* node, const UT_JSONNode* existing)
{
    ut_JSONContainerStorage::ownPointers(*this);
    for (int64_t i = 0; i < myNodes.size(); ++i)
    {
        if (myNodes[i] == existing)
        {
            myNodes.insert(node, i);
            return;
        }
    }
    myNodes.append(node);
}

UT_JSONNodeArray* UT_JSONNodeArray::appendNewArray()
{
    UT_JSONNode* node = new UT_JSONNode;
    node->becomeEmptyArray();
    append(node);
    return node->asArray();
}

UT_JSONNodeMap* UT_JSONNodeArray::appendNewMap()
{
    UT_JSONNode* node = new UT_JSONNode;
    node->becomeEmptyMap();
    append(node);
    return node->asMap();
}

UT_JSONNodeArray* UT_JSONNodeArray::arrayAt(int64_t i) const
{
    return myNodes[i] ? myNodes[i]->asArray() : nullptr;
}

UT_JSONNodeMap* UT_JSONNodeArray::mapAt(int64_t i) const
{
    return myNodes[i] ? myNodes[i]->asMap() : nullptr;
}

void UT_JSONNodeArray::removeNode(UT_JSONNode* node)
{
    const int64_t i = myNodes.find(node);
    if (i >= 0)
        removeAt(i);
}

void UT_JSONNodeArray::removeAt(int64_t i)
{
    if (i < 0 || i >= myNodes.size())
        return;
    UT_JSONNode* node = myNodes[i];
    myNodes.removeAt(i);
    ut_JSONContainerStorage::destroyNode(*this, node);
}

void UT_JSONNodeArray::removeLast()
{
    removeAt(myNodes.size() - 1);
}

namespace
{
/// Empties out, then appends each element converted; false at the first that is no number.
template <typename T>
bool utCopyNumbers(const UT_Array<UT_JSONNode*>& nodes, UT_Array<T>& out)
{
    out.clear();
    out.raiseCapacity(nodes.size());
    for (const UT_JSONNode* node : nodes)
    {
        if (!utIsNumber(node->kind()))
            return false;
        if constexpr (std::is_same_v<T, double>)
            out.append(node->toDouble());
        else
            out.append(node->toInt64());
    }
    return true;
}

template <typename T>
bool utCopyValues(const UT_Array<UT_JSONNode*>& nodes, T* out, int64_t n)
{
    if (n <= 0)
        return true;
    if (nodes.size() < n)
        return false;
    for (int64_t i = 0; i < n; ++i)
    {
        if (!utIsNumber(nodes[i]->kind()))
            return false;
        if constexpr (std::is_same_v<T, double>)
            out[i] = nodes[i]->toDouble();
        else
            out[i] = nodes[i]->toInt64();
    }
    return true;
}
} // namespace

bool UT_JSONNodeArray::copyToFloat64Array(UT_Array<double>& out) const
{
    return utCopyNumbers(myNodes, out);
}

bool UT_JSONNodeArray::copyToInt64Array(UT_Array<int64_t>& out) const
{
    return utCopyNumbers(myNodes, out);
}

bool UT_JSONNodeArray::copyToStringArray(UT_StringArray& out) const
{
    out.clear();
    out.raiseCapacity(myNodes.size());
    for (const UT_JSONNode* node : myNodes)
    {
        UT_StringHolder text;
        if (!node->copyStringHolder(text))
            return false;
        out.append(std::move(text));
    }
    return true;
}

bool UT_JSONNodeArray::copyInt64Values(int64_t* out, int64_t n) const
{
    return utCopyValues(myNodes, out, n);
}

bool UT_JSONNodeArray::copyFloat64Values(double* out, int64_t n) const
{
    return utCopyValues(myNodes, out, n);
}

bool UT_JSONNodeArray::isEqual(const UT_JSONNodeArray& other) const
{
    // No shortcut for a container compared with itself: a NaN inside equals nothing.
    if (myNodes.size() != other.myNodes.size())
        return false;
    for (int64_t i = 0; i < myNodes.size(); ++i)
        if (!myNodes[i]->isEqual(*other.myNodes[i]))
            return false;
    return true;
}

uint64_t UT_JSONNodeArray::hash() const
{
    uint64_t h = utInt32Hash(static_cast<uint32_t>(myNodes.size()));
    for (const UT_JSONNode* node : myNodes)
        h = utHashCombine(h, node->hash());
    return h;
}

// --- UT_JSONNodeMap -----------------------------------------------------------------------------------

UT_JSONNodeMap::~UT_JSONNodeMap()
{
    ut_JSONContainerStorage::destroyNodes(*this);
}

void UT_JSONNodeMap::release()
{
    if (myRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int32_t UT_JSONNodeMap::insert(const UT_StringHolder& key, UT_JSONNode* node)
{
    auto [entry, added] = myIndex.insert(key, node);
    node->myKeyRep = entry->key().rep();
    if (!added)
    {
        // A key given again keeps its place and takes the new node.
        UT_JSONNode* old = entry->value();
        const int32_t position = old ? old->mapIndex() : -1;
        entry->value() = node;
        if (old && position >= 0)
        {
            myNodes[position] = node;
            node->setMapIndex(position);
            ut_JSONContainerStorage::destroyNode(*this, old);
            return position;
        }
    }
    ut_JSONContainerStorage::ownPointers(*this);
    const int32_t position = static_cast<int32_t>(myNodes.size());
    myNodes.append(node);
    node->setMapIndex(position);
    return position;
}

int32_t UT_JSONNodeMap::setReal(const UT_StringHolder& key, double value)
{
    return insert(key, new UT_JSONNode(value));
}

int32_t UT_JSONNodeMap::setInt(const UT_StringHolder& key, int64_t value)
{
    return insert(key, new UT_JSONNode(value));
}

int32_t UT_JSONNodeMap::setBool(const UT_StringHolder& key, bool value)
{
    return insert(key, new UT_JSONNode(value));
}

int32_t UT_JSONNodeMap::setString(const UT_StringHolder& key, const UT_StringHolder& value)
{
    return insert(key, new UT_JSONNode(value));
}

UT_JSONNodeArray* UT_JSONNodeMap::addArray(const UT_StringHolder& key)
{
    UT_JSONNode* node = new UT_JSONNode;
    node->becomeEmptyArray();
    insert(key, node);
    return node->asArray();
}

UT_JSONNodeMap* UT_JSONNodeMap::addMap(const UT_StringHolder& key)
{
    UT_JSONNode* node = new UT_JSONNode;
    node->becomeEmptyMap();
    insert(key, node);
    return node->asMap();
}

void UT_JSONNodeMap::reserve(int64_t n)
{
    if (n <= 0)
        return;
    ut_JSONContainerStorage::ownPointers(*this);
    myNodes.raiseCapacity(n);
    myIndex.reserve(static_cast<uint64_t>(n));
}

UT_JSONNode* UT_JSONNodeMap::find(const UT_StringHandle& key) const
{
    const auto it = myIndex.find(key);
    return it == myIndex.end() ? nullptr : it->value();
}

bool UT_JSONNodeMap::getReal(const UT_StringHolder& key, double& value) const
{
    const UT_JSONNode* node = find(key);
    if (!node || !utIsNumber(node->kind()))
        return false;
    value = node->toDouble();
    return true;
}

bool UT_JSONNodeMap::getInt64(const UT_StringHolder& key, int64_t& value) const
{
    const UT_JSONNode* node = find(key);
    if (!node || !utIsNumber(node->kind()))
        return false;
    value = node->toInt64();
    return true;
}

bool UT_JSONNodeMap::getBool(const UT_StringHolder& key, bool& value) const
{
    const UT_JSONNode* node = find(key);
    if (!node || !utIsNumber(node->kind()))
        return false;
    value = node->toBool();
    return true;
}

bool UT_JSONNodeMap::getFloat64Array(const UT_StringHolder& key, UT_Array<double>& values) const
{
    const UT_JSONNode* node = find(key);
    return node && node->copyToFloat64Array(values);
}

bool UT_JSONNodeMap::getInt64Array(const UT_StringHolder& key, UT_Array<int64_t>& values) const
{
    const UT_JSONNode* node = find(key);
    return node && node->copyToInt64Array(values);
}

bool UT_JSONNodeMap::getStringArray(const UT_StringHolder& key, UT_StringArray& values) const
{
    const UT_JSONNode* node = find(key);
    return node && node->copyToStringArray(values);
}

bool UT_JSONNodeMap::getString(const UT_StringHolder& key, UT_StringHolder& value) const
{
    const UT_JSONNode* node = find(key);
    return node && node->copyStringHolder(value);
}

bool UT_JSONNodeMap::getStringText(const UT_StringHolder& key, UT_TextBuffer& value) const
{
    const UT_JSONNode* node = find(key);
    return node && node->copyStringText(value);
}

UT_StringArray UT_JSONNodeMap::getStringArrayOr(const UT_StringHolder& key, const UT_StringArray& fallback) const
{
    const UT_JSONNode* node = find(key);
    const UT_JSONNodeArray* array = node ? node->asArray() : nullptr;
    if (!array)
        return fallback;
    UT_StringArray out;
    for (int64_t i = 0; i < array->size(); ++i)
    {
        const UT_StringHolder* text = array->at(i)->asStringHolder();
        if (!text)
            return UT_StringArray();
        out.append(*text);
    }
    return out;
}

UT_StringHolder UT_JSONNodeMap::getStringOr(const UT_StringHolder& key, const UT_StringHolder& fallback) const
{
    const UT_JSONNode* node = find(key);
    const UT_StringHolder* text = node ? node->asStringHolder() : nullptr;
    return text ? *text : fallback;
}

int32_t UT_JSONNodeMap::getIntOr(const UT_StringHolder& key, int32_t fallback) const
{
    const UT_JSONNode* node = find(key);
    if (!node || node->kind() != UT_JSONNode::KIND_INT)
        return fallback;
    return static_cast<int32_t>(static_cast<uint32_t>(node->toInt64()));
}

int64_t UT_JSONNodeMap::getInt64Or(const UT_StringHolder& key, int64_t fallback) const
{
    const UT_JSONNode* node = find(key);
    if (!node || node->kind() != UT_JSONNode::KIND_INT)
        return fallback;
    return node->toInt64();
}

UT_JSONNodeArray* UT_JSONNodeMap::getArray(const UT_StringHandle& key) const
{
    const UT_JSONNode* node = find(key);
    return node ? node->asArray() : nullptr;
}

UT_JSONNodeMap* UT_JSONNodeMap::getMap(const UT_StringHandle& key) const
{
    const UT_JSONNode* node = find(key);
    return node ? node->asMap() : nullptr;
}

int64_t UT_JSONNodeMap::collectKeys(UT_StringArray& keys) const
{
    keys.clear();
    keys.resize(myNodes.size());
    for (const Entry& entry : myIndex)
    {
        const int32_t i = entry.value() ? entry.value()->mapIndex() : -1;
        if (i >= 0 && i < keys.size())
            keys[i] = entry.key();
    }
    return keys.size();
}

int64_t UT_JSONNodeMap::appendKeyPointers(UT_Array<const UT_StringHolder*>& keys) const
{
    const int64_t first = keys.size();
    const int64_t count = myNodes.size();
    keys.resizeWithGrowth(first + count);
    for (int64_t i = 0; i < count; ++i)
        keys[first + i] = nullptr;
    for (const Entry& entry : myIndex)
    {
        const UT_JSONNode* node = entry.value();
        const int64_t i = node ? node->myMapIndex : -1;
        if (i >= 0 && i < count && myNodes[i] == node)
            keys[first + i] = &entry.key();
    }
    return count;
}

const UT_JSONNodeMap::Entry* UT_JSONNodeMap::entryForIndex(int64_t i) const
{
    for (const Entry& entry : myIndex)
        if (entry.value() && entry.value()->mapIndex() == i)
            return &entry;
    return nullptr;
}

void UT_JSONNodeMap::renumberFrom(int64_t position)
{
    for (int64_t i = position; i < myNodes.size(); ++i)
        myNodes[i]->setMapIndex(static_cast<int32_t>(i));
}

void UT_JSONNodeMap::remove(const UT_StringHandle& key)
{
    auto it = myIndex.find(key);
    if (it == myIndex.end())
        return;
    UT_JSONNode* node = it->value();
    myIndex.erase(it);
    if (!node)
        return;
    const int64_t position = node->mapIndex();
    if (position >= 0 && position < myNodes.size() && myNodes[position] == node)
    {
        myNodes.removeAt(position);
        renumberFrom(position);
    }
    ut_JSONContainerStorage::destroyNode(*this, node);
}

void UT_JSONNodeMap::renameKey(const UT_StringHolder& oldKey, const UT_StringHolder& newKey)
{
    if (oldKey == newKey || !find(oldKey))
        return;
    remove(newKey);
    auto it = myIndex.find(oldKey);
    UT_JSONNode* node = it->value();
    myIndex.erase(it);
    const auto inserted = myIndex.insert(newKey, node);
    if (node)
        node->myKeyRep = inserted.first->key().rep();
}

bool UT_JSONNodeMap::isEqual(const UT_JSONNodeMap& other) const
{
    // No shortcut for a container compared with itself: a NaN inside equals nothing.
    if (myNodes.size() != other.myNodes.size())
        return false;
    for (const Entry& entry : myIndex)
    {
        const UT_JSONNode* theirs = other.find(entry.key());
        if (!theirs || !entry.value() || !entry.value()->isEqual(*theirs))
            return false;
    }
    return true;
}

uint64_t UT_JSONNodeMap::hash() const
{
    // Entries are summed, so that the hash does not depend on the order of the index, which
    // equality does not look at either.
    uint64_t entries = 0;
    for (const Entry& entry : myIndex)
        entries += utHashCombine(utHashCombine(0, entry.key().hash()), entry.value() ? entry.value()->hash() : 0);
    return utHashCombine(utInt32Hash(static_cast<uint32_t>(myNodes.size())), entries);
}

// --- ut_JSONValueHandle ----------------------------------------------------------------------------------

ut_JSONValueHandle::ut_JSONValueHandle(UT_JSONNode& root, bool recordPositions)
    : myRoot(&root), myRecordPositions(recordPositions)
{
    // Keys are looked up among the held ones, or copied into a new holder, while the event
    // runs.
    myTextInPlace = true;
}

namespace
{
/// The values an array gathers on the stack before they move to a block of its own.
constexpr int64_t theOwnBlockValues = 1024;
} // namespace

ut_JSONValueHandle::~ut_JSONValueHandle()
{
    // A parse that stopped early leaves values of open containers on the stack.
    for (int64_t i = 0; i < myValues.size(); ++i)
        stacked(i).~UT_JSONNode();
    for (const Frame& frame : myFrames)
    {
        for (int64_t i = 0; i < frame.blockCount; ++i)
            blockNode(frame, i).~UT_JSONNode();
        utFreeContainer(frame.block);
    }
}

char* ut_JSONValueHandle::blockSlot(const Frame& frame, int64_t i)
{
    return static_cast<char*>(frame.block) + sizeof(UT_JSONNodeArray) + static_cast<size_t>(i) * sizeof(UT_JSONNode);
}

UT_JSONNode& ut_JSONValueHandle::blockNode(const Frame& frame, int64_t i)
{
    return *std::launder(reinterpret_cast<UT_JSONNode*>(blockSlot(frame, i)));
}

void* ut_JSONValueHandle::blockRoom(Frame& frame)
{
    if (frame.isMap)
        return nullptr;
    if (!frame.block)
    {
        if (myValues.size() - frame.values < theOwnBlockValues)
            return nullptr;
        // The values so far move over; the stack is free above the array's start again.
        const int64_t n = myValues.size() - frame.values;
        frame.blockCapacity = 2 * n;
        frame.block = utAllocateContainer(sizeof(UT_JSONNodeArray) + static_cast<size_t>(frame.blockCapacity) * sizeof(UT_JSONNode));
        std::memcpy(blockSlot(frame, 0), &myValues[frame.values], static_cast<size_t>(n) * sizeof(UT_JSONNode));
        frame.blockCount = n;
        myValues.resize(frame.values);
    }
    else if (frame.blockCount == frame.blockCapacity)
    {
        const int64_t capacity = 2 * frame.blockCapacity;
        frame.block = utReallocateContainer(frame.block, sizeof(UT_JSONNodeArray) + static_cast<size_t>(capacity) * sizeof(UT_JSONNode));
        frame.blockCapacity = capacity;
    }
    return blockSlot(frame, frame.blockCount++);
}

void ut_JSONValueHandle::recordPosition(UT_JSONParser& parser, UT_JSONNode& node) const
{
    const int64_t line = parser.line();
    const int64_t column = parser.streamOffset() - parser.lineStart();
    node.setPosition(static_cast<int32_t>(std::clamp<int64_t>(line, -1, INT32_MAX)),
                     static_cast<int32_t>(std::clamp<int64_t>(column, -1, INT32_MAX)));
}

bool ut_JSONValueHandle::store(UT_JSONParser& parser, UT_JSONNode&& value)
{
    UT_JSONNode* received = myRoot;
    if (UT_JSONNodeArray* array = myRoot->asArray())
    {
        if (array->referenceCount() != 1)
            return false;
        received = new UT_JSONNode(std::move(value));
        array->append(received);
    }
    else
    {
        // A map in the root has no pending key: the value read replaces it.
        myRoot->assign(value);
    }
    if (myRecordPositions)
        recordPosition(parser, *received);
    return true;
}

template <typename Make>
bool ut_JSONValueHandle::value(UT_JSONParser& parser, Make make)
{
    if (myFrames.isEmpty())
        return store(parser, make());
    // A value in a map goes under its pending key, which is then null again.
    if (myFrames.last().isMap)
    {
        myKeys.append(myPendingKeys.last());
        myPendingKeys.last() = ut_JSONKeyAlias{};
    }
    void* room = blockRoom(myFrames.last());
    if (!room)
    {
        if (myValues.size() == myValues.capacity())
            myValues.changeCapacity(std::max<int64_t>(8, 2 * myValues.capacity()));
        room = &myValues[myValues.appendZero()];
    }
    UT_JSONNode& node = *::new (room) UT_JSONNode(make());
    if (myRecordPositions)
        recordPosition(parser, node);
    return true;
}

bool ut_JSONValueHandle::onNull(UT_JSONParser& parser)
{
    return value(parser, [] { return UT_JSONNode(); });
}

bool ut_JSONValueHandle::onBool(UT_JSONParser& parser, bool v)
{
    return value(parser, [v] { return UT_JSONNode(v); });
}

bool ut_JSONValueHandle::onInt(UT_JSONParser& parser, int64_t v)
{
    return value(parser, [v] { return UT_JSONNode(v); });
}

bool ut_JSONValueHandle::onReal(UT_JSONParser& parser, double v)
{
    return value(parser, [v] { return UT_JSONNode(v); });
}

bool ut_JSONValueHandle::onString(UT_JSONParser&, const char*, int64_t)
{
    return false;
}

bool ut_JSONValueHandle::onStringHolder(UT_JSONParser& parser, const UT_StringHolder& v)
{
    // Each caller hands over a holder of its own that it drops after the event (the parser's
    // delivery, the uniform string readers of the base): the node takes it over.
    UT_StringHolder& given = const_cast<UT_StringHolder&>(v);
    return value(parser, [&given] { return ut_JSONContainerStorage::stringNode(std::move(given)); });
}

const UT_StringHolder& ut_JSONValueHandle::heldKey(const char* text, int64_t length)
{
    if (!myCaches)
    {
        if (++myKeysMet < theCachesAfter)
            return heldKeyInSet(text, length);
        myCaches = std::make_unique<Caches>();
    }
    const unsigned char first = length > 0 ? static_cast<unsigned char>(text[0]) : 0;
    const unsigned char last = length > 0 ? static_cast<unsigned char>(text[length - 1]) : 0;
    CachedKey& cached = myCaches->keys[(static_cast<uint64_t>(length) * 7 + first * 3 + last) % theKeyCache];
    if (cached.length == length && utSameBytes(cached.chars, text, length))
        return cached.held;
    cached.held = heldKeyInSet(text, length);
    cached.chars = cached.held.c_str();
    cached.length = length;
    return cached.held;
}

const UT_StringHolder& ut_JSONValueHandle::heldKeyInSet(const char* text, int64_t length)
{
    const UT_StringHandle borrowed(text, length);
    auto known = myKeyTexts.find(borrowed);
    if (known == myKeyTexts.end())
        known = myKeyTexts.insert(UT_StringHolder(borrowed)).first;
    return known->key();
}

UT_JSONNodeMap* ut_JSONValueHandle::makeMap(UT_JSONNode* nodes, const ut_JSONKeyAlias* keys, int64_t n)
{
    if (n <= 0)
        return new UT_JSONNodeMap;
    if (!myCaches)
        return ut_JSONContainerStorage::adoptMap(nodes, keys, n, myChunks);
    // A pair of places a shape may stand in, so that the shapes of maps read in turn (a record
    // and a map inside it) do not push each other out: the newest first, the one before second.
    const uint64_t mix = (keys[0].word() ^ static_cast<uint64_t>(n) << 40) * 0x9E3779B97F4A7C15ull;
    Shape* const first = &myCaches->shapes[2 * ((mix >> 59) % (theShapes / 2))];
    Shape* const second = first + 1;
    auto matches = [&](const Shape& shape)
    {
        if (shape.keys.size() != n)
            return false;
        for (int64_t i = 0; i < n; ++i)
            if (shape.keys[i].word() != keys[i].word())
                return false;
        return true;
    };
    if (Shape* shape = matches(*first) ? first : matches(*second) ? second : nullptr)
    {
        // The copy holds its keys once the map is made, which is the last thing that may throw.
        UT_JSONNodeMap* map = ut_JSONContainerStorage::adoptMap(nodes, shape->index, shape->slots.data(), n, myChunks);
        shape->takeReferences();
        return map;
    }
    UT_JSONNodeMap* map = ut_JSONContainerStorage::adoptMap(nodes, keys, n, myChunks);
    // Its index becomes the shape of maps to come, when no key was given twice: in the first
    // place, whose shape moves to the second.
    if (map->size() == n)
    {
        second->giveBack();
        std::swap(first->keys, second->keys);
        std::swap(first->index, second->index);
        std::swap(first->slots, second->slots);
        std::swap(first->references, second->references);
        first->keys.clear();
        first->keys.appendElements(keys, n);
        ut_JSONContainerStorage::indexShape(*map, first->index, first->slots);
    }
    return map;
}

void ut_JSONValueHandle::Shape::takeReferences()
{
    constexpr int32_t theBatch = 256;
    if (references == 0)
    {
        for (const ut_JSONKeyAlias& key : keys)
            if (UT_StringHolderRep* rep = key.holder().rep())
                rep->addRefs(theBatch);
        references = theBatch;
    }
    --references;
}

void ut_JSONValueHandle::Shape::giveBack()
{
    for (; references > 0; --references)
        for (const ut_JSONKeyAlias& key : keys)
            if (UT_StringHolderRep* rep = key.holder().rep())
                rep->release();
}

bool ut_JSONValueHandle::onKey(UT_JSONParser& parser, const char* text, int64_t length)
{
    const UT_StringHolder& key = heldKey(text, length);
    if (!myFrames.isEmpty())
    {
        if (myPendingKeys.isEmpty())
            return false;
        myPendingKeys.last().set(key);
        return true;
    }
    UT_JSONNode node;
    node.assignHolder(key, UT_JSONNode::KIND_KEY);
    return store(parser, std::move(node));
}

bool ut_JSONValueHandle::open(UT_JSONParser& parser, bool isMap)
{
    if (myFrames.size() >= theMaxReadDepth)
    {
        parser.reportFatal("JSON value nested deeper than %d levels", static_cast<int>(theMaxReadDepth));
        return false;
    }
    Frame& frame = myFrames[myFrames.appendZero()];
    frame.values = myValues.size();
    frame.keys = myKeys.size();
    frame.isMap = isMap;
    if (isMap)
        myPendingKeys.append(ut_JSONKeyAlias{});
    return true;
}

bool ut_JSONValueHandle::close(UT_JSONParser& parser, bool isMap)
{
    if (myFrames.isEmpty() || myFrames.last().isMap != isMap)
        return false;
    Frame& frame = myFrames.last();
    const int64_t n = myValues.size() - frame.values;
    UT_JSONNode* nodes = n ? &stacked(frame.values) : nullptr;
    // The container takes its values over by their bytes; they leave the stack (or the block
    // they gathered in) without being destroyed.
    UT_JSONNodeArray* array = nullptr;
    UT_JSONNodeMap* map = nullptr;
    if (isMap)
        map = makeMap(nodes, n ? &myKeys[frame.keys] : nullptr, n);
    else if (!frame.block)
        array = ut_JSONContainerStorage::adoptArray(nodes, n, myChunks);
    else
    {
        const int64_t count = frame.blockCount;
        void* block = frame.block;
        if (count > UINT32_MAX)
        {
            array = ut_JSONContainerStorage::adoptArray(&blockNode(frame, 0), count, myChunks);
            utFreeContainer(block);
        }
        else
        {
            block = utReallocateContainer(block, ut_JSONContainerStorage::blockBytes<UT_JSONNodeArray>(count));
            array = ut_JSONContainerStorage::arrayInBlock(block, count);
        }
        frame.block = nullptr;
        frame.blockCount = 0;
    }
    const int64_t keys = frame.keys;
    myValues.resize(frame.values);
    myFrames.popBack();
    if (isMap)
    {
        myKeys.resize(keys);
        myPendingKeys.popBack();
        return value(parser, [map] { return ut_JSONContainerStorage::give(map); });
    }
    return value(parser, [array] { return ut_JSONContainerStorage::give(array); });
}

bool ut_JSONValueHandle::onMapBegin(UT_JSONParser& parser)
{
    return open(parser, true);
}

bool ut_JSONValueHandle::onArrayBegin(UT_JSONParser& parser)
{
    return open(parser, false);
}

bool ut_JSONValueHandle::onMapEnd(UT_JSONParser& parser)
{
    return close(parser, true);
}

bool ut_JSONValueHandle::onArrayEnd(UT_JSONParser& parser)
{
    return close(parser, false);
}
