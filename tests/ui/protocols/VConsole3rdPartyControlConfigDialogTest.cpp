// The name form of a control's published DSP parameter, over the project of
// `V3rdPartyControlTest`: what typing, Return, Escape, "Ok" and "Cancel" do to the
// field and to the device's configurations.
#include "ui/protocols/V3rdPartyControlTestSupport.h"

#include "ui/protocols/VConsole3rdPartyControlConfigDialog.h"
#include "ui/protocols/VConsole3rdPartyControlConfigScreen.h"
#include "ui/widgets/VInputBoxTestSupport.h"

using namespace VInputBoxTest;

namespace
{
const juce::String configLongName32 = juce::String::repeatedString ("n", 32);
} // namespace

class V3rdPartyControlConfigTest : public V3rdPartyControlTest
{
protected:
    /** Opens the dialog for the control as its view does. */
    VConsole3rdPartyControlConfigScreen& open (VControlBaseComponent* control)
    {
        VConsole3rdPartyControlConfigDialog::VopenForControl (control);
        return dialog().VgetScreen();
    }

    static VConsole3rdPartyControlConfigDialog& dialog() { return *VConsole3rdPartyControlConfigDialog::VgetInstance(); }

    /** The newest launch of the dialog, or null. */
    const VScriptedDialogLauncher::Record* launch() const
    {
        auto& launches = launcher.launcher.launches;
        return launches.empty() ? nullptr : &launches.back();
    }

    bool isOpen() const { return launch() != nullptr && launch()->open; }

    /** Replaces the field's text in one change, as a paste over a selection does. */
    static void replaceName (VConsole3rdPartyControlConfigScreen& screen, const juce::String& text)
    {
        screen.VgetNameEditor().selectAll();
        paste (screen.VgetNameEditor(), text);
    }
};

TEST_F (V3rdPartyControlConfigTest, OpeningShowsTheNameAndWhatAThirdPartyControllerSees)
{
    configure (*alpha, *alphaMain, key (3, 0, 0, gainParameter), "MainGain");
    auto* gain = bind (*alpha, *alphaMain, 3, 0, 0, gainParameter, 0, "MAX=\"100\"");
    auto* mute = bind (*alpha, *alphaMain, 3, noChannel, 0, muteParameter);
    auto* meter = bind (*alpha, *alphaMain, 1, 0, 0, meterParameter);

    auto& screen = open (gain);
    ASSERT_NE (launch(), nullptr);
    EXPECT_EQ (launch()->title, "3rd Party Control Configuration");
    EXPECT_EQ (launch()->dialogID, VConsole3rdPartyControlConfigDialog::changeDialogID) << "the parameter has a name";
    EXPECT_TRUE (launch()->resizable);
    EXPECT_TRUE (launch()->escapeKeyCloses);
    EXPECT_EQ (screen.VgetCurrentName(), "MainGain");
    EXPECT_EQ (screen.VgetNameEditor().getText(), "MainGain");
    EXPECT_EQ (screen.getHeight(), VConsole3rdPartyControlConfigScreen::informationSectionTop + 250);

    using Row = VConsole3rdPartyControlConfigScreen::InformationRow;
    // The control's own maximum (100) lies inside the parameter's (120) and wins; the
    // minimum is the parameter's.
    const struct
    {
        VControlBaseComponent* control;
        const char* rows[8];
    } cases[] = {
        { gain, { "Number", "Read and Write", nullptr, nullptr, "100", "-800", "No", "Yes" } },
        { mute, { "Boolean", "Read and Write", "On", "Off", "1", "0", "Yes", "No" } },
        { meter, { "Number", "Read Only", nullptr, nullptr, nullptr, nullptr, "No", "No" } },
    };
    for (const auto& c : cases)
    {
        screen.VsetControlObject (c.control);
        for (int row = 0; row < VConsole3rdPartyControlConfigScreen::numInformationRows; ++row)
            if (c.rows[row] != nullptr)
                EXPECT_EQ (screen.VgetInformationText ((Row) row), c.rows[row]) << "row " << row;
    }
    screen.VsetControlObject (gain);
    EXPECT_EQ (screen.VgetInformationText (Row::controlMaxRow), gain->VgetValueText (100));
    EXPECT_EQ (screen.VgetInformationText (Row::controlMinRow), gain->VgetValueText (-800));

    // Without a control every field is empty.
    screen.VsetControlObject (nullptr);
    EXPECT_EQ (screen.VgetNameEditor().getText(), "");
    EXPECT_EQ (screen.VgetInformationText (Row::dataTypeRow), "");
    EXPECT_FALSE (screen.VapplyName());

    // A parameter without a name opens the dialog to create one.
    VConsole3rdPartyControlConfigDialog::VopenForControl (mute);
    EXPECT_EQ (launch()->dialogID, VConsole3rdPartyControlConfigDialog::createDialogID);
    EXPECT_TRUE (alertTexts().isEmpty());
}

TEST_F (V3rdPartyControlConfigTest, TypingRefusesForbiddenCharactersAndLongNamesAtOnce)
{
    configure (*alpha, *alphaMain, key (3, 0, 0, gainParameter), "MainGain");
    auto& screen = open (bind (*alpha, *alphaMain, 3, 0, 0, gainParameter));
    auto& field = screen.VgetNameEditor();

    const struct
    {
        const char* typed;
        const char* warning; // null: accepted as typed
    } cases[] = {
        { " ", "Name not valid. Cannot contain invalid char :  " },
        { "=", "Name not valid. Cannot contain invalid char : =" },
        { "\"", "Name not valid. Cannot contain invalid char : \"" },
        { "x", nullptr },
    };
    for (const auto& c : cases)
    {
        prompts.service.prompts.clear();
        field.setText ("MainGain", false);
        field.moveCaretToEnd();
        if (c.warning != nullptr)
            prompts.service.VqueueAlertAnswer (0);
        type (field, c.typed);
        if (c.warning != nullptr)
        {
            EXPECT_EQ (alertTexts(), juce::StringArray (c.warning)) << c.typed;
            EXPECT_EQ (field.getText(), "MainGain") << "the previous name comes back";
        }
        else
        {
            EXPECT_TRUE (alertTexts().isEmpty());
            EXPECT_EQ (field.getText(), "MainGainx");
        }
    }

    // 32 characters stay; a 33rd brings the warning and the name the parameter has.
    prompts.service.prompts.clear();
    replaceName (screen, configLongName32);
    EXPECT_TRUE (alertTexts().isEmpty());
    EXPECT_EQ (field.getText(), configLongName32);
    prompts.service.VqueueAlertAnswer (0);
    field.moveCaretToEnd();
    type (field, "n");
    EXPECT_EQ (alertTexts(), juce::StringArray (message (280)));
    EXPECT_EQ (field.getText(), "MainGain");

    // Escape also brings the present name back.
    replaceName (screen, "Other");
    pressEscape (field);
    EXPECT_EQ (field.getText(), "MainGain");
    EXPECT_EQ (nameOf (*alphaMain, key (3, 0, 0, gainParameter)), "MainGain") << "typing changes nothing in the model";
}

TEST_F (V3rdPartyControlConfigTest, OkAndCancelApplyOrKeepTheName)
{
    const auto gainKey = key (3, 0, 0, gainParameter);
    configure (*alpha, *alphaMain, gainKey, "MainGain");
    auto* control = bind (*alpha, *alphaMain, 3, 0, 0, gainParameter);

    // "Ok" with the name as it is: nothing to do, the dialog stays open.
    auto& screen = open (control);
    click (dialog().VgetOkButton());
    EXPECT_TRUE (isOpen());
    EXPECT_TRUE (catcher.results.empty());

    // "Cancel" closes with 0 and keeps the model, whatever the field shows.
    replaceName (screen, "Changed");
    click (dialog().VgetCancelButton());
    EXPECT_FALSE (isOpen());
    EXPECT_EQ (nameOf (*alphaMain, gainKey), "MainGain");

    // A new name through "Ok": renamed, closed with 1.
    open (control);
    replaceName (screen, "Renamed");
    click (dialog().VgetOkButton());
    EXPECT_FALSE (isOpen());
    EXPECT_EQ (nameOf (*alphaMain, gainKey), "Renamed");
    EXPECT_EQ (control->VgetParameter3rdPartyName(), "Renamed");

    // A cleared name through "Ok": the configuration goes, the dialog closes.
    open (control);
    replaceName (screen, "");
    click (dialog().VgetOkButton());
    EXPECT_FALSE (isOpen());
    EXPECT_FALSE (alphaMain->VhasThirdPartyConfig (gainKey));
    EXPECT_EQ (screen.VgetCurrentName(), "");

    // And a name given to a parameter without one adds a configuration.
    open (control);
    replaceName (screen, "Fresh");
    click (dialog().VgetOkButton());
    EXPECT_EQ (nameOf (*alphaMain, gainKey), "Fresh");
    EXPECT_TRUE (alertTexts().isEmpty());
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 3, 0 }, { 3, 1 }, { 3, 1 }, { 2, 1 } }));
}

TEST_F (V3rdPartyControlConfigTest, ReturnAppliesAFreeNameAndRefusesOneTheDeviceHolds)
{
    configure (*alpha, *alphaMain, key (3, 0, 0, gainParameter), "Left");
    configure (*alpha, *alphaMain, key (3, 1, 0, gainParameter), "Right");
    configure (*beta, *betaMain, key (3, 0, 0, gainParameter), "Elsewhere");
    auto* left = bind (*alpha, *alphaMain, 3, 0, 0, gainParameter);
    auto& screen = open (left);
    auto& field = screen.VgetNameEditor();

    // The name another configuration of the same device holds.
    replaceName (screen, "Right");
    prompts.service.VqueueAlertAnswer (0);
    pressReturn (field);
    EXPECT_EQ (alertTexts(), juce::StringArray (message (155)));
    EXPECT_EQ (field.getText(), "Left");
    EXPECT_TRUE (isOpen());

    // Return on the present name does nothing.
    pressReturn (field);
    EXPECT_TRUE (isOpen());
    EXPECT_EQ (alertTexts().size(), 1);

    // A name only another device uses is free here: applied, and the dialog closes.
    replaceName (screen, "Elsewhere");
    pressReturn (field);
    EXPECT_FALSE (isOpen());
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 3, 1 } }));
    EXPECT_EQ (nameOf (*alphaMain, key (3, 0, 0, gainParameter)), "Elsewhere");
    EXPECT_EQ (nameOf (*betaMain, key (3, 0, 0, gainParameter)), "Elsewhere");
    EXPECT_EQ (alertTexts().size(), 1);

    // "Ok" with a taken name: the device refuses it.
    open (left);
    replaceName (screen, "Right");
    prompts.service.VqueueAlertAnswer (0);
    click (dialog().VgetOkButton());
    EXPECT_EQ (alertTexts()[1], message (152));
    EXPECT_EQ (field.getText(), "Elsewhere");
    EXPECT_TRUE (isOpen());
}

TEST_F (V3rdPartyControlConfigTest, AddingStopsAtTheDeviceLimitOfTheParametersDSPType)
{
    // 100 configurations on Alpha, none of them for channel 0's gain.
    for (int n = 0; n < 100; ++n)
        configure (*alpha, *alphaMain, key (3, (uint8_t) (10 + n), 0, gainParameter), "n" + juce::String (n));

    const struct
    {
        int dspType;
        bool refused;
    } cases[] = { { 0, true }, { 1, false } };
    for (const auto& c : cases)
    {
        prompts.service.prompts.clear();
        auto* control = bind (*alpha, *alphaMain, 3, 0, 0, gainParameter, c.dspType);
        auto& screen = open (control);
        replaceName (screen, "Extra" + juce::String (c.dspType));
        if (c.refused)
            prompts.service.VqueueAlertAnswer (0);
        click (dialog().VgetOkButton());
        if (c.refused)
        {
            ASSERT_EQ (alertTexts().size(), 1);
            EXPECT_TRUE (alertTexts()[0].startsWith ("Cannot add 3rd Party Control Objects."));
            EXPECT_TRUE (alertTexts()[0].endsWith (": 100")) << alertTexts()[0];
            EXPECT_EQ (screen.VgetNameEditor().getText(), "");
            EXPECT_FALSE (alphaMain->VhasThirdPartyConfig (key (3, 0, 0, gainParameter)));
            launcher.launcher.VcloseDialog (0);
        }
        else
        {
            EXPECT_TRUE (alertTexts().isEmpty()) << "a parameter of another DSP type may take up to 1000";
            EXPECT_EQ (nameOf (*alphaMain, key (3, 0, 0, gainParameter)), "Extra1");
        }
    }
}

TEST_F (V3rdPartyControlConfigTest, AControlNotBoundToAModuleCannotBeNamed)
{
    auto* loose = bind (*alpha, *alphaMain, 3, 0, 0, gainParameter);
    loose->VdetachDSPModuleObject();
    auto& screen = open (loose);
    replaceName (screen, "Loose");

    prompts.service.VqueueAlertAnswer (0);
    pressReturn (screen.VgetNameEditor());
    EXPECT_EQ (screen.VgetNameEditor().getText(), "");
    replaceName (screen, "Loose");
    prompts.service.VqueueAlertAnswer (0);
    click (dialog().VgetOkButton());
    EXPECT_EQ (alertTexts(), juce::StringArray (message (155), message (152)));
    EXPECT_TRUE (isOpen());
    EXPECT_FALSE (alphaMain->VhasThirdPartyConfigs());
}

TEST_F (V3rdPartyControlConfigTest, TheScreenForgetsADeletedControl)
{
    auto* control = bind (*alpha, *alphaMain, 3, 0, 0, gainParameter);
    auto& screen = open (control);
    launcher.launcher.VcloseDialog (0);
    controls.removeObject (control);
    EXPECT_EQ (screen.VgetControl(), nullptr);
    EXPECT_FALSE (screen.VapplyName());
}
