// The texts of XML parser errors (200 + the parser's code): the parser's own text.
#include <gtest/gtest.h>

#include <string>

#include "ipdr/context.h"

namespace {

std::string parserMessageOf(int code) {
    std::string text;
    EXPECT_EQ(getErrorMessage(text, &code), 0);
    return text;
}

}  // namespace

TEST(ErrorTexts, ParserCodesCarryTheParserText) {
    EXPECT_EQ(parserMessageOf(201), "XML parser error: out of memory");
    EXPECT_EQ(parserMessageOf(202), "XML parser error: syntax error");
    // Codes the parser has no text for get the prefix alone.
    EXPECT_EQ(parserMessageOf(200 + 1000), "XML parser error: ");
    EXPECT_EQ(parserMessageOf(2147483647), "XML parser error: ");
}
