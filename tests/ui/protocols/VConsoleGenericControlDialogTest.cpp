// The generic control binding editor over a library of two generic protocols, one of
// them with three key parameters, and panel controls loaded from their XML.
#include "control/panel/VControlBaseComponent.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericProtocolDefinition.h"
#include "protocols/VGenericProtocolDefinitionLibrary.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/protocols/VConsoleGenericControlDialog.h"
#include "ui/protocols/VConsoleGenericControlScreen.h"

#include <gtest/gtest.h>
#include <vector>

/** Every modal-dialog result, in order. */
struct GenericResultCatcher : VModalDialogResultListener
{
    // TearDown has already taken the catcher off the listener list when this runs, so removing a
    // listener that is no longer registered has to be harmless.
    ~GenericResultCatcher() override { VremoveModalDialogResultListener (this); }
    // Pairs hold the dialog's ID first and its answer second: this dialog reports { 5, 0 } for Ok
    // and { 5, 1 } for Cancel.
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};

namespace
{
// Both numbers must equal the ID attributes in the XML below. The protocol list uses a protocol's
// ID as its item ID, so the tests pass these constants straight to setSelectedId.
constexpr int plainProtocolID = 2500001;
constexpr int keyedProtocolID = 2500002;

// Has no key parameters, so choosing it leaves the form without parameter rows. Its message IDs
// are picked against the keyed protocol: 1 exists in both, 4 only here, which gives a protocol
// change one ID that still matches and one that does not.
const char* const plainProtocolXml =
    "<DEFINITION ID=\"2500001\" NAME=\"Plain\" DESC=\"Plain protocol\" TRANSPORT=\"0\">"
    "<MSG ID=\"1\" NAME=\"Set\" DESC=\"Set value\" IN_OUT=\"0\"/>"
    "<MSG ID=\"4\" NAME=\"Get\" DESC=\"Get value\" IN_OUT=\"0\"/>"
    "</DEFINITION>";

// Message 2 has no description and stays out of the lists; message 1 converts its
// values through value table 1.
const char* const keyedProtocolXml =
    "<DEFINITION ID=\"2500002\" NAME=\"Keyed\" DESC=\"Keyed protocol\" TRANSPORT=\"0\">"
    "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"Channel\" DEFAULT=\"3\"/>"
    "<KEY_PARAM_ID ID=\"1\" PARAM_ID_D_TYPE=\"1\" NAME=\"Address\" DEFAULT=\"0a 0b\"/>"
    "<KEY_PARAM_ID ID=\"2\" PARAM_ID_D_TYPE=\"12\" NAME=\"Zone\" DEFAULT=\"Hall\"/>"
    "<VALUE_TABLE TABLE_ID=\"1\"><ENTRY DSP=\"40\" UI=\"4\" DS=\"Loud\"/></VALUE_TABLE>"
    "<MSG ID=\"1\" NAME=\"Write\" DESC=\"Write level\" LOOKUP_TABLE=\"1\" IN_OUT=\"0\"/>"
    "<MSG ID=\"2\" NAME=\"Ack\" DESC=\"\" IN_OUT=\"1\"/>"
    "<MSG ID=\"3\" NAME=\"Read\" DESC=\"Read level\" IN_OUT=\"0\"/>"
    "</DEFINITION>";

// No description: not offered in the protocol list.
const char* const hiddenProtocolXml = "<DEFINITION ID=\"2500003\" NAME=\"Hidden\" DESC=\"\" TRANSPORT=\"0\"/>";

// Writes each item as text=ID, for example "Set value=1", so a single array comparison checks the
// texts, the item IDs and their order, and fails on any extra item.
juce::StringArray genericListItems (juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));
    return items;
}
} // namespace

// Fixture that fills the shared definition library with the three protocols, builds controls from
// XML and drives the real dialog through its widgets. A test loads a control, opens the form on
// it, edits the form's working copy, and then checks what Ok, Cancel or closing did to the
// control's own parameter.
class GenericControlEditor : public VTempDataFolder
{
protected:
    // The ASSERT macros here are fatal, so a protocol that fails to parse, load or register stops
    // the test before its body runs against a half-filled library.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // The library manager is a process-wide singleton. Clearing it first keeps definitions
        // from earlier tests out of the exact list comparisons.
        manager().VclearAllLibraries();
        for (auto* xml : { plainProtocolXml, keyedProtocolXml, hiddenProtocolXml })
        {
            auto element = juce::parseXML (xml);
            ASSERT_NE (element, nullptr);
            auto protocol = std::make_unique<VGenericProtocolDefinition>();
            ASSERT_NE (protocol->VloadXML (element.get()), 0) << xml;
            ASSERT_TRUE (manager().VgetGenericProtocolLibrary().vaddDefinition (std::move (protocol)));
        }
        VaddModalDialogResultListener (&catcher);
    }

    // The order matters. The listener goes first so that deleting the dialogs cannot add results,
    // then the dialogs while the controls they point to still exist, then the controls, and only
    // after them the proxy singletons and the definitions.
    void TearDown() override
    {
        VremoveModalDialogResultListener (&catcher);
        VdeleteAllDialogs();
        controls.clear();
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        manager().VclearAllLibraries();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** A generic control (type 3) loaded with these attributes and `GENERIC_CONTROL`
        attributes and children. */
    VControlBaseComponent* loadControl (const juce::String& controlAttributes, const juce::String& parameterAttributes,
                                        const juce::String& keyAttributes = {})
    {
        auto element = juce::parseXML ("<COMPONENT GENERIC=\"TRUE\" " + controlAttributes + "><GENERIC_CONTROL "
                                       + parameterAttributes + ">" + keyAttributes + "</GENERIC_CONTROL></COMPONENT>");
        // Helpers that return a value cannot use the ASSERT macros, which need a void function, so
        // failures are reported with EXPECT here.
        EXPECT_NE (element, nullptr);
        // The array owns the control and the caller gets a borrowed pointer, valid until TearDown
        // clears the array or a test removes the control.
        auto* control = controls.add (new VControlBaseComponent());
        control->VobjectInitialize();
        EXPECT_TRUE (control->VloadXML (*element));
        // Resets the flag after loading, so that a later VisModified reports only what the dialog
        // changed.
        control->VsetModified (false);
        return control;
    }

    // Returns the parameter owned by the control, not the form's working copy. The cast gives null
    // if the first parameter is of another kind.
    static VDSPGenericParameterID* parameterOf (VControlBaseComponent& control)
    {
        return dynamic_cast<VDSPGenericParameterID*> (control.VgetFirstParameterID());
    }

    /** The dialog loaded with the control and opened as the control views open it. */
    VConsoleGenericControlScreen& open (VControlBaseComponent& control)
    {
        // The dialog is a shared instance, so each call reuses it and reloads the form. The
        // control is set before the launch so that the window opens already filled.
        dialog = VConsoleGenericControlDialog::VgetInstance();
        dialog->VsetControlObject (&control, parameterOf (control));
        VlaunchModalDialog (dialog, "3rd Party Control Device Config", true, false, VConsoleGenericControlDialog::dialogID);
        return *dialog->VgetScreen();
    }

    // Sets the text without a change notification and then calls the return key handler directly.
    // The edit is committed exactly once and needs neither keyboard focus nor a visible window.
    static void commit (juce::TextEditor& editor, const juce::String& text, VConsoleGenericControlScreen& screen)
    {
        editor.setText (text, false);
        screen.textEditorReturnKeyPressed (editor);
    }

    static void click (juce::Button& button)
    {
        // triggerClick only posts a message, so the click handler has not run when it returns.
        // Without the message loop on the next line the checks would look at the state before the
        // click.
        button.triggerClick();
        VTestEnvironment::VrunMessageLoop (20);
    }

    // Keeps the alerts the form raises, in order. A test that expects one queues its answer before
    // it commits the edit.
    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard launcher;
    GenericResultCatcher catcher;
    // Borrowed pointer set by open() and null until then. VdeleteAllDialogs in TearDown disposes
    // of the dialog.
    VConsoleGenericControlDialog* dialog = nullptr;
    juce::OwnedArray<VControlBaseComponent> controls;
};

TEST_F (GenericControlEditor, ProtocolZeroOpensWithNoneEverywhereAndNoRows)
{
    auto* control = loadControl ("", "PROTOCOL=\"0\"");
    auto& screen = open (*control);

    EXPECT_EQ (dialog->getWidth(), 845);
    EXPECT_EQ (dialog->getHeight(), 610);
    // "None" has item ID 1 although it stands for protocol 0, because a ComboBox reserves 0 for
    // "nothing selected".
    EXPECT_EQ (genericListItems (screen.VgetProtocolList()),
               juce::StringArray ({ "None=1", "Plain protocol=2500001", "Keyed protocol=2500002" }))
        << "a protocol without a description is not offered";
    EXPECT_EQ (screen.VgetProtocolList().getText(), "None");
    for (int i = 0; i < VConsoleGenericControlScreen::numMessageLists; ++i)
    {
        auto& list = screen.VgetMessageList ((VConsoleGenericControlScreen::MessageList) i);
        // The message lists give "None" the ID -1 instead of 1, since 1 is a real message ID in
        // both protocols.
        EXPECT_EQ (genericListItems (list), juce::StringArray ({ "None=-1" })) << i;
        EXPECT_EQ (list.getText(), "None") << i;
    }
    EXPECT_EQ (screen.VgetNumParameterRows(), 0);
    EXPECT_EQ (screen.getHeight(), 360);
    EXPECT_EQ (screen.getWidth(), 825) << "the form fills a dialog narrower than 849";
}

// Follows one form through two protocol changes, first to the keyed protocol and then to "None".
// Message IDs survive both, while the list items, the parameter rows and the form's height are
// rebuilt each time.
TEST_F (GenericControlEditor, ChangingTheProtocolRebuildsRowsWithDefaultsAndKeepsTheMessageIDs)
{
    auto* control = loadControl ("", "PROTOCOL=\"2500001\" WRITE_MSG_ID=\"1\" READ_MSG_ID=\"4\"");
    auto& screen = open (*control);
    auto& write = screen.VgetMessageList (VConsoleGenericControlScreen::writeMessage);
    auto& writeReply = screen.VgetMessageList (VConsoleGenericControlScreen::writeReplyMessage);
    auto& read = screen.VgetMessageList (VConsoleGenericControlScreen::readMessage);
    EXPECT_EQ (genericListItems (write), juce::StringArray ({ "None=-1", "Set value=1", "Get value=4" }));
    EXPECT_EQ (read.getText(), "Get value");

    // The synchronous notification runs the form's change handler before the call returns, so the
    // checks can follow without running the message loop.
    screen.VgetProtocolList().setSelectedId (keyedProtocolID, juce::sendNotificationSync);
    // A reference to the form's live copy, not a snapshot. The same variable therefore shows the
    // later change to "None" as well.
    const auto& working = screen.VgetWorkingCopy();
    EXPECT_EQ (working.VgetProtocolID(), keyedProtocolID);
    EXPECT_EQ (working.VgetWriteMsgID(), 1);
    EXPECT_EQ (working.VgetReadMsgID(), 4) << "message IDs are not reset";
    EXPECT_EQ (genericListItems (write), juce::StringArray ({ "None=-1", "Write level=1", "Read level=3" }));
    EXPECT_EQ (write.getText(), "Write level") << "an ID the new protocol also has stays selected";
    EXPECT_EQ (read.getText(), "") << "an ID the new protocol lacks shows no selection";
    // The control's XML gave no write reply ID. A stored 0 is shown as the item with ID -1,
    // because 0 cannot be a ComboBox item ID.
    EXPECT_EQ (writeReply.getText(), "None");

    ASSERT_EQ (screen.VgetNumParameterRows(), 3);
    // Each row adds 25 to the height of 360 the form has without rows: 360 + 3 * 25 = 435.
    EXPECT_EQ (screen.getHeight(), 435);
    const char* names[] = { "Channel :", "Address :", "Zone :" };
    // The labels follow from PARAM_ID_D_TYPE in the protocol's XML: 2 gives the 8 bit integer, 1
    // the binary data and 12 the string.
    const char* types[] = { "Unsigned 8 bit Integer", "Binary Data (Hex)", "String" };
    const char* values[] = { "3", "0a 0b", "Hall" };
    for (int row = 0; row < 3; ++row)
    {
        EXPECT_EQ (screen.VgetRowNameLabel (row)->getText(), names[row]);
        EXPECT_EQ (screen.VgetRowTypeLabel (row)->getText(), types[row]);
        EXPECT_EQ (screen.VgetRowValueEditor (row)->getText(), values[row]);
    }
    // Choosing the protocol also filled the working copy with one entry per key parameter, so the
    // rows show stored defaults and not mere placeholders.
    EXPECT_EQ (working.VgetKeyAttributeCount(), 3);

    // "None": every message list holds only "Unknown"; a stored ID of 0 shows it, any
    // other stored ID no selection. The IDs themselves stay.
    screen.VgetProtocolList().setSelectedId (VConsoleGenericControlScreen::noProtocolItemID, juce::sendNotificationSync);
    EXPECT_EQ (working.VgetProtocolID(), 0);
    EXPECT_EQ (genericListItems (writeReply), juce::StringArray ({ "Unknown=-1" }));
    EXPECT_EQ (writeReply.getText(), "Unknown");
    EXPECT_EQ (write.getText(), "");
    EXPECT_EQ (working.VgetWriteMsgID(), 1);
    EXPECT_EQ (screen.VgetNumParameterRows(), 0);
    EXPECT_EQ (screen.getHeight(), 360);
    EXPECT_EQ (screen.VgetProtocolList().getText(), "None");
}

// Uses an ID that is not in the library. The form cannot name the protocol, but an unrelated edit
// followed by Ok must not reset the binding to 0.
TEST_F (GenericControlEditor, UnknownProtocolShowsNoSelectionAndOkKeepsIt)
{
    auto* control = loadControl ("", "PROTOCOL=\"2999999\" WRITE_MSG_ID=\"1\" DSP_DECIMAL=\"7\"");
    auto& screen = open (*control);
    EXPECT_EQ (screen.VgetProtocolList().getText(), "");
    EXPECT_EQ (genericListItems (screen.VgetMessageList (VConsoleGenericControlScreen::writeMessage)), juce::StringArray ({ "None=-1" }));
    EXPECT_EQ (screen.VgetNumParameterRows(), 0);
    EXPECT_EQ (screen.VgetDecimalList().getSelectedId(), 0) << "7 decimals select no item";
    EXPECT_EQ (screen.VgetDecimalList().getText(), "7");

    // Item IDs are the number of decimals plus one, so that 0 decimals does not collide with
    // ComboBox's "no selection": item 3 stores 2.
    screen.VgetDecimalList().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (screen.VgetWorkingCopy().VgetDSPDecimal(), 2);

    click (dialog->VgetOkButton());
    EXPECT_EQ (parameterOf (*control)->VgetProtocolID(), 2999999);
    EXPECT_EQ (parameterOf (*control)->VgetDSPDecimal(), 2);
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 5, 0 } }));
}

TEST_F (GenericControlEditor, TypedAddressAndRangeAreCheckedBeforeTheyAreStored)
{
    auto* control = loadControl ("", "IP=\"10.0.0.5\" PROTOCOL=\"2500001\" DSP_MIN=\"0\" DSP_MAX=\"1\"");
    auto& screen = open (*control);
    const auto& working = screen.VgetWorkingCopy();

    // The last three columns are the stored values expected after the edit, with max before min. A
    // null warning means that no alert may appear.
    struct Case { const char* field; const char* text; const char* warning; const char* ip; int max, min; };
    const Case cases[] = {
        { "max", "12.5", nullptr, "10.0.0.5", 13, 0 },
        { "max", "1e3", nullptr, "10.0.0.5", 13, 0 },
        { "max", "-5", "Max value cannot be smaller than the min value", "10.0.0.5", 13, 0 },
        { "min", "20", "Min value cannot be larger than the max value", "10.0.0.5", 13, 0 },
        { "min", "-2.5", nullptr, "10.0.0.5", 13, -2 },
        { "max", "99999999999", nullptr, "10.0.0.5", 2147483647, -2 },
        { "ip", "0.0.0.0", "Invalid IP address format. Please retry.", "10.0.0.5", 2147483647, -2 },
        { "ip", "1.2.3", "Invalid IP address format. Please retry.", "10.0.0.5", 2147483647, -2 },
        { "ip", "", nullptr, "10.0.0.5", 2147483647, -2 },
        { "ip", "192.168.1.9", nullptr, "192.168.1.9", 2147483647, -2 },
    };
    for (const auto& c : cases)
    {
        const juce::String field (c.field);
        auto& editor = field == "max" ? screen.VgetMaxEditor() : field == "min" ? screen.VgetMinEditor() : screen.VgetIPEditor();
        // The service keeps the prompts of all earlier cases, so the count is compared with its
        // value just before this edit.
        const auto before = prompts.service.prompts.size();
        if (c.warning != nullptr)
            prompts.service.VqueueAlertAnswer (0);
        commit (editor, c.text, screen);
        // Fatal on purpose: the checks below read the last prompt, and back() on an empty list is
        // undefined.
        ASSERT_EQ (prompts.service.prompts.size(), before + (c.warning != nullptr ? 1u : 0u)) << c.field << " " << c.text;
        if (c.warning != nullptr)
        {
            EXPECT_EQ (prompts.service.prompts.back().title, "Warning Detected.");
            EXPECT_EQ (prompts.service.prompts.back().text, c.warning);
        }
        EXPECT_EQ (working.VgetIPAddressText(), c.ip) << c.text;
        EXPECT_EQ (working.VgetDSPMax(), c.max) << c.text;
        EXPECT_EQ (working.VgetDSPMin(), c.min) << c.text;
        // The field shows what is stored, whatever was typed.
        EXPECT_EQ (screen.VgetMaxEditor().getText(), juce::String (c.max));
        EXPECT_EQ (screen.VgetIPEditor().getText(), c.ip);
    }
    EXPECT_EQ (parameterOf (*control)->VgetDSPMax(), 1) << "the control's parameter waits for Ok";
}

TEST_F (GenericControlEditor, KeyRowsStoreByTypeAndOnlyIntoAnEntryOfThatType)
{
    // The entries deliberately disagree with the protocol, which wants types 2, 1 and 12 but finds
    // only 2 and 12. Row n edits entry n, so row 0 fits, row 1 meets an entry of the wrong type
    // and row 2 has no entry at all.
    auto* control = loadControl ("", "PROTOCOL=\"2500002\"",
                                 "<KEY_ATTR T=\"2\" V=\"1\" > </KEY_ATTR><KEY_ATTR T=\"12\" V=\"x\" > </KEY_ATTR>");
    auto& screen = open (*control);
    ASSERT_EQ (screen.VgetNumParameterRows(), 3);
    auto& channel = *screen.VgetRowValueEditor (0);
    auto& address = *screen.VgetRowValueEditor (1);
    auto& zone = *screen.VgetRowValueEditor (2);
    EXPECT_EQ (channel.getText(), "1");
    EXPECT_EQ (address.getText(), "") << "entry 1 is text, not bytes";
    EXPECT_EQ (zone.getText(), "") << "there is no entry 2";

    commit (channel, "300", screen);
    // An 8 bit entry keeps the low byte of the typed number: 300 - 256 = 44. The editor then shows
    // the stored value, not the typed one.
    EXPECT_EQ (channel.getText(), "44");
    uint8_t stored = 0;
    ASSERT_TRUE (screen.VgetWorkingCopy().VgetKeyAttributeUInt8 (0, stored));
    EXPECT_EQ (stored, 44);

    commit (address, "0x1A 2b", screen);
    EXPECT_EQ (address.getText(), "");
    juce::String text;
    ASSERT_TRUE (screen.VgetWorkingCopy().VgetKeyAttributeString (1, text));
    EXPECT_EQ (text, "x") << "a row cannot change an entry of another type";
    commit (zone, "Stage", screen);
    // Committing the zone row does not append the missing entry, so the count stays at the two
    // that were loaded.
    EXPECT_EQ (screen.VgetWorkingCopy().VgetKeyAttributeCount(), 2);

    // A protocol change brings the protocol's own entries, which new rows then edit.
    screen.VgetProtocolList().setSelectedId (plainProtocolID, juce::sendNotificationSync);
    EXPECT_EQ (screen.VgetNumParameterRows(), 0);
    screen.VgetProtocolList().setSelectedId (keyedProtocolID, juce::sendNotificationSync);
    ASSERT_EQ (screen.VgetNumParameterRows(), 3);
    // The editors are fetched again because the earlier references belong to rows that the
    // protocol change removed.
    auto& newChannel = *screen.VgetRowValueEditor (0);
    auto& newAddress = *screen.VgetRowValueEditor (1);
    auto& newZone = *screen.VgetRowValueEditor (2);
    commit (newAddress, "0x1A 2b", screen);
    // Binary text is shown in its normal form, lower-case byte pairs without the prefix, so "0x1A
    // 2b" comes back as "1a 2b".
    EXPECT_EQ (newAddress.getText(), "1a 2b");
    commit (newAddress, "", screen);
    EXPECT_EQ (newAddress.getText(), "1a 2b") << "an empty binary text is ignored";
    commit (newChannel, "", screen);
    EXPECT_EQ (newChannel.getText(), "0") << "an empty number text stores 0";

    // Escape shows the held value again.
    newZone.setText ("half typed", false);
    screen.textEditorEscapeKeyPressed (newZone);
    EXPECT_EQ (newZone.getText(), "Hall");
}

TEST_F (GenericControlEditor, OkCopiesTheBindingAndFillsOnlyAnUnsetRange)
{
    // The control itself has no MIN, MAX or STEP, which is what lets Ok fill its range from the
    // parameter.
    auto* unranged = loadControl ("", "PROTOCOL=\"2500001\" DSP_MIN=\"0\" DSP_MAX=\"100\"");
    auto& screen = open (*unranged);
    screen.VgetProtocolList().setSelectedId (keyedProtocolID, juce::sendNotificationSync);
    screen.VgetMessageList (VConsoleGenericControlScreen::writeMessage).setSelectedId (1, juce::sendNotificationSync);
    commit (*screen.VgetRowValueEditor (0), "9", screen);
    commit (screen.VgetMaxEditor(), "50", screen);
    // Taken before Ok, while the control's parameter still has its old binding, because the edits
    // so far reached only the working copy.
    const auto hashBefore = (uint32_t) parameterOf (*unranged)->VgetParameterHash();

    click (dialog->VgetOkButton());
    EXPECT_EQ (catcher.results, (std::vector<std::pair<int, int>> { { 5, 0 } }));
    auto* bound = parameterOf (*unranged);
    EXPECT_EQ (bound->VgetProtocolID(), keyedProtocolID);
    EXPECT_EQ (bound->VgetWriteMsgID(), 1);
    EXPECT_EQ (bound->VgetDSPMax(), 50);
    uint8_t channel = 0;
    ASSERT_TRUE (bound->VgetKeyAttributeUInt8 (0, channel));
    EXPECT_EQ (channel, 9);
    // The range comes from the binding as it was edited: the typed maximum 50 instead of the
    // loaded 100, the minimum 0, and a step of 1. Filling it in is also what marks the control as
    // modified.
    EXPECT_EQ (unranged->VgetMaxValue(), 50);
    EXPECT_EQ (unranged->VgetMinValue(), 0);
    EXPECT_EQ (unranged->VgetStepValue(), 1);
    EXPECT_TRUE (unranged->VisModified());

    // The control is known by the new key attributes, and converts through the value
    // table of the newly bound write message.
    const auto hashAfter = (uint32_t) bound->VgetParameterHash();
    EXPECT_NE (hashAfter, hashBefore);
    EXPECT_EQ (hashAfter, (uint32_t) screen.VgetWorkingCopy().VgetCachedParameterHash());
    // The control must be found under the new hash and no longer under the old one. A leftover key
    // would keep it reachable by a binding it has given up.
    EXPECT_EQ (unranged->VgetParameterKeys().count (hashAfter), 1u);
    EXPECT_EQ (unranged->VgetParameterKeys().count (hashBefore), 0u);
    // Traces the lookup: the bound write message 1 names LOOKUP_TABLE 1, whose entry for DSP value
    // 40 carries the label "Loud".
    EXPECT_EQ (unranged->VgetOptionLabel (40), "Loud");

    // With its own range and step set the control is not marked modified.
    auto* ranged = loadControl ("MIN=\"0\" MAX=\"10\" STEP=\"2\"", "PROTOCOL=\"2500001\"");
    open (*ranged);
    click (dialog->VgetOkButton());
    EXPECT_FALSE (ranged->VisModified());
    EXPECT_EQ (ranged->VgetMaxValue(), 10);
    EXPECT_EQ (ranged->VgetStepValue(), 2);
}

TEST_F (GenericControlEditor, CancelAndClosingTheWindowChangeNothing)
{
    auto* control = loadControl ("", "IP=\"10.0.0.5\" PROTOCOL=\"2500001\" WRITE_MSG_ID=\"1\"");
    auto* parameter = parameterOf (*control);

    // Both ways of closing run on the same control. The second pass starts from the original
    // binding only because the first one changed nothing.
    for (bool byCloseButton : { false, true })
    {
        auto& screen = open (*control);
        screen.VgetProtocolList().setSelectedId (keyedProtocolID, juce::sendNotificationSync);
        commit (screen.VgetIPEditor(), "10.0.0.99", screen);
        if (byCloseButton)
            ASSERT_TRUE (launcher.launcher.VpressCloseButton());
        else
            click (dialog->VgetCancelButton());

        EXPECT_EQ (catcher.results.back(), std::make_pair (5, 1)) << "closing answers as Cancel";
        EXPECT_EQ (parameter->VgetProtocolID(), plainProtocolID);
        EXPECT_EQ (parameter->VgetIPAddressText(), "10.0.0.5");
        // The working copy had received three key entries from the keyed protocol, so a count of 0
        // shows that none of them leaked into the control.
        EXPECT_EQ (parameter->VgetKeyAttributeCount(), 0);
        EXPECT_EQ (control->VgetMaxValue(), VControlBaseComponent::notSetMaximum);
        EXPECT_FALSE (control->VisModified());
    }
    // Two closings give exactly two results, so neither way of closing reports twice.
    EXPECT_EQ (catcher.results.size(), 2u);
}

TEST_F (GenericControlEditor, AFormWithoutParameterStoresNothingAndForgetsADestroyedControl)
{
    auto* control = loadControl ("", "IP=\"10.0.0.5\" PROTOCOL=\"2500002\"");
    auto& screen = open (*control);
    EXPECT_EQ (screen.VgetNumParameterRows(), 3);

    // Loading without a parameter shows nothing of the previous control.
    dialog->VsetControlObject (nullptr, nullptr);
    EXPECT_EQ (screen.VgetIPEditor().getText(), "");
    EXPECT_EQ (screen.VgetNumParameterRows(), 0);
    commit (screen.VgetIPEditor(), "10.1.1.1", screen);
    EXPECT_EQ (screen.VgetWorkingCopy().VgetIPAddressText(), "");
    // With no control set this call has nothing to write to and must simply return.
    screen.VapplyToControl();

    // A control destroyed while the form holds it is forgotten with its parameter.
    dialog->VsetControlObject (control, parameterOf (*control));
    // removeObject also deletes the control, so the local pointer dangles from here on and the
    // checks ask only the dialog.
    controls.removeObject (control);
    EXPECT_EQ (dialog->VgetControl(), nullptr);
    EXPECT_EQ (dialog->VgetParameter(), nullptr);
    // The window from the first open() is still up, as the control was only swapped inside it. Ok
    // has to close it and answer 0 even though there is nothing left to store into.
    click (dialog->VgetOkButton());
    EXPECT_EQ (catcher.results.back(), std::make_pair (5, 0));
}
