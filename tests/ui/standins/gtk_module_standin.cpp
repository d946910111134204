// gtk_module_standin - a stand-in for the code any user may have GTK load
// into the window: named in GTK_MODULES, it appends the capabilities it
// holds to the file named by ZM_MODULE_REPORT, once when the toolkit loads
// it ("init CapEff=... CapPrm=...") and once a second later, with the
// window up ("later ..."), and then ends the program.
//
// It links nothing: the GLib function it calls is the window's own.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>

extern "C" {
typedef int (*GSourceFunc)(void *data);
unsigned int g_timeout_add(unsigned int interval, GSourceFunc function, void *data);
void gtk_module_init(int *argc, char ***argv);
}

namespace {

std::string StatusLine(const std::string &name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, name.size(), name) == 0)
            return line.substr(line.find_first_not_of(" \t", name.size()));
    return "?";
}

void Report(const char *when)
{
    const char *path = getenv("ZM_MODULE_REPORT");
    if (path == nullptr)
        return;
    const std::string line = std::string(when) + " CapEff=" + StatusLine("CapEff:") +
                             " CapPrm=" + StatusLine("CapPrm:") + "\n";
    int fd = open(path, O_WRONLY | O_APPEND);
    if (fd < 0)
        return;
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

int ReportAndEnd(void *)
{
    Report("later");
    _exit(0);
}

} // namespace

void gtk_module_init(int *, char ***)
{
    Report("init");
    g_timeout_add(1000, ReportAndEnd, nullptr);
}
