// failure_cases_linux.cpp - the remedies of a failed scan on Linux: the
// ip command and the capture-rights helper.
#include "devlink.h"
#include "failure_cases.h"

// Pairs three failure codes with the adapter names they carry and the exact sentence expected, so
// a change of wording or punctuation in the program has to be repeated here. In the second row the
// whole detail "eth1, eth0" stands in the brackets, but the command names just the first, eth1.
const FailureCase kSystemFailureCases[] = {
    {SCAN_FAILURE_NO_ADAPTER, "",
     "no Ethernet adapter was found (loopback adapters are never used): connect the wired "
     "adapter and bring it up; 'ip -br link' shows the adapters the program can see"},
    {SCAN_FAILURE_NO_IPV4, "eth1, eth0",
     "no Ethernet adapter has an IPv4 address (eth1, eth0): the devices need none, but the "
     "adapter does; give it one, for example a link-local one: "
     "sudo ip address add 169.254.10.1/16 broadcast + dev eth1"},
    {SCAN_FAILURE_NO_PERMISSION, "enp3s0",
     "no permission to capture frames on enp3s0: give the program the capture rights with "
     "'sudo zmifsetup-capture-rights grant', or run it as root"},
};
// Counted here because the header declares the array without a size, which leaves sizeof unusable
// elsewhere.
const size_t kSystemFailureCaseCount = sizeof kSystemFailureCases / sizeof kSystemFailureCases[0];
