// standin_client.h - the Windows tests' handle on the stand-in capture
// driver (standin/standin.h): Packet.dll loaded from Npcap's folder, the
// very module the library loads, and its scripting functions.
#ifndef TESTS_WINDOWS_STANDIN_CLIENT_H
#define TESTS_WINDOWS_STANDIN_CLIENT_H

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "standin.h"

namespace wintest {

// <System32>\Npcap\<file>.
inline std::wstring NpcapPath(const wchar_t *file)
{
    wchar_t system[MAX_PATH];
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // On success the call returns the length without the terminator; when the buffer is too small
    // it returns the size needed instead, so a value of MAX_PATH or more means the buffer holds no
    // usable path.
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return std::wstring(system) + L"\\Npcap\\" + file;
}

// The file a loaded module came from; empty when it is not loaded.
inline std::wstring ModulePath(const wchar_t *name)
{
    // Looks among the modules already in the process and loads nothing, so a test can ask without
    // changing the answer.
    HMODULE module = GetModuleHandleW(name);
    wchar_t path[MAX_PATH];
    if (module == nullptr || GetModuleFileNameW(module, path, MAX_PATH) == 0)
        return std::wstring();
    return path;
}

// For messages and comparisons in plain ASCII: each UTF-16 unit from 0x80 up becomes one '?', so a
// surrogate pair gives two.
inline std::string Narrow(const std::wstring &text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// The pointer types come from standin.h by decltype, so a changed signature there reaches the
// callers at compile time. The pointers are null until Load fills them in order; when it fails,
// those after the failing one stay null. The modules are not freed here, which keeps the pointers
// valid.
struct StandIn {
    decltype(&standin_reset) reset = nullptr;
    decltype(&standin_add_adapter) add_adapter = nullptr;
    decltype(&standin_add_device) add_device = nullptr;
    decltype(&standin_inject) inject = nullptr;
    decltype(&standin_sent_count) sent_count = nullptr;
    decltype(&standin_sent_frame) sent_frame = nullptr;
    decltype(&standin_read_capture_state) read_capture_state = nullptr;
    decltype(&standin_open_handles) open_handles = nullptr;

    // Loads the stand-ins; false with *error when Npcap's folder holds
    // anything else, which must never be scanned with.
    bool Load(std::string *error)
    {
        const std::wstring wpcap_path = NpcapPath(L"wpcap.dll");
        HMODULE wpcap = LoadLibraryExW(wpcap_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (wpcap == nullptr || GetProcAddress(wpcap, "standin_wpcap") == nullptr) {
            *error = Narrow(wpcap_path) + " is not the stand-in (error " +
                     std::to_string(GetLastError()) + "): no test may scan with it";
            return false;
        }
        const std::wstring path = NpcapPath(L"Packet.dll");
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module == nullptr) {
            *error = Narrow(path) + " could not be loaded (error " +
                     std::to_string(GetLastError()) + ")";
            return false;
        }
// The field's name is also the end of the export's name: reset is looked up as standin_reset. The
// return leaves Load itself, and the step through void (*)(void) lets the FARPROC be cast to
// another function type without a compiler warning.
#define STANDIN_RESOLVE(field)                                                           \
    field = reinterpret_cast<decltype(field)>(                                           \
        reinterpret_cast<void (*)(void)>(GetProcAddress(module, "standin_" #field)));    \
    if (field == nullptr) {                                                              \
        *error = Narrow(path) + " is no stand-in: it lacks standin_" #field;             \
        return false;                                                                    \
    }
        STANDIN_RESOLVE(reset)
        STANDIN_RESOLVE(add_adapter)
        STANDIN_RESOLVE(add_device)
        STANDIN_RESOLVE(inject)
        STANDIN_RESOLVE(sent_count)
        STANDIN_RESOLVE(sent_frame)
        STANDIN_RESOLVE(read_capture_state)
        STANDIN_RESOLVE(open_handles)
#undef STANDIN_RESOLVE
        return true;
    }
};

} // namespace wintest

#endif
