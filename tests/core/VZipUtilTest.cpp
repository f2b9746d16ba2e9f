#include "support/VTestEnvironment.h"

#include "core/VZipUtil.h"

#include <gtest/gtest.h>

class VZipUtilTest : public VTempDataFolder
{
protected:
    /** An archive built in memory with the given entry names and texts. */
    static juce::MemoryBlock makeArchive (const juce::StringArray& names, const juce::StringArray& texts, int level = 0)
    {
        juce::ZipFile::Builder builder;
        for (int i = 0; i < names.size(); ++i)
            builder.addEntry (new juce::MemoryInputStream (texts[i].toRawUTF8(), texts[i].getNumBytesAsUTF8(), true),
                              level, names[i], juce::Time::getCurrentTime());
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }
};

TEST_F (VZipUtilTest, PackAndListOneFile)
{
    auto source = configRoot().getChildFile ("design.pjxml");
    source.replaceWithText ("<PROJECT/>");
    auto archive = configRoot().getChildFile ("TempProjectXML.zip");
    archive.replaceWithText ("old content");

    ASSERT_TRUE (VUtility::VzipFile (archive, source));
    EXPECT_EQ (VUtility::VgetZipEntryNames (archive), juce::StringArray ("zipFile.zip"));
    juce::MemoryBlock data, entry;
    archive.loadFileAsData (data);
    ASSERT_TRUE (VUtility::VunzipFirstEntryToMemory (data.getData(), data.getSize(), entry));
    EXPECT_EQ (entry.toString(), "<PROJECT/>");

    auto stored = configRoot().getChildFile ("stored.zip");
    ASSERT_TRUE (VUtility::VzipFileToArchive (stored, source));
    EXPECT_EQ (VUtility::VgetZipEntryNames (stored), juce::StringArray ("design.pjxml"));

    EXPECT_FALSE (VUtility::VzipFile (archive, configRoot().getChildFile ("missing")));
    EXPECT_FALSE (VUtility::VzipFileToArchive (archive, juce::File()));
    EXPECT_TRUE (VUtility::VgetZipEntryNames (configRoot()).isEmpty());
}

TEST_F (VZipUtilTest, MemoryReadsAndValidity)
{
    const auto zip = makeArchive ({ "a.txt", "dir/B.txt", "empty" }, { "alpha", "bravo", "" }, 9);
    juce::MemoryBlock out;
    EXPECT_TRUE (VUtility::VisValidZipData (zip.getData(), zip.getSize()));
    EXPECT_TRUE (VUtility::VunzipNamedEntryToMemory (zip.getData(), zip.getSize(), "dir/B.txt", out));
    EXPECT_EQ (out.toString(), "bravo");
    EXPECT_FALSE (VUtility::VunzipNamedEntryToMemory (zip.getData(), zip.getSize(), "dir/b.txt", out));
    EXPECT_FALSE (VUtility::VunzipNamedEntryToMemory (zip.getData(), zip.getSize(), "empty", out));

    const char junk[] = "PK not really a zip";
    EXPECT_FALSE (VUtility::VisValidZipData (junk, sizeof (junk)));
    EXPECT_FALSE (VUtility::VisValidZipData (nullptr, 0));
    EXPECT_FALSE (VUtility::VunzipFirstEntryToMemory (junk, sizeof (junk), out));
}

TEST_F (VZipUtilTest, UnzipWritesInsideTheFolderOnly)
{
    auto target = configRoot().getChildFile ("unzip");
    const auto good = makeArchive ({ "MarwenHelp/MarwenHelp.pdf", "top.txt" }, { "pdf", "top" });
    ASSERT_TRUE (VUtility::VunzipToDirectory (good.getData(), good.getSize(), target));
    EXPECT_EQ (target.getChildFile ("MarwenHelp/MarwenHelp.pdf").loadFileAsString(), "pdf");

    for (auto* evil : { "../x", "sub/../../x", "/tmp/pelora_abs_x" })
    {
        const auto bad = makeArchive ({ "ok.txt", evil }, { "ok", "evil" });
        EXPECT_FALSE (VUtility::VunzipToDirectory (bad.getData(), bad.getSize(), target)) << evil;
    }
    EXPECT_FALSE (configRoot().getChildFile ("x").exists());
    EXPECT_FALSE (juce::File ("/tmp/pelora_abs_x").exists());

    // a link inside the folder that leads out of it is not followed
    auto outside = configRoot().getChildFile ("outside");
    outside.createDirectory();
    ASSERT_TRUE (outside.createSymbolicLink (target.getChildFile ("link"), true));
    const auto viaLink = makeArchive ({ "link/y.txt" }, { "evil" });
    EXPECT_FALSE (VUtility::VunzipToDirectory (viaLink.getData(), viaLink.getSize(), target));
    EXPECT_FALSE (outside.getChildFile ("y.txt").exists());
}
