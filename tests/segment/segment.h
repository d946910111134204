/*
 * segment.h - a private Ethernet segment for tests, built from network
 * namespaces, so that nothing a test sends reaches the machine's own
 * adapters.
 *
 * A Segment makes one "workstation" namespace and, per adapter, one
 * "device" namespace joined to it by a veth pair:
 *
 *     workstation namespace              device namespace (one per adapter)
 *     lo, zmeth0  <------- veth ------->  zmdev0   (zmifsim plays devices here)
 *         zmeth1  <------- veth ------->  zmdev0   (another namespace)
 *
 * Namespace names are <prefix>-<n>w and <prefix>-<n>d<i>, where the prefix
 * comes from ZM_NETNS_PREFIX (default "zmt<pid>") and n counts the Segments
 * of this process.  run-isolated sets the prefix and deletes every
 * namespace that starts with "<prefix>-" when the test program ends, even
 * after a crash.  IPv6 is switched off in every namespace made here, so the
 * segment carries only what the test sends.
 *
 * Needs root (CAP_SYS_ADMIN, CAP_NET_ADMIN, CAP_NET_RAW) and the ip tool.
 * Not thread-safe: use a Segment from one thread (the simulator readers are
 * internal).  Enter() moves only the calling thread.
 */
#ifndef ZM_TESTS_SEGMENT_H
#define ZM_TESTS_SEGMENT_H

#include <pcap/pcap.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace segment {

class Segment {
 public:
  // Makes the workstation namespace with lo up; check ok() afterwards.
  Segment();
  // Stops simulators, closes captures, leaves the workstation namespace
  // (when this thread entered it), deletes every namespace it made.
  ~Segment();
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;

  bool ok() const;                   // false once any step failed
  const std::string& error() const;  // the last failure, with the command's own words

  // One adapter = a veth pair between the workstation namespace and a new
  // device namespace.  ws_ipv4_cidr like "198.18.0.1/24" (broadcast set
  // from the prefix), or nullptr for none.  Both ends are brought up.
  // Returns the adapter index (0, 1, ...), -1 on failure.
  int AddAdapter(const char* ws_ipv4_cidr);
  // A namespace of its own joined to the workstation namespace by an IP
  // link: veth "zmlink<i>" (ws_cidr) there, "zmlink0" (peer_cidr) in the
  // new namespace, both up, lo up.  Another machine that reaches the
  // workstation by IP (the desk of a remote site).  Returns the new
  // namespace's name, "" on failure.
  std::string AddPeer(const char* ws_cidr, const char* peer_cidr);
  bool AddWsAddress(int adapter, const char* cidr);      // one more IPv4 entry
  bool AddWsIpv6Address(int adapter, const char* cidr);  // switches IPv6 on for that end
  bool SetWsLinkDown(int adapter);
  // The device end down: the workstation end stays up, with its address,
  // but loses its carrier, as an adapter does when its cable is pulled.
  bool SetDevLinkDown(int adapter);
  bool Ip(const std::string& args);  // `ip -n <ws-ns> <args>`, args split at blanks, no shell

  std::string WsNetns() const;
  std::string WsIfName(int adapter) const;   // "zmeth<i>" in the workstation namespace
  std::string DevNetns(int adapter) const;
  std::string DevIfName(int adapter) const;  // "zmdev0" in that device namespace
  // Deterministic: workstation end 02:00:00:00:01:<i>, device end 02:00:00:00:02:<i>.
  std::array<uint8_t, 6> WsMac(int adapter) const;
  std::array<uint8_t, 6> DevMac(int adapter) const;

  bool Enter();  // moves the calling thread into the workstation namespace
  bool Leave();  // moves it back to the namespace the process started in

  // Captures opened inside the given namespace (a socket keeps the
  // namespace it was made in): immediate mode, promiscuous, no filter, and
  // NON-BLOCKING, because on Linux a blocking pcap_next_ex waits for the
  // first frame however short its read time-out.  Read them with ReadFrame
  // below.  Owned by the Segment, closed in the destructor (or earlier by
  // CloseCapture); null on failure.
  pcap_t* OpenDeviceCapture(int adapter);
  pcap_t* OpenWsCapture(int adapter);
  void CloseCapture(pcap_t* capture);

  // Runs zmifsim inside the adapter's device namespace on its device
  // interface ("--interface zmdev0" comes first, then args) and waits up to
  // 5 seconds for its READY line.  Returns a sim id, -1 on failure (error()
  // then holds what the simulator wrote to standard error).
  int StartSim(int adapter, const std::vector<std::string>& args);
  // The same on the adapter's workstation end ("--interface zmeth<i>"), in
  // the workstation namespace: another program of the workstation that
  // sends on the adapter the library scans.
  int StartWsSim(int adapter, const std::vector<std::string>& args);
  std::vector<std::string> SimLines(int sim);       // standard output so far
  // From now on the simulator's standard output is read and let go, and
  // what was kept is forgotten: it writes a line per frame it sends (ten
  // thousand devices answering: about 4 MB a search), which a caller that
  // never reads them, such as a benchmark of its own memory, need not
  // hold.  SimLines and WaitForSimLine see nothing after it.
  void LetGoSimLines(int sim);
  std::vector<std::string> SimErrorLines(int sim);  // standard error so far
  // True once any line so far contains substring (count: that many lines).
  bool WaitForSimLine(int sim, const std::string& substring, int timeout_ms);
  bool WaitForSimLines(int sim, const std::string& substring, size_t count, int timeout_ms);
  void StopSim(int sim);          // SIGTERM, wait (SIGKILL after 3 seconds)
  int SimExitStatus(int sim);     // exit code, 128 + signal, or -1 while running
  void SetSimPath(const std::string& path);

  struct Sim;  // internal

 private:
  struct Adapter {
    std::string dev_ns;
    int dev_fd = -1;
    std::string ws_if;
    std::string dev_if;
    std::array<uint8_t, 6> ws_mac{};
    std::array<uint8_t, 6> dev_mac{};
  };

  bool Fail(const std::string& message);
  bool RunIp(const std::vector<std::string>& args);
  bool MakeNetns(const std::string& name, int* fd);
  bool ValidAdapter(int adapter) const;
  pcap_t* OpenCaptureIn(int netns_fd, const std::string& ifname);
  int StartSimIn(int netns_fd, const std::string& ifname, const std::vector<std::string>& args);
  Sim* FindSim(int sim);

  bool ok_ = true;
  std::string error_;
  std::string ws_ns_;
  int ws_fd_ = -1;
  bool entered_ = false;
  std::vector<std::string> made_netns_;
  std::vector<Adapter> adapters_;
  int peers_ = 0;
  std::vector<pcap_t*> captures_;
  std::vector<std::unique_ptr<Sim>> sims_;
  std::string sim_path_;
};

// Waits up to timeout_ms for the next frame on a non-blocking capture and
// copies it whole (the captured bytes) into *frame.  False on time-out or
// read error.
bool ReadFrame(pcap_t* capture, int timeout_ms, std::vector<uint8_t>* frame);

}  // namespace segment

#endif  // ZM_TESTS_SEGMENT_H
