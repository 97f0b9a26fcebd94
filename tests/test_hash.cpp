#include "HashString.h"
#include "kvCrc32.h"

#include <gtest/gtest.h>

struct CrcCase {
    const char* text;
    qint32 crc;
};

class CrcVectors : public ::testing::TestWithParam<CrcCase> {};

TEST_P(CrcVectors, MatchTheStandardCrc32) {
    const CrcCase c = GetParam();
    EXPECT_EQ(StringCrc32(QByteArray(c.text)), c.crc);
    EXPECT_EQ(StringHash(QByteArray(c.text)), c.crc);
}

INSTANTIATE_TEST_SUITE_P(Known, CrcVectors,
                         ::testing::Values(CrcCase{"", 0}, CrcCase{"abc", 891568578},
                                           CrcCase{"123456789", -873187034}));

TEST(Crc32, CountsEveryByteAboveAscii) {
    // The single-byte form of "é" (0xE9) must change the hash: high bytes are not dropped.
    EXPECT_NE(StringCrc32(QByteArray("caf\xE9")), StringCrc32(QByteArray("caf")));
    EXPECT_NE(StringCrc32(QByteArray("caf\xE9")), StringCrc32(QByteArray("caf\xC9")));
}
