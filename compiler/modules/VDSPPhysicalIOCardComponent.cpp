/*
 * Ties the I/O cards of a device to their slots: the slot and the points per card decide a card's
 * first channel, its buffers, name, caption and drawing colour. The base class holds this
 * placement, saves and clones it, and passes label changes on a card's points up to the parent
 * component. The audio, logic, control, relay, serial and trigger classes supply texts, buffer
 * positions and the channels to reset in related modules. Initialisation settles the direction
 * first, because those texts and resets depend on it.
 */
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"

#include "core/VLog.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "model/connectivity/VIO.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"

namespace
{
constexpr int emptyDanteLabelMessage = 224;
constexpr int duplicateDanteLabelMessage = 225;
constexpr int32_t danteCardKind = 2;
constexpr int32_t danteCardPointType = 4;
constexpr int32_t triggerChannels = 64;
} // namespace

// Joining and leaving `family` are paired over the object's lifetime, so a constructor added later
// has to join as well.
VDSPPhysicalIOCardComponent::VDSPPhysicalIOCardComponent (int32_t kindOfCard) : cardKind (kindOfCard) { VjoinFamily (family); }
VDSPPhysicalIOCardComponent::~VDSPPhysicalIOCardComponent()                                          { VleaveFamily (family); }

// Direction follows from the object type alone. An ID that is not listed counts as an output, so
// 65527 is an input card and 65526 an output card. A new input type must be added here, or its
// direction text and channel resets will be those of an output.
bool VDSPPhysicalIOCardComponent::VisInputCardType (int32_t objectTypeID) noexcept
{
    switch (objectTypeID)
    {
        case 65507: case 65509: case 65511: case 65513: case 65515: case 65521: case 65523: case 65525: case 65527:
            return true;
        default:
            return false;
    }
}

//==============================================================================
void VDSPPhysicalIOCardComponent::VobjectInitialize()
{
    VDSPModuleComponent::VobjectInitialize();
    // Must come before `vinitializeCard`, whose overrides choose their direction text by
    // `VisInputCard`.
    inputCard = VisInputCardType (VgetObjectTypeID());
    vinitializeCard();
}

// A target of another class is logged and left with just what the base clone gave it.
void VDSPPhysicalIOCardComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VDSPModuleComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VDSPPhysicalIOCardComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPPhysicalIOCardComponent::VobjectClone: Invalid object type!");
        return;
    }
    // The kind is fixed per class; the clone takes everything else that places the card.
    other->slot = slot;
    other->ioBufferBase = ioBufferBase;
    other->typeOrder = typeOrder;
    other->pointsPerCard = pointsPerCard;
    other->directionText = directionText;
    other->nameOverride = nameOverride;
    other->inputCard = inputCard;
    // The related modules belong to the source card's surroundings. The clone starts without them
    // and must be given its own, or its resets would reach the source's modules.
    other->VsetRelatedModules (nullptr, nullptr, nullptr);
}

// Reads back the four values that `VsaveXMLAttribute` writes, so both must change together.
// Direction and direction text are not stored, as `VobjectInitialize` derives them from the type
// ID. A missing slot reads as 0, which makes the first physical point number negative.
bool VDSPPhysicalIOCardComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VDSPModuleComponent::VloadXMLAttribute (element))
        return false;
    slot = VXmlAttribute::VreadInt (element, "Slot", 0);
    pointsPerCard = VXmlAttribute::VreadInt (element, "PointsPerCard", 0);
    typeOrder = VXmlAttribute::VreadInt (element, "TypeOrder", 0);
    nameOverride = element.getStringAttribute ("NameOverride");
    return true;
}

bool VDSPPhysicalIOCardComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    return VDSPModuleComponent::VsaveXMLAttribute (stream, contextA, contextB)
        && VXmlAttribute::VwriteInt (stream, "Slot", slot)
        && VXmlAttribute::VwriteInt (stream, "PointsPerCard", pointsPerCard)
        && VXmlAttribute::VwriteEscaped (stream, "NameOverride", nameOverride)
        && VXmlAttribute::VwriteInt (stream, "TypeOrder", typeOrder);
}

//==============================================================================
bool VDSPPhysicalIOCardComponent::VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                                          const juce::String& newLabel, juce::String& refusal)
{
    // The stricter label rules below hold for inputs of a Dante card; other points go straight to
    // the base check.
    auto* changed = dynamic_cast<VIO*> (origin);
    if (cardKind != danteCardKind || changed == nullptr || ! changed->VisInput())
        return VDSPModuleComponent::VvalidateIOLabelChange (propagate, origin, point, newLabel, refusal);

    if (newLabel.isEmpty())
    {
        refusal = VUtility::VgetMessageText (emptyDanteLabelMessage);
        return false;
    }
    // The changed point itself is skipped, so entering its present label again is no duplicate.
    // The comparison is exact and case-sensitive: "Mic" and "mic" both pass here. A label that
    // passes still has to satisfy the base class.
    for (int i = 0; i < VgetInputListSize(); ++i)
    {
        auto* other = VgetInputPoint (i);
        if (other == nullptr || other == changed || ! other->VisInput() || other->VgetPointType() != danteCardPointType)
            continue;
        if (other->VgetDisplayLabel() == newLabel)
        {
            refusal = VUtility::VgetMessageText (duplicateDanteLabelMessage) + newLabel;
            return false;
        }
    }
    return VDSPModuleComponent::VvalidateIOLabelChange (propagate, origin, point, newLabel, refusal);
}

// Repeats the label change on the parent's matching point, which is found by number, kind and type
// instead of by pointer. A missing parent, an in/out point or a point that is not on this card
// gives nothing to publish and still returns true.
bool VDSPPhysicalIOCardComponent::VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent*,
                                                         const juce::String& newLabel)
{
    auto* changed = dynamic_cast<VIO*> (origin);
    auto* parent = dynamic_cast<VComponent*> (VgetParent());
    if (changed == nullptr || changed->VisInOut() || parent == nullptr)
        return true;

    // The point's position among the card's points of its direction and type.
    const bool input = changed->VisInput();
    // Counts just the earlier points of the same kind and type. For inputs of types 4, 6, 4 the
    // third point gets position 1, not 2.
    int position = 0;
    bool found = false;
    const int count = input ? VgetInputListSize() : VgetOutputListSize();
    for (int i = 0; i < count && ! found; ++i)
    {
        auto* candidate = input ? VgetInputPoint (i) : VgetOutputPoint (i);
        if (candidate == changed)
            found = true;
        else if (candidate != nullptr && candidate->VgetPointKind() == changed->VgetPointKind()
                 && candidate->VgetPointType() == changed->VgetPointType())
            ++position;
    }
    if (! found)
        return true;

    // A temporary copy describes the parent's point, so the card's own point keeps its number and
    // kind. With 4 points per card, type order 2 and position 1 the number is 4 * 2 + 1 = 9. The
    // kind is swapped, since an input of the card is matched by an output on the parent. The copy
    // lives on the stack and is gone once this method returns.
    VIO copy;
    changed->VobjectClone (&copy, false);
    copy.VsetPointNumber (pointsPerCard * typeOrder + position);
    copy.VsetPointKind (input ? VIO::outputKind : VIO::inputKind);
    copy.VsetPointType (cardKind);
    parent->VapplyIOLabelChange (propagate, &copy, &copy, newLabel, 0);
    return true;
}

//==============================================================================
int32_t VDSPPhysicalIOCardComponent::VgetFirstPhysicalPointNumber()
{
    // Slots count from 1 and points from 0: slot 3 with 4 points per card starts at 8.
    return (slot - 1) * pointsPerCard;
}

// Reached when a card class has no mapping of its own; the caller gets `noBufferID` and a log
// entry.
uint16_t VDSPPhysicalIOCardComponent::VgetIOBufferForPhysicalPoint (int32_t)
{
    VUtility::VlogMessage (1, "VDSPPhysicalIOCardComponent::VgetIOBufferForPhysicalPoint: Not handled by child. Error!");
    return noBufferID;
}

void VDSPPhysicalIOCardComponent::VsetCardSlot (int32_t newSlot, int32_t newPointsPerCard)
{
    // The slot is stored before the name is made, because `vgetCardName` reads it. The group count
    // is likewise set before the points are rebuilt. An unchanged point count skips the rebuild
    // and keeps the present points.
    slot = newSlot;
    if (newPointsPerCard != pointsPerCard)
    {
        pointsPerCard = newPointsPerCard;
        VsetInputGroupCount (newPointsPerCard);
        VreConstructIOPointsFromDefinition();
    }
    VsetName (vgetCardName());
}

void VDSPPhysicalIOCardComponent::VresetCardChannelValues() {}

// Resets `count` channels from `first` on, and does nothing for a missing module or a count of 0
// or less.
void VDSPPhysicalIOCardComponent::vresetChannels (VCompilableComponent* module, int32_t first, int32_t count)
{
    if (module == nullptr)
        return;
    for (int32_t c = first; c < first + count; ++c)
        if (c >= 0 && c <= 0xFF)
            module->VresetNonPresetChannelValuesAndNotify ((uint8_t) c);
}

//==============================================================================
uint32_t VDSPPhysicalIOCardComponent::vgetDXFFillColour() const
{
    // The action trigger slot has a fixed colour that overrides the one of the card class.
    return slot == actionTriggerSlot ? 0xC0C0FFu : vgetCardFillColour();
}

bool VDSPPhysicalIOCardComponent::vkeepsCaptionLeft() const
{
    // The definitions carry no flag of their own for this yet: only a card without
    // a definition keeps its caption at the left edge.
    return VgetDSPModuleDefinition() == nullptr;
}

bool VDSPPhysicalIOCardComponent::vwriteDXFCaption (juce::OutputStream& stream, int32_t& handleCounter, int32_t x0, int32_t y0) const
{
    juce::String caption;
    switch (slot)
    {
        case danteSlot:          caption = "Dante"; break;
        case actionTriggerSlot:  caption = "Action Trigger"; break;
        case networkLogicSlot:   caption = "Netowrk Logic"; break;
        case networkVoltageSlot: caption = "Netowrk Voltage"; break;
        default:                 caption = "S" + juce::String (slot); break;
    }
    // The sum is cut to a whole number, so an `x0` of 100 gives 122.
    const int32_t x = vkeepsCaptionLeft() ? x0 : (int32_t) (x0 + 22.5);
    return VUtility::VwriteDXFText (stream, handleCounter, caption, VgetWidth() - 15, VgetHeight() - 15,
                                    (float) (VgetFontSize() - 4), 5, 0xFFFFFF, x, y0 - 15);
}

//==============================================================================
void VDSPAudioPhysicalIOCardComponent::vinitializeCard()
{
    const bool in = VisInputCard();
    switch (VgetObjectTypeID())
    {
        case 65526: case 65527: audioCardType = 0; directionText = in ? "Analog In" : "Analog Out"; break;
        case 65514: case 65515: audioCardType = 1; directionText = in ? "AES/EBU In" : "AES/EBU Out"; break;
        case 65512: case 65513: audioCardType = 2; directionText = in ? "USB In" : "USB Out"; break;
        default:                audioCardType = 0; directionText = in ? "Input" : "Output"; break;
    }
}

juce::String VDSPAudioPhysicalIOCardComponent::vgetCardName() const
{
    const juce::String number (VgetSlot());
    switch (audioCardType)
    {
        case 0:  return "Analog Audio Card S" + number;
        case 1:  return "AES/EBU Card S" + number;
        case 2:  return "USB Card S" + number;
        default: return "Card S" + number;
    }
}

uint32_t VDSPAudioPhysicalIOCardComponent::vgetCardFillColour() const
{
    switch (audioCardType)
    {
        case 0:  return VisInputCard() ? 0x60A060u : 0x8273FFu;
        case 1:  return 0x808080u;
        case 2:  return 0xC0C0C0u;
        default: return 0x60A060u;
    }
}

uint16_t VDSPAudioPhysicalIOCardComponent::VgetIOBufferForPhysicalPoint (int32_t p)
{
    // Widened to 64 bits before the multiplication so that a large slot cannot overflow. Slot 3
    // with 4 points per card and point 1 gives index 9.
    return vbufferAt ((int64_t) (VgetSlot() - 1) * VgetPointsPerCard() + p);
}

// An input card resets its own range of channels in two related modules, 1 and 2. Output cards
// leave both untouched.
void VDSPAudioPhysicalIOCardComponent::VresetCardChannelValues()
{
    if (! VisInputCard())
        return;
    const auto first = VgetFirstPhysicalPointNumber();
    vresetChannels (VgetRelatedModule (1), first, VgetInputGroupCount());
    vresetChannels (VgetRelatedModule (2), first, VgetInputGroupCount());
}

//==============================================================================
void VDSPLogicPhysicalIOCardComponent::vinitializeCard()
{
    directionText = VisInputCard() ? "Logic In" : "Logic Out";
}

juce::String VDSPLogicPhysicalIOCardComponent::vgetCardName() const
{
    return "GPIO Card S" + juce::String (VgetSlot());
}

uint16_t VDSPLogicPhysicalIOCardComponent::VgetIOBufferForPhysicalPoint (int32_t p)
{
    return vbufferAt ((int64_t) (VgetSlot() - 1) * VgetPointsPerCard() + p);
}

void VDSPLogicPhysicalIOCardComponent::VresetCardChannelValues()
{
    // The reverse of the audio card: here it is the output card that resets channels, and in
    // related module 1 alone.
    if (! VisInputCard())
        vresetChannels (VgetRelatedModule (1), VgetFirstPhysicalPointNumber(), VgetInputGroupCount());
}

void VDSPControlPhysicalIOCardComponent::vinitializeCard()
{
    directionText = VisInputCard() ? "Control In" : "Control Out";
}

juce::String VDSPControlPhysicalIOCardComponent::vgetCardName() const
{
    return "GPIO Voltage Card S" + juce::String (VgetSlot());
}

uint16_t VDSPControlPhysicalIOCardComponent::VgetIOBufferForPhysicalPoint (int32_t p)
{
    return vbufferAt ((int64_t) (VgetSlot() - 1) * VgetPointsPerCard() + p);
}

juce::String VDSPRelayPhysicalOutputCardComponent::vgetCardName() const
{
    return "Relay Card S" + juce::String (VgetSlot());
}

uint16_t VDSPRelayPhysicalOutputCardComponent::VgetIOBufferForPhysicalPoint (int32_t p)
{
    // Uses a fixed four points per slot, whatever the points per card are. It equals (slot - 1) *
    // 4 + p, so slot 2 and point 3 give index 7.
    return vbufferAt (4 * (int64_t) VgetSlot() + p - 4);
}

void VDSPSerialPhysicalIOCardComponent::vinitializeCard()
{
    directionText = VisInputCard() ? "Serial In" : "Serial Out";
}

uint16_t VDSPSerialPhysicalIOCardComponent::VgetIOBufferForPhysicalPoint (int32_t p)
{
    return vbufferAt (4 * (int64_t) VgetSlot() + p - 4);
}

//==============================================================================
void VDSPTriggerActionIOCardComponent::VresetCardChannelValues()
{
    // Trigger channels do not depend on the slot, so the whole range 0 to 63 is reset.
    if (! VisInputCard())
        vresetChannels (VgetRelatedModule (3), 0, triggerChannels);
}

bool VDSPTriggerActionIOCardComponent::VreConstructIOPointsFromDefinition()
{
    // The rebuild comes first, so the group count read below is the one in force afterwards.
    // Channels beyond it no longer have a point and are reset: with 10 groups these are 10 to 63,
    // with 64 none. This happens even when the rebuild reports false.
    const bool rebuilt = VDSPPhysicalIOCardComponent::VreConstructIOPointsFromDefinition();
    if (! VisInputCard() && VgetRelatedModule (3) != nullptr)
        vresetChannels (VgetRelatedModule (3), VgetInputGroupCount(), triggerChannels - VgetInputGroupCount());
    return rebuilt;
}
