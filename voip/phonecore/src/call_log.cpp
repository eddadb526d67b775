// Call-log entries: one per call, completed with its status and duration when the call
// ends, kept per line (the 15 newest) and mirrored into the csv call-log store.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "callmgr/csv_stores.h"
#include "callmgr/log_init.h"
#include "onu/xml_escape.h"
#include "phonecore/call_log_file.h"
#include "phonecore/calls.h"
#include "phonecore/uglib.h"
#include "sipcore/alloc.h"
#include "sipcore/text.h"

namespace {

// Codes of the csv store's end of a call.
constexpr int kCsvSuccess = 0;
constexpr int kCsvMissed = 1;
constexpr int kCsvAborted = 2;

// Keys of the csv call-log store, one per call. The store's lines outlive the process, so
// the next key follows the newest stored line; the process's own count serves only while
// the store cannot be read.
unsigned g_next_csv_key = 0;

unsigned nextCsvKey() {
    static bool seeded = false;
    unsigned stored = 0;
    // After the first call, the store's key is taken only when it is ahead of the count
    // (modulo the wrap): a call whose line could not be written leaves it behind.
    if (csv_api_call_log_next_key(&stored) == 0 &&
        (!seeded || static_cast<int>(stored - g_next_csv_key) > 0)) {
        g_next_csv_key = stored;
        seeded = true;
    }
    return g_next_csv_key++;
}

std::string keyText(unsigned key) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", key);
    return text;
}

const char* directionText(int direction) {
    return direction == CALL_OUTGOING ? "Outgoing" : direction == CALL_INCOMING ? "Incoming" : "";
}

const char* statusName(int status) {
    switch (status) {
        case CALL_LOG_COMPLETED:
            return "completed";
        case CALL_LOG_ABORTED:
            return "aborted";
        case CALL_LOG_MISSED:
            return "missed";
        default:
            return "unknown";
    }
}

// Table cells hold the parties as the far end sent them: escape what HTML reserves.
std::string cell(const char* text) {
    std::string out;
    onu::appendXmlEscaped(out, text != nullptr ? text : "", 0);
    return out;
}

// The status of a call that ended in `state`.
int statusOf(const tessivo_call* call) {
    if (call->state == LCStateRinging)
        return call->dir == CALL_INCOMING ? CALL_LOG_MISSED : CALL_LOG_ABORTED;
    if (call->state == LCStateInit) return CALL_LOG_ABORTED;
    return CALL_LOG_COMPLETED;
}

void keepInList(TessivoCore* lc, tessivo_call_log* entry) {
    if (sipc_list_insert_at(&lc->call_logs, entry, -1) < 0) {
        tessivo_call_log_free(entry);
        return;
    }
    while (sipc_list_count(&lc->call_logs) > lc->max_call_logs) {
        tessivo_call_log_free(
            static_cast<tessivo_call_log*>(sipc_list_element_at(&lc->call_logs, 0)));
        sipc_list_delete_at(&lc->call_logs, 0);
    }
}

[[noreturn]] void outOfMemory() {
    QLX_SIP_LOG(QLX_LOG_ERROR, "no memory for a call-log entry\n");
    std::exit(EXIT_FAILURE);
}

}  // namespace

tessivo_call_log* tessivo_call_log_new(tessivo_call* call, const char* from, const char* to) {
    auto* entry = static_cast<tessivo_call_log*>(std::calloc(1, sizeof(tessivo_call_log)));
    if (entry == nullptr) outOfMemory();
    char date[32] = "";
    const time_t start = call->start_time;
    ctime_r(&start, date);
    entry->lc = call->lc;
    entry->direction = call->dir;
    entry->status = CALL_LOG_COMPLETED;
    entry->from = sipc_str_duplicate(from);
    entry->to = sipc_str_duplicate(to);
    entry->start_date = sipc_str_duplicate(date);
    call->from = sipc_str_duplicate(from);
    call->to = sipc_str_duplicate(to);
    if (entry->from == nullptr || entry->to == nullptr || entry->start_date == nullptr ||
        call->from == nullptr || call->to == nullptr)
        outOfMemory();
    call->csv_key = nextCsvKey();
    const std::string key = keyText(call->csv_key);
    const char* direction = directionText(call->dir);
    QLX_SIP_LOG(QLX_LOG_INFO, "%s %s %s %s %u\n", key.c_str(), from, to, direction,
                static_cast<unsigned>(start));
    csv_api_call_start(key.c_str(), from, to, direction, static_cast<unsigned>(start));
    return entry;
}

void tessivo_call_log_completed(tessivo_call_log* entry, tessivo_call* call) {
    if (entry == nullptr || call == nullptr) return;
    TessivoCore* lc = call->lc;
    call->end_time = std::time(nullptr);
    call->duration = static_cast<int>(call->end_time - call->start_time);
    entry->duration = call->duration;
    entry->status = statusOf(call);
    if (entry->status == CALL_LOG_MISSED) {
        ++lc->missed_calls;
        char text[64];
        std::snprintf(text, sizeof text, "You have missed %i call(s).", lc->missed_calls);
        tessivoc_display_something(lc, text);
    }
    keepInList(lc, entry);
    tessivo_call_log_write_file(lc);
    static constexpr const char* kStatusLog[] = {"Success state=%d status=%d\n",
                                                 "Aborted state=%d status=%d\n",
                                                 "Missed state=%d status=%d\n"};
    QLX_SIP_LOG(QLX_LOG_INFO, kStatusLog[entry->status], call->state, entry->status);
    const std::string key = keyText(call->csv_key);
    const auto start = static_cast<unsigned>(call->start_time);
    const auto end = static_cast<unsigned>(call->end_time);
    QLX_SIP_LOG(QLX_LOG_INFO, "%s %u %u\n", key.c_str(), start, end);
    switch (entry->status) {
        case CALL_LOG_ABORTED:
            csv_api_call_end(key.c_str(), start, kCsvAborted);
            break;
        case CALL_LOG_MISSED:
            csv_api_call_end(key.c_str(), start, kCsvMissed);
            break;
        default:
            csv_api_call_end(key.c_str(), end, kCsvSuccess);
            break;
    }
}

void tessivo_call_log_free(tessivo_call_log* entry) {
    if (entry == nullptr) return;
    sipc_mem_release(entry->from);
    sipc_mem_release(entry->to);
    sipc_mem_release(entry->start_date);
    std::free(entry);
}

char* tessivo_call_log_format_row(const tessivo_call_log* entry) {
    if (entry == nullptr) return nullptr;
    const std::string row =
        "<tr><td>" + cell(entry->start_date) + "</td><td>" + cell(entry->from) + "</td><td>" +
        cell(entry->to) + "</td><td>" +
        (entry->direction == CALL_INCOMING ? "Incoming call" : "Outgoing call") + "</td><td>" +
        statusName(entry->status) + "</td><td>";
    return ug_strdup_printf("%s%02d:%02d</td></tr>\n", row.c_str(), entry->duration / 60,
                            entry->duration % 60);
}

void tessivo_call_logs_free_all(TessivoCore* lc) {
    sipc_list_clear_with(&lc->call_logs, [](void* element) {
        tessivo_call_log_free(static_cast<tessivo_call_log*>(element));
    });
}

sipc_list_head* tessivo_core_list_call_logs(TessivoCore* lc) {
    lc->missed_calls = 0;
    return &lc->call_logs;
}
