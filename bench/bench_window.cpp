// bench_window [DEVICES [RUNS]]
//
// How the window keeps up while a search of DEVICES simulated devices
// (default 1000, all answering at once) runs through its agent and its
// rows are added.  With SEGMENT=ssh in the environment the devices are on
// a remote site (tests/segment/sshsite.h) and the window's Segment is the
// site's host: the agent runs there, started by real OpenSSH with the
// site's throw-away keys, and its events come through the connection;
// the "agent CPU" column is then that of the window's ssh client.  Each of RUNS searches (default 1) prints one row of a
// table:
//
// - largest loop gap: the longest the event loop spent between two of its
//   polls for work (the first from the click), when the window could
//   neither paint nor take input; and how many gaps were over 50 ms.  The
//   bench watches the loop from the loop's own poll function, so that
//   watching wakes it no more often than the window does; and it checks
//   the list and the search's end there, at each turn of the loop;
// - first row: from the moment the window took the first device from its
//   scanner (its event had reached the window) to the first paint of the
//   list with a row in it; in brackets, from the first answer on the wire;
// - all rows listed at, search ended at (the window idle again), and the
//   scan's own end: the last answer on the wire plus the scan's quiet
//   period, when the agent's scan ends whatever the window does.  Times
//   count from the click;
// - the window's CPU time (user and system), how often the loop woke from
//   waiting (each wake-up costs CPU time of its own), its peak resident memory
//   over the search (less the bench's own capture ring); and the CPU time
//   of the agent since the window's scanner began the scan (the agent is
//   started, if need be, when it begins).  Under a virtual
//   display run it with GDK_GL=disable, as window-bench does: otherwise
//   the toolkit's probe of OpenGL loads Mesa's software renderer, about
//   47 MB resident that a desktop's own driver would replace.
//
// After the searches, a click on a heading sorts every row: the time each
// of three sorts (addresses, serials, addresses again, falling) takes,
// which must stay under 50 ms.
//
// The answers on the wire are taken from a capture of the bench's own on
// the workstation's adapter, read only after the search so that it costs
// the window nothing while it runs (the kernel stamps each frame).
//
// The window is set up as the program sets it up: the library's messages
// (here the agent's, which it relays) go through LogCallback into the
// hidden log window and a flushed standard-output log, here /dev/null.
// The window finds its agent beside this program, as the program does.
// Any message box the window shows (a failed search, nothing found) is
// answered, printed, and fails the run; a toolkit assertion fails it too;
// a watchdog ends a run that hangs.  Exits 0 only when every search
// listed every device.  Needs root (network namespaces) and a display;
// run it through bench/window-bench.
#include <ctype.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pcap/pcap.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/memconf.h>
#include <wx/modalhook.h>
#include <wx/wx.h>

#include "agentscanner.h"
#include "segment.h"
#include "sshsite.h"
#include "ui_access.h"
#include "watchdog.h"
#include "zmifsetupapp.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kRunLimitMs = 60000;
// The library's quiet period: a scan ends this long after its last answer.
const int kQuietMs = 5000;
// How long the loop keeps running after the search ended, so that the last
// rows' painting counts.
const int kAfterEndMs = 200;
// A sort of every row by one column takes less than this (one loop gap's
// goal: the window answers within it).
const double kSortGoalMs = 50;

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double CpuMs()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The peak resident memory counts from here on.
void ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::endl;
}

// Peak resident memory in KiB (VmHWM), -1 when unknown.
long PeakMemoryKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return atol(line.c_str() + 6);
    return -1;
}

// The resident memory as /proc/self/status breaks it down, for the log.
std::string MemoryNow()
{
    std::ifstream status("/proc/self/status");
    std::string line, text;
    while (std::getline(status, line)) {
        if (line.compare(0, 3, "Rss") != 0 && line.compare(0, 6, "VmRSS:") != 0)
            continue;
        const size_t colon = line.find(':');
        text += " " + line.substr(0, colon) + " " +
                std::to_string(atol(line.c_str() + colon + 1) / 1024) + " MB";
    }
    return text;
}

// The heap as the allocator sees it: what is in use, what it holds free.
std::string HeapNow()
{
    const struct mallinfo2 info = mallinfo2();
    char text[160];
    snprintf(text, sizeof text, " heap in use %.1f MB, free in the heap %.1f MB, mapped %.1f MB",
             info.uordblks / 1048576.0, info.fordblks / 1048576.0, info.hblkhd / 1048576.0);
    return text;
}

// The resident memory of the bench's own capture ring (mapped from its
// socket, resident from the start) in KiB: not the window's.
long CaptureRingKiB()
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    long total = 0;
    bool inSocket = false;
    while (std::getline(smaps, line)) {
        if (line.find("socket:[") != std::string::npos)
            inSocket = true;
        else if (line.compare(0, 4, "Rss:") == 0 && inSocket)
            total += atol(line.c_str() + 4);
        else if (isxdigit((unsigned char)line[0]) && line.find('-') < line.find(' '))
            inSocket = false;
    }
    return total;
}

// Runs the event loop for ms milliseconds.
void Pump(int ms)
{
    wxGUIEventLoop loop;
    wxTimer done;
    done.Bind(wxEVT_TIMER, [&](wxTimerEvent &) { loop.Exit(); });
    done.StartOnce(ms);
    loop.Run();
}

// The toolkit's loop is GLib's main loop, which waits for work only in its
// poll.  The bench watches the loop from there, through the loop's own
// poll function, so that watching costs no wake-up of its own: the time
// from one poll's return to the next poll is how long the loop could
// neither paint nor take input (a loop gap), and each poll that waited
// and returned is one wake-up of the process.  GLib's headers are not
// among the build's packages: its three calls are looked up by name in
// the toolkit's GLib, loaded with the toolkit.
struct PollFd; // GLib's GPollFD, only passed on
typedef int (*PollFunction)(PollFd *fds, unsigned count, int timeoutMs);

struct LoopWatch {
    PollFunction original = nullptr;
    bool returned = false;
    Clock::time_point lastReturn;
    std::vector<double> gaps;
    long wakeUps = 0;
    // Called at each poll, with the time the loop came to it, to look at
    // the state the loop's last dispatch left; returns how long the poll
    // may wait at most (-1: as long as the loop asks).
    std::function<int(Clock::time_point)> atPoll;
};
LoopWatch g_loop;

int WatchedPoll(PollFd *fds, unsigned count, int timeoutMs)
{
    const Clock::time_point entered = Clock::now();
    if (g_loop.returned)
        g_loop.gaps.push_back(MsBetween(g_loop.lastReturn, entered));
    if (g_loop.atPoll) {
        const int most = g_loop.atPoll(entered);
        if (most >= 0 && (timeoutMs < 0 || timeoutMs > most))
            timeoutMs = most;
    }
    const int ready = g_loop.original(fds, count, timeoutMs);
    g_loop.lastReturn = Clock::now();
    g_loop.returned = true;
    if (timeoutMs != 0)
        g_loop.wakeUps++;
    return ready;
}

// GLib's calls that swap the default main loop's poll function, looked up
// once; all null when GLib is not loaded.
struct GLibPoll {
    void *(*defaultContext)() = nullptr;
    PollFunction (*get)(void *) = nullptr;
    void (*set)(void *, PollFunction) = nullptr;
    bool Found() const { return defaultContext != nullptr && get != nullptr && set != nullptr; }
};

const GLibPoll &GLib()
{
    static const GLibPoll calls = [] {
        GLibPoll found;
        found.defaultContext =
            (void *(*)())dlsym(RTLD_DEFAULT, "g_main_context_default");
        found.get = (PollFunction(*)(void *))dlsym(RTLD_DEFAULT, "g_main_context_get_poll_func");
        found.set =
            (void (*)(void *, PollFunction))dlsym(RTLD_DEFAULT, "g_main_context_set_poll_func");
        return found;
    }();
    return calls;
}

// Puts WatchedPoll into the default main loop (false when GLib's calls are
// not found); the loop's turns count from `from` on.
bool WatchLoop(Clock::time_point from)
{
    const GLibPoll &glib = GLib();
    if (!glib.Found())
        return false;
    if (g_loop.original == nullptr)
        g_loop.original = glib.get(glib.defaultContext());
    g_loop.returned = true;
    g_loop.lastReturn = from;
    g_loop.gaps.clear();
    g_loop.wakeUps = 0;
    glib.set(glib.defaultContext(), WatchedPoll);
    return true;
}

// The loop's own poll again; atPoll is dropped.
void UnwatchLoop()
{
    const GLibPoll &glib = GLib();
    if (glib.Found() && g_loop.original != nullptr)
        glib.set(glib.defaultContext(), g_loop.original);
    g_loop.atPoll = nullptr;
    g_loop.returned = false;
}

// What the window costs the process over ms milliseconds while it is idle
// after a search (its poll for late answers, the toolkit's own timers):
// CPU time and the loop's wake-ups.  Not inlined, so that a profiler can
// single it out (callgrind's --toggle-collect='*IdleCost*').
[[gnu::noinline]] void IdleCost(int ms, double *cpuMs, long *wakeUps)
{
    const double before = CpuMs();
    if (!WatchLoop(Clock::now())) {
        *cpuMs = -1;
        *wakeUps = -1;
        return;
    }
    Pump(ms);
    *wakeUps = g_loop.wakeUps;
    UnwatchLoop();
    *cpuMs = CpuMs() - before;
}

// Every message box the window shows fails the run: it is answered at
// once, so that nothing waits for a user, and printed.
class BoxAnswerer : public wxModalDialogHook
{
public:
    BoxAnswerer()
    {
        Register();
    }
    ~BoxAnswerer() override
    {
        Unregister();
    }
    int boxes = 0;

protected:
    int Enter(wxDialog *dialog) override
    {
        boxes++;
        wxMessageDialog *box = dynamic_cast<wxMessageDialog *>(dialog);
        fprintf(stderr, "bench_window: the window showed a box: %s\n",
                box != nullptr ? (const char *)box->GetMessage().utf8_str()
                               : (const char *)dialog->GetTitle().utf8_str());
        fflush(stderr);
        return box != nullptr ? wxID_OK : wxID_CANCEL;
    }
    void Exit(wxDialog *) override {}
};

bool g_asserted = false;

void FailOnAssert(const wxString &file, int line, const wxString &func, const wxString &cond,
                  const wxString &msg)
{
    fprintf(stderr, "bench_window: toolkit assertion in %s (%s:%d): %s %s\n",
            (const char *)func.utf8_str(), (const char *)file.utf8_str(), line,
            (const char *)cond.utf8_str(), (const char *)msg.utf8_str());
    fflush(stderr);
    g_asserted = true;
}

// CPU time (user and system) of a process in milliseconds, -1 when unknown.
double ProcessCpuMs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t end = text.rfind(')'); // the name may hold blanks
    if (end == std::string::npos)
        return -1;
    std::vector<std::string> fields;
    size_t at = end + 2;
    while (at < text.size()) {
        const size_t blank = text.find(' ', at);
        fields.push_back(text.substr(at, blank - at));
        if (blank == std::string::npos)
            break;
        at = blank + 1;
    }
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    if (fields.size() < 13)
        return -1;
    return (atof(fields[11].c_str()) + atof(fields[12].c_str())) * 1000.0 / sysconf(_SC_CLK_TCK);
}

// The window's scanner, passed through, noting when the window took its
// first device.
class TimingScanner : public DeviceScanner
{
public:
    explicit TimingScanner(std::unique_ptr<DeviceScanner> inner) : m_inner(std::move(inner)) {}
    bool tookDevice = false;
    Clock::time_point firstTaken;

    bool Begin() override
    {
        tookDevice = false;
        const bool begun = m_inner->Begin();
        agentCpuAtBegin = AgentCpuMs();
        return begun;
    }
    // The agent's CPU time so far (-1: no agent runs).
    double AgentCpuMs() const
    {
        const AgentScanner *agent = dynamic_cast<const AgentScanner *>(m_inner.get());
        return agent != nullptr && agent->AgentPid() > 0 ? ProcessCpuMs(agent->AgentPid()) : -1;
    }
    double agentCpuAtBegin = -1;
    int Step(int maxWaitMs, FoundDevice *found) override
    {
        const int result = m_inner->Step(maxWaitMs, found);
        if (result == SCAN_STEP_DEVICE && !tookDevice) {
            tookDevice = true;
            firstTaken = Clock::now();
        }
        return result;
    }
    int EventDescriptor() const override
    {
        return m_inner->EventDescriptor();
    }
    void Cancel() override
    {
        m_inner->Cancel();
    }
    void GetStatus(scan_status *status) override
    {
        m_inner->GetStatus(status);
    }
    bool PollLateAnswer(FoundDevice *found) override
    {
        return m_inner->PollLateAnswer(found);
    }
    int CheckSetup(const device_info &request, setup_check *check) override
    {
        return m_inner->CheckSetup(request, check);
    }
    bool Configure(const device_info &request, bool despiteFindings) override
    {
        return m_inner->Configure(request, despiteFindings);
    }
    int CheckSetupBatch(const std::vector<device_info> &requests,
                        std::vector<setup_check> *checks) override
    {
        return m_inner->CheckSetupBatch(requests, checks);
    }
    int ConfigureBatch(const std::vector<device_info> &requests, bool despiteFindings,
                       std::vector<setup_check> *checks, std::vector<bool> *sent) override
    {
        return m_inner->ConfigureBatch(requests, despiteFindings, checks, sent);
    }
    void Close() override
    {
        m_inner->Close();
    }
    std::string FailureText(const scan_status &status) override
    {
        return m_inner->FailureText(status);
    }
    std::string LinkText() override
    {
        return m_inner->LinkText();
    }

private:
    std::unique_ptr<DeviceScanner> m_inner;
};

// The answers that reach the workstation's adapter, kept by the kernel
// (which stamps them) until the search is over.
class WireWatch
{
public:
    ~WireWatch()
    {
        if (m_capture != nullptr)
            pcap_close(m_capture);
    }
    // Opens the capture in the calling thread's network namespace.
    bool Open(const std::string &adapter)
    {
        char error[PCAP_ERRBUF_SIZE] = "";
        m_capture = pcap_create(adapter.c_str(), error);
        if (m_capture == nullptr) {
            fprintf(stderr, "bench_window: pcap_create %s: %s\n", adapter.c_str(), error);
            return false;
        }
        pcap_set_snaplen(m_capture, 64);
        pcap_set_buffer_size(m_capture, 4 * 1024 * 1024);
        pcap_set_immediate_mode(m_capture, 1);
        if (pcap_activate(m_capture) < 0 || pcap_setdirection(m_capture, PCAP_D_IN) != 0 ||
            pcap_setnonblock(m_capture, 1, error) != 0) {
            fprintf(stderr, "bench_window: capture on %s: %s\n", adapter.c_str(),
                    pcap_geterr(m_capture));
            return false;
        }
        return true;
    }
    // Takes every frame received so far: the first and last one's time on
    // the steady clock; false when none came.
    bool Drain(Clock::time_point *first, Clock::time_point *last)
    {
        m_frames = 0;
        pcap_dispatch(m_capture, -1, &WireWatch::OnFrame, (u_char *)this);
        if (m_frames == 0)
            return false;
        // The kernel's stamps are wall-clock time.
        const auto offset =
            std::chrono::system_clock::now().time_since_epoch() - Clock::now().time_since_epoch();
        *first = Clock::time_point(std::chrono::duration_cast<Clock::duration>(m_first - offset));
        *last = Clock::time_point(std::chrono::duration_cast<Clock::duration>(m_last - offset));
        return true;
    }
    unsigned Dropped()
    {
        struct pcap_stat stats;
        return pcap_stats(m_capture, &stats) == 0 ? stats.ps_drop : 0;
    }

private:
    static void OnFrame(u_char *user, const struct pcap_pkthdr *header, const u_char *)
    {
        WireWatch *watch = (WireWatch *)user;
        const std::chrono::microseconds stamp(header->ts.tv_sec * 1000000LL + header->ts.tv_usec);
        if (watch->m_frames++ == 0)
            watch->m_first = stamp;
        watch->m_last = stamp;
    }

    pcap_t *m_capture = nullptr;
    long m_frames = 0;
    std::chrono::microseconds m_first{0}, m_last{0};
};

// What one search showed, times in milliseconds from the click (-1: never).
struct Figures {
    int listed = 0;
    double largestGap = 0;
    long over50 = 0;
    long wakeUps = -1;
    double firstRowAfterTaken = -1, firstRowAfterWire = -1;
    double allRows = -1, ended = -1, scanEnd = -1;
    double cpu = 0, agentCpu = -1;
    long peakKiB = -1;
    bool timedOut = false;
};

// What the paint handlers of the list see during a search.
struct PaintWatch {
    zmifsetupdlg_test_access *access = nullptr;
    bool measuring = false;
    bool sawFirstPaint = false;
    Clock::time_point firstPaint;
};
PaintWatch g_paint;

void OnListPaint(wxPaintEvent &event)
{
    event.Skip(); // the list paints as it always does
    if (g_paint.measuring && !g_paint.sawFirstPaint && g_paint.access->list()->GetItemCount() > 0) {
        g_paint.sawFirstPaint = true;
        g_paint.firstPaint = Clock::now();
    }
}

// The list's painting, in whichever of its windows it happens (the
// generic list draws its rows in a child window).
void WatchListPaint(zmifsetupdlg_test_access &a)
{
    g_paint.access = &a;
    a.list()->Bind(wxEVT_PAINT, OnListPaint);
    for (wxWindow *child : a.list()->GetChildren())
        child->Bind(wxEVT_PAINT, OnListPaint);
}

// How often each window of the main window painted during a search, by
// its class: for the log, to see what repaints while nothing changes.
std::map<std::string, int> g_paints;

void CountPaint(wxPaintEvent &event)
{
    event.Skip();
    if (!g_paint.measuring)
        return;
    wxWindow *window = dynamic_cast<wxWindow *>(event.GetEventObject());
    if (window != nullptr)
        g_paints[(const char *)wxString(window->GetClassInfo()->GetClassName()).utf8_str()]++;
}

void WatchPaints(wxWindow *window)
{
    window->Bind(wxEVT_PAINT, CountPaint);
    for (wxWindow *child : window->GetChildren())
        WatchPaints(child);
}

std::string PaintsText()
{
    std::string text;
    for (const auto &paints : g_paints)
        text += " " + paints.first + " " + std::to_string(paints.second);
    return text;
}

// Not inlined, so that a profiler can single a search out (callgrind's
// --toggle-collect='*Measure*').
[[gnu::noinline]] Figures Measure(zmifsetupdlg_test_access &a, TimingScanner &timing,
                                  WireWatch &wire, int devices)
{
    Figures figures;
    Clock::time_point allRows, ended;
    bool sawAll = false, sawEnd = false;

    Clock::time_point ignored;
    wire.Drain(&ignored, &ignored); // what came before this search

    // The loop ends kAfterEndMs after the search, or at the run's limit;
    // the poll waits no longer than that.
    wxGUIEventLoop loop;
    Clock::time_point click;
    g_loop.atPoll = [&](Clock::time_point now) {
        if (!sawAll && a.list()->GetItemCount() >= devices) {
            sawAll = true;
            allRows = now;
        }
        if (!sawEnd && a.activity() == Activity::Idle) {
            sawEnd = true;
            ended = now;
        }
        figures.timedOut = MsBetween(click, now) > kRunLimitMs;
        const double left = sawEnd ? kAfterEndMs - MsBetween(ended, now)
                                   : kRunLimitMs - MsBetween(click, now);
        if (figures.timedOut || left <= 0) {
            if (loop.IsRunning())
                loop.Exit();
            return 0;
        }
        return (int)left + 1;
    };

    ResetPeakMemory();
    g_paint.sawFirstPaint = false;
    g_paints.clear();
    g_paint.measuring = true;
    const double cpuBefore = CpuMs();
    click = Clock::now();
    if (!WatchLoop(click)) {
        fprintf(stderr, "bench_window: the toolkit's main loop cannot be watched\n");
        figures.timedOut = true;
        return figures;
    }
    a.DoSearch();
    loop.Run();
    UnwatchLoop();
    g_paint.measuring = false;
    figures.cpu = CpuMs() - cpuBefore;
    figures.wakeUps = g_loop.wakeUps;
    if (timing.agentCpuAtBegin >= 0 && timing.AgentCpuMs() >= 0)
        figures.agentCpu = timing.AgentCpuMs() - timing.agentCpuAtBegin;
    figures.peakKiB = PeakMemoryKiB() - CaptureRingKiB();

    std::vector<double> gaps = g_loop.gaps;
    std::sort(gaps.begin(), gaps.end());
    figures.largestGap = gaps.empty() ? 0 : gaps.back();
    figures.over50 = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 50; });
    figures.listed = a.list()->GetItemCount();
    if (sawAll)
        figures.allRows = MsBetween(click, allRows);
    if (sawEnd)
        figures.ended = MsBetween(click, ended);
    Clock::time_point firstAnswer, lastAnswer;
    const bool answered = wire.Drain(&firstAnswer, &lastAnswer);
    if (answered)
        figures.scanEnd = MsBetween(click, lastAnswer) + kQuietMs;
    if (g_paint.sawFirstPaint && timing.tookDevice)
        figures.firstRowAfterTaken = MsBetween(timing.firstTaken, g_paint.firstPaint);
    if (g_paint.sawFirstPaint && answered)
        figures.firstRowAfterWire = MsBetween(firstAnswer, g_paint.firstPaint);
    return figures;
}

void PrintHeading()
{
    printf("| devices | listed | largest loop gap | gaps > 50 ms | first row on screen "
           "(after the answer) | all rows listed at | search ended at | scan's own end | "
           "ended after the scan | window CPU | loop wake-ups | window peak RSS | agent CPU |\n"
           "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
}

// A figure for the table: "-" when it was never measured (negative).
std::string Shown(double value, const char *format)
{
    if (value < 0)
        return "-";
    char text[32];
    snprintf(text, sizeof text, format, value);
    return text;
}

void PrintRow(int devices, const Figures &f)
{
    const bool ended = f.ended >= 0 && f.scanEnd >= 0;
    printf("| %d | %d | %.1f ms | %ld | %s (%s) | %s | %s | %s | %s | %.0f ms | %ld | %s | %s |%s\n",
           devices, f.listed, f.largestGap, f.over50,
           Shown(f.firstRowAfterTaken, "%.1f ms").c_str(),
           Shown(f.firstRowAfterWire, "%.1f ms").c_str(), Shown(f.allRows / 1000, "%.2f s").c_str(),
           Shown(f.ended / 1000, "%.2f s").c_str(), Shown(f.scanEnd / 1000, "%.2f s").c_str(),
           ended ? Shown(f.ended - f.scanEnd, "%.0f ms").c_str() : "-", f.cpu, f.wakeUps,
           Shown(f.peakKiB / 1024.0, "%.1f MB").c_str(), Shown(f.agentCpu, "%.0f ms").c_str(),
           f.timedOut ? "  TIMED OUT" : "");
    fflush(stdout);
}

// SEGMENT=ssh: the devices are on a remote site, reached through ssh.
bool OverSsh()
{
    const char *segment = getenv("SEGMENT");
    return segment != NULL && strcmp(segment, "ssh") == 0;
}

// Moves the calling thread into the site's desk namespace, where the
// window's ssh runs; the window's own capture stays on the site's adapter.
bool EnterDesk(const segment::SshSite &site)
{
    const int desk = open(("/var/run/netns/" + site.DeskNetns()).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = desk >= 0 && setns(desk, CLONE_NEWNET) == 0;
    if (desk >= 0)
        close(desk);
    return entered;
}

// The site's ssh command and the agent beside this program for the site
// (it shares this machine's files).
void UseSite(const segment::SshSite &site, const char *program)
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string agent = length > 0 ? std::string(path, (size_t)length) : std::string(program);
    agent = agent.substr(0, agent.rfind('/') + 1) + "zmifsetup-agent";
    setenv("ZMIF_SSH_COMMAND", site.SshCommand().c_str(), 1);
    setenv("ZMIF_REMOTE_AGENT", agent.c_str(), 1);
}

} // namespace

int main(int argc, char **argv)
{
    const int devices = argc > 1 ? atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? atoi(argv[2]) : 1;
    if (devices < 1 || runs < 1) {
        fprintf(stderr, "usage: bench_window [DEVICES>=1] [RUNS>=1]\n");
        return 2;
    }
    // A search that never ends, or a dialog nobody answers, ends the bench.
    testutil::Watchdog dog(60 + runs * (kRunLimitMs / 1000 + 30), "bench_window");

    // The toolkit sees only the program's name: the numbers are ours.
    int wxArgc = 1;
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "bench_window: cannot start the toolkit (no display?)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);

    // Over ssh the site's segment, whose adapter the site makes.
    const bool overSsh = OverSsh();
    std::unique_ptr<segment::SshSite> site;
    std::unique_ptr<segment::Segment> local;
    if (overSsh)
        site.reset(new segment::SshSite);
    else
        local.reset(new segment::Segment);
    segment::Segment &seg = overSsh ? site->segment() : *local;
    const std::string device_line =
        "VORTEX,10000000,02:00:5e:00:00:00,no,198.18.1.1,255.255.0.0,,count=" +
        std::to_string(devices);
    WireWatch wire;
    const bool adapterReady = overSsh ? site->ok() && site->StartSshd()
                                      : seg.ok() && seg.AddAdapter("198.18.0.1/16") == 0;
    int sim = -1;
    if (!adapterReady || (sim = seg.StartSim(0, {"--device", device_line})) < 0 || !seg.Enter() ||
        !wire.Open(seg.WsIfName(0)) || (overSsh && !EnterDesk(*site))) {
        fprintf(stderr, "bench_window: cannot set up the segment: %s\n",
                overSsh ? site->error().c_str() : seg.error().c_str());
        return 1;
    }
    // The simulator writes a line per answer (about 4 MB a search of
    // 10,000 devices): the bench's memory, not the window's, so it is not
    // kept.
    seg.LetGoSimLines(sim);
    if (overSsh)
        UseSite(*site, argv[0]);
    // The Segment chosen here is not remembered for anyone's next run.
    delete wxConfigBase::Set(new wxMemoryConfig);

    // As the program does: library messages into the log, the log to the
    // log window and a flushed copy on "standard output"; the idle work of
    // each turn of the loop.
    std::ofstream sink("/dev/null");
    delete wxLog::SetActiveTarget(new FlushingLogStream(&sink));
    set_log_callback(LogCallback);
    SetUpIdleWork();

    zmifsetupdlg *window =
        new zmifsetupdlg(NULL, wxID_ANY, "bench", wxDefaultPosition, wxSize(600, 500),
                         wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
    window->Show();
    Pump(500);
    zmifsetupdlg_test_access access(window);
    if (overSsh) {
        access.segmentCombo()->SetValue(segment::SshSite::Host());
        if (!access.DoChooseSegment()) {
            fprintf(stderr, "bench_window: the site's host is refused\n");
            return 1;
        }
    }
    std::unique_ptr<DeviceScanner> scanner = std::move(access.scanner());
    TimingScanner *timing = new TimingScanner(std::move(scanner));
    access.scanner().reset(timing);
    WatchListPaint(access);
    WatchPaints(window);
    BoxAnswerer boxes;

    bool ok = true;
    fprintf(stderr, "bench_window: memory before the search:%s;%s\n", MemoryNow().c_str(),
            HeapNow().c_str());
    if (overSsh)
        printf("over ssh: the devices on %s, reached as %s\n", segment::SshSite::Label().c_str(),
               segment::SshSite::Host().c_str());

    PrintHeading();
    for (int run = 0; run < runs; run++) {
        const Figures figures = Measure(access, *timing, wire, devices);
        PrintRow(devices, figures);
        fprintf(stderr, "bench_window: paints during search %d:%s\n", run + 1,
                PaintsText().c_str());
        fprintf(stderr, "bench_window: memory after search %d:%s;%s\n", run + 1,
                MemoryNow().c_str(), HeapNow().c_str());
        if (figures.timedOut || figures.listed != devices) {
            fprintf(stderr, "bench_window: FAILED: %d of %d devices listed%s\n", figures.listed,
                    devices, figures.timedOut ? ", the search did not end" : "");
            ok = false;
        }
    }
    // A click on a heading sorts every row at once: it must stay within one
    // loop gap's goal.
    for (int column : {4, 1, 4}) {
        const Clock::time_point before = Clock::now();
        access.DoSortBy(column);
        const double ms = MsBetween(before, Clock::now());
        printf("sorting %d rows by column %d: %.1f ms\n", access.list()->GetItemCount(), column,
               ms);
        if (ms >= kSortGoalMs) {
            fprintf(stderr, "bench_window: FAILED: sorting took %.1f ms\n", ms);
            ok = false;
        }
    }
    double idleCpu;
    long idleWakeUps;
    IdleCost(kQuietMs, &idleCpu, &idleWakeUps);
    printf("the window idle after its searches, %d s: %.0f ms of CPU, %ld loop wake-ups\n", kQuietMs / 1000,
           idleCpu, idleWakeUps);
    if (wire.Dropped() != 0)
        fprintf(stderr,
                "bench_window: the bench's capture dropped %u frames: the scan's own "
                "end may be early\n",
                wire.Dropped());
    if (boxes.boxes != 0 || g_asserted) {
        fprintf(stderr, "bench_window: FAILED: %d message boxes, %s\n", boxes.boxes,
                g_asserted ? "a toolkit assertion" : "no toolkit assertion");
        ok = false;
    }

    window->Destroy();
    Pump(100);
    set_log_callback(nullptr);
    seg.Leave();
    wxEntryCleanup();
    return ok ? 0 : 1;
}
