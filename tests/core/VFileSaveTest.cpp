#include "support/VLogCapture.h"
#include "support/VTestFiles.h"
#include "support/VTempFileCheck.h"
#include "support/VTestEnvironment.h"

#include "core/VXmlEnvelope.h"
#include "core/VZipUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace
{
mode_t permissionsOf (const juce::File& file)
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 07777;
    return info.st_mode & 0777;
}

bool writeText (const juce::File& target, const juce::String& text,
                VUtility::VFileAccess access = VUtility::VFileAccess::shared)
{
    return VUtility::VwriteFileThroughTemp (target, [&text] (juce::OutputStream& out)
                                            { return VUtility::VwriteToStream (out, text); },
                                            access);
}
} // namespace

class VFileSaveTest : public VTempDataFolder
{
protected:
    juce::File folder() const
    {
        auto f = configRoot().getChildFile ("saves");
        f.createDirectory();
        return f;
    }
};

TEST_F (VFileSaveTest, SaveNeverTouchesAnotherInstancesTempFile)
{
    // A second instance of the program is half-way through its own save of the file.
    const auto target = folder().getChildFile ("Settings.xml");
    const auto othersTemp = folder().getChildFile ("temp_Settings.xml");
    ASSERT_TRUE (VTestFiles::VwriteText (target, "old"));
    ASSERT_TRUE (VTestFiles::VwriteText (othersTemp, "the other instance's bytes"));

    juce::File ourTemp;
    ASSERT_TRUE (VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
    {
        for (auto& file : VfindLeftoverTempFiles (target))
            if (file != othersTemp)
                ourTemp = file;
        // The target is untouched while the new bytes are written.
        return target.loadFileAsString() == "old" && VUtility::VwriteToStream (out, "new");
    }));

    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (othersTemp.loadFileAsString(), "the other instance's bytes");
    EXPECT_TRUE (ourTemp.getFileName().startsWith ("temp_Settings.xml")) << ourTemp.getFullPathName();
    EXPECT_FALSE (ourTemp.exists());
    EXPECT_EQ (VfindLeftoverTempFiles (target), juce::Array<juce::File> { othersTemp });
}

TEST_F (VFileSaveTest, WritesOfEverySizeReachTheFileWholeAndInOrder)
{
    // The writer gathers writes in a buffer: writes that fill it exactly, overflow it
    // by a byte, outgrow it and come empty all land in order, as tags written in
    // pieces do.
    const auto target = folder().getChildFile ("Pieces.xml");
    const size_t sizes[] = { 0, 1, 7, 65535, 1, 65536, 65537, 0, 3, 200000, 2, 65534, 5 };
    std::string expected;
    ASSERT_TRUE (VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
    {
        for (size_t i = 0; i < sizeof (sizes) / sizeof (sizes[0]); ++i)
        {
            std::string piece (sizes[i], '\0');
            for (size_t b = 0; b < piece.size(); ++b)
                piece[b] = (char) ('a' + (i * 7 + b) % 26);
            expected += piece;
            if (! out.write (piece.data(), piece.size()))
                return false;
        }
        return VUtility::VwriteTagText (out, "\n<", "DSP_V", "") && VUtility::VwriteTagText (out, "</", "DSP_V", ">")
            && (expected += "\n<DSP_V</DSP_V>", true);
    }));

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    ASSERT_EQ (written.getSize(), expected.size());
    EXPECT_EQ (std::memcmp (written.getData(), expected.data(), expected.size()), 0);
}

TEST_F (VFileSaveTest, FailedRenameOrTempFileKeepsTheOldTargetAndLeavesNoTempFile)
{
    VLogCapture log;

    // The rename cannot replace what stands at the target: an empty or a full folder.
    // Deleting the target first and then renaming would destroy the empty one.
    for (bool withContent : { false, true })
    {
        const auto blocked = folder().getChildFile (withContent ? "full.xml" : "empty.xml");
        ASSERT_TRUE (blocked.createDirectory());
        if (withContent)
        {
            ASSERT_TRUE (VTestFiles::VwriteText (blocked.getChildFile ("inside.txt"), "kept"));
        }

        EXPECT_FALSE (writeText (blocked, "new")) << withContent;
        EXPECT_TRUE (blocked.isDirectory()) << withContent;
        EXPECT_EQ (blocked.getChildFile ("inside.txt").existsAsFile(), withContent);
        EXPECT_TRUE (VfindLeftoverTempFiles (blocked).isEmpty()) << withContent;
    }
    EXPECT_TRUE (log.contains ("VUtility::VwriteFileThroughTemp: Cannot replace file " + folder().getChildFile ("empty.xml").getFullPathName()));

    // The temporary file cannot be created (its name would be too long for the folder).
    const auto longName = folder().getChildFile (juce::String::repeatedString ("n", 248) + ".xml");
    ASSERT_TRUE (longName.appendText ("old")); // no temporary file of JUCE's fits beside it either
    EXPECT_FALSE (writeText (longName, "new"));
    EXPECT_EQ (longName.loadFileAsString(), "old");
    EXPECT_TRUE (log.contains ("VUtility::VwriteFileThroughTemp: Cannot create temp file"));
}

TEST_F (VFileSaveTest, OwnerOnlyFileIsPrivateBeforeItsFirstByte)
{
    const auto target = folder().getChildFile ("Devices.xml");
    ASSERT_TRUE (VUtility::VwriteDataToFile (target, "readable by all", 15, VUtility::VFileAccess::shared));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0644), 0);

    mode_t tempMode = 0;
    juce::int64 tempSize = -1;
    ASSERT_TRUE (VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& out)
    {
        const auto temps = VfindLeftoverTempFiles (target);
        if (temps.size() == 1)
        {
            tempMode = permissionsOf (temps[0]);
            tempSize = temps[0].getSize();
        }
        return VUtility::VwriteToStream (out, "PASSWORD0=\"secret\"");
    }, VUtility::VFileAccess::ownerOnly));

    EXPECT_EQ (tempMode, (mode_t) 0600);
    EXPECT_EQ (tempSize, 0);
    EXPECT_EQ (permissionsOf (target), (mode_t) 0600);
    EXPECT_EQ (target.loadFileAsString(), "PASSWORD0=\"secret\"");

    // The ordinary mode stays readable by others, as before.
    const auto plain = folder().getChildFile ("plain.xml");
    const auto oldMask = ::umask (022);
    EXPECT_TRUE (writeText (plain, "x"));
    ::umask (oldMask);
    EXPECT_EQ (permissionsOf (plain), (mode_t) 0644);

    const juce::uint8 bytes[] = { 1, 2, 3 };
    const auto key = folder().getChildFile ("key.bin");
    ASSERT_TRUE (VUtility::VwriteDataToFile (key, bytes, sizeof (bytes), VUtility::VFileAccess::ownerOnly));
    EXPECT_EQ (permissionsOf (key), (mode_t) 0600);
    EXPECT_EQ (key.getSize(), 3);
}

TEST_F (VFileSaveTest, ArchiveWriteReplacesByRenameAndLeavesNoTempFile)
{
    const auto source = folder().getChildFile ("design.pjxml");
    ASSERT_TRUE (VTestFiles::VwriteText (source, "<design/>"));
    const auto archive = folder().getChildFile ("design.zip");
    const auto othersTemp = folder().getChildFile ("temp_design.zip");
    ASSERT_TRUE (VTestFiles::VwriteText (archive, "old archive"));
    ASSERT_TRUE (VTestFiles::VwriteText (othersTemp, "the other instance's bytes"));

    ASSERT_TRUE (VUtility::VzipFileToArchive (archive, source));
    EXPECT_EQ (VUtility::VgetZipEntryNames (archive), juce::StringArray ("design.pjxml"));
    EXPECT_EQ (othersTemp.loadFileAsString(), "the other instance's bytes");
    EXPECT_EQ (VfindLeftoverTempFiles (archive), juce::Array<juce::File> { othersTemp });

    // An archive that cannot be put in place leaves what stood there.
    const auto blocked = folder().getChildFile ("blocked.zip");
    ASSERT_TRUE (blocked.createDirectory());
    EXPECT_FALSE (VUtility::VzipFile (blocked, source));
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_TRUE (VfindLeftoverTempFiles (blocked).isEmpty());
}

//==============================================================================
// Files are written only through the temporary file and rename of core/VXmlEnvelope.cpp:
// JUCE's copies and replacements create files readable by others and delete the
// target before the new one is in place, so a key or a password could leak and a
// crash could lose both versions.
TEST (VFileWriteRule, NoSourceButTheOneWriterCopiesMovesOrReplacesFilesThroughJUCE)
{
    // A call: the name as a whole word, then "(" after optional blanks; comments skipped.
    const char* const names[] = { "copyFileTo", "moveFileTo", "replaceWithData", "replaceWithText", "replaceFileIn" };
    const auto callsOneOf = [&names] (const juce::String& line)
    {
        const auto code = line.upToFirstOccurrenceOf ("//", false, false);
        for (const auto* name : names)
            for (int at = code.indexOf (name); at >= 0; at = code.indexOf (at + 1, name))
            {
                const bool wordStart = at == 0 || ! (juce::CharacterFunctions::isLetterOrDigit (code[at - 1]) || code[at - 1] == '_');
                if (wordStart && code.substring (at + (int) std::strlen (name)).trimStart().startsWithChar ('('))
                    return true;
            }
        return false;
    };

    const juce::File root (PELORA_SOURCE_DIR);
    juce::StringArray offenders;
    int scanned = 0;
    for (const auto& top : root.findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = top.getFileName();
        // Tests lay out their files with the same writer, so none leaves a file
        // readable by all or half-written behind for the code under test.
        if (name.startsWith ("build") || name.startsWith ("."))
            continue;
        for (const auto& entry : juce::RangedDirectoryIterator (top, true, "*.cpp;*.h;*.c", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            const auto relative = file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
            if (relative == "core/VXmlEnvelope.cpp")
                continue;
            ++scanned;
            const auto text = file.loadFileAsString();
            if (! text.contains ("replace") && ! text.contains ("FileTo"))
                continue;
            juce::StringArray lines;
            lines.addLines (text);
            for (int i = 0; i < lines.size(); ++i)
                if (callsOneOf (lines[i]))
                    offenders.add (relative + ":" + juce::String (i + 1) + ": " + lines[i].trim());
        }
    }
    EXPECT_GT (scanned, 100) << "the sources were not found under " << root.getFullPathName();
    EXPECT_TRUE (offenders.isEmpty()) << offenders.joinIntoString ("\n");
}
