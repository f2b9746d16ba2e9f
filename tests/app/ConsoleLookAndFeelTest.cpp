// The main component's look-and-feels: the application's own is the desktop's
// default from the constructor on (so the first-run dialogs draw with it), and the
// destructor hands JUCE its own default back before the look-and-feels go, after the
// chosen font has been saved. Fonts are scripted; no window opens.
#include "app/Console.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "core/VSystemSettings.h"
#include "support/VScriptedFonts.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/widgets/VLookAndFeel.h"
#include "ui/widgets/VLookAndFeels.h"

#include <gtest/gtest.h>

namespace
{
/** Records which look-and-feel was JUCE's default when each dialog was launched. */
struct LookAndFeelAtLaunch final : public VModalDialogLauncher
{
    void VlaunchDialog (const Launch& launch) override
    {
        titles.add (launch.title);
        // Taken at launch time, because the default changes again when the Console is destroyed.
        // Entry i here belongs to title i, as both lists grow together.
        defaults.push_back (&juce::LookAndFeel::getDefaultLookAndFeel());
    }

    // No dialog is ever opened here, so there is none to end.
    bool VendDialog (juce::Component&, int) override { return false; }

    juce::StringArray titles;
    std::vector<juce::LookAndFeel*> defaults;
};

class ConsoleLookAndFeel : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        auto own = std::make_unique<LookAndFeelAtLaunch>();
        // Ownership moves to the installed launcher on the next line; this raw pointer is how the
        // tests still read the records. It must not be used once TearDown has put the previous
        // launcher back.
        launcher = own.get();
        previousLauncher = VModalDialogLauncher::Vinstall (std::move (own));
    }

    void TearDown() override
    {
        VModalDialogLauncher::Vinstall (std::move (previousLauncher));
        VdeleteAllDialogs();
        {
            // Declared before the look-and-feel, so the scripted list is in place while that is
            // built and until it is destroyed.
            VScriptedFonts none ({});
            VLookAndFeel reset; // the shared heights back at level 1 for later tests
        }
        VTempDataFolder::TearDown();
    }

    // Options that keep the Console passive: starting the timer and asking to quit do nothing, and
    // the list of adapter addresses is empty.
    static Console::Options quietOptions()
    {
        return Console::Options()
            .withStartTimer ([] (int) {})
            .withRequestQuit ([] {})
            .withAdapterAddresses ([] { return juce::Array<juce::MACAddress>(); });
    }

    LookAndFeelAtLaunch* launcher = nullptr;
    std::unique_ptr<VModalDialogLauncher> previousLauncher;
    VScriptedPromptService::Guard prompts;
};
} // namespace

TEST_F (ConsoleLookAndFeel, FirstRunDialogsDrawWithTheApplicationLookAndFeelAndExitRestoresJucesOwn)
{
    // Must stand before the Console, whose constructor already picks a font, and outlive it.
    VScriptedFonts fonts ({ "DejaVu Sans", "Arial" });
    auto* jucesOwn = &juce::LookAndFeel::getDefaultLookAndFeel();
    // A default left behind by an earlier test would make the comparison after the Console's end
    // meaningless.
    ASSERT_EQ (dynamic_cast<VLookAndFeel*> (jucesOwn), nullptr);

    {
        // The inner block ends the Console before the checks below, which look at what its
        // destructor restored and saved.
        Console console (quietOptions());

        auto* own = VLookAndFeels::VgetLookAndFeel();
        ASSERT_NE (own, nullptr);
        // Exactly one launch is asserted first, so that index 0 below exists.
        ASSERT_EQ (launcher->titles, juce::StringArray ({ "Region Setup" }));
        EXPECT_EQ (launcher->defaults[0], own);
        EXPECT_EQ (&console.getLookAndFeel(), own);
        // With no stored choice Arial wins, although it is second in the scripted list.
        EXPECT_EQ (own->VgetDefaultFontName(), "Arial");
        // Level 2, as the saved file shows below: 15 * 0.9 = 13.5.
        EXPECT_FLOAT_EQ (gUIFontHeight15, 13.5f);
        EXPECT_NE (VLookAndFeels::VgetQuenbyLargeLabelLookAndFeel(), nullptr);
    }

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), jucesOwn);
    EXPECT_EQ (VLookAndFeels::VgetLookAndFeel(), nullptr);
    EXPECT_EQ (VLookAndFeels::VgetQuenbyLookAndFeel(), nullptr);

    auto xml = juce::parseXML (VSystemSettings::get().VgetSettingsFile());
    ASSERT_NE (xml, nullptr);
    auto* element = xml->getChildByName ("SYSTEM_SETTINGS");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("SELECTED_FONT_0"), "Arial");
    EXPECT_EQ (element->getStringAttribute ("FONT_SIZE_0"), "2");
}

TEST_F (ConsoleLookAndFeel, LaterRunAppliesTheStoredFontAndLevel)
{
    auto& settings = VSystemSettings::get();
    VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
    settings.selectedFont[0] = "DejaVu Sans";
    settings.fontSizeLevel[0] = 0;
    ASSERT_TRUE (settings.VsaveSettings());
    // Drops the settings in memory, so the Console has to take font and level from the saved file.
    VSystemSettings::VresetForTests();

    VScriptedFonts fonts ({ "DejaVu Sans", "Arial" });
    {
        Console console (quietOptions());
        EXPECT_TRUE (launcher->titles.isEmpty());
        auto* own = VLookAndFeels::VgetLookAndFeel();
        ASSERT_NE (own, nullptr);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), own);
        // Arial is available too, so this name can only come from the stored choice.
        EXPECT_EQ (own->VgetDefaultFontName(), "DejaVu Sans");
        EXPECT_EQ (own->VgetFontSizeLevel(), 0);
        // Level 0 enlarges: 30 * 1.3 = 39.
        EXPECT_FLOAT_EQ (gUIFontHeight30, 39.0f);
    }
    EXPECT_EQ (dynamic_cast<VLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
