#include <QString>
#include <gtest/gtest.h>

#include "store/QBASCIINarrowing.h"

namespace {

// Every length around the steps of eight and sixteen units, so that each tail and
// overlap is met; a non-ASCII unit at each position, of each kind that the
// narrowing could mistake for a byte (0x80, 0xFF, and units above 0xFF that a
// saturating pack would turn into 0xFF).
TEST(ASCIINarrowingTest, GivesTheBytesOfASCIIAndTellsAnyOtherUnitAtAnyPlace)
{
    const char16_t others[] = {0x80, 0xFF, 0x100, 0x17F, 0x4E2D, 0xD83D, 0xFFFF};
    for (size_t size = 0; size <= 40; ++size) {
        std::u16string units;
        std::string expected;
        for (size_t i = 0; i < size; ++i) {
            units.push_back(char16_t(0x20 + (i * 7) % 0x5F));
            expected.push_back(char(units.back()));
        }
        std::string out(size, '\0');
        EXPECT_TRUE(QB::narrowASCII(units.data(), size, out.data())) << size;
        EXPECT_EQ(out, expected) << size;
        for (size_t at = 0; at < size; ++at) {
            for (char16_t other : others) {
                std::u16string mixed = units;
                mixed[at] = other;
                EXPECT_FALSE(QB::narrowASCII(mixed.data(), size, out.data())) << size << " at " << at << " unit " << int(other);
            }
        }
    }
}

} // namespace
