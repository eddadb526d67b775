// A call re-INVITEd after the address of its VoIP interface changed: its last SDP moves
// to the new address with a new session version.
#include <cstdio>
#include <cstring>

#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/body.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/sdp_accessors.h"
#include "sipcore/sdp_message.h"
#include "sipcore/sdp_negotiation.h"
#include "sipcore/single_headers.h"
#include "sipcore/text.h"
#include "sipua/sua.h"
#include "sipua/sua_call_api.h"
#include "sipua/sua_records.h"
#include "sipua/sua_sdp.h"
#include "sipua/sua_services.h"

namespace {

// Moves a running call to the device's new address. qlx_sua_on_update_call() builds a re-INVITE
// for the dialog, finds the current address of the interface its socket belongs to, patches that
// address and a new version into the local SDP, and posts the message. Until it is posted, each
// early return has to destroy the re-INVITE itself, while SdpOwner looks after the SDP.
constexpr int kAddressSize = 128;

sua_interface_name_fn g_interface_name = nullptr;

struct SdpOwner {
    sdp_message_record* sdp = nullptr;
    // Frees the SDP on leaving unless the pointer was set to null because the call took it over.
    ~SdpOwner() { sdp_message_destroy(sdp); }
};

}  // namespace

// The function stays in use until another is set; with null, the address is asked for without an
// interface name.
void sua_set_interface_name_source(sua_interface_name_fn source) {
    g_interface_name = source;
}

// Returns 0 when the re-INVITE was sent, 1 when the address is unchanged and nothing needs
// sending, -1 when there is no request, network or usable SDP, and -2 when memory, formatting or
// posting fails.
int qlx_sua_on_update_call(int did, int version) {
    sipc_message_record* reinvite = nullptr;
    sua_call_build_request(did, "INVITE", &reinvite);
    if (reinvite == nullptr) return -1;
    const int itf = sua_itf_of_socket(reinvite->out_socket);
    const char* name = itf >= 0 && g_interface_name != nullptr ? g_interface_name(itf) : nullptr;
    char address[kAddressSize] = "";
    qlx_get_localip_for_voip(name, address);
    // A loopback address means that the interface has no network at the moment, so there is
    // nothing to move the call to.
    if (itf < 0 || std::strcmp(address, "127.0.0.1") == 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "on_update_call: disconnected\n");
        sipc_message_destroy(reinvite);
        return -1;
    }
    SdpOwner local;
    local.sdp = sua_local_sdp_by_did(did);
    if (local.sdp == nullptr) {
        QLX_SIP_LOG(QLX_LOG_INFO, "on_update_call: sdp == NULL\n");
        sipc_message_destroy(reinvite);
        return -1;
    }
    sdp_connection_record* connection = sdp_message_connection_at(local.sdp, -1, 0);
    if (connection == nullptr || connection->address == nullptr) {
        QLX_SIP_LOG(QLX_LOG_INFO, "on_update_call: no old connection!?\n");
        sipc_message_destroy(reinvite);
        return -1;
    }
    if (std::strcmp(connection->address, address) == 0) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "on_update_call: ip not change\n");
        sipc_message_destroy(reinvite);
        return 1;
    }
    // Both strings are made before the SDP is touched, so running out of memory cannot leave it
    // half changed.
    char* newAddress = sipc_str_duplicate(address);
    char versionText[16];
    // Pads to at least ten digits: 42 becomes 0000000042. Ten digits, a sign and the terminator
    // fit into the 16 bytes.
    std::snprintf(versionText, sizeof versionText, "%.10d", version);
    char* newVersion = sipc_str_duplicate(versionText);
    if (newAddress == nullptr || newVersion == nullptr) {
        sipc_mem_release(newAddress);
        sipc_mem_release(newVersion);
        sipc_message_destroy(reinvite);
        return -2;
    }
    sipc_mem_release(connection->address);
    connection->address = newAddress;
    QLX_SIP_LOG(QLX_LOG_INFO, "on_update_call: new ip = %s\n", address);
    sipc_mem_release(local.sdp->origin_session_version);
    local.sdp->origin_session_version = newVersion;
    char* text = nullptr;
    if (sdp_message_to_str(local.sdp, &text) != 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "on_update_call: sdp_message_to_str Fail\n");
        sipc_message_destroy(reinvite);
        return -2;
    }
    if (text != nullptr) {
        sipc_message_add_content_length_int(reinvite, static_cast<int>(std::strlen(text)));
        sipc_message_add_body(reinvite, text, std::strlen(text));
        sipc_message_add_content_type(reinvite, "application/sdp");
        sipc_mem_release(text);
    } else {
        sipc_message_add_content_length(reinvite, "0");
    }
    sua_call_rec* call = nullptr;
    sua_dialog_rec* dialog = nullptr;
    if (sua_call_dialog_lookup(did, &call, &dialog) == 0) {
        if (call->subject[0] != '\0') sipc_message_add_header(reinvite, "Subject", call->subject);
        // The call takes the changed SDP as its new local one, so the next address change is
        // compared with this address. Clearing local.sdp keeps SdpOwner from freeing it.
        if (call->sdp != nullptr) {
            sdp_message_destroy(call->sdp->local);
            call->sdp->local = local.sdp;
            local.sdp = nullptr;
        }
    }
    // The re-INVITE belongs to sua_call_post_request() from here, so this error path does not
    // destroy it.
    if (sua_call_post_request(did, reinvite) != 0) {
        QLX_SIP_LOG(QLX_LOG_INFO, "on_update_call: release the j_call..\n");
        return -2;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "on_update_call: OK!!\n");
    return 0;
}
