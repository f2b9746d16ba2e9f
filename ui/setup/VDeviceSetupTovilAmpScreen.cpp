/*
 * Lets a user watch and control the amplifier of a wall panel device: power, faults, channel
 * names, speaker configuration, mutes and test tones. `amp` is a local picture of the settings,
 * refreshed from the proxy by `VloadAmpSettings` on attach and on each status change, while a
 * timer asks the device for new figures. Toggle buttons change `amp` and send the new value at
 * once, whereas names and speaker choices stay in their widgets until Apply. Idle, editing and
 * detecting are the modes from which `VupdateAmpControls` decides what is usable, so it has to run
 * after a change to either flag.
 */
#include "ui/setup/VDeviceSetupTovilAmpScreen.h"

#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

namespace
{
const juce::Colour ampTabEditableColour (juce::Colours::white);
const juce::Colour ampTabReadOnlyColour (0xffd8d8d8);

// Item IDs of the speaker lists are the device's output configuration plus one.
constexpr int ampNoSpeakerId = 1, ampOneSpeakerId = 4, ampTwoSpeakersId = 3;

/** Faults in the order they are reported: the first set one is shown. */
const struct { uint32_t bit; const char* text; } ampFaults[] = {
    { 0x4000u, "Output DC Voltage Fault" },  { 0x8000u, "Over Current Fault" },
    { 0x10000u, "Over Voltage Fault" },      { 0x20000u, "Under Voltage Fault" },
    { 0x40000u, "Over Temperature Shutdown" }, { 0x100000u, "Amp Shutdown" },
};
constexpr uint32_t ampTemperatureWarningBit = 0x80000u;

/** Selects the item with this ID, or nothing when the list has no such item. */
void ampSelectItem (juce::ComboBox& list, int itemId)
{
    // An ID of 0 clears the selection. No notification is sent, because `comboBoxChanged` can
    // itself reload the settings and end up here again, and a loaded value must not go back to the
    // device as if the user had chosen it.
    list.setSelectedId (list.indexOfItemId (itemId) >= 0 ? itemId : 0, juce::dontSendNotification);
}

void ampDisc (juce::Graphics& g, int x, int y, juce::Colour colour, bool ring)
{
    g.setColour (colour);
    g.fillEllipse ((float) x, (float) y, 16.0f, 16.0f);
    if (ring)
    {
        g.setColour (juce::Colours::black);
        g.drawEllipse ((float) x, (float) y, 16.0f, 16.0f, 1.0f);
    }
}

juce::String ampChannelText (int channel) { return "Channel " + juce::String (channel); }
} // namespace

//==============================================================================
VDeviceSetupTovilAmpScreen::AmpStatus VDeviceSetupTovilAmpScreen::VgetAmpStatus (bool online, uint32_t word)
{
    if (! online)
        return { "Off", juce::Colours::lightgrey };
    // The table order settles ties: 0x48000 holds both 0x8000 and 0x40000 and reads "Over Current
    // Fault". The warning shows only without a fault, so 0x90000 reads "Over Voltage Fault" in
    // red, while 0x80000 alone gives the yellow warning.
    for (auto& fault : ampFaults)
        if ((word & fault.bit) != 0)
            return { fault.text, juce::Colours::red };
    if ((word & ampTemperatureWarningBit) != 0)
        return { "Over Temperature Warning", juce::Colours::yellow };
    return { "Active", juce::Colours::green };
}

VDeviceSetupTovilAmpScreen::AmpStatus VDeviceSetupTovilAmpScreen::VgetAmpStatus() const
{
    return VgetAmpStatus (vonline(), statusWord);
}

VDeviceSetupTovilAmpScreen::VDeviceSetupTovilAmpScreen()
{
    modify.setButtonText ("Modify");
    apply.setButtonText ("Apply");
    cancel.setButtonText ("Cancel");
    for (auto* button : { &power, &modify, &apply, &cancel, &detect, &masterMute })
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }
    for (int i = 0; i < numChannels; ++i)
    {
        names[i].addListener (this);
        names[i].setFont (juce::Font (14.0f));
        // The IDs less one are the device's values: no speaker is 0, one speaker is 3 and two
        // speakers is 2. Value 1 would need ID 2, which is not offered, so it leaves the list
        // unselected.
        speakers[i].addItem ("No Speaker", ampNoSpeakerId);
        speakers[i].addItem ("1 Speaker", ampOneSpeakerId);
        speakers[i].addItem ("2 Speakers", ampTwoSpeakersId);
        speakers[i].addListener (this);
        for (auto* button : { &tests[i], &mutes[i] })
            button->addListener (this);
        for (juce::Component* widget : { (juce::Component*) &names[i], (juce::Component*) &speakers[i],
                                         (juce::Component*) &tests[i], (juce::Component*) &mutes[i] })
            addAndMakeVisible (widget);
    }
    tone.addItem ("Pink Noise", 1);
    tone.addItem ("White Noise", 2);
    tone.addItem ("1KHz", 3);
    tone.addListener (this);
    addAndMakeVisible (tone);
    volume.setSliderStyle (juce::Slider::LinearHorizontal);
    volume.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volume.setRange (0.0, 50.0, 1.0);
    volume.addListener (this);
    addAndMakeVisible (volume);
    VupdateAmpControls();
}

VDeviceSetupTovilAmpScreen::~VDeviceSetupTovilAmpScreen()
{
    // Runs this class's version, which stops the timer while the members its callback uses still
    // exist. The base destructor would run only the base version.
    VclearPhysicalDevice();
}

juce::Component& VDeviceSetupTovilAmpScreen::VgetWidget (Widget widget)
{
    switch (widget)
    {
        case powerButton:      return power;
        case modifyButton:     return modify;
        case applyButton:      return apply;
        case cancelButton:     return cancel;
        case detectButton:     return detect;
        case masterMuteButton: return masterMute;
        case toneList:         return tone;
        case volumeSlider:     break;
    }
    return volume;
}

namespace
{
// Turns a channel number counted from 1 into an array index. A number out of range, such as 0,
// falls back to index 0, so the accessors below return the first channel's widget rather than
// reading outside the array.
int ampChannelIndex (int channel) { return channel >= 1 && channel <= VDeviceSetupTovilAmpScreen::numChannels ? channel - 1 : 0; }
} // namespace

juce::TextEditor& VDeviceSetupTovilAmpScreen::VgetNameField (int channel)   { return names[ampChannelIndex (channel)]; }
juce::ComboBox& VDeviceSetupTovilAmpScreen::VgetSpeakerList (int channel)  { return speakers[ampChannelIndex (channel)]; }
juce::TextButton& VDeviceSetupTovilAmpScreen::VgetTestButton (int channel) { return tests[ampChannelIndex (channel)]; }
juce::TextButton& VDeviceSetupTovilAmpScreen::VgetMuteButton (int channel) { return mutes[ampChannelIndex (channel)]; }

VMarwenQDPIOPhysicalDevice* VDeviceSetupTovilAmpScreen::vwallPanel() const
{
    return dynamic_cast<VMarwenQDPIOPhysicalDevice*> (VgetPhysicalDevice());
}

bool VDeviceSetupTovilAmpScreen::vonline() const
{
    auto* device = vwallPanel();
    return device != nullptr && device->VisDeviceOnline();
}

bool VDeviceSetupTovilAmpScreen::vhasAccess() const
{
    auto* device = vwallPanel();
    return device != nullptr && device->VisLocalPasswordAccepted();
}

uint32_t VDeviceSetupTovilAmpScreen::vreadStatusWord() const
{
    auto* device = vwallPanel();
    return device != nullptr ? device->VgetDeviceStatusWord() : 0u;
}

int VDeviceSetupTovilAmpScreen::vchannelOfField (const juce::TextEditor& editor) const
{
    for (int i = 0; i < numChannels; ++i)
        if (&editor == &names[i])
            return i + 1;
    // Channels count from 1, so 0 marks an editor that is not a name field; `VvalidateChannelName`
    // turns it down without a message.
    return 0;
}

bool VDeviceSetupTovilAmpScreen::vanyChannelTest() const
{
    for (auto test : amp.channelTest)
        if (test != 0)
            return true;
    return false;
}

//==============================================================================
void VDeviceSetupTovilAmpScreen::VsetPhysicalDevice (VPhysicalDevice* device)
{
    stopTimer();
    VDeviceSetupScreen::VsetPhysicalDevice (device);
    statusTop = 10;
    configTop = 150;
    speakerTop = 295;
    auto* wallPanel = vwallPanel();
    if (wallPanel == nullptr)
        return;

    // Cleared before `VloadAmpSettings`, which leaves names and speaker lists untouched while
    // editing and would otherwise keep the text shown for the previous device.
    editing = false;
    statusWord = vreadStatusWord();
    if (vonline())
        wallPanel->VreadDeviceAmpInfo();
    VloadAmpSettings();
    VupdateAmpControls();
    startTimer (pollIntervalMs);
    setBounds (0, 0, getWidth(), screenHeight);
    // `setBounds` calls `resized` only on a change of size, but the section tops set above must
    // reach the widgets in either case.
    resized();
}

void VDeviceSetupTovilAmpScreen::VclearPhysicalDevice()
{
    stopTimer();
    VDeviceSetupScreen::VclearPhysicalDevice();
}

void VDeviceSetupTovilAmpScreen::VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace* device)
{
    VDeviceSetupScreen::VphysicalDeviceStatusValueChanged (device);
    if (device == nullptr || vwallPanel() == nullptr || device != static_cast<VPhysicalDeviceFace*> (VgetPhysicalDevice()))
        return;
    VloadAmpSettings();
    VupdateAmpControls();
    statusWord = vreadStatusWord();
    repaint();
}

void VDeviceSetupTovilAmpScreen::VloadAmpSettings()
{
    auto* wallPanel = vwallPanel();
    if (wallPanel == nullptr)
        return;
    // Without a proxy the last known settings stay and are shown again. With one, all of `amp` is
    // replaced, including values a click has changed locally, so the proxy's picture has the final
    // say.
    if (auto* proxy = wallPanel->VgetWallPanelProxy())
        amp = proxy->VgetAmplifierSettings();

    // While editing, `amp` still follows the proxy but the name and speaker widgets keep what the
    // user entered. Apply and Cancel therefore compare with, or return to, the latest known names
    // rather than those from when editing began.
    if (! editing)
    {
        for (int i = 0; i < numChannels; ++i)
        {
            names[i].setText (amp.channelNames[i], juce::dontSendNotification);
            // A configuration the lists do not offer selects nothing; "Apply" then
            // sends back what the device reported.
            ampSelectItem (speakers[i], amp.outputConfiguration[i] + 1);
        }
    }
    ampSelectItem (tone, amp.testTone + 1);
    // The slider covers only 0 to 50: a reported 70 shows as 50, while `amp.testVolume` keeps 70
    // until the user moves the slider.
    volume.setValue (juce::jlimit (0.0, 50.0, (double) amp.testVolume), juce::dontSendNotification);
    repaint();
}

void VDeviceSetupTovilAmpScreen::VupdateAmpControls()
{
    bool access = false;
    if (vwallPanel() != nullptr)
    {
        // Access needs a wall panel that is online with its password accepted. Losing the
        // connection ends editing, and entries not yet applied are overwritten by the next load.
        if (vonline())
            access = vhasAccess();
        else
            editing = false;
    }
    const bool detecting = amp.startTest != 0;
    // Detection takes precedence over editing: while it runs the fields lock and Modify, Apply and
    // Cancel are all hidden, but `editing` itself is kept, so an edit in progress can go on
    // afterwards.
    const bool idle = ! editing && ! detecting;

    power.setButtonText (amp.standby ? "Power On" : "Standby");
    power.setEnabled (! detecting && access);
    for (int i = 0; i < numChannels; ++i)
    {
        const bool editable = editing && ! detecting;
        names[i].setEnabled (editable);
        names[i].setReadOnly (! editable);
        names[i].setColour (juce::TextEditor::backgroundColourId, editable ? ampTabEditableColour : ampTabReadOnlyColour);
        speakers[i].setEnabled (editable);
        tests[i].setEnabled (idle && access);
        tests[i].setButtonText (amp.channelTest[i] != 0 ? "Testing" : "Test Tone");
        mutes[i].setButtonText (amp.channelMute[i] ? "Unmute" : "Mute");
        // The mutes, like Master Mute, need only access, so they stay usable during editing and
        // detection.
        mutes[i].setEnabled (access);
    }
    modify.setVisible (idle);
    apply.setVisible (editing && ! detecting);
    cancel.setVisible (editing && ! detecting);
    modify.setEnabled (idle && access);
    detect.setButtonText (detecting ? "Test In Progress" : "Auto Detect");
    detect.setEnabled (idle && access);
    tone.setEnabled (idle && ! vanyChannelTest() && access);
    volume.setEnabled (idle && access);
    masterMute.setButtonText (amp.masterMute ? "Master Unmute" : "Master Mute");
    masterMute.setEnabled (access);
}

bool VDeviceSetupTovilAmpScreen::VvalidateChannelName (int channel)
{
    if (channel < 1 || channel > numChannels)
        return false;
    auto& field = names[channel - 1];
    const auto text = field.getText();
    // Zero means accepted. Empty text and text longer than `maxNameLength` each get their own
    // message; a name of exactly that length passes.
    int message = 0;
    if (text.isEmpty())
        message = 490;
    else if (text.length() > maxNameLength)
        message = 491;
    if (message == 0)
        return true;
    VshowWarningOkCancelBox (ampChannelText (channel) + " " + VUtility::VgetMessageText (message));
    field.setText (amp.channelNames[channel - 1], juce::dontSendNotification);
    return false;
}

//==============================================================================
void VDeviceSetupTovilAmpScreen::vapply (VMarwenQDPIOPhysicalDevice& device)
{
    for (int i = 0; i < numChannels; ++i)
    {
        const auto text = names[i].getText();
        // Compared first, so an unchanged name is neither checked nor sent. Each channel stands
        // alone: a refused name is skipped while the others still go out.
        if (text == amp.channelNames[i])
            continue;
        // A name the field would have refused on leaving it is refused here too,
        // rather than handed to the device.
        if (! VvalidateChannelName (i + 1))
            continue;
        amp.channelNames[i] = text;
        device.VsetAmpChannelName (i + 1, text);
    }
    int32_t configs[numChannels];
    // "1 Speaker" has ID 4 and goes out as 3. The configurations travel in one call, so unchanged
    // channels need a value as well; a list with no selection supplies the reported one.
    for (int i = 0; i < numChannels; ++i)
        configs[i] = speakers[i].getSelectedItemIndex() >= 0 ? speakers[i].getSelectedId() - 1 : amp.outputConfiguration[i];
    device.VsendAmpChannelConfig (configs[0], configs[1], configs[2], configs[3]);
    // Has to come before the reload, which skips the name and speaker widgets while `editing` is
    // set.
    editing = false;
    VloadAmpSettings();
}

void VDeviceSetupTovilAmpScreen::buttonClicked (juce::Button* button)
{
    auto* device = vwallPanel();
    if (device == nullptr || ! vonline())
        return;
    const bool detecting = amp.startTest != 0;

    if (button == &modify)
    {
        if (vhasAccess())
            editing = true;
    }
    else if (button == &apply)
    {
        if (! detecting)
            vapply (*device);
    }
    else if (button == &cancel)
    {
        for (int i = 0; i < numChannels; ++i)
            names[i].setText (amp.channelNames[i], juce::dontSendNotification);
        if (! detecting)
            editing = false;
    }
    else if (! vhasAccess())
    {
        // Without the device's password nothing is changed on it.
    }
    else if (button == &power)
    {
        // Flipped locally before sending, so `VupdateAmpControls` at the end can change the button
        // text at once. The next load replaces it with the proxy's value. The mute and test
        // toggles work the same way.
        amp.standby = ! amp.standby;
        device->VsetAmpStandby (amp.standby);
    }
    else if (button == &detect)
    {
        if (! detecting)
        {
            amp.startTest = 1;
            device->VsetAmpStartTest();
            VloadAmpSettings();
        }
    }
    else if (button == &masterMute)
    {
        amp.masterMute = ! amp.masterMute;
        device->VsetAmpMasterMute (amp.masterMute);
    }
    else
    {
        // What is left is a test or mute button of one channel. Array index i is channel i + 1 on
        // the device, so `tests[2]` starts or stops the test on channel 3.
        for (int i = 0; i < numChannels; ++i)
        {
            if (button == &tests[i])
            {
                amp.channelTest[i] = amp.channelTest[i] == 0 ? 1 : 0;
                device->VsetAmpChannelTest (i + 1, amp.channelTest[i]);
            }
            else if (button == &mutes[i])
            {
                amp.channelMute[i] = ! amp.channelMute[i];
                device->VsetAmpChannelMute (i + 1, amp.channelMute[i]);
            }
        }
    }
    VupdateAmpControls();
    repaint();
}

void VDeviceSetupTovilAmpScreen::comboBoxChanged (juce::ComboBox* list)
{
    auto* device = vwallPanel();
    if (device == nullptr || ! vonline() || ! vhasAccess())
    {
        VloadAmpSettings();
        return;
    }
    // The loudspeaker lists go out with "Apply".
    if (list == &tone && tone.getSelectedItemIndex() >= 0)
    {
        // The reverse of the plus one in `VloadAmpSettings`: "Pink Noise" has ID 1 and is sent as
        // 0.
        amp.testTone = tone.getSelectedId() - 1;
        device->VsetAmpTestTone (amp.testTone);
    }
}

void VDeviceSetupTovilAmpScreen::sliderValueChanged (juce::Slider* slider)
{
    auto* device = vwallPanel();
    if (slider != &volume)
        return;
    if (device == nullptr || ! vonline() || ! vhasAccess())
    {
        VloadAmpSettings();
        return;
    }
    amp.testVolume = (int32_t) volume.getValue();
    device->VsetAmpTestVolume (amp.testVolume);
    repaint();
}

// Return, Escape and leaving the field all run the same check, which sends nothing; an accepted
// name waits in the field for Apply.
void VDeviceSetupTovilAmpScreen::textEditorReturnKeyPressed (juce::TextEditor& editor) { VvalidateChannelName (vchannelOfField (editor)); }
void VDeviceSetupTovilAmpScreen::textEditorEscapeKeyPressed (juce::TextEditor& editor) { VvalidateChannelName (vchannelOfField (editor)); }
void VDeviceSetupTovilAmpScreen::textEditorFocusLost (juce::TextEditor& editor)        { VvalidateChannelName (vchannelOfField (editor)); }

void VDeviceSetupTovilAmpScreen::timerCallback()
{
    // A tab closed without being detached polls once more, then stops until the next attach.
    if (! visTabShowing())
        stopTimer();
    auto* device = vwallPanel();
    // Requests pause while the user edits and while the device is offline. Neither stops the
    // timer, so they resume without a new attach.
    if (device != nullptr && ! editing && vonline())
        device->VreadDeviceAmpInfo();
}

//==============================================================================
void VDeviceSetupTovilAmpScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const bool online = vonline();
    const int S = statusTop, C = configTop, L = speakerTop;
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setFont (14.0f);

    const std::pair<const char*, int> frames[] = { { "Status", S }, { "Configuration", C }, { "Loudspeakers", L } };
    // With the tops set on attach, each frame ends 10 above the next: 10 + 130 = 140 against 150,
    // and 150 + 135 = 285 against 295.
    const int heights[] = { 130, 135, 135 };
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (juce::Colours::darkgrey);
        g.drawRoundedRectangle (50.0f, (float) frames[i].second, (float) (w - 100), (float) heights[i], 5.0f, 1.0f);
        g.setColour (juce::Colours::black);
        g.drawText (frames[i].first, 55, frames[i].second + 2, 200, 15, juce::Justification::centredLeft);
    }

    const std::pair<const char*, int> labels[] = {
        { "Input Power :", S + 20 }, { "Amp Status :", S + 45 }, { "Mic Port PoE :", S + 70 }, { "Amp Power :", S + 95 },
        { "Name :", C + 45 },        { "Spkr/Ch :", C + 75 },    { "Test Tone :", L + 100 },
    };
    for (auto& label : labels)
        g.drawText (label.first, 55, label.second, 90, 20, juce::Justification::centredRight);
    g.drawText ("Volume :", 275, L + 100, 90, 20, juce::Justification::centredRight);
    for (int i = 0; i < numChannels; ++i)
        g.drawText (ampChannelText (i + 1), 165 + 90 * i, C + 20, 80, 20, juce::Justification::centred);

    if (online)
    {
        const char* powerTexts[] = { "PoE", "PoE+", "PoE++" };
        // The reported number indexes the texts, 1 giving "PoE+"; a value outside 0 to 2 draws an
        // empty string instead of reading past the array.
        const auto source = amp.inputPower >= 0 && amp.inputPower < 3 ? juce::String (powerTexts[amp.inputPower]) : juce::String();
        g.drawText (source, 165, S + 20, 200, 20, juce::Justification::centredLeft);
    }

    const auto status = VgetAmpStatus (online, statusWord);
    ampDisc (g, 165, S + 47, status.disc, ! online);
    g.setColour (juce::Colours::black);
    g.drawText (status.text, 195, S + 45, 250, 20, juce::Justification::centredLeft);

    // A value other than 0 or 1 leaves the row blank after its caption.
    if (amp.inputStatus == 0 || amp.inputStatus == 1)
    {
        const bool active = amp.inputStatus == 1;
        ampDisc (g, 165, S + 72, active ? juce::Colours::green : juce::Colours::lightgrey, ! active);
        g.setColour (juce::Colours::black);
        g.drawText (active ? "Active" : "Power off", 195, S + 70, 200, 20, juce::Justification::centredLeft);
    }

    ampDisc (g, 165, S + 97, ! online ? juce::Colours::lightgrey : amp.standby ? juce::Colours::red : juce::Colours::green, ! online);
    g.setColour (juce::Colours::black);
    g.drawText (! online ? "Off" : amp.standby ? "Standby" : "On", 195, S + 95, 60, 20, juce::Justification::centredLeft);

    for (int i = 0; i < numChannels; ++i)
    {
        const float x = 198.0f + 90.0f * (float) i, y = (float) (L + 22);
        // Codes 2 and 3 follow the numbering of the speaker configurations: 2 shows the digit "2"
        // and 3 shows "1", each on a green disc. 0 is an empty black ring, 1 an empty red one, and
        // other codes draw nothing.
        switch (amp.outputStatus[i])
        {
            case 0:
                g.setColour (juce::Colours::black);
                g.drawEllipse (x, y, 16.0f, 16.0f, 2.0f);
                break;
            case 1:
                g.setColour (juce::Colours::red);
                g.drawEllipse (x, y, 16.0f, 16.0f, 2.0f);
                break;
            case 2:
            case 3:
                g.setColour (juce::Colours::green);
                g.fillEllipse (x, y, 16.0f, 16.0f);
                g.setColour (juce::Colours::white);
                g.drawText (amp.outputStatus[i] == 2 ? "2" : "1", juce::Rectangle<float> (x, y, 16.0f, 16.0f), juce::Justification::centred);
                break;
            default:
                break;
        }
    }
}

void VDeviceSetupTovilAmpScreen::resized()
{
    const int S = statusTop, C = configTop, L = speakerTop;
    power.setBounds (265, S + 95, 100, 20);
    for (int i = 0; i < numChannels; ++i)
    {
        // The same columns, 90 apart, as the channel headings in `paint`, so both have to change
        // together. Channel 3 sits at 165 + 90 * 2 = 345.
        const int x = 165 + 90 * i;
        names[i].setBounds (x, C + 45, 80, 20);
        speakers[i].setBounds (x, C + 75, 80, 20);
        mutes[i].setBounds (x, L + 45, 80, 20);
        tests[i].setBounds (x, L + 75, 80, 20);
    }
    apply.setBounds (225, C + 100, 100, 20);
    // Overlaps Apply (225 to 325) and Cancel (345 to 445), which works because
    // `VupdateAmpControls` does not show it together with them.
    modify.setBounds (285, C + 100, 100, 20);
    cancel.setBounds (345, C + 100, 100, 20);
    detect.setBounds (55, L + 20, 90, 20);
    masterMute.setBounds (55, L + 45, 90, 20);
    tone.setBounds (165, L + 100, 120, 20);
    volume.setBounds (385, L + 100, 120, 20);
}
