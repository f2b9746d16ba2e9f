/*
 * Checks that the digest of a panel config follows its main buffer alone and that the secondary
 * buffer can be allocated, cleared and refused. VgetHash returns the stored result, empty until
 * VgenerateHash has run, so each check on changed data generates the digest anew.
 */
#include "compiler/data/VBorelinePanelConfig.h"

#include <cstring>
#include <gtest/gtest.h>

TEST (VBorelinePanelConfigTest, HashCoversTheMainBufferUpToItsSize)
{
    VBorelinePanelConfig::Ptr config (new VBorelinePanelConfig());
    EXPECT_EQ (config->VgetHash(), "");
    EXPECT_EQ (config->VgenerateHash(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ (config->VgetHash(), "d41d8cd98f00b204e9800998ecf8427e");

    // Three bytes go in without a terminator, so the result is the well-known MD5 of "abc".
    std::memcpy (config->VallocateData (3), "abc", 3);
    EXPECT_EQ (config->VgetDataSize(), 3);
    EXPECT_EQ (config->VgenerateHash(), "900150983cd24fb0d6963f7d28e17f72");

    // The secondary buffer is not part of the digest.
    std::memcpy (config->VallocateSecondaryData (2), "zz", 2);
    EXPECT_EQ (config->VgenerateHash(), "900150983cd24fb0d6963f7d28e17f72");

    // A new buffer of the same size replaces the old one.
    std::memcpy (config->VallocateData (3), "abd", 3);
    EXPECT_NE (config->VgenerateHash(), "900150983cd24fb0d6963f7d28e17f72");

    // Size 0 yields a null pointer and drops the earlier bytes, which brings back the digest of
    // empty input.
    EXPECT_EQ (config->VallocateData (0), nullptr);
    EXPECT_EQ (config->VgetDataSize(), 0);
    EXPECT_EQ (config->VgenerateHash(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST (VBorelinePanelConfigTest, SecondaryBufferCanBeCleared)
{
    VBorelinePanelConfig config;
    config.VclearSecondaryData();
    EXPECT_EQ (config.VgetSecondaryData(), nullptr);
    EXPECT_EQ (config.VgetSecondaryDataSize(), 0);

    ASSERT_NE (config.VallocateSecondaryData (16), nullptr);
    EXPECT_EQ (config.VgetSecondaryDataSize(), 16);
    config.VclearSecondaryData();
    EXPECT_EQ (config.VgetSecondaryData(), nullptr);
    EXPECT_EQ (config.VgetSecondaryDataSize(), 0);
    // A negative size is refused with a null pointer and leaves the size at 0.
    EXPECT_EQ (config.VallocateSecondaryData (-4), nullptr);
    EXPECT_EQ (config.VgetSecondaryDataSize(), 0);
}
