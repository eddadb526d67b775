// The SIP message serializer: start line, the known headers in a fixed order, the
// extension headers, a Content-Length computed from the bodies, and the bodies (with
// multipart delimiters when the message declares a multipart body). The text is cached
// in the message (property 1) and given unchanged until the message changes.
#pragma once

#include <cstddef>

struct sipc_message_record;

// A new text of the message (the caller releases it) and, when length_out is given, its
// length. 0; -2 for no message or a start line that cannot be written; -4; -5 for a
// multipart boundary longer than 70 characters; or a header or body format error.
int sipc_message_format(sipc_message_record* message, char** text_out, std::size_t* length_out);
// The same for a fragment: no start line needed; without body it ends after the
// headers with one CR LF and no Content-Length.
int sipc_message_format_fragment(sipc_message_record* message, char** text_out,
                                 std::size_t* length_out);
// The standard reason phrase of a status code, or null.
const char* sipc_reason_phrase_for(int code);
// Growth step: makes room for `needed` more bytes after `position` with 100 bytes to
// spare; 0, or -4 (the buffer is released).
int sipc_text_reserve(std::size_t position, char** buffer, std::size_t needed,
                      std::size_t* capacity);
