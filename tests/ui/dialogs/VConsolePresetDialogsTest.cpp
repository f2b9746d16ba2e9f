// The preset manager, the new-preset dialog and the preset details, over a project
// with two first-line DSP devices whose modules hold preset values.
#include "model/devices/VMarwenDSPDeviceSupport.h"

#include "ui/dialogs/VModalDialogLauncher.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "compiler/modules/VDSPValue.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleNewPresetDialog.h"
#include "ui/dialogs/VConsolePresetDetailDialog.h"
#include "ui/dialogs/VConsolePresetDetailScreen.h"
#include "ui/dialogs/VConsolePresetManagerDialog.h"
#include "ui/dialogs/VConsolePresetManagerScreen.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/widgets/VScrollWindow.h"

#include <gtest/gtest.h>
#include <vector>

/** Every modal-dialog result, in order. */
struct PresetResultCatcher : VModalDialogResultListener
{
    // TearDown has already unregistered the fixture's catcher by the time this runs, so removing a
    // listener that is no longer registered has to be harmless.
    ~PresetResultCatcher() override { VremoveModalDialogResultListener (this); }
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};

namespace
{
// Factory rows that build DSP compilable modules; the fixture gives them definitions.
constexpr int32_t presetTestGainType = 5;
// Must differ from the gain type, because each type number carries its own module definition in
// SetUp.
constexpr int32_t presetTestMixType = 8;

// The click is posted and not run at once, so the message loop has to turn before the handler's
// effects can be checked. A prompt answer must be queued before this call, since the prompt
// appears inside it.
void clickPresetButton (juce::Button& button)
{
    button.triggerClick();
    VTestEnvironment::VrunMessageLoop (20);
}

// Creates a project without a parent and hands it to the caller, or returns null when the created
// object is not a project.
std::unique_ptr<VProjectContainer> newPresetTestProject()
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (object.get());
    if (project == nullptr)
        return {};
    // Given up only after the cast has succeeded. On the early return above, the first pointer
    // still owns the object and frees it.
    object.release();
    return std::unique_ptr<VProjectContainer> (project);
}

/** "device|module|in|band|parameter|value" per row of the details table. */
juce::StringArray presetDetailTable (const VConsolePresetDetailScreen& screen)
{
    juce::StringArray table;
    for (int row = 0; row < screen.VgetRows().size(); ++row)
    {
        juce::StringArray cells;
        // Relies on the column ids being consecutive from the device column to the value column,
        // so each row gives six cells.
        for (int column = VConsolePresetDetailScreen::deviceColumn; column <= VConsolePresetDetailScreen::valueColumn; ++column)
            cells.add (screen.VgetCellText (row, column));
        table.add (cells.joinIntoString ("|"));
    }
    return table;
}
} // namespace

// Builds one project for every test: device Alpha with a two-channel gain module and a mixer,
// device Beta with a one-channel gain module, and the presets Day, Noon and Evening. The stored
// values are chosen so that each one tells where it came from.
class PresetDialogsTest : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        // Two kinds of parameter: Gain has a value for each input channel, Mute one value for the
        // whole module.
        defineModule (presetTestGainType, "PGain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
                      "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>"
                      "<DSP_PARAMETER ID=\"2\" NAME=\"Mute\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\"/>");
        // Send has a value for each channel and band, which gives the details table rows with a
        // band number.
        defineModule (presetTestMixType, "PMix", "<IO G_1_T_0_IN=\"1\" G_2_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"/>"
                      "<DSP_PARAMETER ID=\"1\" NAME=\"Send\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL_AUX\" DEFAULT=\"7\"/>",
                      "IS_USE_AUX=\"TRUE\"");

        project = newPresetTestProject();
        ASSERT_NE (project, nullptr);
        project->VsetName ("Demo");
        // Both devices get the project as parent. The fixture keeps plain pointers to them and
        // deletes only the project.
        alpha = VnewDevice (VTestDSPDevices::dsp, project.get());
        beta = VnewDevice (VTestDSPDevices::dsp, project.get());
        ASSERT_NE (alpha, nullptr);
        ASSERT_NE (beta, nullptr);
        alpha->VsetName ("Alpha");
        beta->VsetName ("Beta");
        // The last argument is the number of input groups, so Alpha's gain module has channels 0
        // and 1 and Beta's has channel 0 alone.
        alphaMain = addModule (*alpha, presetTestGainType, "Main", 2);
        alphaMix = addModule (*alpha, presetTestMixType, "Mix", 1);
        betaMain = addModule (*beta, presetTestGainType, "Main", 1);
        ASSERT_TRUE (alphaMain != nullptr && alphaMix != nullptr && betaMain != nullptr);

        presets = project->VgetPresetContainer();
        ASSERT_NE (presets, nullptr);
        // The last argument is the no-mute flag. Evening is the one preset with it off, so its row
        // can be told from the others by the toggle.
        ASSERT_TRUE (presets->VaddProjectPresetData (0, "Day", true));
        ASSERT_TRUE (presets->VaddProjectPresetData (1, "Noon", true));
        ASSERT_TRUE (presets->VaddProjectPresetData (2, "Evening", false));
        // The tens digit names the module and channel and the last digit the preset: 21 is Alpha's
        // channel 1 in preset 1, and 32 is Beta in preset 2. A value copied from the wrong place
        // is therefore visible at once.
        for (int p : { 0, 1, 2 })
        {
            const auto index = (uint16_t) p;
            ASSERT_TRUE (alphaMain->VsetPresetValueByAddress (index, 3, 0, 0, 1, 10 + p));
            ASSERT_TRUE (alphaMain->VsetPresetValueByAddress (index, 3, 1, 0, 1, 20 + p));
            // Channel 255 is the address of a value that belongs to the module and not to one
            // input channel.
            ASSERT_TRUE (alphaMain->VsetPresetValueByAddress (index, 3, 255, 0, 2, 1));
            ASSERT_TRUE (betaMain->VsetPresetValueByAddress (index, 3, 0, 0, 1, 30 + p));
        }
        // Only preset 1 gets a mixer value, on band index 1. This is why its details have five
        // rows and those of preset 2 have four.
        ASSERT_TRUE (alphaMix->VsetPresetValueByAddress (1, 3, 0, 1, 1, 44));
        // Building the project may mark it as modified, so the flag is cleared last for the tests
        // that watch it.
        project->VsetModified (false);

        VaddModalDialogResultListener (&catcher);
    }

    // The catcher leaves first, then the dialogs, whose screens may still point at the project and
    // its presets, then the project itself. The base class comes last because its setup ran first.
    void TearDown() override
    {
        VremoveModalDialogResultListener (&catcher);
        VdeleteAllDialogs();
        project.reset();
        VMarwenDSPDeviceTest::TearDown();
    }

    // Adds a module to the device's schematic, ready to hold preset values, and returns null when
    // the schematic or the module can't be had. SetUp checks the three results together.
    static VDSPCompilableComponent* addModule (VMarwenDSPDevice& device, int32_t type, const juce::String& name, int channels)
    {
        auto* schematic = device.VgetSchematic();
        if (schematic == nullptr)
            return nullptr;
        auto* module = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (type, schematic, nullptr));
        if (module == nullptr)
            return nullptr;
        module->VsetName (name);
        module->VsetInputGroupCount (channels);
        module->VsetOutputGroupCount (1);
        // The group counts are set before the points and the value list are rebuilt, and the
        // module joins the schematic only when it is complete.
        module->VreConstructIOPointsFromDefinition();
        module->vreGenerateCurrentValueList (false, false, 0, 0);
        schematic->VaddChild (module);
        return module;
    }

    // Reads a stored value on band 0 and gives -1 when the module lacks the preset or the value.
    // The fixture stores no negative number, so -1 can't be mistaken for a value.
    static int presetValue (VDSPCompilableComponent& module, int preset, uint8_t channel, uint8_t parameter)
    {
        juce::var value;
        auto* stored = module.VgetPreset ((uint16_t) preset);
        // The preset pointer is tested before it is used, since a module holds presets only for
        // numbers that were given values.
        if (stored == nullptr || ! stored->VgetValue (VDSPValue::VmakeKey (3, channel, 0, parameter), value))
            return -1;
        return (int) value;
    }

    // Opens the manager in the way the program does, through the launcher, so the launch is
    // recorded and the screen is bound to the project before a test touches its rows.
    VConsolePresetManagerScreen& openManager()
    {
        VConsolePresetManagerDialog::VopenForProject (project.get());
        return VConsolePresetManagerDialog::VgetInstance()->VgetScreen();
    }

    VScriptedPromptService& promptService() { return prompts.service; }

    juce::StringArray promptTexts() const
    {
        juce::StringArray texts;
        for (const auto& prompt : prompts.service.prompts)
            texts.add (prompt.text);
        return texts;
    }

    // The launcher and prompt guards are members, so they stay in place through TearDown, when the
    // dialogs are deleted.
    VScriptedDialogLauncher::Guard dialogs;
    VScriptedPromptService::Guard prompts;
    PresetResultCatcher catcher;
    std::unique_ptr<VProjectContainer> project;
    // These pointers refer to objects inside the project and are valid until TearDown resets it.
    VProjectPresetContainer* presets = nullptr;
    VMarwenDSPDevice* alpha = nullptr;
    VMarwenDSPDevice* beta = nullptr;
    VDSPCompilableComponent* alphaMain = nullptr;
    VDSPCompilableComponent* alphaMix = nullptr;
    VDSPCompilableComponent* betaMain = nullptr;
};

//==============================================================================
// Preset details

TEST_F (PresetDialogsTest, DetailsListEveryDevicesValuesWithNamesOnlyWhereTheyChange)
{
    auto& screen = VConsolePresetDetailDialog::VgetInstance()->VgetScreen();
    screen.VshowPresetValues (project.get(), 1);
    EXPECT_EQ (screen.VgetProject(), project.get());
    // Input channel 0 shows 1; the module-wide Mute has no input channel (255) and
    // only the mixer has bands. Beta's module has Alpha's module name: a new device
    // shows both names again.
    EXPECT_EQ (presetDetailTable (screen), juce::StringArray ({ "Alpha|Main|1|N/A|Gain|11",
                                                                "||2|N/A|Gain|21",
                                                                "||N/A|N/A|Mute|1",
                                                                "|Mix|1|2|Send|44",
                                                                "Beta|Main|1|N/A|Gain|31" }));
    EXPECT_EQ (screen.getNumRows(), 5);
    EXPECT_EQ (screen.VgetTable().getNumRows(), 5);

    // A refill replaces the rows; a number no module holds, a number beyond the
    // presets and no project give an empty table.
    screen.VshowPresetValues (project.get(), 2);
    // The value 12 is base 10 for Alpha's channel 0 plus preset 2.
    EXPECT_EQ (presetDetailTable (screen)[0], "Alpha|Main|1|N/A|Gain|12");
    // One row fewer than preset 1, because the mixer has no value for this preset.
    EXPECT_EQ (screen.getNumRows(), 4);
    for (int number : { 7, 200, -1 })
    {
        screen.VshowPresetValues (project.get(), number);
        EXPECT_EQ (screen.getNumRows(), 0) << number;
    }
    screen.VshowPresetValues (nullptr, 1);
    EXPECT_EQ (screen.getNumRows(), 0);
    // Asking for a cell of a row that does not exist gives an empty text.
    EXPECT_EQ (screen.VgetCellText (0, VConsolePresetDetailScreen::deviceColumn), "");
}

TEST_F (PresetDialogsTest, DetailsPaintingLogsBadCellsAndShadesOddRows)
{
    auto& screen = VConsolePresetDetailDialog::VgetInstance()->VgetScreen();
    screen.VshowPresetValues (project.get(), 1);
    // Clears what the setup logged, so the error list below holds paint errors alone.
    log->Vclear();

    // Paints one cell on a fully transparent image and reports whether any pixel was touched,
    // which shows that a refused cell leaves the image as it was.
    auto paintsSomething = [&screen] (int row, int column)
    {
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        {
            // The graphics context lives in its own block, so its drawing is finished before the
            // pixels are read.
            juce::Graphics g (image);
            screen.paintCell (g, row, column, 100, 20, false);
        }
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;
        return false;
    };
    EXPECT_TRUE (paintsSomething (0, VConsolePresetDetailScreen::valueColumn));
    EXPECT_TRUE (log->VgetErrors().isEmpty());
    // Preset 1 has rows 0 to 4, so 5 is the first row past the end.
    EXPECT_FALSE (paintsSomething (5, VConsolePresetDetailScreen::deviceColumn));
    EXPECT_FALSE (paintsSomething (-1, VConsolePresetDetailScreen::deviceColumn));
    EXPECT_FALSE (paintsSomething (0, 7));
    // One error for each refused call and in call order: two for the rows 5 and -1, then one for
    // the unknown column.
    EXPECT_EQ (log->VgetErrors(), juce::StringArray ({ "VConsolePresetDetailScreen::paintCell: Invalid row number",
                                                       "VConsolePresetDetailScreen::paintCell: Invalid row number",
                                                       "VConsolePresetDetailScreen::paintCell: Invalid Column ID" }));

    // Row 3 is odd and selected, and the selection colour wins over the shade for odd rows.
    EXPECT_EQ (VConsolePresetDetailScreen::VgetRowBackground (3, true), juce::Colour (0xffadd8e6));
    EXPECT_EQ (VConsolePresetDetailScreen::VgetRowBackground (1, false), juce::Colour (0xffeeeeee));
    EXPECT_TRUE (VConsolePresetDetailScreen::VgetRowBackground (2, false).isTransparent());
}

TEST_F (PresetDialogsTest, DetailsDialogKeepsTheScreenAtLeast680WideAndOkEndsWithOne)
{
    auto* dialog = VConsolePresetDetailDialog::VgetInstance();
    auto& screen = dialog->VgetScreen();
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 760, 580));
    EXPECT_EQ (dialog->VgetOkButton().getButtonText(), "Ok");
    auto& header = screen.VgetTable().getHeader();
    // The argument asks for visible columns only, so a hidden column would make this fail.
    EXPECT_EQ (header.getNumColumns (true), 6);
    EXPECT_EQ (header.getColumnName (VConsolePresetDetailScreen::deviceColumn), "Device");
    EXPECT_EQ (header.getColumnName (VConsolePresetDetailScreen::channelColumn), "Ch./Band");
    EXPECT_EQ (header.getColumnName (VConsolePresetDetailScreen::valueColumn), "Value");
    EXPECT_EQ (header.getColumnWidth (VConsolePresetDetailScreen::inputChannelColumn), 60);

    struct Case { int dialogWidth, screenWidth; };
    // The screen is 24 narrower than the dialog but at least 680 wide: 703 would give 679 and is
    // raised to 680, 704 gives exactly 680, and 900 gives 876.
    for (const auto c : { Case { 703, 680 }, Case { 500, 680 }, Case { 704, 680 }, Case { 900, 876 } })
    {
        dialog->setSize (c.dialogWidth, 500);
        EXPECT_EQ (screen.getWidth(), c.screenWidth) << c.dialogWidth;
        EXPECT_EQ (screen.getHeight(), VConsolePresetDetailScreen::screenHeight);
        EXPECT_EQ (screen.VgetTable().getWidth(), c.screenWidth - 20);
        // At height 500 the scroll window ends at 446 and the button starts at 461, so the two
        // don't overlap.
        EXPECT_EQ (dialog->VgetScrollWindow().getBounds(), juce::Rectangle<int> (0, 0, c.dialogWidth - 4, 446));
        // Centred with integer division: (703 - 74) / 2 is 314, and a width of 900 gives 413.
        EXPECT_EQ (dialog->VgetOkButton().getBounds(), juce::Rectangle<int> ((c.dialogWidth - 74) / 2, 461, 70, 30));
    }

    // The dialog is launched only now, because the layout checks above need no window while a
    // result needs an open dialog to end.
    VlaunchModalDialog (dialog, "Preset Details", true, true, 3);
    clickPresetButton (dialog->VgetOkButton());
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 3, 1 } }));
}

//==============================================================================
// New preset

TEST_F (PresetDialogsTest, NewPresetOffersFreeNumbersUpToTheCountAndProposesTheFirst)
{
    auto* dialog = VConsoleNewPresetDialog::VgetInstance();
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 480, 260));
    auto& box = dialog->VgetNumberBox();

    // Numbers 0, 1, 2 are taken; a preset without a name leaves its number free.
    auto* unnamed = dynamic_cast<VProjectPreset*> (VBaseObject::VcreateObject (VProjectPreset::objectTypeID, presets, nullptr));
    ASSERT_NE (unnamed, nullptr);
    unnamed->VsetPresetNumber (3);
    presets->VaddChild (unnamed);

    dialog->VsetTarget (presets, 200, "Create a New Preset for the Project");
    EXPECT_EQ (dialog->VgetDescriptionLabel().getText(), "Create a New Preset for the Project");
    // The list covers 200 numbers, of which three are taken. Items show the number plus one, so
    // number 3 appears as "4" with id 4.
    EXPECT_EQ (box.getNumItems(), 197);
    EXPECT_EQ (box.getItemText (0), "4");
    EXPECT_EQ (box.getItemId (196), 200);
    EXPECT_EQ (box.getSelectedId(), 4);
    EXPECT_EQ (dialog->VgetNameField().getText(), "Preset 4");

    dialog->VsetTarget (presets, 70, "Seventy");
    // The smaller count cuts the list: 70 numbers less the three taken leaves 67, ending with id
    // 70.
    EXPECT_EQ (box.getNumItems(), 67);
    EXPECT_EQ (box.getItemId (66), 70);

    // Choosing the unnamed preset's number: the list refuses the taken number.
    VlaunchModalDialog (dialog, "Create New Preset", true, true, 1);
    // Id 4 is number 3, which the box offers because the preset holding it has no name. The list
    // still refuses to add it.
    box.setSelectedId (4, juce::dontSendNotification);
    promptService().VqueueAlertAnswer (0);
    clickPresetButton (dialog->VgetOkButton());
    EXPECT_EQ (promptTexts(), juce::StringArray ("Error setting new Preset for the project."));
    // A failed add closes the dialog with -1, unlike a bad choice, which leaves it open for
    // another try.
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 1, -1 } }));

    // A count beyond the list's 200 offers nothing more and takes no number beyond it.
    dialog->VsetTarget (presets, 0xffffffffu, "Huge");
    // The same 197 items as with 200, so the huge count is limited before the box is filled.
    EXPECT_EQ (box.getNumItems(), 197);
    VlaunchModalDialog (dialog, "Create New Preset", true, true, 1);
    // Id 0 is JUCE's value for no selection, so Ok finds no preset number to use.
    box.setSelectedId (0, juce::dontSendNotification);
    promptService().VqueueAlertAnswer (0);
    clickPresetButton (dialog->VgetOkButton());
    EXPECT_EQ (promptTexts()[1], "Invalid Preset Number. Please retry.");
    EXPECT_EQ (catcher.results.size(), 1u) << "the dialog stays open";
}

TEST_F (PresetDialogsTest, NewPresetRefusesBadChoicesAndStaysOpen)
{
    auto* dialog = VConsoleNewPresetDialog::VgetInstance();
    auto& box = dialog->VgetNumberBox();
    auto& name = dialog->VgetNameField();

    // No free number: the box is empty, the proposal "Preset 0", Ok says invalid number.
    dialog->VsetTarget (presets, 2, "Full");
    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (name.getText(), "Preset 0");
    VlaunchModalDialog (dialog, "Create New Preset", true, true, 1);
    promptService().VqueueAlertAnswer (0);
    clickPresetButton (dialog->VgetOkButton());

    // The open dialog gets a new target and is not launched again, so the whole test runs in one
    // window.
    dialog->VsetTarget (presets, 200, "Create");
    name.setText ({});
    promptService().VqueueAlertAnswer (1);
    clickPresetButton (dialog->VgetOkButton());

    // "Noon" already names preset 1.
    name.setText ("Noon");
    promptService().VqueueAlertAnswer (0);
    clickPresetButton (dialog->VgetOkButton());
    EXPECT_EQ (name.getText(), "") << "a duplicate name empties the field";

    EXPECT_EQ (promptTexts(), juce::StringArray ({ "Invalid Preset Number. Please retry.",
                                                   "Preset name cannot be empty. Please retry.",
                                                   "Detected duplicate preset names. Please retry." }));
    for (const auto& prompt : promptService().prompts)
        EXPECT_EQ (prompt.title, "Warning Detected.");
    EXPECT_TRUE (catcher.results.empty());
    // Three refusals later the first launch is still the open one, and the list has gained no
    // preset.
    EXPECT_EQ (dialogs.launcher.VgetOpenDialogs().size(), 1u);
    EXPECT_EQ (presets->VgetPresets().size(), 3);

    // The same name in other letter case is another name.
    name.setText ("NOON");
    clickPresetButton (dialog->VgetOkButton());
    // The result is the preset number 3, not the item id 4. A caller can use it directly as an
    // index.
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 1, 3 } }));
    ASSERT_NE (presets->VgetProjectPreset (3), nullptr);
    EXPECT_EQ (presets->VgetProjectPreset (3)->VgetPresetName(), "NOON");
}

TEST_F (PresetDialogsTest, NewPresetReturnActsAsOkAndTheMuteToggleIsKept)
{
    auto* dialog = VConsoleNewPresetDialog::VgetInstance();
    dialog->VsetTarget (presets, 200, "Create");
    dialog->VgetMuteToggle().setToggleState (true, juce::dontSendNotification);
    // Id 10 is number 9, the value that comes back as the result.
    dialog->VgetNumberBox().setSelectedId (10, juce::dontSendNotification);
    VlaunchModalDialog (dialog, "Create New Preset", true, true, 1);
    dialog->VgetNameField().setText ("Late");
    // Return is sent to the name field itself, so this covers the way from the field to the same
    // handling as Ok.
    dialog->VgetNameField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    VTestEnvironment::VrunMessageLoop (20);

    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 1, 9 } }));
    ASSERT_NE (presets->VgetProjectPreset (9), nullptr);
    EXPECT_EQ (presets->VgetProjectPreset (9)->VgetPresetName(), "Late");
    // The toggle was switched on before the dialog was launched and is stored as the new preset's
    // no-mute flag.
    EXPECT_TRUE (presets->VgetProjectPreset (9)->VisNoMute());

    dialog->VsetTarget (presets, 200, "Again");
    // A new target proposes number and name afresh but leaves the toggle as the user last set it.
    EXPECT_TRUE (dialog->VgetMuteToggle().getToggleState());
    // Number 9 is now taken, but 3 is still the first free one, so the proposal is "Preset 4"
    // again.
    EXPECT_EQ (dialog->VgetNameField().getText(), "Preset 4");
}

TEST_F (PresetDialogsTest, NewPresetCancelAndWindowCloseEndWithMinusOneAndAddNothing)
{
    auto* dialog = VConsoleNewPresetDialog::VgetInstance();
    dialog->VsetTarget (presets, 200, "Create");
    VlaunchModalDialog (dialog, "Create New Preset", true, true, 1);
    // Closing the window must report the same result as Cancel, so that a listener waiting for the
    // dialog is answered either way.
    ASSERT_TRUE (dialogs.launcher.VpressCloseButton());

    dialog->VsetTarget (presets, 200, "Create");
    VlaunchModalDialog (dialog, "Create New Preset", true, true, 1);
    clickPresetButton (dialog->VgetCancelButton());

    // Without a list Ok ends at once.
    dialog->VsetTarget (nullptr, 200, "None");
    VlaunchModalDialog (dialog, "Create New Preset", true, true, 1);
    clickPresetButton (dialog->VgetOkButton());

    // Three launches give three results of -1. A preset number is zero or more, so -1 can't be
    // taken for a new preset.
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 1, -1 }, { 1, -1 }, { 1, -1 } }));
    EXPECT_EQ (presets->VgetPresets().size(), 3);
}

//==============================================================================
// Preset manager

TEST_F (PresetDialogsTest, ManagerOpensOnlyForAProjectAndFillsEveryRow)
{
    // Without a project nothing is launched, and the dialog object isn't created either.
    VConsolePresetManagerDialog::VopenForProject (nullptr);
    EXPECT_TRUE (dialogs.launcher.launches.empty());
    EXPECT_EQ (VConsolePresetManagerDialog::VgetExistingInstance(), nullptr);

    auto& screen = openManager();
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    const auto& launch = dialogs.launcher.launches[0];
    auto* dialog = VConsolePresetManagerDialog::VgetInstance();
    EXPECT_EQ (launch.content, dialog);
    EXPECT_EQ (launch.title, "System Preset Manager");
    EXPECT_FALSE (launch.resizable);
    EXPECT_TRUE (launch.escapeKeyCloses);
    EXPECT_EQ (launch.dialogID, 5);
    EXPECT_EQ (dialog->VgetProject(), project.get());
    EXPECT_EQ (dialog->VgetPresets(), presets);
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 670, 400));
    EXPECT_EQ (dialog->VgetDoneButton().getBounds(), juce::Rectangle<int> (298, 356, 70, 30));
    // The height holds 200 rows of 25 plus 50 for the margins: 200 * 25 + 50 = 5050.
    EXPECT_EQ (screen.getBounds(), juce::Rectangle<int> (0, 0, 650, 5050));

    // Rows count from 0 and labels from 1, so row 2 reads "Preset 3 :".
    auto& evening = screen.VgetRow (2);
    EXPECT_EQ (evening.label.getText(), "Preset 3 :");
    EXPECT_EQ (evening.label.findColour (juce::Label::textColourId), juce::Colours::black);
    EXPECT_EQ (evening.nameField.getText(), "Evening");
    EXPECT_TRUE (evening.nameField.isEnabled());
    // Evening was added with the flag off, and row 0, Day, with it on.
    EXPECT_FALSE (evening.muteToggle.getToggleState());
    EXPECT_TRUE (screen.VgetRow (0).muteToggle.getToggleState());
    for (auto* button : { &evening.detailsButton, &evening.copyButton, &evening.deleteButton })
        EXPECT_TRUE (button->isVisible() && button->isEnabled());

    // The last row has no preset and shows the grey label. Its field starts at 35 + 25 * 199 =
    // 5010, inside the screen's height of 5050.
    auto& last = screen.VgetRow (199);
    EXPECT_EQ (last.label.getText(), "Preset 200 :");
    EXPECT_EQ (last.label.findColour (juce::Label::textColourId), juce::Colour (0xff555555));
    EXPECT_EQ (last.nameField.getBounds(), juce::Rectangle<int> (125, 35 + 25 * 199, 300, 20));
    EXPECT_EQ (last.deleteButton.getBounds(), juce::Rectangle<int> (581, 35 + 25 * 199, 40, 17));

    clickPresetButton (dialog->VgetDoneButton());
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 5, 0 } }));
}

TEST_F (PresetDialogsTest, ManagerRowsFollowTheListAndCopyNeedsAFreeNumber)
{
    // A second project without presets, to see the rows in their empty state.
    auto empty = newPresetTestProject();
    ASSERT_NE (empty, nullptr);
    auto& screen = VConsolePresetManagerDialog::VgetInstance()->VgetScreen();
    screen.VsetProject (empty.get(), empty->VgetPresetContainer());
    for (int i = 0; i < VConsolePresetManagerScreen::numRows; ++i)
    {
        auto& row = screen.VgetRow (i);
        EXPECT_EQ (row.label.findColour (juce::Label::textColourId), juce::Colour (0xff555555)) << i;
        EXPECT_FALSE (row.nameField.isEnabled() || row.muteToggle.isEnabled() || row.muteToggle.getToggleState()) << i;
        // A row that has held no preset hides its buttons. After a delete they stay visible and
        // are only disabled.
        for (auto* button : { &row.detailsButton, &row.copyButton, &row.deleteButton })
            EXPECT_FALSE (button->isVisible() || button->isEnabled()) << i;
    }

    // Fills the numbers 3 to 198, which leaves 199 as the single free one.
    for (int i = 3; i < 199; ++i)
        ASSERT_TRUE (presets->VaddProjectPresetData (i, "P" + juce::String (i), true));
    screen.VsetProject (project.get(), presets);
    EXPECT_TRUE (screen.VgetRow (0).copyButton.isEnabled()) << "number 199 is still free";
    // Row 199 has no preset of its own, so there is nothing to copy although a number is free.
    EXPECT_FALSE (screen.VgetRow (199).copyButton.isEnabled());

    ASSERT_TRUE (presets->VaddProjectPresetData (199, "P199", true));
    // The screen is bound again because the presets were added to the list directly, behind its
    // back. With 200 presets no number is left and copying is off in each row.
    screen.VsetProject (project.get(), presets);
    for (int i = 0; i < VConsolePresetManagerScreen::numRows; ++i)
        EXPECT_FALSE (screen.VgetRow (i).copyButton.isEnabled()) << i;

    // Unbinding with a null list keeps the rows as they were.
    screen.VsetProject (nullptr, nullptr);
    EXPECT_EQ (screen.VgetPresets(), nullptr);
    EXPECT_TRUE (screen.VgetRow (5).nameField.isEnabled());
    // The empty project may go now: the screen was bound to another project above and is bound to
    // none by this point.
    empty.reset();
}

TEST_F (PresetDialogsTest, ManagerNamesAreCheckedBeforeTheyAreStored)
{
    auto& screen = openManager();
    struct Case { int row; const char* text; bool stored; const char* message; };
    // The cases run in order on the same list. "evening" is stored for row 1 while row 2 is
    // "Evening", because names are compared with letter case. Row 200 is one past the last row,
    // 199.
    const Case cases[] = {
        { 1, "Evening", false, "Detected duplicate preset names. Please retry." },
        { 1, "", false, "Preset name cannot be empty. Please retry." },
        { 200, "X", false, "Invalid Preset Number. Please retry." },
        { 1, "evening", true, nullptr },
        { 2, "Evening", true, nullptr },   // its own name again
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + " " + c.text);
        // Each case starts with no prompts and a clear modified flag, so the checks see what this
        // case alone caused.
        promptService().prompts.clear();
        project->VsetModified (false);
        if (c.message != nullptr)
            promptService().VqueueAlertAnswer (0);
        EXPECT_EQ (screen.VsetPresetName (c.row, c.text), c.stored);
        EXPECT_EQ (promptTexts(), c.message != nullptr ? juce::StringArray (c.message) : juce::StringArray());
        // A refused name leaves the project unmodified. A stored one marks it, even when the text
        // is the name the preset already had.
        EXPECT_EQ (project->VisModified(), c.stored);
    }
    EXPECT_EQ (presets->VgetPresetName (1), "evening");
    EXPECT_EQ (presets->VgetPresetName (2), "Evening");

    // Return in a name field commits it.
    auto& day = screen.VgetRow (0);
    day.nameField.setText ("Morning");
    // Return goes through the field's own handler, whereas the cases above call the screen
    // directly.
    day.nameField.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    VTestEnvironment::VrunMessageLoop (20);
    EXPECT_EQ (presets->VgetPresetName (0), "Morning");

    // A name for a number without a preset adds one with mute on.
    promptService().prompts.clear();
    // Number 7 has no preset yet, so storing a name creates one.
    ASSERT_TRUE (screen.VsetPresetName (7, "Night"));
    ASSERT_NE (presets->VgetProjectPreset (7), nullptr);
    EXPECT_EQ (presets->VgetProjectPreset (7)->VgetPresetName(), "Night");
    EXPECT_TRUE (presets->VgetProjectPreset (7)->VisNoMute());
    // The row has to change from empty to usable by itself, since nothing binds the screen again
    // here.
    auto& row = screen.VgetRow (7);
    EXPECT_EQ (row.nameField.getText(), "Night");
    EXPECT_TRUE (row.nameField.isEnabled() && row.muteToggle.getToggleState() && row.muteToggle.isEnabled());
    EXPECT_TRUE (row.deleteButton.isVisible() && row.copyButton.isEnabled());
    EXPECT_EQ (row.label.findColour (juce::Label::textColourId), juce::Colours::black);
    EXPECT_TRUE (promptService().prompts.empty());
}

TEST_F (PresetDialogsTest, ManagerWarningThatTakesTheFocusDoesNotWarnTwice)
{
    // A real warning box runs a modal loop and takes the focus from the field whose
    // Return showed it; that focus loss must not commit the field a second time.
    struct FocusTakingPrompts : VPromptService
    {
        juce::TextEditor* field = nullptr;
        int alerts = 0;
        // Answers the alert as a real box would behave: the field loses the focus while the alert
        // is still open, and the message loop turns before the call returns.
        int vshowAlert (Icon, const juce::String&, const juce::String&, const juce::StringArray&) override
        {
            // The limit ends the recursion. If a focus loss did commit the field again, each alert
            // would raise the next one, and the fifth would stop there with a count that fails the
            // test.
            if (++alerts < 5 && field != nullptr)
            {
                field->focusLost (juce::Component::focusChangedDirectly);
                VTestEnvironment::VrunMessageLoop (20);
            }
            return 0;
        }
        bool vaskForText (const juce::String&, const juce::String&, juce::String&) override { return false; }
        bool vaskForFile (const juce::String&, const juce::File&, const juce::String&, bool, juce::File&) override { return false; }
        bool vchooseFolder (const juce::String&, const juce::File&, juce::File&) override { return false; }
    };

    auto& screen = openManager();
    auto& field = screen.VgetRow (1).nameField;
    // Ownership moves to the prompt service on installation, so a plain pointer is kept to set the
    // field and read the count.
    auto owned = std::make_unique<FocusTakingPrompts>();
    auto* taking = owned.get();
    taking->field = &field;
    auto previous = VPromptService::Vinstall (std::move (owned));
    // An empty name is refused with a warning, which is the alert this test needs.
    field.setText ({});
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    VTestEnvironment::VrunMessageLoop (20);
    // The count is read before the previous service is put back, because that call gives up the
    // temporary one and the plain pointer is dead afterwards.
    const int alerts = taking->alerts;
    VPromptService::Vinstall (std::move (previous));
    EXPECT_EQ (alerts, 1);
    // The refused name leaves the stored one in place.
    EXPECT_EQ (presets->VgetPresetName (1), "Noon");
}

TEST_F (PresetDialogsTest, ManagerDeleteAsksThenRemovesThePresetEverywhere)
{
    auto& screen = openManager();
    ASSERT_TRUE (alphaMain->VhasPreset (2) && betaMain->VhasPreset (2));

    // Answers are button indexes: 0 is Yes and 1 is No.
    promptService().VqueueAlertAnswer (1); // No
    clickPresetButton (screen.VgetRow (2).deleteButton);
    ASSERT_EQ (promptService().prompts.size(), 1u);
    // This refers to an element of the prompt list, which may move when another prompt is added,
    // so it is used only before the second click.
    const auto& question = promptService().prompts[0];
    EXPECT_EQ (question.title, "Please Select");
    EXPECT_EQ (question.buttons, juce::StringArray ({ "Yes", "No" }));
    // The question shows the number counted from 1, so preset 2 appears as (3).
    EXPECT_EQ (question.text, "Do you want to delete preset: (3) - Evening");
    EXPECT_NE (presets->VgetProjectPreset (2), nullptr);
    EXPECT_TRUE (alphaMain->VhasPreset (2));
    EXPECT_FALSE (project->VisModified());

    promptService().VqueueAlertAnswer (0); // Yes
    clickPresetButton (screen.VgetRow (2).deleteButton);
    EXPECT_EQ (presets->VgetProjectPreset (2), nullptr);
    // Deleting has to reach the modules of both devices. Values left behind would turn up in a
    // later preset with the same number.
    EXPECT_FALSE (alphaMain->VhasPreset (2) || betaMain->VhasPreset (2));
    EXPECT_TRUE (alphaMain->VhasPreset (1));
    EXPECT_TRUE (project->VisModified());
    auto& row = screen.VgetRow (2);
    EXPECT_EQ (row.label.findColour (juce::Label::textColourId), juce::Colour (0xff555555));
    EXPECT_EQ (row.nameField.getText(), "");
    EXPECT_FALSE (row.nameField.isEnabled() || row.muteToggle.isEnabled());
    // Unlike the buttons of a row that has been empty from the start, these stay visible.
    for (auto* button : { &row.detailsButton, &row.copyButton, &row.deleteButton })
        EXPECT_TRUE (button->isVisible() && ! button->isEnabled());

    // The emptied, disabled field losing the focus commits nothing (no warning).
    row.nameField.focusLost (juce::Component::focusChangedDirectly);
    VTestEnvironment::VrunMessageLoop (20);
    // Still the two questions from the deletes, one answered No and one Yes.
    EXPECT_EQ (promptService().prompts.size(), 2u);

    // A row without a preset refuses.
    promptService().VqueueAlertAnswer (0);
    EXPECT_FALSE (screen.VdeletePreset (2));
    EXPECT_EQ (promptService().prompts.back().text, "Invalid Preset Number. Please retry.");
}

TEST_F (PresetDialogsTest, ManagerCopyCopiesDeviceValuesIntoTheNewPreset)
{
    auto& screen = openManager();
    auto* newPreset = VConsoleNewPresetDialog::VgetInstance();

    struct Case { int target; bool note; };
    // The note depends on the number as shown, counted from 1: target 70 is preset 71 and brings
    // it, target 69 is preset 70 and doesn't.
    for (const auto c : { Case { 70, true }, Case { 69, false } })
    {
        SCOPED_TRACE (c.target);
        promptService().prompts.clear();
        project->VsetModified (false);
        clickPresetButton (screen.VgetRow (1).copyButton);
        EXPECT_EQ (screen.VgetCopySource(), 1);
        // The screen listens for the dialog's result only while a copy is running.
        EXPECT_TRUE (VisModalDialogResultListener (&screen));
        const auto& launch = dialogs.launcher.launches.back();
        EXPECT_EQ (launch.content, newPreset);
        EXPECT_EQ (launch.title, "Copy Preset");
        EXPECT_TRUE (launch.resizable && launch.escapeKeyCloses);
        // The new-preset dialog is launched here under id 2, while the tests that open it on their
        // own use id 1.
        EXPECT_EQ (launch.dialogID, 2);
        EXPECT_EQ (newPreset->VgetDescriptionLabel().getText(), "Copying from Existing Preset: (2) - Noon");
        EXPECT_EQ (newPreset->VgetHighestCount(), 200u);

        // Item ids are the preset number plus one.
        newPreset->VgetNumberBox().setSelectedId (c.target + 1, juce::dontSendNotification);
        newPreset->VgetNameField().setText ("Preset " + juce::String (c.target + 1));
        // An answer is queued only when the note is expected.
        if (c.note)
            promptService().VqueueAlertAnswer (0);
        clickPresetButton (newPreset->VgetOkButton());

        // When the result has arrived the screen stops listening and forgets its source, so a
        // later dialog result can't start another copy.
        EXPECT_FALSE (VisModalDialogResultListener (&screen));
        EXPECT_EQ (screen.VgetCopySource(), -1);
        // 21 is Alpha's channel 1 in preset 1, and 31 below is Beta's channel 0 in the same
        // preset, so the values of both devices were copied from the source.
        EXPECT_EQ (presetValue (*alphaMain, c.target, 1, 1), 21);
        EXPECT_EQ (presetValue (*betaMain, c.target, 0, 1), 31);
        EXPECT_TRUE (project->VisModified());
        auto& row = screen.VgetRow (c.target);
        EXPECT_EQ (row.nameField.getText(), "Preset " + juce::String (c.target + 1));
        EXPECT_TRUE (row.nameField.isEnabled() && row.deleteButton.isVisible() && row.copyButton.isEnabled());
        if (c.note)
        {
            ASSERT_EQ (promptService().prompts.size(), 1u);
            EXPECT_TRUE (promptService().prompts[0].text.startsWith ("Trying to copy preset to a preset number larger than 70.\n\n"));
        }
        else
        {
            EXPECT_TRUE (promptService().prompts.empty());
        }
    }
}

TEST_F (PresetDialogsTest, ManagerCancelledOrClosedCopyCopiesNothingEvenOverPresetZero)
{
    auto& screen = openManager();
    auto* newPreset = VConsoleNewPresetDialog::VgetInstance();
    // The starting value is checked first, so the comparison at the end means something.
    ASSERT_EQ (presetValue (*alphaMain, 0, 0, 1), 10);

    clickPresetButton (screen.VgetRow (2).copyButton);
    promptService().VqueueAlertAnswer (0);
    // Cancel ends the dialog with -1. The screen must treat it as a failed copy and not as a
    // target number.
    clickPresetButton (newPreset->VgetCancelButton());

    clickPresetButton (screen.VgetRow (2).copyButton);
    promptService().VqueueAlertAnswer (0);
    // The second round closes the window instead and has to end in the same way.
    ASSERT_TRUE (dialogs.launcher.VpressCloseButton());

    EXPECT_EQ (promptTexts(), juce::StringArray ({ "Error Copying Preset Data. Please Retry.",
                                                   "Error Copying Preset Data. Please Retry." }));
    // Had preset 2 been copied over preset 0, this would read 12, and Beta's value below would
    // read 32.
    EXPECT_EQ (presetValue (*alphaMain, 0, 0, 1), 10) << "preset 0 keeps its own values";
    EXPECT_EQ (presetValue (*betaMain, 0, 0, 1), 30);
    EXPECT_EQ (presets->VgetPresets().size(), 3);
    EXPECT_EQ (screen.VgetCopySource(), -1);
    EXPECT_FALSE (VisModalDialogResultListener (&screen));
    // A copy that didn't happen must not leave the project marked as modified.
    EXPECT_FALSE (project->VisModified());
}

TEST_F (PresetDialogsTest, ManagerDetailsShowTheRowsPresetAndItsResultOnlyUnregisters)
{
    auto& screen = openManager();
    clickPresetButton (screen.VgetRow (2).detailsButton);
    auto* details = VConsolePresetDetailDialog::VgetExistingInstance();
    ASSERT_NE (details, nullptr);
    const auto& launch = dialogs.launcher.launches.back();
    EXPECT_EQ (launch.content, details);
    EXPECT_EQ (launch.title, "Preset Details");
    EXPECT_TRUE (launch.resizable && launch.escapeKeyCloses);
    EXPECT_EQ (launch.dialogID, 3);
    // Preset 2 has two gain values and one mute value from Alpha and one gain value from Beta.
    EXPECT_EQ (details->VgetScreen().getNumRows(), 4);
    EXPECT_EQ (details->VgetScreen().VgetCellText (0, VConsolePresetDetailScreen::valueColumn), "12");
    EXPECT_TRUE (VisModalDialogResultListener (&screen));

    clickPresetButton (details->VgetOkButton());
    // The details dialog ends with 1, which could also be a preset number. With no copy running
    // the screen only stops listening, and the empty prompt list shows that no copy was tried.
    EXPECT_FALSE (VisModalDialogResultListener (&screen));
    EXPECT_TRUE (promptService().prompts.empty());
}

TEST_F (PresetDialogsTest, ManagerChangesReachTheSavedProjectFile)
{
    auto& screen = openManager();
    // The new name contains "Evening" but isn't equal to it, so it is no duplicate, and neither is
    // storing preset 2's own name again.
    ASSERT_TRUE (screen.VsetPresetName (1, "Evening2"));
    ASSERT_TRUE (screen.VsetPresetName (2, "Evening"));

    // The toggle of preset 2 is off; turn preset 1's off and preset 2's on and off.
    project->VsetModified (false);
    clickPresetButton (screen.VgetRow (1).muteToggle);
    EXPECT_TRUE (project->VisModified());
    // The toggle shows the no-mute flag directly: switched off means false.
    EXPECT_FALSE (presets->VgetProjectPreset (1)->VisNoMute());
    clickPresetButton (screen.VgetRow (2).muteToggle);
    // The second click takes the flag back to its first value, so the saved FALSE is the result of
    // two changes.
    clickPresetButton (screen.VgetRow (2).muteToggle);
    EXPECT_FALSE (presets->VgetProjectPreset (2)->VisNoMute());

    const auto file = configRoot().getChildFile ("presets.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));
    const auto text = file.loadFileAsString();
    // The numbers in the file count from 0, unlike the labels on the screen, so preset 2 is saved
    // with ID 2.
    EXPECT_TRUE (text.contains (" ID=\"2\" NAME=\"Evening\" NOMUTE=\"FALSE\">")) << text;
    EXPECT_TRUE (text.contains (" ID=\"1\" NAME=\"Evening2\" NOMUTE=\"FALSE\">"));
    EXPECT_TRUE (text.contains (" ID=\"0\" NAME=\"Day\" NOMUTE=\"TRUE\">"));

    // Reading the file into a fresh project checks that the loader understands what was written.
    // Nothing can be left over from the first project.
    auto reloaded = newPresetTestProject();
    juce::String message;
    ASSERT_TRUE (reloaded->VloadProjectXML (file, message)) << message;
    EXPECT_EQ (reloaded->VgetPresetContainer()->VgetPresetName (2), "Evening");
    EXPECT_FALSE (reloaded->VgetPresetContainer()->VgetProjectPreset (2)->VisNoMute());
}
