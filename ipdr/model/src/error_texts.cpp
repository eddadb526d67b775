// The fixed texts of the library's error codes and getErrorMessage.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "ipdr/context.h"
#include "xml_parser_text.h"

namespace {

// Turns an error code into its English text for the recorders and other callers. Both forms of
// getErrorMessage go through errorText, which searches the fixed table first, then treats codes
// above 200 as XML parser codes, and otherwise falls back to a general text. One form fills a
// string of any length; the other fills a caller's buffer of fixed size and cuts the text to fit.
// Nothing here is changed at run time, so lookups share no mutable state.
struct ErrorText {
    int code;
    // A view of a string literal, which lives as long as the program, so the table owns no memory
    // and can be built at compile time.
    std::string_view text;
};

// The codes rise but have gaps, such as 8, 10, 38, 41 and 111 to 115; a code in a gap gets the
// unknown-error text. New codes should stay at 200 or below, since the table is searched first and
// a higher entry would hide a parser text. Some texts serve two codes, as with 122 and 123, so a
// text does not identify its code.
constexpr ErrorText kErrorTexts[] = {
    {3, "Unknown namespace prefix is present in service definition URI"},
    {4, "No Service Definition file is present"},
    {5, "Invalid Service Definition file."},
    {6, "Service Definition URI is NULL"},
    {7, "UUID is generated as NULL"},
    {9, "Time is generated as NULL"},
    {11, "Invalid Time Format"},
    {12, "Invalid DocType passed, should be either XDR or XML "},
    {13, "StreamHandle should not be NULL"},
    {14, "Input Stream is not readable"},
    {15, "Output Stream is not writable"},
    {16, "Invalid DocState, should be READABLE"},
    {17, "Invalid DocState, should be UNREADABLE"},
    {18, "Invalid DocState, should be WRITEABLE"},
    {19, "Invalid DocState, should be UNWRITEABLE"},
    {20, "Input parameter passed as NULL"},
    {21, "Mismatch in number of elements in nameSpaceInfo & serviceDefinitionURI arrays."},
    {22,
     "Number of elements in serviceDefinitionURI should not be less than number of elements in "
     "nameSpaceInfo array."},
    {23, "Data type encountered other than 8 primitive types."},
    {24, "Mismatch in length of descriptor & data array."},
    {25, "Mismatch in AttributeType & Input Data Type"},
    {26, "No Schema is available"},
    {27, "Descriptor ID not found."},
    {28, "Invalid descriminator"},
    {29, "Invalid IPDRDoc Version"},
    {30, "Invalid Ipv4Addr"},
    {31, "Invalid Ipv6Addr"},
    {32, "Mismatch in XML tags found."},
    {33, "DocEnd not found"},
    {34, "Invalid file."},
    {35, "Object <ObjectName> passed as NULL."},
    {36, "Invalid URL"},
    {37, "Login/Password is not correct."},
    {39, "File does not exist."},
    {40, "Mismatch in Version"},
    {42, "Connection Failed"},
    {43, "Parsing Error"},
    {44, "Optional Attributes Name does not match with Schema optional Attributes"},
    {45, "Mismatch in attributes between input data and Schema Look up table."},
    {46, "Length of ServiceDefinitionURIs array is less than the length of otherNameSpaces"},
    {47,
     "Length of ServiceDefinitionURIs array is greater than the length of otherNameSpaces & "
     "defaultNameSpace is NULL"},
    {48, "Encountered duplicate AttributeName"},
    {49, "Input data passed as NULL"},
    {50, "Descriptor is not found for encountered descriptorID"},
    {51, "Mandatory attribute defined in schema is not found"},
    {52, "Mismatch between Input data type and schema data type."},
    {53, "Attribute doesn't exist in Schema."},
    {54, "Cannot proceed, EOF encountered"},
    {55, "EOF Not found at the end of IPDRDocument"},
    {56, "Mismatch in number of decoded & encoded  records in the IPDR Document."},
    {57, "Mismatch in attribute tags present in IPDRDoc and Schema"},
    {58, "Encountered duplicate descriptorID"},
    {59, "Invalid DocType passed, should be XML"},
    {60, "Invalid Schema"},
    {61, "Memory allocation failed"},
    {62, "Mandatory Parameters are not provided"},
    {63, "Hyphen/ Equal not provided in command line text."},
    {64, "Less than two files for round robin."},
    {65, "Invalid Input parameter name."},
    {66, "Invalid Input parameter value."},
    {67, "Attribute cannot be passed as NULL."},
    {68, "Invalid UUID Format"},
    {69, "Invalid delimiter for address string"},
    {70, "No delimiter for address string"},
    {71, "Invalid digit for address string"},
    {72, "Invalid length of block for address string"},
    {73, "Invalid value of block for address string"},
    {74, "Invalid length of address string"},
    {75, "Linked List is pointing to NULL"},
    {76, "Invalid Year in Time format"},
    {77, "Invalid Month in Time format"},
    {78, "Invalid Days in Time format"},
    {79, "Invalid Hours in Time format"},
    {80, "Invalid Minute in Time format"},
    {81, "Invalid Second in Time format"},
    {82, "Subscript out of range"},
    {83, "Invalid Record Count"},
    {84, "Missing or invalid command line parameters"},
    {85, "Missing or invalid output file"},
    {86, "For the given NameSpace ID, NameSpace URI is not equal to default"},
    {87, "Service Type is Null"},
    {88, "Target NameSpace does not match"},
    {89, "Target NameSpace is not Default"},
    {90,
     "Data Type for attribute of Schema and corresponding attribute of FNFData is not matching"},
    {91, "For the given NameSpace ID, NameSpace URI is equal to default"},
    {92, "Either Key or Value is Null"},
    {93, "The Schema Lookup Table is not populated"},
    {94, "Null Input Data Value"},
    {95, "Cannot connect"},
    {96, "Curl ftp could not retrieve file"},
    {97, "Curl ftp access denied"},
    {98, "Null local file"},
    {99, "Blank local file name"},
    {100, "Curl write Error"},
    {101, "Curl Error"},
    {102, "HashGet failed"},
    {103, "NameSpaceID not obtained"},
    {104, " Descriptor schema file is null"},
    {105, "Input Schema file is invalid"},
    {106, "Parser memory allocation failed"},
    {107, "Descriptor file not found"},
    {108, "Descriptor cannot read schema file"},
    {109, "Descriptor cannot parse schema file"},
    {110, "Descriptor schema file not found"},
    {116, "Service name not obtained"},
    {117, "The tokenisation of the key failed !"},
    {118, "Service URI  not obtained"},
    {120, "XML Stream Input is NULL"},
    {121, "XML Stream Input is Invalid"},
    {122, "Unable to allocate Memory in XML Parser"},
    {123, "Unable to allocate Memory in XML Parser"},
    {124, "Unable to Read XML Stream"},
    {125, "Unable to Read XML Stream"},
    {126, "XML creation is NULL"},
    {127, "XML docID is NULL"},
    {128, "XML Other NamespaceInfo is NULL"},
    {129, "XML Service Definition URI is NULL"},
    {130, "XML Recorder Info is NULL"},
    {131, "XML Default Namespace is NULL"},
    {132, "Order of FNFData attributes is not matching with Schema attribute order"},
    {133, "Memory allocation failed for Lookup parser"},
    {134, "Lookup file not found"},
    {135, "Lookup file is not readable"},
    {136, "Error occurred while parsing the lookup schema"},
    {137, "Mismatch of versions between the User and the Schema inputted"},
    {138, "Input File contains no Data"},
};

constexpr std::string_view kUnknownError = "Unknown Error Encountered";
constexpr std::string_view kXmlParserError = "XML parser error: ";
// A parser code is carried as 200 plus its own value, so 207 stands for parser code 7. The value
// 200 itself is no parser error and gets the unknown-error text.
constexpr int kXmlErrorBase = 200;
// Parser codes are small; beyond this no parser text exists, so none is looked up.
constexpr int kLargestParserCode = 255;

// Gives a text for any integer. Code 61 is found in the table, 8 and negative codes fall through
// to the unknown-error text, and 203 gives the parser prefix followed by the text for parser code
// 3. Building the string may throw std::bad_alloc.
std::string errorText(int code) {
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code) return std::string(entry.text);
    }
    if (code > kXmlErrorBase) {
        std::string text(kXmlParserError);
        const int parserCode = code - kXmlErrorBase;
        // A code above 455 is still reported as a parser error, but with the prefix alone.
        if (parserCode <= kLargestParserCode) {
            const char* parserText = ipdr::detail::xmlParserErrorText(parserCode);
            // Appending a null pointer to a string is undefined, so a parser code without a text
            // also leaves the prefix alone.
            if (parserText != nullptr) text += parserText;
        }
        return text;
    }
    return std::string(kUnknownError);
}

}  // namespace

// Reads the code and replaces the whole message. A null code pointer returns 20 and leaves the
// message as it was. An unknown code still returns 0, so the result does not tell whether the code
// has a text of its own. Callers that must not throw need to catch std::bad_alloc, as the
// recorders of the context do.
int getErrorMessage(std::string& message, int* errorCode) {
    if (errorCode == nullptr) return 20;
    message = errorText(*errorCode);
    return 0;
}

// The caller's buffer must hold IPDR_ERROR_MESSAGE_SIZE bytes, since its real size cannot be
// checked here. On 20 nothing is written to it, not even a closing zero.
int getErrorMessage(char* message, int* errorCode) {
    if (message == nullptr || errorCode == nullptr) return 20;
    const std::string text = errorText(*errorCode);
    // One byte is kept back for the closing zero, so a longer text is cut instead of running past
    // the buffer.
    const size_t length = std::min(text.size(), static_cast<size_t>(IPDR_ERROR_MESSAGE_SIZE - 1));
    std::memcpy(message, text.data(), length);
    message[length] = '\0';
    return 0;
}
