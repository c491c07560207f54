/// UT_JSONNode: the in-memory JSON tree, and the arrays and maps it is built of.
///
/// A node holds one value: null, bool, integer, real, string, key (a string written as a map
/// key), array or map. Arrays and maps are heap containers, UT_JSONNodeArray and UT_JSONNodeMap,
/// that own the nodes they hold and are shared between nodes by a reference count: copying a
/// node of an array or a map shares its container, there is no copy on write.
///
///     UT_JSONNode root;
///     if (!root.parseText("{\"name\": \"a\", \"size\": [1, 2]}"))
///         ...
///     UT_JSONNodeMap* map = root.asMap();
///     UT_StringHolder name;
///     map->getString("name", name);                  // "a"
///     UT_Array<int64_t> size;
///     map->getInt64Array("size", size);              // {1, 2}
///
/// Maps keep their keys in insertion order: a key given again keeps its place and takes the new
/// value. Nodes that share a container may be copied and destroyed from different threads (the
/// reference counts are atomic); a tree itself is not locked.
///
/// Freeing a tree, of any depth, takes no stack beyond a few frames and allocates nothing, so
/// that it also works while memory is short (a read that fails for want of memory frees what it
/// had built).
#pragma once

#include "UT_Array.h"
#include "UT_InlineArray.h"
#include "UT_JSONHandle.h"
#include "UT_OpenStringMap.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"

#include <Imath/half.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

class UT_JSONNodeArray;
class UT_JSONNodeMap;
class UT_JSONParser;
class UT_JSONWriter;
class UT_IStream;
class UT_TextBuffer;

/// A key as the bytes of a holder that something else keeps alive (a map's index, the value
/// reader's key set): it is copied and dropped without touching the reference count. All zero:
/// the null holder.
struct ut_JSONKeyAlias
{
    alignas(UT_StringHolder) unsigned char bytes[sizeof(UT_StringHolder)];

    const UT_StringHolder& holder() const { return *std::launder(reinterpret_cast<const UT_StringHolder*>(bytes)); }
    void set(const UT_StringHolder& key) { std::memcpy(bytes, static_cast<const void*>(&key), sizeof bytes); }
    /// The pointer word: for the held keys of a read (shared holders) it tells one from another.
    uintptr_t word() const
    {
        uintptr_t w;
        std::memcpy(&w, bytes, sizeof w);
        return w;
    }
    /// The holder that shares rep (null: the null holder), as a holder in shared mode is laid
    /// out: the representation, then a length word and a hash word of 0.
    static ut_JSONKeyAlias ofRep(const UT_StringHolderRep* rep)
    {
        ut_JSONKeyAlias alias{};
        std::memcpy(alias.bytes, static_cast<const void*>(&rep), sizeof rep);
        return alias;
    }
};

class UT_JSONNode
{
public:
    enum Kind : int32_t
    {
        KIND_NULL = 0,
        KIND_BOOL = 1,
        KIND_INT = 2,
        KIND_REAL = 3,
        KIND_STRING = 4,
        KIND_KEY = 5, ///< a string that is written as a map key
        KIND_ARRAY = 6,
        KIND_MAP = 7,
    };

    /// A null node.
    UT_JSONNode() noexcept {}
    explicit UT_JSONNode(double value) : myKind(KIND_REAL) { myValue.real = value; }
    explicit UT_JSONNode(int64_t value) : myKind(KIND_INT) { myValue.integer = value; }
    explicit UT_JSONNode(bool value) : myKind(KIND_BOOL) { myValue.boolean = value; }
    /// A string node holding a copy of length bytes at text (-1: up to the NUL); a null or empty
    /// text gives the null holder.
    UT_JSONNode(const char* text, int64_t length);
    /// A string node sharing the holder.
    explicit UT_JSONNode(const UT_StringHolder& text);
    /// Shares the other's container or text; map index and position are not copied.
    UT_JSONNode(const UT_JSONNode& other) { assign(other); }
    /// Takes the other's value, which becomes null; map index and position are not moved.
    UT_JSONNode(UT_JSONNode&& other) noexcept : myKind(other.myKind)
    {
        // The text, the container or the value moves by its bytes: a holder may be relocated.
        std::memcpy(static_cast<void*>(&myText), static_cast<const void*>(&other.myText), sizeof(UT_StringHolder));
        other.myValue.integer = 0;
        other.myKind = KIND_NULL;
    }
    UT_JSONNode& operator=(const UT_JSONNode& other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }
    ~UT_JSONNode() { clearValue(); }

    // --- Assignment -----------------------------------------------------------------------------

    /// Releases the text or the container and becomes null.
    void clearValue();
    /// Takes the other's value: scalars copied, text and containers shared.
    void assign(const UT_JSONNode& other);
    void assignBool(bool value);
    void assignInt(int64_t value);
    void assignReal(double value);
    /// A new copy of the text (length below 0: up to the NUL; empty: the null holder) as a node
    /// of kind KIND_STRING or KIND_KEY.
    void assignText(const char* text, int64_t length, Kind kind = KIND_STRING);
    /// The same sharing the holder.
    void assignHolder(const UT_StringHolder& text, Kind kind = KIND_STRING);
    /// Refers to the container (its count rises by one).
    void shareArray(UT_JSONNodeArray* array);
    void shareMap(UT_JSONNodeMap* map);
    /// Refers to a new empty container.
    void becomeEmptyArray();
    void becomeEmptyMap();
    /// A new array of n int, real or string nodes from the values (halves widened to float,
    /// then stored as reals). False when the array became shared meanwhile (what was appended
    /// so far stays).
    bool assignInt32Array(int64_t n, const int32_t* values);
    bool assignInt64Array(int64_t n, const int64_t* values);
    bool assignFloat16Array(int64_t n, const Imath::half* values);
    bool assignFloat32Array(int64_t n, const float* values);
    bool assignFloat64Array(int64_t n, const double* values);
    bool assignStringArray(int64_t n, const UT_StringHolder* values);

    // --- Queries --------------------------------------------------------------------------------

    Kind kind() const { return myKind; }
    /// The container when the kind matches, else null.
    UT_JSONNodeArray* asArray() const
    {
        return myKind == KIND_ARRAY ? static_cast<UT_JSONNodeArray*>(myContainer) : nullptr;
    }
    UT_JSONNodeMap* asMap() const
    {
        return myKind == KIND_MAP ? static_cast<UT_JSONNodeMap*>(myContainer) : nullptr;
    }
    /// Bool as is, int and real not 0 (NaN is true), other kinds false.
    bool toBool() const;
    /// Bool 1 or 0, int as is, real truncated toward zero (saturating, NaN 0), others 0.
    int64_t toInt64() const;
    /// Bool 1.0 or 0.0, int converted, real as is, others 0.0.
    double toDouble() const;
    /// The text of a string (key) node, "" for the null holder, null for other kinds; the
    /// length, -1 for other kinds.
    const char* stringText() const { return myKind == KIND_STRING ? myText.c_str() : nullptr; }
    const char* keyText() const { return myKind == KIND_KEY ? myText.c_str() : nullptr; }
    int64_t stringLength() const { return myKind == KIND_STRING ? myText.length() : -1; }
    int64_t keyLength() const { return myKind == KIND_KEY ? myText.length() : -1; }
    /// The node's holder, or null for other kinds.
    const UT_StringHolder* asStringHolder() const { return myKind == KIND_STRING ? &myText : nullptr; }
    const UT_StringHolder* asKeyHolder() const { return myKind == KIND_KEY ? &myText : nullptr; }
    /// The common kind of an array's elements: KIND_STRING when all are strings; KIND_BOOL,
    /// KIND_INT or KIND_REAL, the widest, when all are numbers; 0 for anything else, an empty
    /// array or a node that is no array.
    int32_t uniformArrayKind() const;

    /// Position in the owning map (-1 when not in a map), and the source line and column the
    /// reader recorded (-1 when not recorded).
    int32_t mapIndex() const { return myMapIndex; }
    int32_t line() const { return myLine; }
    int32_t column() const { return myColumn; }
    void setMapIndex(int32_t index) { myMapIndex = index; }
    void setPosition(int32_t line, int32_t column)
    {
        myLine = line;
        myColumn = column;
    }

    // --- Copies out -----------------------------------------------------------------------------

    /// For an array node, the array's copies (see UT_JSONNodeArray); false for other kinds, the
    /// output untouched.
    bool copyToFloat64Array(UT_Array<double>& out) const;
    bool copyToInt64Array(UT_Array<int64_t>& out) const;
    bool copyToStringArray(UT_StringArray& out) const;
    /// The first n elements of an array node converted (bool, int, real; truncated for int64);
    /// false when the node is no array, has fewer than n elements or one of them is no number.
    /// n of 0 or less is true for any array node.
    bool copyFloat64Values(double* out, int64_t n) const;
    bool copyInt64Values(int64_t* out, int64_t n) const;
    /// A string or key node's text, shared into the holder or appended to the emptied buffer
    /// (a locked buffer stays as it is); false for other kinds.
    bool copyStringHolder(UT_StringHolder& out) const;
    bool copyStringText(UT_TextBuffer& out) const;

    // --- Building -------------------------------------------------------------------------------

    /// Appends a node assigned from value to this array node, which must not be shared (count
    /// 1); false otherwise.
    bool appendCopy(const UT_JSONNode& value);
    /// Stores a node assigned from value under key in this map node, which must not be shared;
    /// false otherwise.
    bool putCopy(const UT_StringHolder& key, const UT_JSONNode& value);
    /// A new empty container appended to an array node (the key is ignored) or put under key in
    /// a map node; null for other kinds.
    UT_JSONNodeArray* addArray(const UT_StringHolder& key);
    UT_JSONNodeMap* addMap(const UT_StringHolder& key);

    // --- Comparison -----------------------------------------------------------------------------

    /// Same kind and value; reals by ==, texts by text, arrays element by element, maps by
    /// their entries whatever the order.
    bool isEqual(const UT_JSONNode& other) const;
    /// Equal nodes hash alike.
    uint64_t hash() const;

    // --- Tree utilities -------------------------------------------------------------------------

    /// Removes every null element of every array in the tree (nulls in maps stay).
    void removeArrayNulls();
    /// Depth first, this node first: the first map holding key with a string value equal to
    /// text; null when none.
    UT_JSONNode* findMapWithString(const UT_StringHolder& key, const char* text);
    /// The first map (this one, then its values' descendants) one of whose array values holds
    /// a map with key holding a string equal to text; null when none.
    UT_JSONNode* findMapHoldingMatch(const UT_StringHolder& key, const char* text);

    // --- Writing --------------------------------------------------------------------------------

    /// Writes the value through the writer (maps with their keys in insertion order); false at
    /// the first writer call that fails.
    bool writeTo(UT_JSONWriter& writer) const;
    /// Writes the value to a new file, text or binary, with compression 0 none, 1 gzip, 2 the
    /// block container; true when it was written whole and every byte reached the file (false
    /// when a write, the end of the compression or the close fails, as on a full disk).
    bool saveFile(const char* name, bool binary, int compression) const;
    /// Writes the value as JSON text to the standard output and flushes it.
    void dump() const;

    // --- Reading --------------------------------------------------------------------------------

    /// Parses one value from stream (null: the parser's own) into this node: a scalar replaces
    /// the value, a container is attached when it closes, and a node that holds an array gets
    /// the value as a new last element. With positions, each node built records its line and
    /// column. The parser keeps the error texts.
    bool readFrom(UT_JSONParser& parser, UT_IStream* stream, bool recordPositions);
    /// Reads the named file, text or binary JSON; false (the node unchanged) when it does not
    /// open or does not parse.
    bool loadFile(const char* name, bool recordPositions = false);
    /// Reads the text, text or binary JSON.
    bool parseText(const UT_StringHolder& text);

private:
    friend class ut_JSONContainerStorage;

    friend class UT_JSONNodeMap;

    union Value
    {
        bool boolean;
        int64_t integer;
        double real;
    };

    /// Becomes a string or key node holding the text; the node holds nothing now.
    void takeText(UT_StringHolder&& text, Kind kind)
    {
        ::new (static_cast<void*>(&myText)) UT_StringHolder(std::move(text));
        myKind = kind;
    }

    // One of the three, as the kind says: the value of a bool, int or real node, the
    // UT_JSONNodeArray or UT_JSONNodeMap of an array or map node, the text of a string or key
    // node. Null nodes hold the value 0.
    union
    {
        Value myValue{.integer = 0};
        void* myContainer;
        UT_StringHolder myText;
    };
    /// The representation of the node's key in its map, held by the map's index (holders are
    /// shared, so it is the whole key); null for the empty key and when not in a map.
    const UT_StringHolderRep* myKeyRep = nullptr;
    int32_t myMapIndex = -1;
    int32_t myLine = -1;
    int32_t myColumn = -1;
    Kind myKind = KIND_NULL;
};

/// Asks the processor for the lines of a container's block after its first (the container,
/// loaded already) that hold the first of the nodes lying behind it, at most 8.
inline void utPrefetchBlockNodes(const void* container, size_t containerBytes, uint32_t blockNodes)
{
    const char* block = static_cast<const char*>(container);
    const size_t end = containerBytes + std::min<uint32_t>(blockNodes, 8) * sizeof(UT_JSONNode);
    for (size_t at = 64; at < end; at += 64)
        __builtin_prefetch(block + at);
}

/// A shared array of owned nodes.
class UT_JSONNodeArray
{
public:
    UT_JSONNodeArray() = default;
    ~UT_JSONNodeArray();
    UT_JSONNodeArray(const UT_JSONNodeArray&) = delete;
    UT_JSONNodeArray& operator=(const UT_JSONNodeArray&) = delete;

    int64_t size() const { return myNodes.size(); }
    UT_JSONNode* operator()(int64_t i) const { return myNodes[i]; }
    UT_JSONNode* at(int64_t i) const { return myNodes[i]; }
    /// Asks the processor to start loading the element list and the first elements that lie
    /// in the array's block; changes nothing. For walks over many containers, which wait on
    /// memory more than on anything else. The array itself should be loaded already.
    void prefetch() const
    {
        utPrefetchBlockNodes(this, sizeof(*this), myBlockNodes);
        __builtin_prefetch(myNodes.data());
    }

    /// Takes the node.
    void append(UT_JSONNode* node);
    /// Takes the node and puts it where existing stands, or last when existing is no element.
    void insertBefore(UT_JSONNode* node, const UT_JSONNode* existing);
    /// A new element that is an empty container.
    UT_JSONNodeArray* appendNewArray();
    UT_JSONNodeMap* appendNewMap();
    /// The container of element i (0 <= i < size) when it has that kind, else null.
    UT_JSONNodeArray* arrayAt(int64_t i) const;
    UT_JSONNodeMap* mapAt(int64_t i) const;
    /// Removes and deletes the element; nothing when it is not there.
    void removeNode(UT_JSONNode* node);
    void removeAt(int64_t i);
    void removeLast();

    /// The elements converted into the emptied output (bool 1 or 0, int, real; truncated for
    /// int64); false at the first element of another kind, the values before it kept.
    bool copyToFloat64Array(UT_Array<double>& out) const;
    bool copyToInt64Array(UT_Array<int64_t>& out) const;
    /// The string and key elements, holders shared.
    bool copyToStringArray(UT_StringArray& out) const;
    /// The first n elements converted; false with fewer elements or one that is no number.
    bool copyInt64Values(int64_t* out, int64_t n) const;
    bool copyFloat64Values(double* out, int64_t n) const;

    bool isEqual(const UT_JSONNodeArray& other) const;
    uint64_t hash() const;
    /// Writes the array as UT_JSONNode::writeTo and dump do.
    bool writeTo(UT_JSONWriter& writer) const;
    void dump() const;

    int32_t referenceCount() const { return myRefCount.load(std::memory_order_relaxed); }
    void addReference() { myRefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last one deletes the array with its nodes.
    void release();

    /// Arrays live in blocks of their own: the value reader lays the nodes it read, and the
    /// pointers to them, behind the array in its block, which it carves from larger chunks.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;

private:
    friend class ut_JSONContainerStorage;

    UT_Array<UT_JSONNode*> myNodes;
    std::atomic<int32_t> myRefCount{0};
    /// The nodes that lie behind the array in its block (0: none, every node has its own).
    uint32_t myBlockNodes = 0;
};

/// A shared map of owned nodes in insertion order, with an index from key to node.
class UT_JSONNodeMap
{
public:
    using Entry = ut_OpenStringMapSlot<UT_JSONNode*>;

    UT_JSONNodeMap() = default;
    ~UT_JSONNodeMap();
    UT_JSONNodeMap(const UT_JSONNodeMap&) = delete;
    UT_JSONNodeMap& operator=(const UT_JSONNodeMap&) = delete;

    /// The number of entries, and the node at position i in insertion order.
    int64_t size() const { return myNodes.size(); }
    UT_JSONNode* operator()(int64_t i) const { return myNodes[i]; }
    UT_JSONNode* at(int64_t i) const { return myNodes[i]; }
    /// Asks the processor to start loading the node list and the first nodes that lie in the
    /// map's block (not the key index); changes nothing. For walks over many containers. The
    /// map itself should be loaded already.
    void prefetch() const
    {
        utPrefetchBlockNodes(this, sizeof(*this), myBlockNodes);
        __builtin_prefetch(myNodes.data());
    }

    /// Takes the node and stores it under key: a key already present keeps its position (its
    /// old node is deleted), a new key goes last. Answers the position.
    int32_t insert(const UT_StringHolder& key, UT_JSONNode* node);
    int32_t setReal(const UT_StringHolder& key, double value);
    int32_t setInt(const UT_StringHolder& key, int64_t value);
    int32_t setBool(const UT_StringHolder& key, bool value);
    int32_t setString(const UT_StringHolder& key, const UT_StringHolder& value);
    /// A new entry that is an empty container.
    UT_JSONNodeArray* addArray(const UT_StringHolder& key);
    UT_JSONNodeMap* addMap(const UT_StringHolder& key);

    /// Makes room for n entries without growing.
    void reserve(int64_t n);

    /// The node under key, or null.
    UT_JSONNode* find(const UT_StringHandle& key) const;

    /// Typed getters: true with the value when the key holds an accepted kind, else false with
    /// the output untouched (the array getters empty it first).
    bool getReal(const UT_StringHolder& key, double& value) const;
    bool getInt64(const UT_StringHolder& key, int64_t& value) const;
    bool getBool(const UT_StringHolder& key, bool& value) const;
    bool getFloat64Array(const UT_StringHolder& key, UT_Array<double>& values) const;
    bool getInt64Array(const UT_StringHolder& key, UT_Array<int64_t>& values) const;
    bool getStringArray(const UT_StringHolder& key, UT_StringArray& values) const;
    bool getString(const UT_StringHolder& key, UT_StringHolder& value) const;
    bool getStringText(const UT_StringHolder& key, UT_TextBuffer& value) const;
    /// Getters with a default: an array of strings only (any other element gives an empty
    /// array), a string, an int (low 32 bits), an int64; the default when the key is missing
    /// or holds another kind.
    UT_StringArray getStringArrayOr(const UT_StringHolder& key, const UT_StringArray& fallback) const;
    UT_StringHolder getStringOr(const UT_StringHolder& key, const UT_StringHolder& fallback) const;
    int32_t getIntOr(const UT_StringHolder& key, int32_t fallback) const;
    int64_t getInt64Or(const UT_StringHolder& key, int64_t fallback) const;
    /// The container under key, or null.
    UT_JSONNodeArray* getArray(const UT_StringHandle& key) const;
    UT_JSONNodeMap* getMap(const UT_StringHandle& key) const;

    /// The keys in insertion order; answers their count.
    int64_t collectKeys(UT_StringArray& keys) const;
    /// The same without copying the holders: appends a pointer to each key in insertion order
    /// (null at a position that has none) and answers how many, size(). The pointers stay
    /// valid while the map is not changed.
    int64_t appendKeyPointers(UT_Array<const UT_StringHolder*>& keys) const;
    /// The key of the node at position i (0 <= i < size()), or the null holder at a position
    /// that has none, as the bytes of the holder the index keeps (valid while the map is not
    /// changed); read from the node, not from the index.
    ut_JSONKeyAlias keyAt(int64_t i) const
    {
        const UT_JSONNode* node = myNodes[i];
        return ut_JSONKeyAlias::ofRep(node && node->myMapIndex == i ? node->myKeyRep : nullptr);
    }
    /// The index entry (key and node) of the node at position i, or null.
    const Entry* entryForIndex(int64_t i) const;
    /// Removes and deletes the entry; the later entries move down one position.
    void remove(const UT_StringHandle& key);
    /// Puts the node of oldKey under newKey at its position; an entry under newKey is removed
    /// first. Nothing when oldKey is absent or both are equal.
    void renameKey(const UT_StringHolder& oldKey, const UT_StringHolder& newKey);

    bool isEqual(const UT_JSONNodeMap& other) const;
    uint64_t hash() const;
    /// Writes the map as UT_JSONNode::writeTo and dump do.
    bool writeTo(UT_JSONWriter& writer) const;
    void dump() const;

    int32_t referenceCount() const { return myRefCount.load(std::memory_order_relaxed); }
    void addReference() { myRefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last one deletes the map with its nodes.
    void release();

    /// Maps live in blocks of their own, as arrays do.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;

private:
    friend class ut_JSONContainerStorage;
    void renumberFrom(int64_t position);

    UT_Array<UT_JSONNode*> myNodes;
    UT_OpenStringMap<UT_JSONNode*> myIndex;
    std::atomic<int32_t> myRefCount{0};
    /// The nodes that lie behind the map in its block (0: none).
    uint32_t myBlockNodes = 0;
};


struct ut_JSONChunk;

/// The container blocks of one read, carved one after the other from chunks of a few pages (of
/// a huge page, once the read is large), as malloc would hand them out one by one: a
/// container's operator delete gives its block back to its chunk, and the last block to go
/// frees the chunk. The first few blocks of a read, and large ones, are malloc blocks of their
/// own. Used by one thread; the blocks may be given back on any.
class ut_JSONContainerChunks
{
public:
    ut_JSONContainerChunks() = default;
    ut_JSONContainerChunks(const ut_JSONContainerChunks&) = delete;
    ut_JSONContainerChunks& operator=(const ut_JSONContainerChunks&) = delete;
    /// The chunk being carved goes once its blocks have.
    ~ut_JSONContainerChunks();

    /// A container block of size bytes (aligned for a node and a pointer).
    void* allocate(size_t size);

private:
    void openChunk(size_t need);
    /// Done with the chunk being carved.
    void retire() noexcept;

    ut_JSONChunk* myChunk = nullptr;
    char* myNext = nullptr;
    char* myEnd = nullptr;
    /// The blocks carved from myChunk.
    int64_t myCarved = 0;
    /// The size of the last chunk opened (0: none yet).
    size_t myChunkBytes = 0;
    /// The blocks made on their own before the first chunk.
    int64_t myBlocksOnTheirOwn = 0;
    /// The chunks opened so far.
    int64_t myChunksOpened = 0;
};

/// The handle that builds a UT_JSONNode tree from a parser's events (UT_JSONNode::readFrom).
/// The values of the open containers wait on one stack, their keys on another; a container is
/// made when it closes, with its nodes laid behind it in one block, and becomes a value of its
/// parent. Strings share the parser's holders; each distinct key is held once for the read.
class ut_JSONValueHandle : public UT_JSONHandle
{
public:
    ut_JSONValueHandle(UT_JSONNode& root, bool recordPositions);
    ~ut_JSONValueHandle() override;

    bool onNull(UT_JSONParser& parser) override;
    bool onBool(UT_JSONParser& parser, bool value) override;
    bool onInt(UT_JSONParser& parser, int64_t value) override;
    bool onReal(UT_JSONParser& parser, double value) override;
    /// The text forms are never raised by the parser here: false.
    bool onString(UT_JSONParser& parser, const char* text, int64_t length) override;
    bool onStringHolder(UT_JSONParser& parser, const UT_StringHolder& value) override;
    /// Keys come as text (the base holder event passes them on), so that each distinct key is
    /// made a holder once and shared by every map that uses it.
    bool onKey(UT_JSONParser& parser, const char* text, int64_t length) override;
    bool onMapBegin(UT_JSONParser& parser) override;
    bool onMapEnd(UT_JSONParser& parser) override;
    bool onArrayBegin(UT_JSONParser& parser) override;
    bool onArrayEnd(UT_JSONParser& parser) override;

private:
    /// An open container: where its values (and, for a map, their keys) start on the stacks.
    /// A large array gathers its values in a block of its own instead, laid out as the
    /// array's block will be, so that they are not copied again when it closes.
    struct Frame
    {
        int64_t values;
        int64_t keys;
        bool isMap;
        void* block = nullptr;
        int64_t blockCount = 0;
        int64_t blockCapacity = 0;
    };
    /// The room for the next value of an array gathering in a block of its own; null when the
    /// array does not.
    void* blockRoom(Frame& frame);
    static char* blockSlot(const Frame& frame, int64_t i);
    static UT_JSONNode& blockNode(const Frame& frame, int64_t i);
    /// A stacked value, held by its bytes so that a closing container can take it over by them.
    struct alignas(UT_JSONNode) NodeBytes
    {
        unsigned char bytes[sizeof(UT_JSONNode)];
    };

    /// Stores value into the root: appended when the root is an unshared array (false when it
    /// is shared), else assigned. With positions the receiving node records them.
    bool store(UT_JSONParser& parser, UT_JSONNode&& value);
    void recordPosition(UT_JSONParser& parser, UT_JSONNode& node) const;
    /// Stores the node that make returns as the next value: of the innermost open container
    /// (under the map's pending key), or of the root when none is open.
    template <typename Make>
    bool value(UT_JSONParser& parser, Make make);
    bool open(UT_JSONParser& parser, bool isMap);
    bool close(UT_JSONParser& parser, bool isMap);
    UT_JSONNode& stacked(int64_t i) { return *std::launder(reinterpret_cast<UT_JSONNode*>(myValues[i].bytes)); }

    /// The held key of a text, through a small cache in front of the set: documents repeat
    /// the same few keys.
    const UT_StringHolder& heldKey(const char* text, int64_t length);
    const UT_StringHolder& heldKeyInSet(const char* text, int64_t length);
    /// A map of n entries whose keys repeat those of a map read before, in the same order,
    /// gets a copy of that map's index. Each copy holds a reference on every key: they are
    /// taken in batches beforehand, and those left are given back when the shape goes.
    struct Shape
    {
        Shape() = default;
        Shape(const Shape&) = delete;
        Shape& operator=(const Shape&) = delete;

        UT_Array<ut_JSONKeyAlias> keys;
        UT_OpenStringMap<UT_JSONNode*> index;
        /// For each position, the slot of its entry in the index.
        UT_Array<uint32_t> slots;
        int32_t references = 0;
        ~Shape() { giveBack(); }
        void giveBack();
        /// One reference on every key, taken for a copy of the index.
        void takeReferences();
    };
    UT_JSONNodeMap* makeMap(UT_JSONNode* nodes, const ut_JSONKeyAlias* keys, int64_t n);

    /// The caches of a read that meets many keys, made once it has met theCachesAfter (the read
    /// of a small value goes without).
    static constexpr int theKeyCache = 64;
    static constexpr int theShapes = 16;
    static constexpr int64_t theCachesAfter = 64;
    /// A key met lately: its held holder, and the text and length it has, read without going
    /// to the holder's representation.
    struct CachedKey
    {
        UT_StringHolder held;
        const char* chars = nullptr;
        int64_t length = -1;
    };
    struct Caches
    {
        CachedKey keys[theKeyCache];
        Shape shapes[theShapes];
    };
    std::unique_ptr<Caches> myCaches;
    int64_t myKeysMet = 0;
    // The stacks start in the handle, so that reading a small value allocates nothing for them.
    UT_InlineArray<NodeBytes, 8> myValues;
    UT_InlineArray<ut_JSONKeyAlias, 8> myKeys;
    UT_InlineArray<Frame, 4> myFrames;
    /// One per open map: the key under which its next value goes.
    UT_InlineArray<ut_JSONKeyAlias, 4> myPendingKeys;
    UT_JSONNode* myRoot;
    /// The keys seen so far, each held once.
    UT_OpenStringSet myKeyTexts;
    /// Where the containers read are made.
    ut_JSONContainerChunks myChunks;
    bool myRecordPositions;
};
