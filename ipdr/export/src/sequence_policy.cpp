// Control-file naming and the sequence-number policy of a group.
#include <climits>
#include <string>

#include "ipdr/export/control_files.h"

namespace {

using ipdr::ftp::kBadSequence;
using ipdr::ftp::kNullArgument;

// The width of a group's sequence numbers: the length of its name policy.
size_t policyWidth(const SubscriptionGroup* group) {
    // A group without a policy has width 0. Its largest number is then 0, yet paddedNumber refuses
    // even that, because the text "0" is already one character long.
    return group->controlFileNamePolicy ? group->controlFileNamePolicy->size() : 0;
}

// The largest sequence number: as many nines as the policy is wide. Policies of ten and
// more characters would go beyond 32 bits; their maximum stays at INT32_MAX.
int32_t maxSequence(const SubscriptionGroup* group) {
    int64_t max = 0;
    for (size_t i = 0; i < policyWidth(group); ++i) {
        max = max * 10 + 9;
        // Tested in 64 bits after each digit: nine characters give 999999999, while the tenth
        // makes 9999999999 and returns here. Leaving early also keeps a very long policy from
        // overflowing the 64-bit value.
        if (max >= INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(max);
}

// `number` zero-padded to the policy's width; false when it does not fit.
bool paddedNumber(const SubscriptionGroup* group, int32_t number, std::string* out) {
    if (number < 0) return false;
    std::string digits = std::to_string(number);
    size_t width = policyWidth(group);
    // The subtraction below is unsigned and would wrap if the digits were longer than the width.
    // With width 3, 7 becomes "007" and 1000 is refused.
    if (digits.size() > width) return false;
    *out = std::string(width - digits.size(), '0') + digits;
    return true;
}

}  // namespace

namespace ipdr::ftp {

// Reads the leading digits only and stops at the first other character, so "012x" gives 12, and a
// text that is empty or starts with no digit gives 0. Values beyond 32 bits are held at INT32_MAX.
int32_t sequenceValue(std::string_view text) {
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

}  // namespace ipdr::ftp

// Checks the characters alone; neither the length nor the value is compared with a group's policy.
// The code is returned to the caller, not reported to an error list.
int validateSequenceNbr(const char* text) {
    if (!text || !*text) return ipdr::ftp::kEmptySequence;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return kBadSequence;
    }
    return 0;
}

int getRangeFileName(ListErrorNode* list, const SubscriptionGroup* group, std::string* out) {
    if (!group || !out) {
        ftpErrorHandler(list, kNullArgument, "getRangeFileName");
        return 1;
    }
    *out = group->groupId.value_or("") + "-range-file";
    return 0;
}

// Gives the maximum as text, one nine per policy character, so unlike maxSequence it is not held
// at INT32_MAX.
int getMaxSequenceNumber(ListErrorNode* list, const SubscriptionGroup* group, std::string* out) {
    if (!group || !out) {
        ftpErrorHandler(list, kNullArgument, "getMaxSequenceNumber");
        return 1;
    }
    *out = std::string(policyWidth(group), '9');
    return 0;
}

int getSequenceBasedOnPolicy(ListErrorNode* list, const SubscriptionGroup* group, int32_t number,
                             std::string* out) {
    if (!group || !out) {
        ftpErrorHandler(list, kNullArgument, "getSequenceBasedOnPolicy");
        return 1;
    }
    // On refusal the caller's text stays as it was, since paddedNumber assigns it only after its
    // checks.
    if (!paddedNumber(group, number, out)) {
        ftpErrorHandler(list, kBadSequence, "getSequenceBasedOnPolicy");
        return 1;
    }
    return 0;
}

int getControlFileName(ListErrorNode* list, const SubscriptionGroup* group, std::string* out,
                       int32_t number) {
    if (!group || !out) {
        ftpErrorHandler(list, kNullArgument, "getControlFileName");
        return 1;
    }
    std::string padded;
    // With prefix "A", a three-character policy and suffix ".x", number 7 gives "A007.x". An
    // absent prefix or suffix counts as empty.
    if (number < 0 || number > maxSequence(group) || !paddedNumber(group, number, &padded)) {
        ftpErrorHandler(list, kBadSequence, "getControlFileName");
        return 1;
    }
    *out = group->controlFilePrefix.value_or("") + padded + group->controlFileSuffix.value_or("");
    return 0;
}

int incrementSequence(ListErrorNode* list, const SubscriptionGroup* group, int32_t* number) {
    if (!group || !number) {
        ftpErrorHandler(list, kNullArgument, "incrementSequence");
        return 1;
    }
    int32_t max = maxSequence(group);
    // The range check comes first, so the addition below cannot overflow: the maximum itself wraps
    // to 0. With width 3, 998 becomes 999 and 999 becomes 0.
    if (*number < 0 || *number > max) {
        ftpErrorHandler(list, kBadSequence, "incrementSequence");
        return 1;
    }
    *number = *number == max ? 0 : *number + 1;
    return 0;
}

int decrementSequence(ListErrorNode* list, const SubscriptionGroup* group, int32_t* number) {
    if (!group || !number) {
        ftpErrorHandler(list, kNullArgument, "decrementSequence");
        return 1;
    }
    int32_t max = maxSequence(group);
    // Mirrors incrementSequence: 0 goes back to the maximum, so with width 3 it becomes 999.
    if (*number < 0 || *number > max) {
        ftpErrorHandler(list, kBadSequence, "decrementSequence");
        return 1;
    }
    *number = *number == 0 ? max : *number - 1;
    return 0;
}
