// ENUM lookup of telephone-number targets ("sip:" followed by digits) through the NAPTR
// records the system's "host" command reports.
#pragma once

// URIs of one answer at most.
constexpr int ENUM_MAX_ANSWERS = 10;

struct enum_answer_list {
    char* uris[ENUM_MAX_ANSWERS];  // owned copies, in answer order
};

// 1 when `target` is an ENUM candidate (and, with `domain`, its new ENUM domain), else 0.
int tessivo_enum_domain_of_uri(const char* target, char** domain);
// The ENUM domain of `number`: its digits reversed, each followed by '.', then the apex
// domain; a new text.
char* create_enum_domain(const char* number);
// The number of URIs found (1 to 10) with *list set, or -1.
int enum_lookup(const char* domain, enum_answer_list** list);
void enum_result_release(enum_answer_list* list);
