// Single-value and list headers: Call-ID and CSeq (dialog and transaction keys), the
// body description headers Content-Type, Content-Length, Content-Encoding and
// Mime-Version, the capability lists Accept, Accept-Encoding, Accept-Language and Allow,
// and Call-Info, Alert-Info, Error-Info (and the Content-Disposition value read and
// written with the Call-Info record).
#pragma once

#include "sipcore/list.h"

struct sipc_message_record;
struct sipc_text_value;

struct sipc_call_id_record {
    char* local_part;
    char* host;  // may be null
};

struct sipc_cseq_record {
    char* method;
    char* number;
};

struct sipc_content_type_record {
    char* type;
    char* subtype;
    sipc_list_head params;
};

struct sipc_call_info_record {
    char* element;
    sipc_list_head params;
};

struct sipc_accept_encoding_record {
    char* element;
    sipc_list_head params;
};

// Call-ID (single: a second gives -5).
int sipc_call_id_create(sipc_call_id_record** out);
void sipc_call_id_destroy(sipc_call_id_record* record);
int sipc_call_id_parse_text(sipc_call_id_record* record, const char* text);
int sipc_call_id_format(const sipc_call_id_record* record, char** text_out);
int sipc_call_id_copy(const sipc_call_id_record* record, sipc_call_id_record** copy_out);
// 0 when equal, -1 when not; -2.
int sipc_call_id_compare(const sipc_call_id_record* a, const sipc_call_id_record* b);
int sipc_message_add_call_id(sipc_message_record* message, const char* text);
sipc_call_id_record* sipc_message_call_id_header(const sipc_message_record* message);
char* sipc_call_id_local_part_get(const sipc_call_id_record* record);
char* sipc_call_id_host_get(const sipc_call_id_record* record);
void sipc_call_id_local_part_set(sipc_call_id_record* record, char* text);
void sipc_call_id_host_set(sipc_call_id_record* record, char* text);

// CSeq (single: a second gives -2).
int sipc_cseq_create(sipc_cseq_record** out);
void sipc_cseq_destroy(sipc_cseq_record* record);
int sipc_cseq_parse_text(sipc_cseq_record* record, const char* text);
int sipc_cseq_format(const sipc_cseq_record* record, char** text_out);
int sipc_cseq_copy(const sipc_cseq_record* record, sipc_cseq_record** copy_out);
// 0 when b's transaction is answered by a (INVITE and ACK match each other), -1; -2.
int sipc_cseq_match(const sipc_cseq_record* a, const sipc_cseq_record* b);
int sipc_message_add_cseq(sipc_message_record* message, const char* text);
sipc_cseq_record* sipc_message_cseq_header(const sipc_message_record* message);
char* sipc_cseq_number_get(const sipc_cseq_record* record);
char* sipc_cseq_method_get(const sipc_cseq_record* record);
void sipc_cseq_number_set(sipc_cseq_record* record, char* text);
void sipc_cseq_method_set(sipc_cseq_record* record, char* text);

// Content-Type (single: a second gives -2) and Accept (list; an empty text adds an
// empty record that formats as " ").
int sipc_content_type_create(sipc_content_type_record** out);
void sipc_content_type_destroy(sipc_content_type_record* record);
int sipc_content_type_parse_text(sipc_content_type_record* record, const char* text);
int sipc_content_type_format(const sipc_content_type_record* record, char** text_out);
int sipc_accept_format(const sipc_content_type_record* record, char** text_out);
int sipc_content_type_copy(const sipc_content_type_record* record,
                           sipc_content_type_record** copy_out);
int sipc_message_add_content_type(sipc_message_record* message, const char* text);
sipc_content_type_record* sipc_message_content_type_header(const sipc_message_record* message);
int sipc_message_add_accept(sipc_message_record* message, const char* text);
int sipc_message_accept_at(const sipc_message_record* message, int position,
                           sipc_content_type_record** out);

// Content-Length and Mime-Version (single text values: a second gives -5).
int sipc_message_add_content_length(sipc_message_record* message, const char* text);
// -5 for a length of 0 or less.
int sipc_message_add_content_length_int(sipc_message_record* message, int length);
sipc_text_value* sipc_message_content_length_header(const sipc_message_record* message);
int sipc_message_add_mime_version(sipc_message_record* message, const char* text);
sipc_text_value* sipc_message_mime_version_header(const sipc_message_record* message);

// Allow and Content-Encoding (lists of text values).
int sipc_message_add_allow(sipc_message_record* message, const char* text);
int sipc_message_allow_at(const sipc_message_record* message, int position, sipc_text_value** out);
int sipc_message_add_content_encoding(sipc_message_record* message, const char* text);
int sipc_message_content_encoding_at(const sipc_message_record* message, int position,
                                     sipc_text_value** out);

// Accept-Encoding and Accept-Language.
int sipc_accept_encoding_create(sipc_accept_encoding_record** out);
void sipc_accept_encoding_destroy(sipc_accept_encoding_record* record);
int sipc_accept_encoding_parse_text(sipc_accept_encoding_record* record, const char* text);
int sipc_accept_encoding_format(const sipc_accept_encoding_record* record, char** text_out);
int sipc_accept_encoding_copy(const sipc_accept_encoding_record* record,
                              sipc_accept_encoding_record** copy_out);
char* sipc_accept_encoding_element_get(const sipc_accept_encoding_record* record);
void sipc_accept_encoding_element_set(sipc_accept_encoding_record* record, char* text);
int sipc_message_add_accept_encoding(sipc_message_record* message, const char* text);
int sipc_message_accept_encoding_at(const sipc_message_record* message, int position,
                                    sipc_accept_encoding_record** out);
int sipc_message_add_accept_language(sipc_message_record* message, const char* text);
int sipc_message_accept_language_at(const sipc_message_record* message, int position,
                                    sipc_accept_encoding_record** out);

// Call-Info, Alert-Info, Error-Info; Content-Disposition shares the record.
int sipc_call_info_create(sipc_call_info_record** out);
void sipc_call_info_destroy(sipc_call_info_record* record);
int sipc_call_info_parse_text(sipc_call_info_record* record, const char* text);
int sipc_content_disposition_parse_text(sipc_call_info_record* record, const char* text);
int sipc_call_info_format(const sipc_call_info_record* record, char** text_out);
int sipc_call_info_copy(const sipc_call_info_record* record, sipc_call_info_record** copy_out);
char* sipc_call_info_element_get(const sipc_call_info_record* record);
void sipc_call_info_element_set(sipc_call_info_record* record, char* text);
int sipc_message_add_call_info(sipc_message_record* message, const char* text);
int sipc_message_call_info_at(const sipc_message_record* message, int position,
                              sipc_call_info_record** out);
int sipc_message_add_alert_info(sipc_message_record* message, const char* text);
int sipc_message_alert_info_at(const sipc_message_record* message, int position,
                               sipc_call_info_record** out);
int sipc_message_add_error_info(sipc_message_record* message, const char* text);
int sipc_message_error_info_at(const sipc_message_record* message, int position,
                               sipc_call_info_record** out);

// Size of a buffer for the decimal text of an unsigned 32-bit number with n hexadecimal
// digits, terminator included.
int sipc_decimal_size(unsigned number);
