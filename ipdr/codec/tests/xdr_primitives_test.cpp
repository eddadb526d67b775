// Byte layout of the XDR primitive items, written and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ipdr/xdr.h"
#include "xdr_test_support.h"

using ipdr::testing::Bytes;
using ipdr::testing::MemoryReader;
using ipdr::testing::MemoryWriter;

// Checks the XDR primitive functions against fixed byte lists, so that a change in an item's
// layout shows up as a byte mismatch. Values go through the write functions into a temporary file
// whose bytes are compared; the read functions get hand-made or just written bytes and must give
// the values back. Lengths and counts too large for the input, reads past its end and failing
// writes are covered as well. Calls within a test share one stream position, so each read starts
// where the one before it stopped.
TEST(XdrPrimitives, IntegersAreBigEndianTwosComplement) {
    MemoryWriter w;
    writeXDRInt(-1, w.stream());
    writeXDRInt(33, w.stream());
    writeXDRShort(-2, w.stream());
    writeXDRHyper(1700000000000LL, w.stream());
    writeXDRHyper(-1, w.stream());
    writeXDRUnsignedHyper(std::numeric_limits<uint64_t>::max(), w.stream());
    writeXDRUnsignedInt(0xDEADBEEFu, w.stream());
    writeXDRUnsignedShort(0xBEEF, w.stream());
    writeXDRByte(-1, w.stream());
    writeXDRBoolean("true", w.stream());
    writeXDRBoolean("false", w.stream());
    // The items follow each other without alignment: shorts take two bytes, bytes and booleans
    // one. 33 is 00 00 00 21, and 1700000000000 is hex 018BCFE56800, brought to eight bytes by two
    // leading zeros.
    EXPECT_EQ(w.bytes(), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xFF, 0xFE, 0x00,
                                0x00, 0x01, 0x8B, 0xCF, 0xE5, 0x68, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xDE, 0xAD, 0xBE, 0xEF, 0xBE, 0xEF, 0xFF, 0x01, 0x00}));
}

TEST(XdrPrimitives, ReadersTakeEachByteAtItsWeight) {
    MemoryReader r(Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0, 0, 0, 0,    0, 0, 0,
                          0x0F, 0,    0,    0,    0,    0, 0, 0, 0x80, 0, 0, 1}));
    EXPECT_EQ(readXDRShort(r.stream()), -2);
    EXPECT_EQ(readXDRByte(r.stream()), -1);
    // The same byte 0xFF that readXDRByte gives as -1 comes back here as 255, neither signed nor
    // reduced to 1.
    EXPECT_EQ(readXDRBoolean(r.stream()), 255);
    // A lone 1 in the first of eight bytes weighs 2 to the 56th, 72057594037927936.
    EXPECT_EQ(readXDRHyper(r.stream()), 72057594037927936LL);
    EXPECT_EQ(readXDRHyper(r.stream()), 15 * 72057594037927936LL);
    EXPECT_EQ(readXDRUnsignedInt(r.stream()), 0x80000001u);
    // All 24 bytes are used up by now, but stopping exactly at the end is no failure; only the
    // next read goes past it.
    EXPECT_FALSE(ipdr::detail::xdrReadFailed(r.stream()));
    EXPECT_EQ(readXDRInt(r.stream()), 0);                  // end of input reads as zero...
    EXPECT_TRUE(ipdr::detail::xdrReadFailed(r.stream()));  // ...and is detected
}

TEST(XdrPrimitives, FloatsKeepTheirBitPatterns) {
    MemoryWriter w;
    writeXDRDouble(1.0, w.stream());
    writeXDRDouble(-0.0, w.stream());
    writeXDRDouble(std::numeric_limits<double>::denorm_min(), w.stream());
    writeXDRFloat(0.1f, w.stream());
    writeXDRFloat(-2.5f, w.stream());
    writeXDRDouble(std::numeric_limits<double>::infinity(), w.stream());
    EXPECT_EQ(w.bytes(), Bytes({0x3F, 0xF0, 0, 0, 0,    0,    0, 0, 0x80, 0, 0,    0,    0,    0,
                                0,    0,    0, 0, 0,    0,    0, 0, 0,    1, 0x3D, 0xCC, 0xCC, 0xCD,
                                0xC0, 0x20, 0, 0, 0x7F, 0xF0, 0, 0, 0,    0, 0,    0}));
    MemoryReader r(w.bytes());
    EXPECT_EQ(readXDRDouble(r.stream()), 1.0);
    double negZero = readXDRDouble(r.stream());
    // -0.0 compares equal to 0.0, so it takes signbit to show that the sign survived.
    EXPECT_TRUE(negZero == 0.0 && std::signbit(negZero));
    EXPECT_EQ(readXDRDouble(r.stream()), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(readXDRFloat(r.stream()), 0.1f);
    EXPECT_EQ(readXDRFloat(r.stream()), -2.5f);
    EXPECT_TRUE(std::isinf(readXDRDouble(r.stream())));
}

TEST(XdrPrimitives, TextsArePaddedOnlyInVersion31) {
    struct Case {
        const char* version;
        const char* text;
        Bytes bytes;
    };
    // In 3.1 five bytes are filled with zeros up to eight, while four bytes or none need no
    // padding.
    const Case cases[] = {
        {"3.1", "abcde", {'a', 'b', 'c', 'd', 'e', 0, 0, 0}},
        {"3.5", "abcde", {'a', 'b', 'c', 'd', 'e'}},
        {"3.1", "abcd", {'a', 'b', 'c', 'd'}},
        {"3.5", "abcd", {'a', 'b', 'c', 'd'}},
        {"3.1", "", {}},
    };
    for (const Case& c : cases) {
        MemoryWriter w;
        writeXDRString(c.text, w.stream(), c.version);
        EXPECT_EQ(w.bytes(), c.bytes) << c.version << " " << c.text;
        Bytes input = c.bytes;
        input.push_back(0x77);  // the next item must stay unread
        MemoryReader r(input);
        // The length comes from the caller because no length item precedes the text. The returned
        // array belongs to the caller, hence the delete[].
        char* text =
            readXDRString(static_cast<int32_t>(std::strlen(c.text)), r.stream(), c.version);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        delete[] text;
        // For "abcde" in 3.1 the reader must also have skipped the three zeros, or this would give
        // 0 instead of 0x77.
        EXPECT_EQ(readXDRByte(r.stream()), 0x77);
    }
}

TEST(XdrPrimitives, ByteArraysCarryTheirLength) {
    const unsigned char bytes[] = {1, 2, 3};
    MemoryWriter w;
    writeXDRByteArray(bytes, w.stream(), 3, "3.1");
    writeXDRByteArray(bytes, w.stream(), 0, "3.1");
    // The data stands alone, with no length item: three bytes and one padding zero, then nothing
    // for length 0.
    EXPECT_EQ(w.bytes(), Bytes({1, 2, 3, 0}));
}

TEST(XdrPrimitives, ImpossibleLengthsAreRefusedWithoutAllocating) {
    MemoryReader r(Bytes({'a', 'b'}));
    EXPECT_EQ(readXDRString(-1, r.stream(), "3.5"), nullptr);
    EXPECT_EQ(readXDRString(0x7FFFFFFF, r.stream(), "3.5"), nullptr);
    EXPECT_EQ(readXDRString(100000, r.stream(), "3.5"), nullptr);  // more than the input holds
    char* shortText = readXDRString(5, r.stream(), "3.5");         // small: read, then detected
    ASSERT_NE(shortText, nullptr);
    delete[] shortText;
    // A non-null text does not prove that all 5 bytes were there, since the input holds 2; this
    // check tells the difference.
    EXPECT_TRUE(ipdr::detail::xdrReadFailed(r.stream()));
}

TEST(XdrPrimitives, CountsAreCheckedAgainstTheInput) {
    MemoryReader r(Bytes(16, 0));
    EXPECT_EQ(ipdr::detail::xdrCheckCount(16, r.stream()), 0);
    EXPECT_EQ(ipdr::detail::xdrCheckCount(-1, r.stream()), 34);
    EXPECT_EQ(ipdr::detail::xdrCheckCount(1 << 30, r.stream()), 34);
    // 1 << 20 is also too many for 16 bytes, but gets a code of its own, apart from the 34 for a
    // negative count or 1 << 30.
    EXPECT_EQ(ipdr::detail::xdrCheckCount(1 << 20, r.stream()), 54);
}

TEST(XdrPrimitives, WritesToAFullDeviceAreReported) {
    FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    // Unbuffered, so that the write reaches the device at once; with a buffer the error would
    // surface only at a flush or at fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_NE(writeXDRInt(1, full), 0);
    EXPECT_TRUE(ipdr::detail::xdrWriteFailed(full));
    std::fclose(full);
}
