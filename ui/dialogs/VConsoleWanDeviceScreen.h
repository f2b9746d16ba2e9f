#pragma once

#include "ui/dialogs/VDialogScreenListener.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class VMarwenService;
class VMarwenWanDeviceProxy;

/**
    The remote device screen: the user types the IPv4 address of a first-line device
    in another LAN and searches; the screen makes a WAN device proxy for the address
    and has it ask the device for its information (remote command 39, on a proxy
    worker). The proxy's change message brings the answer: the MAC address, name and
    model, and Connect, which makes the proxy again under the device's MAC and sends
    the same query, after which the service reports the device as reached across
    networks.

    The screen owns its proxy until the next search or connect replaces it or the
    screen goes. Command 39 may still run on a worker then: the screen stops
    listening first and hands the proxy to the proxy layer's deferred deletion, which
    frees it once no worker uses it.

    Codes told to the screen listeners: 0 connected, 3 cancelled. Message thread only.
*/
class VConsoleWanDeviceScreen : public juce::ChangeListener,
                                public juce::Component,
                                public juce::Button::Listener
{
public:
    static constexpr int connectedCode = 0;
    static constexpr int cancelledCode = 3;
    /** The device ID of a proxy made for a search, before the device answered. */
    static constexpr uint64_t searchDeviceID = 99;

    VConsoleWanDeviceScreen();
    ~VConsoleWanDeviceScreen() override;

    /** An empty form: the prompt, Search on, Connect off. The proxy and device ID stay. */
    void VresetScreen();

    /** No duplicates; null ignored. */
    void VaddScreenListener (VDialogScreenListener* listener);
    void VremoveScreenListener (VDialogScreenListener* listener);

    /** The service the proxies send through (null: the application's); tests hand in
        one on loopback ports. */
    void VsetService (VMarwenService* newService) noexcept  { service = newService; }

    VMarwenWanDeviceProxy* VgetProxy() const noexcept       { return proxy; }
    uint64_t VgetDeviceID() const noexcept                  { return deviceID; }
    uint32_t VgetAddress() const noexcept                   { return address; }
    const juce::String& VgetMacText() const noexcept        { return macText; }
    juce::TextEditor& VgetAddressField() noexcept           { return addressField; }
    juce::Label& VgetStatusLabel() noexcept                 { return statusLabel; }
    juce::Label& VgetMacValue() noexcept                    { return macValue; }
    juce::Label& VgetNameValue() noexcept                   { return nameValue; }
    juce::Label& VgetModelValue() noexcept                  { return modelValue; }
    juce::TextButton& VgetSearchButton() noexcept           { return searchButton; }
    juce::TextButton& VgetConnectButton() noexcept          { return connectButton; }
    juce::TextButton& VgetCancelButton() noexcept           { return cancelButton; }

    /** The proxy's answer (or its end without one). */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void resized() override;

private:
    void vsearch();
    void vconnect();
    /** A new proxy for the device ID and address in place of the previous one; false
        when none could be made. */
    bool vcreateProxy();
    /** Stops listening and gives the proxy to the deferred deletion. */
    void vreleaseProxy();
    void vnotifyScreenListeners (int code);

    juce::Label titleLabel, addressLabel, macLabel, nameLabel, modelLabel;
    juce::TextEditor addressField;
    juce::Label macValue, nameValue, modelValue, statusLabel;
    juce::TextButton searchButton, connectButton, cancelButton;

    VMarwenWanDeviceProxy* proxy = nullptr;
    bool listening = false;
    std::vector<VDialogScreenListener*> screenListeners;
    uint32_t address = 0;
    uint64_t deviceID = 0;
    juce::String macText;
    VMarwenService* service = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleWanDeviceScreen)
};
