/*
 * Edits a private working copy of a control's raw-command parameter. VsetControlObject loads the
 * copy, the listener methods write what the user commits into it, and VapplyToControl copies it
 * back to the parameter. After a change, VrebuildPositionLists refills the number lists whose
 * ranges depend on the commands, and then VrefreshFromParameter shows the copy in the widgets
 * again, which also puts stored values back over refused ones. The connection test runs on its own
 * thread and reports through a status in the same copy, polled by a timer, so it has to end before
 * the copy is replaced or destroyed.
 */
#include "ui/protocols/VConsole3rdPartyScreen.h"

#include "control/panel/VControlBaseComponent.h"
#include "core/VAddressUtil.h"
#include "core/VNumberText.h"
#include "core/VTextUtil.h"
#include "devices/thirdparty/VDSP3rdPartyTestProcessor.h"
#include "model/params/VParamXml.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/protocols/VConsole3rdPartyTestDialog.h"
#include "ui/protocols/VConsole3rdPartyTestScreen.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
constexpr int rawEditorLabelX = 70;
constexpr int rawEditorFieldX = 175;
constexpr int rawEditorFieldWidth = 200;
constexpr int rawEditorRowHeight = 20;
constexpr int rawEditorCommandX = 265;
constexpr int rawEditorFirstCellX = 262;
// The start byte's cell stands one cell width left of the first column (262 - 30 = 232), so the
// bytes after it begin in the same column with or without a start byte.
constexpr int rawEditorStartCellX = 232;
constexpr int rawEditorCellWidth = 30;
constexpr int rawEditorCellHeight = 14;
constexpr int rawEditorRowPitch = 30;

const juce::Colour rawEditorTestingColour { 0xff0000ff };
const juce::Colour rawEditorConnectedColour { 0xff008000 };
const juce::Colour rawEditorFailedColour { 0xffff0000 };
const juce::Colour rawEditorDisabledShade { 0xffd4d4d4 };

void setUpRawEditorLabel (juce::Component& owner, juce::Label& label, const juce::String& text,
                          juce::Justification justification = juce::Justification::centredRight)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (gUIFontHeight15));
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    owner.addAndMakeVisible (label);
}

// Gives at least two lower-case hex digits: 5 becomes "05", 255 becomes "ff".
juce::String rawEditorByteText (int value)
{
    return juce::String::toHexString (value).paddedLeft ('0', 2);
}

/** The list holds the numbers from `first` to `last` (none when `last` is below
    `first`), each with its own number as ID, and is enabled. */
void fillRawEditorNumberList (juce::ComboBox& box, int first, int last)
{
    box.clear (juce::dontSendNotification);
    // A JUCE combo box reads ID 0 as "nothing selected", so no item may carry it. A range from 0
    // to 3 therefore gives the items 1, 2 and 3.
    for (int n = juce::jmax (1, first); n <= last; ++n)
        box.addItem (juce::String (n), n);
    box.setEnabled (true);
}

// The state of a position list while the working copy has no range for it; fillRawEditorNumberList
// enables the list again.
void emptyRawEditorList (juce::ComboBox& box)
{
    box.clear (juce::dontSendNotification);
    box.setEnabled (false);
}

/** A range text rounded to a number a 32-bit value can hold: a text that passed the
    decimal check but does not read is a number too large for a double. */
double readRawEditorRangeText (const juce::String& text)
{
    double value = 0.0;
    // 1.0e300 only marks "too large" and keeps the sign; the limit below turns it into 1.0e12, or
    // -1.0e12 for a text that begins with a minus.
    if (! VParamXml::VtryParseDouble (text, value))
        value = text.startsWithChar ('-') ? -1.0e300 : 1.0e300;
    return juce::jlimit (-1.0e12, 1.0e12, value);
}
} // namespace

// Fills the lists whose items do not change. Their IDs are one above the stored value, because ID
// 0 means no selection: value format 0 is item 1, and vlistChosen subtracts the 1 again. The start
// and end byte lists differ, as there a byte value is its own ID.
VConsole3rdPartyScreen::VConsole3rdPartyScreen()
{
    using VUtility::VgetCaptionText;
    const auto left = juce::Justification::centredLeft;

    setUpRawEditorLabel (*this, descriptionLabel, VgetCaptionText (559));
    setUpRawEditorLabel (*this, ipLabel, VgetCaptionText (429));
    setUpRawEditorLabel (*this, portLabel, VgetCaptionText (430));
    setUpRawEditorLabel (*this, protocolLabel, VgetCaptionText (431));
    setUpRawEditorLabel (*this, connectionStatusLabel, VgetCaptionText (510), left);
    setUpRawEditorLabel (*this, valueFormatLabel, VgetCaptionText (433));
    setUpRawEditorLabel (*this, maxLabel, "Control Value Max");
    setUpRawEditorLabel (*this, minLabel, "Control Value Min");
    setUpRawEditorLabel (*this, decimalLabel, "Num of decimal");
    setUpRawEditorLabel (*this, stringFormatLabel, VgetCaptionText (432));
    setUpRawEditorLabel (*this, checkSumLabel, VgetCaptionText (445));
    setUpRawEditorLabel (*this, checkSumStartLabel, VgetCaptionText (446));
    setUpRawEditorLabel (*this, checkSumLengthLabel, VgetCaptionText (447));
    setUpRawEditorLabel (*this, writeLabel, VgetCaptionText (434));
    setUpRawEditorLabel (*this, writePositionLabel, VgetCaptionText (471), left);
    setUpRawEditorLabel (*this, writeStartLabel, VgetCaptionText (446));
    setUpRawEditorLabel (*this, writeLengthLabel, VgetCaptionText (447));
    setUpRawEditorLabel (*this, writeEnteredLabel, VgetCaptionText (480));
    setUpRawEditorLabel (*this, writeHexLabel, VgetCaptionText (478));
    setUpRawEditorLabel (*this, readLabel, VgetCaptionText (436));
    setUpRawEditorLabel (*this, readEnteredLabel, VgetCaptionText (480));
    setUpRawEditorLabel (*this, readHexLabel, VgetCaptionText (478));
    setUpRawEditorLabel (*this, replyLabel, VgetCaptionText (437));
    setUpRawEditorLabel (*this, readPositionLabel, VgetCaptionText (471), left);
    setUpRawEditorLabel (*this, readStartLabel, VgetCaptionText (446));
    setUpRawEditorLabel (*this, readLengthLabel, VgetCaptionText (447));
    setUpRawEditorLabel (*this, replyEnteredLabel, VgetCaptionText (480));
    setUpRawEditorLabel (*this, replyHexLabel, VgetCaptionText (478));

    for (auto* editor : { &descriptionEditor, &ipEditor, &portEditor, &maxEditor, &minEditor,
                          &writeEditor, &readEditor, &replyEditor })
    {
        editor->setFont (juce::Font (gUIFontHeight15));
        editor->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
        editor->addListener (this);
        addAndMakeVisible (*editor);
    }

    // Item 1 is transport 0, which the rest of the form treats as TCP; item 2 is transport 1.
    protocolList.addItem (VgetCaptionText (451), 1);
    protocolList.addItem (VgetCaptionText (452), 2);
    {
        const int captions[] = { 453, 466, 467, 468, 469, 460 };
        for (int i = 0; i < 6; ++i)
            valueFormatList.addItem (VgetCaptionText (captions[i]), i + 1);
    }
    for (int decimals = 0; decimals <= 3; ++decimals)
        decimalList.addItem (juce::String (decimals), decimals + 1);
    stringFormatList.addItem (VgetCaptionText (461), 1);
    stringFormatList.addItem (VgetCaptionText (463), 2);
    {
        const int captions[] = { 453, 458, 459, 460 };
        for (int i = 0; i < 4; ++i)
            checkSumList.addItem (VgetCaptionText (captions[i]), i + 1);
    }
    // The IDs of the named entries must stay outside 1 to 255, which belong to the bytes. The end
    // type is worked out as the distance from noByteItemID, so the order of these IDs matters as
    // well.
    startByteList.addItem (VgetCaptionText (453), noByteItemID);
    endByteList.addItem (VgetCaptionText (453), noByteItemID);
    endByteList.addItem ("CR", crItemID);
    endByteList.addItem ("LF", lfItemID);
    // Byte 0 is not offered, since its ID would be 0 and could not be told from an empty
    // selection.
    for (int value = 1; value <= 255; ++value)
    {
        startByteList.addItem (rawEditorByteText (value), value);
        endByteList.addItem (rawEditorByteText (value), value);
    }
    for (auto* box : { &protocolList, &valueFormatList, &decimalList, &stringFormatList, &checkSumList,
                       &checkSumStartList, &checkSumLengthList, &startByteList, &endByteList,
                       &writeValueStartList, &writeValueLengthList, &readValueStartList, &readValueLengthList })
    {
        box->addListener (this);
        addAndMakeVisible (*box);
    }

    connectionTestButton.setButtonText (VgetCaptionText (509));
    keepConnectedToggle.setButtonText (VgetCaptionText (450));
    testWriteButton.setButtonText (VgetCaptionText (482));
    testReadButton.setButtonText (VgetCaptionText (483));
    // The casts give the braced list a single element type, which the range-for needs in order to
    // deduce the list.
    for (juce::Button* button : { (juce::Button*) &connectionTestButton, (juce::Button*) &keepConnectedToggle,
                                  (juce::Button*) &writeToggle, (juce::Button*) &readToggle,
                                  (juce::Button*) &testWriteButton, (juce::Button*) &testReadButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    keepConnectedToggle.setColour (juce::ToggleButton::textColourId, juce::Colours::black);

    // A first size only; VsetControlObject sets the height that the command section needs.
    setSize (765, 370);
}

// The tests end before any member goes, because the test thread works with a pointer to the
// working copy. Then the form takes itself off the control's listeners, so that a control that
// lives on keeps no pointer to a deleted form.
VConsole3rdPartyScreen::~VConsole3rdPartyScreen()
{
    vendTestsOfWorkingCopy();
    vreleaseControl();
    for (auto* editor : { &descriptionEditor, &ipEditor, &portEditor, &maxEditor, &minEditor,
                          &writeEditor, &readEditor, &replyEditor })
        editor->removeListener (this);
}

//==============================================================================
void VConsole3rdPartyScreen::VcomponentDestroyed (VComponent* component)
{
    // The control is already going, so the listener is not removed from it. With target null,
    // later edits only refresh the widgets and VapplyToControl does nothing.
    if (control != nullptr && component == control)
    {
        // The parameter belongs to the control.
        control = nullptr;
        target = nullptr;
    }
}

// Unregisters from the current control, if there is one, and forgets it. The target pointer is
// left as it is, so a caller that goes on using the form has to set it next, as VsetControlObject
// does.
void VConsole3rdPartyScreen::vreleaseControl()
{
    if (control != nullptr)
        control->VremoveDestroyedListener (this);
    control = nullptr;
}

// A processor whose thread has finished counts as not running, although the object stays until the
// next test or until the tests are ended.
bool VConsole3rdPartyScreen::VisConnectionTestRunning() const
{
    return connectionTest != nullptr && connectionTest->isThreadRunning();
}

// Has to run before the working copy is replaced or destroyed. The timer stops first, since it
// reads the status; then the connection test is asked to end and waited for up to stopWaitMs
// before it is deleted.
void VConsole3rdPartyScreen::vendTestsOfWorkingCopy()
{
    stopTimer();
    if (connectionTest != nullptr)
    {
        connectionTest->signalThreadShouldExit();
        connectionTest->waitForThreadToExit (stopWaitMs);
        connectionTest.reset();
    }
    // The test screen got the address of this same copy from vstartTest, so tests started there
    // have to end too.
    VConsole3rdPartyTestDialog::VendTestsOf (&working);
}

// Loads the form in a fixed order: end the tests, swap the borrowed pointers, replace the copy,
// then fill the lists and show the values. A null parameter gives the form the values of a fresh
// one, and edits made then are not stored.
void VConsole3rdPartyScreen::VsetControlObject (VControlBaseComponent* newControl, VDSP3rdPartyParameterID* parameter,
                                                bool newReadAllowed, bool newWriteAllowed)
{
    // Nothing may still write the copy that is about to be replaced.
    vendTestsOfWorkingCopy();

    // This must come before the new pointer is stored; afterwards the old control could no longer
    // be reached to remove the listener from it.
    vreleaseControl();
    control = newControl;
    if (control != nullptr)
        control->VaddDestroyedListener (this);
    target = parameter;
    readAllowed = newReadAllowed;
    writeAllowed = newWriteAllowed;

    if (target != nullptr)
    {
        working.VcopyFrom (target);
    }
    else
    {
        // Nothing of the previous control shows.
        const VDSP3rdPartyParameterID fresh;
        working.VcopyFrom (&fresh);
    }
    // Whatever an earlier test left, the form opens with the neutral status and without messages.
    working.VsetTestStatus (0);
    working.VclearTestMessages();

    // The lists need their items before VrefreshFromParameter selects in them, because an ID that
    // is not in the list shows as blank. The command texts have their own call, as
    // VrefreshFromParameter leaves those three editors' text alone.
    VrebuildPositionLists();
    vshowCommandTexts();
    VrefreshFromParameter();
    // The command frame that paint draws is 680 high, so 700 leaves 20 below it. setSize calls
    // resized only when the size really changes; the direct call below covers the case where it
    // does not.
    setSize (getWidth(), commandSectionTop + 700);
    resized();
}

void VConsole3rdPartyScreen::VapplyToControl()
{
    if (target != nullptr)
    {
        // The order counts: key and hash are computed from the edited values, then the whole copy
        // goes to the target, and only then does the control rebuild its keys, with the new
        // parameter in place.
        working.VcomputeParameterKey();
        working.VcomputeParameterHash();
        target->VcopyFrom (&working);
        if (control != nullptr)
            control->VrebuildParameterKeys();
    }
    // Fills the control's own maximum, minimum and step where they are unset and marks
    // it modified when it did.
    if (control != nullptr)
        control->VinitControlRangeFromParameter();
}

VTextEditor& VConsole3rdPartyScreen::VgetCommandEditor (Command which) noexcept
{
    switch (which)
    {
        case Command::write: return writeEditor;
        case Command::read:  return readEditor;
        default:             return replyEditor;
    }
}

//==============================================================================
void VConsole3rdPartyScreen::VrebuildPositionLists()
{
    // Asks the working copy which starts and lengths its present commands allow and refills the
    // three pairs of lists; a false answer empties and disables a pair. Refilling drops the
    // selections without a message, so VrefreshFromParameter has to follow to select the stored
    // numbers again.
    int minStart = 0, maxStart = 0, minLength = 0, maxLength = 0;
    if (working.VgetCheckSumRange (minStart, maxStart, minLength, maxLength))
    {
        // The length may not reach into the terminator from the chosen start.
        int shortest = 0;
        // One checksum range serves all three commands, so it has to fit the shortest. Here 0
        // means "none found yet" and empty commands are skipped: sizes 10, 0 and 7 give 7.
        for (auto* block : { &working.VgetWriteBytes(), &working.VgetReadBytes(), &working.VgetReplyBytes() })
            if (block->getSize() > 0 && (shortest == 0 || (int) block->getSize() < shortest))
                shortest = (int) block->getSize();
        const int start = working.VgetCheckSumStart();
        // With 10 bytes, start 2 and a one-byte terminator, 10 - 2 - 1 + 1 = 8: bytes 2 to 9,
        // leaving byte 10 to the terminator. Start 0 is no position, so the maximum stays as it
        // was. A maximum below minLength leaves the length list enabled but without items.
        if (start >= 1)
            maxLength = juce::jmin (maxLength, shortest - start - working.VgetTerminatorLength() + 1);
        fillRawEditorNumberList (checkSumStartList, minStart, maxStart);
        fillRawEditorNumberList (checkSumLengthList, minLength, maxLength);
    }
    else
    {
        emptyRawEditorList (checkSumStartList);
        emptyRawEditorList (checkSumLengthList);
    }

    // The four variables are shared with the checksum part above; they are read only after a true
    // answer.
    if (working.VgetWriteValueRange (minStart, maxStart, minLength, maxLength))
    {
        fillRawEditorNumberList (writeValueStartList, minStart, maxStart);
        fillRawEditorNumberList (writeValueLengthList, minLength, maxLength);
    }
    else
    {
        emptyRawEditorList (writeValueStartList);
        emptyRawEditorList (writeValueLengthList);
    }

    // On the reading side the value position belongs to the reply; the read command has no such
    // lists.
    if (working.VgetReadResultValueRange (minStart, maxStart, minLength, maxLength))
    {
        fillRawEditorNumberList (readValueStartList, minStart, maxStart);
        fillRawEditorNumberList (readValueLengthList, minLength, maxLength);
    }
    else
    {
        emptyRawEditorList (readValueStartList);
        emptyRawEditorList (readValueLengthList);
    }
}

// The false keeps the editors from sending a change message, which would commit each text straight
// back through textEditorTextChanged. This is kept out of VrefreshFromParameter because that runs
// after every change in a command editor and would overwrite the text being typed, including one
// that was just refused.
void VConsole3rdPartyScreen::vshowCommandTexts()
{
    writeEditor.setText (working.VgetWriteRaw(), false);
    readEditor.setText (working.VgetReadRaw(), false);
    replyEditor.setText (working.VgetReadResultRaw(), false);
}

// Turns the test status into text and colour: 1 is a test in progress, the processor's two
// constants are the results, and anything else, such as 0, shows the neutral text. The button is
// disabled during status 1. Both the refresh and the timer come through here.
void VConsole3rdPartyScreen::vshowConnectionState()
{
    const auto state = working.VgetTestStatus();
    switch (state)
    {
        case 1:
            connectionStatusLabel.setText (VUtility::VgetCaptionText (511), juce::dontSendNotification);
            connectionStatusLabel.setColour (juce::Label::textColourId, rawEditorTestingColour);
            break;
        case VDSP3rdPartyTestProcessor::statusConnected:
            connectionStatusLabel.setText (VUtility::VgetCaptionText (512), juce::dontSendNotification);
            connectionStatusLabel.setColour (juce::Label::textColourId, rawEditorConnectedColour);
            break;
        case VDSP3rdPartyTestProcessor::statusNotConnected:
            connectionStatusLabel.setText (VUtility::VgetCaptionText (513), juce::dontSendNotification);
            connectionStatusLabel.setColour (juce::Label::textColourId, rawEditorFailedColour);
            break;
        default:
            connectionStatusLabel.setText (VUtility::VgetCaptionText (510), juce::dontSendNotification);
            connectionStatusLabel.setColour (juce::Label::textColourId, juce::Colours::black);
            break;
    }
    connectionTestButton.setEnabled (state != 1);
}

// Shows the working copy in the widgets, apart from the three command texts, and decides what is
// visible and enabled. Values are set without notification, so no listener method is called back
// and the handlers can end with this call without starting a loop.
void VConsole3rdPartyScreen::VrefreshFromParameter()
{
    const bool tcp = working.VgetTransport() == 0;
    const bool hasValue = working.VgetValueFormat() != VDSP3rdPartyParameterID::valueNone;

    descriptionEditor.setText (working.VgetDescription(), false);
    ipEditor.setText (working.VgetIPAddress(), false);
    portEditor.setText (juce::String (working.VgetPort()), false);
    protocolList.setSelectedId (working.VgetTransport() + 1, juce::dontSendNotification);
    keepConnectedToggle.setToggleState (working.VgetTCPKeep(), juce::dontSendNotification);
    keepConnectedToggle.setVisible (tcp);

    // Port 65535 is stored, but the connection test is not offered for it.
    const bool testable = tcp && VUtility::VgetIPAddressValue (working.VgetIPAddress()) != 0
                          && working.VgetPort() >= 1 && working.VgetPort() <= 65534;
    connectionTestButton.setVisible (testable);
    connectionStatusLabel.setVisible (testable);
    vshowConnectionState();

    valueFormatList.setSelectedId (working.VgetValueFormat() + 1, juce::dontSendNotification);
    maxEditor.setText (working.VformatDSPValueText (working.VgetDSPMax()), false);
    minEditor.setText (working.VformatDSPValueText (working.VgetDSPMin()), false);
    for (juce::Component* c : { (juce::Component*) &maxEditor, (juce::Component*) &minEditor,
                                (juce::Component*) &maxLabel, (juce::Component*) &minLabel })
        c->setVisible (hasValue);
    // Selected by text, not by ID: JUCE picks the item with the same text, so 2 selects the item
    // with ID 3. A number without an item would still be shown, but with nothing selected.
    decimalList.setText (juce::String (working.VgetDSPDecimal()), juce::dontSendNotification);
    const bool decimalText = working.VgetValueFormat() == VDSP3rdPartyParameterID::valueDecimalText;
    decimalList.setVisible (decimalText);
    decimalLabel.setVisible (decimalText);

    stringFormatList.setSelectedId (working.VgetStringFormat() + 1, juce::dontSendNotification);
    // Start type 1 and end type 4 mean a single chosen byte, and the byte is then the item ID:
    // start byte 2 selects the item "02". Otherwise the named entries are used, with end type 0
    // giving noByteItemID itself.
    startByteList.setSelectedId (working.VgetStartType() == 1 ? (int) working.VgetStartRaw() : noByteItemID,
                                 juce::dontSendNotification);
    endByteList.setSelectedId (working.VgetEndType() == 4 ? (int) working.VgetEndRaw() : working.VgetEndType() + noByteItemID,
                               juce::dontSendNotification);
    checkSumList.setSelectedId (working.VgetCheckSum() + 1, juce::dontSendNotification);
    // A stored number that the rebuilt list does not hold, such as an unset 0, leaves the box
    // blank.
    checkSumStartList.setSelectedId (working.VgetCheckSumStart(), juce::dontSendNotification);
    checkSumLengthList.setSelectedId (working.VgetCheckSumLength(), juce::dontSendNotification);
    // Only kinds 1 and 2 have a start and a length to choose; for the others the lists and their
    // labels are hidden.
    const bool checkSumField = working.VgetCheckSum() == 1 || working.VgetCheckSum() == 2;
    for (juce::Component* c : { (juce::Component*) &checkSumStartList, (juce::Component*) &checkSumLengthList,
                                (juce::Component*) &checkSumStartLabel, (juce::Component*) &checkSumLengthLabel })
        c->setVisible (checkSumField);

    // Writing.
    const bool writing = writeAllowed && working.VgetWriteEnable();
    // The labels, the value position and the test button also need at least one byte, so they
    // appear once the command text has produced something to show.
    const bool writeShown = writing && working.VgetWriteBytes().getSize() > 0;
    // The toggle shows the effective state, not the stored switch: without permission it is off
    // and disabled, while the switch in the working copy keeps its value.
    writeToggle.setToggleState (writing, juce::dontSendNotification);
    writeToggle.setEnabled (writeAllowed);
    writeEditor.setEnabled (writing);
    writeEditor.setColour (juce::TextEditor::backgroundColourId, writing ? juce::Colours::white : rawEditorDisabledShade);
    writeEnteredLabel.setVisible (writeShown);
    writeHexLabel.setVisible (writeShown);
    writeValueStartList.setSelectedId (working.VgetWriteValueStart(), juce::dontSendNotification);
    writeValueLengthList.setSelectedId (working.VgetWriteValueLength(), juce::dontSendNotification);
    writeValueStartList.setVisible (writeShown && hasValue);
    writeValueLengthList.setVisible (writeShown && hasValue);
    testWriteButton.setVisible (writeShown);

    // Reading works over TCP only.
    const bool reading = readAllowed && working.VgetReadEnable() && tcp;
    // The read command and the reply are shown separately, because either may still be empty. The
    // value position goes with the reply, and the read test needs both.
    const bool readShown = reading && working.VgetReadBytes().getSize() > 0;
    const bool replyShown = reading && working.VgetReplyBytes().getSize() > 0;
    readToggle.setToggleState (reading, juce::dontSendNotification);
    readToggle.setEnabled (tcp && readAllowed);
    for (auto* editor : { &readEditor, &replyEditor })
    {
        editor->setEnabled (reading);
        editor->setColour (juce::TextEditor::backgroundColourId, reading ? juce::Colours::white : rawEditorDisabledShade);
    }
    readEnteredLabel.setVisible (readShown);
    readHexLabel.setVisible (readShown);
    replyEnteredLabel.setVisible (replyShown);
    replyHexLabel.setVisible (replyShown);
    readValueStartList.setSelectedId (working.VgetReadResultValueStart(), juce::dontSendNotification);
    readValueLengthList.setSelectedId (working.VgetReadResultValueLength(), juce::dontSendNotification);
    readValueStartList.setVisible (replyShown && hasValue);
    readValueLengthList.setVisible (replyShown && hasValue);
    testReadButton.setVisible (readShown && replyShown);

    for (auto* label : { &writePositionLabel, &writeStartLabel, &writeLengthLabel })
        label->setVisible (hasValue && writeShown);
    for (auto* label : { &readPositionLabel, &readStartLabel, &readLengthLabel })
        label->setVisible (hasValue && replyShown);

    // paint draws the coloured bands and the byte cells straight from the working copy, so they
    // are not refreshed by setting the widgets.
    repaint();
}

//==============================================================================
void VConsole3rdPartyScreen::textEditorTextChanged (juce::TextEditor& editor)
{
    // Commands are committed on every change, so the byte cells follow the typing. The other
    // fields wait for Return or the loss of focus, since a half-typed address would otherwise
    // bring up a warning.
    if (&editor == &writeEditor)
        vcommitCommand (Command::write);
    else if (&editor == &readEditor)
        vcommitCommand (Command::read);
    else if (&editor == &replyEditor)
        vcommitCommand (Command::reply);
}

void VConsole3rdPartyScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    vcommitText (editor, false);
}

// Losing the focus differs from Return in one point: it also puts the connection status back to 0
// when an address or a changed port is accepted, while Return leaves the shown result standing.
void VConsole3rdPartyScreen::textEditorFocusLost (juce::TextEditor& editor)
{
    vcommitText (editor, true);
}

// Puts the stored values back over what was typed. Command text that has already been committed is
// not undone, because it reached the working copy while it was being typed.
void VConsole3rdPartyScreen::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    vshowCommandTexts();
    VrefreshFromParameter();
}

// Commits the text of one editor. The refresh at the end rewrites the fields from the working
// copy, so a refused entry is replaced by the stored one once the warning has been requested.
void VConsole3rdPartyScreen::vcommitText (juce::TextEditor& editor, bool focusLost)
{
    if (&editor == &writeEditor || &editor == &readEditor || &editor == &replyEditor)
    {
        textEditorTextChanged (editor);
        return;
    }
    // Without a parameter nothing is stored; the refresh replaces the typed text with what the
    // copy holds.
    if (target == nullptr)
    {
        VrefreshFromParameter();
        return;
    }

    const auto text = editor.getText();
    if (&editor == &descriptionEditor)
    {
        working.VsetDescription (text);
    }
    else if (&editor == &ipEditor)
    {
        // An empty address is dropped without a warning, and the refresh below brings the stored
        // one back.
        if (text.isNotEmpty())
        {
            if (VUtility::VgetIPAddressValue (text) != 0)
            {
                working.VsetIPAddress (text);
                // Leaving the field clears an earlier result even if the address is the same. A
                // running test keeps its status 1, because that status disables the button and
                // keeps the timer polling.
                if (focusLost && ! VisConnectionTestRunning())
                    working.VsetTestStatus (0);
            }
            else
            {
                VshowWarningOkCancelBox (VUtility::VgetMessageText (53));
            }
        }
    }
    else if (&editor == &portEditor)
    {
        vcommitPort (text, focusLost);
    }
    else if (&editor == &maxEditor || &editor == &minEditor)
    {
        vcommitRange (&editor == &maxEditor, text);
    }
    VrefreshFromParameter();
}

void VConsole3rdPartyScreen::vcommitPort (const juce::String& text, bool focusLost)
{
    // Overflow saturates, so a number with too many digits stays out of range and gets the warning
    // instead of wrapping round to a valid port. An unchanged port returns before the range check,
    // so merely leaving the field neither warns nor clears the test result.
    const auto value = VUtility::VparseDecimalInteger (text, VUtility::VDecimalOverflow::saturate);
    if (value == working.VgetPort())
        return;
    if (value >= 1 && value <= 65535)
    {
        working.VsetPort ((int32_t) value);
        if (focusLost && ! VisConnectionTestRunning())
            working.VsetTestStatus (0);
    }
    else
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (143));
    }
}

void VConsole3rdPartyScreen::vcommitRange (bool maximum, const juce::String& text)
{
    // Text that is not a decimal number is ignored without a warning; the refresh in vcommitText
    // shows the stored limit again.
    if (! VUtility::VisDecimalNumberText (text))
        return;
    // The typed number is first converted to the form the current value format uses; only then can
    // the copy compare and store it. A refusal gives a message of its own for the maximum and for
    // the minimum, and a changed limit refills the position lists.
    const auto value = working.VconvertTextValueToDSPValue (readRawEditorRangeText (text));
    bool changed = false;
    const bool accepted = maximum ? working.VsetDSPMax (value, changed) : working.VsetDSPMin (value, changed);
    if (! accepted)
        VshowWarningOkCancelBox (VUtility::VgetMessageText (maximum ? 145 : 146));
    else if (changed)
        VrebuildPositionLists();
}

void VConsole3rdPartyScreen::vcommitCommand (Command which)
{
    // Stores the text of one command. A refused text brings a warning but stays in its editor, as
    // the refresh does not touch the command texts, so the user can correct it. The lists are
    // rebuilt before the refresh, which selects in them.
    if (target != nullptr)
    {
        const auto text = VgetCommandEditor (which).getText();
        bool changed = false;
        bool accepted = false;
        switch (which)
        {
            case Command::write: accepted = working.VsetWriteRaw (text, changed); break;
            case Command::read:  accepted = working.VsetReadRaw (text, changed); break;
            default:             accepted = working.VsetReadResultRaw (text, changed); break;
        }
        if (! accepted)
            VshowWarningOkCancelBox (VUtility::VgetMessageText (147));
        else if (changed)
            VrebuildPositionLists();
    }
    VrefreshFromParameter();
}

//==============================================================================
void VConsole3rdPartyScreen::comboBoxChanged (juce::ComboBox* box)
{
    // The refresh runs in any case, so a choice made with no parameter loaded jumps back to what
    // the working copy holds.
    if (box != nullptr && target != nullptr)
        vlistChosen (*box);
    VrefreshFromParameter();
}

// Turns the chosen item ID back into the stored value and writes it to the working copy; ID 3 in
// the value format list stores format 2. The position lists are rebuilt here because the caller's
// refresh selects in them right afterwards.
void VConsole3rdPartyScreen::vlistChosen (juce::ComboBox& box)
{
    const int id = box.getSelectedId();
    if (id == 0)
        return; // nothing chosen
    bool changed = false;

    if (&box == &protocolList)
    {
        working.VsetTransport (id - 1);
        // The switch for reading is really cleared in the copy, not just hidden. Choosing TCP
        // again later does not set it here; the user has to switch reading on again.
        if (id - 1 == 1)
            working.VsetReadEnable (false, changed); // reading works over TCP only
        VrebuildPositionLists();
    }
    else if (&box == &valueFormatList)
    {
        if (id - 1 != working.VgetValueFormat())
        {
            working.VsetValueFormat (id - 1, changed);
            VrebuildPositionLists();
        }
    }
    else if (&box == &decimalList)
    {
        if (working.VsetDSPDecimal (id - 1, changed) && changed)
            VrebuildPositionLists();
    }
    else if (&box == &stringFormatList)
    {
        if (id - 1 != working.VgetStringFormat())
        {
            // A refused format gives the same message as a refused command text. The lists are
            // rebuilt either way, and the refresh then shows the format that the copy holds.
            if (! working.VsetStringFormat (id - 1, changed))
                VshowWarningOkCancelBox (VUtility::VgetMessageText (147));
            VrebuildPositionLists();
        }
    }
    else if (&box == &startByteList)
    {
        if (id == noByteItemID)
        {
            working.VsetStartType (0, changed);
        }
        else
        {
            // The byte is stored before the type, so that type 1 finds the right byte in place:
            // choosing "02" stores 2 and then type 1.
            working.VsetStartRaw ((uint8_t) id, changed);
            working.VsetStartType (1, changed);
        }
        VrebuildPositionLists();
    }
    else if (&box == &endByteList)
    {
        // The named entries give the end type as their distance from noByteItemID, matching the
        // sum in VrefreshFromParameter. Any other ID is the byte itself with type 4, so choosing
        // "0d" is stored differently from choosing "CR".
        if (id >= noByteItemID && id <= lfItemID)
        {
            working.VsetEndType (id - noByteItemID, changed);
        }
        else
        {
            working.VsetEndRaw ((uint8_t) id, changed);
            working.VsetEndType (4, changed);
        }
        VrebuildPositionLists();
    }
    else if (&box == &checkSumList)
    {
        if (id - 1 != working.VgetCheckSum())
        {
            working.VsetCheckSum (id - 1, changed);
            VrebuildPositionLists();
        }
    }
    else if (&box == &checkSumStartList || &box == &checkSumLengthList)
    {
        // A new start also changes the longest length that still fits before the terminator, so
        // picking one number means refilling both lists.
        const bool start = &box == &checkSumStartList;
        if (id != (start ? working.VgetCheckSumStart() : working.VgetCheckSumLength()))
        {
            if (start)
                working.VsetCheckSumStart (id, changed);
            else
                working.VsetCheckSumLength (id, changed);
            VrebuildPositionLists();
        }
    }
    else if (&box == &writeValueStartList)
    {
        // For the value positions an accepted choice is enough to rebuild the lists, whether or
        // not it changed anything. After a refusal the refresh selects the stored number again.
        if (working.VsetWriteValueStart (id, changed))
            VrebuildPositionLists();
    }
    else if (&box == &writeValueLengthList)
    {
        if (working.VsetWriteValueLength (id, changed))
            VrebuildPositionLists();
    }
    else if (&box == &readValueStartList)
    {
        if (working.VsetReadResultValueStart (id, changed))
            VrebuildPositionLists();
    }
    else if (&box == &readValueLengthList)
    {
        if (working.VsetReadResultValueLength (id, changed))
            VrebuildPositionLists();
    }
}

//==============================================================================
void VConsole3rdPartyScreen::buttonClicked (juce::Button* button)
{
    // The click has already flipped a toggle by now; the refresh sets it back, since there is no
    // parameter to edit.
    if (target == nullptr)
    {
        VrefreshFromParameter();
        return;
    }
    bool changed = false;
    if (button == &keepConnectedToggle)
    {
        working.VsetTCPKeep (keepConnectedToggle.getToggleState());
    }
    else if (button == &writeToggle)
    {
        if (writeToggle.getToggleState() != working.VgetWriteEnable())
        {
            working.VsetWriteEnable (writeToggle.getToggleState(), changed);
            VrebuildPositionLists();
        }
    }
    else if (button == &readToggle)
    {
        if (working.VsetReadEnable (readToggle.getToggleState(), changed) && changed)
            VrebuildPositionLists();
    }
    else if (button == &connectionTestButton)
    {
        vstartConnectionTest();
    }
    else if (button == &testWriteButton || button == &testReadButton)
    {
        vstartTest (button == &testReadButton);
    }
    // After a started connection test this shows status 1 again, which keeps the test button
    // disabled.
    VrefreshFromParameter();
}

void VConsole3rdPartyScreen::vstartConnectionTest()
{
    connectionTestButton.setEnabled (false);
    connectionStatusLabel.setText (VUtility::VgetCaptionText (511), juce::dontSendNotification);
    connectionStatusLabel.setColour (juce::Label::textColourId, rawEditorTestingColour);
    // The button is enabled as soon as the status leaves 1, even if the thread has not quite
    // finished. A click in that gap gets a message and no second thread, and the refresh in
    // buttonClicked restores the label and the button.
    if (VisConnectionTestRunning())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (158));
        return;
    }
    connectionTest.reset();
    // The status is set before the thread starts; set afterwards, it could overwrite a result the
    // thread had already written.
    working.VsetTestStatus (1);
    connectionTest = std::make_unique<VDSP3rdPartyTestProcessor> (VDSP3rdPartyTestProcessor::connectionCheck, &working);
    connectionTest->startThread();
    // The label may only be changed on the message thread, so the timer fetches the result from
    // the working copy.
    startTimer (testTimerMs);
}

// Hands the working copy to the test screen before the dialog opens, so the test uses the edits as
// they stand, even though they have not been applied to the control.
void VConsole3rdPartyScreen::vstartTest (bool read)
{
    auto* dialog = VConsole3rdPartyTestDialog::VgetInstance();
    dialog->VgetScreen()->VstartTest (&working, read);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (read ? 483 : 482), true, false,
                        VConsole3rdPartyTestDialog::dialogID);
}

void VConsole3rdPartyScreen::timerCallback()
{
    vshowConnectionState();
    // Polling ends only when both hold: the status has left 1 and the thread has finished.
    if (working.VgetTestStatus() != 1 && ! VisConnectionTestRunning())
        stopTimer();
}

//==============================================================================
std::vector<VRawCommandCells::Cell> VConsole3rdPartyScreen::VgetByteCells (Command which)
{
    // Builds one cell for each byte of a converted command, with its role, its place and, where
    // there is one, the typed token. The reply follows the same switch and permission as the read
    // command, and an inactive command gives no cells at all.
    const bool tcp = working.VgetTransport() == 0;
    const bool active = which == Command::write ? writeAllowed && working.VgetWriteEnable()
                                                : readAllowed && working.VgetReadEnable() && tcp;
    if (! active)
        return {};

    // The token lists are filled again when empty, which converts the text again.
    const auto& tokens = which == Command::write ? working.VgetWriteTokens()
                       : which == Command::read  ? working.VgetReadTokens()
                                                 : working.VgetReplyTokens();
    const auto& bytes = which == Command::write ? working.VgetWriteBytes()
                      : which == Command::read  ? working.VgetReadBytes()
                                                : working.VgetReplyBytes();
    // Each row begins 3 below the hex label that resized places at 206, 406 or 556, so the two
    // sets of numbers have to be changed together.
    const int rowY = commandSectionTop + (which == Command::write ? 209 : which == Command::read ? 409 : 559);

    VRawCommandCells::Layout layout;
    layout.startByte = working.VgetStartType() == 1;
    layout.terminatorLength = working.VgetTerminatorLength();
    layout.checksumKind = working.VgetCheckSum();
    layout.checksumStart = working.VgetCheckSumStart();
    layout.checksumLength = working.VgetCheckSumLength();
    // The read command carries no value, so its layout keeps the default value position, as does
    // every command when the value format is none.
    if (working.VgetValueFormat() != VDSP3rdPartyParameterID::valueNone && which != Command::read)
    {
        layout.valueStart = which == Command::write ? working.VgetWriteValueStart() : working.VgetReadResultValueStart();
        layout.valueLength = which == Command::write ? working.VgetWriteValueLength() : working.VgetReadResultValueLength();
    }

    std::vector<VRawCommandCells::Cell> cells;
    const int size = (int) bytes.getSize();
    cells.reserve ((size_t) size);
    const int skipped = layout.startByte ? 1 : 0;
    for (int i = 0; i < size; ++i)
    {
        VRawCommandCells::Cell cell;
        cell.byte = (uint8_t) bytes[(size_t) i];
        // VroleOf counts from 1 and includes the start byte, while k counts from 0 after it. With
        // a start byte, i = 0 is position 1 and k = -1, and i = 1 is position 2 and k = 0, the
        // first token.
        cell.role = VRawCommandCells::VroleOf (i + 1, size, layout);
        const int k = i - skipped; // index after the start byte
        if (k < 0)
        {
            cell.area = { rawEditorStartCellX, rowY, rawEditorCellWidth, rawEditorCellHeight };
        }
        else
        {
            // After bytesPerRow cells the next row begins: k = bytesPerRow lies at x 262 again, 30
            // lower.
            cell.area = { rawEditorFirstCellX + rawEditorCellWidth * (k % bytesPerRow), rowY + rawEditorRowPitch * (k / bytesPerRow),
                          rawEditorCellWidth, rawEditorCellHeight };
            // Bytes beyond the last typed token keep their default label.
            if (k < tokens.size())
                cell.label = tokens[k];
        }
        cells.push_back (cell);
    }
    return cells;
}

//==============================================================================
void VConsole3rdPartyScreen::paint (juce::Graphics& g)
{
    using VUtility::VgetCaptionText;
    // Draws what lies behind the widgets: the section frames, the two permission areas and a
    // coloured band for each setting in use. The band colours come from VRawCommandCells, which
    // also paints the byte cells, so a setting can be matched to its bytes.
    const int w = getWidth();
    const int top = commandSectionTop;
    g.fillAll (VConsolePreferenceLook::panelBackground);
    VConsolePreferenceLook::VdrawSection (g, { 50, connectionSectionTop, w - 100, 130 }, VgetCaptionText (427));
    VConsolePreferenceLook::VdrawSection (g, { 50, formatSectionTop, w - 100, 105 }, VgetCaptionText (428));
    VConsolePreferenceLook::VdrawSection (g, { 50, top, w - 100, 680 }, VgetCaptionText (476));

    const auto area = [] (juce::Graphics& gr, juce::Rectangle<int> r, bool allowed)
    {
        if (allowed)
        {
            gr.setColour (VConsolePreferenceLook::frameColour);
            gr.drawRect (r);
        }
        else
        {
            gr.setColour (rawEditorDisabledShade);
            gr.fillRect (r);
        }
    };
    // This depends on the permission alone; a command that is permitted but switched off keeps its
    // frame.
    area (g, { 70, top + 130, w - 130, 195 }, writeAllowed);
    area (g, { 70, top + 330, w - 130, 345 }, readAllowed);

    if (working.VgetStartType() == 1)
    {
        // The band reaches 5 beyond the start byte list on both sides: 205 to 265 around a list
        // from 210 to 260. The end byte band below does the same, measured from the right edge.
        g.setColour (VRawCommandCells::framingColour);
        g.fillRect (205, top + 100, 60, 27);
    }
    if (working.VgetEndType() != 0)
    {
        g.setColour (VRawCommandCells::framingColour);
        g.fillRect (w - 125, top + 100, 60, 27);
    }
    if (working.VgetCheckSum() != 0)
    {
        g.setColour (VRawCommandCells::checksumColour);
        g.fillRect (60, top + 43, w - 120, 24);
    }
    if (working.VgetValueFormat() != VDSP3rdPartyParameterID::valueNone)
    {
        g.setColour (VRawCommandCells::valueColour);
        // A form narrower than 390 would give a negative width; jmax turns that into an empty
        // band.
        if (working.VgetWriteBytes().getSize() > 0)
            g.fillRect (264, top + 168, juce::jmax (0, w - 390), 24);
        if (working.VgetReplyBytes().getSize() > 0)
            g.fillRect (264, top + 518, juce::jmax (0, w - 390), 24);
    }

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (gUIFontHeight15));
    // These two captions have no label component. Their right edges, 205 and w - 125, are where
    // the two coloured bands begin.
    g.drawText (VgetCaptionText (442), 100, top + 100, 105, rawEditorRowHeight, juce::Justification::centredRight);
    g.drawText (VgetCaptionText (444), w - 230, top + 100, 105, rawEditorRowHeight, juce::Justification::centredRight);

    // The cells come last so that they lie over the section backgrounds.
    for (auto which : { Command::write, Command::read, Command::reply })
        VRawCommandCells::VpaintCells (g, VgetByteCells (which), VRawCommandCells::tokenColour);
}

// Places the widgets at fixed offsets from three section tops; the command editors, the end byte
// list and whatever is placed from half follow the width. paint and VgetByteCells use matching
// offsets, so a row moved here has to be moved there as well.
void VConsole3rdPartyScreen::resized()
{
    const int w = getWidth();
    const int half = w / 2;
    const int h = rawEditorRowHeight;
    // The editors start at 265 and so end 125 before the right edge: a form 825 wide gives 435,
    // from 265 to 700.
    const int commandWidth = juce::jmax (0, w - 390);

    int top = connectionSectionTop;
    descriptionLabel.setBounds (rawEditorLabelX, top + 20, 100, h);
    descriptionEditor.setBounds (rawEditorFieldX, top + 20, rawEditorFieldWidth, h);
    ipLabel.setBounds (rawEditorLabelX, top + 45, 100, h);
    ipEditor.setBounds (rawEditorFieldX, top + 45, rawEditorFieldWidth, h);
    connectionTestButton.setBounds (395, top + 45, 140, h);
    connectionStatusLabel.setBounds (545, top + 45, 140, h);
    portLabel.setBounds (rawEditorLabelX, top + 70, 100, h);
    portEditor.setBounds (rawEditorFieldX, top + 70, rawEditorFieldWidth, h);
    protocolLabel.setBounds (rawEditorLabelX, top + 95, 100, h);
    protocolList.setBounds (rawEditorFieldX, top + 95, rawEditorFieldWidth, h);
    keepConnectedToggle.setBounds (395, top + 95, 140, h);

    top = formatSectionTop;
    valueFormatLabel.setBounds (rawEditorLabelX, top + 20, 100, h);
    valueFormatList.setBounds (rawEditorFieldX, top + 20, rawEditorFieldWidth, h);
    maxLabel.setBounds (rawEditorLabelX, top + 45, 100, h);
    maxEditor.setBounds (rawEditorFieldX, top + 45, rawEditorFieldWidth, h);
    minLabel.setBounds (half + 20, top + 45, 100, h);
    minEditor.setBounds (half + 125, top + 45, rawEditorFieldWidth, h);
    decimalLabel.setBounds (rawEditorLabelX, top + 70, 100, h);
    decimalList.setBounds (rawEditorFieldX, top + 70, rawEditorFieldWidth, h);

    top = commandSectionTop;
    stringFormatLabel.setBounds (rawEditorLabelX, top + 20, 130, h);
    stringFormatList.setBounds (205, top + 20, rawEditorFieldWidth, h);
    checkSumLabel.setBounds (rawEditorLabelX, top + 45, 130, h);
    checkSumList.setBounds (205, top + 45, rawEditorFieldWidth, h);
    // Lays out a start and length pair for the checksum, the write value and the reply value
    // alike; the checksum row has no title and passes null. At width 825, half is 412, which puts
    // the two lists at 497 and 647.
    const auto positionRow = [half] (int y, juce::Label* title, juce::Label& start, juce::ComboBox& startList,
                                        juce::Label& length, juce::ComboBox& lengthList)
    {
        if (title != nullptr)
            title->setBounds (260, y, 170, h);
        start.setBounds (half - 20, y, 100, h);
        startList.setBounds (half + 85, y, 50, h);
        length.setBounds (half + 170, y, 50, h);
        lengthList.setBounds (half + 235, y, 50, h);
    };
    positionRow (top + 45, nullptr, checkSumStartLabel, checkSumStartList, checkSumLengthLabel, checkSumLengthList);
    startByteList.setBounds (210, top + 100, 50, h);
    endByteList.setBounds (w - 120, top + 100, 50, h);

    writeLabel.setBounds (rawEditorLabelX, top + 145, 100, h);
    writeToggle.setBounds (rawEditorFieldX, top + 145, 30, h);
    writeEditor.setBounds (rawEditorCommandX, top + 145, commandWidth, h);
    positionRow (top + 170, &writePositionLabel, writeStartLabel, writeValueStartList, writeLengthLabel, writeValueLengthList);
    // The two labels stand 14 apart, the height of one cell.
    writeEnteredLabel.setBounds (rawEditorLabelX, top + 192, 130, h);
    writeHexLabel.setBounds (rawEditorLabelX, top + 206, 130, h);
    // Three rows of cells fit above this button: they begin at 209, 239 and 269, and the last ends
    // at 283. The read command and the reply have room for three rows too.
    testWriteButton.setBounds (rawEditorCommandX, top + 295, 200, h);

    readLabel.setBounds (rawEditorLabelX, top + 345, 100, h);
    readToggle.setBounds (rawEditorFieldX, top + 345, 30, h);
    readEditor.setBounds (rawEditorCommandX, top + 345, commandWidth, h);
    readEnteredLabel.setBounds (rawEditorLabelX, top + 392, 130, h);
    readHexLabel.setBounds (rawEditorLabelX, top + 406, 130, h);

    replyLabel.setBounds (rawEditorLabelX, top + 495, 100, h);
    replyEditor.setBounds (rawEditorCommandX, top + 495, commandWidth, h);
    positionRow (top + 520, &readPositionLabel, readStartLabel, readValueStartList, readLengthLabel, readValueLengthList);
    replyEnteredLabel.setBounds (rawEditorLabelX, top + 542, 130, h);
    replyHexLabel.setBounds (rawEditorLabelX, top + 556, 130, h);
    testReadButton.setBounds (rawEditorCommandX, top + 645, 200, h);
}
