// Service NOTIFYs of the network: feature flags of the line, the message-waiting lamp,
// the forwarding tone and the hot line.
#include <cstring>
#include <string>
#include <string_view>

#include "callmgr/flash_config.h"
#include "onu/big_endian.h"
#include "phonecore/in_dialog.h"
#include "phonecore/line_core.h"
#include "phonecore/phone_globals.h"
#include "phonecore/service_notify.h"
#include "phonecore/uglib.h"
#include "sipcore/body.h"
#include "sipcore/message.h"
#include "sipua/sua_events.h"
#include "voiceapi.h"

namespace {

namespace flash = callmgr::flash;

// Bits of the line's service flags word (the TR-069 line status block).
enum ServiceFlag : uint32_t {
    // The stored status word carries these bits exactly as numbered here, so renumbering one
    // changes what readers of the line status block see.
    kSpecialConditionTone = 0x1,
    kImmediateCallSetup = 0x2,
    kMaliciousCallId = 0x4,
    kThreePartyConference = 0x8,
    kCallWaiting = 0x10,
    kDeferredCallSetup = 0x20,
};

// What a text found in the body does to the service flags.
struct FlagRule {
    const char* text;
    const char* log;
    // Applied before clear, so a bit named in both ends up clear.
    uint32_t set;
    uint32_t clear;
};

// The rules run in table order against the whole body, so the order of the texts within the body
// does not matter. rejectCall must stay below the two call setup rules: a body with both
// immediateCallSetup and rejectCall first gets 0x2, then loses it through the mask 0x22. The
// quoted texts stop before the closing quote of the attribute value.
constexpr FlagRule kFlagRules[] = {
    {"special-condition-tone", "get nodify special condition tone\n", kSpecialConditionTone, 0},
    {"immediateCallSetup", "immediateCallSetup (hotline)\n", kImmediateCallSetup, 0},
    {"deferredCallSetup", "deferredCallSetup (delay hotline)\n", kDeferredCallSetup, 0},
    {"rejectCall", "rejectCall (delay hotline)\n", 0, kImmediateCallSetup | kDeferredCallSetup},
    {"call-waiting active=\"true", "call waiting enable\n", kCallWaiting, 0},
    {"three-party-conference active=\"true", "enable 3 way conference\n", kThreePartyConference, 0},
    {"malicious-call-identify active=\"true", "enable MCID\n", kMaliciousCallId, 0},
};

// Hot-line modes of the line configuration.
enum HotlineMode : uint32_t { kHotlineOff = 0, kHotlineImmediate = 1, kHotlineDelayed = 2 };
// Longest hot-line number and timeout texts taken from a body.
constexpr std::size_t kHotlineNumberLength = 84;
constexpr std::size_t kHotlineTimeoutLength = 15;

// The blocks of the lines lie one after another, CWMP_LINE_STATUS_SIZE bytes each. chid is not
// checked here, so it must be the index of an existing line.
uint8_t* serviceFlagsWord(int chid) {
    return cwmpSavedEvtMsg.bytes + CWMP_LINE_STATUS_OFFSET + CWMP_LINE_STATUS_SIZE * chid +
           CWMP_SERVICE_FLAGS_OFFSET;
}

// The comparison is exact in case and spacing, and the text may stand anywhere in the body.
bool contains(std::string_view body, std::string_view text) {
    return body.find(text) != std::string_view::npos;
}

// The text between `open` and `close` after `from`; false when either is missing.
bool between(std::string_view body, std::string_view open, std::string_view close,
             std::string* value, std::size_t limit) {
    const std::size_t start = body.find(open);
    if (start == std::string_view::npos) return false;
    const std::size_t first = start + open.size();
    // The search starts behind the opening text, so a closing text that stands earlier is ignored.
    const std::size_t end = body.find(close, first);
    // On failure the value is left untouched. A text longer than the limit is cut to it and still
    // counts as found.
    if (end == std::string_view::npos) return false;
    *value = std::string(body.substr(first, std::min(end - first, limit)));
    return true;
}

// The mode follows from which elements are present: an address with a timeout of 5 gives the
// delayed mode and 5, an address alone gives the immediate mode.
void readHotline(std::string_view body, phonecore::ServiceSettings* settings) {
    const std::size_t service = body.find("<hot-line-service>");
    if (service == std::string_view::npos) {
        QLX_SIP_LOG(QLX_LOG_INFO, "hot line disable \n");
        return;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "hot line enable \n");
    // Searching from the service element on keeps an address that stands earlier in the body from
    // being taken as the hot-line number.
    const std::string_view rest = body.substr(service);
    // Without an address the mode is not set either, so the caller never gets a hot-line mode from
    // here without an address element.
    if (!between(rest, "<addr>", "</addr>", &settings->hotlineNumber, kHotlineNumberLength)) return;
    std::string timeout;
    if (between(rest, "<timeout>", "</timeout>", &timeout, kHotlineTimeoutLength)) {
        // A text that does not start with a number reads as 0, and the mode is still the delayed
        // one.
        settings->hotlineTimeout = static_cast<int>(std::strtol(timeout.c_str(), nullptr, 10));
        settings->hotlineMode = kHotlineDelayed;
    } else {
        settings->hotlineMode = kHotlineImmediate;
    }
}

}  // namespace

// Only the value 1 switches the lamp on. For other values the zeroed record keeps text[0] at 0,
// which is the off message.
void tessivo_set_vmwi(int chid, int on) {
    vnh_vmwi_t record{};
    record.chid = static_cast<uint8_t>(chid);
    record.item[0].param = 11;
    if (on == 1) record.item[0].text[0] = 1;
    vnh_GenFskVmwi(chid, &record, 1);
}

namespace phonecore {

// Only reads the text and logs what it finds; qlx_tessivo_notify_rec applies the result to the
// line.
ServiceSettings parseServiceNotify(std::string_view body) {
    ServiceSettings settings;
    for (const FlagRule& rule : kFlagRules) {
        if (!contains(body, rule.text)) continue;
        QLX_SIP_LOG(QLX_LOG_INFO, "%s", rule.log);
        settings.flags = (settings.flags | rule.set) & ~rule.clear;
    }
    settings.forwardingTone = contains(body, "<alert-info>pattern6");
    if (settings.forwardingTone) QLX_SIP_LOG(QLX_LOG_INFO, "enable forwarding \n");
    // Yes and no are kept as two separate results, because a body that mentions neither must leave
    // the lamp as it is.
    settings.messagesWaiting = contains(body, "Messages-Waiting: yes");
    if (settings.messagesWaiting) QLX_SIP_LOG(QLX_LOG_INFO, "enable voicemail box tone \n");
    settings.noMessages = contains(body, "Messages-Waiting: no");
    if (settings.noMessages) QLX_SIP_LOG(QLX_LOG_INFO, "disable voicemail box tone \n");
    readHotline(body, &settings);
    return settings;
}

}  // namespace phonecore

void qlx_tessivo_notify_rec(TessivoCore* lc, int /*ssid*/, sua_event* event) {
    if (lc == nullptr || event == nullptr || event->request == nullptr) return;
    sipc_body_record* part = nullptr;
    // Only the first body part is looked at.
    if (sipc_message_body_at(event->request, 0, &part) < 0 || part == nullptr ||
        part->data == nullptr) {
        QLX_SIP_LOG(QLX_LOG_INFO, "No body in NOTIFY");
        return;
    }
    const std::string_view body(part->data, part->length);
    // The body is a view with a length, so the precision bounds the print instead of relying on a
    // terminating zero.
    QLX_SIP_LOG(QLX_LOG_INFO, "++++ notidy body +++ \n%.*s\n", static_cast<int>(body.size()),
                body.data());
    const phonecore::ServiceSettings settings = phonecore::parseServiceNotify(body);
    const int chid = lc->chid;
    // The whole word is replaced, so a flag set by an earlier NOTIFY is lost unless this body sets
    // it again. Flags of 0x18 are stored as the bytes 00 00 00 18.
    onu::storeBigEndian(serviceFlagsWord(chid), settings.flags, 4);
    if (settings.forwardingTone)
        lc->fxsfeatureFlags |= FXS_SPECIAL_CONDITION;
    else
        lc->fxsfeatureFlags &= ~FXS_SPECIAL_CONDITION;
    // Unlike the forwarding tone above, which is cleared when its text is absent, this state
    // changes only on an explicit yes or no.
    if (settings.messagesWaiting) {
        lc->fxsfeatureFlags |= FXS_MESSAGE_WAITING;
        tessivo_set_vmwi(chid, 1);
    }
    // Runs after the yes case, so a body containing both texts ends with the lamp off.
    if (settings.noMessages) {
        lc->fxsfeatureFlags &= ~FXS_MESSAGE_WAITING;
        tessivo_set_vmwi(chid, 0);
    }
    if (settings.hotlineMode != kHotlineOff)
        flash::writeText(flash::hotline_number, settings.hotlineNumber, chid);
    if (settings.hotlineMode == kHotlineDelayed) lc->hotline_timeout = settings.hotlineTimeout;
    // Written for every NOTIFY that has a body. Mode off therefore ends a stored hot line, while
    // the stored number stays in the configuration.
    flash::write(flash::hotline_mode, settings.hotlineMode, chid);
}
