/*
 * Builds, frees and edits the shared text values declared in the header. Representations leave the
 * factories with count 0 and get their first reference from ownedCopy or adoptRep; release frees
 * the block when the last reference goes. Text is not changed once a holder has it: appending,
 * trimming, case changes and formatting fill a new representation and only then drop the old one,
 * so input may point into the holder's own text. Borrowed text may be a slice without a NUL, so
 * code that reads a handle works from its length or first makes a terminated copy.
 */
#include "UT_StringHolder.h"

#include "UT_BraceFormatter.h"
#include "UT_CharClass.h"
#include "UT_FreeMemory.h"
#include "UT_IStream.h"
#include "UT_MutableString.h"
#include "UT_OStreamRef.h"
#include "UT_RegularExpression.h"
#include "UT_TextBuffer.h"
#include "UT_TextSpan.h"

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <strings.h>

// --- UT_StringHolderRep -----------------------------------------------------------------------

namespace
{
// Failure throws and null is never returned, so the factories use the block unchecked.
void* ut_allocateBlock(std::size_t size, bool zeroFilled)
{
    void* block = zeroFilled ? std::calloc(1, size) : std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}
} // namespace

UT_StringHolderRep* UT_StringHolderRep::createInline(const char* chars, int64_t length,
                                                      uint32_t hash)
{
    // A negative length counts as 0, which keeps the size sum from wrapping when it is cast to
    // size_t.
    if (length < 0)
        length = 0;
    // "hello" takes 24 + 5 + 1 = 30 bytes, less than the 32 of the whole struct. The block is not
    // zero-filled, so each header field is set by hand below, and myData must not be touched
    // because the characters occupy its place.
    auto* rep = static_cast<UT_StringHolderRep*>(
        ut_allocateBlock(theInlineOffset + static_cast<std::size_t>(length) + 1, false));
    rep->myRefCount = 0;
    rep->myKind = KIND_INLINE;
    rep->myHash = hash;
    rep->myLength = length;
    char* inlined = rep->inlineChars();
    if (chars && length > 0)
        std::memcpy(inlined, chars, static_cast<std::size_t>(length));
    // Written even when chars is null, so a caller that fills the room later already has its
    // terminator.
    inlined[length] = '\0';
    return rep;
}

UT_StringHolderRep* UT_StringHolderRep::create(const char* text, int kind)
{
    const int64_t length = text ? static_cast<int64_t>(std::strlen(text)) : 0;
    return createCounted(text, length, kind, 0);
}

UT_StringHolderRep* UT_StringHolderRep::createOutside(char* chars, int64_t length, int kind,
                                                       uint32_t hash)
{
    // The zero-filled block supplies the reference count of 0, which is not set below.
    auto* rep =
        static_cast<UT_StringHolderRep*>(ut_allocateBlock(sizeof(UT_StringHolderRep), true));
    rep->myKind = kind;
    rep->myHash = hash;
    // Without characters the length is forced to 0, so a null myData never goes with a positive
    // length.
    rep->myLength = chars ? std::max<int64_t>(length, 0) : 0;
    rep->myData = chars;
    return rep;
}

UT_StringHolderRep* UT_StringHolderRep::createCounted(const char* chars, int64_t length, int kind,
                                                      uint32_t hash)
{
    switch (kind)
    {
    case KIND_BORROWED:
    case KIND_NEW_ARRAY:
    case KIND_MALLOC:
        // The cast only fits the pointer to the field's type. For KIND_NEW_ARRAY and KIND_MALLOC
        // the representation owns the characters from here on; for KIND_BORROWED they must outlive
        // it.
        return createOutside(const_cast<char*>(chars), length, kind, hash);
    case KIND_INLINE:
        // Without characters there is nothing to copy: the text is empty.
        return createInline(chars, chars ? length : 0, hash);
    default:
        return nullptr;
    }
}

// The characters before the final NUL are uninitialised, and the cached hash is 0 because the text
// is not known yet.
UT_StringHolderRep* UT_StringHolderRep::allocate(int64_t length, int kind)
{
    length = std::max<int64_t>(length, 0);
    const auto room = static_cast<std::size_t>(length) + 1;
    UT_StringHolderRep* rep = nullptr;
    switch (kind)
    {
    case KIND_NEW_ARRAY:
    {
        // The unique_ptr holds the characters while createOutside allocates the header: if that
        // throws, they are freed. Ownership passes to the representation only once it exists.
        std::unique_ptr<char[]> chars(new char[room]);
        rep = createOutside(chars.get(), length, kind, 0);
        chars.release();
        break;
    }
    case KIND_MALLOC:
    {
        // The same guard as for new[], but with UTfreeMemory as the deleter, since this block
        // comes from malloc.
        std::unique_ptr<char, void (*)(void*) noexcept> chars(
            static_cast<char*>(ut_allocateBlock(room, false)), UTfreeMemory);
        rep = createOutside(chars.get(), length, kind, 0);
        chars.release();
        break;
    }
    case KIND_INLINE:
        rep = createInline(nullptr, length, 0);
        break;
    default:
        return nullptr;
    }
    rep->data()[length] = '\0';
    return rep;
}

void UT_StringHolderRep::release() noexcept
{
    // Exactly one thread sees the count go from 1 to 0.
    if (std::atomic_ref<int32_t>(myRefCount).fetch_sub(1) != 1)
        return;
    // Borrowed characters belong to someone else and inline ones lie in this block, so neither
    // kind needs a step of its own before the block is freed.
    if (myKind == KIND_NEW_ARRAY)
        delete[] myData;
    else if (myKind == KIND_MALLOC)
        UTfreeMemory(myData);
    UTfreeMemory(this);
}

// --- UT_StringHolder --------------------------------------------------------------------------

UT_StringHolderRep* UT_StringHolder::ownedCopy(const char* chars, int64_t length, uint32_t hash)
{
    // The hash must belong to exactly these characters, or be 0 to have it computed on first use;
    // a wrong one would make operator== reject equal texts.
    UT_StringHolderRep* rep = UT_StringHolderRep::createInline(chars, length, hash);
    // No other thread can see the representation yet: a plain store is enough.
    rep->myRefCount = 1;
    return rep;
}

UT_StringHolder::UT_StringHolder(const char* text)
{
    if (text && *text)
        setShared(ownedCopy(text, static_cast<int64_t>(std::strlen(text)), 0));
}

UT_StringHolder::UT_StringHolder(const char* chars, int64_t length)
{
    if (chars && length > 0)
        setShared(ownedCopy(chars, length, 0));
}

UT_StringHolder::UT_StringHolder(const UT_StringHandle& handle)
{
    if (handle.isNullOrSentinel())
    {
        // All three fields are copied because the sentinel is recognised by its hash word as well
        // as by its pointer.
        copyFields(handle);
        return;
    }
    if (handle.isShared())
    {
        // The new holder needs a reference of its own, since its destructor will release one.
        handle.rep()->addRef();
        copyFields(handle);
        return;
    }
    // Borrowed: only a short borrowed handle's hash word is a hash.
    const uint32_t hash = handle.myLength > 0 ? handle.myHash : 0;
    // A borrowed text of 2^31 + 5 bytes has length word -1 and hash word 5, which is part of its
    // length, so 0 is passed for it. A short text's hash is kept and need not be computed again.
    setShared(ownedCopy(handle.c_str(), handle.length(), hash));
}

UT_StringHolder& UT_StringHolder::operator=(const char* text)
{
    UT_StringHolder copy(text);
    return *this = std::move(copy);
}

UT_StringHolder& UT_StringHolder::operator+=(const UT_StringHandle& other)
{
    if (other.isNullOrSentinel())
        return *this;
    // With nothing to append to, a shared other costs one more reference and a borrowed one is
    // copied.
    if (isNullOrSentinel())
        return *this = UT_StringHolder(other);

    // Both texts are read before the old value goes, so other may be this holder itself.
    const int64_t len = length();
    const int64_t otherLen = other.length();
    // Null characters ask for room only. The hash starts at 0 because neither part's hash is that
    // of the joined text.
    UT_StringHolderRep* joined = ownedCopy(nullptr, len + otherLen, 0);
    char* chars = joined->data();
    std::memcpy(chars, c_str(), static_cast<std::size_t>(len));
    std::memcpy(chars + len, other.c_str(), static_cast<std::size_t>(otherLen));
    releaseValue();
    setShared(joined);
    return *this;
}

// memcmp compares unsigned bytes and does not stop at a NUL. "ab" against "abc" has 2 common
// characters that match, so the lengths decide and the result is -1.
int UT_StringHolder::compare(const UT_StringHandle& other) const noexcept
{
    const int64_t len = length();
    const int64_t otherLen = other.length();
    const int64_t common = std::min(len, otherLen);
    if (common > 0)
    {
        const int order = std::memcmp(c_str(), other.c_str(), static_cast<std::size_t>(common));
        if (order != 0)
            return order;
    }
    if (len < otherLen)
        return -1;
    return len > otherLen ? 1 : 0;
}

char* UT_StringHolder::releaseAsMallocString()
{
    char* result = nullptr;
    UT_StringHolderRep* shared = rep();
    // A count of 1 is this holder's own reference, so no other handle still reads the block that
    // is given away.
    if (shared && shared->kind() == UT_StringHolderRep::KIND_MALLOC && shared->refCount() == 1)
    {
        // The only holder of a malloc'd block: hand the block itself over (null when the
        // representation was made without one).
        result = shared->myData;
        // clear() below releases the representation; with the pointer still set, that would free
        // the block just handed to the caller.
        shared->myData = nullptr;
    }
    else if (!isNullOrSentinel())
    {
        // Copy exactly the text's length: borrowed text need not end in a NUL.
        const int64_t len = length();
        result = static_cast<char*>(ut_allocateBlock(static_cast<std::size_t>(len) + 1, false));
        std::memcpy(result, c_str(), static_cast<std::size_t>(len));
        result[len] = '\0';
    }
    clear();
    return result;
}

// --- Conversions from a UT_TextBuffer and formatting ---------------------------------------------

UT_StringHandle::UT_StringHandle(const UT_TextBuffer& buffer) noexcept
{
    // The length is taken from the buffer, so a NUL inside the text does not cut it short; length
    // 0 gives null.
    setBorrowed(buffer.c_str(), buffer.length());
}

UT_StringHolder::UT_StringHolder(const UT_TextBuffer& buffer)
{
    if (buffer.length() > 0)
        setShared(ownedCopy(buffer.c_str(), buffer.length(), 0));
}

UT_StringHolder::UT_StringHolder(const UT_TextSpan& span)
{
    if (span.length() > 0)
        setShared(ownedCopy(span.begin(), span.length(), 0));
}

UT_StringHolder::UT_StringHolder(UT_TextBuffer&& buffer)
{
    buffer.handOverToHolder(*this);
}

void UT_StringHolder::assignFromTextBuffer(UT_TextBuffer& buffer)
{
    buffer.handOverToHolder(*this);
}

int64_t UT_StringHolder::setFormattedArgs(const char* format, const UT_FormatArg* args,
                                          uint64_t count)
{
    // Short texts are formatted once, on the stack; longer ones are measured first. The old
    // value goes only at the end, since an argument may be this holder's own text.
    char scratch[256];
    UT_FormatOutput out{scratch, sizeof(scratch)};
    uint64_t n = UT_BraceFormatter().formatToBuffer(out, format, args, count);
    // Room left over proves that nothing was cut off. A text that fills the scratch exactly cannot
    // be told from a longer one, so it takes the measured path too.
    const bool fitted = out.room() > 0;
    if (!fitted)
    {
        // This pass has no destination and serves only to get the length for an exact allocation.
        UT_FormatOutput measure{nullptr, UT_FormatOutput::theUnbounded};
        n = UT_BraceFormatter().formatToBuffer(measure, format, args, count);
    }
    // The malloc kind lets releaseAsMallocString give the block away without a copy. For n = 0
    // there is still a representation, so the result is empty but not null.
    UT_StringHolderRep* rep =
        UT_StringHolderRep::allocate(static_cast<int64_t>(n), UT_StringHolderRep::KIND_MALLOC);
    if (fitted)
        std::memcpy(rep->data(), scratch, n);
    else
    {
        // The room is exactly n, so this pass must produce the same text as the measuring one; the
        // arguments must not change in between.
        UT_FormatOutput write{rep->data(), n};
        UT_BraceFormatter().formatToBuffer(write, format, args, count);
    }
    adoptRep(rep);
    return static_cast<int64_t>(n);
}

// --- Reading a word ------------------------------------------------------------------------------

std::istream& operator>>(std::istream& is, UT_StringHolder& str)
{
    UT_TextBuffer word;
    bool read;
    {
        // The inner scope destroys the reader before the stream's state is set below.
        UT_IStream in(is, true, true);
        read = in.readWhitespaceWord(word);
    }
    // Done before the failbit is set, because setstate may throw if the stream has exceptions
    // enabled; str is already replaced by then.
    word.handOverToHolder(str);
    if (!read)
        is.setstate(std::ios::failbit);
    return is;
}

// --- Text operations ---------------------------------------------------------------------------

namespace
{
/// A mutable string over the handle's characters, for the mutable string's editing operations:
/// it borrows them when they are known to end in a NUL of their own (a representation that
/// owns them), and is a copy of the length characters otherwise (a borrowed slice need not).
UT_MutableString utWorkingText(const UT_StringHandle& text)
{
    const UT_StringHolderRep* rep = text.rep();
    // The result may point into the handle's representation, so the handle must stay alive and
    // unchanged while the result still borrows.
    if (rep && rep->kind() != UT_StringHolderRep::KIND_BORROWED)
        return UT_MutableString(text.c_str());
    if (text.length() == 0)
        return UT_MutableString();
    return UT_MutableString(text.c_str(), true, static_cast<int32_t>(text.length()));
}

UT_StringHolder utChangeCase(const UT_StringHolder& text, char (*change)(char))
{
    const char* chars = text.c_str();
    const int64_t length = text.length();
    int64_t first = 0;
    // Finds the first character that would change. Lowering "abC" stops at 2: "ab" is copied as it
    // is and only the rest is converted.
    while (first < length && change(chars[first]) == chars[first])
        ++first;
    // Nothing changes, so the copy shares or borrows just as the source does.
    if (first == length)
        return text;
    UT_StringHolderRep* rep = UT_StringHolderRep::allocate(length, UT_StringHolderRep::KIND_MALLOC);
    char* out = rep->data();
    std::memcpy(out, chars, static_cast<std::size_t>(first));
    for (int64_t i = first; i < length; ++i)
        out[i] = change(chars[i]);
    UT_StringHolder result;
    result.adoptRep(rep);
    return result;
}

char utLower(char c)
{
    return UTtoLower(c);
}

char utUpper(char c)
{
    return UTtoUpper(c);
}
} // namespace

bool UT_StringHandle::endsWith(const char* suffix, bool caseSensitive, int64_t length) const
{
    const int64_t own = this->length();
    // Tested before the length, so an empty suffix never matches, while a length of 0 with a
    // non-empty suffix does if the text is not empty.
    if (own == 0 || !suffix || !*suffix)
        return false;
    if (length < 0)
        length = static_cast<int64_t>(std::strlen(suffix));
    // Keeps tail from pointing before the text. For "file.txt" and ".txt", own is 8 and length 4,
    // so the comparison starts at index 4.
    if (length > own)
        return false;
    const char* tail = c_str() + own - length;
    const auto n = static_cast<std::size_t>(length);
    return (caseSensitive ? std::strncmp(tail, suffix, n) : strncasecmp(tail, suffix, n)) == 0;
}

bool UT_StringHolder::trimWhitespace()
{
    const UT_TextSpan whole(*this);
    // The span points into this holder's own characters, so they are copied into a new holder
    // before the assignment releases them. " a b\n" goes from 5 characters to the 3 of "a b".
    const UT_TextSpan trimmed = whole.trim(" \t\n\r", true, true);
    if (trimmed.length() == whole.length())
        return false;
    *this = UT_StringHolder(trimmed);
    return true;
}

bool UT_StringHolder::collapseWhitespace(bool keepOneSpace)
{
    UT_MutableString work = utWorkingText(*this);
    if (!work.collapseWhitespace(keepOneSpace))
        return false;
    // work may still borrow this holder's characters; adoptBuffer makes it own its text before the
    // old value is released.
    adoptBuffer(work);
    return true;
}

UT_StringHolder UT_StringHolder::makeValidIdentifier(const char* allowedCharacters) const
{
    UT_MutableString work = utWorkingText(*this);
    // A result of 0 means no change, so the old representation is shared.
    if (work.makeValidIdentifier(allowedCharacters) == 0)
        return *this;
    UT_StringHolder result;
    result.adoptBuffer(work);
    return result;
}

UT_StringHolder UT_StringHolder::toLower() const
{
    return utChangeCase(*this, utLower);
}

UT_StringHolder UT_StringHolder::toUpper() const
{
    return utChangeCase(*this, utUpper);
}

bool UT_StringHolder::matchesRegex(const char* pattern) const
{
    UT_RegularExpression expression;
    if (!expression.compile(pattern, true))
        return false;
    const char* chars = c_str();
    // Bounded by the length because a borrowed slice may have no NUL; a NUL inside the text ends
    // it earlier.
    const auto n = static_cast<int64_t>(strnlen(chars, static_cast<std::size_t>(length())));
    return n == 0 ? expression.match("") : expression.match(UT_TextSpan(chars, chars + n));
}

std::ostream& operator<<(std::ostream& os, const UT_StringHandle& text)
{
    // Going through utWorkingText keeps writeTo from reading past the end of a borrowed slice.
    utWorkingText(text).writeTo(os, false);
    return os;
}

UT_OStreamRef operator<<(UT_OStreamRef os, const UT_StringHandle& text)
{
    utWorkingText(text).writeTo(os, false);
    return os;
}
