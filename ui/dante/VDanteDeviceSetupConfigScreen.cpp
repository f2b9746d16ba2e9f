/*
 * Binds one Dante device to combo boxes, toggle buttons and painted panels, and turns the user's
 * changes into configuration calls on that device. Attaching fills the boxes, sets the switches,
 * shows and lays out the controls, and starts listening last. After that, a detail refresh rereads
 * the switches, while a change message only repaints. The lists, latencies and clock names come
 * from the bound physical device, which may be absent; changes go to the device object itself.
 * Values set by the code are set without notification, so the handlers answer the user alone.
 */
#include "ui/dante/VDanteDeviceSetupConfigScreen.h"

#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "texts/VTextTables.h"

namespace
{
const juce::Colour configBackgroundColour { 0xffbfc6cd };
const juce::Colour configPanelColour { 0xffdddddd };
const juce::Colour configTitleColour { 0xff5d5d5d };
const juce::Colour configLabelColour { 0xff323232 };
const juce::Colour configSyncColour { 0xff00ff00 };
const juce::Colour configNoSyncColour { 0xffffff00 };
// Left edge of the controls. The painted captions start at x 75 and are 120 wide, so they end
// exactly here.
constexpr int configControlX = 195;
constexpr int configLatencyGroup = 0x7a7e;
constexpr int32_t configClockStateSync = 6;
constexpr int32_t configClockSyncLocked = 3;
// Used in microseconds when the device reports a network latency of 0. It leaves the 150 button
// disabled and 250 as the lowest choice.
constexpr uint64_t configDefaultNetworkLatency = 200;

// Entry i captions the button that sends latencies[i], so both arrays must keep the same order.
const char* const latencyCaptions[VDanteDeviceSetupConfigScreen::numLatencies] = {
    "150 usec : Gigabit network with one switch",
    "250 usec : Gigabit network with three switches",
    "500 usec : Gigabit network with five switches",
    "1 msec : Gigabit network with ten switches or gigabit network with 100Mbps leaf nodes",
    "2 msec : Gigabit network with 100Mbps leaf nodes",
    "5 msec : Safe Value"
};
} // namespace

// The controls become children only when a device is attached. The preferred-master button has no
// listener yet; vrefreshSwitches adds it.
VDanteDeviceSetupConfigScreen::VDanteDeviceSetupConfigScreen()
{
    sampleRateBox.addListener (this);
    encodingBox.addListener (this);
    preferredMaster.setButtonText (VUtility::VgetCaptionText (361));
    for (int i = 0; i < numLatencies; ++i)
    {
        auto& button = latencyButtons[(size_t) i];
        button.setButtonText (latencyCaptions[i]);
        button.setRadioGroupId (configLatencyGroup);
        button.setClickingTogglesState (true);
        button.addListener (this);
    }
    setSize (480, 10);
}

VDanteDeviceSetupConfigScreen::~VDanteDeviceSetupConfigScreen()
{
    VreleaseDevice();
    sampleRateBox.removeListener (this);
    encodingBox.removeListener (this);
    for (auto& button : latencyButtons)
        button.removeListener (this);
}

//==============================================================================
juce::String VDanteDeviceSetupConfigScreen::VgetEncodingText (uint64_t encoding)
{
    // Tested first, because the general rule would print 0x1300 as "PCM4864". An encoding of 24
    // gives "PCM24".
    if (encoding == rawEncoding)
        return "RAW 32";
    return "PCM" + juce::String ((juce::uint64) encoding);
}

// Copies the reported values into the list and adds one item for each, so that comboBoxChanged can
// turn an item ID back into a value. With 44100, 48000 and 96000 reported and 48000 current,
// indexOf gives 1 and the item with ID 2 is selected. A current value that is not in the list
// gives -1 + 1 = 0, which leaves the box without a selection.
void VDanteDeviceSetupConfigScreen::vfillBox (juce::ComboBox& box, juce::Array<uint64_t>& list,
                                              const juce::Array<uint64_t>& reported, uint64_t current, bool encodingList)
{
    list.clearQuick();
    for (int k = 0; k < juce::jmin (reported.size(), maxListEntries); ++k)
        list.add (reported[k]);

    auto text = [encodingList] (uint64_t value)
    {
        return encodingList ? VgetEncodingText (value) : juce::String ((juce::uint64) value);
    };

    box.clear (juce::dontSendNotification);
    if (list.isEmpty())
    {
        const juce::String none = encodingList ? "Does not support Encoding Configuration"
                                               : "Does not support Sampling Rate Configuration";
        // A non-zero current value is still shown when there is no list, but as the only item, so
        // it can be read and not changed.
        box.addItem (current == 0 ? none : text (current), noListItemID);
        box.setSelectedId (noListItemID, juce::dontSendNotification);
        return;
    }
    for (int k = 0; k < list.size(); ++k)
        box.addItem (text (list[k]), k + 1);
    box.setSelectedId (list.indexOf (current) + 1, juce::dontSendNotification);
}

void VDanteDeviceSetupConfigScreen::vrefreshSwitches()
{
    auto* device = VgetDevice();
    auto* physical = device != nullptr ? device->VgetBoundPhysicalDevice() : nullptr;

    // Set quietly: a refresh must not send the device its own values back.
    preferredMaster.removeListener (this);
    preferredMaster.setToggleState (physical != nullptr && physical->VisDantePreferredMaster(), juce::dontSendNotification);
    preferredMaster.addListener (this);

    const uint64_t current = physical != nullptr ? physical->VgetDanteUnicastLatency() : 0;
    uint64_t network = physical != nullptr ? physical->VgetDanteNetworkLatency() : 0;
    if (network == 0)
        network = configDefaultNetworkLatency;

    // Picks the first latency that is at least the current one: 300 selects 500, and 0 selects
    // 150. The last button is the fallback and is not tested in the loop, so 7000 selects 5000.
    int selected = numLatencies - 1;
    for (int i = 0; i < numLatencies - 1; ++i)
    {
        if (latencies[i] >= current)
        {
            selected = i;
            break;
        }
    }
    for (int i = 0; i < numLatencies; ++i)
    {
        auto& button = latencyButtons[(size_t) i];
        button.removeListener (this);
        button.setToggleState (i == selected, juce::dontSendNotification);
        // Latencies below the network's own cannot be chosen: at 1000, only 1000, 2000 and 5000
        // stay enabled. This is independent of the selection, so the selected button can be a
        // disabled one.
        button.setEnabled (latencies[i] >= network);
        button.addListener (this);
    }
}

void VDanteDeviceSetupConfigScreen::vshowControls (bool show)
{
    for (juce::Component* c : { (juce::Component*) &sampleRateBox, (juce::Component*) &encodingBox,
                                (juce::Component*) &preferredMaster })
    {
        if (show)
            addAndMakeVisible (c);
        c->setVisible (show);
        if (! show)
            removeChildComponent (c);
    }
    for (auto& button : latencyButtons)
    {
        if (show)
            addAndMakeVisible (button);
        button.setVisible (show);
        if (! show)
            removeChildComponent (&button);
    }
}

//==============================================================================
void VDanteDeviceSetupConfigScreen::VsetDevice (VBaseDevice* device, bool standAlone)
{
    // The old device is let go before the base class takes the new one. vlistenToDevice comes
    // last, when boxes, switches and layout are ready for a report.
    vstopListening();
    VDanteDetailSetupScreen::VsetDevice (device, standAlone);

    const bool shown = device != nullptr;
    configurationShown = clockShown = latencyShown = shown;
    auto* physical = shown ? device->VgetBoundPhysicalDevice() : nullptr;
    // Limited to 2 because paint shows a primary and a secondary state at most. VgetClockStateText
    // loops over this count, which is read only on attaching.
    interfaceCount = physical != nullptr ? juce::jlimit (0, 2, (int) physical->VgetDanteNumberOfInterfaces()) : 0;

    if (! shown)
    {
        sampleRates.clearQuick();
        encodings.clearQuick();
        vshowControls (false);
        setSize (getWidth(), 10);
        return;
    }

    vfillBox (sampleRateBox, sampleRates, physical != nullptr ? physical->VgetDanteAvailableSampleRates() : juce::Array<uint64_t>(),
              device->VgetDanteSamplingRate(), false);
    vfillBox (encodingBox, encodings, physical != nullptr ? physical->VgetDanteAvailableEncodings() : juce::Array<uint64_t>(),
              device->VgetDanteEncoding(), true);
    // With panel heights of 80, 105 and 150, the panels cover 10 to 90, 100 to 205 and 215 to 365,
    // inside the height of 380 set below.
    configurationTop = 10;
    clockTop = 100;
    latencyTop = 215;
    vrefreshSwitches();
    vshowControls (true);
    setSize (getWidth(), 380);
    // setSize calls resized only when the size changes, so attaching again at the same size needs
    // this call to lay out the controls.
    resized();

    vlistenToDevice (device);
}

// Drops the preferred-master listener, which vrefreshSwitches adds again on the next attach. The
// boxes and latency buttons keep theirs, since their handlers return when there is no device.
void VDanteDeviceSetupConfigScreen::VreleaseDevice()
{
    vstopListening();
    preferredMaster.removeListener (this);
    VDanteDetailSetupScreen::VreleaseDevice();
}

void VDanteDeviceSetupConfigScreen::VdanteDetailModifiedHandler()
{
    if (VgetDevice() == nullptr)
        return;
    vrefreshSwitches();
    repaint();
}

// The clock text and colour are read from the device while painting, so a repaint brings them up
// to date.
void VDanteDeviceSetupConfigScreen::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

//==============================================================================
void VDanteDeviceSetupConfigScreen::comboBoxChanged (juce::ComboBox* box)
{
    auto* device = VgetDevice();
    if (device == nullptr || box == nullptr || VisDeviceGoing())
        return;

    // The item without a list (ID 99999) falls outside both lists and sends nothing.
    const int index = box->getSelectedId() - 1;
    if (box == &sampleRateBox)
    {
        // A choice equal to the device's current value is not sent. A box without a selection
        // gives index -1, which fails the range test.
        if (juce::isPositiveAndBelow (index, sampleRates.size()) && sampleRates[index] != device->VgetDanteSamplingRate())
            device->VconfigDeviceSamplingRate (sampleRates[index]);
    }
    else if (box == &encodingBox)
    {
        if (juce::isPositiveAndBelow (index, encodings.size()) && encodings[index] != device->VgetDanteEncoding())
            device->VconfigDeviceEncodingFormat (encodings[index]);
    }
}

void VDanteDeviceSetupConfigScreen::buttonClicked (juce::Button* button)
{
    auto* device = VgetDevice();
    if (device == nullptr || button == nullptr || VisDeviceGoing())
        return;

    if (button == &preferredMaster)
    {
        // A ToggleButton flips before its listeners are called, so this is already the new state.
        device->VconfigDeviceClockingPerferredMaster (preferredMaster.getToggleState());
        return;
    }
    for (int i = 0; i < numLatencies; ++i)
    {
        if (button != &latencyButtons[(size_t) i])
            continue;
        if (! button->getToggleState())
            return;
        // The configuration call takes latency and frames per packet together. The present pair is
        // read first so that the frames value goes back unchanged; the latency read here is not
        // used.
        uint64_t latency = 0, framesPerPacket = 0;
        device->VgetDanteUnicastPerformance (latency, framesPerPacket);
        device->VconfigDanteUnicastPerformance (latencies[i], framesPerPacket);
        return;
    }
}

//==============================================================================
juce::String VDanteDeviceSetupConfigScreen::VgetClockStateText() const
{
    auto* device = VgetDevice();
    auto* physical = device != nullptr ? device->VgetBoundPhysicalDevice() : nullptr;
    if (physical == nullptr)
        return {};
    // One interface in state 6 is enough, whatever the other reports. With a count of 0 the loop
    // is skipped and the sync state name is returned.
    for (int i = 0; i < interfaceCount; ++i)
        if (physical->VgetDanteDeviceClockState (i) == configClockStateSync)
            return "SYNC";
    return physical->VgetDanteClockSyncStateName();
}

juce::Colour VDanteDeviceSetupConfigScreen::VgetClockStateColour() const
{
    auto* device = VgetDevice();
    // The text and the clock sync state are separate sources, so the mark can be green while the
    // text beside it is something other than "SYNC".
    const bool locked = VgetClockStateText() == "SYNC"
                        || (device != nullptr && device->VgetDanteClockSyncState() == configClockSyncLocked);
    return locked ? configSyncColour : configNoSyncColour;
}

void VDanteDeviceSetupConfigScreen::resized()
{
    // At a width of 480 this is 480 - 195 - 55 = 230, so the boxes stop at their limit of 200
    // while the buttons take all 230.
    const int controlWidth = juce::jmax (0, getWidth() - configControlX - 55);
    sampleRateBox.setBounds (configControlX, configurationTop + 20, juce::jmin (200, controlWidth), 20);
    encodingBox.setBounds (configControlX, configurationTop + 45, juce::jmin (200, controlWidth), 20);
    preferredMaster.setBounds (configControlX, clockTop + 70, controlWidth, 20);
    for (int i = 0; i < numLatencies; ++i)
        latencyButtons[(size_t) i].setBounds (configControlX, latencyTop + 20 * (i + 1), controlWidth, 20);
}

void VDanteDeviceSetupConfigScreen::paint (juce::Graphics& g)
{
    g.fillAll (configBackgroundColour);
    if (VgetDevice() == nullptr)
        return;

    const int w = getWidth();
    const int panelWidth = juce::jmax (0, w - 100);
    auto title = [&] (const juce::String& text, int top)
    {
        g.setColour (configTitleColour);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (text, 55, top, panelWidth, 18, juce::Justification::centredLeft);
    };
    auto label = [&] (const juce::String& text, int x, int y, int width)
    {
        g.setColour (configLabelColour);
        g.setFont (14.0f);
        g.drawText (text, x, y, juce::jmax (0, width), 20, juce::Justification::centredLeft);
    };

    if (configurationShown)
    {
        g.setColour (configPanelColour);
        g.fillRoundedRectangle (50.0f, (float) configurationTop, (float) panelWidth, 80.0f, 5.0f);
        title ("Device Configuration", configurationTop);
        label (VUtility::VgetCaptionText (200), 75, configurationTop + 20, 120);
        label ("Encoding :", 75, configurationTop + 45, 120);
    }
    if (clockShown)
    {
        g.setColour (configPanelColour);
        g.fillRoundedRectangle (50.0f, (float) clockTop, (float) panelWidth, 105.0f, 5.0f);
        title ("Clock Status", clockTop);
        label ("Clock State :", 75, clockTop + 20, 120);
        label ("Preferred Master :", 75, clockTop + 70, 120);

        g.setColour (VgetClockStateColour());
        g.fillRoundedRectangle ((float) configControlX, (float) (clockTop + 22), 15.0f, 15.0f, 5.0f);
        label (VgetClockStateText(), 215, clockTop + 20, w - 270);

        auto* physical = VgetDevice()->VgetBoundPhysicalDevice();
        juce::String states = "Primary: " + (physical != nullptr ? physical->VgetDanteDeviceClockStateName (0) : juce::String());
        if (interfaceCount == 2)
            states << "    Secondary: " << (physical != nullptr ? physical->VgetDanteDeviceClockStateName (1) : juce::String());
        label (states, configControlX, clockTop + 45, w - 250);
    }
    if (latencyShown)
    {
        g.setColour (configPanelColour);
        g.fillRoundedRectangle (50.0f, (float) latencyTop, (float) panelWidth, 150.0f, 5.0f);
        title ("Unicast Latency", latencyTop);
        label ("Network Latency :", 75, latencyTop + 20, 120);
    }
}
