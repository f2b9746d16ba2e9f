#include "app/panels/VNVDeviceGUIComponent.h"

#include "devices/VBorelinePhysicalDevice.h"
#include "devices/VDeviceProxy.h"
#include "devices/VPhysicalDevice.h"
#include "model/identity/VDeviceID.h"
#include "texts/VTextTables.h"

VNVDeviceGUIComponent::VNVDeviceGUIComponent (VPhysicalDevice* physicalDevice)
    : VGUINamedComponent (physicalDevice),
      device (physicalDevice)
{
    identifyButton.setButtonText (VUtility::VgetCaptionText (958));
    identifyButton.setTooltip (VUtility::VgetTooltipText (221));
    identifyButton.addListener (this);
    if (device != nullptr)
        device->VaddDeviceStatusListener (this);
}

VNVDeviceGUIComponent::~VNVDeviceGUIComponent()
{
    identifyButton.removeListener (this);
    if (device != nullptr)
        device->VremoveDeviceStatusListener (this);
}

void VNVDeviceGUIComponent::VobjectInitialize()
{
    VGUINamedComponent::VobjectInitialize();
    // The display lays the tiles out: the model's position and size are not ours.
    VsetBound (false);
    statusBits = -1;
    stateFlags = -1;
}

uint64_t VNVDeviceGUIComponent::VgetDeviceID() const
{
    if (device == nullptr || device->VgetDeviceProxy() == nullptr)
        return 0;
    return device->VgetDeviceProxy()->VgetDeviceID();
}

bool VNVDeviceGUIComponent::vdeviceIsOnline() const
{
    return device != nullptr && device->VhasDeviceProxy() && device->VisProxyOnline();
}

void VNVDeviceGUIComponent::VaddNVDeviceGUIComponentListener (VNVDeviceGUIComponentListener* listener)
{
    if (listener != nullptr)
        nvListeners.addIfNotAlreadyThere (listener);
}

void VNVDeviceGUIComponent::VremoveNVDeviceGUIComponentListener (VNVDeviceGUIComponentListener* listener)
{
    nvListeners.removeAllInstancesOf (listener);
}

bool VNVDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    if (vdeviceIsOnline())
        return true;
    if (menu.getNumItems() > 0)
    {
        juce::PopupMenu::MenuItemIterator items (menu);
        bool lastIsSeparator = false;
        while (items.next())
            lastIsSeparator = items.getItem().isSeparator;
        if (! lastIsSeparator)
            menu.addSeparator();
    }
    menu.addItem (removeDeviceAction, VUtility::VgetCaptionText (38), true);
    return true;
}

void VNVDeviceGUIComponent::VperformPopupAction (int actionID)
{
    if (actionID == removeDeviceAction)
    {
        vcallNVListeners ([this] (VNVDeviceGUIComponentListener& l) { l.VremoveDeviceRequest (this); });
        return;
    }
    VGUINamedComponent::VperformPopupAction (actionID);
}

void VNVDeviceGUIComponent::VobtainDataFromModel()
{
    if (device != nullptr && device->VgetDeviceProxy() != nullptr
        && device->VgetDeviceProxy()->VgetIdentity() != nullptr)
        VsetDeviceStatusBits ((int) device->VgetDeviceProxy()->VgetIdentity()->VgetStatusFlags());
    vupdateIdentifyButton();
    VGUINamedComponent::VobtainDataFromModel();
}

void VNVDeviceGUIComponent::vupdateIdentifyButton()
{
    const bool flashing = statusBits != -1 && (statusBits & statusFlashing) != 0;
    const bool canIdentify = dynamic_cast<VBorelinePhysicalDevice*> (device) != nullptr && ! flashing;
    if (canIdentify && identifyButton.getParentComponent() != this)
        addAndMakeVisible (identifyButton);
    else if (! canIdentify && identifyButton.getParentComponent() == this)
        removeChildComponent (&identifyButton);
}

void VNVDeviceGUIComponent::VsetDeviceStatusBits (int bits)
{
    if (bits == statusBits)
        return;
    statusBits = bits;

    if ((bits & statusFlashing) != 0)
    {
        if (flashingLabel == nullptr)
        {
            flashingLabel = std::make_unique<juce::Label> ("Flashing", "Flashing");
            flashingLabel->setFont (juce::Font (25.0f));
            flashingLabel->setJustificationType (juce::Justification (36));
            flashingLabel->setColour (juce::Label::textColourId, juce::Colour (0xff00ff00));
            flashingLabel->setColour (juce::Label::backgroundColourId, juce::Colour (0x80000000));
            flashingLabel->setInterceptsMouseClicks (false, false);
        }
        addAndMakeVisible (*flashingLabel);
    }
    else if (flashingLabel != nullptr)
    {
        removeChildComponent (flashingLabel.get());
    }
    vupdateIdentifyButton();
    resized();
}

void VNVDeviceGUIComponent::VphysicalDeviceOnlineChanged (VPhysicalDeviceFace*, bool)
{
    repaint();
}

void VNVDeviceGUIComponent::VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace*)
{
    VphysicalDeviceFlagsChanged (nullptr);
}

void VNVDeviceGUIComponent::VphysicalDeviceFlagsChanged (VPhysicalDeviceFace*)
{
    if (device != nullptr && device->VgetDeviceProxy() != nullptr
        && device->VgetDeviceProxy()->VgetIdentity() != nullptr)
        VsetDeviceStatusBits ((int) device->VgetDeviceProxy()->VgetIdentity()->VgetStatusFlags());
    repaint();
}

void VNVDeviceGUIComponent::VphysicalDeviceDeleted (VPhysicalDeviceFace*)
{
    if (device != nullptr)
        device->VremoveDeviceStatusListener (this);
    device = nullptr;
}

void VNVDeviceGUIComponent::buttonClicked (juce::Button* button)
{
    if (button == &identifyButton && device != nullptr)
    {
        auto* target = device;
        vcallNVListeners ([target] (VNVDeviceGUIComponentListener& l) { l.VidentifyDeviceRequest (target); });
    }
}

void VNVDeviceGUIComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    // The family tiles' "Device Setup..." entry; the base tile has none.
    VperformPopupAction (3);
    VGUINamedComponent::mouseDoubleClick (event);
}

void VNVDeviceGUIComponent::paint (juce::Graphics& g)
{
    VGUINamedComponent::paint (g);
    auto top = VgetPaintCursor();
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (tileColour);
    g.fillRoundedRectangle (3.0f, (float) top, (float) (w - 6), (float) (h - top - 2), 5.0f);

    if (showDetails && device != nullptr)
    {
        juce::String ip, model;
        if (auto* proxy = device->VgetDeviceProxy())
            if (auto* identity = proxy->VgetIdentity())
            {
                ip = identity->VgetIPAddressText();
                model = identity->VgetModelName();
            }
        const juce::String captions[] = { VUtility::VgetCaptionText (22), VUtility::VgetCaptionText (23),
                                          VUtility::VgetCaptionText (24), VUtility::VgetCaptionText (381) };
        const juce::String values[] = { ip, model, device->VgetManufacturer(), device->VgetDeviceVersionText() };
        g.setFont (15.0f);
        for (int i = 0; i < 4; ++i)
        {
            const auto lineY = top + 3 + i * 15;
            g.setColour (juce::Colour (0xffd3d3d3));
            g.drawText (captions[i], 3, lineY, 90, 15, juce::Justification::centredRight);
            g.setColour (juce::Colours::white);
            g.drawText (values[i], 98, lineY, w - 97, 15, juce::Justification::centredLeft);
        }
    }

    const bool online = vdeviceIsOnline();
    g.setColour (juce::Colour (online ? 0xff008000 : 0xffff0000));
    g.fillRoundedRectangle (5.0f, 3.0f, 30.0f, 13.0f, 5.0f);
    g.setColour (juce::Colours::white);
    g.setFont (11.0f);
    g.drawText (VUtility::VgetCaptionText (online ? 25 : 26), 6, 3, 26, 13, juce::Justification::centred);
}

void VNVDeviceGUIComponent::resized()
{
    if (flashingLabel != nullptr && flashingLabel->getParentComponent() == this)
        flashingLabel->setBounds (getLocalBounds());
    identifyButton.setBounds (getWidth() - 50, getHeight() - 30, 40, 20);
}
