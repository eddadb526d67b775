// The TR-069 channel: requests received on the call manager's socket, answers and the
// unsolicited line status sent to the client's socket without ever blocking the loop.
#include "callmgr/cwmp_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "callmgr/line_cores.h"
#include "callmgr/line_state.h"
#include "callmgr/line_state_layout.h"
#include "callmgr/line_state_share.h"
#include "callmgr/voip_ports.h"
#include "onu/rooted_path.h"
#include "phonecore/calls.h"
#include "phonecore/daemon_hooks.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace {

// Where the line status block of port p is copied in the line-state share.
constexpr std::size_t kShareLineStatusOffset = 848;
constexpr int kTestNow = 0;
constexpr int kTestByKind = 1;
constexpr int kCallerTest = 0;
constexpr uint32_t kTested = 2;

// The record last handled for the unsolicited line status (event code 1).
cwmpEvtMsg g_notify_record = {};

bool socketAddress(const char* fixed, sockaddr_un& address) {
    const std::string path = onu::rootedPath(fixed);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "IPC socket path too long: %s\n", path.c_str());
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// One datagram to the client; a client that does not read (or is not there) loses it,
// and the loop never waits for it.
void sendToClient(const cwmpEvtMsg* msg) {
    sockaddr_un client{};
    if (!socketAddress(CWMP_CLIENT_SOCKET, client)) return;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sendto(fd, msg->bytes, sizeof msg->bytes, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&client),
           sizeof client);
    close(fd);
}

// The FXS ports that have a line core.
int fxsPorts() {
    int count = static_cast<int>(VNH_VOIP_SLIC_NUM(g_VoIP_Feature));
    if (count > g_MaxVoIPPorts) count = g_MaxVoIPPorts;
    return count < MAX_VOIP_PORTS ? count : MAX_VOIP_PORTS;
}

void copyToShare(const uint8_t* block, int port) {
    unsigned char* share = nullptr;
    if (voip_line_state_share_get(&share) != 0 || share == nullptr) return;
    std::memcpy(share + kShareLineStatusOffset + CWMP_LINE_STATUS_SIZE * port, block,
                CWMP_LINE_STATUS_SIZE);
}

void answerLineStatus(cwmpEvtMsg* msg) {
    for (int port = 0; port < fxsPorts(); ++port) {
        uint8_t block[CWMP_LINE_STATUS_SIZE] = {};
        tessivo_call_log_statistics(&ports[port], block);
        cwmpEvtMsgSetVPLineStatus(msg, block, port);
        copyToShare(block, port);
        const int flags =
            CWMP_LINE_STATUS_OFFSET + CWMP_LINE_STATUS_SIZE * port + CWMP_SERVICE_FLAGS_OFFSET;
        cwmp_set_word(msg, flags, cwmp_word(&cwmpSavedEvtMsg, flags));
    }
    cwmpEvtMsgSetEvent(msg, CWMP_EVENT_LINE_STATUS);
    sendToClient(msg);
}

// Tests port `port` now: 1 when its line is busy, else the voice library's port status.
void testPort(cwmpEvtMsg* msg, int port, int state, int result) {
    const uint32_t outcome =
        GetSysState(port) != SYS_STATE_IDLE ? 1u : static_cast<uint32_t>(vnh_GetPortStatus(port));
    for (cwmpEvtMsg* record : {&cwmpSavedEvtMsg, msg}) {
        cwmp_set_word(record, result, outcome);
        cwmp_set_word(record, state, kTested);
    }
}

void lineTest(cwmpEvtMsg* msg) {
    for (int port = 0; port < fxsPorts(); ++port) {
        const int reset =
            CWMP_LINE_STATUS_OFFSET + CWMP_LINE_STATUS_SIZE * port + CWMP_RESET_FLAG_OFFSET;
        if (cwmp_word(msg, reset) != 1) continue;
        vnh_rtp_statistics_t scratch{};
        vnh_GetRtpRtcpStatistics(port, 0, 1, &scratch);
        tessivo_call_logs_free_all(&ports[port]);
    }
    std::memcpy(cwmpSavedEvtMsg.bytes + CWMP_LINE_TEST_OFFSET, msg->bytes + CWMP_LINE_TEST_OFFSET,
                CWMP_LINE_TEST_SIZE);
    if (cwmp_word(&cwmpSavedEvtMsg, CWMP_TEST_REQUEST) != 1) return;
    const uint32_t select0 = cwmp_word(&cwmpSavedEvtMsg, CWMP_TEST_SELECT_0);
    if (select0 == kTestByKind) {
        if (cwmp_word(&cwmpSavedEvtMsg, CWMP_TEST_KIND) == kCallerTest) {
            // No line test is defined for the caller test: the request is only logged.
            std::printf("\r\n start K4X TEST for Caller ");
            QLX_SIP_LOG(QLX_LOG_INFO, "caller test requested for line 0: not run\n");
        } else {
            cwmp_set_word(&cwmpSavedEvtMsg, CWMP_TEST_PORT_KIND_A, 1);
            cwmp_set_word(&cwmpSavedEvtMsg, CWMP_TEST_PORT_KIND_B, 1);
        }
    }
    bool tested = false;
    // A port is tested only when the unit has it.
    if (select0 == kTestNow && fxsPorts() > 0) {
        testPort(msg, 0, CWMP_TEST_STATE_0, CWMP_TEST_RESULT_0);
        tested = true;
    }
    if (cwmp_word(&cwmpSavedEvtMsg, CWMP_TEST_SELECT_1) == kTestNow && fxsPorts() > 1) {
        testPort(msg, 1, CWMP_TEST_STATE_1, CWMP_TEST_RESULT_1);
        tested = true;
    }
    if (!tested) return;
    cwmpEvtMsgSetEvent(msg, CWMP_EVENT_TEST_RESULT);
    sendToClient(msg);
}

}  // namespace

void solarSendResponseToCwmp(cwmpEvtMsg* msg) {
    if (msg == nullptr) return;
    QLX_SIP_LOG(QLX_LOG_INFO, "solarSendResponseToCwmp\n");
    switch (cwmpEvtMsgGetEvent(msg)) {
        case CWMP_EVENT_LINE_STATUS:
            answerLineStatus(msg);
            break;
        case CWMP_EVENT_LINE_TEST:
            lineTest(msg);
            break;
        case CWMP_EVENT_ECHO:
            cwmpEvtMsgSetEvent(msg, CWMP_EVENT_ECHO);
            sendToClient(msg);
            break;
        default:
            break;
    }
}

void solarNotifyCwmpLineStatus(void) {
    cwmpEvtMsgSetEvent(&g_notify_record, CWMP_EVENT_LINE_STATUS);
    solarSendResponseToCwmp(&g_notify_record);
}

int cwmp_channel_open(void) {
    static constexpr tessivo_daemon_hooks kHooks = {solarNotifyCwmpLineStatus};
    tessivo_set_daemon_hooks(&kHooks);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "open IPC socket fail: %s\n", std::strerror(errno));
        return -1;
    }
    sockaddr_un address{};
    if (!socketAddress(CWMP_DAEMON_SOCKET, address)) {
        close(fd);
        return -1;
    }
    unlink(address.sun_path);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "bind IPC socket fail: %s\n", std::strerror(errno));
        close(fd);
        return -1;
    }
    // Only the TR-069 client (root) may ask for a reset of the statistics.
    chmod(address.sun_path, 0600);
    return fd;
}

void cwmp_channel_close(int fd) {
    if (fd >= 0) close(fd);
}

void cwmp_channel_receive(int fd) {
    cwmpEvtMsg* msg = cwmpEvtMsgNew();
    if (msg == nullptr) return;
    const ssize_t got = recv(fd, msg->bytes, sizeof msg->bytes, MSG_DONTWAIT);
    if (got >= 2) {
        QLX_SIP_LOG(QLX_LOG_INFO, "+++++get the status of line %d+++++\n", cwmpEvtMsgGetEvent(msg));
        solarSendResponseToCwmp(msg);
    }
    cwmpEvtMsgFree(msg);
}
