#include "sdk/build/builder/monoicon.h"

#include "platform/byteorder.h"
#include "sdk/build/builder/tests/bmpwriter.h"

#include <gtest/gtest.h>

namespace {

// A 20 x 10 picture: a diagonal from the top left, the right column set,
// the bottom row half set.
std::vector<std::string> Picture20x10()
{
    std::vector<std::string> rows(10, std::string(20, '.'));
    for (int y = 0; y < 10; ++y) {
        rows[y][y] = '#';
        rows[y][19] = '#';
    }
    for (int x = 0; x < 10; ++x)
        rows[9][x] = '#';
    return rows;
}

// The 2-bit pixel at (x, y) of a converted icon.
int Pixel(const std::vector<uint8_t> &icon, int x, int y)
{
    const int width = GetBE16(&icon[4]);
    const uint8_t byte = icon[8 + y * 2 * ((width + 7) / 8) + x / 4];
    return (byte >> (6 - 2 * (x % 4))) & 3;
}

} // namespace

TEST(MonoIconTest, ConvertsEveryPixelTopRowFirst)
{
    for (bool blackFirst : {false, true}) {
        const std::vector<std::string> picture = Picture20x10();
        std::vector<uint8_t> icon;
        ASSERT_TRUE(ConvertMonoIcon(OneBitBmp(picture, blackFirst), icon)) << blackFirst;
        ASSERT_EQ(icon.size(), 68u);
        EXPECT_EQ(std::vector<uint8_t>(icon.begin(), icon.begin() + 8),
                  (std::vector<uint8_t>{'b', 'm', 4, 0, 0, 20, 0, 10}));
        // A black pixel is 11 whichever palette entry black is.
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(Pixel(icon, x, y), picture[y][x] == '#' ? 3 : 0) << x << "," << y << " " << blackFirst;
        }
        // The stored row's padding bits up to the byte's end come along,
        // inverted with the rest when black comes first.
        for (int x = 20; x < 24; ++x)
            EXPECT_EQ(Pixel(icon, x, 0), blackFirst ? 3 : 0);
    }
}

TEST(MonoIconTest, NibblesAreExpandedBitByBit)
{
    // One row of 8 pixels holding 0x5F: 0x5 becomes 0x33, 0xF becomes 0xFF.
    std::vector<uint8_t> bmp = OneBitBmp({"........"}, false);
    bmp[62] = 0x5F;
    std::vector<uint8_t> icon;
    ASSERT_TRUE(ConvertMonoIcon(bmp, icon));
    EXPECT_EQ(std::vector<uint8_t>(icon.begin() + 8, icon.end()), (std::vector<uint8_t>{0x33, 0xFF}));
}

TEST(MonoIconTest, TakesAnySizeUpTo32AndRefusesWhatIsNotA1BitBmp)
{
    struct Case {
        const char *name;
        int width, height;
        size_t patchAt; // 0: nothing patched
        uint8_t value;
        bool accepted;
    };
    const Case cases[] = {
        {"1 x 1", 1, 1, 0, 0, true},
        {"32 x 32", 32, 32, 0, 0, true},
        {"16 x 16", 16, 16, 0, 0, true},
        {"32 x 1", 32, 1, 0, 0, true},
        {"33 wide", 33, 4, 0, 0, false},
        {"33 high", 4, 33, 0, 0, false},
        {"width 0", 16, 16, 18, 0, false},
        {"height 0", 16, 16, 22, 0, false},
        {"4 bits a pixel", 16, 16, 28, 4, false},
        {"not BM", 16, 16, 1, 'A', false},
        // Only the low bytes count: a width of 0x110 reads as 16.
        {"high byte of width", 16, 16, 19, 1, true},
        // Pixel rows that lie beyond the bytes read.
        {"pixels past the end", 16, 16, 10, 0xF0, false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bmp = BlankBmp(c.width, c.height);
        if (c.patchAt)
            bmp[c.patchAt] = c.value;
        std::vector<uint8_t> icon;
        EXPECT_EQ(ConvertMonoIcon(bmp, icon), c.accepted) << c.name;
        EXPECT_EQ(icon.empty(), !c.accepted) << c.name;
    }

    // Short files: a header without its first palette entry, rows cut by a byte.
    std::vector<uint8_t> icon;
    std::vector<uint8_t> bmp = BlankBmp(16, 16);
    EXPECT_FALSE(ConvertMonoIcon(std::vector<uint8_t>(bmp.begin(), bmp.begin() + 57), icon));
    bmp.pop_back();
    EXPECT_FALSE(ConvertMonoIcon(bmp, icon));
    EXPECT_FALSE(ConvertMonoIcon({}, icon));
}
