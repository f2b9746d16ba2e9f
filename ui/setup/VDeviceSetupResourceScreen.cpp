/*
 * Shows the resource figures of a first-line DSP device as value labels over painted captions and
 * frames, or a single red line for any other device. Attaching decides which applies and keeps the
 * answer in `firstLineDSP`, which `paint`, `resized` and the status callback then follow. An
 * online device is asked for its figures once at that point; each later status change makes
 * `VrefreshResourceValues` copy the current figures into the labels. Captions and labels are
 * placed separately, so their coordinates have to be changed together.
 */
#include "ui/setup/VDeviceSetupResourceScreen.h"

#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "texts/VTextTables.h"

namespace
{
/** The device when it is a first-line processor, the kind whose resources the tab shows. */
VPhysicalDevice* resourceTabDSP (VPhysicalDevice* device)
{
    return device != nullptr && device->VhasCapability (VDeviceCapability::firstLineDSP) ? device : nullptr;
}

// A device that passes `resourceTabDSP` is not enough: its proxy may be null or lack the
// capability, and then nothing is requested and the labels are left as they are.
bool resourceTabHasDSPProxy (const VPhysicalDevice& device)
{
    auto* proxy = device.VgetDeviceProxy();
    return proxy != nullptr && proxy->VhasCapability (VDeviceCapability::firstLineDSP);
}
} // namespace

VDeviceSetupResourceScreen::VDeviceSetupResourceScreen()
{
    for (auto& label : labels)
    {
        label.setText ("0", juce::dontSendNotification);
        label.setFont (juce::Font (14.0f));
        label.setColour (juce::Label::textColourId, juce::Colours::black);
    }
}

VDeviceSetupResourceScreen::~VDeviceSetupResourceScreen()
{
    // Leaves the device's listener lists while the labels still exist; the base destructor then
    // finds no device and does nothing.
    VclearPhysicalDevice();
}

void VDeviceSetupResourceScreen::VsetPhysicalDevice (VPhysicalDevice* device)
{
    VDeviceSetupScreen::VsetPhysicalDevice (device);
    auto* dsp = resourceTabDSP (device);
    // Set before the layout and painting below, since both branch on it. A null device counts as
    // not first-line.
    firstLineDSP = dsp != nullptr;
    if (dsp != nullptr)
    {
        // Once per attach: the figures change slowly and the device is asked on demand.
        if (dsp->VisDeviceOnline() && resourceTabHasDSPProxy (*dsp))
            dsp->VrequestDeviceResources();
        vshowLabels (true);
        VrefreshResourceValues();
    }
    else
    {
        vshowLabels (false);
    }
    // `setSize` calls `resized` only when the size really changes, so attaching another device at
    // the same size needs the explicit call to place the labels.
    setSize (getWidth(), screenHeight);
    resized();
    repaint();
}

void VDeviceSetupResourceScreen::VclearPhysicalDevice()
{
    VDeviceSetupScreen::VclearPhysicalDevice();
}

void VDeviceSetupResourceScreen::VrefreshResourceValues()
{
    auto* dsp = resourceTabDSP (VgetPhysicalDevice());
    // Without a first-line DSP proxy there is nothing read to show: the labels stay.
    if (dsp == nullptr || ! resourceTabHasDSPProxy (*dsp))
        return;

    // Filled by `Value` index, the same index the labels use, so slot i belongs to label i. A
    // temperature of 41 becomes "41C", an error count of 3 stays "3".
    int32_t values[numValues] {};
    dsp->VgetDeviceResourceUsage (values[dataCore1], values[dataCore2], values[programCore1], values[programCore2],
                                  values[externalCore1], values[externalCore2]);
    values[temperature] = dsp->VgetDeviceTemperature();
    values[dspErrors] = dsp->VgetDeviceDSPErrorCount();
    for (int i = 0; i < numValues; ++i)
        labels[i].setText (juce::String (values[i]) + (i == temperature ? "C" : ""), juce::dontSendNotification);
}

void VDeviceSetupResourceScreen::VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace* device)
{
    // Only the attached device's figures are taken, and only if it was first-line on attach; the
    // base call and the repaint run either way.
    if (firstLineDSP && device != nullptr && device == static_cast<VPhysicalDeviceFace*> (VgetPhysicalDevice()))
        VrefreshResourceValues();
    VDeviceSetupScreen::VphysicalDeviceStatusValueChanged (device);
    repaint();
}

void VDeviceSetupResourceScreen::vshowLabels (bool shown)
{
    for (auto& label : labels)
    {
        if (shown)
            addAndMakeVisible (label);
        else
            label.setVisible (false);
    }
}

void VDeviceSetupResourceScreen::buttonClicked (juce::Button*)
{
    repaint();
}

//==============================================================================
void VDeviceSetupResourceScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.setFont (14.0f);
    if (! firstLineDSP)
    {
        g.setColour (juce::Colours::red);
        g.drawText (VUtility::VgetCaptionText (807), 55, 22, 400, 15, juce::Justification::centredLeft);
        return;
    }

    const auto frame = [&g, w] (int top, int height, int caption)
    {
        g.setColour (juce::Colours::darkgrey);
        g.drawRoundedRectangle (50.0f, (float) top, (float) (w - 100), (float) height, 5.0f, 1.0f);
        g.setColour (juce::Colours::black);
        g.drawText (VUtility::VgetCaptionText (caption), 55, top, 400, 15, juce::Justification::centredLeft);
    };
    frame (10, 55, 802);
    frame (75, 55, 803);
    frame (140, 130, 102);

    const auto text = [&g] (const juce::String& s, int x, int y)
    {
        g.drawText (s, x, y, 120, 20, juce::Justification::centredLeft);
    };
    text (VUtility::VgetCaptionText (797), 75, 30);
    text (VUtility::VgetCaptionText (801), 75, 95);
    text ("Core 1", 245, 160);
    text ("Core 2", vsecondColumn(), 160);
    text (VUtility::VgetCaptionText (798), 75, 185);
    text (VUtility::VgetCaptionText (799), 75, 210);
    text (VUtility::VgetCaptionText (800), 75, 235);
}

void VDeviceSetupResourceScreen::resized()
{
    if (! firstLineDSP)
        return;
    // At a width of 645 this is (645 - 245) / 2 + 245 = 445, the same x at which `paint` draws
    // "Core 2".
    const int second = vsecondColumn();
    labels[temperature].setBounds (245, 30, 100, 18);
    labels[dspErrors].setBounds (245, 95, 100, 18);
    labels[dataCore1].setBounds (245, 185, 100, 18);
    labels[dataCore2].setBounds (second, 185, 100, 18);
    labels[programCore1].setBounds (245, 210, 100, 18);
    labels[programCore2].setBounds (second, 210, 100, 18);
    labels[externalCore1].setBounds (245, 235, 100, 18);
    labels[externalCore2].setBounds (second, 235, 100, 18);
}
