// scannerwatch.h - wakes the window when its scanner has news: the
// scanner's descriptor (DeviceScanner::EventDescriptor) watched in the
// toolkit's event loop, so that a search that waits for answers costs no
// wake-up every few milliseconds.  Where the toolkit cannot watch a
// descriptor (Windows), nothing is ever watched and the window steps on
// its timer.
#ifndef SCANNERWATCH_H
#define SCANNERWATCH_H

#include <functional>
#include <memory>
#include <vector>

class ScannerWatch
{
public:
    // onNews is called from the loop while the watched descriptor is
    // readable (or has ended): it should take what waits, or end the watch.
    explicit ScannerWatch(std::function<void()> onNews);
    ~ScannerWatch();
    ScannerWatch(const ScannerWatch &) = delete;
    ScannerWatch &operator=(const ScannerWatch &) = delete;

    // Watches fd from now on, -1: nothing.  Watching the watched one again
    // changes nothing.  May be called from onNews.
    void Watch(int fd);
    // The descriptor watched, -1 when none (also where the toolkit cannot
    // watch one).
    int Watched() const { return m_fd; }

private:
    struct Source; // the toolkit's watch and its handler

    std::function<void()> m_onNews;
    int m_fd;
    std::unique_ptr<Source> m_source;
    // Handlers of ended watches: the toolkit may still call the one that
    // fired after onNews returns, so they go only at a later Watch.
    std::vector<std::unique_ptr<Source>> m_ended;
    int m_firing; // onNews calls under way (a modal loop may nest them)
};

#endif // SCANNERWATCH_H
