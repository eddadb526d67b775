// XML document-end writer: the IPDRDoc.End element and the closing IPDRDoc tag.
#include <cstdio>
#include <string>

#include "ipdr/context.h"
#include "ipdr/conversions.h"
#include "ipdr/xml_writer.h"
#include "xml_write_support.h"

int writeIPDRXMLDocEndHelper(IPDRCommonParameters* ctx, DocEnd* docEnd, int* errorCode) {
    if (ctx == nullptr || docEnd == nullptr || errorCode == nullptr) {
        if (errorCode != nullptr) *errorCode = 20;
        return 2;
    }
    std::string out = "<IPDRDoc.End\ncount=\"" + std::to_string(docEnd->count) + "\"";
    // The end time shows the UTC clock, like the creation times of the header and records.
    std::string endTime;
    const int timeResult = convLongToTimeNow(docEnd->endTime, &endTime, 0, errorCode);
    if (timeResult == 1) {
        errorHandler(ctx, errorCode, "convLongToTime");
    } else if (timeResult != 0) {
        ipdr::detail::putXmlText(ctx->StreamHandle, out);
        ctx->DocState = UNWRITEABLE;
        exceptionHandler(ctx, errorCode, "writeIPDRXMLDocEndHelper");
        return 2;
    }
    out += " endTime=\"" + ipdr::detail::escapeXml(endTime) + "\"></IPDRDoc.End>\n</IPDRDoc>\n";
    // The document ends here: flush so that a full disk shows now, not at close.
    if (!ipdr::detail::putXmlText(ctx->StreamHandle, out) || std::fflush(ctx->StreamHandle) != 0) {
        return ipdr::detail::xmlWriteFailure(ctx, errorCode);
    }
    return 0;
}
