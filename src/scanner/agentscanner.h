// agentscanner.h - the scanner seam through zmifsetup-agent (Linux): the
// agent, started at the first search from the program's own folder, holds
// the capture right and does every scan, check and set-up; the calling
// process never opens a capture.
//
// The agent is reached through zmagent::AgentSession, the session zmifctl
// uses too: it checks and bounds everything the agent sends, sends again a
// request refused for the rate, and ends an agent that stays silent; this
// class turns its events into the seam's answers and words them for the
// window.
//
// The live search reads the agent's events without waiting: each Step
// takes what the agent has written so far (the session's stepping face).  The calls that must answer
// at once (Begin, Cancel, CheckSetup, Configure, and PollLateAnswer for
// the answer of its poll) wait for the agent, each a bounded time, about
// as long as the library takes in the window's own process on Windows;
// Begin and PollLateAnswer do not wait for an agent on another machine
// (a later Step or poll takes its answer), so that the connection's round
// trip never holds up the caller's event loop.
// An agent that cannot be started, ends or stops answering ends the scan
// with a failure that says so (SCAN_FAILURE_AGENT_START, _LOST); one that
// stops answering is killed; the next Begin starts a new one.
//
// Given a remote host, the agent is the one on that host, started there
// through ssh (zmagent::AgentClient::StartThroughSsh): the same scans,
// checks and set-ups, on that host's segments.  What ssh and the remote
// end say when the connection cannot be made or is lost becomes the
// failure's text (FailureText), which names the host and ssh's own line.
#ifndef AGENTSCANNER_H
#define AGENTSCANNER_H

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "agentsession.h"
#include "devicescanner.h"

class AgentScanner : public DeviceScanner
{
public:
    // programDir: the folder of the program's executable, where the agent
    // is looked for (zmagent::AgentClient::FindAgent); log: where notes go;
    // remoteHost: "[USER@]HOST[:PORT]" to reach the agent on that host
    // through ssh, "" for the agent of this computer.
    AgentScanner(const std::string &programDir, ScannerLog log,
                 const std::string &remoteHost = std::string());
    ~AgentScanner() override;

    bool Begin() override;
    int Step(int maxWaitMs, FoundDevice *found) override;
    int EventDescriptor() const override;
    void Cancel() override;
    void GetStatus(scan_status *status) override;
    bool PollLateAnswer(FoundDevice *found) override;
    int CheckSetup(const device_info &request, setup_check *check) override;
    bool Configure(const device_info &request, bool despiteFindings) override;
    int CheckSetupBatch(const std::vector<device_info> &requests,
                        std::vector<setup_check> *checks) override;
    int ConfigureBatch(const std::vector<device_info> &requests, bool despiteFindings,
                       std::vector<setup_check> *checks, std::vector<bool> *sent) override;
    void Close() override;
    std::string FailureText(const scan_status &status) override;
    std::string LinkText() override;

    // The running agent's process id (through ssh: ssh's); -1 when none runs.
    pid_t AgentPid() const;
    // "[USER@]HOST[:PORT]" of the host whose agent is used; "" for this
    // computer's.
    const std::string &RemoteHost() const { return m_remoteHost; }

private:
    using Clock = std::chrono::steady_clock;

    void Note(ScannerNote note, const std::string &text);
    bool StartAgent();
    bool StartRemoteAgent();
    bool AgentHeard() const;
    std::string LocateAgent();
    void SendScan();
    bool TakeEvents();
    void TakeStepEvents();
    void Dispatch(const zmagent::Event &event);
    void OnScanEnd(const zmagent::Event &event);
    std::string RightsRemedy() const;
    void OnAgentEnded(const std::string &how);
    void OnScanError(const zmagent::Event &event);
    void OnSessionEnded(const std::string &line);
    bool WaitFor(const std::function<bool()> &done, int limitMs);
    bool Ask(const std::function<int64_t()> &send, zmagent::Event *answer);
    bool AskBatch(const std::function<int64_t()> &send, size_t count, zmagent::Event *answer);
    bool BatchSizeAllowed(size_t count);
    void EndStuckAgent();
    void FailScan(int failure, const std::string &cause);
    void ForgetScan();

    zmagent::AgentSession m_agent;
    ScannerLog m_log;
    std::string m_programDir;
    std::string m_remoteHost; // "" for this computer
    std::string m_agentPath;  // of the agent started last ("PATH on HOST" through ssh)

    // The scan: its request, whether it still runs, whether the agent has
    // answered it yet, and its devices not yet stepped.
    int64_t m_scanId;
    bool m_scanning;
    bool m_scanAnswered;
    int m_scanDevices; // the scan's devices handed over by Step so far
    scan_status m_status;
    std::string m_failureCause; // the failed scan's cause, in the agent's or the window's words
    std::string m_linkText;     // the scan's adapters without link, in the agent's words
    std::deque<FoundDevice> m_found;

    // Late answers taken by polls (and devices a cancel left unstepped).
    int64_t m_pollId; // the poll awaiting its end; 0 when none
    std::deque<FoundDevice> m_late;

    // The request whose answer Ask awaits, and for a batch the checks of
    // its records as they arrive.
    int64_t m_awaitedId;
    bool m_answered;
    zmagent::Event m_answer;
    std::vector<setup_check> m_batchChecks;
};

#endif // AGENTSCANNER_H
