/*
 * Exercises the zip helpers of VUtility in both directions: packing a file into an archive on
 * disk, and listing, reading or unpacking archives that may be ordinary or malformed. The input is
 * either built in memory by makeArchive or loaded as stored regression bytes. The tests compare
 * what a call returns with what it left under configRoot(), and where the reason for a refusal
 * matters they read it from a VLogCapture. That capture has to exist before the call whose message
 * it is to hold.
 */
#include "support/VLogCapture.h"
#include "support/VTestFiles.h"
#include "support/VRegressionInput.h"
#include "support/VTestEnvironment.h"
#include "support/VTimeBound.h"

#include "core/VZipUtil.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

class VZipUtilTest : public VTempDataFolder
{
protected:
    /** An archive built in memory with the given entry names and texts. */
    static juce::MemoryBlock makeArchive (const juce::StringArray& names, const juce::StringArray& texts, int level = 0)
    {
        juce::ZipFile::Builder builder;
        // The names drive the loop, so texts needs an entry for each of them. The builder takes
        // ownership of the stream, and the final true gives the stream its own copy of the bytes,
        // so it does not depend on the storage of texts.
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
    VTestFiles::VwriteText (source, "<PROJECT/>");
    auto archive = configRoot().getChildFile ("TempProjectXML.zip");
    // The archive already exists with other content, so the checks below also prove that packing
    // replaces a file instead of adding to it.
    VTestFiles::VwriteText (archive, "old content");

    ASSERT_TRUE (VUtility::VzipFile (archive, source));
    // VzipFile stores the entry under the fixed name zipFile.zip whatever the source is called,
    // while VzipFileToArchive further down keeps the source's own file name. Code that looks an
    // entry up by name has to know which of the two wrote the archive.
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
    // A folder in place of an archive gives an empty list, not a failure the caller has to handle.
    EXPECT_TRUE (VUtility::VgetZipEntryNames (configRoot()).isEmpty());
}

TEST_F (VZipUtilTest, MemoryReadsAndValidity)
{
    const auto zip = makeArchive ({ "a.txt", "dir/B.txt", "empty" }, { "alpha", "bravo", "" }, 9);
    juce::MemoryBlock out;
    EXPECT_TRUE (VUtility::VisValidZipData (zip.getData(), zip.getSize()));
    EXPECT_TRUE (VUtility::VunzipNamedEntryToMemory (zip.getData(), zip.getSize(), "dir/B.txt", out));
    EXPECT_EQ (out.toString(), "bravo");
    // Entry names are matched with their case: dir/b.txt does not find dir/B.txt.
    EXPECT_FALSE (VUtility::VunzipNamedEntryToMemory (zip.getData(), zip.getSize(), "dir/b.txt", out));
    // An entry that exists but holds no bytes is reported as false, just like a missing one, so
    // the result alone does not tell the two apart.
    EXPECT_FALSE (VUtility::VunzipNamedEntryToMemory (zip.getData(), zip.getSize(), "empty", out));

    // The text begins with the letters PK, as real zip records do, so a test of the first two
    // bytes alone would accept it.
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

    // The first two names both resolve to x beside the target folder: unzip/sub/../../x climbs out
    // of sub and then out of unzip. That is why configRoot()/x is checked after the loop. An
    // ordinary entry comes first, so one bad name must make the whole call return false.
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
    // The link is created inside target and points to outside. It relies on the unpacking above
    // having made the target folder.
    ASSERT_TRUE (outside.createSymbolicLink (target.getChildFile ("link"), true));
    const auto viaLink = makeArchive ({ "link/y.txt" }, { "evil" });
    EXPECT_FALSE (VUtility::VunzipToDirectory (viaLink.getData(), viaLink.getSize(), target));
    EXPECT_FALSE (outside.getChildFile ("y.txt").exists());
}

TEST_F (VZipUtilTest, NameThatIsNotUTF8IsRefusedWithoutStackOverflow)
{
    // One entry named CE 2F 62: a lead byte whose sequence is cut by a slash.
    const auto zip = VregressionBytes ("zip", "zip_name_ce_slash_stackoverflow.zip");
    // Stops here if the regression bytes could not be loaded, because a refusal of empty data
    // would prove nothing about the name.
    ASSERT_GT (zip.getSize(), 0u);
    auto target = configRoot().getChildFile ("unzip");

    VLogCapture log;
    VrunWithinTimeBound ("unpacking the archive", [&]
    {
        EXPECT_FALSE (VUtility::VunzipToDirectory (zip.getData(), zip.getSize(), target));
    });
    // CE opens a two-byte UTF-8 sequence and needs a byte from 80 to BF after it; 2F is not one.
    // Unpacking refuses the archive for this, whereas listing, checked below, skips the entry and
    // returns the rest.
    EXPECT_TRUE (log.contains ("VUtility::VunzipToDirectory: Refused entry name that is not valid UTF-8: "));
    EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    auto archive = configRoot().getChildFile ("fuzzed.zip");
    ASSERT_TRUE (VTestFiles::Vwrite (archive, zip.getData(), zip.getSize()));
    EXPECT_TRUE (VUtility::VgetZipEntryNames (archive).isEmpty());
    EXPECT_TRUE (log.contains ("VUtility::VgetZipEntryNames: Skipped entry name that is not valid UTF-8: "));
}

TEST_F (VZipUtilTest, ConfinementIsDecidedOnThePathText)
{
    auto target = configRoot().getChildFile ("unzip");
    VLogCapture log;

    // Deeply nested folders that still fit a path are unpacked.
    juce::String deep;
    // 200 times "d/" gives 400 characters, and f.txt makes it 405. The 3000 rounds further down
    // give 6005, more than the 4096 bytes Linux allows for a path.
    for (int i = 0; i < 200; ++i)
        deep << "d/";
    const auto nested = makeArchive ({ deep + "f.txt", "dir\\back.txt" }, { "deep", "back" });
    ASSERT_TRUE (VUtility::VunzipToDirectory (nested.getData(), nested.getSize(), target));
    EXPECT_EQ (target.getChildFile (deep + "f.txt").loadFileAsString(), "deep");
    // The backslash in the entry name was taken as a folder separator, so back.txt lies in a
    // folder named dir.
    EXPECT_EQ (target.getChildFile ("dir/back.txt").loadFileAsString(), "back");

    // A name longer than any path is refused before a folder is made for it.
    juce::String tooLong;
    for (int i = 0; i < 3000; ++i)
        tooLong << "e/";
    const auto endless = makeArchive ({ tooLong + "f.txt" }, { "x" });
    EXPECT_FALSE (VUtility::VunzipToDirectory (endless.getData(), endless.getSize(), target));
    EXPECT_TRUE (log.contains ("VUtility::VunzipToDirectory: Refused entry whose path is too long: "));
    EXPECT_FALSE (target.getChildFile ("e").exists());
}

namespace
{
/** Caps the address space of this (forked) process a gigabyte above what it uses, so
    that reserving gigabytes fails as it does on a small machine. Under the address
    sanitizer the cap would starve its shadow memory and is left out. */
void limitAddressSpace()
{
   #if ! defined (__SANITIZE_ADDRESS__)
    long pages = 0;
    // The first number in statm is the total size of the address space in pages, the same quantity
    // RLIMIT_AS limits.
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose (statm);
    }
    // Pages times page size plus 2^30 bytes: 50,000 pages of 4096 bytes give 204,800,000 +
    // 1,073,741,824 = 1,278,541,824.
    const rlim_t cap = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + ((rlim_t) 1 << 30);
    const struct rlimit limit { cap, cap };
    setrlimit (RLIMIT_AS, &limit);
   #endif
}
} // namespace

TEST_F (VZipUtilTest, DeclaredHugeEntryIsRefusedWithoutReservingIt)
{
    // 111 bytes whose one entry declares 4 GiB.
    const auto zip = VregressionBytes ("zip", "zip_declared_4gib.zip");
    ASSERT_GT (zip.getSize(), 0u);

    // The body runs in a child process, so the lowered limit does not touch the remaining tests.
    // Exit code 0 means both calls refused the entry and 3 means one accepted it; a crash or an
    // uncaught allocation failure matches neither.
    EXPECT_EXIT (
        {
            limitAddressSpace();
            juce::MemoryBlock entry;
            const bool first = VUtility::VunzipFirstEntryToMemory (zip.getData(), zip.getSize(), entry);
            const bool unpacked = VUtility::VunzipToDirectory (zip.getData(), zip.getSize(), configRoot().getChildFile ("unzip"));
            std::_Exit (first || unpacked ? 3 : 0);
        },
        ::testing::ExitedWithCode (0), "");

    // What the child logged stayed in the child, so the call is repeated here to read its message.
    // The limit named in it is 256 MiB, a sixteenth of the declared 4 GiB.
    VLogCapture log;
    juce::MemoryBlock entry;
    EXPECT_FALSE (VUtility::VunzipFirstEntryToMemory (zip.getData(), zip.getSize(), entry));
    EXPECT_TRUE (log.contains ("Refused entry larger than 268435456 bytes"));
}
