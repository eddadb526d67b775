// Accessors of the TR-069 record.
#include "callmgr/cwmp_record.h"

#include <cstdlib>
#include <cstring>

#include "onu/big_endian.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace {

// Keeps the TR-069 event record as raw bytes, with a big-endian event code in the first four bytes
// and one fixed-size status block for each line further on. The block setter finds its place
// through the block getter, so both share one port check: the port must fit the record and lie
// below the unit's SLIC count. Records start zeroed and go back through cwmpEvtMsgFree.
bool validPort(int port) {
    return port >= 0 && port < CWMP_LINE_STATUS_BLOCKS &&
           static_cast<uint32_t>(port) < VNH_VOIP_SLIC_NUM(g_VoIP_Feature);
}

}  // namespace

cwmpEvtMsg* cwmpEvtMsgNew(void) {
    return static_cast<cwmpEvtMsg*>(std::calloc(1, sizeof(cwmpEvtMsg)));
}

void cwmpEvtMsgFree(cwmpEvtMsg* msg) {
    std::free(msg);
}

uint32_t cwmp_word(const cwmpEvtMsg* msg, int offset) {
    return onu::loadBigEndian(msg->bytes + offset, 4);
}

void cwmp_set_word(cwmpEvtMsg* msg, int offset, uint32_t value) {
    onu::storeBigEndian(msg->bytes + offset, value, 4);
}

void cwmpEvtMsgSetEvent(cwmpEvtMsg* msg, int code) {
    if (msg != nullptr) cwmp_set_word(msg, 0, static_cast<uint32_t>(code));
}

int cwmpEvtMsgGetEvent(const cwmpEvtMsg* msg) {
    return msg != nullptr ? static_cast<int>(cwmp_word(msg, 0)) : 0;
}

uint8_t* cwmpEvtMsgGetVPLineStatus(cwmpEvtMsg* msg, int port) {
    if (msg == nullptr || !validPort(port)) {
        QLX_SIP_LOG(QLX_LOG_ERROR, "cwmpevt: no line status block for port %d\n", port);
        return nullptr;
    }
    return msg->bytes + CWMP_LINE_STATUS_OFFSET + CWMP_LINE_STATUS_SIZE * port;
}

// Returns -1 and leaves the record untouched for a null record, a null block or a refused port;
// block must hold at least CWMP_LINE_STATUS_SIZE bytes.
int cwmpEvtMsgSetVPLineStatus(cwmpEvtMsg* msg, const uint8_t* block, int port) {
    uint8_t* place = cwmpEvtMsgGetVPLineStatus(msg, port);
    if (place == nullptr || block == nullptr) return -1;
    std::memcpy(place, block, CWMP_LINE_STATUS_SIZE);
    return 0;
}

int cwmpEvtMsgGetSize(void) {
    return CWMP_EVT_MSG_SIZE;
}
