/*
 * console.cpp - zmifctl's standard output and error, the library's log
 * sink, and the stop signals of --watch.
 */
#include "console.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "devlink.h"
#include "textforms.h"

namespace zmifctl {

volatile sig_atomic_t g_stop = 0;

namespace {

bool g_verbose = false;
bool g_progress_hidden = false;
// While set, the library's lines are kept here instead of written.  Each
// thread (one per site in flight) holds its own.
thread_local std::vector<std::string>* g_held = nullptr;
// The site the thread works for: the first word of its messages.
thread_local std::string g_site;

// "zmifctl: TEXT" becomes "zmifctl: SITE: TEXT" in a site's thread.
std::string WithSite(const std::string& line) {
  static const char kStart[] = "zmifctl: ";
  if (g_site.empty() || line.compare(0, sizeof kStart - 1, kStart) != 0) return line;
  return kStart + zmtools::SafeText(g_site) + ": " + line.substr(sizeof kStart - 1);
}
// The width of the progress line now on the terminal; 0: none shown.
size_t g_progress_width = 0;

void WriteLogLine(int level, const char* text) {
  std::string line = WithSite(LogLine(level, text, g_verbose));
  if (line.empty()) return;
  if (g_held != nullptr) {
    g_held->push_back(line);
    return;
  }
  ClearProgress();
  std::fputs(line.c_str(), stderr);
}

void OnStopSignal(int) {
  g_stop = 1;
}

#ifdef _WIN32
// The C library turns Ctrl-C and Ctrl-Break into SIGINT and SIGBREAK.
void (*g_old_int)(int) = nullptr;
void (*g_old_break)(int) = nullptr;
#else
struct sigaction g_old_int;
struct sigaction g_old_term;
#endif

}  // namespace

void ClearProgress() {
  if (g_progress_width == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(g_progress_width), "");
  g_progress_width = 0;
}

void ShowProgress(const std::string& text) {
  const size_t shown = g_progress_width;
  // Blanks over whatever the longer previous line left behind.
  std::fprintf(stderr, "\r%s%*s", text.c_str(),
               static_cast<int>(shown > text.size() ? shown - text.size() : 0), "");
  std::fflush(stderr);
  g_progress_width = text.size() > shown ? text.size() : shown;
}

void Complain(const std::string& message) {
  ClearProgress();
  // One call: lines of sites in flight do not mix.
  std::fputs(WithSite("zmifctl: " + message + "\n").c_str(), stderr);
}

void SetMessageSite(const std::string& site) {
  g_site = site;
}

bool StderrIsTerminal() {
  return !g_progress_hidden && isatty(fileno(stderr)) != 0;
}

void HideProgress() {
  g_progress_hidden = true;
}

bool WriteOut(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    Complain("cannot write to standard output");
    return false;
  }
  return true;
}

void HoldLogLines(std::vector<std::string>* held) {
  g_held = held;
}

void WriteLogLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fputs(line.c_str(), stderr);
}

bool Verbose() {
  return g_verbose;
}

#ifdef _WIN32
// --watch checks for Ctrl-C between its short pauses.
void SleepMs(int ms) {
  Sleep(static_cast<DWORD>(ms));
}

void CatchStopSignals() {
  g_stop = 0;
  g_old_int = signal(SIGINT, OnStopSignal);
  g_old_break = signal(SIGBREAK, OnStopSignal);
}

void RestoreStopSignals() {
  signal(SIGINT, g_old_int);
  signal(SIGBREAK, g_old_break);
}
#else
// In slices: a stop signal interrupts only the thread it lands on, and the
// pauses of the other sites' threads end soon after it too.
void SleepMs(int ms) {
  constexpr int kSliceMs = 100;
  for (int left_ms = ms; left_ms > 0 && !g_stop; left_ms -= kSliceMs) {
    const int slice = left_ms < kSliceMs ? left_ms : kSliceMs;
    struct timespec left = {0, static_cast<long>(slice) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR && !g_stop) {
    }
  }
}

void CatchStopSignals() {
  g_stop = 0;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;  // no SA_RESTART: the pause ends early
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &g_old_int);
  sigaction(SIGTERM, &action, &g_old_term);
}

void RestoreStopSignals() {
  sigaction(SIGINT, &g_old_int, nullptr);
  sigaction(SIGTERM, &g_old_term, nullptr);
}
#endif

std::string LogLine(int level, const char* text, bool verbose) {
  if (!verbose && level >= 0) return "";
  std::string message = text != nullptr ? text : "";
  if (!message.empty() && message.back() == '\n') message.pop_back();
  message = zmtools::SafeText(message);
  if (verbose) return "[" + std::to_string(level) + "] " + message + "\n";
  return "zmifctl: " + message + "\n";
}

void InstallLogSink(bool verbose) {
  g_verbose = verbose;
  set_log_callback(WriteLogLine);
}

}  // namespace zmifctl
