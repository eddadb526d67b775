// Shared pieces of the XML writers: checked stream output and the value texts of one value.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "ipdr/context.h"

namespace ipdr::detail {

// Code given when the stream refuses text: "Output Stream is not writable".
constexpr int kXmlWriteErrorCode = 15;
// Code given for a value or name that XML cannot carry: "Invalid Input parameter value.".
constexpr int kTextNotCarriedCode = 66;
// Code given for a time value whose text would not be read back as it (before 1970 or after
// 9999): "Invalid Year in Time format".
constexpr int kTimeNotCarriedCode = 76;
// Code given for an element name whose prefix the document does not declare: "Unknown
// namespace prefix is present in service definition URI".
constexpr int kUndeclaredPrefixCode = 3;

// Hands `text` to `stream`; false when the stream refuses it or is in error.
bool putXmlText(std::FILE* stream, std::string_view text);

// Marks the document unwritable after a refused write and returns 2 with code 15.
int xmlWriteFailure(IPDRCommonParameters* ctx, int* errorCode);

// The text after the first ':' of `name`, or `name` when it holds none.
std::string afterFirstColon(const std::string& name);

// How a value is written: as an attribute of the record, or as a structure member (BOOLEAN
// texts are written as stored there).
enum class XmlValueRole { kAttribute, kMember };

// Result of valueText.
enum class XmlValueOutcome { kText, kFailed };

// Makes the escaped text of one value of `descriptor`. Conversion warnings are recorded
// under the conversion's name; a conversion failure marks the document unwritable, is
// recorded under "writeIPDRXMLRecordHelper" and gives kFailed; an attributeType naming no
// IPDR type gives kFailed with 23, a text that XML cannot carry kFailed with 66, a time value
// that its text would not give back (before 1970 or after 9999) kFailed with 76 (none of
// these is recorded: the document API records it).
XmlValueOutcome valueText(IPDRCommonParameters* ctx, const AttributeDescriptor& descriptor,
                          const IPDRValue& value, XmlValueRole role, std::string* text,
                          int* errorCode);

// True when `name` can be an element name of the document: an XML name whose prefix, if it
// has one, the document's header declared. Otherwise false with 66 (no XML name) or 3 (an
// undeclared prefix) after a message on standard error.
bool xmlElementNameAllowed(const IPDRCommonParameters* ctx, const std::string& name,
                           int* errorCode);

// True when the descriptor's attributeType names an IPDR type (0x21 to 0x2D).
bool namesIpdrType(const AttributeDescriptor& descriptor);

}  // namespace ipdr::detail
