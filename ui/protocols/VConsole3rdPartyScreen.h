#pragma once

#include "model/object/VComponentDestroyedListener.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "ui/protocols/VRawCommandCells.h"
#include "ui/widgets/VTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

class VControlBaseComponent;
class VDSP3rdPartyTestProcessor;

/**
    The form that binds a panel control to a device driven by raw command strings:
    the device's address, port and transport with a TCP connection test; the value
    format and raw range; the framing bytes and checksum; and the write command, the
    read command and the expected reply, each painted as the bytes it produces with
    the start, checksum and value bytes marked. From it the installer sends a test
    write or read through the test dialog.

    Every input edits a working copy of the control's parameter; only
    `VapplyToControl` copies it back. Lists commit on selection, the description,
    address, port and range fields on Return or focus loss, the three command fields
    on every change; Escape shows the stored values again. A refused input shows a
    warning (message 53, 143, 145, 146 or 147) and the stored value comes back,
    except a command text, which stays as typed. Nothing is edited while no
    parameter is loaded.

    Ownership: the control and its parameter are borrowed (the form follows the
    control's destruction and then forgets both); the working copy and the thread of
    the last connection test are owned. Before the working copy is loaded again or
    destroyed, a test still running on it (the connection test here, or a write or
    read test in the test dialog) is stopped and waited for. Message thread only;
    the test threads write only the working copy's test state.
*/
class VConsole3rdPartyScreen : public juce::Component,
                               public juce::Button::Listener,
                               public juce::TextEditor::Listener,
                               public juce::ComboBox::Listener,
                               private juce::Timer,
                               private VComponentDestroyedListener
{
public:
    /** The y of the three sections. */
    static constexpr int connectionSectionTop = 10;
    static constexpr int formatSectionTop = 150;
    static constexpr int commandSectionTop = 265;
    /** Item IDs of the start and end byte lists beside the byte values 1 to 255. */
    static constexpr int noByteItemID = 1000;
    static constexpr int crItemID = 1001;
    static constexpr int lfItemID = 1002;
    static constexpr int testTimerMs = 1000;
    static constexpr int stopWaitMs = 10000;
    /** Bytes a painted row holds after the start byte. */
    static constexpr int bytesPerRow = 15;

    /** The three commands. */
    enum class Command
    {
        write,
        read,
        reply
    };

    VConsole3rdPartyScreen();
    ~VConsole3rdPartyScreen() override;

    //==============================================================================
    /** Loads the form: stops a test still running on the working copy, remembers the
        control and the parameter (either may be null), copies the parameter into the
        working copy (a fresh one without a parameter), test state 0, rebuilds the
        position lists, shows the values and sets the height to 965. */
    void VsetControlObject (VControlBaseComponent* control, VDSP3rdPartyParameterID* parameter,
                            bool readAllowed, bool writeAllowed);

    /** "Ok": the parameter becomes a copy of the working copy (key and hash
        recomputed, the control's key set rebuilt); then the control fills its own
        unset maximum, minimum and step from it and is marked modified when it did. */
    void VapplyToControl();

    /** Every widget shows the working copy's value and its visibility rules. */
    void VrefreshFromParameter();
    /** The checksum and value position lists from the working copy's ranges. */
    void VrebuildPositionLists();

    /** The painted cells of one command (empty when it is not painted): token
        labels, the start byte in the cell before the first column. */
    std::vector<VRawCommandCells::Cell> VgetByteCells (Command which);

    //==============================================================================
    const VDSP3rdPartyParameterID& VgetWorkingCopy() const noexcept   { return working; }
    VDSP3rdPartyParameterID& VgetWorkingCopy() noexcept               { return working; }
    VControlBaseComponent* VgetControl() const noexcept               { return control; }
    VDSP3rdPartyParameterID* VgetTargetParameter() const noexcept      { return target; }
    bool VisReadAllowed() const noexcept                               { return readAllowed; }
    bool VisWriteAllowed() const noexcept                              { return writeAllowed; }
    /** Whether the thread of the last connection test still runs. */
    bool VisConnectionTestRunning() const;

    VTextEditor& VgetDescriptionEditor() noexcept                      { return descriptionEditor; }
    VTextEditor& VgetIPEditor() noexcept                               { return ipEditor; }
    VTextEditor& VgetPortEditor() noexcept                             { return portEditor; }
    VTextEditor& VgetMaxEditor() noexcept                              { return maxEditor; }
    VTextEditor& VgetMinEditor() noexcept                              { return minEditor; }
    VTextEditor& VgetCommandEditor (Command which) noexcept;
    juce::ComboBox& VgetProtocolList() noexcept                        { return protocolList; }
    juce::ComboBox& VgetValueFormatList() noexcept                     { return valueFormatList; }
    juce::ComboBox& VgetDecimalList() noexcept                         { return decimalList; }
    juce::ComboBox& VgetStringFormatList() noexcept                    { return stringFormatList; }
    juce::ComboBox& VgetCheckSumList() noexcept                        { return checkSumList; }
    juce::ComboBox& VgetCheckSumStartList() noexcept                   { return checkSumStartList; }
    juce::ComboBox& VgetCheckSumLengthList() noexcept                  { return checkSumLengthList; }
    juce::ComboBox& VgetStartByteList() noexcept                       { return startByteList; }
    juce::ComboBox& VgetEndByteList() noexcept                         { return endByteList; }
    juce::ComboBox& VgetWriteValueStartList() noexcept                 { return writeValueStartList; }
    juce::ComboBox& VgetWriteValueLengthList() noexcept                { return writeValueLengthList; }
    juce::ComboBox& VgetReadValueStartList() noexcept                  { return readValueStartList; }
    juce::ComboBox& VgetReadValueLengthList() noexcept                 { return readValueLengthList; }
    juce::ToggleButton& VgetKeepConnectedToggle() noexcept             { return keepConnectedToggle; }
    juce::ToggleButton& VgetWriteToggle() noexcept                     { return writeToggle; }
    juce::ToggleButton& VgetReadToggle() noexcept                      { return readToggle; }
    juce::TextButton& VgetConnectionTestButton() noexcept              { return connectionTestButton; }
    juce::TextButton& VgetTestWriteButton() noexcept                   { return testWriteButton; }
    juce::TextButton& VgetTestReadButton() noexcept                    { return testReadButton; }
    juce::Label& VgetConnectionStatusLabel() noexcept                  { return connectionStatusLabel; }
    juce::Label& VgetMaxLabel() noexcept                               { return maxLabel; }
    juce::Label& VgetDecimalLabel() noexcept                           { return decimalLabel; }
    juce::Label& VgetWriteEnteredLabel() noexcept                      { return writeEnteredLabel; }
    juce::Label& VgetWritePositionLabel() noexcept                     { return writePositionLabel; }
    juce::Label& VgetReadPositionLabel() noexcept                      { return readPositionLabel; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

private:
    void VcomponentDestroyed (VComponent* component) override;
    void timerCallback() override;
    void vreleaseControl();
    /** Stops and waits for every test running on the working copy. */
    void vendTestsOfWorkingCopy();

    void vcommitText (juce::TextEditor& editor, bool focusLost);
    void vcommitCommand (Command which);
    void vcommitRange (bool maximum, const juce::String& text);
    void vcommitPort (const juce::String& text, bool focusLost);
    void vlistChosen (juce::ComboBox& box);
    void vstartConnectionTest();
    void vstartTest (bool read);
    /** The status label and the test button by the working copy's test state. */
    void vshowConnectionState();
    /** The command editors show the stored texts. */
    void vshowCommandTexts();

    VControlBaseComponent* control = nullptr;
    VDSP3rdPartyParameterID* target = nullptr;
    VDSP3rdPartyParameterID working;
    std::unique_ptr<VDSP3rdPartyTestProcessor> connectionTest;
    bool readAllowed = true;
    bool writeAllowed = true;

    juce::Label descriptionLabel, ipLabel, portLabel, protocolLabel, connectionStatusLabel;
    VTextEditor descriptionEditor, ipEditor, portEditor;
    juce::TextButton connectionTestButton;
    juce::ComboBox protocolList;
    juce::ToggleButton keepConnectedToggle;

    juce::Label valueFormatLabel, maxLabel, minLabel, decimalLabel;
    juce::ComboBox valueFormatList, decimalList;
    VTextEditor maxEditor, minEditor;

    juce::Label stringFormatLabel, checkSumLabel, checkSumStartLabel, checkSumLengthLabel;
    juce::ComboBox stringFormatList, checkSumList, checkSumStartList, checkSumLengthList;
    juce::ComboBox startByteList, endByteList;

    juce::Label writeLabel, writePositionLabel, writeStartLabel, writeLengthLabel, writeEnteredLabel, writeHexLabel;
    juce::ToggleButton writeToggle;
    VTextEditor writeEditor;
    juce::ComboBox writeValueStartList, writeValueLengthList;
    juce::TextButton testWriteButton;

    juce::Label readLabel, readEnteredLabel, readHexLabel;
    juce::ToggleButton readToggle;
    VTextEditor readEditor;
    juce::TextButton testReadButton;

    juce::Label replyLabel, readPositionLabel, readStartLabel, readLengthLabel, replyEnteredLabel, replyHexLabel;
    VTextEditor replyEditor;
    juce::ComboBox readValueStartList, readValueLengthList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsole3rdPartyScreen)
};
