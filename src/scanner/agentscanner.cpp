// agentscanner.cpp - scans, checks and set-ups relayed to zmifsetup-agent
// through the agent session, which does all the talking and checking
// (lines, parsing, limits, resending, never blocking); this file turns
// the agent's events into the seam's answers and words what can go wrong
// with the agent itself.
#include "agentscanner.h"

#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

using zmagent::AgentClient;
using zmagent::AgentSession;
using zmagent::Event;
using zmagent::EventKind;

namespace {

// The window's log shows the library's messages up to details (level 2);
// the agent forwards the same.
const int kAgentLogLevel = 2;
// The library's quiet period (the scan asks for no other), shown until
// the agent's first progress and from each device on until the next.
const int kDefaultQuietMs = 5000;
// How long Begin waits for the agent to begin the scan (or say it could
// not): as long as the library takes to open the adapters, and the
// agent's start at the first search.  Later, Step sees the answer.
const int kBeginWaitMs = 1000;
// How long a check, a set-up or a cancel may take the agent.
const int kAnswerWaitMs = 3000;
// How long a tick of the late-answer timer waits for its poll's answer;
// a later tick takes an answer that comes later.  Not at all for an agent
// on another machine: the connection's round trip would be the caller's
// loop standing still every tick.
const int kPollWaitMs = 200;
// A running scan reports its progress four times a second: this long
// without a word, the agent is stuck (the session ends it).
const int kSilenceLimitMs = 5000;
// The longest single wait inside a bounded wait.
const int kWaitSliceMs = 10;
// The longest TakeEvents goes on pumping the agent's output.
const int kTakeSliceMs = 5;

zmagent::SessionLimits WindowLimits()
{
    zmagent::SessionLimits limits;
    limits.silence_ms = kSilenceLimitMs;
    return limits;
}

int MsSince(std::chrono::steady_clock::time_point from)
{
    return (int)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - from)
        .count();
}

// The path made absolute, with "." and ".." taken out as written (links
// are not followed): how the user would type it.
std::string Normalized(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

bool Exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The client says "the agent ended (killed by signal 9)": how it ended.
std::string HowItEnded(const std::string &message)
{
    const std::string prefix = "the agent ";
    return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size())
                                                          : message;
}

FoundDevice Found(const Event &event)
{
    FoundDevice found;
    found.device = event.device;
    found.adapter = event.adapter;
    return found;
}

} // namespace

AgentScanner::AgentScanner(const std::string &programDir, ScannerLog log,
                           const std::string &remoteHost)
    : m_agent(WindowLimits()),
      m_log(std::move(log)),
      m_programDir(programDir),
      m_remoteHost(remoteHost),
      m_scanId(0),
      m_scanning(false),
      m_scanAnswered(false),
      m_scanDevices(0),
      m_pollId(0),
      m_awaitedId(0),
      m_answered(false)
{
    memset(&m_status, 0, sizeof m_status);
}

AgentScanner::~AgentScanner()
{
    Close();
}

pid_t AgentScanner::AgentPid() const
{
    return m_agent.Running() ? m_agent.Pid() : -1;
}

void AgentScanner::Note(ScannerNote note, const std::string &text)
{
    if (m_log)
        m_log(note, text);
}

// ---- Starting the agent ----------------------------------------------------------------

// The agent's path; "" with the scan failed when there is none it may run.
std::string AgentScanner::LocateAgent()
{
    const std::string found = AgentClient::FindAgent(m_programDir);
    if (!found.empty())
        return found;
    const std::string beside = m_programDir + "/" + zmagent::kAgentName;
    const std::string installed = Normalized(AgentClient::InstalledPath(m_programDir));
    for (const std::string &path : {beside, installed}) {
        if (Exists(path)) {
            FailScan(SCAN_FAILURE_AGENT_START,
                     "this user may not run the search agent " + path +
                         ": if its capture rights were given to one group only "
                         "('sudo zmifsetup-capture-rights grant --group GROUP'), join that "
                         "group, or grant them to everyone with "
                         "'sudo zmifsetup-capture-rights grant'");
            return std::string();
        }
    }
    FailScan(SCAN_FAILURE_AGENT_START,
             "the search agent is missing (neither " + beside + " nor " + installed +
                 " exists): reinstall the zmifsetup package, then give the agent the capture "
                 "rights with 'sudo zmifsetup-capture-rights grant'");
    return std::string();
}

bool AgentScanner::StartAgent()
{
    if (!m_remoteHost.empty())
        return StartRemoteAgent();
    const std::string path = LocateAgent();
    if (path.empty())
        return false;
    if (!m_agent.Start(path)) {
        FailScan(SCAN_FAILURE_AGENT_START, "the search agent could not be started (" +
                                               m_agent.Error() +
                                               "): reinstall the zmifsetup package");
        return false;
    }
    m_agentPath = path;
    Note(ScannerNote::Detail, "Started the search agent " + path + " (process " +
                                  std::to_string((int)m_agent.Pid()) + ")");
    m_agent.SetLogLevel(kAgentLogLevel);
    return true;
}

// The agent of the remote host, through ssh.  The client waits for its
// announcement before it sends the requests queued meanwhile.
bool AgentScanner::StartRemoteAgent()
{
    zmagent::SshRoute route;
    std::string error;
    if (!zmagent::MakeSshRoute(m_remoteHost, std::string(), std::string(), &route, &error)) {
        FailScan(SCAN_FAILURE_AGENT_START, error);
        return false;
    }
    if (!m_agent.StartThroughSsh(route)) {
        FailScan(SCAN_FAILURE_AGENT_START, m_agent.Error());
        return false;
    }
    m_agentPath = route.agent_path + " on " + zmagent::RouteLabel(route);
    std::string command;
    for (const std::string &word : zmagent::SshArgv(route))
        command += (command.empty() ? "" : " ") + word;
    Note(ScannerNote::Detail, "Started the search agent " + m_agentPath + " through ssh ("
                                  + zmagent::ShownRemoteText(command, 400) + ", process "
                                  + std::to_string((int)m_agent.Pid()) + ")");
    m_agent.SetLogLevel(kAgentLogLevel);
    return true;
}

// Whether the agent has spoken at all: one on another machine has until
// its announcement is due (the client ends it then), since ssh's connection
// and login come first.
bool AgentScanner::AgentHeard() const
{
    return !m_agent.Remote() || m_agent.Announced();
}

// ---- Reading the agent -------------------------------------------------------------------

// Everything the agent has written so far, without waiting: what one pump
// takes (at most kMaxReadPerPump).  False when no event came.
bool AgentScanner::TakeEvents()
{
    m_agent.Step(); // nothing when no agent runs; what it left is still taken
    bool took = false;
    for (const std::string &line : m_agent.TakeRemoteErrorLines())
        Note(ScannerNote::Detail, "ssh (" + m_agentPath + "): " + line);
    Event event;
    while (m_agent.Next(&event)) {
        took = true;
        Dispatch(event);
    }
    return took;
}

// A step's events: a scan's devices come among many more lines of log, so
// pumps follow each other until a device is found, nothing more came, or
// a slice of time is used up; the window keeps up with the agent without
// staying here for long.
void AgentScanner::TakeStepEvents()
{
    const Clock::time_point start = Clock::now();
    while (TakeEvents() && m_found.empty() && m_scanning && MsSince(start) < kTakeSliceMs) {
    }
}

void AgentScanner::Dispatch(const Event &event)
{
    switch (event.kind) {
    case EventKind::kLog:
        // Into the library's sink, as the library's own messages go.
        log_message(event.level, "%s", event.text.c_str());
        break;
    case EventKind::kDevice:
        if (event.id == m_scanId)
            (m_scanning ? m_found : m_late).push_back(Found(event));
        break;
    case EventKind::kProgress:
        if (event.id == m_scanId && m_scanning) {
            m_scanAnswered = true;
            m_status.state = SCAN_RUNNING;
            m_status.found = std::max(event.status.found, m_scanDevices);
            m_status.ms_left = event.status.ms_left;
        }
        break;
    case EventKind::kScanEnd:
        if (event.id == m_scanId && m_scanning)
            OnScanEnd(event);
        break;
    case EventKind::kLate:
        if (event.id == m_pollId)
            m_late.push_back(Found(event));
        break;
    case EventKind::kPolled:
        if (event.id == m_pollId)
            m_pollId = 0;
        break;
    case EventKind::kError:
        if (event.has_id && event.id == m_awaitedId && m_awaitedId != 0) {
            m_answer = event;
            m_answered = true;
        } else if (event.has_id && event.id == m_scanId && m_scanning) {
            OnScanError(event);
        } else if (event.has_id && event.id == m_pollId) {
            m_pollId = 0; // the next tick polls again
        } else {
            Note(ScannerNote::Detail,
                 "The search agent refused a request (" + event.reason + "): " + event.message);
        }
        break;
    case EventKind::kBatchCheck:
        if (event.id == m_awaitedId && m_awaitedId != 0 && event.index >= 0
            && (size_t)event.index < m_batchChecks.size())
            m_batchChecks[event.index] = event.check;
        break;
    case EventKind::kCheck:
    case EventKind::kConfigured:
    case EventKind::kBatchEnd:
        if (event.id == m_awaitedId && m_awaitedId != 0) {
            m_answer = event;
            m_answered = true;
        }
        break;
    case EventKind::kInvalid:
        Note(ScannerNote::Error,
             "The search agent wrote what the window cannot read: " + event.message);
        break;
    case EventKind::kGone:
        if (m_agent.Breached())
            OnSessionEnded(event.message);
        else
            OnAgentEnded(m_agent.Remote() ? event.message : HowItEnded(event.message));
        break;
    default:
        break;
    }
}

// A failed scan says why in the agent's words, which are the library's;
// only a missing right is worded for the agent, which is what needs it.
void AgentScanner::OnScanEnd(const Event &event)
{
    m_scanning = false;
    m_scanAnswered = true;
    m_status = event.status;
    m_failureCause.clear();
    m_linkText = event.link_text;
    if (event.status.state != SCAN_ENDED_FAILED)
        return;
    if (event.status.failure == SCAN_FAILURE_NO_PERMISSION)
        m_failureCause = "the search agent " + m_agentPath
                         + " has no permission to capture frames on " + event.status.detail
                         + ": " + RightsRemedy();
    else
        m_failureCause = event.failure_text;
}

// The installed helper gives the right to the installed agent only.  An
// agent beside the window is a build's (or a copy's): the helper would not
// reach it, so the remedy names what works there.
std::string AgentScanner::RightsRemedy() const
{
    if (m_agentPath != m_programDir + "/" + zmagent::kAgentName)
        return "give it the capture rights with 'sudo zmifsetup-capture-rights grant'";
    const std::string setcap = "'sudo setcap cap_net_raw=ep " + m_agentPath + "'";
    return "it is not the installed agent, so 'zmifsetup-capture-rights' does not reach it: "
           "give it the capture right with " + setcap + ", or start the window from the "
           "source tree with 'sudo scripts/run', which does that for the build's agent";
}

void AgentScanner::OnScanError(const Event &event)
{
    FailScan(m_scanAnswered ? SCAN_FAILURE_AGENT_LOST : SCAN_FAILURE_AGENT_START,
             "the search agent refused the search: " + event.message);
}

// The session ended the agent for what it sent, or for its silence: the
// session's line says which; what was found is kept.
void AgentScanner::OnSessionEnded(const std::string &line)
{
    const bool silent = m_agent.Silenced();
    const bool heard = AgentHeard();
    m_agent.Stop(0);
    m_pollId = 0;
    const std::string cause = silent
        ? "the search agent stopped answering (nothing for " +
              std::to_string(kSilenceLimitMs / 1000) +
              " s) and was ended: press Search to start it again"
        : line + ": press Search to start it again";
    if (m_scanning)
        FailScan(m_scanAnswered || heard ? SCAN_FAILURE_AGENT_LOST : SCAN_FAILURE_AGENT_START,
                 cause);
    else if (silent)
        Note(ScannerNote::Warning, "The search agent stopped answering and was ended; the "
                                   "next search starts it again.");
    else
        Note(ScannerNote::Error, line + "; the next search starts the agent again.");
}

// The agent is gone: forgotten, so that the next search starts another.
// Through ssh, how is the client's whole sentence, with the host and what
// ssh said.
void AgentScanner::OnAgentEnded(const std::string &how)
{
    const bool heard = AgentHeard();
    m_agent.Stop(0);
    m_pollId = 0;
    if (m_agent.Remote()) {
        if (m_scanning)
            FailScan(heard ? SCAN_FAILURE_AGENT_LOST : SCAN_FAILURE_AGENT_START, how);
        else
            Note(ScannerNote::Warning, how + "; the next search connects again.");
        return;
    }
    if (!m_scanning) {
        Note(ScannerNote::Warning,
             "The search agent " + how + "; the next search starts it again.");
        return;
    }
    if (m_scanAnswered)
        FailScan(SCAN_FAILURE_AGENT_LOST,
                 "the search agent " + how + ": press Search to start it again");
    else
        FailScan(SCAN_FAILURE_AGENT_START,
                 "the search agent " + how + " before it began the search; it writes why on "
                 "the window's standard error");
}

// Runs TakeEvents until done() holds, at most limitMs; false when the time
// ran out or the agent ended first.
bool AgentScanner::WaitFor(const std::function<bool()> &done, int limitMs)
{
    const Clock::time_point start = Clock::now();
    for (;;) {
        TakeEvents();
        if (done())
            return true;
        const int left = limitMs - MsSince(start);
        if (!m_agent.Running() || left <= 0)
            return false;
        m_agent.Wait(std::min(left, kWaitSliceMs)); // the session's blocking face
    }
}

// Sends a request (send gives its id) and waits, a bounded time, for its
// answer: its event or its error (the session sends a request refused for
// the request rate again).  False, with the reason logged, when no answer
// came.
bool AgentScanner::Ask(const std::function<int64_t()> &send, Event *answer)
{
    TakeEvents();
    if (!m_agent.Running()) {
        Note(ScannerNote::Error, "The search agent does not run: search again first.");
        return false;
    }
    m_answered = false;
    m_awaitedId = send();
    if (m_awaitedId != 0)
        WaitFor([this] { return m_answered; }, kAnswerWaitMs);
    m_awaitedId = 0;
    if (m_answered) {
        *answer = m_answer;
        return true;
    }
    if (m_agent.Running()) {
        EndStuckAgent();
        Note(ScannerNote::Error, "The search agent did not answer within " +
                                     std::to_string(kAnswerWaitMs / 1000) +
                                     " s and was ended; the next search starts it again.");
    }
    return false;
}

void AgentScanner::EndStuckAgent()
{
    m_agent.Stop(0);
    m_pollId = 0;
}

// ---- The scan ------------------------------------------------------------------------------

void AgentScanner::ForgetScan()
{
    memset(&m_status, 0, sizeof m_status);
    m_failureCause.clear();
    m_linkText.clear();
    m_found.clear();
    m_late.clear();
    // What the agent still says about an earlier scan or poll is dropped.
    m_scanId = 0;
    m_pollId = 0;
    m_scanning = false;
    m_scanAnswered = false;
    m_scanDevices = 0;
}

void AgentScanner::FailScan(int failure, const std::string &cause)
{
    m_scanning = false;
    m_status.state = SCAN_ENDED_FAILED;
    m_status.failure = failure;
    m_status.ms_left = 0;
    snprintf(m_status.detail, sizeof m_status.detail, "%s", cause.c_str());
    m_failureCause = cause;
}

void AgentScanner::SendScan()
{
    m_scanId = m_agent.Scan({}, 0);
    if (m_scanId == 0)
        FailScan(SCAN_FAILURE_AGENT_START, "the search agent takes no more requests: " +
                                               m_agent.Error());
}

bool AgentScanner::Begin()
{
    ForgetScan();
    TakeEvents(); // an agent that ended meanwhile is noticed, and replaced
    m_status.state = SCAN_RUNNING;
    m_status.ms_left = kDefaultQuietMs;
    if (!m_agent.Running() && !StartAgent())
        return false;
    m_scanning = true;
    SendScan();
    // The agent of another machine answers after ssh's connection and
    // login at the earliest: Step takes its answer, and the caller's loop
    // keeps turning meanwhile.
    if (m_remoteHost.empty())
        WaitFor([this] { return m_scanAnswered || !m_scanning; }, kBeginWaitMs);
    return m_status.state != SCAN_ENDED_FAILED;
}

int AgentScanner::Step(int maxWaitMs, FoundDevice *found)
{
    if (m_found.empty() && m_scanning) {
        if (maxWaitMs > 0)
            WaitFor([this] { return !m_found.empty() || !m_scanning; }, maxWaitMs);
        else
            TakeStepEvents();
    }
    if (!m_found.empty()) {
        *found = m_found.front();
        m_found.pop_front();
        // The agent tells the progress after a burst of devices, not after
        // each: the count never stays behind the devices handed over, and
        // the quiet period begins anew with each device.
        m_status.found = std::max(m_status.found, ++m_scanDevices);
        if (m_scanning)
            m_status.ms_left = kDefaultQuietMs;
        return SCAN_STEP_DEVICE;
    }
    return m_scanning ? SCAN_STEP_NOTHING : SCAN_STEP_ENDED;
}

// The agent's events, once it has answered the scan; not while devices it
// has read already wait for Step (the descriptor would not wake anyone for
// them), nor while the session has a step due anyway (events waiting, a
// request to send again, an output that has ended).
int AgentScanner::EventDescriptor() const
{
    if (!m_scanning || !m_scanAnswered || !m_found.empty())
        return -1;
    return m_agent.EventFd();
}

// Ends the scan now, keeping what it found: the agent's end of the scan
// gives the final status.  Devices the window has not stepped yet, and
// any the agent reports before its end, come later as late answers.
void AgentScanner::Cancel()
{
    if (m_scanning && m_agent.Running()) {
        if (m_agent.Resending(m_scanId)) {
            m_agent.Forget(m_scanId); // refused for the rate, never begun
            m_scanning = false;
            m_status.state = SCAN_ENDED_CANCELLED;
        } else {
            m_agent.Cancel();
            if (!WaitFor([this] { return !m_scanning; }, kAnswerWaitMs) && m_scanning) {
                EndStuckAgent();
                FailScan(SCAN_FAILURE_AGENT_LOST,
                         "the search agent did not stop the search when asked and was "
                         "ended: press Search to start it again");
            }
        }
    }
    m_late.insert(m_late.begin(), m_found.begin(), m_found.end());
    m_found.clear();
}

void AgentScanner::GetStatus(scan_status *status)
{
    *status = m_status;
}

std::string AgentScanner::FailureText(const scan_status &status)
{
    if (status.state != SCAN_ENDED_FAILED)
        return std::string();
    return m_failureCause.empty() ? DeviceScanner::FailureText(status) : m_failureCause;
}

std::string AgentScanner::LinkText()
{
    return m_linkText;
}

// ---- After the scan ---------------------------------------------------------------------

// One late answer per call.  A poll asks the agent for all it has; its
// answers wait here for the next calls.  A poll not answered within the
// tick's wait is taken by a later tick; one not answered for long means
// a stuck agent, which the session ends.
bool AgentScanner::PollLateAnswer(FoundDevice *found)
{
    TakeEvents();
    if (m_late.empty() && !m_scanning && m_agent.Running()) {
        if (m_pollId == 0) {
            m_pollId = m_agent.Poll();
            if (m_pollId != 0 && m_remoteHost.empty())
                WaitFor([this] { return m_pollId == 0; }, kPollWaitMs);
        }
    }
    if (m_late.empty())
        return false;
    *found = m_late.front();
    m_late.pop_front();
    return true;
}

// ---- Set-up ------------------------------------------------------------------------------

// Texts the agent's protocol cannot carry are refused here, in the
// library's words, as the checks in the agent would refuse them.
int AgentScanner::CheckSetup(const device_info &request, setup_check *check)
{
    if (check_setup_texts(&request, check) != SETUP_OK)
        return check->verdict;
    Event answer;
    if (!Ask([&] { return m_agent.Check(request); }, &answer))
        return -1;
    if (answer.kind != EventKind::kCheck) {
        Note(ScannerNote::Error,
             "The search agent could not check the new settings: " + answer.message);
        return -1;
    }
    *check = answer.check;
    return check->verdict;
}

// The agent checks the request again before it sends it.
bool AgentScanner::Configure(const device_info &request, bool despiteFindings)
{
    setup_check check;
    if (check_setup_texts(&request, &check) != SETUP_OK) {
        Note(ScannerNote::Error, std::string("Not sent: ") + check.message);
        return false;
    }
    Event answer;
    if (!Ask([&] { return m_agent.Configure(request, despiteFindings); }, &answer))
        return false;
    if (answer.kind == EventKind::kConfigured)
        return true;
    Note(ScannerNote::Error, "Not sent: " + answer.message);
    return false;
}

// ---- Batches ------------------------------------------------------------------------------

bool AgentScanner::BatchSizeAllowed(size_t count)
{
    static_assert(kMaxScannerBatch == zmagent::kMaxBatchDevices, "the seam's batch is the agent's");
    if (count > 0 && count <= (size_t)kMaxScannerBatch)
        return true;
    Note(ScannerNote::Error, "A batch holds 1 to " + std::to_string(kMaxScannerBatch)
                                 + " devices, not " + std::to_string(count) + ".");
    return false;
}

// Ask for a batch request of count records: their checks arrive one event
// each before the answer, into m_batchChecks.
bool AgentScanner::AskBatch(const std::function<int64_t()> &send, size_t count, Event *answer)
{
    m_batchChecks.assign(count, setup_check());
    return Ask(send, answer);
}

// Requests whose texts the protocol cannot carry are refused here, in the
// library's words; the agent checks the others together.
int AgentScanner::CheckSetupBatch(const std::vector<device_info> &requests,
                                  std::vector<setup_check> *checks)
{
    checks->assign(requests.size(), setup_check());
    if (!BatchSizeAllowed(requests.size()))
        return -1;
    int verdict = SETUP_OK;
    std::vector<size_t> readable;
    std::vector<device_info> asked;
    for (size_t i = 0; i < requests.size(); i++) {
        if (check_setup_texts(&requests[i], &(*checks)[i]) != SETUP_OK) {
            verdict = SETUP_REFUSED;
            continue;
        }
        readable.push_back(i);
        asked.push_back(requests[i]);
    }
    if (asked.empty())
        return verdict;
    Event answer;
    if (!AskBatch([&] { return m_agent.CheckBatch(asked); }, asked.size(), &answer))
        return -1;
    if (answer.kind != EventKind::kBatchEnd) {
        Note(ScannerNote::Error,
             "The search agent could not check the new settings: " + answer.message);
        return -1;
    }
    for (size_t k = 0; k < readable.size(); k++)
        (*checks)[readable[k]] = m_batchChecks[k];
    return std::max(verdict, answer.check.verdict);
}

// The agent checks the batch again, and sends all of it or nothing.
int AgentScanner::ConfigureBatch(const std::vector<device_info> &requests, bool despiteFindings,
                                 std::vector<setup_check> *checks, std::vector<bool> *sent)
{
    checks->assign(requests.size(), setup_check());
    sent->assign(requests.size(), false);
    if (!BatchSizeAllowed(requests.size()))
        return -1;
    for (size_t i = 0; i < requests.size(); i++) {
        if (check_setup_texts(&requests[i], &(*checks)[i]) != SETUP_OK) {
            Note(ScannerNote::Error, BatchKeptBackText(requests, *checks, despiteFindings));
            return -1;
        }
    }
    Event answer;
    if (!AskBatch([&] { return m_agent.ConfigureBatch(requests, despiteFindings); },
                  requests.size(), &answer))
        return -1;
    *checks = m_batchChecks;
    if (answer.kind != EventKind::kBatchEnd) {
        // Kept back by the checks: said in the same words as in-process.
        const std::string why = answer.reason.compare(0, 6, "setup_") == 0
                                    ? BatchKeptBackText(requests, *checks, despiteFindings)
                                    : std::string();
        Note(ScannerNote::Error, why.empty() ? "Not sent: " + answer.message : why);
        return -1;
    }
    // The session has checked the answer against the batch: its count is
    // the batch's, and each index below it.
    sent->assign(requests.size(), true);
    for (int index : answer.unsent)
        (*sent)[index] = false;
    return answer.sent;
}

// The agent ends, and the adapters with it; the next search starts another.
void AgentScanner::Close()
{
    if (m_agent.Running()) {
        m_agent.Quit();
        m_agent.Step();
    }
    m_agent.Stop();
    ForgetScan();
}
