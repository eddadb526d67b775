// Subscription group construction, release and field validation.
#include <cstring>
#include <memory>
#include <new>

#include "ipdr/export/groups.h"

namespace {

// Builds, checks and frees subscription groups. Both constructors pass through
// validateSubsGroupFields and then makeGroup, so a group they return has its five control-file
// texts set. The longer constructor checks its additional texts beforehand and fills the remaining
// fields afterwards through a table of member pointers. A failure is reported to the error list
// and gives a null pointer; a group that is returned belongs to the caller, who releases it with
// freeSubscriptionGroup.
bool blank(const char* text) {
    return !text || !*text;
}

// Copies the five control-file texts into a new group; nullptr when memory is short.
std::unique_ptr<SubscriptionGroup> makeGroup(const char* groupId, const char* directory,
                                             const char* prefix, const char* policy,
                                             const char* suffix) {
    // Both the allocation and the text copies can throw. If a copy fails halfway, the unique_ptr
    // destroys the partly filled group before nullptr is returned.
    try {
        auto group = std::make_unique<SubscriptionGroup>();
        // None of the five pointers may be null here, because a string cannot be built from a null
        // pointer. newSubscriptionGroup ensures this by validating first.
        group->groupId = groupId;
        group->controlFileDirectory = directory;
        group->controlFilePrefix = prefix;
        group->controlFileNamePolicy = policy;
        group->controlFileSuffix = suffix;
        return group;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// The first field that fails decides the code, so the order of the checks is the order in which
// faults are reported. Prefix and suffix may be empty but not null; the other three must hold at
// least one character.
int validateSubsGroupFields(const char* groupId, const char* controlFileDirectory,
                            const char* controlFilePrefix, const char* controlFileNamePolicy,
                            const char* controlFileSuffix) {
    if (blank(groupId)) return ipdr::ftp::kGroupIdBlank;
    if (blank(controlFileDirectory)) return ipdr::ftp::kDirectoryBlank;
    if (!controlFilePrefix) return ipdr::ftp::kPrefixNull;
    if (blank(controlFileNamePolicy)) return ipdr::ftp::kPolicyBlank;
    if (!controlFileSuffix) return ipdr::ftp::kSuffixNull;
    return 0;
}

int validateSubscriptionGroup(const SubscriptionGroup* group) {
    if (!group) return ipdr::ftp::kNullArgument;
    // An absent field becomes a null pointer, so it gets the same code as a null argument would.
    // The pointers refer to the group's own strings, which outlive the call.
    auto text = [](const OptionalText& field) { return field ? field->c_str() : nullptr; };
    return validateSubsGroupFields(
        text(group->groupId), text(group->controlFileDirectory), text(group->controlFilePrefix),
        text(group->controlFileNamePolicy), text(group->controlFileSuffix));
}

// An empty list makes any nonblank id unique. The comparison is exact, case included, and entries
// without an id are passed over.
int isGroupIdUnique(const SubscriptionGroup* list, const char* groupId) {
    if (blank(groupId)) return ipdr::ftp::kGroupIdBlank;
    for (; list; list = list->next) {
        if (list->groupId && *list->groupId == groupId) return ipdr::ftp::kGroupIdNotUnique;
    }
    return 0;
}

SubscriptionGroup* newSubscriptionGroup(ListErrorNode* list, const char* groupId,
                                        const char* controlFileDirectory,
                                        const char* controlFilePrefix,
                                        const char* controlFileNamePolicy,
                                        const char* controlFileSuffix) {
    int code = validateSubsGroupFields(groupId, controlFileDirectory, controlFilePrefix,
                                       controlFileNamePolicy, controlFileSuffix);
    if (code != 0) {
        ftpErrorHandler(list, code, "newSubscriptionGroup");
        return nullptr;
    }
    auto group = makeGroup(groupId, controlFileDirectory, controlFilePrefix, controlFileNamePolicy,
                           controlFileSuffix);
    if (!group) {
        ftpErrorHandler(list, ipdr::ftp::kNoMemory, "newSubscriptionGroup");
        return nullptr;
    }
    // Ownership leaves the unique_ptr here; from now on the group must be freed with
    // freeSubscriptionGroup.
    return group.release();
}

SubscriptionGroup* newSubscriptionGroupWithBRRecord(
    ListErrorNode* list, const char* groupId, const char* controlFileDirectory,
    const char* controlFilePrefix, const char* controlFileNamePolicy, const char* controlFileSuffix,
    int32_t homeServiceProviderType, const char* homeServiceProvider,
    const char* homeServiceProviderName, int32_t accessProviderType, const char* accessProvider,
    const char* accessProviderName, const char* contractReference,
    const char* businessRelationshipID, int32_t summaryXchgHrs, const char* settlementXcghDays,
    const char* netPosXchgDays, const char* effectiveDateTime, int32_t response,
    int32_t xchgProtocol, int32_t xchgSLA, int32_t xchgEncoding, int32_t disputeResolution,
    const char* locationInfo, const char* BRContactName, int32_t rejectReturn,
    int32_t frequencyOfAuditReconciliation, const char* xchgCurrencyType, int32_t unitOfMeasure,
    int32_t chargeableUnit, int32_t ratePerChargeableUnit, const char* clearingIntermediaryName,
    const char* billingIntermediaryName, int32_t sendingServiceProviderDisposition,
    const char* lastChangedDateTime, int32_t fileRetentionDays) {
    // The order matters: the texts are handed out one after another to the text fields of
    // kBRFields. Moving an entry here without moving it in the table would put values into the
    // wrong fields.
    const char* texts[] = {homeServiceProvider,
                           homeServiceProviderName,
                           accessProvider,
                           accessProviderName,
                           contractReference,
                           businessRelationshipID,
                           settlementXcghDays,
                           netPosXchgDays,
                           effectiveDateTime,
                           locationInfo,
                           BRContactName,
                           xchgCurrencyType,
                           clearingIntermediaryName,
                           billingIntermediaryName,
                           lastChangedDateTime};
    // Done before the group exists, so a refusal has nothing to free. Empty texts pass; only null
    // is refused.
    for (const char* text : texts) {
        if (!text) {
            ftpErrorHandler(list, ipdr::ftp::kNullArgument, "newSubscriptionGroup");
            return nullptr;
        }
    }
    // Follows the same order rule as the texts, for the integer fields of the table. The values
    // are stored without a range check.
    const int32_t integers[] = {homeServiceProviderType,
                                accessProviderType,
                                summaryXchgHrs,
                                response,
                                xchgProtocol,
                                xchgSLA,
                                xchgEncoding,
                                disputeResolution,
                                rejectReturn,
                                frequencyOfAuditReconciliation,
                                unitOfMeasure,
                                chargeableUnit,
                                ratePerChargeableUnit,
                                sendingServiceProviderDisposition,
                                fileRetentionDays};
    SubscriptionGroup* group =
        newSubscriptionGroup(list, groupId, controlFileDirectory, controlFilePrefix,
                             controlFileNamePolicy, controlFileSuffix);
    // newSubscriptionGroup has already reported the reason, so nothing is added to the list here.
    if (!group) return nullptr;
    try {
        // The texts and integers above are in table order, as kBRFields lists them.
        size_t nextText = 0;
        size_t nextInteger = 0;
        // Each table entry takes the next value of its own kind: the sequence integer, text, text
        // would use integers[0], texts[0] and texts[1]. The arrays hold fifteen values each, and
        // the table must not ask for more of either kind, since the indexes are not checked.
        for (const ipdr::ftp::BRField& field : ipdr::ftp::kBRFields) {
            if (field.text) {
                group->*field.text = texts[nextText++];
            } else {
                group->*field.integer = integers[nextInteger++];
            }
        }
    } catch (const std::bad_alloc&) {
        // The group is a raw pointer by now, so it has to be freed by hand when a text copy runs
        // out of memory.
        freeSubscriptionGroup(group);
        ftpErrorHandler(list, ipdr::ftp::kNoMemory, "newSubscriptionGroup");
        return nullptr;
    }
    return group;
}

// Accepts null, for which delete does nothing, and returns 0 in every case.
int freeSubscriptionGroup(SubscriptionGroup* group) {
    delete group;
    return 0;
}
