/// The package log: what the package system has to say while it loads packages.
///
/// Messages are lines "KEY: message" (or "message" without a key) gathered in titled sections;
/// messages go into the current section, or into the default text while no section is current.
/// The package manager owns one log and every package one of its own, whose text is later
/// appended to the manager's:
///
///     UT_Package::Log log;
///     log.beginSection("Loading: /prefs/packages/tools.json");
///     log.add(UT_Package::Log::theWarningKey, "Package folder is invalid: '/x'");
///     std::cerr << log.text(true);
///
/// The keys "ERROR" and "WARNING" also file the bare message in the errors or warnings list.
/// Two flags travel with a log: hasErrors, set by the code that reports an error into it, and
/// verbose, which asks for informational detail. A log is used by one thread at a time.
#pragma once

#include "UT_StringArray.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"

#include <boost/unordered_map.hpp>

#include <iosfwd>

namespace UT_Package
{

class Log
{
public:
    /// The three message keys; keys are compared by text.
    static constexpr UT_StaticString theErrorKey{"ERROR"};
    static constexpr UT_StaticString theInfoKey{"INFO"};
    static constexpr UT_StaticString theWarningKey{"WARNING"};

    /// An empty log: no sections, the default text current, no messages, both flags clear.
    Log();
    ~Log();

    /// A log holds a pointer into itself (the current section): it is neither copied nor moved.
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    /// Appends "key: message\n" (or "message\n" for a null key) to the current section and
    /// files the message in the errors list for "ERROR", in the warnings list for "WARNING".
    /// A null or empty message changes nothing.
    void add(const char* key, const char* message);
    void add(const UT_StringHandle& key, const char* message) { add(key.c_str(), message); }

    /// Adds the "{}"-formatted text with the key "WARNING".
    template <typename Arg> void warning(const char* format, const Arg& arg)
    {
        UT_TextBuffer message;
        message.appendFormatted(format, arg);
        add(theWarningKey, message.c_str());
    }

    /// Makes the section with this title current, beginning it (and its place in the order of
    /// titles) when it is new; a section begun again continues after its earlier text. A null
    /// title makes the default text current.
    void beginSection(const char* title);

    /// Appends the other log's text (as write gives it) to the current section. Only the text
    /// travels: the other log's flags and its errors and warnings lists are not copied.
    void append(const Log& other);

    /// Empties every section, the titles, the default text and both lists, clears hasErrors and
    /// makes the default text current. verbose is kept.
    void clear();

    /// Writes, for each title in order, the title, a newline, the section's text and a newline
    /// (the newlines flush, as std::endl does); then the default text and a newline when it is
    /// not empty. An empty log writes nothing.
    void write(std::ostream& os) const;

    /// What write gives; framed by "= = = Quillon Package log = = =\n" and a closing line of 16
    /// "= " pairs when banner and verbose are both set. Null when there is nothing at all.
    UT_StringHolder text(bool banner) const;

    bool hasErrors() const noexcept { return myHasErrors; }
    void setHasErrors(bool value) noexcept { myHasErrors = value; }
    bool verbose() const noexcept { return myVerbose; }
    void setVerbose(bool value) noexcept { myVerbose = value; }

    /// The titles in the order their sections were first begun.
    const UT_StringArray& titles() const noexcept { return myTitles; }
    /// The bare texts of the "WARNING" and of the "ERROR" messages, in order.
    const UT_StringArray& warnings() const noexcept { return myWarnings; }
    const UT_StringArray& errors() const noexcept { return myErrors; }

private:
    /// Appends what write writes to out.
    void appendTo(UT_TextBuffer& out) const;

    UT_StringArray myTitles;
    /// Section texts by title. The map keeps its nodes in place, so myCurrent stays valid as
    /// sections are added.
    boost::unordered_map<UT_StringHolder, UT_TextBuffer> mySections;
    /// Where messages go: a section's text or myDefault.
    UT_TextBuffer* myCurrent;
    UT_TextBuffer myDefault;
    UT_StringArray myWarnings;
    UT_StringArray myErrors;
    bool myHasErrors = false;
    bool myVerbose = false;
};

} // namespace UT_Package
