/*
 * Exercises the VUtility file helpers on real files below configRoot(): backups, replacement
 * through a temporary file, hash stamping, bounded reads and the check of names. A test writes its
 * input, calls the helper, then reads the disk again, so both the return value and what is left
 * behind count. Permission and link checks call POSIX functions directly.
 */
#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"

#include "core/VFileUtil.h"
#include "core/VXmlEnvelope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

class VFileUtilTest : public VTempDataFolder {};

TEST_F (VFileUtilTest, RotateKeepsThreeBackups)
{
    auto file = configRoot().getChildFile ("Devices.xml");
    // Each rotation follows its write, so _Backup_1 is a copy of the text just written. After v5
    // the numbers 1 to 3 hold v5, v4 and v3, and the two oldest texts have dropped out.
    for (auto* content : { "v1", "v2", "v3", "v4", "v5" })
    {
        VTestFiles::VwriteText (file, content);
        VUtility::VrotateBackups (file);
    }
    auto backup = [&] (int n) { return juce::File (file.getFullPathName() + "_Backup_" + juce::String (n)); };
    EXPECT_EQ (backup (1).loadFileAsString(), "v5");
    EXPECT_EQ (backup (2).loadFileAsString(), "v4");
    EXPECT_EQ (backup (3).loadFileAsString(), "v3");
    EXPECT_FALSE (backup (4).exists());

    // The suffix becomes part of the backup's file name, so one with path separators has to be
    // refused.
    EXPECT_TRUE (VUtility::VbackupFile (file, "4.9.0.1"));
    EXPECT_EQ (juce::File (file.getFullPathName() + "_4.9.0.1").loadFileAsString(), "v5");
    EXPECT_FALSE (VUtility::VbackupFile (file, "../../evil"));
}

TEST_F (VFileUtilTest, ARefusedReplacementKeepsTheTargetAndAnOwnerOnlyFileKeepsItsBackupPrivate)
{
    auto file = configRoot().getChildFile ("Secret.pjxml");
    // Writes `text` as an owner-only file. `before` can veto the replacement by returning false;
    // an empty function means no veto.
    auto write = [&] (const juce::String& text, std::function<bool()> before)
    {
        return VUtility::VwriteFileThroughTemp (file, [&] (juce::OutputStream& out) { return VUtility::VwriteToStream (out, text); },
                                               VUtility::VFileAccess::ownerOnly, before);
    };
    ASSERT_TRUE (write ("old", {}));
    EXPECT_FALSE (write ("new", [] { return false; }));
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_EQ (configRoot().findChildFiles (juce::File::findFiles, false, "temp_*").size(), 0);

    // The callback runs while the target still holds the old text, so the rotation saves "old" and
    // not "new".
    ASSERT_TRUE (write ("new", [&] { return VUtility::VrotateBackups (file); }));
    const juce::File backup (file.getFullPathName() + "_Backup_1");
    EXPECT_EQ (backup.loadFileAsString(), "old");
    struct stat info {};
    ASSERT_EQ (::stat (backup.getFullPathName().toRawUTF8(), &info), 0);
    // The mask keeps the permission bits only; 0600 is read and write for the owner alone.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST_F (VFileUtilTest, TheNewestBackupOfALinkedProjectIsACopyOfWhatItShowed)
{
    // A project opened through a symbolic link: the save replaces the link, so the
    // backup must hold the old content itself, not point at a file someone else edits.
    auto real = configRoot().getChildFile ("Shared.pjxml");
    ASSERT_TRUE (VTestFiles::VwriteText (real, "old"));
    auto file = configRoot().getChildFile ("Mine.pjxml");
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (VUtility::VwriteFileThroughTemp (file, [] (juce::OutputStream& out) { return VUtility::VwriteToStream (out, "new"); },
                                                 VUtility::VFileAccess::shared, [&] { return VUtility::VrotateBackups (file); }));
    const juce::File backup (file.getFullPathName() + "_Backup_1");
    // A backup that was still a link would now read "edited elsewhere".
    ASSERT_TRUE (VTestFiles::VwriteText (real, "edited elsewhere"));
    struct stat info {};
    // lstat looks at the backup itself; stat would follow a link and report a regular file either
    // way.
    ASSERT_EQ (::lstat (backup.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode));
    EXPECT_EQ (backup.loadFileAsString(), "old");
    EXPECT_EQ (file.loadFileAsString(), "new");
}

TEST_F (VFileUtilTest, EmbeddedFileHash)
{
    const juce::String unsigned_ = "<LUA FILE_HASH=\"" + juce::String::repeatedString (" ", 32) + "\" A=\"1\"/>";
    auto file = configRoot().getChildFile ("driver.xml");
    VTestFiles::VwriteText (file, VUtility::VstampFileHash (unsigned_));
    EXPECT_TRUE (VUtility::VverifyFileHash (file));

    // Changing A after stamping leaves the old hash in place, so text and hash no longer agree.
    VTestFiles::VwriteText (file, VUtility::VstampFileHash (unsigned_).replace ("A=\"1\"", "A=\"2\""));
    EXPECT_FALSE (VUtility::VverifyFileHash (file));
    VTestFiles::VwriteText (file, "<LUA A=\"1\"/>");
    EXPECT_FALSE (VUtility::VverifyFileHash (file));
    EXPECT_FALSE (VUtility::VverifyFileHash (configRoot().getChildFile ("missing")));
}

TEST_F (VFileUtilTest, ReadingFiles)
{
    juce::HeapBlock<uint8_t> data;
    // Starts at 99 so that the check for 0 shows the failed reads reset it.
    size_t size = 99;
    auto empty = configRoot().getChildFile ("empty");
    empty.create();
    EXPECT_FALSE (VUtility::VreadFileToBuffer (empty, data, size));
    EXPECT_FALSE (VUtility::VreadFileToBuffer (configRoot(), data, size));
    EXPECT_EQ (size, 0u);
    EXPECT_EQ (VUtility::VgetFileMD5 (empty), "");

    auto coefficients = configRoot().getChildFile ("fir.txt");
    // Comma, newline and a trailing comma all separate: this gives 0.5, -0.001 and 2, with no
    // empty fourth value.
    VTestFiles::VwriteText (coefficients, "0.5, -1e-3,\n2,");
    juce::MemoryBlock block;
    juce::String error;
    ASSERT_TRUE (VUtility::VreadCoefficientFile (coefficients, 3, block, error));
    ASSERT_EQ (block.getSize(), 3 * sizeof (float));
    EXPECT_FLOAT_EQ (static_cast<const float*> (block.getData())[1], -0.001f);
    // Three values against a count of 2 is a failure with an error text, not a shortened list.
    EXPECT_FALSE (VUtility::VreadCoefficientFile (coefficients, 2, block, error));
    EXPECT_TRUE (error.isNotEmpty());
    VTestFiles::VwriteText (coefficients, "1, two, 3");
    EXPECT_FALSE (VUtility::VreadCoefficientFile (coefficients, 8, block, error));

    // A file past the cap is refused before anything is read into memory.
    block.setSize (3);
    EXPECT_FALSE (VUtility::VreadFileBlock (coefficients, block, error, 8));
    EXPECT_TRUE (error.startsWith ("File too large"));
    EXPECT_EQ (block.getSize(), 3u);
    // "1, two, 3" is 9 bytes long, so a cap of 8 refuses it and a cap of 9 accepts it: the cap is
    // inclusive.
    ASSERT_TRUE (VUtility::VreadFileBlock (coefficients, block, error, 9));
    EXPECT_EQ (block.getSize(), 9u);
}

TEST_F (VFileUtilTest, NamesFromOutsideStayInTheirFolder)
{
    auto folder = configRoot().getChildFile ("cache");
    const char bytes[] = "abc";
    // Nothing here creates cache or cache/sub, so the helper has to make both.
    EXPECT_TRUE (VUtility::VwriteDataToFile (bytes, 3, folder, "sub/file.bin"));
    EXPECT_EQ (folder.getChildFile ("sub/file.bin").getSize(), 3);
    EXPECT_FALSE (VUtility::VwriteDataToFile (bytes, 3, folder, "../escape.bin"));
    EXPECT_FALSE (VUtility::VwriteDataToFile (bytes, 3, folder, "/tmp/escape.bin"));
    EXPECT_FALSE (configRoot().getChildFile ("escape.bin").exists());

    // Two dots in a row are refused even inside a name, as in "x..y"; single dots pass.
    for (auto* bad : { "", "..", "a/b", "a\\b", "/etc/passwd", "x..y" })
        EXPECT_FALSE (VUtility::VisPlainFileName (bad)) << bad;
    EXPECT_TRUE (VUtility::VisPlainFileName ("fw_1.2.3.vfw"));
}
