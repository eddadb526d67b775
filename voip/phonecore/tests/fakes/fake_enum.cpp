// Stand-ins for the ENUM lookup: no target counts as an ENUM number.
#include "phonecore/enum_lookup.h"

__attribute__((weak)) int tessivo_enum_domain_of_uri(const char*, char** domain) {
    if (domain != nullptr) *domain = nullptr;
    return 0;
}
__attribute__((weak)) int enum_lookup(const char*, enum_answer_list** list) {
    *list = nullptr;
    return -1;
}
__attribute__((weak)) void enum_result_release(enum_answer_list*) {}
