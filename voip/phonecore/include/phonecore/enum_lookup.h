// ENUM (RFC 6116): a call target "sip:" followed by a bare telephone number is resolved
// through the NAPTR records of the number's ENUM domain.
//
// enum_lookup() runs the system's "host" command as {"host", "-t", "naptr", domain} (found
// on PATH, no shell), reads at most 64 KB of its standard output and kills it when it has
// not finished after 5 seconds; the SIP URIs of the answer ("sip:" up to the next '!') come
// back in answer order, at most 10. Texts and lists come from the SIP layers' allocation
// hooks (sipc_mem_alloc); release a domain with sipc_mem_release and a list with
// enum_result_release. Nothing is cached.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define ENUM_MAX_ANSWERS 10

// The SIP URIs of one lookup: entries 0 up to the count returned are set.
typedef struct enum_answer_list {
    char* sip_address[ENUM_MAX_ANSWERS];
} enum_answer_list;

// 1 when the target is "sip:" followed by decimal digits (optionally blanks after them) up
// to its end; with `domain` given, its ENUM domain is made and stored there. 0 otherwise.
int tessivo_enum_domain_of_uri(const char* target, char** domain);
// The ENUM domain of a number: its characters from last to first, each followed by '.',
// then "e164.arpa". Null when memory runs out.
char* create_enum_domain(const char* number);
// Looks the domain up: the number of URIs found (1 to 10) with *list set, or -1 (the
// command could not be started, failed, timed out or gave no parsable answer; *list is
// then null).
int enum_lookup(const char* domain, enum_answer_list** list);
// Releases every entry and the list; null is ignored.
void enum_result_release(enum_answer_list* list);

#ifdef __cplusplus
}  // extern "C"

namespace phonecore::enumlookup {

// Bounds of the "host" run; tests shorten the time.
struct Limits {
    int timeoutMs = 5000;
    unsigned long maxOutput = 64 * 1024;
};
void setLimits(const Limits& limits);

}  // namespace phonecore::enumlookup
#endif
