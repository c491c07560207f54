/// UT_ColorList: a list of named colours read from a file in the layout of the X11 "rgb.txt"
/// list, answering lookups by name or by index.
///
///     UT_ColorList names("/usr/share/X11/rgb.txt");
///     UT_Color snow = names.getColor("snow");   // RGB (1, 0.98039216, 0.98039216)
///     UT_Color none = names.getColor("Snow");   // RGB black: names match exactly
///
/// Each line holds three values from 0 to 255 (fractions allowed) and a name of one or more
/// words: "255 250 250 snow", "248 248 255 ghost white". A line whose first non-blank
/// character is '!' is a comment. The name is kept with its words joined and lower-cased
/// (ghost white and GhostWhite are both ghostwhite), and the colour as RGB, each value / 255.
/// Names get dense indexes in the order they were first read; a name read again keeps its
/// first colour.
///
/// Lines that cannot be used are counted and skipped; the first one's line number and message
/// are kept for getError, which is the only way errors are reported. A file that cannot be
/// opened leaves the list empty with the message "Could not open file".
///
/// The list is filled once, by its constructor. After that, lookups may run on any number of
/// threads at once.
#pragma once

#include "UT_Color.h"
#include "UT_IndexedHashMap.h"
#include "UT_MutableString.h"
#include "UT_StringHolder.h"

#include <cstdint>

class UT_ColorList
{
public:
    /// An empty list with no error.
    UT_ColorList();
    /// A list loaded from the file at path.
    explicit UT_ColorList(const char* path);
    virtual ~UT_ColorList();

    UT_ColorList(const UT_ColorList&) = delete;
    UT_ColorList& operator=(const UT_ColorList&) = delete;

    /// Reads the file's colours into the list. The error state starts afresh once the file
    /// is open; the whole file is read whatever errors it holds.
    void load(const char* path);

    /// A copy of the colour stored under exactly this name; RGB black for a name that is
    /// absent, null or empty.
    UT_Color getColor(const char* name) const;
    /// The colour of a name's index; RGB black for an index out of range.
    UT_Color getColor(int index) const;
    /// The name of an index; the empty holder for an index out of range.
    const UT_StringHolder& getName(int index) const;

    /// When an error was met: the number of unusable lines, the line number of the first one
    /// (-1 when the file did not open) and its message. Without an error all three are left
    /// as they are.
    void getError(int& badLines, int& line, UT_MutableString& message) const;

    /// The number of names.
    int64_t size() const { return myColors.size(); }

private:
    /// One line of the file: its colour is added, or it counts as bad with the message.
    void loadLine(const UT_TextBuffer& line, int64_t lineNumber, UT_StringHolder& previousName);
    /// Counts a bad line, keeping the number and message of the first.
    void noteBadLine(int64_t lineNumber, const char* message);

    using Map = UT_IndexedHashMapT<UT_StringHolder, UT_Color, ut_IndexedHashMapDeferNullAlloc>;

    bool myErrorFlag = false;       ///< set by the first error; later ones only count
    int32_t myBadLines = 0;         ///< lines that could not be used
    int32_t myErrorLine = -1;       ///< line of the first error
    UT_MutableString myErrorMessage; ///< message of the first error
    Map myColors{true};             ///< name to colour, with an index per name
};
