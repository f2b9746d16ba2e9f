/*
 * These tests fix how a picture name becomes bytes and what is left behind when that fails. Files
 * are made in the data folder of a temporary configuration root, then read by name, by typed path
 * or from the embedded resources. Results go into a block and an error text owned by the caller,
 * so a refusal is judged by both: the message, and bytes that stay as they were. The last two
 * tests cover base64 text, first its refusals, then its agreement with JUCE's own reader.
 */
#include "core/VEmbeddedResources.h"
#include "support/VTestFiles.h"
#include "core/VPictureFile.h"
#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"

#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace
{
juce::File pictureDataFolder()
{
    // These tests never call VprepareApplicationFolders, so the folder is created here before
    // files are put in it.
    auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    folder.createDirectory();
    return folder;
}

/** A file of `size` bytes (sparse: cheap at any size). */
juce::File sizedPicture (const juce::File& file, int64_t size)
{
    file.create();
    // truncate both grows and shrinks a file and returns 0 on success, so one file can serve
    // several sizes in turn.
    EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);
    return file;
}

/** Compares blocks without handing memcmp the null data of an empty one. */
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    // getNumBytesAsUTF8 leaves out the terminating zero, so the block compares equal to a file
    // holding just the text.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

class VPictureFileTest : public VTempDataFolder {};

TEST_F (VPictureFileTest, FilesUpToTwoMebibytesLoadAndOneByteMoreIsRefusedWithItsSize)
{
    const auto folder = pictureDataFolder();
    struct Case
    {
        int64_t size;
        bool loads;
    };
    // 2097152 is 2 * 1024 * 1024, the last size that loads. An empty file loads as well and gives
    // an empty block.
    for (const auto& c : { Case { 0, true }, Case { 2097152, true }, Case { 2097153, false } })
    {
        SCOPED_TRACE (c.size);
        const auto file = sizedPicture (folder.getChildFile ("sized.png"), c.size);
        // Set once per size, not per pass: after a refusal the second pass must still find "old".
        juce::MemoryBlock data = bytesOf ("old");
        juce::String error;
        for (const bool entered : { false, true })
        {
            // The same file is reached in two ways: a typed name may be a full path, while a name
            // from a project is looked up in the data folder.
            const auto name = entered ? file.getFullPathName() : juce::String ("sized.png");
            EXPECT_EQ (VUtility::VreadPictureFile (name, entered, data, error), c.loads);
            if (c.loads)
                EXPECT_EQ ((int64_t) data.getSize(), c.size);
            else
            {
                EXPECT_EQ (error, VUtility::VgetMessageText (81) + "2097153");
                EXPECT_EQ (data, bytesOf ("old")) << "a refused file leaves the bytes there were";
            }
        }
        // Reading by path has no entered flag but keeps the same size limit.
        EXPECT_EQ (VUtility::VreadPictureFilePath (file.getFullPathName(), data, error), c.loads);
    }
}

TEST_F (VPictureFileTest, ANameFromAFileStaysInsideTheDataFolderAndTheResources)
{
    const auto folder = pictureDataFolder();
    // This file exists, so when its absolute path is refused the reason is where it lies, not that
    // it is missing.
    const auto outside = configRoot().getChildFile ("secret.txt");
    ASSERT_TRUE (VTestFiles::VwriteText (outside, "private"));
    ASSERT_TRUE (VTestFiles::VwriteText (folder.getChildFile ("inside.png"), "picture"));

    struct Case
    {
        const char* what;
        juce::String name;
        bool entered;
        const char* loaded; // null: refused
    };
    // The first two rows share one path and differ in the flag alone: typing it in this session is
    // what lets it load.
    const Case cases[] = {
        { "an absolute path from a project", outside.getFullPathName(), false, nullptr },
        { "the same path typed in this session", outside.getFullPathName(), true, "private" },
        { "a path out of the data folder", "../secret.txt", false, nullptr },
        { "a plain name in the data folder", "inside.png", false, "picture" },
        { "a plain name typed in this session", "inside.png", true, "picture" },
        { "a home-relative path", "~/secret.txt", false, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock data;
        juce::String error;
        EXPECT_EQ (VUtility::VreadPictureFile (c.name, c.entered, data, error), c.loaded != nullptr);
        if (c.loaded != nullptr)
            EXPECT_EQ (data, bytesOf (c.loaded));
        else
        {
            EXPECT_TRUE (data.isEmpty());
            // The name is appended to the folder as given, not resolved: "../secret.txt" is
            // reported as the folder followed by "/../secret.txt".
            EXPECT_EQ (error, VUtility::VgetMessageText (80) + folder.getFullPathName() + "/" + c.name);
        }
    }
}

TEST_F (VPictureFileTest, EmbeddedPicturesAndTheErrorsOfMissingNames)
{
    const auto resource = VUtility::VgetEmbeddedResourceData ("LogoWhiteOnBlack_png");
    // Without this, two empty blocks would compare equal below and the test would prove nothing.
    ASSERT_GT (resource.getSize(), 0u);
    juce::MemoryBlock data;
    juce::String error;
    // The resource is stored under LogoWhiteOnBlack_png, with an underscore for the dot, but is
    // asked for by its file name.
    EXPECT_TRUE (VUtility::VreadPictureFile ("LogoWhiteOnBlack.png", false, data, error));
    EXPECT_EQ (data, resource);
    EXPECT_TRUE (VUtility::VisEmbeddedPictureName ("LogoWhiteOnBlack.png"));
    EXPECT_FALSE (VUtility::VisEmbeddedPictureName ("NoSuchPicture.png"));
    EXPECT_FALSE (VUtility::VisEmbeddedPictureName (""));

    // An empty name has a message of its own, 83. An empty path, further down, gets message 80
    // with nothing after it.
    EXPECT_FALSE (VUtility::VreadPictureFile ("", true, data, error));
    EXPECT_EQ (error, VUtility::VgetMessageText (83));

    // A folder is no picture.
    const auto folder = pictureDataFolder();
    EXPECT_FALSE (VUtility::VreadPictureFilePath (folder.getFullPathName(), data, error));
    EXPECT_EQ (error, VUtility::VgetMessageText (80) + folder.getFullPathName());
    EXPECT_FALSE (VUtility::VreadPictureFilePath ("", data, error));
    EXPECT_EQ (error, VUtility::VgetMessageText (80));
    // The logo loaded at the start must have survived the three failed reads since then.
    EXPECT_EQ (data, resource) << "failures keep the bytes";
}

TEST_F (VPictureFileTest, Base64TextThatCannotHoldItsCountIsRefusedBeforeAnythingIsAllocated)
{
    struct Case
    {
        const char* text;
        bool accepted;
        size_t size;
    };
    // The text is a byte count, a dot, then characters of 6 bits each. "1.AB" carries 12 bits,
    // enough for one byte; two bytes need 16 bits and so a third character. The long counts would
    // ask for huge blocks, and the longest does not fit in 64 bits. Signs, a missing dot and a
    // missing count are refused, while blanks are skipped.
    const Case cases[] = {
        { "-1.AB", false, 0 },
        { "99999999999.AB", false, 0 },
        { "99999999999999999999999999999999.AB", false, 0 },
        { "+1.AB", false, 0 },
        { "3.", false, 0 },
        { "2.AB", false, 0 }, // two characters fill one byte and a half
        { "AB", false, 0 },
        { "", false, 0 },
        { ".AB", false, 0 },
        { "0.", true, 0 },
        { "1.AB", true, 1 },
        { " 1 .A B\n", true, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto block = bytesOf ("kept");
        juce::String reason;
        EXPECT_EQ (VUtility::VdecodeBase64Block (c.text, block, &reason), c.accepted);
        // For "0." this also shows that the four old bytes are replaced by an empty block.
        if (c.accepted)
            EXPECT_EQ (block.getSize(), c.size);
        else
        {
            EXPECT_EQ (block, bytesOf ("kept"));
            EXPECT_TRUE (reason.isNotEmpty());
        }
    }
}

TEST_F (VPictureFileTest, Base64DecodingGivesWhatJuceWroteAndReads)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random random (1234);
    // Three bytes fill four characters exactly, so the sizes fall on and around multiples of
    // three: 63 bytes take 84 characters, 64 take 86 and 65 take 87.
    for (int size : { 0, 1, 2, 3, 4, 5, 63, 64, 65, 1000 })
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock original ((size_t) size);
        random.fillBitsRandomly (original.getData(), original.getSize());
        const auto text = original.toBase64Encoding();

        juce::MemoryBlock decoded;
        ASSERT_TRUE (VUtility::VdecodeBase64Block (text, decoded));
        EXPECT_TRUE (sameBytes (decoded, original));

        // Characters JUCE skips are skipped here too; one in its range but not in the
        // alphabet counts as 0 in both.
        for (const auto& variant : { text.replace ("A", "A \n"), text + "~~", text.replaceCharacter ('B', ',') })
        {
            juce::MemoryBlock ours, theirs;
            // JUCE's result is the expected value here, so no decoded bytes need to be written
            // out.
            ASSERT_TRUE (theirs.fromBase64Encoding (variant));
            ASSERT_TRUE (VUtility::VdecodeBase64Block (variant, ours));
            EXPECT_TRUE (sameBytes (ours, theirs)) << variant;
        }
    }
}
