/*
 * Finds a device by its IP address and then connects to it, with a fresh proxy for each of the two
 * steps. Search parses the address, sends the query under a placeholder ID and waits for the
 * proxy's change message; that message fills in the value labels, stores the MAC as device ID and
 * unlocks Connect. Connect reuses the stored address and ID, sends the query again and tells the
 * listeners without waiting for an answer. Both steps replace the proxy through the same helper,
 * so the screen holds one proxy at a time.
 */
#include "ui/dialogs/VConsoleWanDeviceScreen.h"

#include "ui/dialogs/VAlertBoxes.h"
#include "core/VAddressUtil.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenService.h"
#include "model/identity/VMarwenDeviceID.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VLookAndFeel.h"

#include <algorithm>

namespace
{
constexpr int wanDeviceProxyType = 300014;
constexpr int wanDeviceQueryCommand = 39;

void setUpWanScreenLabel (juce::Label& label, const juce::String& text, float height)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (height));
    label.setColour (juce::Label::textColourId, juce::Colour (0xff323232));
}
} // namespace

VConsoleWanDeviceScreen::VConsoleWanDeviceScreen()
{
    setUpWanScreenLabel (titleLabel, VUtility::VgetCaptionText (930), gUIFontHeight18);
    titleLabel.setJustificationType (juce::Justification::centred);
    setUpWanScreenLabel (addressLabel, VUtility::VgetCaptionText (210), gUIFontHeight15);
    setUpWanScreenLabel (macLabel, VUtility::VgetCaptionText (211), gUIFontHeight15);
    setUpWanScreenLabel (nameLabel, VUtility::VgetCaptionText (188), gUIFontHeight15);
    setUpWanScreenLabel (modelLabel, VUtility::VgetCaptionText (23), gUIFontHeight15);
    for (auto* value : { &macValue, &nameValue, &modelValue })
        setUpWanScreenLabel (*value, {}, gUIFontHeight15);
    setUpWanScreenLabel (statusLabel, {}, gUIFontHeight15);
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));

    addressField.setFont (juce::Font (gUIFontHeight18));
    addressField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffeeeeee));

    searchButton.setButtonText (VUtility::VgetCaptionText (586));
    connectButton.setButtonText (VUtility::VgetCaptionText (735));
    cancelButton.setButtonText (VUtility::VgetCaptionText (80));
    for (auto* button : { &searchButton, &connectButton, &cancelButton })
        button->addListener (this);

    // The element type is spelled out because the pointers have different types, from which no
    // common list type could be deduced.
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &titleLabel, &statusLabel, &addressLabel, &addressField, &searchButton, &macLabel, &nameLabel, &modelLabel,
             &macValue, &nameValue, &modelValue, &connectButton, &cancelButton })
        addAndMakeVisible (child);

    // A new screen takes its first state from the same reset that later launches use, so both
    // start alike.
    VresetScreen();
}

VConsoleWanDeviceScreen::~VConsoleWanDeviceScreen()
{
    for (auto* button : { &searchButton, &connectButton, &cancelButton })
        button->removeListener (this);
    // Also ends the listening, so no change message can reach a destroyed screen.
    vreleaseProxy();
}

void VConsoleWanDeviceScreen::VresetScreen()
{
    addressField.setText ({}, juce::dontSendNotification);
    statusLabel.setText ("Please enter the IP address of remote device.", juce::dontSendNotification);
    for (auto* value : { &macValue, &nameValue, &modelValue })
        value->setText ({}, juce::dontSendNotification);
    searchButton.setEnabled (true);
    connectButton.setEnabled (false);
}

void VConsoleWanDeviceScreen::VaddScreenListener (VDialogScreenListener* listener)
{
    if (listener != nullptr && std::find (screenListeners.begin(), screenListeners.end(), listener) == screenListeners.end())
        screenListeners.push_back (listener);
}

void VConsoleWanDeviceScreen::VremoveScreenListener (VDialogScreenListener* listener)
{
    const auto found = std::find (screenListeners.begin(), screenListeners.end(), listener);
    if (found != screenListeners.end())
        screenListeners.erase (found);
}

void VConsoleWanDeviceScreen::vnotifyScreenListeners (int code)
{
    // A listener may end the dialog and remove itself.
    const auto snapshot = screenListeners;
    // Each listener is looked up again in the live list, so one that an earlier callback removed
    // is not called.
    for (auto* listener : snapshot)
        if (std::find (screenListeners.begin(), screenListeners.end(), listener) != screenListeners.end())
            listener->VdialogScreenCallback (code);
}

//==============================================================================
void VConsoleWanDeviceScreen::buttonClicked (juce::Button* button)
{
    if (button == &searchButton)
        vsearch();
    else if (button == &connectButton)
        vconnect();
    else if (button == &cancelButton)
        vnotifyScreenListeners (cancelledCode);
}

void VConsoleWanDeviceScreen::vsearch()
{
    // Off while a query runs. The two early returns below switch it on again; otherwise
    // changeListenerCallback does.
    searchButton.setEnabled (false);
    if (! VUtility::VparseIPAddress (addressField.getText(), address))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (394) + VUtility::VgetMessageText (235));
        addressField.setText ({}, juce::dontSendNotification);
        searchButton.setEnabled (true);
        return;
    }
    // The real ID is unknown until the device answers. The callback replaces this placeholder with
    // the MAC, or with 0 when there is none.
    deviceID = searchDeviceID;
    if (! vcreateProxy())
    {
        searchButton.setEnabled (true);
        return;
    }
    // Registered before the query is sent, so that the answer cannot be missed. The flag records
    // the registration for whoever has to undo it.
    proxy->addChangeListener (this);
    listening = true;
    // Without a worker no answer can come: show the search as failed at once.
    if (! proxy->VprocessRemoteCommand (0, wanDeviceQueryCommand))
        changeListenerCallback (proxy);
}

void VConsoleWanDeviceScreen::vconnect()
{
    // An ID of 0 stands for no identified device. The address used is the one the last search
    // parsed, not the present text of the field.
    if (deviceID == 0 || ! vcreateProxy())
        return;
    // This screen does not listen to the new proxy, so the answer to this query does not come back
    // to the labels.
    proxy->VprocessRemoteCommand (0, wanDeviceQueryCommand);
    vnotifyScreenListeners (connectedCode);
}

bool VConsoleWanDeviceScreen::vcreateProxy()
{
    auto* identity = new VMarwenDeviceID();
    identity->VsetID (deviceID);
    // Most significant byte first: 0x01020304 becomes 1, 2, 3, 4.
    const uint8_t bytes[4] = { (uint8_t) (address >> 24), (uint8_t) (address >> 16), (uint8_t) (address >> 8), (uint8_t) address };
    identity->VsetIPAddress (bytes);

    auto* object = VBaseObject::VcreateObject (wanDeviceProxyType, nullptr, static_cast<VDeviceID*> (identity));
    auto* created = dynamic_cast<VMarwenWanDeviceProxy*> (object);
    // Two cases fail here: an object of another type goes back through the proxy release, and when
    // there is no object at all the identity still belongs to this method and is deleted.
    if (created == nullptr)
    {
        if (object != nullptr)
            VBaseProxy::VreleaseProxy (dynamic_cast<VBaseProxy*> (object));
        else
            delete identity;
        return false;
    }
    created->VsetService (service);
    // The previous proxy goes only now that its successor exists, so a failed creation leaves it
    // in place.
    vreleaseProxy();
    proxy = created;
    return true;
}

void VConsoleWanDeviceScreen::vreleaseProxy()
{
    if (proxy == nullptr)
        return;
    if (listening)
        proxy->removeChangeListener (this);
    listening = false;
    // A worker may still run command 39 on it: it goes once nothing uses it.
    VBaseProxy::VreleaseProxy (std::exchange (proxy, nullptr));
}

// Runs on the proxy's change message, and directly from vsearch when the query could not start. It
// takes one answer per search, so it stops listening before it reads the proxy.
void VConsoleWanDeviceScreen::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (proxy == nullptr)
        return;
    if (listening)
        proxy->removeChangeListener (this);
    listening = false;
    auto& deviceService = service != nullptr ? *service : VMarwenService::VgetInstance();
    deviceService.VcloseDeviceUpdateConnection (proxy->VgetIdentity(), true);
    proxy->VsetProxyOnlineFlag (false);

    const auto mac = proxy->VgetDeviceMac();
    macText = mac != 0 ? VUtility::VgetMACAddressString (mac) : juce::String();
    uint64_t parsed = 0;
    // The ID is parsed back from the displayed text, so the two agree. No MAC, or text that does
    // not parse, gives 0, which keeps Connect off and picks the other status message.
    deviceID = macText.isNotEmpty() && VUtility::VparseMACAddress (macText, parsed) ? parsed : 0;

    macValue.setText (macText, juce::dontSendNotification);
    nameValue.setText (proxy->VgetDeviceName(), juce::dontSendNotification);
    modelValue.setText (proxy->VgetDeviceModelName(), juce::dontSendNotification);
    statusLabel.setText (VUtility::VgetMessageText (deviceID != 0 ? 454 : 455), juce::dontSendNotification);
    connectButton.setEnabled (deviceID != 0);
    searchButton.setEnabled (true);
}

void VConsoleWanDeviceScreen::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    titleLabel.setBounds (75, 20, 450, 20);
    statusLabel.setBounds (75, 60, 450, 20);
    addressLabel.setBounds (75, 100, 150, 20);
    addressField.setBounds (225, 100, 220, 20);
    searchButton.setBounds (455, 95, 70, 30);
    juce::Label* labels[] = { &macLabel, &nameLabel, &modelLabel };
    juce::Label* values[] = { &macValue, &nameValue, &modelValue };
    // Rows are 20 high from y 140: MAC at 140, name at 160, model at 180.
    for (int row = 0; row < 3; ++row)
    {
        labels[row]->setBounds (75, 140 + 20 * row, 150, 20);
        values[row]->setBounds (225, 140 + 20 * row, 300, 20);
    }
    // The buttons sit around a centred gap of 60. At 596 by 276 the base is (596 - 60) / 2 = 268,
    // so Connect spans 198 to 268 and Cancel 328 to 398, both at y 241.
    connectButton.setBounds ((w - 60) / 2 - 70, h - 35, 70, 30);
    cancelButton.setBounds ((w - 60) / 2 + 60, h - 35, 70, 30);
}
