// The look-and-feels: the preferred-font choice per language, the font size levels
// and the shared heights, the scaled fonts, the touch-panel look-and-feel and the
// per-language font settings applied at start-up. The installed fonts are scripted.
#include "core/VSystemSettings.h"
#include "support/VLogCapture.h"
#include "support/VScriptedFonts.h"
#include "support/VTestEnvironment.h"
#include "ui/widgets/QuenbyLookAndFeel.h"
#include "ui/widgets/VBaseComboBox.h"
#include "ui/widgets/VLookAndFeel.h"
#include "ui/widgets/VLookAndFeels.h"

#include <gtest/gtest.h>

namespace
{
// Gives each test a temporary data folder and undoes what look-and-feels leave behind in the
// process: the shared set in VLookAndFeels and the global font heights.
class LookAndFeelTest : public VTempDataFolder
{
protected:
    void TearDown() override
    {
        // The shared set goes first and the base class cleans up last, after the objects of this
        // method's own making have done their work.
        VLookAndFeels::VdeleteLookAndFeels();
        // With no font installed the constructor below finds no preferred one, the case that
        // leaves level 1. The machine's real fonts could lead it to level 2 or 4.
        VScriptedFonts none ({});
        VLookAndFeel reset; // the shared heights back at level 1 for the next test
        VTempDataFolder::TearDown();
    }

    // Reads the globals at the moment of the call, largest first. The order must stay that of
    // normalHeights, since the two vectors are compared element by element.
    static std::vector<float> sharedHeights()
    {
        return { gUIFontHeight30, gUIFontHeight18, gUIFontHeight15, gUIFontHeight12, gUIFontHeight11, gUIFontHeight10 };
    }
};

// The heights at scale 1.0, which is size level 1.
const std::vector<float> normalHeights { 30.0f, 18.0f, 15.0f, 12.0f, 11.0f, 10.0f };
} // namespace

TEST_F (LookAndFeelTest, WithoutPreferredFontsWarnsOnceAndKeepsTheNormalSize)
{
    VLogCapture log (3);
    {
        // Arial is a preferred font, so this look-and-feel sets level 2 and the 15 point height
        // becomes 15 x 0.9 = 13.5. Without this step the later check for normal heights would also
        // pass if the constructor left them alone.
        VScriptedFonts fonts ({ "Arial" });
        VLookAndFeel picked; // moves the shared heights to level 2
        EXPECT_FLOAT_EQ (gUIFontHeight15, 13.5f);
    }
    // Drops what the first look-and-feel logged, so the count below belongs to the second one.
    log.clear();

    VScriptedFonts fonts ({ "DejaVu Sans", "Nimbus Roman" });
    VLookAndFeel lookAndFeel;

    EXPECT_EQ (log.count ("VLookAndFeel::VLookAndFeel: Preferred font not found. Use system default font"), 1);
    EXPECT_TRUE (log.text().contains ("*WARNING* VLookAndFeel::VLookAndFeel: Preferred font not found."));
    EXPECT_EQ (lookAndFeel.VgetFontSizeLevel(), 1);
    EXPECT_TRUE (lookAndFeel.VgetDefaultFontName().isEmpty());
    EXPECT_FLOAT_EQ (gUIFontScale, 1.0f);
    EXPECT_EQ (sharedHeights(), normalHeights);
}

// A machine without any Chinese face still starts in Chinese, in the default face, and
// says once, on standard error and in the log, which package brings one; English and
// a Chinese language with a face of its own say nothing.
TEST_F (LookAndFeelTest, AChineseLanguageWithoutAFaceSaysOnceWhichPackageBringsOne)
{
    const juce::String line ("No font face for Simplified Chinese was found: the texts show in the default face. "
                             "The package fonts-noto-cjk brings one.");
    struct Case
    {
        int language;
        juce::StringArray installed;
        bool told;
    };
    const Case cases[] = {
        { 1, { "DejaVu Sans", "Liberation Sans" }, true },
        { 1, { "DejaVu Sans", "Noto Sans CJK SC" }, false },
        { 0, { "DejaVu Sans" }, false },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.language);
        // The report is remembered for the whole process, not per object. Without forgetting it, a
        // message from an earlier case would silence the next one.
        VLookAndFeel::VforgetMissingFaceReport();
        // Set before the look-and-feels are made, because the constructor chooses the font list by
        // the current language.
        VSystemSettings::get().language = testCase.language;
        VScriptedFonts fonts (testCase.installed);
        VLogCapture log (3);
        // Capturing starts before the constructors run and is ended by GetCapturedStderr() below;
        // the two calls must stay paired in every pass.
        testing::internal::CaptureStderr();
        {
            VLookAndFeel first;
            // A second instance under the same conditions, which must not repeat the message.
            VLookAndFeel second;
        }
        const auto errors = juce::String (testing::internal::GetCapturedStderr());
        EXPECT_EQ (errors.contains (line), testCase.told) << errors;
        // First and last position agree when the line occurs once, and both are -1 when it is
        // absent, so the check holds for silent cases too.
        EXPECT_EQ (errors.indexOf (line), errors.lastIndexOf (line)) << "said once";
        EXPECT_EQ (log.count ("VLookAndFeel::VLookAndFeel: " + line), testCase.told ? 1 : 0);
    }
    VSystemSettings::get().language = 0;
}

TEST_F (LookAndFeelTest, PreferredFontIsTheFirstInstalledOfTheLanguagesListAndSetsLevel2)
{
    struct Case
    {
        int language;
        juce::StringArray installed;
        juce::String expected;
        // Rows that name no level expect 2. The Noto Sans CJK and WenQuanYi faces expect 4, which
        // makes the text larger: 15 x 1.2 = 18 against 15 x 0.9 = 13.5.
        int level = 2;
    };
    // The order in which fonts are installed does not decide: in the first row Times New Roman
    // comes first, yet Arial Unicode MS wins by its place in the language's list. The same three
    // Chinese faces give the SC face for language 1 and the TC face for language 2.
    const Case cases[] = {
        { 0, { "Times New Roman", "Arial", "Arial Unicode MS" }, "Arial Unicode MS" },
        { 0, { "Times New Roman", "Arial" }, "Arial" },
        { 1, { "KaiTi", "Microsoft YaHei" }, "Microsoft YaHei" },
        { 3, { "Courier New", "Courier" }, "Courier New" },
        { 6, { "Courier" }, "Courier" },
        // The Linux stand-ins come after every Windows family, in the same roles.
        { 0, { "Liberation Serif", "Liberation Sans", "Noto Sans CJK SC" }, "Noto Sans CJK SC", 4 },
        { 0, { "Liberation Serif", "Liberation Sans", "Arial" }, "Arial" },
        { 0, { "Liberation Serif", "Liberation Sans" }, "Liberation Sans" },
        { 1, { "Noto Sans CJK TC", "Noto Sans CJK SC", "WenQuanYi Micro Hei" }, "Noto Sans CJK SC", 4 },
        { 2, { "Noto Sans CJK TC", "Noto Sans CJK SC", "WenQuanYi Micro Hei" }, "Noto Sans CJK TC", 4 },
        { 2, { "Noto Sans CJK SC", "WenQuanYi Micro Hei" }, "WenQuanYi Micro Hei", 4 },
        { 4, { "Liberation Mono", "Liberation Serif" }, "Liberation Serif" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.expected + " for language " + juce::String (testCase.language));
        // Language, log capture and scripted fonts must all be in place before the look-and-feel
        // is made, since the choice and its log line happen in the constructor.
        VSystemSettings::get().language = testCase.language;
        VLogCapture log (3);
        VScriptedFonts fonts (testCase.installed);
        VLookAndFeel lookAndFeel;

        EXPECT_EQ (lookAndFeel.VgetDefaultFontName(), testCase.expected);
        EXPECT_EQ (lookAndFeel.VgetFontSizeLevel(), testCase.level);
        // Picking a font also moves the global heights, not just the level kept in the object.
        EXPECT_FLOAT_EQ (gUIFontHeight15, 15.0f * VLookAndFeel::VgetFontScaleForSizeLevel (testCase.level));
        EXPECT_TRUE (log.contains ("VLookAndFeel::vpickPerferredFonts: Pick preferred font for language :"
                                   + juce::String (testCase.language) + " Font name :" + testCase.expected));
        EXPECT_FALSE (log.contains ("Preferred font not found"));
    }
}

TEST_F (LookAndFeelTest, DefaultTypefaceNameMustMatchAnInstalledFontExactly)
{
    VScriptedFonts fonts ({ "Arial", "DejaVu Sans" });
    VLookAndFeel lookAndFeel;
    // Level 4 differs from the level 2 that picking Arial sets, so a later change of font that
    // reset the level would show.
    lookAndFeel.VsetFontSizeLevel (4);

    // The comparison is case-sensitive. A refused name, the empty one included, returns false and
    // leaves Arial in use.
    EXPECT_FALSE (lookAndFeel.VsetDefaultFontTypeFaceName ("dejavu sans"));
    EXPECT_FALSE (lookAndFeel.VsetDefaultFontTypeFaceName ("Wingdings"));
    EXPECT_FALSE (lookAndFeel.VsetDefaultFontTypeFaceName (""));
    EXPECT_EQ (lookAndFeel.VgetDefaultFontName(), "Arial");

    VLogCapture log (3);
    EXPECT_TRUE (lookAndFeel.VsetDefaultFontTypeFaceName ("DejaVu Sans"));
    EXPECT_EQ (lookAndFeel.VgetDefaultFontName(), "DejaVu Sans");
    // Fonts made with the default sans-serif name now use it (an installed font).
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (12.0f))->getName(), "DejaVu Sans");
    EXPECT_EQ (lookAndFeel.VgetFontSizeLevel(), 4); // the level is not touched
    EXPECT_TRUE (log.contains ("VLookAndFeel::VsetDefaultFontTypeFaceName: Switching font for language :0 Font name :DejaVu Sans"));
}

TEST_F (LookAndFeelTest, FontSizeLevelsScaleTheSharedHeightsAndUnknownLevelsKeepThem)
{
    VScriptedFonts fonts ({});
    VLookAndFeel lookAndFeel;

    // Indexed by level and not in order of size: level 0 is the largest, level 3 the smallest and
    // level 1 the normal size. Each preview height is 15 times the scale, for example 15 x 1.3 =
    // 19.5.
    const float scales[] = { 1.3f, 1.0f, 0.9f, 0.8f, 1.2f, 1.1f };
    const float previews[] = { 19.5f, 15.0f, 13.5f, 12.0f, 18.0f, 16.5f };
    for (int level = 0; level < 6; ++level)
    {
        SCOPED_TRACE (level);
        lookAndFeel.VsetFontSizeLevel (level);
        EXPECT_FLOAT_EQ (gUIFontScale, scales[level]);
        EXPECT_FLOAT_EQ (gUIFontHeight30, 30.0f * scales[level]);
        EXPECT_FLOAT_EQ (gUIFontHeight10, 10.0f * scales[level]);
        EXPECT_FLOAT_EQ (VLookAndFeel::VgetFontHeightForSizeLevel (level), previews[level]);
    }
    // The preview for an unknown level falls back to 13.5, the height of level 2.
    for (int level : { -1, 6, 7, 100 })
        EXPECT_FLOAT_EQ (VLookAndFeel::VgetFontHeightForSizeLevel (level), 13.5f) << level;

    lookAndFeel.VsetFontSizeLevel (4);
    // An unknown level is stored as given, but the heights stay those of level 4: 15 x 1.2 = 18.
    // Level number and scale can therefore disagree after such a call.
    lookAndFeel.VsetFontSizeLevel (7);
    EXPECT_EQ (lookAndFeel.VgetFontSizeLevel(), 7);
    EXPECT_FLOAT_EQ (gUIFontScale, 1.2f);
    EXPECT_FLOAT_EQ (gUIFontHeight15, 18.0f);
}

TEST_F (LookAndFeelTest, ScaledFontsOfButtonsMenusAndComboBoxes)
{
    VScriptedFonts fonts ({});
    VLookAndFeel lookAndFeel;
    juce::TextButton button;
    juce::MenuBarComponent menuBar;
    juce::ComboBox box;

    lookAndFeel.VsetFontSizeLevel (0); // 1.3
    // The button height is scaled first and the font taken from it: 30 x 1.3 = 39, 0.6 x 39 =
    // 23.4, cut to 15. A height of 10 gives 13 and then 7.8, below the cap.
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 30).getHeight(), 15.0f); // 0.6 x 39 capped
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 10).getHeight(), 0.6f * 13.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 17.0f * 1.3f);

    lookAndFeel.VsetFontSizeLevel (2); // 0.9: 20 x 0.9 is 18, whole part 18
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 20).getHeight(), 0.6f * 18.0f);
    // The scaled height loses its fraction before the 0.6 is applied, so the font is 7.8 high and
    // not 8.1.
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 15).getHeight(), 0.6f * 13.0f); // 13.5 -> 13

    // Menu bar and combo box fonts follow the component's own height, so both need a size first:
    // 0.7 x 20 x 0.9 = 12.6 and 0.8 x 25 x 0.9 = 18.
    menuBar.setSize (300, 20);
    box.setSize (100, 25);
    EXPECT_FLOAT_EQ (lookAndFeel.getMenuBarFont (menuBar, 0, "File").getHeight(), 0.7f * 20.0f * 0.9f);
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 0.8f * 25.0f * 0.9f);

    // An empty name still gets the minimum width of 40.
    EXPECT_EQ (lookAndFeel.getMenuBarItemWidth (menuBar, 0, ""), 40);
    const auto wide = juce::String::repeatedString ("W", 20);
    // The text width is cut to whole pixels before the 20 pixels of margin are added; the cast
    // binds to the width alone. The next check makes sure the result lies above the minimum, so
    // that the measured width is what counts.
    const int expected = (int) lookAndFeel.getMenuBarFont (menuBar, 0, wide).getStringWidthFloat (wide) + 20;
    EXPECT_GT (expected, 40);
    EXPECT_EQ (lookAndFeel.getMenuBarItemWidth (menuBar, 0, wide), expected);
}

TEST_F (LookAndFeelTest, ALongChoiceShowsWholeInTheNarrowComboOfThePropertyPanel)
{
    // The property panel's value column is about 117 pixels wide at its usual width:
    // a card name squeezes to fit instead of ending in "...", and its tooltip holds it.
    VScriptedFonts fonts ({});
    VLookAndFeel lookAndFeel;
    VStringComboBox input;
    auto& box = input.VgetComboBox();
    // The look-and-feel is declared before the combo box and so outlives it; the box also lets go
    // of it at the end.
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (117, 18);
    const juce::StringArray names { "None", "Analog Input Card 8ch", "Analog Output Card 8ch", "GPIO Voltage Input Card 8ch" };
    input.VsetItemList (names, { 1, 2, 3, 4 });
    for (int index = 1; index <= names.size(); ++index)
    {
        // Positions in the box count from 0, and the names begin at position 1 because another
        // entry stands before them. Hence index - 1 when reading the name.
        box.setSelectedItemIndex (index, juce::sendNotificationSync);
        const auto& text = names[index - 1];
        EXPECT_EQ (box.getTooltip(), text);
        juce::Label* label = nullptr;
        // The combo box shows its choice in a child label it does not hand out, so the first child
        // of that type is taken.
        for (auto* child : box.getChildren())
            if ((label = dynamic_cast<juce::Label*> (child)) != nullptr)
                break;
        ASSERT_NE (label, nullptr);
        ASSERT_EQ (label->getText(), text);
        const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds()).toFloat();
        juce::GlyphArrangement glyphs;
        // Repeats the fitting of the text into the label: one line, squeezed no further than the
        // label's minimum horizontal scale. Text that still did not fit would end in dots.
        glyphs.addFittedText (lookAndFeel.getLabelFont (*label), text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                              label->getJustificationType(), 1, label->getMinimumHorizontalScale());
        juce::String shown;
        for (int g = 0; g < glyphs.getNumGlyphs(); ++g)
            shown += juce::String::charToString (glyphs.getGlyph (g).getCharacter());
        EXPECT_EQ (shown, text);
    }
    box.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, QuenbyPicksItsOwnPreferredFontAndLaysOutLargeType)
{
    {
        VLogCapture log (3);
        VScriptedFonts fonts ({ "Arial", "Avenir" });
        QuenbyLookAndFeel quenby;
        // Arial is installed as well, but this look-and-feel prefers Avenir, so its list is not
        // the one VLookAndFeel uses.
        EXPECT_EQ (quenby.VgetFontName(), "Avenir");
        juce::Label label;
        EXPECT_EQ (quenby.getLabelFont (label).getTypefaceName(), "Avenir");
        EXPECT_TRUE (log.contains ("QuenbyLookAndFeel::QuenbyLookAndFeel: Pick preferred font for language :0 Font name :Avenir"));
        EXPECT_EQ (quenby.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff001141));
        EXPECT_EQ (quenby.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xff0043ce));
        EXPECT_EQ (quenby.findColour (juce::TextEditor::highlightedTextColourId), juce::Colour (0xff002d9c));
    }

    VLogCapture log (3);
    VScriptedFonts none ({ "DejaVu Sans" });
    QuenbyLookAndFeel quenby;
    EXPECT_TRUE (quenby.VgetFontName().isEmpty());
    // Finding no preferred font is silent here, whereas VLookAndFeel logs a warning in that case.
    EXPECT_FALSE (log.contains ("QuenbyLookAndFeel"));

    juce::ComboBox box;
    juce::Label label;
    box.setSize (200, 30);
    quenby.positionComboBoxText (box, label);
    // The text keeps 30 pixels free on either side: 200 - 30 - 30 = 140.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (30, 0, 140, 30));

    juce::TextButton button;
    // The button is only 10 high, yet the font stays 28: the size is fixed and not derived from
    // the component.
    EXPECT_FLOAT_EQ (quenby.getTextButtonFont (button, 10).getHeight(), 28.0f);
    EXPECT_FLOAT_EQ (quenby.getComboBoxFont (box).getHeight(), 28.0f);
    EXPECT_FLOAT_EQ (quenby.getLabelFont (label).getHeight(), 28.0f);

    QuenbySmallLabelLookAndFeel small;
    QuenbyMediumLabelLookAndFeel medium;
    QuenbyLargeLabelLookAndFeel large;
    EXPECT_FLOAT_EQ (small.getLabelFont (label).getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (medium.getLabelFont (label).getHeight(), 24.0f);
    EXPECT_FLOAT_EQ (large.getLabelFont (label).getHeight(), 28.0f);
    // The small variant changes the label font alone; its combo box font is still the common 28.
    EXPECT_FLOAT_EQ (small.getComboBoxFont (box).getHeight(), 28.0f);
}

TEST_F (LookAndFeelTest, QuenbyDrawsUntickedMenuItemsAndDisabledOutlinesGrey)
{
    VScriptedFonts fonts ({});
    QuenbyLookAndFeel quenby;

    // A ticked item draws exactly as an unticked one.
    auto drawItem = [&quenby] (bool ticked)
    {
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        juce::Graphics g (image);
        // The flags stand for separator, active, highlighted, ticked and submenu, in that order;
        // only the ticked one varies.
        quenby.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, false, ticked, false, "Item", {}, nullptr, nullptr);
        return image;
    };
    const auto ticked = drawItem (true);
    const auto unticked = drawItem (false);
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 30; ++y)
            ASSERT_EQ (ticked.getPixelAt (x, y), unticked.getPixelAt (x, y)) << x << "," << y;

    // The combo box outline: blue when enabled, dark grey when a parent is disabled.
    juce::Component parent;
    juce::ComboBox box;
    parent.addAndMakeVisible (box);
    box.setBounds (0, 0, 100, 30);
    // Draws the box on a fresh image each time and reads the middle of the top edge, which lies on
    // the outline. Comparing the blue channel is enough to tell the two outline colours apart.
    auto outlineColour = [&]
    {
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        quenby.drawComboBox (g, 100, 30, false, 70, 0, 30, 30, box);
        return image.getPixelAt (50, 0);
    };
    EXPECT_EQ (outlineColour().getBlue(), 0xce);
    // The box itself stays enabled; isEnabled() also asks the parents, so disabling the parent
    // greys it.
    parent.setEnabled (false);
    EXPECT_EQ (outlineColour().getBlue(), 0x30);
}

//==============================================================================
// The start-up font settings of the current language

TEST_F (LookAndFeelTest, StartUpStoresThePickedFontForTheCurrentLanguage)
{
    auto& settings = VSystemSettings::get();
    // Font name and size level are stored in arrays indexed by language, so start-up must fill
    // entry 3 and leave entry 0 at an empty name and level 1.
    settings.language = 3;
    VScriptedFonts fonts ({ "Courier New" });

    VLookAndFeels::VcreateLookAndFeels (settings);

    auto* lookAndFeel = VLookAndFeels::VgetLookAndFeel();
    ASSERT_NE (lookAndFeel, nullptr);
    EXPECT_EQ (settings.selectedFont[3], "Courier New");
    EXPECT_EQ (settings.fontSizeLevel[3], 2);
    EXPECT_TRUE (settings.selectedFont[0].isEmpty());
    EXPECT_EQ (settings.fontSizeLevel[0], 1);
    for (auto* quenby : { VLookAndFeels::VgetQuenbyLookAndFeel(), VLookAndFeels::VgetQuenbySmallLabelLookAndFeel(),
                          VLookAndFeels::VgetQuenbyMediumLabelLookAndFeel(), VLookAndFeels::VgetQuenbyLargeLabelLookAndFeel() })
        ASSERT_NE (quenby, nullptr);
    juce::Label label;
    // The small and medium sets are reached through a common pointer type, so these sizes show
    // that each getter returns the right variant.
    EXPECT_FLOAT_EQ (VLookAndFeels::VgetQuenbySmallLabelLookAndFeel()->getLabelFont (label).getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (VLookAndFeels::VgetQuenbyMediumLabelLookAndFeel()->getLabelFont (label).getHeight(), 24.0f);
}

TEST_F (LookAndFeelTest, StartUpAppliesStoredFontAndLevelAndReplacesAFontNoLongerInstalled)
{
    struct Case
    {
        juce::String storedName;
        int storedLevel;
        juce::StringArray installed;
        juce::String expectedFont;
        juce::String expectedStoredName;
        int expectedLevel;
    };
    // Third row traced: "Gone Font" is not installed, so the picked Arial replaces it in the
    // settings, while the stored level 5 stays and gives 15 x 1.1 = 16.5. In the fourth row
    // nothing preferred is installed, so the stored name is left as it was.
    const Case cases[] = {
        { "DejaVu Sans", 4, { "Arial", "DejaVu Sans" }, "DejaVu Sans", "DejaVu Sans", 4 }, // stored choice applied
        { "Arial", 0, { "Arial" }, "Arial", "Arial", 0 },                                   // same font, own level
        { "Gone Font", 5, { "Arial" }, "Arial", "Arial", 5 },                               // name replaced, level kept
        { "Gone Font", 3, { "DejaVu Sans" }, "", "Gone Font", 3 },                          // nothing to fall back on
        { "", 1, { "DejaVu Sans" }, "", "", 1 },                                            // no preferred font
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.storedName + " / " + testCase.installed.joinIntoString (","));
        // Five start-ups share one test, so the process state is reset before the settings of each
        // are written.
        VTestEnvironment::VresetProcessState();
        auto& settings = VSystemSettings::get();
        settings.selectedFont[0] = testCase.storedName;
        settings.fontSizeLevel[0] = testCase.storedLevel;
        VScriptedFonts fonts (testCase.installed);

        VLookAndFeels::VcreateLookAndFeels (settings);

        auto* lookAndFeel = VLookAndFeels::VgetLookAndFeel();
        ASSERT_NE (lookAndFeel, nullptr);
        EXPECT_EQ (lookAndFeel->VgetDefaultFontName(), testCase.expectedFont);
        EXPECT_EQ (settings.selectedFont[0], testCase.expectedStoredName);
        // The stored level wins over the one that comes with picking a font: Arial alone would set
        // level 2, but the second row ends at its stored 0.
        EXPECT_EQ (lookAndFeel->VgetFontSizeLevel(), testCase.expectedLevel);
        EXPECT_FLOAT_EQ (gUIFontHeight15, VLookAndFeel::VgetFontHeightForSizeLevel (testCase.expectedLevel));
    }
}

TEST_F (LookAndFeelTest, DeletingTheDefaultLookAndFeelHandsJuceItsOwnBack)
{
    VScriptedFonts fonts ({ "Arial" });
    auto* jucesOwn = &juce::LookAndFeel::getDefaultLookAndFeel();
    // Confirms that the default is not already one of ours, or the comparisons with jucesOwn would
    // prove nothing.
    ASSERT_EQ (dynamic_cast<VLookAndFeel*> (jucesOwn), nullptr);

    VLookAndFeels::VcreateLookAndFeels (VSystemSettings::get());
    juce::LookAndFeel::setDefaultLookAndFeel (VLookAndFeels::VgetLookAndFeel());
    juce::Label label;
    // The label has no look-and-feel of its own, so it follows whatever the default is at the time
    // of the call.
    EXPECT_EQ (&label.getLookAndFeel(), VLookAndFeels::VgetLookAndFeel());

    // Created again while one of the old set is the default: the old one goes safely.
    VLookAndFeels::VcreateLookAndFeels (VSystemSettings::get());
    // Replacing the set does not make the new one the default; a caller who wants that has to set
    // it again.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), jucesOwn);

    // The default may be any look-and-feel of the set, not just the main one, so the Quenby one is
    // tried too.
    juce::LookAndFeel::setDefaultLookAndFeel (VLookAndFeels::VgetQuenbyLookAndFeel());
    VLookAndFeels::VdeleteLookAndFeels();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), jucesOwn);
    // The label made earlier must also end up with JUCE's own look-and-feel and not with a deleted
    // one.
    EXPECT_EQ (&label.getLookAndFeel(), jucesOwn);
    EXPECT_EQ (VLookAndFeels::VgetLookAndFeel(), nullptr);
    EXPECT_EQ (VLookAndFeels::VgetQuenbyLookAndFeel(), nullptr);
    VLookAndFeels::VdeleteLookAndFeels(); // twice is harmless
}
