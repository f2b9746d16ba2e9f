/*
 * Keeps one card's point counts per type slot for inputs, in-outs and outputs, together with an
 * input total and an output total. The counts are filled from the card definition's pins at
 * initialisation, from XML attributes on load, or by the custom setters, which work only on a
 * configurable card. In-outs are added to the input total, so the totals must be brought up to
 * date whenever a count array changes. Descriptive values such as SKU, module ID and rate mode are
 * asked of the definition on each call, with a neutral answer when there is none.
 */
#include "model/cards/VDeviceIOCard.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VIOBoardDefinition.h"
#include "model/object/VXmlAttribute.h"

#include <limits>

namespace
{
/** Card pins are the points of definition group 3. */
constexpr int cardPinGroup = 3;

// One row of the slot table: the row's index is the type slot used for the count arrays, and
// pointType is the number the definition knows the same type by.
struct TypeSlot
{
    int pointType;
    const char* name;
};

// The order is part of the saved format, because the row index goes into the attribute names;
// moving a row would load existing files' counts into another type. Index and point type differ in
// general: slot 0 is point type 4 and slot 5 is point type 7.
constexpr TypeSlot typeSlots[VDeviceIOCard::numTypeSlots] = {
    { 4, "Audio" },   { 2, "Dante" },   { 5, "Logic" },  { 3, "Net Logic" },     { 8, "Control" }, { 7, "Net Control" },
    { 9, "Network" }, { 10, "RS232" },  { 11, "RS485" }, { 12, "POT" },          { 13, "Dante Detail" }, { 20, "USB" }
};

/** The three attribute names of every type slot, built once. The in-out name starts
    with "_INOUT", not "TYPE_", in files of every age. */
struct AttributeNames
{
    juce::String input[VDeviceIOCard::numTypeSlots];
    juce::String inOut[VDeviceIOCard::numTypeSlots];
    juce::String output[VDeviceIOCard::numTypeSlots];

    AttributeNames()
    {
        for (int s = 0; s < VDeviceIOCard::numTypeSlots; ++s)
        {
            // For slot 2 the three names are TYPE_2_IN, _INOUT2_INOUT and TYPE_2_OUT. Load and
            // save both take them from here, so they can't drift apart.
            input[s] = "TYPE_" + juce::String (s) + "_IN";
            inOut[s] = "_INOUT" + juce::String (s) + "_INOUT";
            output[s] = "TYPE_" + juce::String (s) + "_OUT";
        }
    }
};

const AttributeNames& attributeNames()
{
    // Built on the first call, so no string is constructed during static initialisation.
    static const AttributeNames names;
    return names;
}

int32_t sum (const VDeviceIOCard::Counts& counts) noexcept
{
    // Adds in 64 bits so that large counts from a file can't overflow, then limits the result to 0
    // up to the int32_t maximum.
    int64_t total = 0;
    for (auto c : counts)
        total += c;
    return (int32_t) juce::jlimit<int64_t> (0, std::numeric_limits<int32_t>::max(), total);
}
} // namespace

VDeviceIOCard::VDeviceIOCard (VIOBoardDefinition* cardDefinition)
    : definition (cardDefinition)
{
}

VDeviceIOCard::~VDeviceIOCard() = default;

//==============================================================================
void VDeviceIOCard::VobjectInitialize()
{
    // Replaces every count with the definition's pin count for that type and direction; without a
    // definition all counts become 0.
    for (int s = 0; s < numTypeSlots; ++s)
    {
        const int t = typeSlots[s].pointType;
        inputCounts[(size_t) s] = definition != nullptr ? definition->VgetPinCount (cardPinGroup, t, input) : 0;
        inOutCounts[(size_t) s] = definition != nullptr ? definition->VgetPinCount (cardPinGroup, t, inOut) : 0;
        outputCounts[(size_t) s] = definition != nullptr ? definition->VgetPinCount (cardPinGroup, t, output) : 0;
    }
    vrecomputeTotals();
    VBaseObject::VobjectInitialize();
}

void VDeviceIOCard::VobjectClone (VBaseObject* target, bool deep)
{
    // The base part is copied before the type check, so a target of another class still receives
    // it and only the card fields are left out.
    VBaseObject::VobjectClone (target, deep);

    auto* card = dynamic_cast<VDeviceIOCard*> (target);
    if (card == nullptr)
    {
        VUtility::VlogMessage (1, "VDeviceIOCard::VobjectClone: Invalid object type!");
        return;
    }

    // Both cards then refer to the same definition; the definition itself is not duplicated.
    card->definition = definition;
    card->inputTotal = inputTotal;
    card->outputTotal = outputTotal;
    card->inputCounts = inputCounts;
    card->inOutCounts = inOutCounts;
    card->outputCounts = outputCounts;
}

bool VDeviceIOCard::VloadXML (const juce::XmlElement& element)
{
    // The counts are all held in attributes, so child elements are not looked at.
    return VloadXMLAttribute (element);
}

bool VDeviceIOCard::VloadXMLAttribute (const juce::XmlElement& element)
{
    const auto& names = attributeNames();
    // A negative count in a damaged file would shrink the totals below the points
    // the other slots bring; it reads as no points.
    auto read = [&element] (const juce::String& name) { return juce::jmax (0, VXmlAttribute::VreadInt (element, name, 0)); };

    for (int s = 0; s < numTypeSlots; ++s)
    {
        // Each slot is overwritten, and an absent attribute reads as 0, which is how a count that
        // was not saved comes back.
        inputCounts[(size_t) s] = read (names.input[s]);
        inOutCounts[(size_t) s] = read (names.inOut[s]);
        outputCounts[(size_t) s] = read (names.output[s]);
    }
    vrecomputeTotals();
    return true;
}

bool VDeviceIOCard::VsaveXML (juce::OutputStream& stream, int /*mode*/, void* contextA, void* contextB)
{
    // The attributes have to be written between the tag name and the closing bracket, and the
    // chain stops at the first write that fails.
    return VUtility::VwriteToStream (stream, "\n<DEVICE_IO_CARD")
        && VsaveXMLAttribute (stream, contextA, contextB)
        && VUtility::VwriteToStream (stream, ">")
        && VUtility::VwriteToStream (stream, "\n</DEVICE_IO_CARD>");
}

bool VDeviceIOCard::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VBaseObject::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    const auto& names = attributeNames();
    auto writeCount = [&stream] (const juce::String& name, int32_t count) {
        // A zero count writes nothing and still reports success; only a failed write gives false.
        return count <= 0 || VXmlAttribute::VwriteInt (stream, name, count);
    };

    for (int s = 0; s < numTypeSlots; ++s)
    {
        if (! writeCount (names.input[s], inputCounts[(size_t) s])
            || ! writeCount (names.inOut[s], inOutCounts[(size_t) s])
            || ! writeCount (names.output[s], outputCounts[(size_t) s]))
            return false;
    }
    return true;
}

//==============================================================================
bool VDeviceIOCard::vsetCount (Counts& counts, int32_t& total, int typeSlot, int count, const char* operation,
                               const char* limitText)
{
    // Shared by the three single-count setters. All checks come before the two assignments, so a
    // refused call leaves both the count and the total unchanged.
    const juce::String origin = juce::String ("VDeviceIOCard::") + operation + ": ";

    if (! VisConfigurable())
    {
        VUtility::VlogMessageString (1, origin + "Card NON-Configurable");
        return false;
    }

    // Must precede the total calculation below, which indexes the array with typeSlot.
    if (typeSlot < 0 || typeSlot >= numTypeSlots || count < 0)
    {
        VUtility::VlogMessageString (1, origin + "Invalid type slot " + juce::String (typeSlot) + " or count "
                                            + juce::String (count));
        return false;
    }

    // Takes out the slot's old count while adding the new one: with a total of 40 and a slot going
    // from 8 to 12, the new total is 44. The 64-bit cast keeps a huge count from wrapping past the
    // limit test.
    const int64_t newTotal = (int64_t) total + count - counts[(size_t) typeSlot];
    if (newTotal > maxPointsPerDirection)
    {
        VUtility::VlogMessageString (1, origin + limitText);
        return false;
    }

    total = (int32_t) newTotal;
    counts[(size_t) typeSlot] = count;
    return true;
}

bool VDeviceIOCard::VsetCustomInputPointsForType (int typeSlot, int count)
{
    return vsetCount (inputCounts, inputTotal, typeSlot, count, "VsetCustomInputPointsForType",
                      "Exceed max number of Input points");
}

bool VDeviceIOCard::VsetCustomInputOutputPointsForType (int typeSlot, int count)
{
    // Passes inputTotal, so inputs and in-outs share one limit: 10 inputs and 6 in-outs use 16 of
    // it.
    return vsetCount (inOutCounts, inputTotal, typeSlot, count, "VsetCustomInputOutputPointsForType",
                      "Exceed max number of Input points");
}

bool VDeviceIOCard::VsetCustomOutputPointsForType (int typeSlot, int count)
{
    return vsetCount (outputCounts, outputTotal, typeSlot, count, "VsetCustomOutputPointsForType",
                      "Exceed max number of Output points");
}

bool VDeviceIOCard::VsetCustomCardConfig (const Counts& inputs, const Counts& inOuts, const Counts& outputs)
{
    if (! VisConfigurable())
    {
        VUtility::VlogMessage (1, "VDeviceIOCard->VsetCustomCardConfig: Trying to set custom config to fixed architecture card.");
        return false;
    }

    // Takes the array by value, so the caller's counts stay as they are. Negative counts become 0
    // here, whereas the single-count setters refuse them.
    auto notNegative = [] (Counts counts) {
        for (auto& c : counts)
            c = juce::jmax (0, c);
        return counts;
    };
    inputCounts = notNegative (inputs);
    inOutCounts = notNegative (inOuts);
    outputCounts = notNegative (outputs);
    // Replacing whole arrays bypasses the running totals kept by vsetCount, so they are derived
    // afresh.
    vrecomputeTotals();
    return true;
}

void VDeviceIOCard::vrecomputeTotals() noexcept
{
    // Each sum may already be at the int32_t maximum, so the two are added in 64 bits and limited
    // again.
    inputTotal = (int32_t) juce::jmin<int64_t> ((int64_t) sum (inputCounts) + sum (inOutCounts),
                                                std::numeric_limits<int32_t>::max());
    outputTotal = sum (outputCounts);
}

//==============================================================================
int32_t VDeviceIOCard::VgetCount (int typeSlot, int kind) const noexcept
{
    switch (kind)
    {
        case input:  return VgetInputCount (typeSlot);
        case output: return VgetOutputCount (typeSlot);
        case inOut:  return VgetInOutCount (typeSlot);
        default:     return 0;
    }
}

int VDeviceIOCard::VgetPointType (int typeSlot) noexcept
{
    return typeSlot >= 0 && typeSlot < numTypeSlots ? typeSlots[typeSlot].pointType : -1;
}

const juce::String& VDeviceIOCard::VgetTypeSlotName (int typeSlot)
{
    // Both strings are static because the function returns a reference, which has to stay valid
    // after the call.
    static const juce::StringArray names = [] {
        juce::StringArray list;
        for (auto& slot : typeSlots)
            list.add (slot.name);
        return list;
    }();
    static const juce::String none;
    return typeSlot >= 0 && typeSlot < numTypeSlots ? names.getReference (typeSlot) : none;
}

int VDeviceIOCard::VgetTypeSlotForPointType (int pointType) noexcept
{
    // The reverse of VgetPointType: point type 7 gives slot 5, while a type not in the table, such
    // as 6, gives -1.
    for (int s = 0; s < numTypeSlots; ++s)
        if (typeSlots[s].pointType == pointType)
            return s;
    return -1;
}

//==============================================================================
juce::String VDeviceIOCard::VgetDescription() const
{
    return definition != nullptr ? definition->VgetDescription() : juce::String();
}

juce::String VDeviceIOCard::VgetDisplayName() const
{
    return definition != nullptr ? definition->VgetSKU() : juce::String();
}

int32_t VDeviceIOCard::VgetCardModuleID() const noexcept
{
    return definition != nullptr ? definition->VgetCardModuleID() : noObjectType;
}

int32_t VDeviceIOCard::VgetNumberOfPoints() const noexcept
{
    // Comes from the definition, not from the count arrays, so setting custom counts does not
    // change it.
    return definition != nullptr ? definition->VgetNumberOfPoints() : 0;
}

int32_t VDeviceIOCard::VgetMinNumberOfPoints() const noexcept
{
    return definition != nullptr ? definition->VgetMinNumberOfPoints() : 0;
}

juce::Array<int> VDeviceIOCard::VgetPointCountChoices() const
{
    return definition != nullptr ? definition->VgetPointCountChoices() : juce::Array<int>();
}

juce::StringArray VDeviceIOCard::VgetPointCountChoiceTexts() const
{
    return definition != nullptr ? definition->VgetPointCountChoiceTexts() : juce::StringArray();
}

bool VDeviceIOCard::VisConfigurable() const noexcept
{
    // A card without a definition counts as not configurable, so the custom setters refuse it.
    return definition != nullptr && ! definition->VisFixedArchitecture();
}

int32_t VDeviceIOCard::VgetCardMode() const noexcept
{
    return definition != nullptr ? definition->VgetSupportRate() : 0;
}

bool VDeviceIOCard::VsuitsSamplingRate (int setting) const noexcept
{
    const auto mode = VgetCardMode();
    // A card marked anyRate fits every setting; any other card fits only the setting equal to its
    // mode.
    return mode == VIOBoardDefinition::anyRate || mode == setting;
}

juce::String VDeviceIOCard::VgetPinName (int pointType, int direction, int index) const
{
    // Uses the same pin group as the counts read at initialisation, so names and counts describe
    // the same pins.
    return definition != nullptr ? definition->VgetPinName (cardPinGroup, pointType, direction, index) : juce::String();
}
