#pragma once

#include "ui/setup/VDeviceSetupScreen.h"


/**
    The "Device Option Configuration" tab of the device setup dialogs. For a
    first-line device it shows up to three framed sections: the sampling rate of a
    first-line DSP device (the one value the user can change: remote command 36,
    which erases the device's design data first), the cards in the option-card
    slots the device's definition declares (board name and, when the device reports
    one, the card's firmware version) and the card in the Dante slot. Any other
    device gets one line saying it has no options.

    Everything is read through the physical device on each refresh: on attach, on
    every change message of the device (a report that changes the cards, a card
    version or the sampling rate) and when its online state changes. The card
    fields are read-only. At most 24 slots exist; a definition that declares more
    shows 24.

    Message thread only.
*/
class VDeviceSetupCardConfigScreen : public VDeviceSetupScreen,
                                     public juce::ComboBox::Listener
{
public:
    static constexpr int numSlots = 24;
    static constexpr int rateCommand = 36;

    VDeviceSetupCardConfigScreen();
    ~VDeviceSetupCardConfigScreen() override;

    //==============================================================================
    /** The base's attach, then a refresh. */
    void VsetPhysicalDevice (VPhysicalDevice* device) override;
    /** Rebuilds the sections, the fields and the rate list from the attached device
        and sets the tab's height. */
    void VrefreshCardConfig();

    //==============================================================================
    // State (read by tests)

    bool VisRateSectionShown() const noexcept          { return showRate; }
    bool VisCardSectionShown() const noexcept          { return showCards; }
    bool VisDanteSectionShown() const noexcept         { return showDante; }
    int VgetRateTop() const noexcept                   { return rateTop; }
    int VgetCardTop() const noexcept                   { return cardTop; }
    int VgetCardHeight() const noexcept                { return cardHeight; }
    int VgetDanteTop() const noexcept                  { return danteTop; }
    int VgetSlotCount() const noexcept                 { return slotCount; }

    /** The field of slot 0..23 (clamped). */
    juce::TextEditor& VgetCardField (int slot) noexcept;
    juce::TextEditor& VgetDanteField() noexcept        { return danteField; }
    juce::ComboBox& VgetRateList() noexcept            { return rateList; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void VphysicalDeviceOnlineChanged (VPhysicalDeviceFace* device, bool online) override;

private:
    /** The device when it is of the first line, and when it is a first-line processor
        (whose sampling rate the page sets); else null. */
    VPhysicalDevice* vfirstLineDevice() const;
    VPhysicalDevice* vprocessor() const;
    /** Puts the device's own rate back into the list without a notification. */
    void vshowDeviceRate();

    juce::TextEditor cardFields[numSlots];
    juce::TextEditor danteField;
    juce::ComboBox rateList;

    bool showRate = false, showCards = false, showDante = false;
    int rateTop = 0, cardTop = 0, cardHeight = 0, danteTop = 0;
    int slotCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceSetupCardConfigScreen)
};
