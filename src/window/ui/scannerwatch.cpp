// scannerwatch.cpp - the scanner's descriptor in the toolkit's loop.
#include "ui/scannerwatch.h"

#include <wx/evtloop.h>
#if wxUSE_EVENTLOOP_SOURCE
#include <wx/evtloopsrc.h>
#endif

#if wxUSE_EVENTLOOP_SOURCE

// The loop's watch of one descriptor, and its handler.  An ended output
// (a hang-up) wakes the loop as readable data does: both are news, and a
// watch that took no notice of a hang-up would have the loop spin.
struct ScannerWatch::Source : public wxEventLoopSourceHandler {
    Source(int fd, std::function<void()> fire)
        : onFire(std::move(fire)),
          source(wxEventLoopBase::AddSourceForFD(
              fd, this, wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION))
    {
    }
    ~Source() override
    {
        End();
    }
    bool Watching() const
    {
        return source != nullptr;
    }
    // The loop watches no more; the handler stays, silent.
    void End()
    {
        delete source;
        source = nullptr;
    }
    void OnReadWaiting() override
    {
        if (source != nullptr)
            onFire();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override
    {
        OnReadWaiting();
    }

    std::function<void()> onFire;
    wxEventLoopSource *source; // null once ended, or when the loop could not watch
};

#else

struct ScannerWatch::Source {
    Source(int, std::function<void()>) {}
    bool Watching() const
    {
        return false;
    }
    void End() {}
};

#endif

ScannerWatch::ScannerWatch(std::function<void()> onNews)
    : m_onNews(std::move(onNews)), m_fd(-1), m_firing(0)
{
}

ScannerWatch::~ScannerWatch() = default;

void ScannerWatch::Watch(int fd)
{
    if (m_firing == 0)
        m_ended.clear();
    if (fd == m_fd)
        return;
    if (m_source) {
        m_source->End();
        m_ended.push_back(std::move(m_source));
    }
    m_fd = -1;
    if (fd < 0)
        return;
    std::unique_ptr<Source> source(new Source(fd, [this] {
        m_firing++;
        m_onNews();
        m_firing--;
    }));
    if (!source->Watching())
        return; // nothing watched: the window steps on its timer
    m_source = std::move(source);
    m_fd = fd;
}
