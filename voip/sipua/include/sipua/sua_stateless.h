// Answers to requests the layer cannot take in: a request that does not parse, or one
// that parses but cannot be served (another SIP version, a URI scheme other than sip,
// sips or tel), is answered once, without a transaction, from the Via, From, To,
// Call-ID and CSeq lines of its text, so that its sender stops retransmitting and its
// user learns why. Nothing is answered to a response, to an ACK, or to a request whose
// five lines cannot be read. The answers are limited to SUA_STATELESS_ANSWER_RATE a
// second (with a burst of as many), so that a flood of bad requests cannot make the unit
// an amplifier; they are no larger than the request plus a few lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr int SUA_STATELESS_ANSWER_RATE = 50;

// The answer to a message too large for the layer to take in (RFC 3261 section 21.5.11).
constexpr int SUA_TOO_LARGE_STATUS = 513;
constexpr const char* SUA_TOO_LARGE_REASON = "Message Too Large";

// The answer text to a request text (CR LF line ends, "Content-Length: 0", a To tag of
// its own when the request's To has none), or an empty text when none may be given.
std::string sua_stateless_answer_text(std::string_view request, int status, const char* reason);

// Sends the answer to the source of the request on the socket it came in on (UDP
// datagram, or the TCP connection), within the rate limit. True when it was sent.
bool sua_stateless_answer(std::string_view request, int status, const char* reason, int socket,
                          const char* host, int port);

struct sipc_message_record;
// A request that parsed but that the layer will not take in (over one of its bounds):
// answered `status` with Retry-After `retry_after` seconds from its own Via, From, To,
// Call-ID and CSeq, on `socket`, within the same rate limit. True when it was sent. Under
// the layer lock.
bool sua_stateless_refuse(const sipc_message_record* request, int status, int retry_after,
                          int socket);

// Fills the rate limit's bucket again (the layer's start does so).
void sua_stateless_reset();
