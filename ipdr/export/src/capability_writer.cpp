// The capability file's XML text.
#include <string>
#include <string_view>

#include "ipdr/export/capability.h"
#include "onu/xml_escape.h"

namespace {

// Element content with the characters XML reserves written as references.
void appendEscaped(std::string& out, std::string_view value) {
    // Carriage returns are escaped as well because an XML parser turns a raw one into a line feed.
    onu::appendXmlEscaped(out, value, onu::kXmlEscapeCarriageReturn);
}

// "<name>value</name>\n". The reader takes a text that begins with a double quote as
// quoted and drops its first and last character, so such a value is written quoted.
void appendField(std::string& out, const char* name, std::string_view value) {
    out += '<';
    out += name;
    out += '>';
    // A value of a in quotes is written with two quotes on each side; the reader strips the outer
    // pair and gets the original back. A quote further inside needs no such wrapping.
    if (!value.empty() && value.front() == '"') {
        out += '"';
        appendEscaped(out, value);
        out += '"';
    } else {
        appendEscaped(out, value);
    }
    out += "</";
    out += name;
    out += ">\n";
}

}  // namespace

// Builds the text in a local string and moves it to *out at the end, so a null argument leaves
// *out as it was. A file without groups gives an empty groupInfoList.
int toXML(ListErrorNode* list, const CapabilityFile* file, std::string* out) {
    if (!file || !out) {
        ftpErrorHandler(list, ipdr::ftp::kNullArgument, "toXML");
        return 1;
    }
    std::string text;
    text += "<CapabilityRsp>\n<supportedProtocolList>\n";
    text += "<supportedProtocolItem version=\"3.0\" protocolMapping=\"File\" encoding=\"XML\">\n";
    // Must precede the groups, since the reader creates them only once it has seen the File
    // mapping and a finished Pull item.
    text += "<primitiveList>\n<primitiveItem>Pull</primitiveItem>\n</primitiveList>\n";
    text += "<extension>\n<groupInfoList>\n";
    for (const SubscriptionGroup* group = file->groups; group; group = group->next) {
        text += "<groupInfoItem>\n";
        // An absent value is written as an empty element. Read back, an empty prefix or suffix
        // becomes an empty text, while the other control fields become absent again.
        appendField(text, "groupId", group->groupId.value_or(""));
        appendField(text, "controlFileDirectory", group->controlFileDirectory.value_or(""));
        appendField(text, "controlFilePrefix", group->controlFilePrefix.value_or(""));
        appendField(text, "controlFileNamePolicy", group->controlFileNamePolicy.value_or(""));
        appendField(text, "controlFileSuffix", group->controlFileSuffix.value_or(""));
        if (group->brRecordFlag == 1) {
            // Opened ahead of its fields because the reader ignores BR fields until it has met
            // this tag.
            text += "<BRRecord>\n";
            for (const ipdr::ftp::BRField& field : ipdr::ftp::kBRFields) {
                // locationInfo is left out of the written record, so a value held in memory does
                // not survive a rewrite.
                if (field.text == &SubscriptionGroup::locationInfo) continue;
                if (field.integer) {
                    appendField(text, field.name, std::to_string(group->*field.integer));
                } else {
                    appendField(text, field.name, (group->*field.text).value_or(""));
                }
            }
            text += "</BRRecord>\n";
        }
        text += "</groupInfoItem>\n";
    }
    text += "</groupInfoList>\n</extension>\n</supportedProtocolItem>\n";
    text += "</supportedProtocolList>\n</CapabilityRsp>\n";
    *out = std::move(text);
    return 0;
}
