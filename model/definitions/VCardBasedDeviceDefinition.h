#pragma once

#include "model/definitions/VDragableDefinition.h"

/**
    A device assembled from cards: a master board, up to 24 option-card slots and an
    optional Dante card. For each slot and each sampling-rate setting (0, 1, 2) it
    holds the card choices as three parallel lists (card names, captions, item
    numbers), entry 0 being the empty slot or the slot's fixed card. It also holds
    what the device model needs to talk to the unit: the boot ID, the model names,
    the map flags, the control driver and the Dante flag.

    Card names are resolved against the IO-board library while loading, so that
    library must be loaded first.
*/
class VCardBasedDeviceDefinition : public VDragableDefinition
{
public:
    static constexpr int numSlots = 24;
    static constexpr int numSamplingRates = 3;
    static constexpr int noProtocol = 9999999;
    /** Boot ID of the built-in generic Dante device model. */
    static constexpr juce::uint16 genericDanteBootID = 0x4001;

    /** The choices of one slot (or of the Dante card) at one setting. */
    struct CardChoices
    {
        juce::StringArray names;
        juce::StringArray captions;
        juce::Array<int> itemIDs;

        void clear() { names.clear(); captions.clear(); itemIDs.clear(); }
        void add (const juce::String& name, const juce::String& caption, int itemID)
        {
            names.add (name);
            captions.add (caption);
            itemIDs.add (itemID);
        }
    };

    VCardBasedDeviceDefinition() = default;

    int VloadXML (const juce::XmlElement* element) override;
    /** The manufacturer attributes, then `MASTER_IO_CARD`, `BOOT_ID`, `PHYSICAL_MODEL`,
        `BASE_NAME`, `CONF_MAP`, `CTL_MAP`, `CTL_DRIVER_TYPE`, `CTL_PCOL`, `DANTE`.
        Card tables are not written. */
    bool VsaveXML (juce::OutputStream& stream) const override;
    void VcopyTo (VObjectDefinition* target) const override;
    void VmarkCustomDefined() override;
    /** The configuration map follows the Dante flag. */
    void VrefreshDerivedFlags() override { configurationMap = dante; }

    void VsetConfMap (bool on) noexcept { configurationMap = on; }
    void VsetControlProtocol (int protocolID) noexcept { controlProtocol = protocolID; }

    //==============================================================================
    /** Card tables; a setting of 3 or more reads as setting 0. */
    const juce::StringArray& VgetSlotCardNames (int slot, int setting) const    { return slotChoices (slot, setting).names; }
    const juce::StringArray& VgetSlotCardCaptions (int slot, int setting) const { return slotChoices (slot, setting).captions; }
    const juce::Array<int>& VgetSlotCardItemIDs (int slot, int setting) const   { return slotChoices (slot, setting).itemIDs; }
    const juce::StringArray& VgetDanteCardNames (int setting) const             { return danteChoices[(size_t) clampSetting (setting)].names; }
    const juce::StringArray& VgetDanteCardCaptions (int setting) const          { return danteChoices[(size_t) clampSetting (setting)].captions; }
    const juce::Array<int>& VgetDanteCardItemIDs (int setting) const            { return danteChoices[(size_t) clampSetting (setting)].itemIDs; }
    const juce::String& VgetDanteDefaultCard (int setting) const                { return danteDefaults[(size_t) clampSetting (setting)]; }

    juce::uint16 VgetBootID() const noexcept                  { return bootID; }
    bool VisIOCardConfigurable() const noexcept               { return configurable; }
    int VgetIOCardMax() const noexcept                        { return slotCount; }
    const juce::String& VgetMasterIOCard() const noexcept     { return masterCard; }
    /** The card fixed in a slot 0..23; empty when none. */
    const juce::String& VgetFixedIOCard (int slot) const;
    const juce::String& VgetSlotType() const noexcept         { return slotTypeForAll; }
    bool VisDanteOptionAvailable() const noexcept             { return danteOptionAvailable; }
    /** Whether the definition caps the analog channels its cards may add; false here. */
    virtual bool VlimitsAnalogChannels() const noexcept       { return false; }
    bool VhasHardCodedCards() const noexcept                  { return hardCodedPresent; }
    const juce::Array<int>& VgetHardCodedCards() const noexcept { return hardCodedCards; }
    const juce::String& VgetPhysicalModel() const noexcept    { return physicalModel; }
    const juce::String& VgetBaseName() const noexcept         { return baseName; }
    bool VhasConfMap() const noexcept                         { return configurationMap; }
    bool VhasCtlMap() const noexcept                          { return controlMap; }
    int VgetControlDriverType() const noexcept                { return controlDriverType; }
    int VgetControlProtocol() const noexcept                  { return controlProtocol; }
    bool VisDante() const noexcept                            { return dante; }

    static int clampSetting (int setting) noexcept { return setting >= 0 && setting < numSamplingRates ? setting : 0; }

private:
    juce::uint16 bootID = 0;
    bool configurable = false;
    int slotCount = 0;
    juce::String masterCard;
    juce::String fixedCards[numSlots];
    juce::String slotTypeForAll;
    juce::String slotTypes[numSlots];
    bool danteOptionAvailable = false;
    juce::String danteDefaults[numSamplingRates];
    CardChoices slotTables[numSlots][numSamplingRates];
    bool hardCodedPresent = false;
    juce::Array<int> hardCodedCards;
    CardChoices danteChoices[numSamplingRates];
    juce::String physicalModel;
    juce::String baseName;
    bool configurationMap = false;
    bool controlMap = false;
    int controlDriverType = 0;
    int controlProtocol = noProtocol;
    bool dante = false;

    const CardChoices& slotChoices (int slot, int setting) const;
    void vcopyCardFieldsTo (VCardBasedDeviceDefinition& other) const;
};
