// Debugging printers of typed values and value lists.
#include <cstdio>

#include "ipdr/values.h"

namespace {

// Passing a null pointer to printf for %s is undefined, so a missing text is printed as empty.
const char* textOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

// Prints a heading for each node, counting from 1, and then a line chosen by the type code. An
// empty list prints nothing and still returns 0.
int printListIPDRData(IPDRDataNode* list) {
    int position = 1;
    for (; list != nullptr; list = list->next, ++position) {
        std::printf("\n\nDisplaying Record %d", position);
        const IPDRValue& value = list->value_;
        switch (list->typeCode_) {
            case INTEGER:
                std::printf("\nIPDRLong_ \t= %d", value.IPDRLong_);
                break;
            case UNSIGNED_INTEGER:
                std::printf("\nIPDRULong_ \t= %u", value.IPDRULong_);
                break;
            case HYPER:
                // The precision of zero drops the decimals, so 5 prints as 5. Going through double
                // keeps integers exact only up to 2 to the power 53; larger ones may print
                // rounded.
                std::printf("\nIPDRLongLong_ \t= %.lf", static_cast<double>(value.IPDRLongLong_));
                break;
            case UNSIGNED_HYPER:
                std::printf("\nIPDRULongLong_ \t= %.lf", static_cast<double>(value.IPDRULongLong_));
                break;
            case FLOAT:
                std::printf("\nIPDRFloat_ \t= %f", static_cast<double>(value.IPDRFloat_));
                break;
            case DOUBLE:
                std::printf("\nIPDRDouble_ \t= %lf", value.IPDRDouble_);
                break;
            case BYTE_ARRAY:
                // The text must be zero-terminated, which the copies made by copyTextToBuffer are.
                std::printf("\nIPDRByteArray_ \t= %s", textOrEmpty(value.IPDRByteArray_));
                break;
            case UTF8_ARRAY:
                std::printf("\nIPDRUTF8Array_ \t= %s", textOrEmpty(value.IPDRUTF8Array_));
                break;
            case BOOLEAN:
                std::printf("\nIPDRBoolean_ \t= %s", textOrEmpty(value.IPDRBoolean_));
                break;
            case SHORT:
                std::printf("\nIPDRShort_ \t= %d", value.IPDRShort_);
                // Short values are kept as 32-bit integers by fillScalar, so the plain integer
                // formats fit.
                break;
            case UNSIGNED_SHORT:
                std::printf("\nIPDRUShort_ \t= %u", value.IPDRUShort_);
                break;
            default:
                // A code without a case, such as ARRAY or STRUCTURE, leaves only the heading; the
                // elements or instances are not printed.
                break;
        }
    }
    return 0;
}

// Prints a single value without a heading, and with labels that partly differ from those of the
// list printer. Output matched by label must therefore treat the two separately.
int printIPDRData(IPDRData* data) {
    if (data == nullptr) return 20;
    const IPDRValue& value = data->value_;
    switch (data->typeCode_) {
        case INTEGER:
            std::printf("\nIPDRDATA_LONG = %d", value.IPDRLong_);
            break;
        case UNSIGNED_INTEGER:
            std::printf("\nIPDR_ULONG = %u", value.IPDRULong_);
            break;
        case HYPER:
            // The default precision applies here, so 5 prints as 5.000000, unlike in the list
            // printer.
            std::printf("\nIPDR_LONGLONG = %lf", static_cast<double>(value.IPDRLongLong_));
            break;
        case FLOAT:
            std::printf("\nIPDR_FLOAT = %f", static_cast<double>(value.IPDRFloat_));
            break;
        case DOUBLE:
            std::printf("\nIPDR_DOUBLE = %lf", value.IPDRDouble_);
            break;
        case BYTE_ARRAY:
            std::printf("\nIPDR_BYTEARRAY = %s", textOrEmpty(value.IPDRByteArray_));
            break;
        case UTF8_ARRAY:
            std::printf("\nIPDR_UTF8ARRAY = %s", textOrEmpty(value.IPDRUTF8Array_));
            break;
        case BOOLEAN:
            std::printf("\nIPDR_BOOLEAN = %s", textOrEmpty(value.IPDRBoolean_));
            break;
        case SHORT:
            std::printf("\nIPDRShort_ \t= %d", value.IPDRShort_);
            break;
        case UNSIGNED_SHORT:
            std::printf("\nIPDRUShort_ \t= %u", value.IPDRUShort_);
            break;
        default:
            break;
    }
    // The result is 0 even when the type code has no case and nothing was printed.
    return 0;
}
