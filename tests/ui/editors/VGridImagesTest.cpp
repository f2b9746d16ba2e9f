// The two grid tiles the displays draw behind their views.
#include "core/VEmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

TEST (GridImages, EachHoldsABlackDotAtEveryMultipleOfTenOnItsBackground)
{
    struct Case { const char* name; juce::uint32 background; };
    // The first tile has an opaque white background, the second a fully transparent one.
    for (const auto& c : { Case { "Tile_png", 0xffffffffu }, Case { "TransparentTileBlack_png", 0x00000000u } })
    {
        const auto data = VUtility::VgetEmbeddedResourceData (c.name);
        const auto image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
        ASSERT_TRUE (image.isValid()) << c.name;
        ASSERT_EQ (image.getWidth(), 50);
        ASSERT_EQ (image.getHeight(), 50);

        // black counts black pixels wherever they lie, wrong counts pixels that differ from the
        // expected pattern. In 50 pixels the multiples of ten are 0, 10, 20, 30 and 40, so 5 x 5 =
        // 25 dots are due.
        int black = 0, wrong = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
            {
                const auto argb = image.getPixelAt (x, y).getARGB();
                if (argb == 0xff000000u)
                    ++black;
                const bool dot = x % 10 == 0 && y % 10 == 0;
                // On the transparent tile only the alpha is compared, because the colour bits of
                // an invisible pixel don't matter.
                const bool expected = dot ? argb == 0xff000000u
                                          : (c.background == 0u ? (argb >> 24) == 0u : argb == c.background);
                if (! expected)
                    ++wrong;
            }
        EXPECT_EQ (black, 25) << c.name;
        EXPECT_EQ (wrong, 0) << c.name;
    }
}
