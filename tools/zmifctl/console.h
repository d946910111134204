/*
 * console.h - what zmifctl writes and how: the listing on standard
 * output, messages and the scan's progress on standard error, the
 * library's messages through its log sink, and the stop signals of
 * --watch.  One home for every way of reaching the devices (reach.h).
 */
#ifndef ZMIFCTL_CONSOLE_H
#define ZMIFCTL_CONSOLE_H

#include <signal.h>

#include <string>
#include <vector>

namespace zmifctl {

// "zmifctl: MESSAGE" on standard error, after wiping the progress line;
// "zmifctl: SITE: MESSAGE" in a thread working for a site.
void Complain(const std::string& message);
// The site the calling thread works for ("" for none): its messages, and
// the library's lines it passes on, begin with it.  Each thread has its own.
void SetMessageSite(const std::string& site);
// Text on standard output, flushed at once, so that scripts and --watch
// readers see each line as soon as it is known.  False (said why) when it
// cannot be written.
bool WriteOut(const std::string& text);

// Progress and the summary are for a person watching: only on a terminal,
// and not while several sites are worked on at once.
bool StderrIsTerminal();
// From now on no progress or summary is shown (several sites at once).
void HideProgress();
// The progress line on standard error, written over the last one.
void ShowProgress(const std::string& text);
// Wipes the progress line, so that the next text starts on a clean line.
void ClearProgress();

// The line the library's message becomes on standard error: without
// verbose only errors (level < 0), as "zmifctl: TEXT"; with verbose every
// message as "[LEVEL] TEXT".  One trailing line feed of the text is
// dropped, one is added, unprintable bytes are replaced.  Empty: dropped.
std::string LogLine(int level, const char* text, bool verbose);
// Installs the library sink that writes LogLine to standard error.
void InstallLogSink(bool verbose);

// While a vector is given, the library's lines (as LogLine makes them)
// are kept there instead of written; nullptr writes them again.  For the
// calling thread only.
void HoldLogLines(std::vector<std::string>* held);
// Writes lines that were held.
void WriteLogLines(const std::vector<std::string>& lines);
// Whether the library's messages of every level are shown (-v).
bool Verbose();

// Set by SIGINT or SIGTERM while CatchStopSignals is in force.
extern volatile sig_atomic_t g_stop;
void CatchStopSignals();
void RestoreStopSignals();
// A pause of ms milliseconds that a stop signal ends early.
void SleepMs(int ms);

}  // namespace zmifctl

#endif  // ZMIFCTL_CONSOLE_H
