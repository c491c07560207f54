/// Error records: one reported problem each, turned into text only when somebody asks.
///
/// A record names a message catalogue by a type word ("Common", "System" or a module's own
/// word), a code within it, a severity, an optional message argument and an optional source
/// location. Catalogues are the files "error/<type>" on the main search path (or the type word
/// itself when it is an explicit path); each line "<code> <text>" gives the text of a code:
///
///     # comments and empty lines are skipped
///     4 Unable to open file %s
///     23 Too many errors.\nThe rest were dropped.
///
///     UT_Error err("Common", 4, "/tmp/x", 4, nullptr);
///     err.messageText(out, 0, true);     // "Error:       Unable to open file /tmp/x"
///
/// The "%s" of a catalogue text is replaced by the message argument ("%%" gives "%"); every
/// other conversion is kept as written, since catalogue texts come from disk. "System" records
/// take their text from the runtime's error strings (the code is an errno value).
///
/// Severities: 3 warning, 4 error, 5 fatal error carry a label; 1 and 2 are lower grades
/// without one. Catalogues are read once per process under one lock and never refreshed; a
/// type word whose file cannot be opened is looked for again at every lookup.
#pragma once

#include "UT_MutableString.h"
#include "UT_StringHolder.h"
#include "UT_UniversalLog.h"

#include <cstdint>

class UT_IStream;
class UT_StringArray;
class UT_TextBuffer;

class UT_Error
{
public:
    /// The largest code a catalogue line may carry; lines with larger codes are ignored.
    static constexpr int32_t theMaxCatalogueCode = 65535;
    /// The width of every severity label, and of the indentation of further lines.
    static constexpr int32_t theLabelWidth = 13;

    /// Keeps the type word borrowed (it must outlive the record), copies the message (null
    /// stays null) and the location (sharing its text); no location gives the empty one.
    UT_Error(const char* type, int32_t code, const char* message, int32_t severity,
             const UT_UniversalLogSourceLocation* location);
    virtual ~UT_Error();
    UT_Error(const UT_Error&) = delete;
    UT_Error& operator=(const UT_Error&) = delete;

    /// The record's size when inclusive, plus the owned texts and the location's text.
    virtual int64_t getMemoryUsage(bool inclusive) const;
    /// The message text: for "System" the runtime's text for the code and " (message)" when
    /// there is a message; otherwise the catalogue text, labelled when asked, with the message
    /// put in; "<type>: unknown error: <code>" when the catalogue or the code is missing.
    /// previousSeverity is that of the record shown just before: an equal one indents instead
    /// of labelling.
    virtual void messageText(UT_MutableString& out, int32_t previousSeverity, bool labels) const;
    /// The catalogue text with the message put in, no labels and no "System" special case.
    virtual void formattedText(UT_TextBuffer& out) const;

    /// True when the type word's catalogue could be read and the code lies inside it; out is
    /// then its text (null for a code without a line). False leaves out unchanged.
    static bool catalogueText(UT_StringHolder& out, const char* type, int32_t code);
    /// Reads catalogue lines into texts, indexed by code (see the class comment): lines that do
    /// not begin with a digit, and codes above theMaxCatalogueCode, are ignored; a line that
    /// repeats a code appends to its text.
    static void parseCatalogue(UT_IStream& in, UT_StringArray& texts);
    /// The catalogue text with the labels of the severity applied when labels is set.
    static bool labelledCatalogueText(UT_MutableString& out, const char* type, int32_t code,
                                      int32_t severity, int32_t previousSeverity, bool labels);
    /// The 13-character label of severity 3, 4 or 5; null for any other.
    static const char* severityLabel(int32_t severity);
    /// Appends format to out with its first "%s" replaced by message (null reads as "") and
    /// each "%%" written as "%"; every other byte is copied as it stands.
    static void substituteMessage(UT_TextBuffer& out, const char* format, const char* message);

    const char* getType() const { return myType.buffer(); }
    const char* getMessage() const { return myMessage.buffer(); }
    int32_t getSeverity() const { return mySeverity; }
    int32_t getCode() const { return myCode; }
    const UT_UniversalLogSourceLocation& getLocation() const { return myLocation; }

    void setCode(int32_t code) { myCode = code; }
    void setSeverity(int32_t severity) { mySeverity = severity; }
    void setLocation(const UT_UniversalLogSourceLocation& location) { myLocation = location; }
    /// Borrows the text: the caller keeps it alive as long as the record lives.
    void setMessage(const char* message) { myMessage = message; }
    /// Borrows the text, as the constructor does.
    void setType(const char* type) { myType = type; }

private:
    UT_MutableString myType;
    UT_MutableString myMessage;
    int32_t mySeverity;
    int32_t myCode;
    UT_UniversalLogSourceLocation myLocation;
};
