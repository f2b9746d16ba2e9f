#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VCardConnectivityComponent;
class VPhysicalDevice;

/**
    The comparison shown by the card configuration warning: slot by slot, the I/O
    card a first-line physical device reports beside the card the design device
    holds, and the same for the Dante card slot. A row matches when both hold the
    same card type, when the physical card lists the design's card among its
    compatible cards, or (card slots only) when the slot lies beyond the slots the
    physical device's definition declares; the fields of a row that does not match
    are pink and its label is drawn in the warning colour.

    The screen shows the state at the moment `VsetDevices` is called and listens to
    neither device; neither is owned. The design side is the card component of the
    design device (a first-line device of the project); an empty slot there counts
    as card type 0, as an empty slot the device reports does. At most 24 slots are
    compared. Message thread only.
*/
class VDeviceCardConfigWarningScreen : public juce::Component
{
public:
    static constexpr int numSlots = 24;
    static constexpr juce::uint32 mismatchColour = 0xffffc0cb;

    VDeviceCardConfigWarningScreen();
    ~VDeviceCardConfigWarningScreen() override;

    /** Fills the screen from both devices (either may be null: no section). */
    virtual void VsetDevices (VCardConnectivityComponent* designDevice, VPhysicalDevice* physicalDevice);

    //==============================================================================
    // State (read by the dialog and tests)

    VCardConnectivityComponent* VgetDesignDevice() const noexcept { return designDevice; }
    VPhysicalDevice* VgetPhysicalDevice() const noexcept    { return physicalDevice; }
    bool VisCardSectionShown() const noexcept          { return showCards; }
    bool VisDanteSectionShown() const noexcept         { return showDante; }
    int VgetCardTop() const noexcept                   { return cardTop; }
    int VgetCardHeight() const noexcept                { return cardHeight; }
    int VgetDanteTop() const noexcept                  { return danteTop; }
    int VgetSlotCount() const noexcept                 { return slotCount; }
    /** Slot 0..23; index 24 is the Dante card. */
    bool VisRowMatching (int row) const noexcept       { return row >= 0 && row <= numSlots ? matches[row] : true; }

    /** The fields of slot 0..23 (clamped); the Dante fields. */
    juce::TextEditor& VgetPhysicalField (int slot) noexcept;
    juce::TextEditor& VgetDesignField (int slot) noexcept;
    juce::TextEditor& VgetPhysicalDanteField() noexcept    { return physicalDanteField; }
    juce::TextEditor& VgetDesignDanteField() noexcept      { return designDanteField; }

    /** The colour of a row's label: normal when it matches, the warning colour otherwise. */
    juce::Colour VgetRowLabelColour (int row) const noexcept;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void vfillRow (juce::TextEditor& physical, juce::TextEditor& design, int32_t physicalType, int32_t designType,
                   bool match, bool shown);

    VCardConnectivityComponent* designDevice = nullptr;
    VPhysicalDevice* physicalDevice = nullptr;

    juce::TextEditor physicalFields[numSlots], designFields[numSlots];
    juce::TextEditor physicalDanteField, designDanteField;

    bool showCards = false, showDante = false;
    int cardTop = 0, cardHeight = 0, danteTop = 0;
    int slotCount = 0;
    bool matches[numSlots + 1] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceCardConfigWarningScreen)
};
