#pragma once

#include "model/cards/VDeviceIOCard.h"
#include "model/connectivity/VConnectivityComponent.h"

#include <array>
#include <memory>

class VIO;
class VIOBoardDefinition;
class VMarwenDeviceDefinition;

/**
    The connectivity component of a card-based device: its IO points are the sum of
    the IO cards it holds, a master card, the Dante, network logic and network
    control option cards and 24 option-card slots.

    The points are built type by type (Audio, Dante, Logic, Net Logic, Control, Net
    Control, Network, RS232, RS485, POT, Dante Detail, USB) and, within a type, card
    by card (master, Dante, network logic, network control, slots 1 to 24). A rebuild
    reuses the existing point at each position when its type and kind still fit, so
    links survive a card change. The card choices are saved as attributes of the
    device element and a configurable master card's counts as a `DEVICE_IO_CARD`
    child.

    The card settings come from the device's first-line device definition; with any
    other definition the card operations do nothing. Device classes derive from it
    and may override the card hooks (sampling rate, card changes, point placement).
    The component owns every card. Message thread only.
*/
class VCardConnectivityComponent : public VConnectivityComponent
{
public:
    static constexpr int numOptionSlots = 24;
    static constexpr int noCard = 9999999;
    /** Definition ID of the custom master card that device counts are applied to. */
    static constexpr int customMasterCardID = 600000;

    VCardConnectivityComponent();
    /** Deletes every card, then the points. */
    ~VCardConnectivityComponent() override;

    //==============================================================================
    // VBaseObject and connectivity

    /** Drops every card, then creates the definition's default cards (no points yet). */
    void VobjectInitialize() override;
    /** Copies the cards (through the factory), names, counts and totals; the
        connectivity copy then rebuilds the target's points and clones them. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The connectivity load, the master card's `DEVICE_IO_CARD`, then a rebuild. */
    bool VloadXML (const juce::XmlElement& element) override;
    /** Card names and point counts; creates the named cards that are missing. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The connectivity element content, then a configurable master card's element. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** `CARD_NAME_n`, `DANTE_OPTION_NAME`, `DANTE_NUM_PTS`, `NET_LOGIC_NUM_PTS`, `NET_CONTROL_NUM_PTS`. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** Master card count rows, option-card rows and point-count rows. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** The point-count rows 184 to 186 refuse (false, nothing changed, no hook) a
        count outside the card's range and answer false for the count already set. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    /** The component, then (with option cards) a mark beside each slot's points,
        numbered from a local counter when no handle counter is passed. */
    bool VgenerateDXF (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                       int* handleCounter) override;
    /** The name, always in opaque black. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    /** Builds both point lists from the cards, reusing fitting points. */
    bool VreConstructIOPointsFromDefinition() override;

    //==============================================================================
    // Card hooks (device classes override them)

    /** The device's sampling-rate setting 0, 1 or 2; 0 here. */
    virtual int32_t VgetSamplingRate();
    /** After an option card was set or removed (slot number 1..24; 9999999 and 0 when removed). */
    virtual void VoptionCardChanged (int32_t slotNumber, int32_t cardModuleID, int32_t numberOfPoints);
    virtual void VdanteOptionCardChanged (int32_t cardModuleID, int32_t numberOfPoints);
    virtual void VnetworkLogicCardChanged (int32_t cardModuleID, int32_t numberOfPoints);
    virtual void VnetworkControlCardChanged (int32_t cardModuleID, int32_t numberOfPoints);

    using PointList = juce::Array<VIO*>;

    /** Places one card's points of one type and kind into the new list, taking the
        old list's point at the old position when it has the same type and kind.
        A limit of 0 or -1 places all of the card's points; slot number -1 for the
        master and network cards. */
    virtual bool VconstructCardIOPoints (VDeviceIOCard* card, int32_t pointLimit, int32_t slotNumber, int typeSlot,
                                         int pointType, int kind, PointList& oldList, PointList& newList,
                                         int& oldPosition, int& newCount);

    //==============================================================================
    // Cards

    /** Creates the cards that have a name but no object. */
    void vreGenerateIOOptionCardObject();

    /** Replaces the master card by the custom master card with these counts and rebuilds. */
    bool VsetCustomMasterCardConfig (const VDeviceIOCard::Counts& inputs, const VDeviceIOCard::Counts& inOuts,
                                     const VDeviceIOCard::Counts& outputs);

    /** True with a configurable first-line device definition and at least one option card. */
    bool VhasOptionCards() const;

    VDeviceIOCard* VgetMasterCard() const noexcept               { return masterCard.get(); }
    VDeviceIOCard* VgetDanteOptionCard() const noexcept          { return danteCard.get(); }
    const juce::String& VgetDanteOptionName() const noexcept     { return danteOptionName; }
    VDeviceIOCard* VgetNetworkLogicCard() const noexcept         { return networkLogicCard.get(); }
    const juce::String& VgetNetworkLogicCardName() const noexcept { return networkLogicCardName; }
    VDeviceIOCard* VgetNetworkControlCard() const noexcept       { return networkControlCard.get(); }
    const juce::String& VgetNetworkControlCardName() const noexcept { return networkControlCardName; }
    /** The card of an option slot 0..23; none for other slots. */
    VDeviceIOCard* VgetOptionCard (int slot) const noexcept;
    /** The card name of an option slot 0..23; empty for other slots. */
    const juce::String& VgetOptionCardName (int slot) const noexcept;

    /** A card's type ID, 9999999 without a card. */
    static int32_t VgetCardTypeID (const VDeviceIOCard* card) noexcept;
    /** A card's `SKU`, else `DESC`; empty without a card. */
    static juce::String VgetCardDisplayName (const VDeviceIOCard* card);

    /** Points the cards contributed in the last rebuild, by point type and kind (0, 1, 2). */
    int32_t VgetPointTotal (int pointType, int kind) const noexcept;

    int32_t VgetDantePointCount() const noexcept                 { return dantePointCount; }
    int32_t VgetNetworkLogicPointCount() const noexcept          { return networkLogicPointCount; }
    int32_t VgetNetworkControlPointCount() const noexcept        { return networkControlPointCount; }

    /** Store a point count as a device's definition rule demands: no hook, no rebuild. */
    void VsetStoredDantePointCount (int32_t count) noexcept          { dantePointCount = count; }
    void VsetStoredNetworkLogicPointCount (int32_t count) noexcept   { networkLogicPointCount = count; }
    void VsetStoredNetworkControlPointCount (int32_t count) noexcept { networkControlPointCount = count; }

    bool VareDanteCountsEditable() const noexcept                { return danteCountsEditable; }
    void VsetDanteCountsEditable (bool editable) noexcept        { danteCountsEditable = editable; }

    //==============================================================================
    // Card configuration by the user

    /** Sets (a card definition's ID) or empties (9999999, 0 or an unknown ID) slot 0..23. */
    bool VsetOptionCard (int slot, int32_t cardTypeID);
    /** The same for the Dante option card; its point count follows the card's range. */
    bool VsetDanteOptionCard (int32_t cardTypeID);
    /** Sets a slot by a display text of its allowed cards at the current setting;
        a text not in the list is refused with no change. */
    bool VsetOptionCardByText (int slot, const juce::String& displayText);
    /** The same for the Dante option card. */
    bool VsetDanteOptionByText (const juce::String& displayText);

    /** False when a master card count of (type slot, kind) would bring the device's
        inputs (inputs + in-outs) or outputs over all cards above 256. */
    bool VcanSetMasterCardPoints (int typeSlot, int kind, int32_t count) const;

    /** False, with the message to show, when the card of that display text would take
        the option cards' analog inputs or outputs beyond the device's limits. */
    bool VcanInsertOptionCard (int slot, const juce::String& displayText, juce::String& message) const;
    /** False, with the message, when the installed option cards exceed a limit. */
    bool VcheckAnalogChannelLimits (juce::String& message) const;

    /** False, with the question to ask, when an option card or the Dante card does not
        work at the sampling-rate setting; true when every card does. */
    bool VcheckCardMode (int32_t setting, juce::String& message) const;
    /** Removes (or, for a fixed Dante card, replaces) the cards that do not work at the setting. */
    void VapplyCardMode (int32_t setting);

private:
    using CardPtr = std::unique_ptr<VDeviceIOCard>;

    struct Range
    {
        int32_t minimum = 0, maximum = 0;
    };

    VMarwenDeviceDefinition* vgetDeviceDefinition() const;
    int vgetSettingIndex();
    CardPtr vcreateCard (VIOBoardDefinition* definition);
    CardPtr vcreateCardFromName (const juce::String& name);
    void vdeleteAllCards();
    void vdropCardsNotMatchingTheirNames();
    void vrenumberPoints (PointList& list);
    void vsetDanteCard (CardPtr card, const juce::String& name);
    static int32_t vclampCount (int32_t count, const VDeviceIOCard* card) noexcept;
    bool vconstructAllCards (int typeSlot, PointList& oldInputs, PointList& oldOutputs, PointList& newInputs,
                             PointList& newOutputs, int& oldInputPosition, int& oldOutputPosition);
    bool vconstructOneCard (VDeviceIOCard* card, int32_t limit, int32_t slotNumber, int typeSlot, PointList& oldInputs,
                            PointList& oldOutputs, PointList& newInputs, PointList& newOutputs,
                            int& oldInputPosition, int& oldOutputPosition);
    bool vdrawSlotMarks (juce::OutputStream& stream, juce::Point<int> origin, int32_t& handleCounter, bool inputs);

    bool danteCountsEditable = false;
    int32_t dantePointCount = 0;
    int32_t networkLogicPointCount = 0;
    int32_t networkControlPointCount = 0;
    CardPtr masterCard;
    juce::String danteOptionName;
    CardPtr danteCard;
    juce::String networkLogicCardName;
    CardPtr networkLogicCard;
    juce::String networkControlCardName;
    CardPtr networkControlCard;
    std::array<juce::String, numOptionSlots> optionCardNames;
    std::array<CardPtr, numOptionSlots> optionCards;
    int32_t pointTotals[21][3] {};
    Range danteRange, networkLogicRange, networkControlRange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCardConnectivityComponent)
};
