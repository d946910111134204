// An independent dissector reads our frames as we mean them: built DISC and
// STUP frames are written to a capture file and decoded by tshark (Debian
// package tshark), which must see PPPoE Discovery PADI frames carrying the
// Service-Name "ZELMOR DISCOVERY MAC" and a Vendor-Specific tag of vendor
// 0x005a4c37 (5917751).  tshark only reads the file (-r); it never captures.
#include <gtest/gtest.h>

#include <pcap/pcap.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "frame.h"

namespace {

const uint8_t kAdapterMac[ETH_ALEN] = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};
const uint8_t kDeviceMac[ETH_ALEN] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
const uint8_t kBroadcastMac[ETH_ALEN] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// A capture file in the temporary folder, removed however the test ends.
struct TempCapture {
    std::string path;
    TempCapture()
    {
        const char *dir = getenv("TMPDIR");
        std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/zm_frame_XXXXXX.pcap";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        int fd = mkstemps(name.data(), 5);
        if (fd >= 0) {
            close(fd);
            path = name.data();
        }
    }
    ~TempCapture()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
};

bool write_capture(const std::string &path, const std::vector<const eth_packet *> &frames)
{
    pcap_t *dead = pcap_open_dead(DLT_EN10MB, 65535);
    if (!dead)
        return false;
    pcap_dumper_t *dumper = pcap_dump_open(dead, path.c_str());
    if (!dumper) {
        pcap_close(dead);
        return false;
    }
    for (const eth_packet *frame : frames) {
        struct pcap_pkthdr header;
        memset(&header, 0, sizeof header);
        header.caplen = (bpf_u_int32)frame->len;
        header.len = (bpf_u_int32)frame->len;
        pcap_dump(reinterpret_cast<u_char *>(dumper), &header,
                  reinterpret_cast<const u_char *>(frame));
    }
    pcap_dump_close(dumper);
    pcap_close(dead);
    return true;
}

// Runs a shell command; returns its standard output and exit status.
// Standard error is dropped: tshark warns there when run as root.
std::string run(const std::string &command, int *status)
{
    std::string out;
    FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, sep))
        parts.push_back(part);
    return parts;
}

TEST(FrameTshark, DecodesDiscAndStupAsPppoeDiscoveryPadi)
{
    int status = 0;
    run("command -v tshark", &status);
    ASSERT_EQ(0, status) << "tshark not found: install the Debian package tshark";

    disc_payload disc;
    memset(&disc, 0, sizeof disc);
    memcpy(disc.code, "DISC", 4);
    eth_packet disc_frame;
    memset(&disc_frame, 0, sizeof disc_frame);
    ASSERT_EQ(0, build_request_frame(&disc_frame, kAdapterMac, kBroadcastMac, &disc));

    disc_payload stup;
    memset(&stup, 0, sizeof stup);
    memcpy(stup.code, "STUP", 4);
    memcpy(stup.mac, kDeviceMac, ETH_ALEN);
    stup.serial = 0x0012abcdu;
    memcpy(stup.product, "VEXTRA-CAM4", 11);
    disc_flags_set(&stup, 1);
    stup.netmask = 0xffffff00u;
    stup.broadcast = 0xffu;
    eth_packet stup_frame;
    memset(&stup_frame, 0, sizeof stup_frame);
    ASSERT_EQ(0, build_request_frame(&stup_frame, kAdapterMac, stup.mac, &stup));

    TempCapture capture;
    ASSERT_FALSE(capture.path.empty());
    ASSERT_TRUE(write_capture(capture.path, {&disc_frame, &stup_frame}));

    std::string out = run("tshark -n -r '" + capture.path +
                              "' -T fields -E separator=/t -E occurrence=a"
                              " -e frame.protocols -e eth.dst -e eth.src -e pppoe.version"
                              " -e pppoe.type -e pppoe.code -e pppoe.session_id"
                              " -e pppoe.payload_length -e pppoed.tags.service_name"
                              " -e pppoed.tags.vendor_id -e pppoed.tags.vendor_unspecified"
                              " -e _ws.malformed",
                          &status);
    ASSERT_EQ(0, status) << out;

    std::vector<std::string> lines = split(out, '\n');
    ASSERT_EQ(2u, lines.size()) << out;
    const char *expected_dst[2] = {"ff:ff:ff:ff:ff:ff", "00:1a:2b:3c:4d:5e"};
    // The vendor data behind the identifier, as tshark prints it in hex.
    const char *expected_data[2] = {
        "44495343" "000000000000" "00000000" "00000000000000000000000000000000"
        "00000000" "00000000" "00000000" "00000000",
        "53545550" "001a2b3c4d5e" "0012abcd" "5645585452412d43414d34" "0000000000"
        "01000000" "00000000" "ffffff00" "000000ff",
    };
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i == 0 ? "DISC" : "STUP");
        std::vector<std::string> f = split(lines[i], '\t');
        f.resize(13);
        EXPECT_EQ(0u, f[0].rfind("eth:ethertype:pppoed", 0)) << f[0];
        EXPECT_EQ(expected_dst[i], f[1]);
        EXPECT_EQ("02:00:5e:10:20:30", f[2]);
        EXPECT_EQ("1", f[3]);
        EXPECT_EQ("1", f[4]);
        EXPECT_EQ("0x09", f[5]); // PADI
        EXPECT_EQ("0x0000", f[6]);
        EXPECT_EQ("78", f[7]);
        EXPECT_EQ(ZELMOR_SERVICE_NAME, f[8]);
        EXPECT_EQ("5917751", f[9]); // 0x005a4c37, printed in decimal
        EXPECT_EQ(expected_data[i], f[10]);
        EXPECT_EQ("", f[11]) << "tshark found the frame malformed";
    }

    // The verbose tree names the message and the tags in words.
    std::string tree = run("tshark -n -r '" + capture.path + "' -V", &status);
    ASSERT_EQ(0, status);
    EXPECT_NE(std::string::npos, tree.find("Active Discovery Initiation (PADI)")) << tree;
    EXPECT_NE(std::string::npos, tree.find("Service-Name: ZELMOR DISCOVERY MAC")) << tree;
    EXPECT_NE(std::string::npos, tree.find("Vendor id: 5917751")) << tree;
}

} // namespace
