/// Stack tracebacks of other processes, printed before a child process is killed.
///
///     UT_TextBuffer text;
///     UTtracebackProcess(text, pid, true);   // "-- TRACEBACK BEGIN --\n" ... "-- TRACEBACK END --\n"
///
/// Each thread of the process gets its "OTHER THREAD <id>" line. Walking another process's
/// frames needs the debugger interface, which this form does not use yet: the lines carry no
/// frames.
#pragma once

class UT_TextBuffer;

/// Appends the traceback of every thread of process pid to out, between the
/// begin and end markers when markers is true. False (markers still written) when the
/// process's threads cannot be listed.
bool UTtracebackProcess(UT_TextBuffer& out, int pid, bool markers);
