#include "UT_PathUtil.h"

#include "UT_FreeMemory.h"
#include "UT_MutableString.h"
#include "UT_TextBuffer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/// Room for the current directory when no base is given.
constexpr int theCurrentDirectorySize = 8191;

bool ut_isSeparator(char c)
{
    return c == '/' || c == '\\';
}

void ut_backslashesToSlashes(char* text)
{
    for (; *text; ++text)
    {
        if (*text == '\\')
            *text = '/';
    }
}

/// One published state of the registered prefixes. The slots below count are written before
/// count covers them and never change again, and no table is ever freed: paths are classified
/// on any thread without a lock, while the process exits too, so a reader walks the table it
/// loaded while registration fills later slots or publishes a new table in its place.
struct ut_PrefixTable
{
    ut_PrefixTable(int64_t size, const ut_PrefixTable* replaced)
        : slots(new UT_StringHolder[size]), capacity(size), previous(replaced)
    {
    }

    std::unique_ptr<UT_StringHolder[]> slots;
    int64_t capacity;
    std::atomic<int64_t> count{0};
    const ut_PrefixTable* previous; ///< the table this one replaced, kept for its readers
};

/// Null until the first registration.
constinit std::atomic<ut_PrefixTable*> thePrefixes{nullptr};
/// Serialises registration and removal; readers never take it.
constinit std::mutex thePrefixLock;

/// A new table, not yet published, with room for size and the prefixes of from (none without
/// one) but the one at skip.
ut_PrefixTable* ut_copyPrefixes(const ut_PrefixTable* from, int64_t skip, int64_t size)
{
    auto* table = new ut_PrefixTable(size, from);
    const int64_t n = from ? from->count.load(std::memory_order_relaxed) : 0;
    int64_t kept = 0;
    for (int64_t i = 0; i < n; ++i)
        if (i != skip)
            table->slots[kept++] = from->slots[i];
    table->count.store(kept, std::memory_order_relaxed);
    return table;
}

/// The position of the prefix in the table, or -1. Only under thePrefixLock.
int64_t ut_findPrefix(const ut_PrefixTable* table, const char* prefix)
{
    const int64_t n = table ? table->count.load(std::memory_order_relaxed) : 0;
    for (int64_t i = 0; i < n; ++i)
        if (std::strcmp(table->slots[i].c_str(), prefix) == 0)
            return i;
    return -1;
}

/// The length of the first registered prefix the path begins with, or 0.
int ut_registeredPrefixLength(const char* path)
{
    const ut_PrefixTable* table = thePrefixes.load(std::memory_order_acquire);
    if (!table)
        return 0;
    const int64_t n = table->count.load(std::memory_order_acquire);
    for (int64_t i = 0; i < n; ++i)
    {
        const UT_StringHolder& prefix = table->slots[i];
        const int64_t length = prefix.length();
        if (length > 0 && std::strncmp(path, prefix.c_str(), static_cast<std::size_t>(length)) == 0)
            return static_cast<int>(length);
    }
    return 0;
}

/// The current directory with '/' separators into size bytes of buffer, or false when it
/// cannot be read.
bool ut_currentDirectory(char* buffer, std::size_t size)
{
    if (!getcwd(buffer, size))
        return false;
    ut_backslashesToSlashes(buffer);
    return true;
}
} // namespace

UT_StringArray UTpathPrefixList()
{
    UT_StringArray list;
    const ut_PrefixTable* table = thePrefixes.load(std::memory_order_acquire);
    const int64_t n = table ? table->count.load(std::memory_order_acquire) : 0;
    for (int64_t i = 0; i < n; ++i)
        list.append(table->slots[i]);
    return list;
}

bool UTaddPathPrefix(const char* prefix)
{
    const char* text = prefix ? prefix : "";
    std::lock_guard<std::mutex> scope(thePrefixLock);
    ut_PrefixTable* table = thePrefixes.load(std::memory_order_relaxed);
    if (ut_findPrefix(table, text) >= 0)
        return false;
    const int64_t n = table ? table->count.load(std::memory_order_relaxed) : 0;
    ut_PrefixTable* target = table;
    if (!table || n == table->capacity)
        target = ut_copyPrefixes(table, -1, table ? 2 * table->capacity : 8);
    target->slots[n] = UT_StringHolder(text);
    target->count.store(n + 1, std::memory_order_release);
    if (target != table)
        thePrefixes.store(target, std::memory_order_release);
    return true;
}

bool UTremovePathPrefix(const char* prefix)
{
    std::lock_guard<std::mutex> scope(thePrefixLock);
    const ut_PrefixTable* table = thePrefixes.load(std::memory_order_relaxed);
    const int64_t at = ut_findPrefix(table, prefix ? prefix : "");
    if (at < 0)
        return false;
    // The slots of a published table never change: the others move into a new one.
    thePrefixes.store(ut_copyPrefixes(table, at, table->capacity), std::memory_order_release);
    return true;
}

// --- Classification ---------------------------------------------------------------------------

bool UTisExplicitPath(const char* path)
{
    if (!path || !*path)
        return false;
    if ((path[0] == '/' && path[1] == '/') || (path[0] == '\\' && path[1] == '\\'))
        return true;
    return path[1] == ':' || UTisDotRelativePath(path);
}

bool UTisDotRelativePath(const char* path)
{
    if (!path || !*path)
        return false;
    if (path[0] == '/')
        return true;
    if (path[0] != '.')
        return false;
    return path[1] == '/' || (path[1] == '.' && path[2] == '/');
}

int UTpathRootPrefixLength(const char* path)
{
    if (!path || !*path)
        return 0;
    if (std::strncmp(path, "op:", 3) == 0)
        return 3;
    if (std::strncmp(path, "file:", 5) == 0)
        return path[5] && path[6] == ':' ? 7 : 5;
    if (path[1] == ':')
        return 2;
    if (const int length = ut_registeredPrefixLength(path))
        return length;
    if ((path[0] == '/' && path[1] == '/') || (path[0] == '\\' && path[1] == '\\'))
        return 1;
    return 0;
}

bool UTisAbsolutePath(const char* path)
{
    if (!path || !*path)
        return false;
    const int root = UTpathRootPrefixLength(path);
    const char c = path[root];
    if (c == '/')
        return true;
    if (c == '\0')
        return root > 0;
    return c == '\\' && (root == 2 || (root == 1 && path[0] == '\\'));
}

bool UTisRootPath(const char* path)
{
    if (!path || !*path)
        return false;
    int p = UTpathRootPrefixLength(path);
    // Move to the last separator of a run that starts right behind the root.
    const char run = path[p];
    if (run == '/' || run == '\\')
    {
        while (path[p + 1] == run)
            ++p;
    }
    const char c = path[p];
    if (c == '\0')
        return p > 0;
    if (path[p + 1] != '\0')
        return false;
    if (c == '/')
        return true;
    return c == '\\' && (p == 2 || (p > 0 && path[p - 1] == '\\'));
}

// --- Making paths absolute and relative -------------------------------------------------------

namespace
{
/// The joined text of a relative path and an absolute base, following the root prefixes; false
/// when the two roots differ (only "file:" over a drive base may be combined).
bool ut_joinToBase(const char* path, const char* base, std::string& joined)
{
    const int pathRoot = UTpathRootPrefixLength(path);
    const int baseRoot = UTpathRootPrefixLength(base);
    bool fileOverDrive = false;
    if (pathRoot > 0 && baseRoot > 0 &&
        (pathRoot != baseRoot || std::memcmp(path, base, static_cast<std::size_t>(pathRoot)) != 0))
    {
        fileOverDrive = pathRoot == 5 && std::strncmp(path, "file:", 5) == 0 && baseRoot == 2 &&
                        base[1] == ':';
        if (!fileOverDrive)
            return false;
    }
    if (fileOverDrive)
        joined.assign(path, static_cast<std::size_t>(pathRoot)).append(base, 2);
    else if (baseRoot == 0)
        joined.assign(path, static_cast<std::size_t>(pathRoot));
    else
        joined.assign(base, static_cast<std::size_t>(baseRoot));
    joined += base + baseRoot;
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    joined += path + pathRoot;
    return true;
}
} // namespace

void UTmakeAbsolutePath(UT_MutableString& path, const char* base)
{
    const char* text = path.c_str();
    if (ut_registeredPrefixLength(text) > 0)
        return;
    if (*text && !UTisAbsolutePath(text))
    {
        char currentDirectory[theCurrentDirectorySize];
        if (!base || !*base)
        {
            // Without a folder to resolve against the path stays as it is.
            if (!ut_currentDirectory(currentDirectory, sizeof(currentDirectory)))
                return;
            base = currentDirectory;
        }
        std::string joined;
        if (!ut_joinToBase(text, base, joined))
            return;
        const auto length = static_cast<int32_t>(joined.size());
        path.assign(joined.c_str(), length);
        // A ".." above the root leaves the normalisation half done: keep the joined text.
        if (!path.normalizeAbsolutePath(true))
            path.assign(joined.c_str(), length);
    }

    // A bare drive names its root.
    text = path.c_str();
    if (text[0] && text[1] == ':' && text[2] == '\0')
    {
        const char root[] = {text[0], ':', '/', '\0'};
        path.assign(root, 3);
    }
}

void UTmakeAbsolutePath(UT_StringHolder& path, const char* base)
{
    UT_MutableString text(path);
    UTmakeAbsolutePath(text, base);
    path.adoptBuffer(text);
}

void UTmakeRelativePath(UT_MutableString& path, const char* base)
{
    if (!UTisAbsolutePath(path.buffer()))
        return;
    char currentDirectory[theCurrentDirectorySize + 1];
    if (base && *base)
    {
        if (!UTisAbsolutePath(base))
            return;
    }
    else
    {
        // One byte more than the folder may take, for the '/' behind it.
        if (!ut_currentDirectory(currentDirectory, theCurrentDirectorySize))
            return;
        const std::size_t length = std::strlen(currentDirectory);
        if (length == 0 || currentDirectory[length - 1] != '/')
        {
            currentDirectory[length] = '/';
            currentDirectory[length + 1] = '\0';
        }
        base = currentDirectory;
    }
    // Normalise a copy: a ".." above the root would leave the path half rewritten.
    UT_MutableString normalized(path.buffer(), true);
    if (!normalized.normalizeAbsolutePath(true))
        return;
    path.makeRelativePath(base, normalized.c_str(), true);
}

void UTmakeRelativePath(UT_StringHolder& path, const char* base)
{
    UT_MutableString text(path);
    UTmakeRelativePath(text, base);
    path.adoptBuffer(text);
}

// --- Normalising ------------------------------------------------------------------------------

void UTnormalizePath(UT_MutableString& path)
{
    const char* source = path.c_str();
    const char* firstSeparator = std::strpbrk(source, "/\\");
    if (!firstSeparator)
    {
        path.assign(source); // owned, otherwise as it was
        return;
    }

    // The result is never longer than the source; one byte more covers the head "./" turning
    // into "../" before the ".." that pays for it is dropped.
    const std::size_t sourceLength = std::strlen(source);
    char* out = static_cast<char*>(std::malloc(sourceLength + 2));
    if (!out)
        throw std::bad_alloc();

    // The head: everything up to the first separator and the whole run behind it.
    std::size_t head = static_cast<std::size_t>(firstSeparator - source);
    std::memcpy(out, source, head);
    for (; ut_isSeparator(source[head]); ++head)
        out[head] = '/';
    std::size_t write = head;

    // The first word is already in the head unless the text begins with a separator.
    bool skipWord = !ut_isSeparator(source[0]);
    const char* read = source;
    while (true)
    {
        while (ut_isSeparator(*read))
            ++read;
        if (!*read)
            break;
        const char* word = read;
        while (*read && !ut_isSeparator(*read))
            ++read;
        const auto count = static_cast<std::size_t>(read - word);
        if (skipWord)
        {
            skipWord = false;
            continue;
        }
        if (count == 1 && word[0] == '.')
            continue;
        if (count == 2 && word[0] == '.' && word[1] == '.')
        {
            if (write == head)
            {
                if (head == 2 && out[0] == '.' && out[1] == '/')
                {
                    std::memcpy(out, "../", 3);
                    head = write = 3;
                }
                else
                {
                    std::memcpy(out + write, "..", 2);
                    write += 2;
                }
                continue;
            }
            // Remove the last word written, unless that is itself "..".
            std::size_t lastStart = write;
            while (lastStart > head && out[lastStart - 1] != '/')
                --lastStart;
            if (write - lastStart == 2 && out[lastStart] == '.' && out[lastStart + 1] == '.')
            {
                std::memcpy(out + write, "/..", 3);
                write += 3;
            }
            else
                write = lastStart > head ? lastStart - 1 : head;
            continue;
        }
        if (write > head)
            out[write++] = '/';
        std::memcpy(out + write, word, count);
        write += count;
    }
    out[write] = '\0';
    path.adoptMallocText(out);
}

void UTnormalizePathHolder(UT_StringHolder& path)
{
    UT_MutableString text(path);
    UTnormalizePath(text);
    path.adoptBuffer(text);
}

// --- Current directory and components ---------------------------------------------------------

char* UTgetCurrentDirectory(char* buffer, int size)
{
    if (buffer)
    {
        if (size <= 0 || !getcwd(buffer, static_cast<std::size_t>(size - 1)))
            return nullptr;
        ut_backslashesToSlashes(buffer);
        return buffer;
    }
    char* block = static_cast<char*>(std::malloc(513));
    if (!block)
        return nullptr;
    if (!getcwd(block, 512))
    {
        UTfreeMemory(block);
        return nullptr;
    }
    ut_backslashesToSlashes(block);
    return block;
}

bool UTconvertToShortPath(UT_TextBuffer& out, const char* path)
{
    struct stat st;
    if (!path || !*path || ::lstat(path, &st) != 0)
    {
        out.clear();
        return false;
    }
    if (path != out.c_str())
    {
        out.clear();
        out.append(path, static_cast<int64_t>(std::strlen(path)));
    }
    return true;
}

void UTstripPathComponents(char* path, int count)
{
    if (!path)
        return;
    for (; count > 0; --count)
    {
        if (!*path)
            return;
        char* cut = nullptr;
        for (char* c = path + 1; *c; ++c)
        {
            if (ut_isSeparator(*c))
                cut = c;
        }
        if (!cut)
        {
            *path = '\0';
            return;
        }
        *cut = '\0';
    }
}
