// Subscription groups: the group record, its constructors, field accessors and validation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ipdr/export/error_list.h"

// A text that may be absent ("none"), which is not the same as an empty text.
using OptionalText = std::optional<std::string>;

// One subscription group of the capability file. The business-relationship fields are
// also the XML element names of the capability file.
struct SubscriptionGroup {
    // The key of the record within a list, compared by isGroupIdUnique, which answers 2025 for a
    // duplicate. setGroupID is not handed the head of the list, so a caller that renames a group
    // runs isGroupIdUnique on the new id first.
    OptionalText groupId;
    // The getter works on a const group, so the "/" it appends goes on the copy: a stored
    // "pub/out" stays as it is here and comes back as "pub/out/", while "pub/out/" comes back
    // unchanged. Code that reads the member directly has to cope with both forms.
    OptionalText controlFileDirectory;
    // The validation codes follow the order of these five members: 2012 for the id, 2013 for the
    // directory, 2014 for the prefix, 2015 for the name policy and 2016 for the suffix. The first
    // failure decides, so a group that fails on both prefix and suffix reports 2014 alone.
    OptionalText controlFilePrefix;
    OptionalText controlFileNamePolicy;
    OptionalText controlFileSuffix;
    // Not among the five validated texts: validateSubscriptionGroup can return 0 while this is
    // still none, and getControlFileLocalDirectory then fails with 2032. Both constructors take no
    // value for it, so it is set afterwards through setControlFileDirectoryURL.
    OptionalText localDirectory;
    // Has no row in kBRFields, so a loop over the table neither reads nor writes it. It stays 0
    // even when a group is built with business-relationship values; a caller that needs another
    // value assigns it itself.
    int32_t brRecordFlag = 0;
    // From here to fileRetentionDays the members run in the order of kBRFields and of the
    // parameters of newSubscriptionGroupWithBRRecord. The table binds by member pointer and
    // survives a reordering here, but the constructor's arguments are positional, and two swapped
    // neighbours of the same type still compile. A new field needs a member, a table row, a
    // constructor parameter and a pair of accessors.
    int32_t homeServiceProviderType = 0;
    // Starts as none. getHomeServiceProvider turns none into an empty string, so code that must
    // tell "never given" from "given but empty" checks has_value() on the member instead.
    OptionalText homeServiceProvider;
    OptionalText homeServiceProviderName;
    // Integer fields have no "none" state: a 0 may be the initial value or one that was stored,
    // and nothing in the record tells the two apart.
    int32_t accessProviderType = 0;
    OptionalText accessProvider;
    OptionalText accessProviderName;
    OptionalText contractReference;
    OptionalText businessRelationshipID;
    int32_t summaryXchgHrs = 0;
    // The letters "Xcgh" are also in the element name in kBRFields. Changing that string changes
    // the capability file's format, so files already written would no longer match; keep member,
    // table row and accessors spelled alike.
    OptionalText settlementXcghDays;
    OptionalText netPosXchgDays;
    // Held as text, like lastChangedDateTime, so the record itself gives no ordering of times;
    // code that compares them has to parse them first.
    OptionalText effectiveDateTime;
    int32_t response = 0;
    int32_t xchgProtocol = 0;
    int32_t xchgSLA = 0;
    int32_t xchgEncoding = 0;
    int32_t disputeResolution = 0;
    OptionalText locationInfo;
    // Begins with a capital, unlike the other members, and so does its element name. XML names are
    // case-sensitive, so the string in the table must keep this form.
    OptionalText BRContactName;
    int32_t rejectReturn = 0;
    int32_t frequencyOfAuditReconciliation = 0;
    OptionalText xchgCurrencyType;
    int32_t unitOfMeasure = 0;
    int32_t chargeableUnit = 0;
    // A whole number only: a rate of 1.5 converted to int32_t becomes 1, so a fractional rate
    // cannot be kept here.
    int32_t ratePerChargeableUnit = 0;
    OptionalText clearingIntermediaryName;
    OptionalText billingIntermediaryName;
    int32_t sendingServiceProviderDisposition = 0;
    OptionalText lastChangedDateTime;
    int32_t fileRetentionDays = 0;
    // Link to the following group, nullptr at the end of the list. freeSubscriptionGroup does not
    // follow it, so a loop that frees a whole list reads next before releasing the node. Copying a
    // record copies this pointer too, which leaves the copy linked to the same successors.
    SubscriptionGroup* next = nullptr;
};

namespace ipdr::ftp {

// One business-relationship field: its element name and where it lives in the record.
struct BRField {
    // Points to a string literal in the table, so it lives as long as the program and is not to be
    // freed.
    const char* name;
    // Each row of kBRFields sets exactly one of the two member pointers, and a reader picks the
    // type by testing which one is not null. For the row "response", integer is set and
    // group.*(row.integer) is group.response; for "locationInfo" it is null and text has to be
    // used.
    int32_t SubscriptionGroup::*integer;    // set for integer fields
    // Reaches the optional itself, not a plain string, so a loop over the table can still see
    // none. Dereferencing it in an integer row, where it is null, is undefined behaviour.
    OptionalText SubscriptionGroup::*text;  // set for text fields
};

// The 30 business-relationship fields in table order.
inline constexpr BRField kBRFields[] = {
    {"homeServiceProviderType", &SubscriptionGroup::homeServiceProviderType, nullptr},
    {"homeServiceProvider", nullptr, &SubscriptionGroup::homeServiceProvider},
    {"homeServiceProviderName", nullptr, &SubscriptionGroup::homeServiceProviderName},
    {"accessProviderType", &SubscriptionGroup::accessProviderType, nullptr},
    {"accessProvider", nullptr, &SubscriptionGroup::accessProvider},
    {"accessProviderName", nullptr, &SubscriptionGroup::accessProviderName},
    {"contractReference", nullptr, &SubscriptionGroup::contractReference},
    {"businessRelationshipID", nullptr, &SubscriptionGroup::businessRelationshipID},
    {"summaryXchgHrs", &SubscriptionGroup::summaryXchgHrs, nullptr},
    {"settlementXcghDays", nullptr, &SubscriptionGroup::settlementXcghDays},
    {"netPosXchgDays", nullptr, &SubscriptionGroup::netPosXchgDays},
    {"effectiveDateTime", nullptr, &SubscriptionGroup::effectiveDateTime},
    {"response", &SubscriptionGroup::response, nullptr},
    {"xchgProtocol", &SubscriptionGroup::xchgProtocol, nullptr},
    {"xchgSLA", &SubscriptionGroup::xchgSLA, nullptr},
    {"xchgEncoding", &SubscriptionGroup::xchgEncoding, nullptr},
    {"disputeResolution", &SubscriptionGroup::disputeResolution, nullptr},
    {"locationInfo", nullptr, &SubscriptionGroup::locationInfo},
    {"BRContactName", nullptr, &SubscriptionGroup::BRContactName},
    {"rejectReturn", &SubscriptionGroup::rejectReturn, nullptr},
    {"frequencyOfAuditReconciliation", &SubscriptionGroup::frequencyOfAuditReconciliation, nullptr},
    {"xchgCurrencyType", nullptr, &SubscriptionGroup::xchgCurrencyType},
    {"unitOfMeasure", &SubscriptionGroup::unitOfMeasure, nullptr},
    {"chargeableUnit", &SubscriptionGroup::chargeableUnit, nullptr},
    {"ratePerChargeableUnit", &SubscriptionGroup::ratePerChargeableUnit, nullptr},
    {"clearingIntermediaryName", nullptr, &SubscriptionGroup::clearingIntermediaryName},
    {"billingIntermediaryName", nullptr, &SubscriptionGroup::billingIntermediaryName},
    {"sendingServiceProviderDisposition", &SubscriptionGroup::sendingServiceProviderDisposition,
     nullptr},
    {"lastChangedDateTime", nullptr, &SubscriptionGroup::lastChangedDateTime},
    {"fileRetentionDays", &SubscriptionGroup::fileRetentionDays, nullptr},
};

}  // namespace ipdr::ftp

// A new group with copies of the five control-file texts, no local directory and no
// business-relationship record; nullptr (error in `list`) when a text is refused.
SubscriptionGroup* newSubscriptionGroup(ListErrorNode* list, const char* groupId,
                                        const char* controlFileDirectory,
                                        const char* controlFilePrefix,
                                        const char* controlFileNamePolicy,
                                        const char* controlFileSuffix);

// Like newSubscriptionGroup, also storing the 30 business-relationship values in table
// order (every text must be given; it may be empty). `brRecordFlag` stays 0.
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
    const char* lastChangedDateTime, int32_t fileRetentionDays);

// Releases one group (not its successors); nothing for nullptr; 0.
int freeSubscriptionGroup(SubscriptionGroup* group);

// Control-file field getters: copy the text into `out` (2018 when group or out is missing).
int getGroupID(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
// The result is a status and the text travels through `out`, so callers test the return value
// before they use the string.
int getControlFilePrefix(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int getControlFileNamePolicy(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int getControlFileSuffix(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
// The advertised directory, with "/" appended when it does not end in one.
int getControlFileDirectory(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
// The local directory, with "/" appended when it does not end in one; 2032 when unset.
int getControlFileLocalDirectory(ListErrorNode* list, const SubscriptionGroup* group,
                                 std::string* out);

// Control-file field setters (2018 for a missing group or text).
int setGroupID(ListErrorNode* list, SubscriptionGroup* group, const char* text);
// Changes the advertised directory only. The local one is set by setControlFileDirectoryURL, and
// neither setter stands in for the other.
int setControlFileDirectory(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int setControlFilePrefix(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int setControlFileNamePolicy(ListErrorNode* list, SubscriptionGroup* group, const char* text);
// The codes 2013 to 2016 come from the validation functions, so after changing these texts run
// validateSubscriptionGroup on the group before relying on it.
int setControlFileSuffix(ListErrorNode* list, SubscriptionGroup* group, const char* text);
// Sets the group's local directory (an empty text is accepted).
int setControlFileDirectoryURL(ListErrorNode* list, SubscriptionGroup* group, const char* text);

// Business-relationship accessors: text getters copy into `out` (empty for none), text
// setters refuse an empty text with 2012, integer accessors read or store the value.
int getHomeServiceProviderType(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
// Passing 0 puts the field back to its initial value; the 2012 refusal of empty texts has no
// counterpart for integers.
int setHomeServiceProviderType(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getHomeServiceProvider(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
// Since an empty text is refused, this setter cannot clear a field once it is filled; that takes a
// reset of the optional in the record. The constructor does accept empty texts, so a field can be
// empty without having passed through here.
int setHomeServiceProvider(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getHomeServiceProviderName(ListErrorNode* list, const SubscriptionGroup* group,
                               std::string* out);
int setHomeServiceProviderName(ListErrorNode* list, SubscriptionGroup* group, const char* text);
// The value goes through `out` so that it cannot be mistaken for a status: a stored 2018 and the
// error 2018 stay distinct.
int getAccessProviderType(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
int setAccessProviderType(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getAccessProvider(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int setAccessProvider(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getAccessProviderName(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int setAccessProviderName(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getContractReference(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int setContractReference(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getBusinessRelationshipID(ListErrorNode* list, const SubscriptionGroup* group,
                              std::string* out);
// This id plays no part in telling groups apart: isGroupIdUnique looks at groupId alone.
int setBusinessRelationshipID(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getSummaryXchgHrs(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
int setSummaryXchgHrs(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getSettlementXcghDays(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int setSettlementXcghDays(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getNetPosXchgDays(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int setNetPosXchgDays(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getEffectiveDateTime(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int setEffectiveDateTime(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getResponse(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
int setResponse(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getXchgProtocol(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
int setXchgProtocol(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getXchgSLA(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
int setXchgSLA(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getXchgEncoding(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
int setXchgEncoding(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getDisputeResolution(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
int setDisputeResolution(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getLocationInfo(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int setLocationInfo(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getBRContactName(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int setBRContactName(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getRejectReturn(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
int setRejectReturn(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getFrequencyOfAuditReconciliation(ListErrorNode* list, const SubscriptionGroup* group,
                                      int32_t* out);
int setFrequencyOfAuditReconciliation(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getXchgCurrencyType(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int setXchgCurrencyType(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getUnitOfMeasure(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
int setUnitOfMeasure(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getChargeableUnit(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
int setChargeableUnit(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getRatePerChargeableUnit(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
int setRatePerChargeableUnit(ListErrorNode* list, SubscriptionGroup* group, int32_t value);
int getClearingIntermediaryName(ListErrorNode* list, const SubscriptionGroup* group,
                                std::string* out);
int setClearingIntermediaryName(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getBillingIntermediaryName(ListErrorNode* list, const SubscriptionGroup* group,
                               std::string* out);
int setBillingIntermediaryName(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getSendingServiceProviderDisposition(ListErrorNode* list, const SubscriptionGroup* group,
                                         int32_t* out);
int setSendingServiceProviderDisposition(ListErrorNode* list, SubscriptionGroup* group,
                                         int32_t value);
// A field that is none arrives as an empty string, so check for that before parsing the result as
// a time.
int getLastChangedDateTime(ListErrorNode* list, const SubscriptionGroup* group, std::string* out);
int setLastChangedDateTime(ListErrorNode* list, SubscriptionGroup* group, const char* text);
int getFileRetentionDays(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out);
// Belongs to the last row of kBRFields. Code that handles fields by element name can go through
// the table instead of these accessors, but a write through a member pointer skips their checks
// for a missing group and an empty text.
int setFileRetentionDays(ListErrorNode* list, SubscriptionGroup* group, int32_t value);

// The five control-file texts checked in order: 2012, 2013, 2014, 2015, 2016, else 0.
int validateSubsGroupFields(const char* groupId, const char* controlFileDirectory,
                            const char* controlFilePrefix, const char* controlFileNamePolicy,
                            const char* controlFileSuffix);
// validateSubsGroupFields on the group's own texts.
int validateSubscriptionGroup(const SubscriptionGroup* group);
// 2012 for a missing or empty groupId, 2025 when the list already has it, else 0.
int isGroupIdUnique(const SubscriptionGroup* list, const char* groupId);
