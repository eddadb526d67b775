// Placing a call: through the line's default proxy, straight to a SIP URI or an ENUM
// number, or to another FXS port of the unit itself; and the attended-transfer hint that a
// target may carry.
#include <sys/socket.h>

#include <netinet/in.h>

#include <cstring>
#include <string>

#include "callmgr/flash_config.h"
#include "callmgr/log_init.h"
#include "phonecore/call_control.h"
#include "phonecore/call_headers.h"
#include "phonecore/calls.h"
#include "phonecore/core_lifecycle.h"
#include "phonecore/enum_lookup.h"
#include "phonecore/line_identity.h"
#include "phonecore/proxies.h"
#include "phonecore/proxy_config.h"
#include "phonecore/sdp_offer_answer.h"
#include "phonecore/session_slots.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/body.h"
#include "sipcore/default_port.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipcore/url.h"
#include "sipua/sua_call_api.h"
#include "sua_lock.h"
#include "uri_text.h"

namespace flash = callmgr::flash;

namespace {

// rfc_flags bits of outgoing calls.
constexpr uint32_t kAnonymousFrom = 0x10;      // the anonymous URI goes into From
constexpr uint32_t kNumbersAsTel = 0x8000000;  // a number is called as a tel URI
// fxsport_flag bit: the line hides its caller ID by default.
constexpr uint32_t kRestrictCallerId = 0x2;
// The anonymous URI of RFC 3323.
constexpr const char* kAnonymousUri = "sip:anonymous@anonymous.invalid";
// The authentication user name a request carries, at most.
constexpr std::size_t kAuthUserMax = SIPC_AUTH_USERNAME_SIZE - 1;

// A parsed name-address released at the end of the scope.
struct NameAddr {
    sipc_name_addr* record = nullptr;
    NameAddr() = default;
    NameAddr(const NameAddr&) = delete;
    NameAddr& operator=(const NameAddr&) = delete;
    ~NameAddr() { sipc_name_addr_destroy(record); }
    int parse(const std::string& text) {
        sipc_name_addr_destroy(record);
        record = nullptr;
        if (sipc_name_addr_create(&record) != 0) return -4;
        return sipc_name_addr_parse_text(record, text.c_str());
    }
};

void logBadUrl() {
    QLX_SIP_LOG(QLX_LOG_WARNING, "bad url\n");
}

// The request URI for a target: the first ENUM answer, the target itself when it is a SIP
// URI or there is no default proxy, or the number at the proxy's domain or host. Empty
// when the target cannot be turned into one (the reason shown and logged).
std::string requestUri(TessivoCore* lc, const std::string& target, tessivo_proxy_config* proxy) {
    char* domain = nullptr;
    if (tessivo_enum_domain_of_uri(target.c_str(), &domain) == 1 && domain != nullptr) {
        tessivoc_display_something(lc, "Looking for telephone number destination...");
        enum_answer_list* answers = nullptr;
        const int found = enum_lookup(domain, &answers);
        sipc_mem_release(domain);
        std::string uri;
        if (found > 0 && answers != nullptr && answers->sip_address[0] != nullptr)
            uri = answers->sip_address[0];
        enum_result_release(answers);
        if (uri.empty()) {
            tessivoc_display_something(lc, "Could not resolve this number.");
            logBadUrl();
        }
        return uri;
    }
    sipc_mem_release(domain);
    if (target.find("sip:") != std::string::npos || proxy == nullptr) return target;

    sipc_url registrar;
    sipc_url_reset(&registrar);
    const bool parsed =
        proxy->reg_proxy != nullptr && sipc_url_parse_text(&registrar, proxy->reg_proxy) == 0;
    std::string host = registrar.host;
    const int port = registrar.port;
    sipc_url_clear(&registrar);
    if (!parsed) {
        logBadUrl();
        return {};
    }
    if ((flash::rfcFlags() & kNumbersAsTel) != 0) return "tel:" + target;
    const std::string_view blockDomain = flash::readText(flash::domain, lc->chid, proxy->index);
    if (!blockDomain.empty() && flash::read(flash::uri_use_proxy_host) == 0) host = blockDomain;
    std::string uri = "sip:" + target + "@" + phonecore::uriHost(host);
    if (port != 0) uri += ":" + std::to_string(port);
    return uri;
}

// The line hides the caller ID by default unless the one-shot display bit is set, or shows
// it unless the one-shot hidden bit is set.
bool anonymousCall(const TessivoCore* lc) {
    const bool restricted = (flash::read(flash::fxsport_flag, lc->chid) & kRestrictCallerId) != 0;
    if (restricted) return (lc->fxsfeatureFlags & FXS_ONE_SHOT_CID_DISPLAY) == 0;
    return (lc->fxsfeatureFlags & FXS_ONE_SHOT_CID_HIDDEN) != 0;
}

// The port the line's socket listens on; 0 when it cannot be read.
int listeningPort(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

// Creates the outgoing call in the slot, with the SDP offer written; the offer text, or
// null when the call could not be made (the slot stays empty).
const char* newCall(TessivoCore* lc, int ssid, sipc_name_addr* from, sipc_name_addr* to) {
    tessivo_call* call = tessivo_call_new_outgoing(lc, from, to);
    if (call == nullptr) return nullptr;
    lc->call[ssid] = call;
    return sdp_context_make_offer(call->sdpctx);
}

// Adds the offer as "application/sdp" body; 0 or the first error.
int addOffer(sipc_message_record* invite, const char* offer) {
    if (offer == nullptr || offer[0] == '\0') return -2;
    int result = sipc_message_add_body(invite, offer, std::strlen(offer));
    if (result == 0) result = sipc_message_add_content_type(invite, "application/sdp");
    if (result == 0)
        result = sipc_message_add_content_length_int(invite, static_cast<int>(std::strlen(offer)));
    return result;
}

// Starts the INVITE of the slot's call; the call id, or the failure code with the call
// freed and the slot cleared (the layer releases the INVITE in both cases).
int startCall(TessivoCore* lc, int ssid, sipc_message_record* invite) {
    int cid;
    {
        phonecore::SuaLock lock;
        cid = sua_call_start_invite(invite);
    }
    if (cid >= 0) {
        lc->call[ssid]->cid = cid;
        return cid;
    }
    QLX_SIP_LOG(QLX_LOG_WARNING, "Could not initiate call.\n");
    tessivo_call_free(lc->call[ssid]);
    lc->call[ssid] = nullptr;
    return cid;
}

// Drops a call whose INVITE could not be completed before it was started.
int abandonCall(TessivoCore* lc, int ssid, sipc_message_record* invite, int code) {
    sipc_message_destroy(invite);
    tessivo_call_free(lc->call[ssid]);
    lc->call[ssid] = nullptr;
    return code;
}

// Adds the Service-Routes the registrar gave the configuration as Route headers. The
// configuration keeps them as the texts of the registrar's answer.
void addServiceRoutes(sipc_message_record* invite, tessivo_proxy_config* proxy) {
    for (int pos = 0; sipc_list_past_end(&proxy->service_routes, pos) == 0; ++pos) {
        const auto* route =
            static_cast<const char*>(sipc_list_element_at(&proxy->service_routes, pos));
        if (route != nullptr) sipc_message_add_route(invite, route);
    }
}

// A slot that can take a new call; logs why not.
bool slotFree(const TessivoCore* lc, int ssid) {
    if (lc == nullptr || !tessivo_valid_slot(ssid)) return false;
    if (lc->call[ssid] == nullptr) return true;
    QLX_SIP_LOG(QLX_LOG_WARNING, "session [%d][%d] already has a call\n", lc->chid, ssid);
    return false;
}

}  // namespace

int tessivo_core_invite(TessivoCore* lc, int ssid, const char* target) {
    if (!slotFree(lc, ssid) || target == nullptr) return -1;
    tessivo_core_set_use_info_for_stun(lc);
    std::string dialled(target);
    char* replaces = nullptr;
    tessivo_split_replaces(dialled.data(), &replaces);
    dialled.resize(std::strlen(dialled.c_str()));
    std::string replacesValue = replaces != nullptr ? replaces : "";
    sipc_mem_release(replaces);
    tessivo_proxy_config* proxy = nullptr;
    tessivo_core_default_proxy_index(lc, &proxy);

    const std::string uri = requestUri(lc, dialled, proxy);
    if (uri.empty()) return -1;
    NameAddr to;
    if (to.parse(uri) != 0) {
        tessivoc_display_warning(
            lc,
            "Could not parse given sip address. A sip url usually looks like sip:user@domain\n");
        logBadUrl();
        return -1;
    }
    const std::string contacting =
        "Contacting [" + std::to_string(lc->chid) + "][" + std::to_string(ssid) + "] " + uri + "\n";
    tessivoc_display_something(lc, contacting.c_str());

    const std::string from = tessivo_line_identity(lc, proxy);
    const bool anonymous = anonymousCall(lc);
    const bool anonymousFrom = anonymous && (flash::rfcFlags() & kAnonymousFrom) != 0;
    sipc_message_record* invite = nullptr;
    int built;
    {
        phonecore::SuaLock lock;
        built =
            sua_call_make_invite(&invite, uri.c_str(), anonymousFrom ? kAnonymousUri : from.c_str(),
                                 "", "", lc->sip_socket);
    }
    if (built != 0 || invite == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "Could not build initial invite\n");
        sipc_message_destroy(invite);
        return built != 0 ? built : -1;
    }
    if (!replacesValue.empty()) sipc_message_add_header(invite, "Replaces", replacesValue.c_str());

    NameAddr caller;
    if (caller.parse(anonymous ? kAnonymousUri : from) != 0) {
        sipc_message_destroy(invite);
        logBadUrl();
        return -1;
    }
    const char* offer = newCall(lc, ssid, caller.record, to.record);
    if (lc->call[ssid] == nullptr) {
        sipc_message_destroy(invite);
        return -1;
    }

    tessivo_call* call = lc->call[ssid];
    call->proxy = proxy;
    if (proxy != nullptr) {
        QLX_SIP_LOG(QLX_LOG_INFO, "lc->call[ssid]->proxy->contact is %s\n", proxy->contact);
        tessivo_replace_contact(invite, proxy);
        const int timer = tessivo_session_update_timer(lc);
        QLX_SIP_LOG(QLX_LOG_INFO, "proxy_cfg->SessionUpdateTimer is %d\n", timer);
        sipc_message_outbound_set(invite, proxy->outbound_proxy, proxy->outbound_port);
        if (timer != 0) {
            sipc_message_add_header(invite, "Session-Expires", std::to_string(timer).c_str());
            sipc_message_add_header(invite, "Min-SE",
                                    std::to_string(flash::read(flash::min_se)).c_str());
        }
        sipc_message_add_header(invite, "Supported", tessivo_supported_value(lc).c_str());
        const std::string authUser(
            flash::readText(flash::auth_id, lc->chid, 0).substr(0, kAuthUserMax));
        sipc_message_auth_username_set(invite, authUser.c_str());
    }
    sipc_message_add_header(invite, "Allow-Events", TESSIVO_ALLOW_EVENTS);
    sipc_message_add_header(invite, "P-Preferred-Identity", from.c_str());
    if (anonymous) sipc_message_add_header(invite, "Privacy", "id");
    sipc_message_add_allow(invite, TESSIVO_ALLOW);
    if (proxy != nullptr) {
        addServiceRoutes(invite, proxy);
        sipc_message_outbound_set(invite, proxy->outbound_proxy, proxy->outbound_port);
    }
    const int body = addOffer(invite, offer);
    if (body != 0) return abandonCall(lc, ssid, invite, body);
    invite->line = lc->chid;
    return startCall(lc, ssid, invite);
}

int qlx_tessivo_dial_local(TessivoCore* lc, int ssid, int remote_chid, int /*unused*/) {
    if (!slotFree(lc, ssid)) return -1;
    QLX_SIP_LOG(QLX_LOG_INFO, "qlx_tessivo_dial_local , remote chid is %d\n", remote_chid);
    QLX_SIP_LOG(QLX_LOG_INFO, "lc->chid is %d\n", lc->chid);
    std::string address =
        lc->bound_voip_ipaddress[0] != '\0' ? lc->bound_voip_ipaddress : "127.0.0.1";
    address = phonecore::uriHost(address);
    // The unit's own listener: its port is named unless it is the default one.
    const int port = listeningPort(lc->sip_socket);
    const std::string hostPort =
        port != 0 && port != SIPC_DEFAULT_PORT ? address + ":" + std::to_string(port) : address;

    const std::string user(flash::readText(flash::user, lc->chid, lc->proxy_index));
    const std::string from = user.empty()
                                 ? "sip:fxs" + std::to_string(lc->chid + 1) + "@" + hostPort
                                 : "sip:" + user + "@" + hostPort;
    QLX_SIP_LOG(QLX_LOG_INFO, "url is %s\n", from.c_str());
    const std::string to = "sip:fxs" + std::to_string(remote_chid + 1) + "@" + hostPort;
    QLX_SIP_LOG(QLX_LOG_INFO, "\r\n to_url  is %s\n", to.c_str());

    sipc_message_record* invite = nullptr;
    int built;
    {
        phonecore::SuaLock lock;
        built = sua_call_make_invite(&invite, to.c_str(), from.c_str(), "", "Phone call",
                                     lc->sip_socket);
    }
    if (built != 0 || invite == nullptr) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "Could not build initial invite\n");
        sipc_message_destroy(invite);
        return built != 0 ? built : -1;
    }
    NameAddr caller;
    NameAddr callee;
    if (caller.parse(from) != 0 || callee.parse(to) != 0) {
        sipc_message_destroy(invite);
        return -1;
    }
    const char* offer = newCall(lc, ssid, caller.record, callee.record);
    if (lc->call[ssid] == nullptr) {
        sipc_message_destroy(invite);
        return -1;
    }
    tessivo_add_call_headers(invite, lc);
    const int body = addOffer(invite, offer);
    if (body != 0) return abandonCall(lc, ssid, invite, body);
    invite->line = lc->chid;
    return startCall(lc, ssid, invite);
}
