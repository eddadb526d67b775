// A proxy configuration's registration status: recorded, published to the OMCI side and
// written into the status file as one character.
#include <cerrno>
#include <cstdio>

#include "callmgr/line_state.h"
#include "phonecore/proxy_config.h"
#include "phonecore/registration_outcome.h"
#include "phonecore/uglib.h"
#include "phonecore/voip_status_file.h"

namespace {

// A status code's character in the status file and its text; codes not listed are
// failures.
struct StatusShown {
    int code;
    char character;
    const char* text;
};
constexpr StatusShown kShown[] = {
    {REG_STATUS_NOT_REGISTERED, '0', "no_register"},
    {REG_STATUS_ONGOING, '2', "registration_ongoing"},
    {REG_STATUS_REGISTERED, '1', "registration_success"},
    {REG_STATUS_REFRESHING, '1', "registration_success"},
    {REG_STATUS_FAILED, '3', "registration_faillure"},
    {REG_STATUS_CHALLENGED, '5', ""},
    {REG_STATUS_STOPPED, '4', ""},
};
constexpr StatusShown kOther = {-1, '3', "registration_faillure"};

const StatusShown& shown(int code) {
    for (const StatusShown& row : kShown) {
        if (row.code == code) return row;
    }
    return kOther;
}

}  // namespace

void tessivo_update_and_display_registration_status(TessivoCore* lc, tessivo_proxy_config* cfg,
                                                    int code) {
    if (lc == nullptr || cfg == nullptr) return;
    QLX_SIP_LOG(QLX_LOG_INFO, "SET REG status from %d to %d(%d:%d).\n", cfg->reg_status, code,
                lc->chid, cfg->index);
    if (code == cfg->reg_status) return;
    cfg->reg_status = code;
    if (code == REG_STATUS_NOT_REGISTERED) UpdateOmciVoiceServerStatus(lc->chid, 0);
    if (code == REG_STATUS_REGISTERED || code == REG_STATUS_REFRESHING)
        UpdateOmciVoiceServerStatus(lc->chid, 1);
    const StatusShown& row = shown(code);
    if (tessivo_voipstatus_put(lc->chid * 2 + cfg->index, row.character) == -2) {
        const int error = errno;
        std::printf("%s(%d): The content of /tmp/status is NULL!!\n", row.text, code);
        std::printf("\nerrno=%d\n", error);
    }
}
