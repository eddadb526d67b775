// The document context: its life, its printer, and the warning and failure recorders.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "ipdr/context.h"
#include "list_helpers.h"

using ipdr::detail::kNullText;
using ipdr::detail::orNull;

// Builds, fills, prints and frees the context that the work on one document shares, and records
// warnings and failures in it. A context comes from newIPDRCommonParameters with its schema,
// failure record and document end in place; populateIPDRCommonParameters then adds the descriptor
// table, the stream and the lists, and freeIPDRCommonParameters releases them together.
// errorHandler appends to a list of warnings, while exceptionHandler overwrites one failure
// record. Both copy the context's current record counts, so those must be up to date before a
// recorder is called.
IPDRCommonParameters* newIPDRCommonParameters() {
    static std::atomic<uint64_t> lastSerial{0};
    auto* context = new (std::nothrow) IPDRCommonParameters{};
    if (context == nullptr) return nullptr;
    // The atomic pre-increment gives the first context serial 1 and keeps two threads from drawing
    // the same number.
    context->serial = ++lastSerial;
    context->pSchema = newSchema();
    context->pExceptionStructure = newExceptionStructure();
    context->pDocEnd = newDocEnd();
    // The parts are tested together after the last allocation. The free function skips null
    // members, so it releases just those that were obtained.
    if (context->pSchema == nullptr || context->pExceptionStructure == nullptr ||
        context->pDocEnd == nullptr) {
        freeIPDRCommonParameters(context);
        return nullptr;
    }
    return context;
}

int populateIPDRCommonParameters(IPDRCommonParameters* context, int docType, FILE* stream,
                                 const char* docPath, int docState, int ipdrRecordCount,
                                 int numOfBuckets, int descriptorCount, IPDRErrorNode* errorList,
                                 ListXMLFNFData* xmlRecordList) {
    if (context == nullptr) return 20;
    // A bucket count of zero or less ends the program inside HashTableCreate; only a failed
    // allocation comes back as null and becomes 61.
    HashTable* table = HashTableCreate(numOfBuckets);
    if (table == nullptr) return 61;
    try {
        // Copying the path is the last step that can fail. It runs before the other members are
        // touched, so a return of 61 leaves the old table, stream and lists in place.
        context->DocPath = orNull(docPath);
    } catch (const std::bad_alloc&) {
        HashTableFree(table);
        return 61;
    }
    // The table is made here, so a table made by an earlier call is released.
    if (context->DescriptorTable != nullptr) HashTableFree(context->DescriptorTable);
    context->DescriptorTable = table;
    // The context takes over the stream and both lists here: freeIPDRCommonParameters closes the
    // one and frees the others, so the caller must not do so as well.
    context->StreamHandle = stream;
    context->IPDRErrorList = errorList;
    context->XMLRecordList = xmlRecordList;
    context->DocType = docType;
    context->DocState = docState;
    // Only the record count is set; offsetValue keeps what it held.
    context->IPDRCount.ipdrRecordCount = ipdrRecordCount;
    context->descriptorCount = descriptorCount;
    return 0;
}

int freeIPDRCommonParameters(IPDRCommonParameters* context) {
    if (context == nullptr) return 20;
    // The parse state is released through the function stored beside it, so this code need not
    // know its type. It goes first, while the rest of the context still exists.
    if (context->xmlParseState != nullptr && context->releaseXMLParseState != nullptr) {
        context->releaseXMLParseState(context->xmlParseState);
    }
    if (context->StreamHandle != nullptr) std::fclose(context->StreamHandle);
    freeListIPDRError(&context->IPDRErrorList);
    if (context->pSchema != nullptr) freeSchema(context->pSchema);
    if (context->pExceptionStructure != nullptr)
        freeExceptionStructure(context->pExceptionStructure);
    // The table comes from populateIPDRCommonParameters, so a context freed before that call has
    // none.
    if (context->DescriptorTable != nullptr) HashTableFree(context->DescriptorTable);
    if (context->pDocEnd != nullptr) freeDocEnd(context->pDocEnd);
    if (context->XMLRecordList != nullptr) freeListXMLFNFData(&context->XMLRecordList);
    if (context->structureDefinitionList != nullptr) {
        freeListAttributeDescriptor(&context->structureDefinitionList);
    }
    delete context;
    return 0;
}

int printIPDRCommonParameters(IPDRCommonParameters* context) {
    if (context == nullptr) return 20;
    std::printf("\nIPDRCommonParameters->DocState = %d", context->DocState);
    std::printf("\nIPDRCommonParameters->descriptorCount = %d", context->descriptorCount);
    std::printf("\nIPDRCommonParameters->DocType = %d", context->DocType);
    std::printf("\nIPDRCommonParameters->IPDRCount.ipdrRecordCount = %d",
                context->IPDRCount.ipdrRecordCount);
    std::printf("\nIPDRCommonParameters->IPDRCount.offsetValue = %d",
                context->IPDRCount.offsetValue);
    if (context->StreamHandle != nullptr) {
        // The handle's value as a number, for diagnosis only.
        std::printf("\nIPDRCommonParameters->StreamHandle = %d",
                    static_cast<int>(reinterpret_cast<intptr_t>(context->StreamHandle)));
    } else {
        std::printf("\nIPDRCommonParameters->StreamHandle = <null>");
    }
    printListIPDRError(context->IPDRErrorList);
    return 0;
}

// Adds a warning of severity 1 to the context's list. The result is 0 even for null arguments or
// when memory runs out, so it does not tell whether an entry was stored.
int errorHandler(IPDRCommonParameters* context, int* errorCode, const char* functionName) {
    if (context == nullptr || errorCode == nullptr) return 0;
    std::string message;
    try {
        getErrorMessage(message, errorCode);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The count pair is passed by value, so the entry keeps the counts of this moment while the
    // context moves on.
    appendListIPDRError(&context->IPDRErrorList, *errorCode, context->IPDRCount, functionName,
                        message.c_str(), context->IPDRCount.ipdrRecordCount, 1);
    return 0;
}

// Fills the context's single failure record with severity 2, replacing the failure recorded
// before. As in errorHandler, the result is 0 on each path.
int exceptionHandler(IPDRCommonParameters* context, int* errorCode, const char* functionName) {
    if (context == nullptr || errorCode == nullptr) return 0;
    if (context->pExceptionStructure == nullptr) {
        context->pExceptionStructure = newExceptionStructure();
        if (context->pExceptionStructure == nullptr) return 0;
    }
    ExceptionStructure& exception = *context->pExceptionStructure;
    try {
        std::string message;
        getErrorMessage(message, errorCode);
        std::string label = orNull(functionName);
        // Both texts are complete before either is swapped in, and swapping does not throw. If
        // memory runs out earlier, the previous failure record stays whole.
        exception.errorMessage.swap(message);
        exception.functionName.swap(label);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    exception.errorCode = *errorCode;
    exception.errorSeverity = 2;
    exception.IPDRCount = context->IPDRCount;
    exception.recordCount = context->IPDRCount.ipdrRecordCount;
    return 0;
}

int appendListIPDRError(IPDRErrorNode** list, int errorCode, IPDRCountPair count,
                        const char* functionName, const char* errorMessage, int recordCount,
                        int errorSeverity) {
    if (list == nullptr) return 0;
    IPDRErrorNode* node = nullptr;
    try {
        // The node is built in full, with a null next link, before it joins the list, so a failed
        // allocation leaves the list as it was.
        node = new IPDRErrorNode{
            errorCode,     count,  orNull(functionName), orNull(errorMessage), recordCount,
            errorSeverity, nullptr};
    } catch (const std::bad_alloc&) {
        return 0;
    }
    *ipdr::detail::tailLink(list) = node;
    return 0;
}

int countListIPDRError(IPDRErrorNode* list) {
    return ipdr::detail::countNodes(list);
}

int printListIPDRError(IPDRErrorNode* list) {
    int position = 1;
    for (; list != nullptr; list = list->next, ++position) {
        std::printf("\n\nDisplaying Record %d", position);
        std::printf("\nError Code \t= %d", list->errorCode);
        std::printf("\nError Message \t= %s", list->errorMessage.c_str());
        std::printf("\nError Severity \t= %d", list->errorSeverity);
        std::printf("\nFunction Name \t= %s", list->functionName.c_str());
        std::printf("\nRecord Count \t= %d", list->recordCount);
    }
    return 0;
}

// Takes the address of the head so that it can be set to null, which leaves the owner with an
// empty list instead of a dangling pointer.
void freeListIPDRError(IPDRErrorNode** list) {
    if (list == nullptr) return;
    ipdr::detail::deleteNodes(*list);
    *list = nullptr;
}

ExceptionStructure* newExceptionStructure() {
    return new (std::nothrow) ExceptionStructure{};
}

int freeExceptionStructure(ExceptionStructure* exception) {
    if (exception == nullptr) return 20;
    delete exception;
    return 0;
}

int printExceptionStructure(ExceptionStructure* exception) {
    if (exception == nullptr) return 20;
    std::printf("\npExceptionStructure->errorCode = %d", exception->errorCode);
    std::printf("\npExceptionStructure->errorMessage = %s", exception->errorMessage.c_str());
    std::printf("\npExceptionStructure->errorSeverity = %d", exception->errorSeverity);
    // No label is held before the first failure is recorded.
    std::printf("\npExceptionStructure->functionName = %s",
                exception->functionName.empty() ? kNullText : exception->functionName.c_str());
    std::printf("\npExceptionStructure->recordCount = %d", exception->recordCount);
    return 0;
}
