// The font layer: a face of a font collection that the toolkit's own scan skips is
// found through fontconfig and loaded by its family name, the face asked for and not
// the collection's first one, and the installed Chinese families become loadable.
#include "support/VGlyphCoverage.h"
#include "support/VSkipUnlessCI.h"
#include "support/VTestFiles.h"
#include "ui/widgets/VFontLayer.h"
#include "ui/widgets/VLookAndFeel.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
juce::File twoFaces()
{
    return juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/ui/widgets/data/TwoFaces.ttc");
}
} // namespace

// The fixture is a collection of two faces: "Layer Fixture First" holds only A, and
// "Layer Fixture Second" only B.
TEST (VFontLayerTest, TheFamilyAskedForOfACollectionIsTheFaceLoaded)
{
    const auto fixture = twoFaces();
    ASSERT_TRUE (fixture.existsAsFile());
    // Known to fontconfig as an installed font is.
    ASSERT_EQ (FcConfigAppFontAddFile (nullptr, (const FcChar8*) fixture.getFullPathName().toRawUTF8()), FcTrue);

    juce::String file;
    int index = -1;
    ASSERT_TRUE (VFontLayer::VfindFamilyFile ("Layer Fixture Second", file, index));
    EXPECT_EQ (file, fixture.getFullPathName());
    EXPECT_EQ (index, 1);
    EXPECT_FALSE (VFontLayer::VfindFamilyFile ("Layer Fixture Absent", file, index));

    // The toolkit reads no collection by itself. What the layer links stays for the
    // process, so a repeated run of this test finds the faces there already.
    static bool linkedInThisProcess = false;
    if (! linkedInThisProcess)
    {
        EXPECT_FALSE (juce::Font::findAllTypefaceNames().contains ("Layer Fixture Second"));
        ASSERT_EQ (VFontLayer::VaddFontFiles ({ fixture.getFullPathName() }, false), 1);
        linkedInThisProcess = true;
    }
    EXPECT_EQ (VFontLayer::VaddFontFiles ({ fixture.getFullPathName() }, false), 0) << "linked once";
    const auto names = juce::Font::findAllTypefaceNames();
    EXPECT_TRUE (names.contains ("Layer Fixture First"));
    EXPECT_TRUE (names.contains ("Layer Fixture Second"));

    for (const auto* family : { "Layer Fixture Second", "Layer Fixture First" })
    {
        SCOPED_TRACE (family);
        const bool second = juce::String (family).endsWith ("Second");
        const juce::Font font (family, 20.0f, juce::Font::plain);
        auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), family);
        EXPECT_EQ (VGlyphCoverage::VdrawsOwnGlyph (*typeface, 'B'), second);
        EXPECT_EQ (VGlyphCoverage::VdrawsOwnGlyph (*typeface, 'A'), ! second);
    }

    // The links live in a folder of this process's own.
    const auto folder = VFontLayer::VgetLinkFolder();
    EXPECT_TRUE (folder.getFileName().startsWith ("pelora-fonts-" + juce::String ((int) getpid()) + "-"));
    juce::Array<juce::File> links;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.ttf"))
        if (entry.getFile().getLinkedTarget() == fixture)
            links.add (entry.getFile());
    EXPECT_EQ (links.size(), 1);
}

// With the Chinese fonts of the set-up installed, both Chinese families are listed and
// loadable by name, and each draws Latin letters, digits and its own script.
TEST (VFontLayerTest, TheInstalledChineseFamiliesLoadAndDrawLatinDigitsAndTheirScript)
{
    juce::String file;
    int index = 0;
    if (! VFontLayer::VfindFamilyFile ("Noto Sans CJK SC", file, index))
        VSKIP_UNLESS_CI ("no Chinese font installed (scripts/install-deps.sh installs fonts-noto-cjk)");
    // The look-and-feel's list, which the Look and Feel tab offers, holds them.
    const auto names = VInstalledFonts::VgetNames();
    const struct
    {
        const char* family;
        const char* text;
    } cases[] = {
        { "Noto Sans CJK SC", "MDSP-816 0123456789 设备网络输入频率" },
        { "Noto Sans CJK TC", "MDSP-816 0123456789 設備網路輸入頻率" },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.family);
        EXPECT_TRUE (names.contains (testCase.family));
        const juce::Font font (testCase.family, 20.0f, juce::Font::plain);
        auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), testCase.family);
        EXPECT_EQ (VGlyphCoverage::VmissingCharacters (*typeface, juce::String::fromUTF8 (testCase.text)), "");
    }
}

// A process that was killed leaves its folder of links behind; the next start removes
// it, and leaves alone the folder of a process still running and what the links name.
TEST (VFontLayerTest, FoldersOfEndedProcessesAreRemovedAndTheirTargetsKept)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A process ID that no process holds: the highest the kernel gives is far below.
    const auto stale = temp.getChildFile ("pelora-fonts-2147480000-test");
    const auto running = temp.getChildFile ("pelora-fonts-1-test"); // init runs as long as the machine
    const auto target = temp.getChildFile ("pelora-fonts-target-" + juce::String ((int) getpid()) + ".ttc");
    ASSERT_TRUE (VTestFiles::VwriteText (target, "collection"));
    for (const auto& folder : { stale, running })
    {
        ASSERT_TRUE (folder.getChildFile ("0").createDirectory());
        ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), folder.getChildFile ("0/0.ttf").getFullPathName().toRawUTF8()), 0);
    }

    VFontLayer::VremoveStaleLinkFolders();

    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (running.getChildFile ("0/0.ttf").existsAsFile());
    EXPECT_EQ (target.loadFileAsString(), "collection");
    running.deleteRecursively (false);
    target.deleteFile();
}
