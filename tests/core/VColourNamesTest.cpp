/*
 * Checks the look-up of colours by name, the table behind it, and the replacement of line feeds in
 * a text. A name gives a signed ARGB value, and -1 means not found. The table can also be read by
 * index, and the second test holds both ways against each other.
 */
#include "core/VColourNames.h"
#include "core/VSingleLineText.h"

#include <gtest/gtest.h>

TEST (VColourNamesTest, NamesAreFoundWithoutRegardToCase)
{
    struct Case
    {
        const char* name;
        uint32_t argb;
    };
    const Case cases[] = {
        {"Red", 0xFFFF0000u},
        {"red", 0xFFFF0000u}, // stored documents and defaults use lower case
        {"LIGHTGOLDENRODYELLOW", 0xFFFAFAD2u},
        {"DEFAULT", 0xFFFFFFFFu},
        {"default", 0xFFFFFFFFu},
        {"TransparentBlack", 0xFFFFFFFFu},
        {"transparentBlack", 0xFFFFFFFFu},
        {"Grey", 0xFF808080u},
        {"DarkSlateGrey", 0xFF2F4F4Fu},
        {"AliceBlue", 0xFFF0F8FFu},
        {"YellowGreen", 0xFF9ACD32u},
        {"Gray", 0xFFFFFFFFu}, // unknown: -1
        {"", 0xFFFFFFFFu},
        {"Red ", 0xFFFFFFFFu},
    };
    // As unsigned, -1 is 0xFFFFFFFF, so an unknown name gives the same value as "DEFAULT" and
    // "TransparentBlack"; the result alone can't tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ ((uint32_t)VUtility::VfindColourByName (c.name), c.argb) << c.name;

    EXPECT_EQ (VUtility::VfindColourByName ("Gray"), -1);
    // The mask drops the alpha byte, leaving 0xFFFF00 of 0xFFFFFF00.
    EXPECT_EQ (VUtility::VfindColourByName ("Yellow") & 0x00FFFFFF, 0xFFFF00);
}

TEST (VColourNamesTest, TableOrderAndUniqueNames)
{
    const auto& names = VUtility::VgetColourNames();
    ASSERT_EQ (names.size(), 140);
    EXPECT_EQ (names[0], "DEFAULT");
    EXPECT_EQ (names[1], "TransparentBlack");
    EXPECT_EQ (names[2], "AliceBlue");
    EXPECT_EQ (names[139], "YellowGreen");

    // A case-insensitive lookup takes the first match, so no two names may differ
    // only in case; every entry is opaque.
    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (VUtility::VfindColourByName (names[i]), VUtility::VgetColourValue (i)) << names[i];
        // Cast before the shift: a negative signed value would carry its sign down and not give
        // 0xFF.
        EXPECT_EQ ((uint32_t)VUtility::VgetColourValue (i) >> 24, 0xFFu) << names[i];
        // The table spells it "Grey" throughout, which is why "Gray" is unknown above.
        EXPECT_FALSE (names[i].containsIgnoreCase ("gray")) << names[i];
    }
    // Valid indexes are 0 to 139, so these two lie just outside either end.
    EXPECT_EQ (VUtility::VgetColourValue (140), -1);
    EXPECT_EQ (VUtility::VgetColourValue (-1), -1);
}

TEST (VSingleLineTextTest, LineFeedsBecomeSpaces)
{
    struct Case
    {
        const char* text;
        const char* single;
    };
    // Each line feed becomes one space, even at the end, and a carriage return stays.
    const Case cases[] = {
        {"first\nsecond", "first second"},
        {"ends\n", "ends "},
        {"a\r\nb", "a\r b"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (VUtility::VreplaceLineFeedsWithSpaces (c.text), c.single) << c.text;
}
