#pragma once

#include <ctime>
#include <functional>

#include "core/base/string.h"

namespace TS50 {

// The debug log: one text file that every thread appends time-stamped lines to,
// "Www Mmm dd hh:mm:ss yyyy: text". The file is opened, written and closed for
// each line, so a line is on disk even if the process dies right after it.
// Writes are serialised. Every text also goes to standard error as it is
// logged (but for DebugLogToFileOnly's), so a person at a terminal sees what
// went wrong; standard error is never waited on (sys/os/standard_streams): a line
// it cannot take at once (a pipe nobody reads) is left out of it and counted,
// and the file still gets it. Until a folder is
// set there is no file: lines are kept (up to kDebugLogPendingLimit bytes) and
// written to the file when it opens, which names the file on standard error.

// Past this write offset the next line wraps around: it goes to
// kDebugLogWrapOffset behind kDebugLogWrapBanner, overwriting older lines in
// place, so the file stays near kDebugLogWrapLimit bytes.
constexpr int kDebugLogWrapLimit = 102400;
constexpr int kDebugLogWrapOffset = 51200;
inline constexpr char kDebugLogWrapBanner[] =
    "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";
inline constexpr char kDebugLogFileName[] = "logfile.txt";
inline constexpr char kDebugLogMemoryCapPrefix[] = "__MEMORYMAX__";
// Lines logged before the file opens are kept up to this many bytes; later
// ones reach standard error only.
constexpr int kDebugLogPendingLimit = 65536;

// A flood is folded: a text logged again within kDebugLogRepeatMs of its last time is counted, not
// written, for each of the last kDebugLogRecentTexts texts (two errors that alternate every frame fold
// too). The count, "(repeated N times)" right after its text's line or its last count, else
// "(repeated N times: <the text's first line>)", is written at most once every kDebugLogRepeatMs while
// the burst goes on, before the next line written in full, and with the first line logged once the
// burst is over. A text logged again more than kDebugLogRepeatMs after its last time is written in
// full. Lines for the file only take no part: they are written as they come and end no burst.
constexpr int kDebugLogRepeatMs = 1000;
constexpr int kDebugLogRecentTexts = 8;

// Appends one line; the text is written exactly as given.
void DebugLog(const TString& text);
// The same for a line of interest to the log's reader alone (the frame rate): it stays off the terminal.
void DebugLogToFileOnly(const TString& text);
// For a thread that ends the process right after: the line as DebugLog writes it, but waiting
// kDebugLogLastLineWaitMs at most for a thread that holds the log (one held where it stands). Past that
// the line goes to standard error and to the end of the file directly, without the log's lock.
void DebugLogLastLine(const TString& text);
constexpr int kDebugLogLastLineWaitMs = 500;
// Writes the repeat counts held back, as their bursts were cut off here (done when the program ends; a
// test calls it before it reads the log).
void WriteHeldDebugLogCounts();

// Doubles every '%', for a text that must pass through a formatter's format
// unchanged. DebugLog itself needs no escaping.
TString EscapePercentSigns(const TString& text);

// Opens the log in `folder` (created with its parents when missing): the log becomes
// folder/logfile.txt, made afresh (emptied) with the lines kept while no file
// was open, and named on standard error. A file that cannot be made is said so
// on standard error once, with the system's reason (that of the first folder
// that could not be made, when one could not); the log then has no file
// and keeps no lines until the next folder. Null or "" switches the file off
// (lines are kept again until the next folder). An argument
// "__MEMORYMAX__=<n>" only stores n as the memory cap and leaves the log as it is.
void SetDebugLogFolder(const char* argument);
TString GetDebugLogPath();
int GetDebugLogMemoryCap();

// The clock of the time stamps: the local time as a broken-down tm.
using TDebugLogClock = std::function<std::tm()>;
// Replaces the clock (tests); an empty function restores the real one.
void SetDebugLogClock(TDebugLogClock clock);
// The time stamp of a line, without the ": " that follows it.
TString FormatDebugLogTime(const std::tm& time);

// Back to the start-of-process state: log off, no kept lines, offset 0, no
// memory cap, real clock.
void ResetDebugLog();

}  // namespace TS50
