// Stand-ins for the dial plan and the csv call-log store (kept in memory).
#include <string>
#include <vector>

#include "callmgr/csv_stores.h"
#include "callmgr/dialplan.h"
#include "phonecore/in_dialog.h"

namespace {
struct CsvLine {
    std::string key, status, from, to, direction;
    unsigned start = 0, end = 0;
};
std::vector<CsvLine>& csvLines() {
    static std::vector<CsvLine> lines;
    return lines;
}
}  // namespace

__attribute__((weak)) void InitializeChannelDialPlan(int, const dialplan_config*) {}
__attribute__((weak)) void FreeChannelDialPlan(int) {}

__attribute__((weak)) int csv_api_call_start(const char* key, const char* from, const char* to,
                                             const char* direction, unsigned int start) {
    csvLines().push_back({key, "active", from, to, direction, start, 0});
    return 0;
}
__attribute__((weak)) int csv_api_call_end(const char* key, unsigned int end, int result) {
    static const char* const kStatus[] = {"success", "missed", "aborted"};
    for (CsvLine& line : csvLines()) {
        if (line.key != key || result < 0 || result > 2) continue;
        line.status = kStatus[result];
        line.end = end;
        return 0;
    }
    return -1;
}
__attribute__((weak)) int csv_api_call_log_get_total_num(int* count) {
    *count = static_cast<int>(csvLines().size());
    return 0;
}
__attribute__((weak)) int csv_api_call_log_get_by_line_num(int index, char* status, char* from,
                                                           char* to, char* direction,
                                                           char* start_text, char* duration) {
    if (index < 0 || index >= static_cast<int>(csvLines().size())) return -1;
    const CsvLine& line = csvLines()[static_cast<std::size_t>(index)];
    if (status) snprintf(status, CSV_API_STATUS_SIZE, "%s", line.status.c_str());
    if (from) snprintf(from, CSV_API_PARTY_SIZE, "%s", line.from.c_str());
    if (to) snprintf(to, CSV_API_PARTY_SIZE, "%s", line.to.c_str());
    if (direction) snprintf(direction, CSV_API_DIRECTION_SIZE, "%s", line.direction.c_str());
    if (start_text) snprintf(start_text, CSV_API_TIME_TEXT_SIZE, "%u", line.start);
    if (duration) snprintf(duration, CSV_API_DURATION_SIZE, "%u", line.end);
    return 0;
}

__attribute__((weak)) void qlx_tessivo_notify_rec(TessivoCore*, int, sua_event*) {}
