#pragma once

#include "model/object/VBaseObject.h"

#include <array>

class VIOBoardDefinition;

/**
    One IO card of a card-based device: the master card, an option card of one of
    the 24 slots, or one of the Dante, network logic and network control cards.

    A card counts, for each of twelve card type slots, how many input, in-out and
    output points it brings to the device. A fixed-architecture card (`IOFIX`)
    takes its counts from its definition's card pins; a configurable one lets the
    user or the device choose them, at most 256 points per direction (in-out points
    count as inputs). The card builds no points itself: its card connectivity
    component builds them from these counts.

    A plain object, not a component: no name, no points, no views. Owned by its card
    component; message thread only. The definition is not owned and may be absent.
*/
class VDeviceIOCard : public VBaseObject
{
public:
    static constexpr int numTypeSlots = 12;
    /** The most input (input + in-out) and output points a card takes through the setters. */
    static constexpr int maxPointsPerDirection = 256;

    using Counts = std::array<int32_t, numTypeSlots>;

    /** Point kinds, as IO points number them. */
    enum Kind
    {
        input = 0,
        output = 1,
        inOut = 2
    };

    /** The factory's context is the card's IO board definition (may be null). */
    explicit VDeviceIOCard (VIOBoardDefinition* definition);
    ~VDeviceIOCard() override;

    //==============================================================================
    // VBaseObject

    /** Counts from the definition's card pins (all 0 without one), then the base fields. */
    void VobjectInitialize() override;
    /** The base copy, then definition, totals and counts when the target is a card. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** Reads the counts only; `DEF_ID` is read by whoever creates the card. */
    bool VloadXML (const juce::XmlElement& element) override;
    /** Each count from its attribute (0 when absent), totals recomputed; always true. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The whole `DEVICE_IO_CARD` element. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** `DEF_ID`, then every count above 0 in type-slot order. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    // Custom counts (configurable cards only; the caller rebuilds the points)

    /** Sets one slot's input count; refused (logged, nothing changed) on a fixed card
        or when the input total would pass 256. */
    bool VsetCustomInputPointsForType (int typeSlot, int count);
    /** The same for the in-out count, which counts against the input total. */
    bool VsetCustomInputOutputPointsForType (int typeSlot, int count);
    /** The same for the output count against the output total. */
    bool VsetCustomOutputPointsForType (int typeSlot, int count);

    /** Replaces all 36 counts at once, without the 256 limit; refused on a fixed card. */
    bool VsetCustomCardConfig (const Counts& inputs, const Counts& inOuts, const Counts& outputs);

    //==============================================================================
    // Counts

    int32_t VgetInputCount (int typeSlot) const noexcept       { return valueAt (inputCounts, typeSlot); }
    int32_t VgetInOutCount (int typeSlot) const noexcept       { return valueAt (inOutCounts, typeSlot); }
    int32_t VgetOutputCount (int typeSlot) const noexcept      { return valueAt (outputCounts, typeSlot); }
    /** The count of a slot for a point kind (0 input, 1 output, 2 in-out); 0 for others. */
    int32_t VgetCount (int typeSlot, int kind) const noexcept;
    int32_t VgetInputTotal() const noexcept                    { return inputTotal; }
    int32_t VgetOutputTotal() const noexcept                   { return outputTotal; }

    /** The point type of a type slot (Audio 4, Dante 2, Logic 5, ...); -1 outside 0..11. */
    static int VgetPointType (int typeSlot) noexcept;
    /** The name of a type slot ("Audio", "Dante", ...); empty outside 0..11. */
    static const juce::String& VgetTypeSlotName (int typeSlot);
    /** The type slot of a point type; -1 for a type no card carries. */
    static int VgetTypeSlotForPointType (int pointType) noexcept;

    //==============================================================================
    // Definition data

    VIOBoardDefinition* VgetBoardDefinition() const noexcept   { return definition; }
    /** The definition's `DESC`; empty without a definition. */
    juce::String VgetDescription() const;
    /** `SKU` when not empty, else `DESC`; empty without a definition. */
    juce::String VgetDisplayName() const;
    /** `CARD_MODULE_ID`; 9999999 without a definition. */
    int32_t VgetCardModuleID() const noexcept;
    /** `NUM_OF_POINTS`, `MIN_NUM_OF_POINTS`; 0 without a definition. */
    int32_t VgetNumberOfPoints() const noexcept;
    int32_t VgetMinNumberOfPoints() const noexcept;
    /** True when `NUM_OF_POINTS` differs from `MIN_NUM_OF_POINTS`. */
    bool VisPointCountSelectable() const noexcept               { return VgetNumberOfPoints() != VgetMinNumberOfPoints(); }
    /** The point counts the user may choose, with their texts; empty without a definition. */
    juce::Array<int> VgetPointCountChoices() const;
    juce::StringArray VgetPointCountChoiceTexts() const;
    /** A definition that is not `IOFIX`. */
    bool VisConfigurable() const noexcept;
    /** `SUPPORT_RATE` (4 = every sampling-rate setting); 0 without a definition. */
    int32_t VgetCardMode() const noexcept;
    /** True when the card works at the setting: its mode is 4 or equals the setting. */
    bool VsuitsSamplingRate (int setting) const noexcept;
    /** The card pin name (group 3) of a point; empty without a definition. */
    juce::String VgetPinName (int pointType, int direction, int index) const;

private:
    static int32_t valueAt (const Counts& counts, int typeSlot) noexcept
    {
        return typeSlot >= 0 && typeSlot < numTypeSlots ? counts[(size_t) typeSlot] : 0;
    }

    bool vsetCount (Counts& counts, int32_t& total, int typeSlot, int count, const char* operation,
                    const char* limitText);
    void vrecomputeTotals() noexcept;

    VIOBoardDefinition* definition = nullptr;
    int32_t inputTotal = 0;
    int32_t outputTotal = 0;
    Counts inputCounts {};
    Counts inOutCounts {};
    Counts outputCounts {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceIOCard)
};
