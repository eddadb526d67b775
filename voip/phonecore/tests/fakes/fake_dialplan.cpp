// Stand-ins for the dial plan.
#include "callmgr/alarm_clock.h"
#include "callmgr/dialplan.h"
#include "callmgr/dialplan_help.h"
#include "phonecore/enum_lookup.h"

// Weak definitions let a test link without the real dial plan, alarm and ENUM code, and give way
// to a strong definition where one is linked. Lookups fail, no target is an ENUM candidate, and
// the remaining functions do nothing.
__attribute__((weak)) void InitializeChannelDialPlan(int, const dialplan_config*) {}
__attribute__((weak)) void FreeChannelDialPlan(int) {}

// Fails without writing the output buffer.
__attribute__((weak)) int DialPlanNumberToUri(TessivoCore*, const char*, char*, size_t,
                                              const char*) {
    return -1;
}
__attribute__((weak)) void qlx_alarm_ring_stop(TessivoCore*) {}
__attribute__((weak)) int enum_lookup(const char*, enum_answer_list** list) {
    *list = nullptr;
    return -1;
}
__attribute__((weak)) void enum_result_release(enum_answer_list*) {}
__attribute__((weak)) int tessivo_enum_domain_of_uri(const char*, char** domain) {
    if (domain != nullptr) *domain = nullptr;
    return 0;
}
