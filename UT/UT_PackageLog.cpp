/*
 * Gathers messages into one buffer per section title plus a default buffer, and writes them out in
 * the order the titles were first used. Messages go through myCurrent, which points at the default
 * buffer or at a buffer inside the section map, so whatever empties the map must also reset it.
 * The title list holds the order and the map the text, and the two must name the same sections.
 */
#include "UT_PackageLog.h"

#include <cstring>
#include <ostream>

namespace UT_Package
{

namespace
{
constexpr char theBanner[] = "= = = Quillon Package log = = =\n";
constexpr char theClosingLine[] = "= = = = = = = = = = = = = = = =\n";

void ut_appendText(UT_TextBuffer& out, const UT_StringHandle& text)
{
    out.append(text.c_str(), text.length());
}

void ut_appendText(UT_TextBuffer& out, const UT_TextBuffer& text)
{
    out.append(text.c_str(), text.length());
}
} // namespace

Log::Log() : myCurrent(&myDefault) {}

Log::~Log() = default;

void Log::add(const char* key, const char* message)
{
    if (!message || !*message)
        return;
    if (key)
    {
        myCurrent->append(key, static_cast<int64_t>(std::strlen(key)));
        myCurrent->append(": ", 2);
    }
    myCurrent->append(message, static_cast<int64_t>(std::strlen(message)));
    myCurrent->append('\n');

    if (!key)
        return;
    if (theErrorKey == key)
        myErrors.append(UT_StringHolder(message));
    else if (theWarningKey == key)
        myWarnings.append(UT_StringHolder(message));
}

void Log::beginSection(const char* title)
{
    if (!title)
    {
        myCurrent = &myDefault;
        return;
    }
    auto [entry, inserted] = mySections.try_emplace(UT_StringHolder(title));
    // Only a new title is listed; listing a repeated one would write its section twice.
    if (inserted)
        myTitles.append(entry->first);
    myCurrent = &entry->second;
}

void Log::append(const Log& other)
{
    // Written out first: the other log may be this one.
    UT_TextBuffer text;
    other.appendTo(text);
    ut_appendText(*myCurrent, text);
}

void Log::clear()
{
    myTitles.clear();
    mySections.clear();
    myDefault.clear();
    // The section that was current is gone with the map, so myCurrent must leave it before the
    // next add.
    myCurrent = &myDefault;
    myWarnings.clear();
    myErrors.clear();
    myHasErrors = false;
}

void Log::write(std::ostream& os) const
{
    for (const UT_StringHolder& title : myTitles)
    {
        // The lookup is not checked: beginSection lists a title only together with its entry, and
        // clear empties both.
        const UT_TextBuffer& section = mySections.find(title)->second;
        os.write(title.c_str(), title.length()) << std::endl;
        os << section << std::endl;
    }
    if (!myDefault.isEmpty())
        os << myDefault << std::endl;
}

void Log::appendTo(UT_TextBuffer& out) const
{
    for (const UT_StringHolder& title : myTitles)
    {
        ut_appendText(out, title);
        out.append('\n');
        ut_appendText(out, mySections.find(title)->second);
        out.append('\n');
    }
    if (!myDefault.isEmpty())
    {
        ut_appendText(out, myDefault);
        out.append('\n');
    }
}

UT_StringHolder Log::text(bool banner) const
{
    const bool framed = banner && myVerbose;
    UT_TextBuffer out;
    if (framed)
        out.append(theBanner, sizeof(theBanner) - 1);
    appendTo(out);
    if (framed)
        out.append(theClosingLine, sizeof(theClosingLine) - 1);
    return UT_StringHolder(std::move(out));
}

} // namespace UT_Package
