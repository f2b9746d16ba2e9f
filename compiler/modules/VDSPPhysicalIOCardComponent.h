#pragma once

#include "compiler/modules/VDSPModuleComponent.h"

/**
    An option card fitted into a numbered slot of a first-line frame processor, as
    its DSP schematic shows it: a module whose points are the card's channels. The
    processor's IO modules link their physical points to card points, and the
    netlist asks the card for the hardware buffer of a point (from the IO-buffer
    base the compile sets, the slot and the points per card).

    The schematic places cards (`VsetCardSlot`) and links them to its hardware,
    system and CPU modules (referenced, not owned; none after a clone). Cards can
    be neither deleted nor copied by the user. Dante input points (the transmit
    channels) need a non-empty label unique on the card. A label change of a card
    point goes up to the device as a copy of the point numbered across the cards of
    its type, facing the other way and of the card's kind.

    The nine card classes below differ in their kind, captions, names, first point
    number, channel reset and buffer formula. Message thread only.
*/
class VDSPPhysicalIOCardComponent : public VDSPModuleComponent
{
public:
    /** The slots of the network cards, the action-trigger card and the network
        logic and voltage cards. */
    static constexpr int32_t danteSlot = 31, actionTriggerSlot = 32, networkLogicSlot = 33, networkVoltageSlot = 34;
    /** The schematic looks for its cards among every child before each compile. */
    static constexpr Family family = ioCardModuleFamily;

    ~VDSPPhysicalIOCardComponent() override;

    /** Whether the object-type ID is that of an input card. */
    static bool VisInputCardType (int32_t objectTypeID) noexcept;

    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VisDeletable() override                            { return false; }
    bool VisCopyable() override                             { return false; }
    bool VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point, const juce::String& newLabel,
                                 juce::String& refusal) override;
    bool VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point, const juce::String& newLabel) override;
    int32_t VgetFirstPhysicalPointNumber() override;
    /** The card's first physical point: its channels follow the cards in the slots before it. */
    int32_t VgetChannelOffset() override                    { return VgetFirstPhysicalPointNumber(); }
    /** Logs and answers 0xFFFF here; every card class has its formula. */
    uint16_t VgetIOBufferForPhysicalPoint (int32_t pointIndex) override;

    /** Places the card: its slot, and with a new points-per-card count its channel
        count and points rebuilt; then the card's name. */
    virtual void VsetCardSlot (int32_t slot, int32_t pointsPerCard);
    /** The per-channel values kept out of presets return to their defaults in the
        related modules, for the card's channels. */
    virtual void VresetCardChannelValues();

    //==============================================================================
    int32_t VgetCardKind() const noexcept                   { return cardKind; }
    int32_t VgetSlot() const noexcept                       { return slot; }
    int32_t VgetTypeOrder() const noexcept                  { return typeOrder; }
    void VsetTypeOrder (int32_t order) noexcept             { typeOrder = order; }
    int32_t VgetPointsPerCard() const noexcept              { return pointsPerCard; }
    uint16_t VgetIOBufferBase() const noexcept              { return ioBufferBase; }
    void VsetIOBufferBase (uint16_t base) noexcept          { ioBufferBase = base; }
    const juce::String& VgetDirectionText() const noexcept  { return directionText; }
    const juce::String& VgetNameOverride() const noexcept   { return nameOverride; }
    bool VisInputCard() const noexcept                      { return inputCard; }
    int32_t VgetAudioCardType() const noexcept              { return audioCardType; }
    VCompilableComponent* VgetRelatedModule (int n) const noexcept
    {
        return n == 1 ? hardwareModule : n == 2 ? systemModule : n == 3 ? cpuModule : nullptr;
    }
    void VsetRelatedModules (VCompilableComponent* hardware, VCompilableComponent* system, VCompilableComponent* cpu) noexcept
    {
        hardwareModule = hardware;
        systemModule = system;
        cpuModule = cpu;
    }

protected:
    explicit VDSPPhysicalIOCardComponent (int32_t kindOfCard);

    /** The direction text (and audio card type) of the class. */
    virtual void vinitializeCard() {}
    /** The name `VsetCardSlot` gives. */
    virtual juce::String vgetCardName() const = 0;
    /** The block fill of the card's class (the action-trigger slot overrides it). */
    virtual uint32_t vgetCardFillColour() const             { return 0x6060FF; }
    /** Whether the caption stays at the block's left edge. */
    virtual bool vkeepsCaptionLeft() const;

    uint32_t vgetDXFFillColour() const override;
    bool vwriteDXFCaption (juce::OutputStream& stream, int32_t& handleCounter, int32_t x0, int32_t y0) const override;

    /** Channels first .. first + count - 1 of the module back to their non-preset defaults. */
    static void vresetChannels (VCompilableComponent* module, int32_t first, int32_t count);
    /** The buffer at an offset from the card's base, modulo 65536. */
    uint16_t vbufferAt (int64_t offset) const noexcept      { return (uint16_t) ((int64_t) ioBufferBase + offset); }

    juce::String directionText;
    int32_t audioCardType = 0;

private:
    const int32_t cardKind;
    int32_t slot = 0;
    uint16_t ioBufferBase = 0;
    int32_t typeOrder = 0;
    int32_t pointsPerCard = 0;
    juce::String nameOverride;
    bool inputCard = false;
    VCompilableComponent* hardwareModule = nullptr;
    VCompilableComponent* systemModule = nullptr;
    VCompilableComponent* cpuModule = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPPhysicalIOCardComponent)
};

//==============================================================================
/** Analog, AES/EBU and USB audio cards (the type follows the object-type ID). */
class VDSPAudioPhysicalIOCardComponent : public VDSPPhysicalIOCardComponent
{
public:
    VDSPAudioPhysicalIOCardComponent() : VDSPPhysicalIOCardComponent (4) {}
    uint16_t VgetIOBufferForPhysicalPoint (int32_t p) override;
    void VresetCardChannelValues() override;

protected:
    void vinitializeCard() override;
    juce::String vgetCardName() const override;
    uint32_t vgetCardFillColour() const override;
};

class VDSPLogicPhysicalIOCardComponent : public VDSPPhysicalIOCardComponent
{
public:
    VDSPLogicPhysicalIOCardComponent() : VDSPPhysicalIOCardComponent (5) {}
    uint16_t VgetIOBufferForPhysicalPoint (int32_t p) override;
    void VresetCardChannelValues() override;

protected:
    void vinitializeCard() override;
    juce::String vgetCardName() const override;
    uint32_t vgetCardFillColour() const override            { return VisInputCard() ? 0xE0A050 : 0xD06A3E; }
};

class VDSPControlPhysicalIOCardComponent : public VDSPPhysicalIOCardComponent
{
public:
    VDSPControlPhysicalIOCardComponent() : VDSPPhysicalIOCardComponent (8) {}
    uint16_t VgetIOBufferForPhysicalPoint (int32_t p) override;

protected:
    void vinitializeCard() override;
    juce::String vgetCardName() const override;
    uint32_t vgetCardFillColour() const override            { return VisInputCard() ? 0xE0A050 : 0xD06A3E; }
};

class VDSPRelayPhysicalOutputCardComponent : public VDSPPhysicalIOCardComponent
{
public:
    VDSPRelayPhysicalOutputCardComponent() : VDSPPhysicalIOCardComponent (5) {}
    uint16_t VgetIOBufferForPhysicalPoint (int32_t p) override;

protected:
    void vinitializeCard() override                         { directionText = "Relay Out"; }
    juce::String vgetCardName() const override;
    uint32_t vgetCardFillColour() const override            { return 0xD06A3E; }
};

class VDSPSerialPhysicalIOCardComponent : public VDSPPhysicalIOCardComponent
{
public:
    VDSPSerialPhysicalIOCardComponent() : VDSPPhysicalIOCardComponent (7) {}
    int32_t VgetFirstPhysicalPointNumber() override         { return VgetSlot() - 1; }
    uint16_t VgetIOBufferForPhysicalPoint (int32_t p) override;

protected:
    void vinitializeCard() override;
    juce::String vgetCardName() const override              { return "Serial"; }
    uint32_t vgetCardFillColour() const override            { return 0xE4CD05; }
};

/** The network cards: their points follow each other from the base, whatever the slot. */
class VDSPNetworkCardBase : public VDSPPhysicalIOCardComponent
{
public:
    int32_t VgetFirstPhysicalPointNumber() override         { return 0; }
    uint16_t VgetIOBufferForPhysicalPoint (int32_t p) override { return vbufferAt (p); }

protected:
    VDSPNetworkCardBase (int32_t kindOfCard, const char* name, const char* inputText, const char* outputText)
        : VDSPPhysicalIOCardComponent (kindOfCard), cardName (name), inText (inputText), outText (outputText) {}
    void vinitializeCard() override                         { directionText = VisInputCard() ? inText : outText; }
    juce::String vgetCardName() const override              { return cardName; }
    uint32_t vgetCardFillColour() const override            { return 0xC0C0FF; }

private:
    const char* cardName;
    const char* inText;
    const char* outText;
};

class VDSPNetworkPhysicalIOCardComponent : public VDSPNetworkCardBase
{
public:
    VDSPNetworkPhysicalIOCardComponent() : VDSPNetworkCardBase (2, "Dante Card", "Dante In", "Dante Out") {}
};

class VDSPNetworkLogicPhysicalIOCardComponent : public VDSPNetworkCardBase
{
public:
    VDSPNetworkLogicPhysicalIOCardComponent() : VDSPNetworkCardBase (3, "Network Logic", "Network Logic In", "Network Logic Out") {}
};

class VDSPNetworkControlPhysicalIOCardComponent : public VDSPNetworkCardBase
{
public:
    VDSPNetworkControlPhysicalIOCardComponent() : VDSPNetworkCardBase (7, "Network Voltage", "Network Control In", "Network Control Out") {}
};

/** The action-trigger card: its channels are the CPU module's triggers 0-63. */
class VDSPTriggerActionIOCardComponent : public VDSPPhysicalIOCardComponent
{
public:
    VDSPTriggerActionIOCardComponent() : VDSPPhysicalIOCardComponent (5) {}
    int32_t VgetFirstPhysicalPointNumber() override         { return 0; }
    uint16_t VgetIOBufferForPhysicalPoint (int32_t p) override { return vbufferAt (p); }
    void VresetCardChannelValues() override;
    /** The rebuild, then the triggers the card no longer covers are reset. */
    bool VreConstructIOPointsFromDefinition() override;
    bool VvalidateIOLabelChange (bool, VComponent*, VComponent*, const juce::String&, juce::String&) override { return true; }
    bool VpublishIOLabelChange (bool, VComponent*, VComponent*, const juce::String&) override { return true; }

protected:
    void vinitializeCard() override                         { directionText = "Trigger Action"; }
    juce::String vgetCardName() const override              { return "Action Trigger Module"; }
};
