// The re-INVITEs that change an established call: hold (sendonly), resume (sendrecv), the
// switch to T.38 fax or back to audio, and the MCID request with its ETSI XML body.
#include <cstdio>
#include <cstring>
#include <string>

#include "callmgr/flash_config.h"
#include "phonecore/call_headers.h"
#include "phonecore/calls.h"
#include "phonecore/proxies.h"
#include "phonecore/proxy_config.h"
#include "phonecore/reinvites.h"
#include "phonecore/sdp_context.h"
#include "phonecore/sdp_offer_answer.h"
#include "phonecore/session_slots.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/body.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/sdp_accessors.h"
#include "sipcore/sdp_message.h"
#include "sipcore/sdp_negotiation.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_records.h"
#include "sipua/sua_sdp.h"
#include "sua_lock.h"

namespace flash = callmgr::flash;

namespace {

// The MCID request body of ETSI TS 183 016, tabs and spaces as the network expects them.
constexpr const char* kMcidBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><mcid>\t<request>\t  "
    "<MicdRequestIndicator>1</MicdRequestIndicator>\t\t<HoldingIndicator/>\t  </request>\t</mcid>";
constexpr const char* kMcidType = "application/vnd.etsi.mcid+xml";
constexpr const char* kNoAddress = "0.0.0.0";

enum class ContactForm { Plain, Focus };

// What a builder adds besides the common headers.
struct Extras {
    ContactForm contact = ContactForm::Plain;
    bool sessionExpires = true;
    bool minSe = false;
    tessivo_proxy_config* outbound = nullptr;  // sets the outbound proxy when given
};

// The slot's call when its dialog is known to the layer and holds a protocol dialog.
tessivo_call* callWithDialog(TessivoCore* lc, int ssid) {
    tessivo_call* call = lc != nullptr && tessivo_valid_slot(ssid) ? lc->call[ssid] : nullptr;
    const int did = call != nullptr ? call->did : -1;
    if (did > 0) {
        phonecore::SuaLock lock;
        sua_call_rec* userCall = nullptr;
        sua_dialog_rec* dialog = nullptr;
        if (sua_call_dialog_lookup(did, &userCall, &dialog) == 0 && dialog != nullptr &&
            dialog->dialog != nullptr)
            return call;
    }
    QLX_SIP_LOG(QLX_LOG_WARNING, "on_update_call: No call here? jid = %d\n", did);
    return nullptr;
}

void replaceText(char** field, const char* text) {
    char* copy = sipc_str_duplicate(text);
    if (copy == nullptr) return;
    sipc_mem_release(*field);
    *field = copy;
}

// The o= version as ten digits.
void writeSessionVersion(sdp_message_record* sdp, int version) {
    char text[24];
    std::snprintf(text, sizeof text, "%.10d", version);
    replaceText(&sdp->origin_session_version, text);
}

// The session-level connection address, when there is one.
void setSessionAddress(sdp_message_record* sdp, const char* address) {
    if (sdp->connection != nullptr && sdp->connection->address != nullptr && address != nullptr)
        replaceText(&sdp->connection->address, address);
}

// Drops the context's local offer.
void dropLocalOffer(sdp_context* ctx) {
    sdp_message_destroy(ctx->local_offer);
    ctx->local_offer = nullptr;
}

// The SDP this side last sent in the call, by its INVITE transaction, else by its dialog
// (each miss logged with its own text; a null text skips the dialog).
sdp_message_record* lastLocalSdp(const tessivo_call* call, const char* noTid, const char* noDid) {
    phonecore::SuaLock lock;
    sdp_message_record* sdp = sua_local_sdp_by_tid(call->tid);
    if (sdp == nullptr && noTid != nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "%s", noTid);
        sdp = sua_local_sdp_by_did(call->did);
        if (sdp == nullptr) QLX_SIP_LOG(QLX_LOG_WARNING, "%s", noDid);
    }
    return sdp;
}

// The local offer with `direction` on every media; -2 when there is none or it cannot be
// rewritten (the context then holds no offer).
int directionOffer(tessivo_call* call, int direction, const char* noTid, const char* noDid) {
    sdp_context* ctx = call->sdpctx;
    dropLocalOffer(ctx);
    sdp_message_record* sdp = lastLocalSdp(call, noTid, noDid);
    ctx->local_offer = sdp;
    if (sdp != nullptr) {
        if (direction == SDP_SENDRECV) {
            // Back to the address of o=, also where a hold left media connections unset.
            const char* origin = sdp->origin_address;
            setSessionAddress(sdp, origin);
            for (int level = 0; sdp_message_beyond_media(sdp, level) == 0; ++level) {
                sdp_connection_record* connection = sdp_message_connection_at(sdp, level, 0);
                if (connection != nullptr && connection->address != nullptr && origin != nullptr &&
                    std::strcmp(connection->address, kNoAddress) == 0)
                    replaceText(&connection->address, origin);
            }
        } else {
            setSessionAddress(sdp, kNoAddress);
        }
    }
    if (sdp == nullptr || sipc_negotiation_sdp_message_put_on_hold(sdp, direction) != 0) {
        QLX_SIP_LOG(QLX_LOG_WARNING,
                    "on_hold_call: sipc_negotiation_sdp_message_put_on_hold Fail\n");
        dropLocalOffer(ctx);
        return -2;
    }
    writeSessionVersion(sdp, ctx->session_version);
    return 0;
}

// Gives the request one Contact with the "isfocus" parameter: the configuration's contact,
// or the layer's own when the configuration has none.
void addFocusContact(sipc_message_record* request, const tessivo_proxy_config* proxy) {
    char* text = nullptr;
    if (proxy != nullptr && proxy->contact[0] != '\0') {
        text = sipc_str_duplicate(proxy->contact);
    } else {
        auto* own = static_cast<sipc_name_addr*>(sipc_list_element_at(&request->contact_list, 0));
        if (own == nullptr || sipc_contact_format(own, &text) != 0) return;
    }
    if (text == nullptr) return;
    sipc_list_clear_with(&request->contact_list, [](void* contact) {
        sipc_contact_destroy(static_cast<sipc_name_addr*>(contact));
    });
    sipc_message_add_focus_contact(request, text);
    sipc_mem_release(text);
}

// Builds the in-dialog INVITE, adds the headers and the body (`body` adds it) and sends it;
// the send's result, or the build's code after `failed` reported it.
template <typename Body, typename Failed>
int sendReinvite(TessivoCore* lc, tessivo_call* call, const Extras& extras, Failed failed,
                 Body body) {
    sipc_message_record* request = nullptr;
    int built;
    {
        phonecore::SuaLock lock;
        built = sua_call_build_request(call->did, "INVITE", &request);
    }
    if (built != 0 || request == nullptr) {
        if (built == 0) built = -1;
        failed(built);
        sipc_message_destroy(request);
        return built;
    }
    if (extras.outbound != nullptr)
        sipc_message_outbound_set(request, extras.outbound->outbound_proxy,
                                  extras.outbound->outbound_port);
    tessivo_add_call_headers(request, lc);
    if (extras.contact == ContactForm::Focus && call->conf_focus) {
        call->conf_focus = 0;
        addFocusContact(request, call->proxy);
    } else {
        tessivo_replace_contact(request, call->proxy);
    }
    const int timer = tessivo_session_update_timer(lc);
    if (extras.sessionExpires && timer != 0) {
        sipc_message_add_header(request, "Session-Expires", std::to_string(timer).c_str());
        if (extras.minSe)
            sipc_message_add_header(request, "Min-SE",
                                    std::to_string(flash::read(flash::min_se)).c_str());
    }
    body(request);
    phonecore::SuaLock lock;
    return sua_call_post_request(call->did, request);
}

template <typename Failed>
int sendSdpReinvite(TessivoCore* lc, tessivo_call* call, const Extras& extras, Failed failed) {
    sdp_context* ctx = call->sdpctx;
    return sendReinvite(lc, call, extras, failed, [ctx](sipc_message_record* request) {
        sdp_message_set_as_body(request, ctx->local_offer);
    });
}

}  // namespace

int qlx_tessivo_sua_on_hold(TessivoCore* lc, int ssid) {
    tessivo_call* call = callWithDialog(lc, ssid);
    if (call == nullptr) return -1;
    if (directionOffer(call, SDP_SENDONLY, "\r\n qlx_tessivo_sua_on_hold sdp null by tid \n",
                       "\r\n qlx_tessivo_sua_on_hold sdp null by did\n") != 0)
        return -2;
    return sendSdpReinvite(lc, call, Extras{}, [](int code) {
        QLX_SIP_LOG(QLX_LOG_WARNING,
                    "\r\nqlx_sua_on_update_call  build re-invite fail ,err is %d \n", code);
    });
}

int qlx_tessivo_sua_off_hold(TessivoCore* lc, int ssid) {
    tessivo_call* call = callWithDialog(lc, ssid);
    if (call == nullptr) return -1;
    if (directionOffer(call, SDP_SENDRECV, "\r\n qlx_tessivo_sua_on_hold sdp null ,by tid\n",
                       "\r\n qlx_tessivo_sua_on_hold sdp null ,by did\n") != 0)
        return -2;
    sdp_message_record* sdp = call->sdpctx->local_offer;
    if (lc->use_nat_address && lc->nat_address != nullptr) {
        setSessionAddress(sdp, lc->nat_address);
        // No NAT discovery fills the media port; the offer keeps its own until one does.
        const int natPort = lc->nat_media_port[ssid];
        for (int level = 0; natPort != 0 && sdp_message_beyond_media(sdp, level) == 0; ++level) {
            const char* media = sdp_message_media_type_get(sdp, level);
            if (media == nullptr || strcasecmp(media, "audio") != 0) continue;
            char* port = sipc_str_duplicate(std::to_string(natPort).c_str());
            if (port != nullptr && sdp_message_media_port_set(sdp, level, port) != 0)
                sipc_mem_release(port);
            break;
        }
    }
    Extras extras;
    extras.contact = ContactForm::Focus;
    extras.minSe = true;
    return sendSdpReinvite(lc, call, extras, [](int) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "\r\nqlx_sua_on_update_call  build re-invite fail \n");
    });
}

int qlx_tessivo_sua_on_fax(TessivoCore* lc, int ssid, int port, int fax_state) {
    tessivo_proxy_config* proxy = nullptr;
    if (lc != nullptr) tessivo_core_default_proxy_index(lc, &proxy);
    tessivo_call* call = callWithDialog(lc, ssid);
    if (call == nullptr) return -1;
    sdp_context* ctx = call->sdpctx;
    dropLocalOffer(ctx);
    if (fax_state != 0) {
        sdp_message_record* sdp = lastLocalSdp(call, nullptr, nullptr);
        if (sdp == nullptr) std::printf("\r\n qlx_tessivo_sua_on_fax sdp null ");
        ctx->local_offer = sdp;
        if (sdp == nullptr || sipc_negotiation_sdp_message_put_on_fax(sdp, port, 1) != 0) {
            QLX_SIP_LOG(QLX_LOG_WARNING,
                        "qlx_tessivo_sua_on_fax: sipc_negotiation_sdp_message_put_on_fax Fail\n");
            dropLocalOffer(ctx);
            return -2;
        }
    } else {
        sdp_context_make_offer(ctx);
        if (ctx->local_offer == nullptr) return -2;
    }
    writeSessionVersion(ctx->local_offer, ctx->session_version);
    if (proxy == nullptr) QLX_SIP_LOG(QLX_LOG_INFO, "%s: proxy is NULL\n", __func__);
    Extras extras;
    extras.outbound = proxy;
    return sendSdpReinvite(lc, call, extras, [](int) {
        std::printf("\r\nqlx_tessivo_sua_on_fax  build re-invite fail ");
    });
}

int qlx_tessivo_sua_mcid_reinvite(TessivoCore* lc, int ssid) {
    tessivo_call* call = callWithDialog(lc, ssid);
    if (call == nullptr) return -1;
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n sua_call_build_request micd reinvite\n");
    Extras extras;
    extras.sessionExpires = false;
    return sendReinvite(
        lc, call, extras,
        [](int) {
            QLX_SIP_LOG(QLX_LOG_INFO, "\r\nqlx_sua_on_update_call  build re-invite fail \n");
        },
        [](sipc_message_record* request) {
            const std::size_t length = std::strlen(kMcidBody);
            sipc_message_add_body(request, kMcidBody, length);
            sipc_message_add_content_type(request, kMcidType);
            sipc_message_add_content_length(request, std::to_string(length).c_str());
        });
}
