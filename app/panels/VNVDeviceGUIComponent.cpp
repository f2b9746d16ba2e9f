/*
 * Turns a physical device's status and state words into a network-view tile of icons, labels, a
 * progress bar and painted identity lines. Notifications from the device and VobtainDataFromModel
 * both fetch the words from its proxy and hand a changed word to VsetDeviceStatusBits or
 * VsetDeviceStateFlags. These create the indicators they need on first use, attach or detach them
 * as children, and call resized() to place whatever is attached. The picture, the identity lines
 * and the online mark are painted rather than built as children, so a change there needs only a
 * repaint. User requests such as removal or identification go out to the tile's own listeners, and
 * a null device is tolerated because the device can be deleted before the tile.
 */
#include "app/panels/VNVDeviceGUIComponent.h"

#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "model/identity/VDeviceID.h"
#include "model/object/VObjectTypeTable.h"
#include "texts/VTextTables.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VEmbeddedImage.h"

namespace
{
using TileImages = VSharedDrawingResources;

// Each fault ends in a newline, so several stack in one tooltip: 0x84000 has bits 19 and 14 set
// and gives the DC voltage line followed by the over temp warning. Without a matching bit the text
// is empty.
juce::String tileAmplifierWarningText (int bits)
{
    juce::String text;
    if ((bits & (1 << 14)) != 0) text << "Amp DC voltage fault\n";
    if ((bits & (1 << 15)) != 0) text << "Amp over current fault\n";
    if ((bits & (1 << 16)) != 0) text << "Amp over voltage fault\n";
    if ((bits & (1 << 17)) != 0) text << "Amp under voltage fault\n";
    if ((bits & (1 << 19)) != 0) text << "Amp over temp warning\n";
    return text;
}

// Tests bits 18 and 20 only. Bit 19 between them belongs to the warning text, so the two sets
// interleave and cannot be split by a simple range.
juce::String tileAmplifierFaultText (int bits)
{
    juce::String text;
    if ((bits & (1 << 18)) != 0) text << "Amp over temp fault. Shutdown!\n";
    if ((bits & (1 << 20)) != 0) text << "Amp fault shutdown\n";
    return text;
}

// Both colours are ARGB with alpha in the top byte, so 0x80000000 is a half-transparent black and
// an opaque colour must start with 0xff.
void tileColourLabel (juce::Label& label, juce::uint32 background, juce::uint32 text)
{
    label.setColour (juce::Label::backgroundColourId, juce::Colour (background));
    label.setColour (juce::Label::textColourId, juce::Colour (text));
}
} // namespace

// The cast is unchecked: the context must have been a VPhysicalDevice pointer when it became
// void*, not a pointer to some other type. The new tile is handed over to the caller.
VBaseObject* VcreateNVDeviceGUIObject (void* context)
{
    return new VNVDeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}

// The device may be null, which leaves a tile without picture or subscription. A subscription made
// here is ended by the destructor or by VphysicalDeviceDeleted, whichever comes first.
VNVDeviceGUIComponent::VNVDeviceGUIComponent (VPhysicalDevice* physicalDevice)
    : VGUINamedComponent (physicalDevice),
      device (physicalDevice)
{
    identifyButton.setButtonText (VUtility::VgetCaptionText (958));
    identifyButton.setTooltip (VUtility::VgetTooltipText (221));
    identifyButton.addListener (this);
    if (device != nullptr)
    {
        device->VaddDeviceStatusListener (this);
        // Definitions name the picture by its file name ("dev_mdsp_816.png"); the
        // resources know it by the converted name, which a resource name already is.
        deviceImage = VUtility::VgetEmbeddedImage (
            VUtility::VconvertToResourceName (device->VgetDeviceImageName()).toRawUTF8());
    }
}

VNVDeviceGUIComponent::~VNVDeviceGUIComponent()
{
    identifyButton.removeListener (this);
    // The pointer is already null if VphysicalDeviceDeleted has run, so a device that went first
    // is not called again.
    if (device != nullptr)
        device->VremoveDeviceStatusListener (this);
    // The slots own the indicators and the tile is just their parent, so they are detached here
    // while the tile is still a whole component. JUCE ignores the call for one that is not
    // attached.
    for (auto& indicator : indicators)
        if (indicator != nullptr)
            removeChildComponent (indicator.get());
}

void VNVDeviceGUIComponent::VobjectInitialize()
{
    VGUINamedComponent::VobjectInitialize();
    // The display lays the tiles out: the model's position and size are not ours.
    VsetBound (false);
    // With -1 as the remembered word, even a first word of 0 counts as a change and runs through
    // the indicators once.
    statusBits = -1;
    stateFlags = -1;
}

// An ID of 0 means there is no device or no proxy to ask.
uint64_t VNVDeviceGUIComponent::VgetDeviceID() const
{
    if (device == nullptr || device->VgetDeviceProxy() == nullptr)
        return 0;
    return device->VgetDeviceProxy()->VgetDeviceID();
}

// A missing device or proxy counts as offline, which also brings up the remove entry in the menu
// and the red online mark.
bool VNVDeviceGUIComponent::vdeviceIsOnline() const
{
    return device != nullptr && device->VhasDeviceProxy() && device->VisProxyOnline();
}

// A listener added twice is held once; null is dropped.
void VNVDeviceGUIComponent::VaddNVDeviceGUIComponentListener (VNVDeviceGUIComponentListener* listener)
{
    if (listener != nullptr)
        nvListeners.addIfNotAlreadyThere (listener);
}

void VNVDeviceGUIComponent::VremoveNVDeviceGUIComponentListener (VNVDeviceGUIComponentListener* listener)
{
    nvListeners.removeAllInstancesOf (listener);
}

// Appends to whatever the menu already holds, so a derived tile can put its own entries first. The
// conflict entry depends on a non-zero conflict address, the remove entry on the device being
// offline.
bool VNVDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    // Adds a separator only after a real entry, so the menu neither opens with one nor shows two
    // in a row. The loop walks to the end because only the last item's kind matters.
    const auto separate = [&menu]
    {
        if (menu.getNumItems() == 0)
            return;
        juce::PopupMenu::MenuItemIterator items (menu);
        bool lastIsSeparator = false;
        while (items.next())
            lastIsSeparator = items.getItem().isSeparator;
        if (! lastIsSeparator)
            menu.addSeparator();
    };
    // Two units answer for the device's ID: the user settles which address is its own.
    const auto other = device != nullptr && device->VgetDeviceProxy() != nullptr ? device->VgetDeviceProxy()->VgetConflictAddress() : 0;
    if (other != 0)
    {
        separate();
        menu.addItem (useConflictAddressAction, VUtility::VgetCaptionText (999) + " (" + VUtility::VgetIPAddressString (other) + ")", true);
    }
    if (vdeviceIsOnline())
        return true;
    separate();
    menu.addItem (removeDeviceAction, VUtility::VgetCaptionText (38), true);
    return true;
}

void VNVDeviceGUIComponent::VperformPopupAction (int actionID)
{
    if (actionID == removeDeviceAction)
    {
        // The tile does not remove itself; it passes itself to the listeners as a request and
        // leaves the decision to them.
        vcallNVListeners ([this] (VNVDeviceGUIComponentListener& l) { l.VremoveDeviceRequest (this); });
        return;
    }
    if (actionID == useConflictAddressAction)
    {
        // Device and proxy are tested again because either may have gone while the menu was open.
        // The action then does nothing but still counts as handled.
        if (device != nullptr && device->VgetDeviceProxy() != nullptr)
            device->VgetDeviceProxy()->VuseConflictAddress();
        return;
    }
    VGUINamedComponent::VperformPopupAction (actionID);
}

// The two words are skipped when unchanged, so repeated calls cost little. The identify button is
// refreshed separately because an unchanged status word returns before reaching it.
void VNVDeviceGUIComponent::VobtainDataFromModel()
{
    vapplyStatusWord();
    vapplyStateWord();
    vshowConflict();
    vupdateIdentifyButton();
    VGUINamedComponent::VobtainDataFromModel();
}

//==============================================================================
// Status and state words

void VNVDeviceGUIComponent::vapplyStatusWord()
{
    // Without a proxy there is no word to read, and the indicators keep their last state.
    if (device == nullptr || device->VgetDeviceProxy() == nullptr)
        return;
    const auto bits = (int) device->VgetDeviceProxy()->VgetDeviceStateWord();
    if (bits != statusBits)
        VsetDeviceStatusBits (bits);
}

void VNVDeviceGUIComponent::vapplyStateWord()
{
    if (device == nullptr || device->VgetDeviceProxy() == nullptr)
        return;
    auto* proxy = device->VgetDeviceProxy();
    juce::String text;
    double fraction = 0.0;
    // Text and fraction can move while the state word stays the same, so they are taken over
    // before the comparison below. On the first pass there is no bar yet; VsetDeviceStateFlags
    // creates it and fetches them itself.
    if (proxy->VgetProgress (text, fraction))
    {
        // JUCE draws a value outside 0 to 1 as an indeterminate, spinning bar, so a fraction of
        // 1.02 is held at 1.0.
        progressValue = juce::jlimit (0.0, 1.0, fraction);
        if (auto* bar = dynamic_cast<juce::ProgressBar*> (indicators[progressBar].get()))
            bar->setTextToDisplay (text);
    }
    const auto flags = (int) proxy->VgetStatusFlags();
    if (flags != stateFlags)
        VsetDeviceStateFlags (flags);
}

// Creates the label on first use but does not attach it; vsetShown does that. The cast at the end
// is unchecked, so pass only indicators whose slot holds a label, not an icon or the progress bar.
juce::Label& VNVDeviceGUIComponent::vgetLabel (Indicator indicator)
{
    auto& slot = indicators[indicator];
    if (slot == nullptr)
    {
        auto label = std::make_unique<juce::Label>();
        label->setFont (juce::Font (15.0f));
        slot = std::move (label);
    }
    return *static_cast<juce::Label*> (slot.get());
}

// Shown means attached to this tile, and VgetShownIndicator relies on the same rule. An indicator
// that was not created yet is skipped, so hiding it costs nothing. Nothing is positioned here: the
// caller has to run resized() afterwards.
void VNVDeviceGUIComponent::vsetShown (Indicator indicator, bool show)
{
    auto* component = indicators[indicator].get();
    if (component == nullptr)
        return;
    if (show && component->getParentComponent() != this)
        addAndMakeVisible (component);
    else if (! show && component->getParentComponent() == this)
        removeChildComponent (component);
}

// The image is chosen once, when the icon first shows, while the tooltip is set each time it is
// shown, because the amplifier texts change with the bits. A different imageID for an existing
// icon has no effect.
void VNVDeviceGUIComponent::vshowIcon (Indicator indicator, int imageID, const juce::String& tooltip, bool show)
{
    if (show && indicators[indicator] == nullptr)
    {
        auto icon = std::make_unique<juce::ImageComponent>();
        icon->setImage (TileImages::VgetImage ((TileImages::ImageID) imageID), juce::RectanglePlacement::centred);
        indicators[indicator] = std::move (icon);
    }
    if (show)
        static_cast<juce::ImageComponent*> (indicators[indicator].get())->setTooltip (tooltip);
    vsetShown (indicator, show);
}

void VNVDeviceGUIComponent::VsetDeviceStatusBits (int bits)
{
    if (bits == statusBits)
        return;
    // Stored before the indicators are updated, since the configuration label and the identify
    // button take no argument and work from the remembered word.
    statusBits = bits;

    vshowIcon (busyIcon, TileImages::pleaseWaitImage, VUtility::VgetTooltipText (27), (bits & statusBusy) != 0);
    vshowIcon (mutedIcon, TileImages::muteIconImage, VUtility::VgetTooltipText (28), (bits & statusMuted) != 0);
    vshowIcon (heatErrorIcon, TileImages::heatErrorIconImage, VUtility::VgetTooltipText (233), (bits & statusHeatError) != 0);
    vshowIcon (firmwareUpgradeFailedIcon, TileImages::warningIconImage, VUtility::VgetTooltipText (217),
               (bits & statusFirmwareUpgradeFailed) != 0);
    vshowIcon (amplifierWarningIcon, TileImages::warningIconImage, tileAmplifierWarningText (bits),
               (bits & statusAmplifierWarnings) != 0);
    vshowIcon (amplifierFaultIcon, TileImages::errorIconImage, tileAmplifierFaultText (bits),
               (bits & statusAmplifierFaults) != 0);
    vshowIcon (heatInformationIcon, TileImages::heatInfoIconImage, VUtility::VgetTooltipText (231),
               (bits & statusHeatInformation) != 0);
    vshowIcon (heatWarningIcon, TileImages::heatWarningIconImage, VUtility::VgetTooltipText (232),
               (bits & statusHeatWarning) != 0);

    // Covers of the whole tile: literal texts, not localised.
    for (auto [indicator, mask, text] : { std::tuple<Indicator, int, const char*> { flashingLabel, statusFlashing, "Flashing" },
                                          std::tuple<Indicator, int, const char*> { recoveryLabel, statusRecovery, "FW Recovery" } })
    {
        // The covers' look is fixed, so it is set up once; later changes only attach or detach
        // them.
        if ((bits & mask) != 0 && indicators[indicator] == nullptr)
        {
            auto& cover = vgetLabel (indicator);
            cover.setText (text, juce::dontSendNotification);
            cover.setFont (juce::Font (25.0f));
            // 36 is JUCE's horizontallyCentred (4) plus verticallyCentred (32), the same as
            // Justification::centred.
            cover.setJustificationType (juce::Justification (36));
            tileColourLabel (cover, 0x80000000, 0xff00ff00);
            // The cover fills the whole tile, so without this it would take the clicks meant for
            // the tile and its buttons.
            cover.setInterceptsMouseClicks (false, false);
        }
        vsetShown (indicator, (bits & mask) != 0);
    }

    if ((bits & statusSamplingRateError) != 0 && indicators[samplingRateLabel] == nullptr)
    {
        auto& label = vgetLabel (samplingRateLabel);
        label.setText (VUtility::VgetCaptionText (806), juce::dontSendNotification);
        label.setTooltip (VUtility::VgetTooltipText (185));
        tileColourLabel (label, 0xffff0000, 0xffffffff);
    }
    vsetShown (samplingRateLabel, (bits & statusSamplingRateError) != 0);

    vupdateConfigurationLabel();
    vupdateIdentifyButton();
    // Icons that appear or vanish shift the others in the bottom row, so the whole tile is laid
    // out again. The call is virtual and includes a derived tile's layout.
    resized();
}

void VNVDeviceGUIComponent::VsetDeviceStateFlags (int flags)
{
    if (flags == stateFlags)
        return;
    stateFlags = flags;

    // The bit alone is not enough: the progress bar also needs a proxy with an identity, otherwise
    // it stays hidden.
    const bool loadRunning = (flags & stateLoadRunning) != 0 && device != nullptr && device->VgetDeviceProxy() != nullptr
                             && device->VgetDeviceProxy()->VgetIdentity() != nullptr;
    if (loadRunning && indicators[progressBar] == nullptr)
    {
        // The bar keeps a reference to progressValue rather than a copy, so later writes to that
        // field move it and the field has to outlive the bar.
        auto bar = std::make_unique<juce::ProgressBar> (progressValue);
        juce::String text;
        double fraction = 0.0;
        // Gives the new bar its current text and position. If the proxy reports no progress, the
        // bar starts from the last value held and without a text.
        if (device->VgetDeviceProxy()->VgetProgress (text, fraction))
        {
            progressValue = juce::jlimit (0.0, 1.0, fraction);
            bar->setTextToDisplay (text);
        }
        indicators[progressBar] = std::move (bar);
    }
    vsetShown (progressBar, loadRunning);

    // The failed-load bit is in this word and the loading bit in the status word, so both setters
    // refresh the shared label.
    vupdateConfigurationLabel();
    resized();
}

// Text, tooltip and colours are set on each call because the same label switches between two
// meanings. With both bits set it shows caption 933 with tooltip 220 in white on red; with only
// the loading bit, caption 932 with tooltip 219 in grey on white.
void VNVDeviceGUIComponent::vupdateConfigurationLabel()
{
    // One label for both: a failed load outranks a running one.
    const bool loadFailed = (vknownStateFlags() & stateConfigLoadFailed) != 0;
    const bool loading = (vknownStatusBits() & statusConfigLoading) != 0;
    if (loadFailed || loading)
    {
        auto& label = vgetLabel (configurationLabel);
        label.setText (VUtility::VgetCaptionText (loadFailed ? 933 : 932), juce::dontSendNotification);
        label.setTooltip (VUtility::VgetTooltipText (loadFailed ? 220 : 219));
        if (loadFailed)
            tileColourLabel (label, 0xffff0000, 0xffffffff);
        else
            tileColourLabel (label, 0xffffffff, 0xff808080);
    }
    vsetShown (configurationLabel, loadFailed || loading);
}

// The button is detached, not disabled, when the device cannot flash or is flashing already.
// Testing the parent first avoids attaching it again on each update.
void VNVDeviceGUIComponent::vupdateIdentifyButton()
{
    const bool flashing = (vknownStatusBits() & statusFlashing) != 0;
    const bool canIdentify = device != nullptr && device->VisFlashSupported() && ! flashing;
    if (canIdentify && identifyButton.getParentComponent() != this)
        addAndMakeVisible (identifyButton);
    else if (! canIdentify && identifyButton.getParentComponent() == this)
        removeChildComponent (&identifyButton);
}

//==============================================================================
// Data state

bool VNVDeviceGUIComponent::VisInInterfaceSubnet (uint32_t deviceAddress, uint32_t subnetMask,
                                                   const juce::StringArray& interfaces)
{
    // Entries that do not parse as an address are skipped, and one matching interface is enough.
    // An empty list gives false.
    for (const auto& text : interfaces)
    {
        uint32_t address = 0;
        if (VUtility::VparseIPAddress (text.trim(), address) && VUtility::VisSameSubnet (address, deviceAddress, subnetMask))
            return true;
    }
    return false;
}

// States 0 and 1 hide the label, 2 shows it in red and 3 in yellow. Another value shows the label
// with the look it last had.
void VNVDeviceGUIComponent::vshowDataState (int32_t state)
{
    shownDataState = state;
    auto& label = vgetLabel (dataStateLabel);
    // A label that was just created has no text, so it gets the look of state 3 as a default and
    // cannot appear as an empty box.
    if (label.getText().isEmpty())
    {
        label.setText (VUtility::VgetCaptionText (784), juce::dontSendNotification);
        tileColourLabel (label, 0xffffff00, 0xff000000);
    }

    if (state == 0 || state == 1)
    {
        vsetShown (dataStateLabel, false);
        // Needed even when hiding, because the conflict label moves up from y 34 to 19 once this
        // label is gone.
        resized();
        return;
    }
    if (state == 2)
    {
        // State 2 has two explanations: a device within reach of a local interface's subnet gets
        // caption 782 and tooltip 174, one outside them 785 and 176. Without a device it counts as
        // outside.
        const bool sameSubnet = device != nullptr
                                && VisInInterfaceSubnet (device->VgetDeviceIP(), device->VgetDeviceSubnetMask(),
                                                         VSystemSettings::get().VgetLocalInterfaceAddresses());
        label.setText (VUtility::VgetCaptionText (sameSubnet ? 782 : 785), juce::dontSendNotification);
        label.setTooltip (VUtility::VgetTooltipText (sameSubnet ? 174 : 176));
        tileColourLabel (label, 0xffff0000, 0xffffffff);
    }
    else if (state == 3)
    {
        label.setText (VUtility::VgetCaptionText (784), juce::dontSendNotification);
        label.setTooltip (VUtility::VgetTooltipText (175));
        tileColourLabel (label, 0xffffff00, 0xff000000);
    }
    vsetShown (dataStateLabel, true);
    resized();
}

void VNVDeviceGUIComponent::vshowConflict()
{
    auto* proxy = device != nullptr ? device->VgetDeviceProxy() : nullptr;
    const auto other = proxy != nullptr ? proxy->VgetConflictAddress() : 0;
    // Most tiles have no conflict, so no label is created until the first one occurs.
    if (other == 0 && indicators[conflictLabel] == nullptr)
        return;
    auto& label = vgetLabel (conflictLabel);
    // Rewritten on each call because the other address can change while the label is up. A
    // non-zero address also proves that proxy is not null.
    if (other != 0)
    {
        label.setText (VUtility::VgetCaptionText (998), juce::dontSendNotification);
        label.setTooltip (VUtility::VgetTooltipText (237) + "\n" + VUtility::VgetIPAddressString (proxy->VgetAnchorAddress())
                          + "\n" + VUtility::VgetIPAddressString (other));
        tileColourLabel (label, 0xffff0000, 0xffffffff);
    }
    // Layout runs only when the label appears or disappears, not on each status notification.
    const bool shown = VgetShownIndicator (conflictLabel) != nullptr;
    if (shown != (other != 0))
    {
        vsetShown (conflictLabel, other != 0);
        resized();
    }
}

//==============================================================================
// Status listener

void VNVDeviceGUIComponent::VphysicalDeviceOnlineChanged (VPhysicalDeviceFace*, bool)
{
    // The online mark is painted, and the menu asks for the online state when it is built, so a
    // repaint is enough.
    repaint();
}

void VNVDeviceGUIComponent::VphysicalDeviceSyncStateChanged (VPhysicalDeviceFace*, int32_t state)
{
    vshowDataState (state);
}

void VNVDeviceGUIComponent::VphysicalDeviceDanteProxyChanged (VPhysicalDeviceFace*)
{
    repaint(); // the Dante badge
}

void VNVDeviceGUIComponent::VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace*)
{
    // The conflict address is read apart from the status word, so it is checked even if the word
    // has not changed.
    vapplyStatusWord();
    vshowConflict();
}

void VNVDeviceGUIComponent::VphysicalDeviceFlagsChanged (VPhysicalDeviceFace*)
{
    vapplyStateWord();
    if (auto* bar = indicators[progressBar].get())
        bar->repaint();
    repaint();
}

// The device must still be usable during this call. Clearing the pointer afterwards makes the null
// tests here and in the destructor skip it from then on.
void VNVDeviceGUIComponent::VphysicalDeviceDeleted (VPhysicalDeviceFace*)
{
    if (device != nullptr)
        device->VremoveDeviceStatusListener (this);
    device = nullptr;
}

//==============================================================================
void VNVDeviceGUIComponent::buttonClicked (juce::Button* button)
{
    if (button == &identifyButton && device != nullptr)
    {
        // The lambda captures the device itself, so all listeners get the same pointer even if one
        // of them causes the tile's field to be cleared.
        auto* target = device;
        vcallNVListeners ([target] (VNVDeviceGUIComponentListener& l) { l.VidentifyDeviceRequest (target); });
    }
}

void VNVDeviceGUIComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    // The family tiles' "Device Setup..." entry; the base tile has none.
    juce::Component::SafePointer<VNVDeviceGUIComponent> self (this);
    // The action can run code that deletes this tile, hence the safe pointer: the base class is
    // called only if the tile still exists.
    VperformPopupAction (3);
    if (self != nullptr)
        VGUINamedComponent::mouseDoubleClick (event);
}

//==============================================================================
// What the tile shows

juce::Component* VNVDeviceGUIComponent::VgetShownIndicator (Indicator indicator) const
{
    auto* component = indicators[indicator].get();
    return component != nullptr && component->getParentComponent() == this ? component : nullptr;
}

// Also answers for an indicator that exists but is hidden, with its last tooltip; ask
// VgetShownIndicator whether it is on display. An empty slot gives an empty string.
juce::String VNVDeviceGUIComponent::VgetIndicatorTooltip (Indicator indicator) const
{
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (indicators[indicator].get()))
        return client->getTooltip();
    return {};
}

juce::String VNVDeviceGUIComponent::VgetIndicatorText (Indicator indicator) const
{
    if (auto* label = dynamic_cast<juce::Label*> (indicators[indicator].get()))
        return label->getText();
    return {};
}

// Returns five strings in the order of the numbers in VgetIdentityCaption, since paint pairs them
// by index. Missing data leaves an empty string in place rather than shortening the list. The
// address line can carry two suffixes, as in "(DHCP) (Remote)".
juce::StringArray VNVDeviceGUIComponent::VgetIdentityLines() const
{
    juce::String mac, ip, model;
    if (device != nullptr)
        if (auto* proxy = device->VgetDeviceProxy())
        {
            mac = VUtility::VgetMACAddressString (proxy->VgetDeviceMac());
            ip = proxy->VgetDeviceIPText() + (proxy->VgetDeviceDHCP() ? " (DHCP)" : " (FIXED IP)");
            if (proxy->VisRemoteDevice())
                ip << " (Remote)";
            model = proxy->VgetDeviceModelName();
        }
    return { mac, ip, model,
             device != nullptr ? device->VgetManufacturer() : juce::String(),
             device != nullptr ? device->VgetDeviceVersionText() : juce::String() };
}

// An invalid image means no Dante at all; otherwise the status word's error bit picks the error
// version.
juce::Image VNVDeviceGUIComponent::VgetDanteBadge() const
{
    if (device == nullptr || ! (device->VhasDanteProxy() || device->VisDantePhysicalDevice()))
        return {};
    return TileImages::VgetImage ((vknownStatusBits() & statusDanteError) != 0 ? TileImages::danteErrorIconImage
                                                                               : TileImages::danteIconImage);
}

namespace
{
// Must agree with the caption numbers and with the strings VgetIdentityLines returns; adding a
// line means changing all three. It also sets the room kept free below the picture, now 5 * 15 =
// 75.
constexpr int identityLineCount = 5;
constexpr int identityLineHeight = 15;
constexpr int captionColumnLeft = 3;
constexpr int narrowestCaptionColumn = 90;
constexpr int valueGap = 5;
} // namespace

juce::String VNVDeviceGUIComponent::VgetIdentityCaption (int line)
{
    static constexpr int captionNumbers[identityLineCount] = { 21, 22, 23, 24, 381 };
    return juce::isPositiveAndBelow (line, identityLineCount) ? VUtility::VgetCaptionText (captionNumbers[line]) : juce::String();
}

juce::Font VNVDeviceGUIComponent::VgetIdentityFont()
{
    return juce::Font ((float) identityLineHeight);
}

// Returns the y of the first identity line and the height to draw the picture at. With the cursor
// at 20, the button row at 170 and a picture 100 high, room is 170 - 1 - 75 - 6 - 20 = 68: the
// picture shrinks to 68, the lines start at 94 and end at 169, just above the buttons.
std::pair<int, int> VNVDeviceGUIComponent::vlayDetails() const
{
    // The picture sits 3 below the header and the lines 6 below the picture; a tall
    // picture is drawn smaller rather than push the last line under the buttons.
    const int top = VgetPaintCursor();
    if (! deviceImage.isValid())
        return { top, 0 };
    const int room = VgetButtonRowTop() - 1 - identityLineCount * identityLineHeight - 6 - top;
    // On a very low tile room turns negative; the limit then gives height 0 and the picture
    // disappears. A small picture is not enlarged.
    const int imageHeight = juce::jlimit (0, deviceImage.getHeight(), room);
    return { top + imageHeight + 6, imageHeight };
}

// The captions share one column as wide as the widest of them, but at least 90. If that one
// measures 104.3, the column is 106 and the values start at 3 + 106 + 5 = 114. On a narrow tile
// the value width stops at 0.
juce::Rectangle<int> VNVDeviceGUIComponent::VgetIdentityLineBounds (int line, bool caption) const
{
    const auto font = VgetIdentityFont();
    int captionWidth = narrowestCaptionColumn;
    for (int i = 0; i < identityLineCount; ++i)
        captionWidth = juce::jmax (captionWidth, (int) std::ceil (font.getStringWidthFloat (VgetIdentityCaption (i))) + 1);
    const int y = vlayDetails().first + line * identityLineHeight;
    if (caption)
        return { captionColumnLeft, y, captionWidth, identityLineHeight };
    const int valueLeft = captionColumnLeft + captionWidth + valueGap;
    return { valueLeft, y, juce::jmax (0, getWidth() - valueLeft + 1), identityLineHeight };
}

void VNVDeviceGUIComponent::paint (juce::Graphics& g)
{
    // The base class paints first, so that its header lies beneath and the cursor is read after it
    // has run.
    VGUINamedComponent::paint (g);
    const auto top = VgetPaintCursor();
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (tileColour);
    g.fillRoundedRectangle (3.0f, (float) top, (float) (w - 6), (float) (h - top - 2), 5.0f);

    if (deviceImage.isValid())
    {
        const int imageHeight = vlayDetails().second;
        // Keeps the proportions in whole pixels: a 200 x 100 picture drawn 68 high becomes 136
        // wide. The test avoids a division by zero.
        const int imageWidth = deviceImage.getHeight() > 0 ? deviceImage.getWidth() * imageHeight / deviceImage.getHeight() : 0;
        g.drawImage (deviceImage, juce::Rectangle<int> ((w - imageWidth - 6) / 2, top + 3, imageWidth, imageHeight).toFloat());
        const auto badge = VgetDanteBadge();
        if (badge.isValid())
            g.drawImageAt (badge, w - badge.getWidth() - 3, top + 3);
    }

    if (showDetails && device != nullptr)
    {
        const auto values = VgetIdentityLines();
        g.setFont (VgetIdentityFont());
        for (int i = 0; i < identityLineCount; ++i)
        {
            g.setColour (juce::Colour (0xffd3d3d3));
            g.drawText (VgetIdentityCaption (i), VgetIdentityLineBounds (i, true), juce::Justification::centredRight);
            g.setColour (juce::Colours::white);
            g.drawText (values[i], VgetIdentityLineBounds (i, false), juce::Justification::centredLeft);
        }
    }

    const bool online = vdeviceIsOnline();
    g.setColour (juce::Colour (online ? 0xff008000 : 0xffff0000));
    g.fillRoundedRectangle (5.0f, 3.0f, 30.0f, 13.0f, 5.0f);
    g.setColour (juce::Colours::white);
    g.setFont (11.0f);
    g.drawText (VUtility::VgetCaptionText (online ? 25 : 26), 6, 3, 26, 13, juce::Justification::centred);
}

// Places only what is attached, so whoever attaches an indicator has to call this afterwards.
// Derived tiles can build on the identify button's bounds once it has run.
void VNVDeviceGUIComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    auto place = [this] (Indicator indicator, int x, int y, int width, int height) {
        if (auto* component = VgetShownIndicator (indicator))
            component->setBounds (x, y, width, height);
    };
    // An indicator that has no icon yet yields a size of 0 x 0.
    auto imageSize = [this] (Indicator indicator) {
        auto* icon = dynamic_cast<juce::ImageComponent*> (indicators[indicator].get());
        return icon != nullptr ? icon->getImage().getBounds().getBottomRight() : juce::Point<int>();
    };

    place (flashingLabel, 0, 0, w, h);
    place (recoveryLabel, 0, 0, w, h);
    const auto danteWidth = TileImages::VgetImage (TileImages::danteIconImage).getWidth();
    // Leaves the badge's width free at the right: on a tile 300 wide with a 20 wide badge the
    // label covers 180 to 276 and the badge starts at 277.
    place (samplingRateLabel, w - danteWidth - 100, 19, 96, 13);
    place (configurationLabel, w - danteWidth - 100, 19, 96, 13);
    const auto busySize = imageSize (busyIcon);
    place (busyIcon, (w - busySize.x) / 2, (h - busySize.y) / 2, busySize.x, busySize.y);

    const auto rowY = h - 7 - TileImages::VgetImage (TileImages::muteIconImage).getHeight();
    int x = 8;
    // x advances only past icons on display, so the row has no gaps. With 16 pixel icons the first
    // two stand at 8 and 24; if the first goes, the second moves to 8.
    for (auto indicator : { mutedIcon, clockOkIcon, clockWarningIcon, firmwareOutdatedIcon, firmwareUpgradeFailedIcon,
                            firmwareIncompatibleIcon, amplifierWarningIcon, amplifierFaultIcon, heatInformationIcon,
                            heatWarningIcon, heatErrorIcon })
        if (VgetShownIndicator (indicator) != nullptr)
        {
            const auto size = imageSize (indicator);
            place (indicator, x, rowY, size.x, size.y);
            x += size.x;
        }

    place (dataStateLabel, 6, 19, 61, 13);
    // Below the data-state label while both show, as wide as its caption.
    if (auto* conflict = dynamic_cast<juce::Label*> (indicators[conflictLabel].get()))
    {
        const int width = juce::jmax (61, (int) std::ceil (conflict->getFont().getStringWidthFloat (conflict->getText())) + 8);
        place (conflictLabel, 6, VgetShownIndicator (dataStateLabel) != nullptr ? 34 : 19, width, 13);
    }
    // Starts just right of the online mark, which ends at 35, and stops 3 short of the right edge.
    place (progressBar, 37, 2, w - 40, 15);
    // As wide as its caption needs (the look-and-feel keeps a margin of the smaller of
    // 0.6 font heights and 2 + a quarter of the height at each side), at the right.
    const int buttonHeight = 20;
    const auto font = identifyButton.getLookAndFeel().getTextButtonFont (identifyButton, buttonHeight);
    const int margin = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + buttonHeight / 4);
    // For a font 12 high the margin is min(7, 7) = 7, so a caption of 50.3 gives 51 + 14 = 65, and
    // on a tile 300 wide the button starts at 225.
    const int identifyWidth = juce::jmax (40, (int) std::ceil (font.getStringWidthFloat (identifyButton.getButtonText())) + 2 * margin);
    identifyButton.setBounds (w - 10 - identifyWidth, VgetButtonRowTop(), identifyWidth, buttonHeight);
}

// Reads the identify button's position, so it is right only after resized() has placed that
// button, which happens even while it is detached. With a width of 300 and the button at 225, the
// right edge is min(230, 221) = 221 and the width 151.
juce::Rectangle<int> VNVDeviceGUIComponent::vgetWideButtonBounds() const
{
    const int right = juce::jmin (getWidth() - 70, identifyButton.getX() - 4);
    return { 70, VgetButtonRowTop(), juce::jmax (0, right - 70), 20 };
}
