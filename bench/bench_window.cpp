// bench_window [DEVICES] [RUNS]
//
// How long the window's event loop goes without running while a search of
// DEVICES simulated devices (default 1000, all answering at once) runs and
// its rows are added: a 10 ms timer notes when it fires, and the largest
// gap between two firings (or between the click and the first firing) is
// the longest the window could not paint or take input.  Each of RUNS
// searches (default 3) prints that gap, the 99th percentile, the number of
// gaps over 50 ms, when the first and the last row appeared, when the
// search ended, and the process's CPU time.
//
// The window is set up as the program sets it up: the library's messages
// go through LogCallback into the (hidden) log window and the flushed
// standard-output log, here sent to /dev/null.  Needs root (network
// namespaces) and a display; run it through bench/window-bench.
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/wx.h>

#include "segment.h"
#include "ui_access.h"
#include "zmifsetupapp.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kTickMs = 10;
const int kRunLimitMs = 60000;

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double CpuMs()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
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

bool Measure(zmifsetupdlg_test_access &a, int devices)
{
    std::vector<Clock::time_point> ticks;
    Clock::time_point firstRow, allRows, ended;
    bool sawFirst = false, sawAll = false, sawEnd = false, timedOut = false;

    wxGUIEventLoop loop;
    wxTimer tick;
    tick.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        const Clock::time_point now = Clock::now();
        ticks.push_back(now);
        const int rows = a.list()->GetItemCount();
        if (!sawFirst && rows > 0) {
            sawFirst = true;
            firstRow = now;
        }
        if (!sawAll && rows >= devices) {
            sawAll = true;
            allRows = now;
        }
        if (!sawEnd && a.activity() == Activity::Idle) {
            sawEnd = true;
            ended = now;
        }
        timedOut = MsBetween(ticks.front(), now) > kRunLimitMs;
        // A little past the end, so that the last rows' painting counts.
        if (timedOut || (sawEnd && MsBetween(ended, now) > 200))
            loop.Exit();
    });

    const double cpuBefore = CpuMs();
    const Clock::time_point click = Clock::now();
    ticks.push_back(click);
    tick.Start(kTickMs);
    a.DoSearch();
    loop.Run();
    tick.Stop();
    const double cpu = CpuMs() - cpuBefore;

    std::vector<double> gaps;
    for (size_t i = 1; i < ticks.size(); i++)
        gaps.push_back(MsBetween(ticks[i - 1], ticks[i]));
    std::sort(gaps.begin(), gaps.end());
    const double largest = gaps.empty() ? 0 : gaps.back();
    const double p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    const long over50 = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 50; });
    const int rows = a.list()->GetItemCount();

    printf("%5d devices: listed %5d, largest loop gap %6.1f ms (99th percentile %5.1f ms, "
           "%ld over 50 ms), first row at %6.1f ms, all rows at %7.1f ms, search ended at "
           "%7.1f ms, CPU %6.1f ms%s\n",
           devices, rows, largest, p99, over50, sawFirst ? MsBetween(click, firstRow) : -1.0,
           sawAll ? MsBetween(click, allRows) : -1.0, sawEnd ? MsBetween(click, ended) : -1.0,
           cpu, timedOut ? "  (TIMED OUT)" : "");
    fflush(stdout);
    return !timedOut && rows == devices;
}

} // namespace

int main(int argc, char **argv)
{
    const int devices = argc > 1 ? atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? atoi(argv[2]) : 3;
    if (devices < 1 || runs < 1) {
        fprintf(stderr, "usage: bench_window [DEVICES>=1] [RUNS>=1]\n");
        return 2;
    }

    // The toolkit sees only the program's name: the numbers are ours.
    int wxArgc = 1;
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "bench_window: cannot start the toolkit (no display?)\n");
        return 1;
    }

    segment::Segment seg;
    const std::string device_line =
        "VORTEX,10000000,02:00:5e:00:00:00,no,198.18.1.1,255.255.0.0,,count=" +
        std::to_string(devices);
    if (!seg.ok() || seg.AddAdapter("198.18.0.1/16") != 0 ||
        seg.StartSim(0, {"--device", device_line}) < 0 || !seg.Enter()) {
        fprintf(stderr, "bench_window: cannot set up the segment: %s\n", seg.error().c_str());
        return 1;
    }

    // As the program does: library messages into the log, the log to the
    // log window and a flushed copy on "standard output".
    std::ofstream sink("/dev/null");
    delete wxLog::SetActiveTarget(new FlushingLogStream(&sink));
    set_log_callback(LogCallback);

    zmifsetupdlg *window =
        new zmifsetupdlg(NULL, wxID_ANY, "bench", wxDefaultPosition, wxSize(600, 500),
                         wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
    window->Show();
    Pump(500);
    zmifsetupdlg_test_access access(window);

    bool ok = true;
    for (int run = 0; run < runs; run++)
        ok = Measure(access, devices) && ok;

    window->Destroy();
    Pump(100);
    set_log_callback(nullptr);
    seg.Leave();
    wxEntryCleanup();
    return ok ? 0 : 1;
}
