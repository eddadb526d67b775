// Document-to-CSV reader: header to one input data file per service type, records to lines.
#include "ipdr/export/doc_to_csv.h"

#include <cstdio>
#include <string>

#include "context_preparation.h"
#include "csv_cells.h"
#include "ipdr/document.h"
#include "ipdr/export/line_parser.h"
#include "ipdr/schema_loading.h"
#include "ipdr/schema_reader.h"

namespace {

// Code for a record whose type no service definition of the header names.
constexpr int kNoSchemaForRecord = 26;

// Stores the code and returns 2, the failure result used throughout, so that a caller can set,
// report and return in one statement. With a null label the code is set but nothing goes to
// exceptionHandler.
int fail(IPDRCommonParameters* context, int* errorCode, int code, const char* label) {
    *errorCode = code;
    if (label) exceptionHandler(context, errorCode, label);
    return 2;
}

int attributeCount(ListAttributeDescriptor* list) {
    int n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

// The commas that end lines 1 and 2 of a service's file.
std::string headerCommas(int attributes) {
    return std::string(attributes == 1 ? 1 : (attributes > 1 ? attributes - 1 : 0), ',');
}

// A service type name that names a file inside the output directory.
bool isPlainFileName(const std::string& name) {
    // The name is read from a schema and becomes part of a path in openServices; a slash in it
    // would place the file in some other folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The output folder as the start of a file path: "out" names the folder out, as "out/" does.
std::string outputFolder(const std::string& directory) {
    // An empty directory stays empty, so that the file lands in the working directory; adding a
    // slash would name the root instead.
    if (directory.empty() || directory.back() == '/') return directory;
    return directory + "/";
}

// Writes lines 1 to 3 of a service's file.
void writeServiceHeader(FILE* out, const std::string& uri, ListNameSpaceInfo* headerEntry,
                        const std::string& defaultURI, FNFType* type,
                        ListNameSpaceInfo* nameSpaces) {
    int n = attributeCount(type->attributeList_);
    std::string commas = headerCommas(n);
    std::fprintf(out, "%s%s\n", uri.c_str(), commas.c_str());
    // The default namespace serves only when the header has no entry for this service. An entry
    // with ID x and URI urn:a gives "x$urn:a"; with an empty ID or the ID "ipdr" the URI stands
    // alone.
    std::string nameSpace = defaultURI;
    if (headerEntry) {
        nameSpace = !headerEntry->ID.empty() && headerEntry->ID != "ipdr"
                        ? headerEntry->ID + "$" + headerEntry->URI
                        : headerEntry->URI;
    }
    std::fprintf(out, "%s%s\n", nameSpace.c_str(), commas.c_str());
    std::string names;
    for (ListAttributeDescriptor* a = type->attributeList_; a; a = a->next) {
        // The comma comes before the descriptor is checked, so an attribute without one still
        // takes up an empty column. recordLine does the same, which keeps the cells under their
        // names.
        if (a != type->attributeList_) names += ',';
        if (a->pAttributeDescriptor)
            names += ipdr::detail::recordAttributeName(a->pAttributeDescriptor->attributeName,
                                                       nameSpaces, true);
    }
    std::fprintf(out, "%s\n", names.c_str());
}

// The line of one record: a cell per attribute of the service type. false when a value holds a
// line break, which no cell of the input data format can carry (the writer would read two
// records).
bool recordLine(const FNFData* record, ServiceInfo* service, std::string* out) {
    // Cells follow the order of the service type, not that of the record, so each attribute is
    // looked up by name in the record. On false the line holds only the cells built so far and
    // must not be written.
    std::string& line = *out;
    line.clear();
    FNFType* type = service->serviceType;
    for (ListAttributeDescriptor* a = type->attributeList_; a; a = a->next) {
        if (a != type->attributeList_) line += ',';
        const AttributeDescriptor* attribute = a->pAttributeDescriptor;
        if (!attribute) continue;
        // The name is built by the same function as the names line in writeServiceHeader, but with
        // the namespaces kept in the service.
        std::string name =
            ipdr::detail::recordAttributeName(attribute->attributeName, service->nameSpaces, true);
        const IPDRDataNode* value = record->dataList_;
        // The record's attributes and values are parallel lists: the n-th value belongs to the
        // n-th attribute, so both must advance together. The first match wins, and an attribute
        // the record lacks leaves its cell empty.
        for (ListAttributeDescriptor* r = record->attributeList_; r && value;
             r = r->next, value = value->next) {
            if (r->pAttributeDescriptor && r->pAttributeDescriptor->attributeName == name) {
                std::string cell = ipdr::detail::cellText(value, attribute, type->definitionList_);
                // The check can run on the finished cell, because escaping adds backslashes but
                // leaves line breaks as they are.
                if (cell.find_first_of("\r\n") != std::string::npos) {
                    std::fprintf(stderr,
                                 "value of %s holds a line break, which input data cannot carry\n",
                                 name.c_str());
                    return false;
                }
                line += cell;
                break;
            }
        }
    }
    return true;
}

// Releases the header with the schema-namespace list that the header reader filled in it.
void releaseHeader(IPDRHeader* header) {
    // The list is freed through its own function first, and the pointer is cleared so that
    // freeIPDRHeader finds no stale one.
    if (header->schemaNameSpace) freeListSchemaNameSpace(&header->schemaNameSpace);
    header->schemaNameSpace = nullptr;
    freeIPDRHeader(header);
}

// The values go first, since dataList_ can no longer be read once the record is freed. Null is
// accepted.
void releaseRecord(FNFData* record) {
    if (!record) return;
    freeIPDRRecordValues(record->dataList_);
    freeFNFData(record);
}

// Opens the output files of the header's service definitions.
int openServices(IPDRCommonParameters* context, IPDRHeader* header, const std::string& directory,
                 ServiceInfo** services, int* errorCode) {
    // The same list is handed to the schema reader for each service, so it can grow from one
    // definition to the next; it is freed once after the loop, on failure as well.
    ListNameSpaceInfo* gathered = nullptr;
    ListNameSpaceInfo* entry = header->nameSpaceInfo;
    int rc = 0;
    // The n-th namespace entry is paired with the n-th service definition. When the entries run
    // out first, entry stays null and the remaining services use the default namespace. A failure
    // ends the loop, and files opened before it remain in *services for the caller to close.
    for (ListServiceDefinitionURI* uri = header->serviceDefinitionURI; uri && rc == 0;
         uri = uri->next, entry = entry ? entry->next : nullptr) {
        FNFType* type = newFNFType();
        if (!type) {
            rc = fail(context, errorCode, 61, nullptr);
            break;
        }
        int r = generateSchemaDescriptor(uri->text.c_str(), type, &gathered, errorCode);
        if (r == 1) errorHandler(context, errorCode, "generateSchemaDescriptor");
        // Result 1 has been reported above and the work goes on; only 2 stops it. A schema failure
        // keeps the code the reader stored, while an unusable service type name gets code 87.
        if (r == 2 || !isPlainFileName(type->serviceType_)) {
            if (r != 2) {
                std::fprintf(stderr, "service type \"%s\" cannot name an output file\n",
                             type->serviceType_.c_str());
                *errorCode = 87;
            }
            freeFNFType(type);
            rc = fail(context, errorCode, *errorCode, "generateSchemaDescriptor");
            break;
        }
        std::string path = outputFolder(directory) + type->serviceType_ + ".csv";
        // Mode "w" empties an existing file of that name, so output of an earlier run is replaced,
        // not extended.
        FILE* out = std::fopen(path.c_str(), "w");
        if (!out) {
            std::fprintf(stderr, "output file %s cannot be created\n", path.c_str());
            freeFNFType(type);
            rc = fail(context, errorCode, 34, nullptr);
            break;
        }
        writeServiceHeader(out, uri->text, entry, header->defaultNameSpaceURI, type, gathered);
        r = appendListServiceInfo(services, out, type, gathered);
        // Until the append succeeds, the stream and the type belong to this function. A failed
        // append must release both here, because closeServices reaches only streams in the list.
        if (r != 0) {
            std::fclose(out);
            freeFNFType(type);
            rc = fail(context, errorCode, r, "appendListServiceInfo");
        }
    }
    if (gathered) freeListNameSpaceInfo(&gathered);
    return rc;
}

// Closes every output file; false when any of them was not written completely.
bool closeServices(ServiceInfo* services) {
    // Each call stands to the left of "&& written", so every open file is flushed and closed even
    // after an earlier one failed. ferror also catches a record write that failed before the
    // flush. Clearing the stream keeps it from being closed twice.
    bool written = true;
    for (ServiceInfo* s = services; s; s = s->next) {
        if (!s->stream) continue;
        written = std::fflush(s->stream) == 0 && !std::ferror(s->stream) && written;
        written = std::fclose(s->stream) == 0 && written;
        s->stream = nullptr;
    }
    return written;
}

// The order is fixed: the header names the services, the schemas type the records, and the output
// files must be open before the first record is read. On failure the services opened so far stay
// in *services, and readIPDRDocument closes and frees them.
int readDocument(IPDRCommonParameters* context, int schemaValidation, const std::string& directory,
                 ServiceInfo** services, int* errorCode) {
    IPDRHeader* header = newIPDRHeader();
    if (!header) return fail(context, errorCode, 61, nullptr);
    int rc = readHeader(context, header, errorCode);
    if (rc == 1) errorHandler(context, errorCode, "readHeader");
    if (rc == 2) {
        exceptionHandler(context, errorCode, "readHeader");
        releaseHeader(header);
        return 2;
    }
    // The records of an XML document are typed by the schemas of its header: without them every
    // value would come back as its text (ISO times, dotted addresses, arrays of one element as
    // single values), which the writer reads as other values.
    if (schemaValidation || context->DocType == XML) {
        rc = setSchemaData(context, header->nameSpaceInfo, header->serviceDefinitionURI,
                           header->defaultNameSpaceURI.c_str(), errorCode);
        if (rc == 1) errorHandler(context, errorCode, "setSchemaData");
        if (rc == 2) {
            exceptionHandler(context, errorCode, "setSchemaData");
            releaseHeader(header);
            return 2;
        }
    }
    rc = openServices(context, header, directory, services, errorCode);
    // The header is released before the result is looked at, so success and failure share this one
    // release. Reading the records needs only the context and the services.
    releaseHeader(header);
    if (rc != 0) return 2;
    // generateRawData expects a first empty record from its caller; it releases that one and
    // allocates those that follow.
    FNFData* record = newFNFData();
    if (!record) return fail(context, errorCode, 61, nullptr);
    rc = generateRawData(context, &record, *services, errorCode);
    if (rc == 1) errorHandler(context, errorCode, "generateRawData");
    if (rc == 2) {
        exceptionHandler(context, errorCode, "generateRawData");
        return 2;
    }
    return 0;
}

}  // namespace

int populateReadIPDRCommonParam(IPDRCommonParameters* context, int* errorCode) {
    return ipdr::detail::prepareDocumentContext(context, UNREADABLE, errorCode);
}

// Copies records to their services' files until the document ends, returning 0 then and 2 on
// failure. The streams must still be open, so this has to run before closeServices. Each way out
// of the loop leaves *record null, so the caller has nothing to release.
int generateRawData(IPDRCommonParameters* context, FNFData** record, ServiceInfo* services,
                    int* errorCode) {
    if (!errorCode) return 2;
    // A header without any service definition arrives here as a null services list and ends with
    // code 20.
    if (!context || !record || !*record || !services) {
        *errorCode = 20;
        return 2;
    }
    int converted = 0;
    for (;;) {
        int rc = readIPDR(context, record, errorCode);
        if (rc == 1) errorHandler(context, errorCode, "readIPDR");
        if (rc == 2) {
            exceptionHandler(context, errorCode, "readIPDR");
            releaseRecord(*record);
            *record = nullptr;
            return 2;
        }
        // A null record after a read that did not fail marks the end of the document.
        if (!*record) return 0;
        ServiceInfo* service = services;
        // The type names must match exactly; the first service with the record's type receives it.
        while (service && service->serviceType->serviceType_ != (*record)->typeName_)
            service = service->next;
        if (!service) {
            std::fprintf(stderr, "record of type \"%s\" has no service definition in the header\n",
                         (*record)->typeName_.c_str());
            releaseRecord(*record);
            *record = nullptr;
            *errorCode = kNoSchemaForRecord;
            exceptionHandler(context, errorCode, "readIPDR");
            return 2;
        }
        std::string line;
        // The whole line is built before anything is written, so a record refused here leaves no
        // partial line in the file.
        if (!recordLine(*record, service, &line)) {
            releaseRecord(*record);
            *record = nullptr;
            *errorCode = IPDR_INPUT_MALFORMED;
            exceptionHandler(context, errorCode, "readIPDR");
            return 2;
        }
        std::fprintf(service->stream, "%s\n", line.c_str());
        // Every read starts with a fresh record, so no value of the previous one can carry over
        // into the next line.
        releaseRecord(*record);
        *record = newFNFData();
        if (!*record) {
            *errorCode = 61;
            return 2;
        }
        // The progress count starts at 0 and is printed after the record is written: three records
        // show [0], [1] and [2].
        std::printf("\t[%d]", converted++);
    }
}

int readIPDRDocument(int docType, const char* documentPath, const char* outputDirectory) {
    // Passing 0 does not switch schemas off for XML; readDocument loads them for that type
    // regardless.
    return readIPDRDocument(docType, documentPath, outputDirectory, 0);
}

int readIPDRDocument(int docType, const char* documentPath, const char* outputDirectory,
                     int schemaValidation) {
    if (!documentPath || !outputDirectory) return 2;
    IPDRCommonParameters* context = newIPDRCommonParameters();
    if (!context) return 2;
    int errorCode = 0;
    if (populateReadIPDRCommonParam(context, &errorCode) != 0) {
        exceptionHandler(context, &errorCode, "populateReadIPDRCommonParam");
        printExceptionStructure(context->pExceptionStructure);
        freeIPDRCommonParameters(context);
        return 2;
    }
    // Only 1 selects XML; every other number is taken as XDR.
    context->DocType = docType == 1 ? XML : XDR;
    context->DocPath = documentPath;
    context->StreamHandle = std::fopen(documentPath, "r");
    if (!context->StreamHandle) {
        std::fprintf(stderr, "document %s cannot be opened\n", documentPath);
        freeIPDRCommonParameters(context);
        return 2;
    }
    ServiceInfo* services = nullptr;
    int rc = readDocument(context, schemaValidation, outputDirectory, &services, &errorCode);
    // closeServices comes first in the condition so that the files are closed even when reading
    // failed. The test of rc then keeps an earlier error from being replaced by code 15.
    if (!closeServices(services) && rc == 0) {
        std::fprintf(stderr, "an output file was not written completely\n");
        errorCode = 15;
        exceptionHandler(context, &errorCode, "generateRawData");
        rc = 2;
    }
    if (services) freeListServiceInfo(services);
    if (rc == 0) {
        std::printf("\n Document decoded Successfully\n");
    } else {
        // The recorded errors hang on the context, so they must be printed before it is freed
        // below.
        printExceptionStructure(context->pExceptionStructure);
        std::printf("\n");
    }
    freeIPDRCommonParameters(context);
    return rc == 0 ? 0 : 2;
}
