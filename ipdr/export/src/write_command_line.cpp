// The writer's own command line: document type, output document, record count, inputs.
#include <cstdio>
#include <string>

#include "ipdr/conversions.h"
#include "ipdr/export/writer_modes.h"

namespace {

// Turns the writer's arguments into settings, a list of input files and an open output document.
// parseWriteCommandLine goes through the arguments once, comparing options in upper case so that
// their case does not matter, and takes an argument that is no option as an input file if it can
// be read. Only when all arguments are accepted is the output name completed and the file opened.
// Failures return 2 with a number in errorCode.
std::string upper(const char* text) {
    std::string out;
    convToUpperCase(text, &out);
    return out;
}

// A readable file whose name's last "."-separated part is "csv" in any case.
bool isInputDataFile(const char* argument) {
    std::string name(argument);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || upper(name.c_str() + dot + 1) != "CSV") return false;
    FILE* file = std::fopen(argument, "r");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// A record count: decimal digits only, within 32 bits.
bool readRecordCount(const char* text, int* count) {
    if (!*text) return false;
    long long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        // Testing after each digit keeps the 64-bit value small however long the text is:
        // 2147483647 is accepted, 2147483648 refused.
        if (value > 2147483647) return false;
    }
    *count = static_cast<int>(value);
    return true;
}

int usageFailure(int* errorCode) {
    printWriteUsage();
    *errorCode = 84;
    return 2;
}

}  // namespace

void printWriteUsage() {
    std::printf(
        "\nCorrect Input String is: -doctype XDR/XML -outfile OutputFileName <-recordcount> <No "
        "Of Records> <-roundrobin> TestDataFile1 <TestDataFile2> <TestDataFile3>");
}

// The file count is only added to, and the round-robin flag and record count are written only when
// their options appear, so the caller must set all three beforehand.
int parseWriteCommandLine(int argc, char** argv, int* inputFileCount, int* roundRobin,
                          int* recordCount, ListString** inputFiles, IPDRCommonParameters* context,
                          int* errorCode) {
    if (!errorCode) return 2;
    if (!argv || !inputFileCount || !roundRobin || !recordCount || !inputFiles || !context) {
        *errorCode = 20;
        return 2;
    }
    if (argc < 2) return usageFailure(errorCode);
    std::string outFile;
    std::string docTypeText;
    for (int i = 1; i < argc; ++i) {
        std::string option = upper(argv[i]);
        // An option that comes last without its value matches no option branch; it is then tried
        // as an input file and otherwise ends in the usage text.
        bool hasValue = i + 1 < argc;
        if (option == "-ROUNDROBIN") {
            *roundRobin = 1;
        } else if (option == "-DOCTYPE" && hasValue &&
                   (upper(argv[i + 1]) == "XDR" || upper(argv[i + 1]) == "XML")) {
            docTypeText = argv[++i];
            context->DocType = upper(argv[i]) == "XML" ? 1 : 0;
        } else if (option == "-OUTFILE" && hasValue) {
            if (argv[i + 1][0] == '-') {
                *errorCode = 85;
                return 2;
            }
            outFile = argv[++i];
        } else if (option == "-RECORDCOUNT" && hasValue) {
            if (!readRecordCount(argv[++i], recordCount)) {
                *errorCode = 83;
                return 2;
            }
        } else if (isInputDataFile(argv[i])) {
            if (appendListString(inputFiles, argv[i]) != 0) {
                *errorCode = 61;
                return 2;
            }
            ++*inputFileCount;
        } else {
            return usageFailure(errorCode);
        }
    }
    if (docTypeText.empty()) return usageFailure(errorCode);
    if (outFile.empty()) {
        *errorCode = 85;
        return 2;
    }
    std::string extension = "." + upper(docTypeText.c_str());
    // The length test keeps the pointer from starting before the text. With "-doctype xml", "out"
    // becomes "out.xml", while "OUT.XML" stays as it is.
    if (outFile.size() < 4 || upper(outFile.c_str() + outFile.size() - 4) != extension)
        outFile += "." + docTypeText;
    context->DocPath = outFile;
    // Mode "w+" empties an existing file, which is why the opening waits until the whole command
    // line has been accepted.
    context->StreamHandle = std::fopen(outFile.c_str(), "w+");
    if (!context->StreamHandle) {
        *errorCode = 34;
        return 2;
    }
    return 0;
}
