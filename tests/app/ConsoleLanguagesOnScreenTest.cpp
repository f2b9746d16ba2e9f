// The main window in Simplified and Traditional Chinese on a real (virtual) display:
// the menu bar, the start-up dialog and a message box show their texts in the
// language, and every character of them has a glyph of its own in the face the
// look-and-feel draws it with. In English, a Chinese name of a device tile and of the
// project's title block has its glyphs too.
#include "app/ConsoleWindow.h"
#include "app/VConsoleTestRig.h"
#include "app/panels/VNVDeviceGUIComponent.h"
#include "core/VAppDataFolder.h"
#include "support/VGlyphCoverage.h"
#include "support/VSkipUnlessCI.h"
#include "support/VTestFiles.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleLanguageSetupDialog.h"
#include "ui/dialogs/VConsoleStartUpDialog.h"
#include "ui/widgets/VFontLayer.h"
#include "ui/widgets/VLookAndFeel.h"
#include "ui/widgets/VLookAndFeels.h"

#include <gtest/gtest.h>

using namespace VConsoleTesting;

namespace
{
bool holdsHan (const juce::String& text)
{
    for (auto pointer = text.getCharPointer(); ! pointer.isEmpty();)
    {
        const auto c = pointer.getAndAdvance();
        if (c >= 0x4e00 && c <= 0x9fff)
            return true;
    }
    return false;
}

/** Every label's and button's text below the component, as shown. */
void collectTexts (juce::Component& parent, std::vector<std::pair<juce::String, juce::Font>>& texts)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().isNotEmpty())
            texts.push_back ({ label->getText(), label->getLookAndFeel().getLabelFont (*label) });
        else if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText().isNotEmpty())
            texts.push_back ({ button->getButtonText(), button->getLookAndFeel().getTextButtonFont (*button, button->getHeight()) });
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child); toggle != nullptr && toggle->getButtonText().isNotEmpty())
            texts.push_back ({ toggle->getButtonText(), juce::Font (15.0f) });
        collectTexts (*child, texts);
    }
}

class ConsoleLanguagesOnScreen : public ConsoleRig
{
protected:
    void SetUp() override
    {
        ConsoleRig::SetUp();
        if (! VTestEnvironment::VopenTestDisplay())
            VSKIP_UNLESS_CI ("opens real windows: run under xvfb-run");
        juce::String file;
        int index = 0;
        if (! VFontLayer::VfindFamilyFile ("Noto Sans CJK SC", file, index))
            VSKIP_UNLESS_CI ("no Chinese font installed (scripts/install-deps.sh installs fonts-noto-cjk)");
    }

    void TearDown() override
    {
        window.reset();
        VUtility::VsetTextLanguage (0);
        ConsoleRig::TearDown();
    }

    /** The main window started in the language, as a user's later start is: the
        settings say the language, and the start-up dialog comes up. */
    void startIn (int language)
    {
        makeNotFirstRun();
        ASSERT_TRUE (VTestFiles::VwriteText (VAppDataFolder::VgetDataFolder().getChildFile ("Settings.xml"),
                                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PELORA><SYSTEM_SETTINGS LANGUAGE=\""
                                                 + juce::String (language) + "\" REGION=\"6\" SKIP_DANTE=\"TRUE\"/></PELORA>\n"));
        window = std::make_unique<ConsoleWindow> (options());
        ASSERT_EQ (VSystemSettings::get().language, language);
        window->setVisible (true);
        window->toFront (false);
    }

    /** The characters of the text that the font's face has no glyph for. */
    static juce::String missingIn (const juce::Font& font, const juce::String& text)
    {
        auto typeface = font.getTypefacePtr();
        return typeface == nullptr ? text : VGlyphCoverage::VmissingCharacters (*typeface, text);
    }

    std::unique_ptr<ConsoleWindow> window;
};
} // namespace

TEST_F (ConsoleLanguagesOnScreen, EachChineseLanguagesMenusStartUpDialogAndMessageBoxAreItsOwnAndHaveTheirGlyphs)
{
    for (int language : { 1, 2 })
    {
        SCOPED_TRACE (language == 1 ? "Simplified Chinese" : "Traditional Chinese");
        VTestEnvironment::VresetProcessState();
        dialogs.launcher.launches.clear();
        prompts.service.prompts.clear();
        startIn (language);
        if (HasFatalFailure())
            return;
        auto* console = window->VgetConsole();
        ASSERT_NE (console, nullptr);
        auto* lookAndFeel = VLookAndFeels::VgetLookAndFeel();
        ASSERT_NE (lookAndFeel, nullptr);
        EXPECT_EQ (lookAndFeel->VgetDefaultFontName(), language == 1 ? "Noto Sans CJK SC" : "Noto Sans CJK TC");

        // The menu bar: each name the table's entry of the language, none left in English.
        auto* menuBar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
        ASSERT_NE (menuBar, nullptr);
        const auto names = console->getMenuBarNames();
        const int menuCaptions[] = { 2, 3, 5, 4, 680, 841, 775, 6, 7 };
        ASSERT_EQ (names.size(), (int) std::size (menuCaptions));
        for (int i = 0; i < names.size(); ++i)
        {
            EXPECT_EQ (names[i], VUtility::VgetCaptionTextDirect (menuCaptions[i], language));
            EXPECT_NE (names[i], VUtility::VgetEnglishCaptionText (menuCaptions[i])) << names[i];
            EXPECT_EQ (missingIn (lookAndFeel->getMenuBarFont (*menuBar, i, names[i]), names[i]), "") << names[i];
        }

        // A message box, then the start-up dialog: a start without a network interface
        // first asks whether to go on off line.
        adapters.clear();
        prompts.service.VqueueAlertAnswer (0);
        window->VgetConsole()->timerCallback();
        ASSERT_EQ (prompts.service.prompts.size(), 1u);
        const auto box = prompts.service.prompts.front();
        EXPECT_EQ (box.text, VUtility::VgetMessageTextDirect (230, language));
        auto boxTexts = box.buttons;
        boxTexts.insert (0, box.text);
        boxTexts.insert (0, box.title);
        for (const auto& text : boxTexts)
        {
            EXPECT_TRUE (holdsHan (text)) << text;
            EXPECT_EQ (missingIn (juce::Font (15.0f), text), "") << text;
        }

        ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
        const auto launch = dialogs.launcher.launches[0];
        EXPECT_EQ (launch.title, VUtility::VgetCaptionTextDirect (524, language));
        auto* startUp = VConsoleStartUpDialog::VgetExistingInstance();
        ASSERT_NE (startUp, nullptr);
        std::vector<std::pair<juce::String, juce::Font>> texts { { launch.title, juce::Font (15.0f) } };
        collectTexts (*startUp, texts);
        ASSERT_GE (texts.size(), 8u);
        for (const auto& [text, font] : texts)
        {
            EXPECT_TRUE (holdsHan (text)) << text;
            EXPECT_EQ (missingIn (font, text), "") << text;
        }
        dialogs.launcher.VcloseDialog (3);
        window.reset();
        adapters = VConsoleTesting::oneAdapter();
    }
}

// A name typed in Chinese while the window is in English: the network view's tiles and
// the title block draw it with a face that has its glyphs, as they draw Latin letters
// and digits.
TEST_F (ConsoleLanguagesOnScreen, InEnglishAChineseNameHasItsGlyphsInTilesAndTheTitleBlock)
{
    startIn (0);
    if (HasFatalFailure())
        return;
    const auto name = juce::String::fromUTF8 ("\xe5\xa4\xa7\xe5\x8e\x85\xe9\x9f\xb3\xe5\x93\x8d Halle MDSP-816 0123456789");
    EXPECT_EQ (missingIn (VNVDeviceGUIComponent::VgetIdentityFont(), name), "");
    // The title block's company line, address and rows.
    for (float height : { 18.0f, 15.0f, 11.0f })
        EXPECT_EQ (missingIn (juce::Font (height), name), "") << height;
    // The menus stay English.
    EXPECT_EQ (window->VgetConsole()->getMenuBarNames()[0], VUtility::VgetEnglishCaptionText (2));
}

// The first start asks the language before the window's first use: the menu bar, built
// in English, shows the language chosen at once, as the start-up dialog after it does.
TEST_F (ConsoleLanguagesOnScreen, TheLanguageChosenAtTheFirstStartRenamesTheMenusAtOnce)
{
    window = std::make_unique<ConsoleWindow> (options());
    window->setVisible (true);
    auto* menuBar = window->getMenuBarComponent();
    ASSERT_NE (menuBar, nullptr);
    const auto shownNames = [&]
    {
        juce::StringArray names;
        // Each item of the bar tells its name to the accessibility clients.
        for (auto* item : menuBar->getChildren())
            if (auto* handler = item->getAccessibilityHandler())
                names.add (handler->getTitle());
        return names;
    };
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (shownNames().contains (VUtility::VgetEnglishCaptionText (2))) << shownNames().joinIntoString ("|");

    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    dialogs.launcher.VcloseDialog (0); // the region
    auto* languageDialog = VConsoleLanguageSetupDialog::VgetExistingInstance();
    ASSERT_NE (languageDialog, nullptr);
    languageDialog->VselectChoice (1);
    languageDialog->VgetOkButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the click and the menu bar's update are asynchronous

    ASSERT_EQ (VSystemSettings::get().language, 1);
    EXPECT_EQ (shownNames()[0], VUtility::VgetCaptionTextDirect (2, 1));
    EXPECT_FALSE (shownNames().contains (VUtility::VgetEnglishCaptionText (2)));
}
