// Header value writers that append to a text being built, so that the serializer writes
// every header without a text of its own; each family's public format operation wraps
// its writer. A writer gives 0 or the format operation's error (-2, -5).
#pragma once

#include "sipcore/auth.h"
#include "sipcore/body.h"
#include "sipcore/generic_header.h"
#include "sipcore/name_addr.h"
#include "sipcore/single_headers.h"
#include "sipcore/url.h"
#include "sipcore/via.h"
#include "text_builder.h"

namespace sipc_detail {

int appendUrl(TextBuilder& out, const sipc_url* url);
int appendNameAddr(TextBuilder& out, const sipc_name_addr* record);
int appendContact(TextBuilder& out, const sipc_name_addr* record);
int appendVia(TextBuilder& out, const sipc_via_record* via);
int appendCallId(TextBuilder& out, const sipc_call_id_record* record);
int appendCseq(TextBuilder& out, const sipc_cseq_record* record);
int appendContentType(TextBuilder& out, const sipc_content_type_record* record);
int appendAccept(TextBuilder& out, const sipc_content_type_record* record);
int appendTextValue(TextBuilder& out, const sipc_text_value* value);
int appendAuthorization(TextBuilder& out, const sipc_authorization_record* record);
int appendChallenge(TextBuilder& out, const sipc_www_authenticate_record* record);
int appendConfirmation(TextBuilder& out, const sipc_authentication_info_record* record);
int appendCallInfo(TextBuilder& out, const sipc_call_info_record* record);
int appendAcceptEncoding(TextBuilder& out, const sipc_accept_encoding_record* record);
int appendHeader(TextBuilder& out, const sipc_header_record* header);
int appendBody(TextBuilder& out, const sipc_body_record* body);

// A new text from a writer: the public shape of every format operation.
template <typename R>
int formatWith(int (*append)(TextBuilder&, const R*), const R* record, char** text_out) {
    *text_out = nullptr;
    TextBuilder out(128);
    int status = append(out, record);
    return status != 0 ? status : out.finish(text_out);
}

}  // namespace sipc_detail
