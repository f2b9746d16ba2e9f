/*
 * Checks the edition data built into this program: which regions and languages it admits, which
 * names, paths and texts it gives, and which logos it carries. The first test reads the build's
 * own edition through the VUtility getters, then goes past them to the raw table with VgetEntry.
 * The second walks the raw table and decodes each named logo from the embedded resources. Nothing
 * is changed, so the tests can run in either order.
 */
#include "texts/VEditionTable.h"

#include "core/VEmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

TEST (VEditionTableTest, RegionalEditionOfThisBuild)
{
    ASSERT_EQ (VUtility::VgetEdition(), 7);
    // Walks all the regions, so that a region admitted by mistake fails as surely as region 6
    // being refused.
    for (int r = 0; r < VEditionTable::numRegions; ++r)
        EXPECT_EQ (VUtility::VisRegionAllowed (r), r == 6) << r;
    for (int l = 0; l < VEditionTable::numLanguages; ++l)
        EXPECT_EQ (VUtility::VisLanguageAllowed (l), l <= 2) << l;
    EXPECT_EQ (VUtility::VgetRegionName (6), "Razoz");
    EXPECT_EQ (VUtility::VgetRegionName (8), "");
    EXPECT_EQ (VUtility::VgetLanguageName (1), "Simplify Chinese");
    EXPECT_EQ (VUtility::VgetVersionFilePath(), "/divizuve/Software/PeloraDivizuveRazozVersion.xml");
    EXPECT_EQ (VUtility::VgetHelpFileName (2), "MarwenHelp/MarwenHelp.pdf");
    EXPECT_EQ (VUtility::VgetHelpArchivePath (0), "/divizuve/PeloraDivizuveHelp/MarwenHelp.zip");
    EXPECT_EQ (VUtility::VgetEditionText (VEditionTable::applicationTitle), "Pelora Divizuve (Razoz)");
    EXPECT_TRUE (VUtility::VgetEditionText (VEditionTable::noticeLine).startsWith ("\n\n"));
    EXPECT_EQ (VUtility::VgetEditionToken(), "");
    EXPECT_EQ (VUtility::VgetSamplingRateText (2), "192KHz");

    EXPECT_EQ (juce::String (VEditionTable::VgetEntry (0).versionFilePath), "/divizuve/Software/PeloraDivizuveVersion.xml");
    // Entry 0 has a version file path of its own, but entries 1 to 6 must leave theirs empty.
    for (int e = 1; e <= 6; ++e)
        EXPECT_EQ (juce::String (VEditionTable::VgetEntry (e).versionFilePath), "") << e;
}

TEST (VEditionTableTest, EveryLogoTheTableNamesIsABuiltInPicture)
{
    // Counted so that a table without a single logo name cannot pass by skipping every entry.
    int named = 0;
    for (int e = 0; e < VEditionTable::numEditions; ++e)
    {
        const juce::String name (VEditionTable::VgetEntry (e).logoName);
        if (name.isEmpty())
            continue;
        ++named;
        const auto data = VUtility::VgetEmbeddedResourceData (name);
        ASSERT_GT (data.getSize(), 0u) << name;
        const auto image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
        ASSERT_TRUE (image.isValid()) << name;

        // White on black: a black edge and white marks.
        EXPECT_EQ (image.getPixelAt (0, 0).getBrightness(), 0.0f) << name;
        bool hasWhite = false;
        // Stops at the first pixel that is exactly opaque white; a nearly white one does not
        // count.
        for (int y = 0; y < image.getHeight() && ! hasWhite; ++y)
            for (int x = 0; x < image.getWidth() && ! hasWhite; ++x)
                hasWhite = image.getPixelAt (x, y) == juce::Colours::white;
        EXPECT_TRUE (hasWhite) << name;
    }
    EXPECT_GT (named, 0);
    EXPECT_TRUE (VUtility::VgetEmbeddedResourceNames().contains (VUtility::VgetEditionLogoName()));
}
