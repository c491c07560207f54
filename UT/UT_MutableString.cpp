#include "UT_MutableString.h"

#include "UT_FreeMemory.h"
#include "UT_PathUtil.h"
#include "UT_StringHolder.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <strings.h>

namespace
{
/// The static empty text that strings borrow for "no text".
char theEmptyText[1] = {0};

/// strdup that throws std::bad_alloc when the heap is exhausted.
char* ut_duplicate(const char* text)
{
    char* copy = strdup(text);
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

/// A malloc block of length + 1 bytes holding exactly length bytes of chars and a NUL.
char* ut_copyCounted(const char* chars, std::size_t length)
{
    char* block = static_cast<char*>(std::malloc(length + 1));
    if (!block)
        throw std::bad_alloc();
    std::memcpy(block, chars, length);
    block[length] = '\0';
    return block;
}

bool ut_startsInside(const char* text, const char* block, std::size_t blockLength)
{
    const std::less<const char*> before;
    return !before(text, block) && before(text, block + blockLength);
}
} // namespace

// --- Construction and assignment --------------------------------------------------------------

UT_MutableString::UT_MutableString(const char* text, bool deep, int32_t length)
    : myText(nullptr), myFlags(0)
{
    if (length >= 0)
    {
        char* block = static_cast<char*>(std::calloc(static_cast<std::size_t>(length) + 1, 1));
        if (!block)
            throw std::bad_alloc();
        if (text)
            std::strncpy(block, text, static_cast<std::size_t>(length));
        myText = block;
        return;
    }
    if (deep)
    {
        myText = text ? ut_duplicate(text) : nullptr;
        return;
    }
    myText = const_cast<char*>(text);
    myFlags = theBorrowedFlag;
}

UT_MutableString::UT_MutableString(const UT_MutableString& other)
    : myText(nullptr), myFlags(other.myFlags & theAlwaysDeepFlag)
{
    if (other.isAlwaysDeep())
    {
        myText = other.myText ? ut_duplicate(other.myText) : nullptr;
        return;
    }
    myText = other.myText;
    myFlags |= theBorrowedFlag;
}

UT_MutableString::UT_MutableString(const UT_StringHolder& holder)
    : myText(nullptr), myFlags(theAlwaysDeepFlag)
{
    if (holder.length() > 0)
    {
        myText = ut_copyCounted(holder.c_str(), static_cast<std::size_t>(holder.length()));
        return;
    }
    myText = theEmptyText;
    myFlags |= theBorrowedFlag;
}

UT_MutableString& UT_MutableString::operator=(const UT_MutableString& other)
{
    if (this == &other)
        return *this;
    myFlags |= other.myFlags & theAlwaysDeepFlag;
    if (isAlwaysDeep())
    {
        deepAssign(other.myText);
        return *this;
    }
    // A copy assigned back to its origin: the text is already this string's own.
    if (other.myText == myText)
        return *this;
    freeOwned();
    myText = other.myText;
    myFlags |= theBorrowedFlag;
    return *this;
}

UT_MutableString& UT_MutableString::operator=(const char* text)
{
    if (text == myText)
        return *this;
    if (isAlwaysDeep())
    {
        deepAssign(text);
        return *this;
    }
    freeOwned();
    myText = const_cast<char*>(text);
    myFlags |= theBorrowedFlag;
    return *this;
}

void UT_MutableString::assign(const char* text, int32_t length)
{
    if (!text)
        text = "";
    if (length < 0)
    {
        const bool owned = myText && !(myFlags & theBorrowedFlag);
        if (owned && (text == myText || std::strcmp(text, myText) == 0))
            return;
        deepAssign(text);
        return;
    }
    // Copy first: the source may be this string's own text.
    char* block = ut_copyCounted(text, static_cast<std::size_t>(length));
    freeOwned();
    myText = block;
    myFlags &= ~theBorrowedFlag;
}

void UT_MutableString::deepAssign(const char* text)
{
    if (!text)
    {
        freeOwned();
        myText = nullptr;
        myFlags &= ~theBorrowedFlag;
        return;
    }
    if (myText && !(myFlags & theBorrowedFlag))
    {
        if (text == myText)
            return;
        // Keep the block for a text of between half and the whole current length that does
        // not start inside it. Lengths compare as signed 32-bit values.
        const auto oldLength = static_cast<int32_t>(std::strlen(myText));
        const auto newLength = static_cast<int32_t>(std::strlen(text));
        if (newLength >= oldLength / 2 && oldLength >= newLength &&
            !ut_startsInside(text, myText, static_cast<std::size_t>(oldLength)))
        {
            std::memcpy(myText, text, static_cast<std::size_t>(newLength) + 1);
            return;
        }
    }
    char* copy = ut_duplicate(text);
    freeOwned();
    myText = copy;
    myFlags &= ~theBorrowedFlag;
}

void UT_MutableString::adoptMallocText(char* block) noexcept
{
    if (block != myText)
        freeOwned();
    myText = block;
    myFlags &= ~theBorrowedFlag;
}

int64_t UT_MutableString::length() const noexcept
{
    return myText ? static_cast<int64_t>(std::strlen(myText)) : 0;
}

void UT_MutableString::freeOwned() noexcept
{
    if (myText && !(myFlags & theBorrowedFlag))
        UTfreeMemory(myText);
}

void UT_MutableString::makeOwnedOrEmpty()
{
    if (!myText)
    {
        myText = ut_duplicate("");
        myFlags &= ~theBorrowedFlag;
        return;
    }
    if (myFlags & theBorrowedFlag)
    {
        myText = ut_duplicate(myText);
        myFlags &= ~theBorrowedFlag;
    }
}

char* UT_MutableString::releaseText() noexcept
{
    char* text = myText;
    myText = nullptr;
    myFlags |= theBorrowedFlag;
    return text;
}

// --- Path text --------------------------------------------------------------------------------

namespace
{
/// A root prefix of more than two characters ("op:", "file:") followed by several '/' takes all
/// but the last of them into the root, so that "file:///x" keeps "file://".
int64_t ut_extendRootOverSlashes(const char* path, int64_t root)
{
    if (root <= 2)
        return root;
    while (path[root] == '/' && path[root + 1] == '/')
        ++root;
    return root;
}
} // namespace

bool UT_MutableString::normalizeAbsolutePath(bool hostRules)
{
    makeOwnedOrEmpty();
    char* text = myText;
    int64_t root = 0;
    if (hostRules)
    {
        if (!UTisAbsolutePath(text))
            return false;
        for (char* c = text; *c; ++c)
        {
            if (*c == '\\')
                *c = '/';
        }
        root = UTpathRootPrefixLength(text);
    }
    else if (text[0] != '/')
        return false;

    if (!text[root])
        return true;
    if (hostRules)
        root = ut_extendRootOverSlashes(text, root);

    // The components are rewritten in place: the write position never passes the '/' that
    // precedes the component being read.
    int64_t write = root;
    int64_t read = root;
    while (true)
    {
        while (text[read] == '/')
            ++read;
        if (!text[read])
            break;
        const int64_t start = read;
        while (text[read] && text[read] != '/')
            ++read;
        const int64_t count = read - start;
        if (count == 1 && text[start] == '.')
            continue;
        if (count == 2 && text[start] == '.' && text[start + 1] == '.')
        {
            if (write == root)
                return false;
            // Back to the '/' that starts the last component written.
            do
                --write;
            while (text[write] != '/');
            continue;
        }
        text[write] = '/';
        std::memmove(text + write + 1, text + start, static_cast<std::size_t>(count));
        write += 1 + count;
    }
    if (write == root)
        text[write++] = '/';
    text[write] = '\0';
    return true;
}

namespace
{
/// The ".." steps from the base component at from up to the end of the compared part: ".." for
/// that component and "/.." for every further '/' before the last compared character.
void ut_appendSteps(std::string& result, const char* base, int64_t from, int64_t comparedEnd)
{
    result += "..";
    for (int64_t i = from; i < comparedEnd - 1; ++i)
    {
        if (base[i] == '/')
            result += "/..";
    }
}

void ut_appendRest(std::string& result, const char* rest)
{
    if (!*rest)
        return;
    if (*rest != '/')
        result += '/';
    result += rest;
}
} // namespace

void UT_MutableString::makeRelativePath(const char* base, const char* target, bool hostRules)
{
    if (!base || !target)
        return assign("", 0);
    int64_t baseRoot = hostRules ? UTpathRootPrefixLength(base) : 0;
    int64_t targetRoot = hostRules ? UTpathRootPrefixLength(target) : 0;
    if (base[baseRoot] != '/' || target[targetRoot] != '/')
        return assign("", 0);

    if (hostRules)
    {
        baseRoot = ut_extendRootOverSlashes(base, baseRoot);
        targetRoot = ut_extendRootOverSlashes(target, targetRoot);
        if (baseRoot != targetRoot ||
            strncasecmp(base, target, static_cast<std::size_t>(baseRoot)) != 0)
            return assign(target);
    }

    // With host rules a base without a trailing '/' names a file: its folder is compared.
    auto comparedEnd = static_cast<int64_t>(std::strlen(base));
    if (hostRules && base[comparedEnd - 1] != '/')
        comparedEnd = std::strrchr(base, '/') - base + 1;

    int64_t b = baseRoot;
    int64_t t = targetRoot;
    bool lastEqualWasSlash = false;
    while (b < comparedEnd && target[t] && base[b] == target[t])
    {
        lastEqualWasSlash = base[b] == '/';
        ++b;
        ++t;
    }
    const bool baseDone = b == comparedEnd;
    const bool targetDone = !target[t];

    std::string result;
    if (baseDone && targetDone)
        result = ".";
    else if (targetDone && (lastEqualWasSlash || base[b] == '/'))
    {
        // The target is a folder above the base.
        if (!lastEqualWasSlash)
            ++b;
        if (b >= comparedEnd)
            result = ".";
        else
            ut_appendSteps(result, base, b, comparedEnd);
    }
    else if (baseDone && (lastEqualWasSlash || target[t] == '/'))
    {
        // The target lies below the base folder.
        const char* rest = target + t + (lastEqualWasSlash ? 0 : 1);
        if (!*rest)
            result = ".";
        else
        {
            if (hostRules)
                result = "./";
            result += rest;
        }
    }
    else
    {
        // The paths part: go back to the last '/' they share and climb from there.
        int64_t shared = b - 1;
        while (base[shared] != '/')
            --shared;
        ut_appendSteps(result, base, shared + 1, comparedEnd);
        ut_appendRest(result, target + targetRoot + (shared - baseRoot) + 1);
    }

    if (result.size() > 1 && result.back() == '/')
        result.pop_back();
    assign(result.c_str(), static_cast<int32_t>(result.size()));
}

void UT_MutableString::clear() noexcept
{
    freeOwned();
    myText = nullptr;
    if (isAlwaysDeep())
        myFlags &= ~theBorrowedFlag;
    else
        myFlags |= theBorrowedFlag;
}

void UT_MutableString::splitDirectoryAndFile(UT_MutableString& directory,
                                             UT_MutableString& file) const
{
    if (&directory == &file)
    {
        if (&directory == this)
            return;
        if (myText)
            directory.assign(myText);
        else
            directory.clear();
        return;
    }
    // A copy, since this string may be one of the outputs.
    const std::string text = c_str();
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos)
    {
        directory.clear();
        if (text.empty())
            file.clear();
        else
            file.assign(text.c_str(), static_cast<int32_t>(text.size()));
        return;
    }
    const std::size_t folderLength = slash > 0 ? slash : 1;
    directory.assign(text.c_str(), static_cast<int32_t>(folderLength));
    if (slash + 1 < text.size())
        file.assign(text.c_str() + slash + 1, static_cast<int32_t>(text.size() - slash - 1));
    else
        file.clear();
}

// --- Shared strings taking a mutable string's text ---------------------------------------------

void UT_StringHolder::adoptBuffer(UT_MutableString& text)
{
    if (text.isEmpty())
    {
        clear();
        return;
    }
    text.makeOwnedOrEmpty();
    const auto length = static_cast<int64_t>(std::strlen(text.myText));
    char* block = text.releaseText();
    // The representation frees the block with free() when its last reference goes.
    adoptRep(UT_StringHolderRep::createCounted(block, length, UT_StringHolderRep::KIND_MALLOC, 0));
}
