// Stateless answers to requests the layer cannot take in: the answer is built from the
// request's own Via, From, To, Call-ID and CSeq lines, read leniently from its text, and
// sent back where the request came from, within a rate limit.
#include "sipua/sua_stateless.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "callmgr/line_state_share.h"
#include "sipcore/generic_header.h"
#include "sipcore/message.h"
#include "sipcore/single_headers.h"
#include "sipcore/trace.h"
#include "sipua/sua_callback.h"
#include "sipua/sua_request.h"
#include "sipua/sua_response.h"
#include "sua_tl_shared.h"

namespace {

constexpr const char* kTraceSource = "sua_stateless";

bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The lines an answer echoes, read from a request's text.
struct EchoedLines {
    std::vector<std::string> vias;  // each Via line's value, in order
    std::string from;
    std::string to;
    std::string callId;
    std::string cseq;
};

enum class Echo { None, Via, From, To, CallId, CSeq };

Echo echoOf(std::string_view name) {
    struct Known {
        const char* full;
        const char* compact;
        Echo echo;
    };
    static constexpr Known kKnown[] = {{"via", "v", Echo::Via},
                                       {"from", "f", Echo::From},
                                       {"to", "t", Echo::To},
                                       {"call-id", "i", Echo::CallId},
                                       {"cseq", nullptr, Echo::CSeq}};
    for (const auto& k : kKnown)
        if (sameWord(name, k.full) || (k.compact != nullptr && sameWord(name, k.compact)))
            return k.echo;
    return Echo::None;
}

// Cuts the next line (up to CR LF, CR or LF) off text; false at the end of the text.
bool nextLine(std::string_view* text, std::string_view* line) {
    if (text->empty()) return false;
    const std::size_t end = text->find_first_of("\r\n");
    if (end == std::string_view::npos) {
        *line = *text;
        *text = {};
        return true;
    }
    *line = text->substr(0, end);
    std::size_t skip = end + 1;
    if ((*text)[end] == '\r' && skip < text->size() && (*text)[skip] == '\n') ++skip;
    text->remove_prefix(skip);
    return true;
}

// Reads the header block after the start line; the first From, To, Call-ID and CSeq
// stand (a second one may be what made the request unreadable). Continuation lines join
// their header with one blank.
void readEchoedLines(std::string_view text, EchoedLines* lines) {
    std::string* current = nullptr;
    std::string ignored;
    std::string_view line;
    while (nextLine(&text, &line)) {
        if (line.empty()) break;  // the empty line ends the header block
        if (line.front() == ' ' || line.front() == '\t') {
            if (current != nullptr) {
                const std::string_view more = trimmed(line);
                if (!more.empty()) current->append(" ").append(more);
            }
            continue;
        }
        const std::size_t colon = line.find(':');
        current = nullptr;
        if (colon == std::string_view::npos) continue;
        const std::string_view value = trimmed(line.substr(colon + 1));
        std::string* slot = nullptr;
        switch (echoOf(trimmed(line.substr(0, colon)))) {
            case Echo::Via:
                lines->vias.emplace_back();
                slot = &lines->vias.back();
                break;
            case Echo::From:
                slot = &lines->from;
                break;
            case Echo::To:
                slot = &lines->to;
                break;
            case Echo::CallId:
                slot = &lines->callId;
                break;
            case Echo::CSeq:
                slot = &lines->cseq;
                break;
            case Echo::None:
                break;
        }
        if (slot == nullptr) continue;
        if (!slot->empty()) slot = &ignored;  // a repeated single header
        ignored.clear();
        slot->assign(value);
        current = slot;
    }
}

// True when the To value names a tag (after its URI when the URI is in brackets).
bool hasTag(std::string_view to) {
    const std::size_t close = to.rfind('>');
    std::string_view params = close == std::string_view::npos ? to : to.substr(close);
    for (std::size_t at = params.find(';'); at != std::string_view::npos;
         at = params.find(';', at + 1)) {
        const std::string_view rest = trimmed(params.substr(at + 1));
        if (rest.size() < 4 || strncasecmp(rest.data(), "tag", 3) != 0) continue;
        const std::string_view equals = trimmed(rest.substr(3));
        if (!equals.empty() && equals.front() == '=') return true;
    }
    return false;
}

// The method of a CSeq value ("1 INVITE" gives INVITE).
std::string_view cseqMethod(std::string_view cseq) {
    const std::size_t blank = cseq.find_first_of(" \t");
    if (blank == std::string_view::npos) return {};
    return trimmed(cseq.substr(blank));
}

// The answers a second may carry: a bucket of SUA_STATELESS_ANSWER_RATE answers that
// fills again at that rate.
class AnswerBudget {
  public:
    bool take() {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (!started_) {
            started_ = true;
            tokens_ = kRate;
        } else {
            const std::chrono::duration<double> elapsed = now - last_;
            tokens_ = std::min(kRate, tokens_ + elapsed.count() * kRate);
        }
        last_ = now;
        if (tokens_ < 1.0) return false;
        tokens_ -= 1.0;
        return true;
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = false;
    }

  private:
    static constexpr double kRate = SUA_STATELESS_ANSWER_RATE;
    std::mutex mutex_;
    bool started_ = false;
    double tokens_ = kRate;
    std::chrono::steady_clock::time_point last_{};
};

AnswerBudget g_budget;

}  // namespace

std::string sua_stateless_answer_text(std::string_view request, int status, const char* reason) {
    if (status < 300 || status > 699 || reason == nullptr) return {};
    // The request's bytes by their length: a NUL byte (which an escaped character of a
    // quoted string may be) is echoed like any other.
    while (!request.empty() && (request.front() == '\r' || request.front() == '\n'))
        request.remove_prefix(1);
    std::string_view startLine;
    if (!nextLine(&request, &startLine) || request.empty()) return {};
    // Never an answer to a response or to an ACK.
    if (startLine.size() >= 4 && strncasecmp(startLine.data(), "SIP/", 4) == 0) return {};
    if (sameWord(startLine.substr(0, startLine.find(' ')), "ACK")) return {};
    EchoedLines lines;
    readEchoedLines(request, &lines);
    if (lines.vias.empty() || lines.from.empty() || lines.to.empty() || lines.callId.empty() ||
        lines.cseq.empty())
        return {};
    for (const std::string& via : lines.vias)
        if (via.empty()) return {};
    if (sameWord(cseqMethod(lines.cseq), "ACK")) return {};

    std::string answer = "SIP/2.0 " + std::to_string(status) + " " + reason + "\r\n";
    for (const std::string& via : lines.vias) answer.append("Via: ").append(via).append("\r\n");
    answer.append("From: ").append(lines.from).append("\r\n");
    answer.append("To: ").append(lines.to);
    if (!hasTag(lines.to)) {
        char tag[16];
        if (sua_random_text_into(tag, sizeof tag) == 0) answer.append(";tag=").append(tag);
    }
    answer.append("\r\nCall-ID: ").append(lines.callId).append("\r\n");
    answer.append("CSeq: ").append(lines.cseq).append("\r\n");
    answer.append("Content-Length: 0\r\n\r\n");
    return answer;
}

bool sua_stateless_answer(std::string_view request, int status, const char* reason, int socket,
                          const char* host, int port) {
    const std::string answer = sua_stateless_answer_text(request, status, reason);
    if (answer.empty()) return false;
    if (!g_budget.take()) return false;
    if (sua_tl_send_text(socket, host, port, answer.data(), answer.size()) != 0) {
        SIPC_TRACE(2, "sua: could not answer %i to a request it cannot take\n", status);
        return false;
    }
    SIPC_TRACE(2, "sua: answered %i %s to a request it cannot take\n", status, reason);
    voip_line_state_share_id_set(0, VOIP_LS_RESPONSE_SENT, nullptr);
    return true;
}

bool sua_stateless_refuse(const sipc_message_record* request, int status, int retry_after,
                          int socket) {
    if (request == nullptr || !g_budget.take()) return false;
    sipc_message_record* refusal = nullptr;
    if (_sua_build_response_default(&refusal, nullptr, status, request) != 0) return false;
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%d", retry_after);
    sipc_message_add_header(refusal, "Retry-After", seconds);
    sipc_message_add_content_length(refusal, "0");
    const bool sent = cb_send_to_transport(nullptr, refusal, nullptr, 0, socket) == 0;
    sipc_message_destroy(refusal);
    return sent;
}

void sua_stateless_reset() {
    g_budget.reset();
}
