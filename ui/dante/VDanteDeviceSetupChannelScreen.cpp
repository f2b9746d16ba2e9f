/*
 * Lets the user rename a Dante device's receive channels, relabel its transmit channels and mute
 * or unmute them. One row of controls per possible channel is built up front and kept hidden;
 * attaching a device shows as many rows as it has channels and fills them from its tables. Edits
 * and clicks go out as configuration calls on the device, and the texts are read back from it when
 * its connection notices arrive. The screen therefore has to be on the attached device's listener
 * list while it shows it, and off that list before either of the two goes.
 */
#include "ui/dante/VDanteDeviceSetupChannelScreen.h"

#include "core/VLog.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/object/VComponent.h"

namespace
{
// The caption names what a click will do, not the present state: a muted channel's button reads
// "UnMute".
const juce::String channelMuteCaption { "Mute" };
const juce::String channelUnmuteCaption { "UnMute" };
// Layout and painting both use these, which keeps the painted "Input" and "Output" captions level
// with their controls. Row i starts at 95 + 23 * i, so the third row (i = 2) starts at 141 and
// ends at 161, three pixels above the next.
constexpr int channelRowTop = 95;
constexpr int channelRowPitch = 23;
constexpr int channelRowHeight = 20;
const juce::Colour channelPanelColour { 0xffdddddd };

// Clamps a reported count to 0..maxChannels. The row loops index fixed sets of maxChannels
// controls by the result, so a larger or negative count must not get through.
int channelCountWithin (int32_t count)
{
    return juce::jlimit (0, VDanteDeviceSetupChannelScreen::maxChannels, (int) count);
}
} // namespace

VDanteDeviceSetupChannelScreen::VDanteDeviceSetupChannelScreen()
{
    // The controls are added hidden; the two row methods decide later which are seen. A text box
    // carries its channel in its property ID, first ID plus index, which the value handler
    // subtracts again.
    for (int n = 0; n < maxChannels; ++n)
    {
        auto& receiveBox = receiveNameBoxes[(size_t) n];
        receiveBox = std::make_unique<VStringInputTextBox>();
        receiveBox->VsetPropertyID (firstReceiveNameID + n);
        receiveBox->VaddListener (this);
        addChildComponent (receiveBox->VgetComponent());

        auto& labelBox = transmitLabelBoxes[(size_t) n];
        labelBox = std::make_unique<VStringInputTextBox>();
        labelBox->VsetPropertyID (firstTransmitLabelID + n);
        labelBox->VaddListener (this);
        addChildComponent (labelBox->VgetComponent());

        auto& nameLabel = transmitNameLabels[(size_t) n];
        nameLabel = std::make_unique<juce::Label>();
        addChildComponent (nameLabel.get());

        auto& mute = muteButtons[(size_t) n];
        mute = std::make_unique<juce::TextButton> (channelMuteCaption);
        mute->addListener (this);
        addChildComponent (mute.get());
    }
    muteAllButton.setButtonText ("Mute All Channels");
    unmuteAllButton.setButtonText ("UnMute All Channels");
    muteAllButton.addListener (this);
    unmuteAllButton.addListener (this);
    addChildComponent (muteAllButton);
    addChildComponent (unmuteAllButton);
}

VDanteDeviceSetupChannelScreen::~VDanteDeviceSetupChannelScreen()
{
    // Must run while this object is still whole: it takes the screen off the device's listener
    // list, which would otherwise keep a pointer to a dead screen.
    VreleaseDevice();
    for (int n = 0; n < maxChannels; ++n)
    {
        receiveNameBoxes[(size_t) n]->VremoveListener (this);
        transmitLabelBoxes[(size_t) n]->VremoveListener (this);
        muteButtons[(size_t) n]->removeListener (this);
    }
    muteAllButton.removeListener (this);
    unmuteAllButton.removeListener (this);
}

//==============================================================================
void VDanteDeviceSetupChannelScreen::vleaveListenedDevice()
{
    // May be called at any time: with no device joined it does nothing, and clearing both pointers
    // makes a second call harmless.
    if (listenedDevice != nullptr)
        listenedDevice->VremoveDanteConnectionListener (this);
    listenedDevice = nullptr;
    listenedComponent = nullptr;
}

void VDanteDeviceSetupChannelScreen::VcomponentDestroyed (VComponent* component)
{
    // The pointers are only dropped, with no call to leave the list, because the object is already
    // being destroyed. This comes before the base call so that a release made from there finds
    // nothing to leave.
    if (component != nullptr && component == listenedComponent)
    {
        listenedDevice = nullptr;
        listenedComponent = nullptr;
    }
    VDanteDeviceSetupScreen::VcomponentDestroyed (component);
}

void VDanteDeviceSetupChannelScreen::VsetDevice (VBaseDevice* device, bool standAlone)
{
    // The old device is left before the base takes the new one. Setting the same device again thus
    // leaves and rejoins, and the screen is not registered twice. A null device ends after the
    // detaching.
    vleaveListenedDevice();

    VDanteDeviceSetupScreen::VsetDevice (device, standAlone);
    if (device == nullptr)
        return;

    auto* physical = device->VgetBoundPhysicalDevice();
    // Without a bound physical device both counts are 0, which hides all rows.
    const int receives = physical != nullptr ? channelCountWithin (physical->VgetDanteNumberOfInputs()) : 0;
    const int transmits = physical != nullptr ? channelCountWithin (physical->VgetDanteNumberOfOutputs()) : 0;
    if (receives != receiveCount)
        vshowReceiveRows (receives);
    if (transmits != transmitCount)
        vshowTransmitRows (transmits);
    muteAllButton.setVisible (transmitCount >= 1);
    unmuteAllButton.setVisible (true);

    for (int n = 0; n < receiveCount; ++n)
        receiveNameBoxes[(size_t) n]->VsetText (device->VgetDanteReceiveChannelName (n));

    if (physical != nullptr)
    {
        // The three lists are fetched once for the whole loop. Each may be shorter than the
        // channel count, so each is checked separately; a control with no entry keeps its text.
        const auto names = physical->VgetDanteTransmitChannelNames();
        const auto labels = physical->VgetDanteTransmitChannelLabels();
        const auto mutes = physical->VgetDanteTransmitChannelMuteStates();
        for (int n = 0; n < transmitCount; ++n)
        {
            if (n < labels.size())
                transmitLabelBoxes[(size_t) n]->VsetText (labels[n]);
            if (n < names.size())
                transmitNameLabels[(size_t) n]->setText (names[n], juce::dontSendNotification);
            if (n < mutes.size())
                muteButtons[(size_t) n]->setButtonText (mutes[n] ? channelUnmuteCaption : channelMuteCaption);
        }
    }

    // The longer column sets the height. With 8 receive and 4 transmit channels it is 23 * 8 + 115
    // = 299; the last row ends at 95 + 161 + 20 = 276, leaving 23 pixels below it.
    setSize (getWidth(), channelRowPitch * juce::jmax (receiveCount, transmitCount) + 115);

    if (device != nullptr && device->VhasCapability (VDeviceCapability::danteConnectionDetail))
    {
        device->VaddDanteConnectionListener (this);
        listenedDevice = device;
        // Found now, while the object is whole, since the destruction notice names it as a
        // VComponent and is matched by comparing this pointer.
        listenedComponent = dynamic_cast<VComponent*> (device);
    }
}

void VDanteDeviceSetupChannelScreen::VreleaseDevice()
{
    vleaveListenedDevice();
    VDanteDeviceSetupScreen::VreleaseDevice();
}

// Covers all maxChannels rows, not just the new ones, so that going from 8 to 2 also hides rows 2
// to 7. The stored count then limits filling and painting.
void VDanteDeviceSetupChannelScreen::vshowReceiveRows (int count)
{
    for (int n = 0; n < maxChannels; ++n)
        receiveNameBoxes[(size_t) n]->VsetVisible (n < count);
    receiveCount = count;
}

void VDanteDeviceSetupChannelScreen::vshowTransmitRows (int count)
{
    for (int n = 0; n < maxChannels; ++n)
    {
        transmitLabelBoxes[(size_t) n]->VsetVisible (n < count);
        transmitNameLabels[(size_t) n]->setVisible (n < count);
        muteButtons[(size_t) n]->setVisible (n < count);
    }
    transmitCount = count;
}

//==============================================================================
void VDanteDeviceSetupChannelScreen::VpropertyInputBoxValueChanged (int propertyID, const juce::var& value)
{
    auto* device = VgetDevice();
    // The ID range tells which column was edited and the offset gives the zero-based channel:
    // firstReceiveNameID + 3 renames channel 3, the row painted as "Input 4". The two ranges must
    // not overlap, as the receive range is tested first.
    if (propertyID >= firstReceiveNameID && propertyID < firstReceiveNameID + maxChannels)
    {
        if (device != nullptr)
            device->VconfigSetDeviceReceiveChannelName (propertyID - firstReceiveNameID, value.toString());
    }
    else if (propertyID >= firstTransmitLabelID && propertyID < firstTransmitLabelID + maxChannels)
    {
        if (device != nullptr)
            device->VconfigSetDeviceTransmitChannelLabel (propertyID - firstTransmitLabelID, value.toString());
    }
    else
    {
        VUtility::VlogMessageString (1, "VDanteDeviceSetupChannelScreen::VpropertyDataChangedHandler: Invalid Property ID:"
                                            + juce::String (propertyID));
    }
}

void VDanteDeviceSetupChannelScreen::VdanteConnectionInputModifiedHandler (int32_t eventCode, VBaseDevice* device,
                                                                           int32_t channel)
{
    // Checked before the cast to size_t, which would turn a negative channel into a huge index.
    if (channel < 0 || channel >= maxChannels)
    {
        VUtility::VlogMessageString (1, "VDanteDeviceSetupChannelScreen::VdanteConnectionInputModifiedHandler: "
                                        "channel number too large:" + juce::String (channel));
        return;
    }
    // The notice carries no text, so the name is fetched from the device that sent it, for a
    // change and for a confirmation alike.
    if ((eventCode == receiveNameChanged || eventCode == receiveNameConfirmed) && device != nullptr)
        receiveNameBoxes[(size_t) channel]->VsetText (device->VgetDanteReceiveChannelName (channel));
}

void VDanteDeviceSetupChannelScreen::VdanteConnectionOutputModifiedHandler (int32_t eventCode, VBaseDevice* device,
                                                                            int32_t channel)
{
    if (channel < 0 || channel >= maxChannels)
    {
        VUtility::VlogMessageString (1, "VDanteDeviceSetupChannelScreen::VdanteConnectionOutputModifiedHandler: "
                                        "channel number too large:" + juce::String (channel));
        return;
    }
    if (device == nullptr)
        return;

    const auto n = (size_t) channel;
    // Each pair of codes refreshes one control of the row from the device's current value. Other
    // codes leave the row as it is.
    switch (eventCode)
    {
        case transmitNameChanged:
        case transmitNameConfirmed:
            transmitNameLabels[n]->setText (device->VgetDanteTransmitChannelName (channel), juce::dontSendNotification);
            break;
        case transmitLabelChanged:
        case transmitLabelConfirmed:
            transmitLabelBoxes[n]->VsetText (device->VgetDanteTransmitChannelLabel (channel));
            break;
        case transmitMuteChanged:
        case transmitMuteConfirmed:
            // Without a physical device the device answers muted.
            muteButtons[n]->setButtonText (device->VgetDanteTransmitChannelMuteState (channel) ? channelUnmuteCaption
                                                                                              : channelMuteCaption);
            break;
        default:
            break;
    }
}

//==============================================================================
void VDanteDeviceSetupChannelScreen::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Repaints for any broadcaster, without asking which one called.
    repaint();
}

void VDanteDeviceSetupChannelScreen::buttonClicked (juce::Button* button)
{
    auto* device = VgetDevice();
    if (device == nullptr || button == nullptr)
        return;

    if (button == &muteAllButton)
    {
        vmuteAll (true);
        return;
    }
    if (button == &unmuteAllButton)
    {
        vmuteAll (false);
        return;
    }
    // The button's position gives the channel. Only the opposite state is sent; the caption is not
    // touched here but follows with the mute notice. A channel with no entry in the mute table is
    // skipped, as there is no state to reverse.
    for (int n = 0; n < transmitCount; ++n)
    {
        if (button != muteButtons[(size_t) n].get())
            continue;
        // The current state comes from the device's table; without one nothing is sent.
        auto* physical = device->VgetBoundPhysicalDevice();
        if (physical == nullptr)
            return;
        const auto mutes = physical->VgetDanteTransmitChannelMuteStates();
        if (n < mutes.size())
            device->VconfigSetDeviceTransmitChannelMute (n, ! mutes[n]);
        return;
    }
}

void VDanteDeviceSetupChannelScreen::vmuteAll (bool muted)
{
    auto* device = VgetDevice();
    auto* physical = device != nullptr ? device->VgetBoundPhysicalDevice() : nullptr;
    if (physical == nullptr)
        return;
    // Only channels whose state changes are sent.
    const auto mutes = physical->VgetDanteTransmitChannelMuteStates();
    // A channel beyond the end of the table has no known state and is sent regardless. Muting
    // three channels with a table of {true, false} sends channels 1 and 2 and skips channel 0.
    for (int n = 0; n < transmitCount; ++n)
        if (n >= mutes.size() || mutes[n] != muted)
            device->VconfigSetDeviceTransmitChannelMute (n, muted);
}

//==============================================================================
void VDanteDeviceSetupChannelScreen::resized()
{
    // The left 40 percent is for receiving, the rest for transmitting. At a width of 1000, a is
    // 400, b is 600 and transmitColumn is 220: names span 490 to 710, labels 720 to 940, and the
    // mute buttons start at 940.
    const int w = getWidth();
    const int a = (int) (0.4 * w);
    const int b = (int) (0.6 * w);
    const int transmitColumn = (b - 160) / 2;
    // Hidden rows are placed too, so a later change of the channel count only has to switch
    // visibility.
    for (int i = 0; i < maxChannels; ++i)
    {
        const int y = channelRowTop + channelRowPitch * i;
        receiveNameBoxes[(size_t) i]->VsetBounds (90, y, a - 120, channelRowHeight);
        transmitNameLabels[(size_t) i]->setBounds (a + 90, y, transmitColumn, channelRowHeight);
        transmitLabelBoxes[(size_t) i]->VsetBounds (a + 100 + transmitColumn, y, transmitColumn, channelRowHeight);
        muteButtons[(size_t) i]->setBounds (w - 60, y, 40, channelRowHeight);
    }
    muteAllButton.setBounds (w - 120, 30, 100, 20);
    unmuteAllButton.setBounds (w - 120, 50, 100, 20);
}

void VDanteDeviceSetupChannelScreen::paint (juce::Graphics& g)
{
    if (VgetDevice() == nullptr)
        return;

    const int w = getWidth();
    const int h = getHeight();
    // The same split as in the layout; change both together, or the headings and panels no longer
    // match the controls.
    const int a = (int) (0.4 * w);
    const int b = (int) (0.6 * w);
    const int transmitColumn = (b - 160) / 2;

    g.setColour (channelPanelColour);
    g.fillRect (5, 5, a - 10, h - 10);
    g.fillRect (a + 5, 5, b - 10, h - 10);

    g.setColour (juce::Colours::black);
    g.setFont (14.0f);
    g.drawText ("Receive Channels", 20, 10, a - 40, 20, juce::Justification::centredLeft);
    g.drawText ("Transmit Channels", a + 20, 10, b - 40, 20, juce::Justification::centredLeft);
    g.setFont (12.0f);
    g.drawText ("Name", 90, 75, a - 120, 20, juce::Justification::centredLeft);
    g.drawText ("Name", a + 90, 75, transmitColumn, 20, juce::Justification::centredLeft);
    g.drawText ("Label", a + 100 + transmitColumn, 75, transmitColumn, 20, juce::Justification::centredLeft);

    // Captions count from 1, while the channel indices used everywhere else start at 0.
    for (int i = 0; i < receiveCount; ++i)
        g.drawText ("Input " + juce::String (i + 1), 20, channelRowTop + channelRowPitch * i, 70, channelRowHeight,
                    juce::Justification::centredLeft);
    for (int i = 0; i < transmitCount; ++i)
        g.drawText ("Output " + juce::String (i + 1), a + 20, channelRowTop + channelRowPitch * i, 70,
                    channelRowHeight, juce::Justification::centredLeft);
}
