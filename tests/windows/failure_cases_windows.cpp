// failure_cases_windows.cpp - the remedies of a failed scan on Windows:
// the adapter settings and Npcap's administrators-only mode, never a Linux
// command.
#include "devlink.h"
#include "failure_cases.h"

// Each row holds the kind of failure, the adapter's name and the full text expected for them. A
// name given in the second column has to appear again, letter for letter, inside the text; without
// an adapter it is empty. Neighbouring literals are joined into one string, so the blank at the
// end of a piece is part of the message.
const FailureCase kSystemFailureCases[] = {
    {SCAN_FAILURE_NO_ADAPTER, "",
     "no Ethernet adapter was found (loopback adapters are never used): connect the wired "
     "adapter and enable it in Network Connections (ncpa.cpl); 'ipconfig /all' shows the "
     "adapters Windows can see, and Npcap must have been installed after the adapter was "
     "added"},
    {SCAN_FAILURE_NO_IPV4, "\\Device\\NPF_{5A1E0001-0000-4000-8000-00000000000A}",
     "no Ethernet adapter has an IPv4 address "
     "(\\Device\\NPF_{5A1E0001-0000-4000-8000-00000000000A}): the devices need none, but the "
     "adapter does; give it one in the adapter's IPv4 properties in Network Connections "
     "(ncpa.cpl), for example a link-local one: 169.254.10.1, mask 255.255.0.0"},
    {SCAN_FAILURE_NO_PERMISSION, "\\Device\\NPF_{5A1E0001-0000-4000-8000-00000000000A}",
     "no permission to capture frames on \\Device\\NPF_{5A1E0001-0000-4000-8000-00000000000A}: "
     "Npcap was installed for administrators only: run the program as administrator, or "
     "install Npcap again without \"Restrict Npcap driver's access to Administrators only\""},
};
// Worked out from the array itself, so a row added above is counted without a second edit.
const size_t kSystemFailureCaseCount = sizeof kSystemFailureCases / sizeof kSystemFailureCases[0];
