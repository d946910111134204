// windowtexts.h - every text the window says in its own words, in one
// place: labels, tooltips, menu entries, the progress and result lines,
// the boxes.  Translation marks them here in one pass: each of the
// window's own texts is wrapped in ZM_TEXT, the keyword a catalogue
// extractor is given (xgettext --keyword=ZM_TEXT).  The texts the original
// program shows ("No products found on network!", "View Log", ...) are
// kept word for word below, apart and unmarked: scripts and manuals quote
// them.  Texts with % fields are printf formats, filled by TextF.
//
// Changing a text of the window: change it here, nowhere else.
#ifndef WINDOW_LOGIC_WINDOWTEXTS_H
#define WINDOW_LOGIC_WINDOWTEXTS_H

#include <string>

// Marks a text for translation; today it is the text itself.
#define ZM_TEXT(text) text

namespace wintext {

// ---- The original program's words: kept as they are, never translated ----
inline constexpr char kFilterGroup[] = "Filter";
inline constexpr char kProductLabel[] = "Product :";
inline constexpr char kSerialLabel[] = "Serial :";
inline constexpr char kMacLabel[] = "MAC Address :";
inline constexpr char kListGroup[] = "Products List";
inline constexpr char kViewLog[] = "View Log";
inline constexpr char kNothingFound[] = "No products found on network!";
inline constexpr char kNothingPassesFilter[] = "No products found on network with this filter!";
inline constexpr char kSetupFailed[] = "Failed to set new IP settings !";
inline constexpr char kIpConfiguration[] = "IP Configuration";
inline constexpr char kDhcpLabel[] = "DHCP :";
inline constexpr char kIpLabel[] = "IP v4 :";
inline constexpr char kMaskLabel[] = "Mask :";
inline constexpr char kNo[] = "No";
inline constexpr char kYes[] = "Yes";
inline constexpr char kInvalidIp[] = "Invalid Ip V4";
inline constexpr char kInvalidMask[] = "Invalid Mask";
inline constexpr char kOk[] = "Ok";
inline constexpr char kLogTitle[] = "Log";

// ---- The main window ----
inline constexpr char kSegmentLabel[] = ZM_TEXT("&Segment :");
inline constexpr char kSegmentTip[] =
    ZM_TEXT("Where to search: this computer's adapters, or those of a host reached with ssh, "
            "written [USER@]HOST[:PORT]");
inline constexpr char kExportButton[] = ZM_TEXT("Export...");
inline constexpr char kExportTip[] = ZM_TEXT("Save the listed devices as CSV or JSON");
inline constexpr char kUndoButton[] = ZM_TEXT("&Undo");
inline constexpr char kSearchTip[] = ZM_TEXT("Search the segment for devices (F5)");
inline constexpr char kStopTip[] = ZM_TEXT("Stop the search, keeping what it found (Escape)");
inline constexpr char kEditTip[] = ZM_TEXT("Give the selected devices new IP settings (Ctrl+E)");
inline constexpr char kMenuEdit[] = ZM_TEXT("&Edit...\tCtrl+E");
inline constexpr char kMenuCopy[] = ZM_TEXT("&Copy\tCtrl+C");
inline constexpr char kMenuCopyMac[] = ZM_TEXT("Copy &MAC");
inline constexpr char kMenuCopyIp[] = ZM_TEXT("Copy &IP");
inline constexpr char kExportTitle[] = ZM_TEXT("Export the device list");
inline constexpr char kExportFileName[] = "zmifsetup-devices.csv";
inline constexpr char kClipboardBusy[] = ZM_TEXT("The clipboard could not be opened.");
inline constexpr char kExportFailed[] = ZM_TEXT("The device list could not be written to %s (%s).");
inline constexpr char kExported[] = ZM_TEXT("Exported %ld devices to %s");
inline constexpr char kSegmentChosen[] = ZM_TEXT("Segment: %s; the next search goes there");

inline constexpr char kCaptureRightsHeld[] =
    ZM_TEXT("This window holds capture rights itself, %s, and so would any module the toolkit "
            "loads into it: rights go to the agent only. Run the window as an ordinary user, not "
            "as root; 'sudo zmifsetup-capture-rights grant' takes rights off the window and "
            "gives them to its agent.");

// ---- The Segment box ----
inline constexpr char kThisComputer[] = ZM_TEXT("This computer");
inline constexpr char kNotAHost[] =
    ZM_TEXT("The segment %s is not a host to reach through ssh.\n\n"
            "Write it as [USER@]HOST[:PORT], for example admin@site1.example.net:2222: a user "
            "name and '@' only when it is not your own, a host name of letters, digits, '.', "
            "'-' and '_' (or an IPv6 address in brackets), and ':' with a port from 1 to 65535 "
            "only when it is not 22. Choose \"%s\" for the adapters of this computer.");

// ---- The IP dialog and the checks before a set-up ----
inline constexpr char kDeviceSerial[] = ZM_TEXT("Serial %s");
inline constexpr char kDeviceProductSerial[] = ZM_TEXT("%s, serial %s");
inline constexpr char kDeviceMac[] = ZM_TEXT("\nMAC %s");
inline constexpr char kAnsweredOn[] = ZM_TEXT("answered on ");
inline constexpr char kSendAnyway[] = ZM_TEXT("Send the new settings all the same?");
inline constexpr char kSentAnyway[] = ZM_TEXT("Sending all the same, as chosen: %s");
inline constexpr char kNotChecked[] =
    ZM_TEXT("The new settings could not be checked, so they were not sent.");
inline constexpr char kCannotBeSent[] = ZM_TEXT("The new settings cannot be sent.");

// ---- The batch dialog ----
inline constexpr char kBatchTitle[] = ZM_TEXT("IP Configuration - %d devices");
inline constexpr char kDhcpForAll[] = ZM_TEXT("DHCP for all");
inline constexpr char kStaticInOrder[] = ZM_TEXT("Static addresses, in the list's order");
inline constexpr char kFirstIpLabel[] = ZM_TEXT("First IP v4 :");
inline constexpr char kNewSettingsGroup[] = ZM_TEXT("New settings");
inline constexpr char kColumnProduct[] = ZM_TEXT("Product");
inline constexpr char kColumnSerial[] = ZM_TEXT("Serial");
inline constexpr char kColumnMac[] = ZM_TEXT("MAC Address");
inline constexpr char kColumnNewIp[] = ZM_TEXT("New IP v4");
inline constexpr char kColumnNowIp[] = ZM_TEXT("IP v4 now");

// ---- The progress and result lines ----
inline constexpr char kOneDevice[] = ZM_TEXT("device");
inline constexpr char kDevices[] = ZM_TEXT("devices");
inline constexpr char kOneAdapter[] = ZM_TEXT("adapter");
inline constexpr char kAdapters[] = ZM_TEXT("adapters");
inline constexpr char kScanProgress[] = ZM_TEXT("Searching: %d %s found, %d s left");
inline constexpr char kShownCount[] = ZM_TEXT("%d found, %d shown");
inline constexpr char kFilteredScanProgress[] = ZM_TEXT("Searching: %s, %d s left");
inline constexpr char kSearchResult[] = ZM_TEXT("%d %s on %d %s, %lld.%lld s");
inline constexpr char kSettleProgress[] =
    ZM_TEXT("Waiting for %s %s to take its new settings: %d s");
inline constexpr char kBatchSettleProgress[] =
    ZM_TEXT("Waiting for %d devices to take their new settings: %d s");

inline constexpr char kLateAnswers[] = ZM_TEXT("%s; %d late, listed last");
inline constexpr char kOneLateAnswer[] = ZM_TEXT("%s; 1 late, listed last");

// ---- Undo ----
inline constexpr char kUndoOneTip[] = ZM_TEXT("Give %s back %s (Ctrl+Z)");
inline constexpr char kUndoManyTip[] = ZM_TEXT("Give %d devices back their settings from before (Ctrl+Z)");
inline constexpr char kUndoNothingTip[] = ZM_TEXT("Nothing to undo: no device was changed yet");
inline constexpr char kSentLog[] = ZM_TEXT("Sent to %s: %s");

// ---- A search that failed or found nothing ----
inline constexpr char kNeedsNpcap[] =
    ZM_TEXT("Searching needs Npcap, the capture driver for Windows, and it is not installed.");
inline constexpr char kCouldNotStart[] = ZM_TEXT("The search could not start.");
inline constexpr char kEndedEarly[] = ZM_TEXT("The search ended early.");
inline constexpr char kNoCaptureRight[] =
    ZM_TEXT("An Ethernet adapter was found, but the search may not capture on it.");
inline constexpr char kCaptureFailed[] =
    ZM_TEXT("An Ethernet adapter was found, but capturing on it failed.");
inline constexpr char kAdaptersUnread[] = ZM_TEXT("The list of adapters could not be read.");
inline constexpr char kNoAdapter[] = ZM_TEXT("No usable Ethernet adapter was found.");
inline constexpr char kScanFailed[] = ZM_TEXT("The scan failed.");
inline constexpr char kLikelyCauses[] =
    ZM_TEXT("Likely causes: a cable that is unplugged or broken, a switch or device that is "
            "switched off, or an adapter that is switched off.");

// ---- Several devices at once, and Undo ----
inline constexpr char kRangeUnknown[] = ZM_TEXT("The addresses could not be worked out.");
inline constexpr char kBatchSet[] = ZM_TEXT("%d of %d devices set.");
inline constexpr char kNotConfirmed[] = ZM_TEXT("Not confirmed:");
inline constexpr char kNotSent[] = ZM_TEXT("%d could not be sent (see the log).");

} // namespace wintext

// A text of the window with its % fields filled, as printf fills them.
std::string TextF(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#endif // WINDOW_LOGIC_WINDOWTEXTS_H
