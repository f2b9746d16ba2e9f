#include "texts/VEditionTable.h"

#include <gtest/gtest.h>

TEST (VEditionTableTest, RegionalEditionOfThisBuild)
{
    ASSERT_EQ (VUtility::VgetEdition(), 7);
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
    for (int e = 1; e <= 6; ++e)
        EXPECT_EQ (juce::String (VEditionTable::VgetEntry (e).versionFilePath), "") << e;
}
