/*
 * Checks panel pages of many kinds, made by type number, for their saved XML, property entries,
 * background picture, image collection, templates, editors and mini panel compile. Most tests
 * build a page or load it from XML, change it through VupdateObjectProperty, and compare getters
 * or the saved text. Pictures take two steps: entering a name marks a reload as pending, and
 * VloadBackgroundImage or a save then reads the bytes. The fixture gives every test a temporary
 * data folder and a log capture, through which refusals that return no error text are checked.
 */
#include "control/panel/VControlPanelCANContainer.h"
#include "support/VTestFiles.h"
#include "control/panel/VControlPanelMiniContainer.h"
#include "control/panel/VExpandableControlPanelContainer.h"
#include "core/VEmbeddedResources.h"
#include "core/VSystemSettings.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "texts/VTextTables.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "VControlPanelTestSupport.h"

#include <unistd.h>

namespace
{
using Page = VControlPanelContainer;

/** Records the background changes a page tells, with the listener's tag. */
class VBackgroundListener : public VContainerListener
{
public:
    // The log is held by reference and shared between listeners, so the order in which they are
    // told can be read from one list. The array has to outlive the listeners.
    VBackgroundListener (juce::String tagText, juce::StringArray& sharedLog) : tag (std::move (tagText)), log (sharedLog) {}
    void VchildAdded (VBaseObject*) override {}
    void VchildRemoved (VBaseObject*) override {}
    void VsizeChanged (int, int) override {}
    void VbackgroundChanged (const juce::String& colour, const juce::String& image) override
    {
        // One line per call, such as "second [red] []" for a colour change on a page that has no
        // image name yet.
        log.add (tag + " [" + colour + "] [" + image + "]");
    }
    void VundoStarted() override {}
    void VundoFinished() override {}

    juce::String tag;
    juce::StringArray& log;
};

// A failed parse or load is reported as a test failure, but the page is still returned, so a
// caller may go on with a page that took over nothing.
std::unique_ptr<Page> loadPage (int32_t typeID, const juce::String& xml)
{
    auto page = VmakePanelPage (typeID);
    auto element = juce::parseXML (xml);
    EXPECT_NE (element, nullptr);
    if (page != nullptr && element != nullptr)
        EXPECT_TRUE (page->VloadXML (*element));
    return page;
}

/** The attributes a page writes after those of its named component. */
juce::String pageAttributes (Page& page)
{
    juce::MemoryOutputStream all, named;
    EXPECT_TRUE (page.VsaveXMLAttribute (all, nullptr, nullptr));
    // The qualified call bypasses the override and writes the base part alone. Cutting that prefix
    // off works because the page writes the base attributes first, which the startsWith check
    // confirms.
    EXPECT_TRUE (page.VNamedComponent::VsaveXMLAttribute (named, nullptr, nullptr));
    EXPECT_TRUE (all.toString().startsWith (named.toString()));
    return all.toString().substring (named.toString().length());
}

// The file goes to the application data folder, where a page finds a picture by its bare name. The
// bytes are plain text: these tests compare bytes and need no real image.
juce::File writePicture (const juce::String& name, const juce::String& bytes)
{
    auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    folder.createDirectory();
    auto file = folder.getChildFile (name);
    EXPECT_TRUE (VTestFiles::VwriteText (file, bytes));
    return file;
}

// Takes the UTF-8 bytes without the closing null, so that the block equals what a file with this
// text holds.
juce::MemoryBlock blockOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

class VControlPanelContainerTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // Capturing starts after the base class has set up its folder and ends before that folder
        // is torn down.
        log = std::make_unique<VLogCapture>();
    }
    void TearDown() override
    {
        log.reset();
        VTempDataFolder::TearDown();
    }

    std::unique_ptr<VLogCapture> log;
};

TEST_F (VControlPanelContainerTest, EveryKindIsBuiltWithItsElementSizeMaskBitAndPalette)
{
    // The expected values for one page type; choices counts the size presets, and kindBit is the
    // single mask bit that the page answers to.
    struct Case
    {
        int32_t typeID;
        const char* element;
        uint32_t kindBit;
        int width, height, choices, palette;
        const char* firstChoice;
    };
    const Case cases[] = {
        { 130003, "PC_PANEL", 0x10, 800, 600, 3, 4, "800 x 600" },
        { 130007, "PC_PANEL", 0x10, 800, 600, 3, 4, "800 x 600" },
        { 130010, "PC_PANEL", 0x10, 800, 600, 3, 4, "800 x 600" },
        { 130019, "PC_PANEL", 0x10, 800, 600, 3, 4, "800 x 600" },
        { 130004, "MINI_PANEL", 0x20, 800, 600, 3, 4, "800 x 600" },
        { 130008, "MINI_PANEL", 0x20, 800, 600, 3, 4, "800 x 600" },
        { 210000, "MINI_PANEL", 0x20, 800, 600, 3, 4, "800 x 600" },
        { 210005, "MINI_PANEL", 0x20, 800, 600, 3, 4, "800 x 600" },
        { 130009, "TOUCH_PANEL", 0x08, 800, 430, 1, 4, "800 x 430" },
        { 130013, "TOUCH_PANEL", 0x08, 800, 430, 1, 4, "800 x 430" },
        { 130015, "WEB_PANEL", 0x40, 800, 600, 3, 4, "800 x 600" },
        { 130020, "MARWEN_PANEL", 0x80, 699, 395, 10, 4, "Quenby50 Landscape" },
        { 130021, "EXPANABLE_PANEL", 0, 800, 600, 3, 4, "800 x 600" },
        { 130023, "PENDREL_PANEL", 0x200, 800, 600, 3, 4, "800 x 600" },
        { 130024, "CAN_PANEL", 0x20, 800, 600, 3, 4, "800 x 600" },
        { 130027, "LUA_PANEL", 0x80, 656, 369, 10, 6, "Quenby50 Landscape" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typeID);
        auto page = VmakePanelPage (c.typeID);
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->VgetPaletteLibraryType(), c.palette);
        EXPECT_EQ (page->VgetContainerWidth(), c.width);
        EXPECT_EQ (page->VgetContainerHeight(), c.height);
        const auto& sizes = page->VgetSizePresets();
        EXPECT_EQ (sizes.count(), c.choices);
        EXPECT_EQ (sizes.names[0], c.firstChoice);
        EXPECT_TRUE (sizes.customSizeAllowed);
        // The expandable page has kindBit 0 and must match no mask at all: its inverse, with every
        // bit set, is refused by the next check too. For the other kinds the inverse shows that no
        // second bit is answered.
        EXPECT_EQ (page->VisContainerKindInMask (c.kindBit), c.kindBit != 0);
        EXPECT_FALSE (page->VisContainerKindInMask (~c.kindBit));

        // A newly made page starts as a system page with this colour. A page loaded from XML gets
        // both from its attributes instead, as the tests below show.
        EXPECT_EQ (page->VgetBackgroundColour(), "transparentBlack");
        EXPECT_TRUE (page->VisSystemPage());
        const auto text = VsavedPanelText (*page);
        EXPECT_TRUE (text.startsWith (juce::String ("\n<") + c.element + " ")) << text;
        EXPECT_TRUE (text.endsWith (juce::String (">\n</") + c.element + ">")) << text;

        // A page reads back what it wrote.
        auto element = juce::parseXML (text);
        ASSERT_NE (element, nullptr);
        auto again = VmakePanelPage (c.typeID);
        ASSERT_TRUE (again->VloadXML (*element));
        EXPECT_EQ (VsavedPanelText (*again), text);
    }
    // The Lua panel's sizes differ from the first line's in the first four choices.
    auto lua = VmakePanelPage (130027);
    // The third choice is the first one turned upright: 656 x 369 becomes 369 x 656.
    EXPECT_EQ (lua->VgetSizePresets().widths[2], 369);
    EXPECT_EQ (lua->VgetSizePresets().heights[2], 656);
}

TEST_F (VControlPanelContainerTest, PasswordTimeOutAndColourAreWrittenOnlyWhenTheyMatter)
{
    auto page = VmakePanelPage (130020);
    ASSERT_NE (page, nullptr);

    // Logout flags without a password are not written.
    EXPECT_TRUE (page->VupdateObjectProperty (Page::autoLogoutEntry, true));
    EXPECT_TRUE (page->VupdateObjectProperty (Page::timeoutLogoutEntry, true));
    EXPECT_EQ (pageAttributes (*page), " BG_COLOR=\"transparentBlack\" SYS=\"TRUE\"");

    struct Case
    {
        juce::var entered;
        int32_t stored;
        const char* written;
    };
    // The cases run one after another on the same page. 0 and -5 are replaced by 120, and 120
    // itself is not written, as it is the default. The 30 comes last and stays, which is why
    // TIMEOUT_TIME is still in the text expected after the loop.
    for (const auto& c : { Case { 0, 120, "" }, Case { -5, 120, "" }, Case { 120, 120, "" }, Case { 30, 30, " TIMEOUT_TIME=\"30\"" } })
    {
        EXPECT_TRUE (page->VupdateObjectProperty (Page::timeoutTimeEntry, c.entered));
        EXPECT_EQ (page->VgetTimeoutTime(), c.stored);
        EXPECT_EQ (pageAttributes (*page), juce::String (c.written) + " BG_COLOR=\"transparentBlack\" SYS=\"TRUE\"");
    }

    // "DEFAULT" is the default background: an empty colour, not written.
    EXPECT_TRUE (page->VupdateObjectProperty (Page::backgroundColourEntry, "DEFAULT"));
    EXPECT_EQ (page->VgetBackgroundColour(), "");
    EXPECT_EQ (pageAttributes (*page), " TIMEOUT_TIME=\"30\" SYS=\"TRUE\"");

    // A loaded page without a password has both logout flags off.
    auto loaded = loadPage (130020, "<MARWEN_PANEL PASSWORD=\"\" AUTO_LOGOUT=\"TRUE\" TIMEOUT_LOGOUT=\"TRUE\" TIMEOUT_HOME=\"1\"/>");
    EXPECT_FALSE (loaded->VgetAutoLogout());
    EXPECT_FALSE (loaded->VgetTimeoutLogout());
    EXPECT_TRUE (loaded->VgetTimeoutHome());
    EXPECT_FALSE (loaded->VisSystemPage()) << "a loaded page is a system page only when it says so";

    // Clearing the password clears the flags with it.
    EXPECT_TRUE (page->VupdateObjectProperty (Page::passwordEntry, "p"));
    EXPECT_TRUE (page->VgetAutoLogout());
    EXPECT_TRUE (page->VupdateObjectProperty (Page::passwordEntry, ""));
    EXPECT_FALSE (page->VgetAutoLogout() || page->VgetTimeoutLogout());
}

TEST_F (VControlPanelContainerTest, ACANPageWritesEveryTextEscapedAndReadsItBack)
{
    // The page is loaded, so it does not count as a system page until that is set by hand below.
    auto page = loadPage (130024, "<CAN_PANEL BG_COLOR=\"a&quot;b\"/>");
    auto* can = dynamic_cast<VControlPanelCANContainer*> (page.get());
    ASSERT_NE (can, nullptr);
    EXPECT_TRUE (can->VisSystemPage() == false);
    can->VsetSystemPage (true);
    EXPECT_TRUE (can->VupdateObjectProperty (Page::passwordEntry, "1<2"));
    EXPECT_TRUE (can->VupdateObjectProperty (Page::autoLogoutEntry, true));
    EXPECT_TRUE (can->VupdateObjectProperty (Page::timeoutHomeEntry, true));
    EXPECT_TRUE (can->VupdateObjectProperty (Page::timeoutTimeEntry, 30));
    can->VsetBusID (3);
    // The name, password, colour and resource are free text; the password, colour and resource
    // here each hold a character that must be escaped in XML.
    can->VsetTemplateResource ("x&y");

    // The order of the attributes is part of the comparison. TIMEOUT_LOGOUT is missing because it
    // was not switched on.
    const juce::String expected (" PASSWORD=\"1&lt;2\" AUTO_LOGOUT=\"TRUE\" TIMEOUT_HOME=\"TRUE\" TIMEOUT_TIME=\"30\""
                                 " BG_COLOR=\"a&quot;b\" SYS=\"TRUE\" BUS_ID=\"3\" RESOURCE=\"x&amp;y\"");
    EXPECT_EQ (pageAttributes (*can), expected);

    auto reloaded = loadPage (130024, VsavedPanelText (*can));
    auto* again = dynamic_cast<VControlPanelCANContainer*> (reloaded.get());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->VgetPassword(), "1<2");
    EXPECT_EQ (again->VgetBackgroundColour(), "a\"b");
    EXPECT_EQ (again->VgetBusID(), 3);
    EXPECT_EQ (again->VgetTemplateResource(), "x&y");
    // VsetBusID has put " (ID:3)" into the name, so equal names also show that reading BUS_ID back
    // adds no second suffix.
    EXPECT_EQ (again->VgetName(), can->VgetName());
    EXPECT_EQ (pageAttributes (*again), expected);
}

TEST_F (VControlPanelContainerTest, TheBusIDSuffixIsAppendedOnceAndOnlyTheNewOneIsRemoved)
{
    auto page = VmakePanelPage<VControlPanelCANContainer> (130024);
    ASSERT_NE (page, nullptr);
    page->VsetName ("Panel");
    // The steps share one page, so each name builds on the one before. Setting 3 again leaves a
    // single suffix, while 5 is added behind the 3 that is already there.
    const std::pair<uint8_t, const char*> steps[] = { { 3, "Panel (ID:3)" }, { 3, "Panel (ID:3)" }, { 5, "Panel (ID:3) (ID:5)" } };
    for (const auto& [busID, name] : steps)
    {
        page->VsetBusID (busID);
        EXPECT_EQ (page->VgetName(), name);
        EXPECT_EQ (page->VgetBusID(), busID);
    }
}

TEST_F (VControlPanelContainerTest, PropertyDisplayShowsOnlyThePageEntriesOfItsKind)
{
    struct Case
    {
        int32_t typeID;
        bool password;
        std::vector<int> shown;
    };
    // Entries 152 and 153 appear on page 130003 once it has a password, while the pages 130023 and
    // 130027 do not show them even then. The numbers must stand in ascending order, as the loop
    // below collects them that way.
    const Case cases[] = {
        { 130003, false, { 70, 201 } },
        { 130003, true, { 70, 152, 153, 201 } },
        { 130020, true, { 70, 152, 153, 154, 155, 201 } },
        { 130027, true, { 154, 155 } },
        { 130023, true, { 201 } },
        { 130024, true, { 152, 153, 201 } },
        { 130004, false, { 201 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typeID) + (c.password ? " with password" : ""));
        auto page = VmakePanelPage (c.typeID);
        if (c.password)
            page->VupdateObjectProperty (Page::passwordEntry, "pw");
        VObjectPropertyTable table;
        // Both mode flags are on here; the call at the end of the test turns the second one off
        // and gets a read-only entry.
        ASSERT_TRUE (page->VfillObjectProperties (table, true, true));
        std::vector<int> shown;
        for (int entry = 0; entry < VObjectPropertyTable::numProperties; ++entry)
            if (table.VgetEntry (entry).VisPresent())
                shown.push_back (entry);
        // Entry 2 (the definition's description) belongs to every component.
        shown.erase (std::remove (shown.begin(), shown.end(), 2), shown.end());
        EXPECT_EQ (shown, c.shown);
    }

    // The time-out entry shows with time-out to home, or with a password and time-out logout.
    auto page = VmakePanelPage (130003);
    page->VupdateObjectProperty (Page::timeoutHomeEntry, true);
    VObjectPropertyTable table;
    page->VfillObjectProperties (table, true, false);
    EXPECT_TRUE (table.VgetEntry (Page::timeoutTimeEntry).VisPresent());
    EXPECT_TRUE (table.VgetEntry (Page::timeoutTimeEntry).VisReadOnly());
}

TEST_F (VControlPanelContainerTest, BackgroundChangesTellTheListenersNewestFirstAndMarkThePageModified)
{
    juce::StringArray heard;
    VBackgroundListener first ("first", heard), second ("second", heard);
    auto page = VmakePanelPage (130020);
    page->VaddContainerListener (&first);
    page->VaddContainerListener (&second);
    // Cleared after the listeners are added, so that the modified flag checked below comes from
    // the two edits.
    page->VsetModifiedFlag (false);

    EXPECT_TRUE (page->VupdateObjectProperty (Page::backgroundColourEntry, "red"));
    EXPECT_TRUE (page->VupdateObjectProperty (Page::backgroundImageEntry, "pic.png"));
    EXPECT_TRUE (page->VisModified());
    // Entering an image name does not read the picture; it marks it to be read later.
    EXPECT_TRUE (page->VisImageReloadPending());
    // Each change tells both listeners, the one added last first, and passes colour and image
    // together: the second pair still carries "red".
    EXPECT_EQ (heard, juce::StringArray ({ "second [red] []", "first [red] []", "second [red] [pic.png]",
                                           "first [red] [pic.png]" }));

    // Other kinds neither show nor take the background entries.
    auto pc = VmakePanelPage (130003);
    // An entry that the page does not take returns false, and so does an unknown number such as
    // 999.
    EXPECT_FALSE (pc->VupdateObjectProperty (Page::backgroundColourEntry, "red"));
    EXPECT_FALSE (pc->VupdateObjectProperty (Page::backgroundImageEntry, "pic.png"));
    EXPECT_FALSE (pc->VupdateObjectProperty (999, 1));
    page->VremoveContainerListener (&first);
    page->VremoveContainerListener (&second);
}

TEST_F (VControlPanelContainerTest, APictureNamedByAProjectLoadsOnlyFromTheDataFolderOrTheResources)
{
    // This file lies outside the data folder, and the page gets its full path from the XML rather
    // than from an edit.
    const auto outside = configRoot().getChildFile ("holiday.png");
    ASSERT_TRUE (VTestFiles::VwriteText (outside, "private bytes"));
    auto page = loadPage (130020, "<MARWEN_PANEL BG_IMAGE=\"" + outside.getFullPathName() + "\"/>");
    juce::String error;
    EXPECT_FALSE (page->VloadBackgroundImage (error));
    EXPECT_TRUE (page->VgetBackgroundImageData().isEmpty());
    // The text is checked by its start because details may follow the message.
    EXPECT_TRUE (error.startsWith (VUtility::VgetMessageText (80)));
    EXPECT_FALSE (VsavedPanelText (*page).contains ("BG_IMAGE_DATA"));

    // Typed in this session, the same path loads, and its bytes are saved.
    EXPECT_TRUE (page->VupdateObjectProperty (Page::backgroundImageEntry, outside.getFullPathName()));
    EXPECT_FALSE (page->VisBackgroundImageReady());
    ASSERT_TRUE (page->VloadBackgroundImage (error)) << error;
    EXPECT_TRUE (page->VisBackgroundImageReady());
    EXPECT_EQ (page->VgetBackgroundImageData(), blockOf ("private bytes"));
    // The bytes now come from BG_IMAGE_DATA in the saved text, so the reloaded page has nothing
    // left to read.
    auto reloaded = loadPage (130020, VsavedPanelText (*page));
    EXPECT_EQ (reloaded->VgetBackgroundImageData(), blockOf ("private bytes"));
    EXPECT_FALSE (reloaded->VisImageReloadPending());

    // A picture of the program's own is not stored in the project.
    EXPECT_TRUE (page->VupdateObjectProperty (Page::backgroundImageEntry, "LogoWhiteOnBlack.png"));
    ASSERT_TRUE (page->VloadBackgroundImage (error)) << error;
    // The resource has an underscore where the file name has its dot: "LogoWhiteOnBlack.png" is
    // held as "LogoWhiteOnBlack_png".
    EXPECT_EQ (page->VgetBackgroundImageData(), VUtility::VgetEmbeddedResourceData ("LogoWhiteOnBlack_png"));
    EXPECT_FALSE (VsavedPanelText (*page).contains ("BG_IMAGE_DATA"));

    // A file one byte too large is refused with its size; the page keeps its bytes.
    const auto large = writePicture ("large.png", "");
    // Lengthens the empty file to 2 * 1024 * 1024 + 1 = 2097153 bytes without writing that many.
    // The size must be exact, because it appears in the expected error text.
    ASSERT_EQ (::truncate (large.getFullPathName().toRawUTF8(), 2097153), 0);
    EXPECT_TRUE (page->VupdateObjectProperty (Page::backgroundImageEntry, "large.png"));
    EXPECT_FALSE (page->VloadBackgroundImage (error));
    EXPECT_EQ (error, VUtility::VgetMessageText (81) + "2097153");
    // The page still holds the logo's bytes while its image name is already "large.png". Name and
    // bytes disagree until a load succeeds.
    EXPECT_EQ (page->VgetBackgroundImageData(), VUtility::VgetEmbeddedResourceData ("LogoWhiteOnBlack_png"));
    // Saved now, the bytes the page still holds are not written under the new name.
    EXPECT_FALSE (VsavedPanelText (*page).contains ("BG_IMAGE_DATA"));

    // A typed name saved before anything showed it is read for the save.
    const auto typed = writePicture ("typed.png", "typed bytes");
    EXPECT_TRUE (page->VupdateObjectProperty (Page::backgroundImageEntry, typed.getFullPathName()));
    // No VloadBackgroundImage call comes before this one: saving reads the pending picture itself,
    // which also ends the pending state.
    EXPECT_EQ (loadPage (130020, VsavedPanelText (*page))->VgetBackgroundImageData(), blockOf ("typed bytes"));
    EXPECT_FALSE (page->VisImageReloadPending());

    // Clearing the name drops the bytes.
    EXPECT_TRUE (page->VupdateObjectProperty (Page::backgroundImageEntry, ""));
    EXPECT_TRUE (page->VgetBackgroundImageData().isEmpty());
    EXPECT_FALSE (page->VisImageReloadPending());
    // With an empty name there is nothing to load, and the call fails with its own message instead
    // of returning quietly.
    EXPECT_FALSE (page->VloadBackgroundImage (error));
    EXPECT_EQ (error, VUtility::VgetMessageText (83));
}

TEST_F (VControlPanelContainerTest, StoredPictureBytesThatCannotBeTrustedAreRefusedAndTheOldOnesKept)
{
    juce::MemoryBlock picture (300);
    // The fixed seed gives the same 300 bytes on every run, so a failure can be repeated.
    juce::Random (7).fillBitsRandomly (picture.getData(), picture.getSize());
    // JUCE writes a block as its byte count, a dot and the encoded characters. The damaged texts
    // below follow this form.
    auto page = loadPage (130020, "<MARWEN_PANEL BG_IMAGE=\"pic.png\" BG_IMAGE_DATA=\"" + picture.toBase64Encoding() + "\"/>");
    ASSERT_EQ (page->VgetBackgroundImageData(), picture);
    EXPECT_TRUE (page->VisBackgroundImageReady());

    // One text for each way the count can be wrong: negative, too large for 32 bits, and larger
    // than its data. "4.AB" announces 4 bytes, but two characters of 6 bits carry just 12 bits.
    for (const char* data : { "-1.AB", "99999999999.AB", "4.AB" })
    {
        SCOPED_TRACE (data);
        auto element = juce::parseXML (juce::String ("<MARWEN_PANEL BG_IMAGE=\"pic.png\" BG_IMAGE_DATA=\"") + data + "\"/>");
        // A refused picture does not fail the load: the call returns true, and the refusal shows
        // in the log alone, once per text.
        ASSERT_TRUE (page->VloadXMLAttribute (*element));
        EXPECT_EQ (page->VgetBackgroundImageData(), picture);
    }
    EXPECT_EQ (log->count ("VMarwenControlPanelContainer->VloadXMLAttribute: BG_IMAGE_DATA refused"), 3);
}

TEST_F (VControlPanelContainerTest, PanelImagesComeFromTheBackgroundAndTheElementsInOrder)
{
    auto page = VmakePanelPage (130020);
    writePicture ("back.png", "background");
    page->VupdateObjectProperty (Page::backgroundImageEntry, "back.png");
    // Cleared so that the check at the end of the test can show it set again.
    page->VsetSystemPage (false);

    // Four elements, one for each outcome: one with bytes, one that has a name but no bytes, one
    // that can refuse, and one behind it that shows whether the collection went on.
    auto* first = VmakePanelItem<VTestPanelPicture> (112101, page.get());
    first->bytes = blockOf ("one");
    auto* empty = VmakePanelItem<VTestPanelPicture> (112101, page.get());
    empty->name = "missing.png";
    auto* refusing = VmakePanelItem<VTestPanelPicture> (112101, page.get());
    auto* after = VmakePanelItem<VTestPanelPicture> (112101, page.get());
    for (auto* element : { first, empty, refusing, after })
        page->VaddChild (element);

    // With a reload pending the background is left out.
    VBorelinePanelImageConfig::Ptr images (new VBorelinePanelImageConfig());
    int32_t code = 0;
    juce::String text;
    refusing->refuse = true;
    // The missing picture adds its line to the text and sets the code to 1, yet the collection
    // goes on to the next element. It is the refusal that ends it and makes the call return false.
    EXPECT_FALSE (page->VcollectPanelImages (*images, code, text));
    EXPECT_EQ (page->VgetBackgroundImageName(), "back.png");
    EXPECT_EQ (images->VgetNumImages(), 1);
    // The number comes from the place in the collection. The background is left out, so the first
    // element gets 1.
    EXPECT_EQ (first->name, "PanelImage_1");
    EXPECT_EQ (code, 1);
    EXPECT_EQ (text, "no bytes: missing.png\n");
    EXPECT_EQ (after->calls, 0) << "a refusal ends the collection";

    juce::String error;
    ASSERT_TRUE (page->VloadBackgroundImage (error));
    refusing->refuse = false;
    // Emptied first, so that the numbers start again at 1.
    images->VclearPanelImages();
    // Succeeds although one element still has no bytes, so a missing picture alone is not a
    // failure.
    EXPECT_TRUE (page->VcollectPanelImages (*images, code, text));
    EXPECT_EQ (page->VgetBackgroundImageName(), "PanelImage_1");
    EXPECT_TRUE (page->VisSystemPage());
    // Names count from 1 and VgetImage from 0: the background is "PanelImage_1" at index 0, and
    // the first element moves on to "PanelImage_2".
    EXPECT_EQ (images->VgetImage (0), blockOf ("background"));
    EXPECT_EQ (first->name, "PanelImage_2");
}

TEST_F (VControlPanelContainerTest, TemplatesLoadFromResourcesOnlyForTheKindsThatHaveThem)
{
    // Three stages of failure and success: XML that does not parse because PENDREL_PANEL is not
    // closed, XML that parses but has no element for this page, and a proper template. The
    // resources must stay in scope while the pages load them.
    const VUtility::VScopedTestResource broken ("T_WallBroken_xml", "<PELORA><PENDREL_PANEL></PELORA>");
    const VUtility::VScopedTestResource other ("T_WallOther_xml", "<PELORA><CAN_PANEL NAME=\"x\"/></PELORA>");
    const VUtility::VScopedTestResource good ("T_WallGood_xml", "<PELORA><PENDREL_PANEL NAME=\"Wall\" TIMEOUT_HOME=\"TRUE\"/></PELORA>");

    auto wall = VmakePanelPage (130023);
    EXPECT_FALSE (wall->VloadContainerXMLFromResource ("T_WallBroken_xml"));
    const auto lines = log->errors();
    ASSERT_FALSE (lines.isEmpty());
    // The last error line is the one compared. Its beginning is enough, because the parser's own
    // message follows it.
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("PendrelPanelContainer->VloadContainerXMLFromResource: Cannot Parse XML from resource:T_WallBroken_xml *** Error : "))
        << lines.joinIntoString ("\n");
    EXPECT_FALSE (wall->VloadContainerXMLFromResource ("T_WallOther_xml"));
    EXPECT_TRUE (log->contains ("PendrelPanelContainer->VloadContainerXMLFromResource: Node NOT found:"));
    ASSERT_TRUE (wall->VloadContainerXMLFromResource ("T_WallGood_xml"));
    EXPECT_EQ (dynamic_cast<VNamedComponent*> (wall.get())->VgetName(), "Wall");
    EXPECT_TRUE (wall->VgetTimeoutHome());

    auto pc = VmakePanelPage (130003);
    // The template is the one that has just loaded into the other page, so the refusal is due to
    // the page's kind and not to the text.
    EXPECT_FALSE (pc->VloadContainerXMLFromResource ("T_WallGood_xml"));
    EXPECT_TRUE (log->contains ("VBaseContainer->VloadContainerXMLFromResource: Not implemented for resource:T_WallGood_xml"));
}

TEST_F (VControlPanelContainerTest, EditorsAreOnlyMadeForThePageAndItsOwnChildren)
{
    auto page = VmakePanelPage (130003);
    auto* child = VmakePanelItem<VTestPanelPicture> (112101, page.get());
    page->VaddChild (child);
    // Never added to the page, so it must not be found among its children.
    VTestPanelPicture stranger;

    // Starts at -1 so that the 0 below must have been set by the call.
    int value = -1;
    juce::Array<VBaseObject*> editors;
    page->VcreateObjectEditor (nullptr, value, editors);
    EXPECT_EQ (value, 0);
    // The array holds plain pointers, so the test deletes the editors itself.
    for (auto* editor : editors)
        delete editor;

    EXPECT_EQ (page->VcreateObjectEditorForChild (nullptr, &stranger), nullptr);
    EXPECT_TRUE (log->contains ("VControlPanelContainer->VcreateObjectEditorForChild: Child not found!"));
    std::unique_ptr<VBaseObject> display (page->VcreateControlDisplay (nullptr));
    std::unique_ptr<VBaseObject> editor (page->VcreateObjectEditorForChild (nullptr, child));
    // Still one entry, the stranger's: the request for the page's own child has logged nothing.
    EXPECT_EQ (log->count ("Child not found!"), 1);
}

TEST_F (VControlPanelContainerTest, AMiniPageFillsItsConfigurationFromItsMiniControls)
{
    auto page = VmakePanelPage<VControlPanelMiniContainer> (130008);
    ASSERT_NE (page, nullptr);
    VDeviceMaps maps;
    int32_t code = 0;
    // Text that is already there must stay in front: the compile adds its lines at the end.
    juce::String text = "before\n";
    EXPECT_FALSE (page->VcompilePanelConfiguration (maps, nullptr, code, text));
    EXPECT_EQ (code, 2);
    EXPECT_EQ (text, "before\nInternal Error. Code=MINI0001\n");

    // Without controls the configuration is reset and the compile succeeds.
    VBorelineMiniPanelConfig::Ptr buffer (new VBorelineMiniPanelConfig());
    // Two bytes are put in first so that the reset can be seen: the fill count goes back to 0 and
    // the first byte to the fill value.
    buffer->VappendData ("xx", 2);
    code = 0;
    EXPECT_TRUE (page->VcompilePanelConfiguration (maps, buffer.get(), code, text));
    EXPECT_EQ (buffer->VgetFillCount(), 0);
    EXPECT_EQ (buffer->VgetDataArea()[0], 0xFF);

    // Every mini control writes, with the project's DSP devices; a plain element does not.
    maps.dspDeviceAddresses = { { 1, 0x77 }, { 2, 0x55 }, { 3, 0x77 } };
    auto* first = VmakePanelItem<VTestMiniControl> (113000, page.get());
    auto* picture = VmakePanelItem<VTestPanelPicture> (112101, page.get());
    auto* second = VmakePanelItem<VTestMiniControl> (113001, page.get());
    // Marks the second control's record, which must start at byte 64, right behind the first one.
    // The picture between them takes no space.
    second->marker = 0x43;
    for (auto* child : std::initializer_list<VBaseObject*> { first, picture, second })
        page->VaddChild (child);
    EXPECT_TRUE (page->VcompilePanelConfiguration (maps, buffer.get(), code, text));
    EXPECT_EQ (code, 0);
    EXPECT_EQ (first->seenDevices, juce::Array<uint64_t> ({ 0x77, 0x55 }));
    EXPECT_EQ (buffer->VgetDataSize(), 128);
    EXPECT_EQ (buffer->VgetDataArea()[64], 0x43);

    // A control that cannot write fails the compile and keeps what came before.
    second->fail = true;
    EXPECT_FALSE (page->VcompilePanelConfiguration (maps, buffer.get(), code, text = {}));
    EXPECT_EQ (code, 2);
    EXPECT_EQ (text, VUtility::VgetMessageText (76) + "\n");
    EXPECT_EQ (buffer->VgetDataSize(), 64);

    // A full configuration stops the writing before the controls after it, which is no failure.
    page->VremoveAllChildren();
    // 240 records of 64 bytes fill the 15360 bytes exactly, so the next control finds no room.
    for (int i = 0; i < 240; ++i)
        page->VaddChild (VmakePanelItem<VTestMiniControl> (113000, page.get()));
    auto* late = VmakePanelItem<VTestMiniControl> (113000, page.get());
    // This control would fail the compile if it were asked to write. Success together with its
    // empty device list shows that it was not reached.
    late->fail = true;
    page->VaddChild (late);
    EXPECT_TRUE (page->VcompilePanelConfiguration (maps, buffer.get(), code = 0, text = {}));
    EXPECT_EQ (buffer->VgetFillCount(), 15360);
    EXPECT_TRUE (late->seenDevices.isEmpty());
}
