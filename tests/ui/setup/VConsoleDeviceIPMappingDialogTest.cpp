// The device control IP dialog: binding, rows, typed values by type, the address
// check and what "Ok", "Cancel" and closing the window do to the caller's list.
#include "model/definitions/VDeviceParameterDefinition.h"
#include "model/params/VDeviceGenericParameterID.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/setup/VConsoleDeviceIPMappingDialog.h"
#include "ui/setup/VConsoleDeviceIPMappingScreen.h"

#include <gtest/gtest.h>
#include <vector>

/** Every modal-dialog result, in order. */
struct MappingResultCatcher : VModalDialogResultListener
{
    ~MappingResultCatcher() override { VremoveModalDialogResultListener (this); }
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};

namespace
{
void addMappingDefinition (juce::OwnedArray<VDeviceParameterDefinition>& definitions, const juce::String& name, int type)
{
    auto* definition = definitions.add (new VDeviceParameterDefinition());
    // The definition is already in the array here, so the IDs equal the row indexes: 0 for the
    // first, 1 for the second.
    definition->VsetID (definitions.size() - 1);
    definition->VsetName (name);
    definition->VsetDataType (type);
}

/** The bytes of a binary entry as spaced upper-case hex. */
juce::String mappingBytesOf (const VDeviceGenericParameterID& list, int index)
{
    const uint8_t* data = nullptr;
    int size = 0;
    // The marker cannot be mistaken for hex digits, so a failed read shows up clearly in a
    // comparison.
    if (! list.VgetKeyAttributeBinary (index, data, size))
        return "(none)";
    // Group size 0 leaves out the spaces between bytes: 0a 1b becomes "0A1B".
    return juce::String::toHexString (data, size, 0).toUpperCase();
}
} // namespace

class DeviceIPMapping : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VaddModalDialogResultListener (&catcher);
    }

    void TearDown() override
    {
        // The catcher leaves before the dialogs are deleted, so results that deletion might cause
        // are not recorded.
        VremoveModalDialogResultListener (&catcher);
        VdeleteAllDialogs();
        VTempDataFolder::TearDown();
    }

    /** Binds the dialog and opens it as the device view does (dialog ID 100). */
    VConsoleDeviceIPMappingScreen& open (const juce::String& ip, VDeviceGenericParameterID* list,
                                         const juce::OwnedArray<VDeviceParameterDefinition>* definitions)
    {
        // Binding comes before the launch, so the dialog is filled when it opens. Repeated calls
        // rebind the same instance, which is why a test may keep the screen reference from its
        // first call.
        dialog = VConsoleDeviceIPMappingDialog::VgetInstance();
        dialog->VsetMappingData (ip, list, definitions);
        VlaunchModalDialog (dialog, "Device Control IP Setup", true, true, 100);
        return *dialog->VgetScreen();
    }

    static void accept (VConsoleDeviceIPMappingScreen& screen, juce::TextEditor& field, const juce::String& text)
    {
        // The silent setText leaves the Return callback as the one event the screen sees.
        field.setText (text, false);
        screen.textEditorReturnKeyPressed (field);
    }

    static void click (juce::Button& button)
    {
        // triggerClick only posts a message. Without the short loop run the checks after a click
        // would run before the button reacts.
        button.triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
    }

    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard launcher;
    MappingResultCatcher catcher;
    VConsoleDeviceIPMappingDialog* dialog = nullptr;
};

// Binds one dialog to none, then three, then one definition, so rows have to appear and also go
// away again.
TEST_F (DeviceIPMapping, RowsFollowTheDefinitionCountAndSizeTheScreen)
{
    auto& screen = open ("10.0.0.1", nullptr, nullptr);
    EXPECT_FALSE (screen.VhasParameters());
    EXPECT_EQ (screen.VgetNumRows(), 0);
    EXPECT_EQ (screen.getHeight(), 65);
    EXPECT_EQ (dialog->getWidth(), 640);
    EXPECT_EQ (dialog->getHeight(), 130);
    EXPECT_EQ (screen.VgetIPField().getText(), "10.0.0.1");

    juce::OwnedArray<VDeviceParameterDefinition> three;
    addMappingDefinition (three, "Unit", VDeviceGenericParameterID::typeUInt8);
    addMappingDefinition (three, "Key", VDeviceGenericParameterID::typeBinary);
    addMappingDefinition (three, "Name", VDeviceGenericParameterID::typeString);
    VDeviceGenericParameterID list;
    open ("10.0.0.1", &list, &three);
    ASSERT_EQ (screen.VgetNumRows(), 3);
    // Three rows give a screen of 75 + 75 + 30 = 180 and a dialog of 255. The empty case above
    // does not follow this formula: it has fixed heights of 65 and 130.
    EXPECT_EQ (screen.getHeight(), 75 + 3 * 25 + 30);
    EXPECT_EQ (dialog->getHeight(), 3 * 25 + 180);
    EXPECT_EQ (screen.VgetRowNameLabel (1)->getText(), "Key :");
    EXPECT_EQ (screen.VgetRowTypeLabel (1)->getText(), "Binary Data (Hex)");
    // Kept to compare after the rebinding to one row, where row 0 must still use this very field.
    auto* keptField = screen.VgetRowValueField (0);
    auto* thirdField = screen.VgetRowValueField (2);
    EXPECT_EQ (thirdField->getParentComponent(), &screen);

    juce::OwnedArray<VDeviceParameterDefinition> one;
    addMappingDefinition (one, "Zone", VDeviceGenericParameterID::typeInt8);
    open ("10.0.0.1", &list, &one);
    ASSERT_EQ (screen.VgetNumRows(), 1);
    EXPECT_EQ (screen.VgetRowValueField (0), keptField) << "row 1 is reused";
    EXPECT_EQ (screen.VgetRowNameLabel (0)->getText(), "Zone :");
    EXPECT_EQ (screen.VgetRowTypeLabel (0)->getText(), "Signed 8 bit Integer");
    // Counts the text editors still attached to the screen, so value fields left behind by the old
    // rows 1 and 2 would raise the number.
    int children = 0;
    for (auto* child : screen.getChildren())
        children += dynamic_cast<juce::TextEditor*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (children, 2) << "the address field and one value field";
    EXPECT_EQ (dialog->getHeight(), 205);
}

TEST_F (DeviceIPMapping, ValuesAreReadByTheirTypeAndShownAsStored)
{
    juce::OwnedArray<VDeviceParameterDefinition> definitions;
    addMappingDefinition (definitions, "Key", VDeviceGenericParameterID::typeBinary);
    addMappingDefinition (definitions, "Unit", VDeviceGenericParameterID::typeUInt8);
    addMappingDefinition (definitions, "Trim", VDeviceGenericParameterID::typeInt8);
    addMappingDefinition (definitions, "On", VDeviceGenericParameterID::typeBoolean);
    addMappingDefinition (definitions, "Missing", VDeviceGenericParameterID::typeString);
    VDeviceGenericParameterID owner;
    // The list gets four entries for five definitions, which leaves row 4 without an entry.
    const uint8_t initial[] = { 0x01 };
    owner.VaddKeyAttributeBinary (initial, 1);
    owner.VaddKeyAttributeUInt8 (1);
    owner.VaddKeyAttributeInt8 (1);
    owner.VaddKeyAttributeBoolean (false);
    auto& screen = open ("10.0.0.1", &owner, &definitions);
    // A reference to the screen's own list, so the checks below see the edits made after this
    // line.
    const auto& working = screen.VgetWorkingList();
    EXPECT_EQ (screen.VgetRowValueField (4)->getText(), "") << "an entry the list lacks shows empty";

    struct Case { int row; const char* text; const char* shown; };
    // The order matters, since a row keeps its value from case to case: the empty text in row 0
    // shows the "ff" left by "1FF". The second of two spaces adds a 00 byte, and "1FF" keeps its
    // low byte. In the unsigned row 300 - 256 = 44 and -1 wraps to 255, while the signed row keeps
    // -1. A boolean shows 1 for any non-zero number, here 7.
    const Case cases[] = {
        { 0, "0a 1b  ff", "0a 1b 00 ff" },
        { 0, "1FF", "ff" },
        { 0, "", "ff" },
        { 1, "300", "44" },
        { 1, "-1", "255" },
        { 2, "-1", "-1" },
        { 3, "7", "1" },
        { 3, "0", "0" },
        { 4, "text", "" },
    };
    for (const auto& c : cases)
    {
        auto& field = *screen.VgetRowValueField (c.row);
        accept (screen, field, c.text);
        EXPECT_EQ (field.getText(), c.shown) << "row " << c.row << " \"" << c.text << "\"";
    }
    // Row 0 holds just ff after the cases, so the four-byte value is entered again before its
    // stored bytes are checked.
    accept (screen, *screen.VgetRowValueField (0), "0a 1b  ff");
    EXPECT_EQ (mappingBytesOf (working, 0), "0A1B00FF");
    // Still four: the text typed into row 4 did not add an entry.
    EXPECT_EQ (working.VgetEntryCount(), 4);
    EXPECT_EQ (mappingBytesOf (owner, 0), "01") << "the owner's list waits for Ok";

    // Escape shows the held value again.
    screen.VgetRowValueField (1)->setText ("12", false);
    screen.textEditorEscapeKeyPressed (*screen.VgetRowValueField (1));
    EXPECT_EQ (screen.VgetRowValueField (1)->getText(), "255");
}

// The three refused texts differ in kind: a well-formed but all-zero address, a part above 255,
// and no numbers at all.
TEST_F (DeviceIPMapping, AnAddressMustBeANonZeroDottedAddress)
{
    auto& screen = open ("10.0.0.1", nullptr, nullptr);
    auto& field = screen.VgetIPField();
    for (const char* bad : { "0.0.0.0", "1.2.3.256", "host" })
    {
        // The warning is raised inside the commit, so its answer has to be queued beforehand.
        prompts.service.VqueueAlertAnswer (0);
        accept (screen, field, bad);
        // Stops the test before back() is called on an empty list.
        ASSERT_FALSE (prompts.service.prompts.empty());
        EXPECT_EQ (prompts.service.prompts.back().text, "Invalid IP address format. Please retry.") << bad;
        EXPECT_EQ (field.getText(), "10.0.0.1") << bad;
    }
    // Counted after the refused addresses, so the comparison below proves that neither the empty
    // text nor the good address raised a warning.
    const auto warnings = prompts.service.prompts.size();
    accept (screen, field, "");
    EXPECT_EQ (field.getText(), "10.0.0.1") << "an empty field changes nothing";
    accept (screen, field, "192.168.0.20");
    // An accepted address reaches both the screen and the dialog at once, without "Ok".
    EXPECT_EQ (screen.VgetDeviceIPText(), "192.168.0.20");
    EXPECT_EQ (dialog->VgetMappingName(), "192.168.0.20");
    EXPECT_EQ (prompts.service.prompts.size(), warnings);

    // Escape returns to the last accepted address, not to the one the dialog was opened with.
    field.setText ("10.9.9.9", false);
    screen.textEditorEscapeKeyPressed (field);
    EXPECT_EQ (field.getText(), "192.168.0.20");
}

// One owner list goes through the first three closings in turn, so a value leaking out of a
// cancelled edit would show up in the next round.
TEST_F (DeviceIPMapping, OnlyOkWritesTheCallersList)
{
    juce::OwnedArray<VDeviceParameterDefinition> definitions;
    addMappingDefinition (definitions, "Unit", VDeviceGenericParameterID::typeUInt16);
    VDeviceGenericParameterID owner;
    owner.VaddKeyAttributeUInt16 (5);

    // Cancel, then the window's close button: the caller hears 1, the list stays.
    for (bool byCloseButton : { false, true })
    {
        auto& screen = open ("10.0.0.1", &owner, &definitions);
        // 700 does not fit in one byte. Cut to 8 bits it would be 188, so the later check for 700
        // also covers the full 16-bit width.
        accept (screen, *screen.VgetRowValueField (0), "700");
        if (byCloseButton)
            ASSERT_TRUE (launcher.launcher.VpressCloseButton());
        else
            click (dialog->VgetCancelButton());
        // The pair is the ID given at launch and the result; both ways of giving up report 1.
        EXPECT_EQ (catcher.results.back(), std::make_pair (100, 1));
        uint16_t unit = 0;
        ASSERT_TRUE (owner.VgetKeyAttributeUInt16 (0, unit));
        EXPECT_EQ (unit, 5);
    }

    // The two abandoned edits to 700 must not survive in the dialog, although the same instance is
    // bound again.
    auto& screen = open ("10.0.0.1", &owner, &definitions);
    EXPECT_EQ (screen.VgetRowValueField (0)->getText(), "5") << "each binding starts from the owner's list";
    accept (screen, *screen.VgetRowValueField (0), "700");
    click (dialog->VgetOkButton());
    EXPECT_EQ (catcher.results.back(), std::make_pair (100, 0));
    uint16_t unit = 0;
    ASSERT_TRUE (owner.VgetKeyAttributeUInt16 (0, unit));
    EXPECT_EQ (unit, 700);

    // Without an owner list "Ok" still ends with 0 and writes nothing.
    open ("10.0.0.1", nullptr, &definitions);
    // The rows come from the definitions, so the dialog still opens with one. The owner keeps the
    // 700 from the round before.
    click (dialog->VgetOkButton());
    EXPECT_EQ (catcher.results.back(), std::make_pair (100, 0));
    ASSERT_TRUE (owner.VgetKeyAttributeUInt16 (0, unit));
    EXPECT_EQ (unit, 700);
    // Two cancelled and two accepted rounds: each closing was reported exactly once.
    EXPECT_EQ (catcher.results.size(), 4u);
}
