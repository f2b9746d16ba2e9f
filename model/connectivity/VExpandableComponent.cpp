/*
 * Keeps the per-channel repetition settings and display names of a panel component in step across
 * reset, cloning, and loading and saving as XML attributes. Reset, clone, load and save each pair
 * the sizable base class's step with this class's own fields. Load and save stop with false when
 * the base part fails. The attribute names are the contract between the two: a name changed in one
 * must change in the other, or the setting is lost on reload. Display names count only while the
 * has-names flag is set, so the flag and the list are copied and cleared together.
 */
#include "model/connectivity/VExpandableComponent.h"

#include "core/VLog.h"
#include "model/object/VXmlAttribute.h"

VExpandableComponent::VExpandableComponent() = default;
VExpandableComponent::~VExpandableComponent() = default;

// Resets the expansion copy too, which neither the clone nor the load touches. A new setting must
// be added here as well as to the clone, load and save.
void VExpandableComponent::vclearSettings()
{
    hasDynamicNames = false;
    dynamicNames.clear();
    perInput = perOutput = perFrequency = perCard = false;
    expansionCopy = 0;
    dynamicMaximumOffset = 0;
    dynamicInputMaximum = dynamicOutputMaximum = dynamicFrequencyMaximum = false;
    dynamicInputLabel = dynamicOutputLabel = false;
    vertical = false;
    multipleXOffset = multipleYOffset = 0;
}

void VExpandableComponent::VobjectInitialize()
{
    vclearSettings();
    VSizableComponent::VobjectInitialize();
}

void VExpandableComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VSizableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VExpandableComponent*> (target);
    // The base part has already been cloned by now, so a target of the wrong type is left with
    // that part and none of these settings.
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VExpandableComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->hasDynamicNames = hasDynamicNames;
    other->dynamicNames = dynamicNames;
    other->perInput = perInput;
    other->perOutput = perOutput;
    other->perFrequency = perFrequency;
    other->perCard = perCard;
    other->dynamicMaximumOffset = dynamicMaximumOffset;
    other->dynamicInputMaximum = dynamicInputMaximum;
    other->dynamicOutputMaximum = dynamicOutputMaximum;
    other->dynamicFrequencyMaximum = dynamicFrequencyMaximum;
    other->dynamicInputLabel = dynamicInputLabel;
    other->dynamicOutputLabel = dynamicOutputLabel;
    other->vertical = vertical;
    other->multipleXOffset = multipleXOffset;
    other->multipleYOffset = multipleYOffset;
}

bool VExpandableComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VSizableComponent::VloadXMLAttribute (element))
        return false;

    hasDynamicNames = VXmlAttribute::VreadFlag (element, "HAS_DYN_NAME");
    perInput = VXmlAttribute::VreadFlag (element, "PER_INPUT");
    perOutput = VXmlAttribute::VreadFlag (element, "PER_OUTPUT");
    perFrequency = VXmlAttribute::VreadFlag (element, "PER_FREQUENCY");
    perCard = VXmlAttribute::VreadFlag (element, "PER_CARD");
    dynamicMaximumOffset = VXmlAttribute::VreadInt (element, "DYN_MAX_OFFSET");
    dynamicInputMaximum = VXmlAttribute::VreadFlag (element, "DYN_INPUT_MAX");
    dynamicOutputMaximum = VXmlAttribute::VreadFlag (element, "DYN_OUTPUT_MAX");
    dynamicFrequencyMaximum = VXmlAttribute::VreadFlag (element, "DYN_FREQ_MAX");
    dynamicInputLabel = VXmlAttribute::VreadFlag (element, "DYN_INPUT_LABEL");
    dynamicOutputLabel = VXmlAttribute::VreadFlag (element, "DYN_OUTPUT_LABEL");
    // The match is exact and case-sensitive; a missing attribute or any other text gives
    // horizontal.
    vertical = element.getStringAttribute ("CHANNEL_DIRECTION") == "Vertical";
    multipleXOffset = VXmlAttribute::VreadInt (element, "MULTI_X_OFFSET");
    multipleYOffset = VXmlAttribute::VreadInt (element, "MULTI_Y_OFFSET");

    // Clearing first keeps a second load from appending to the old names. Absent names are added
    // as empty strings so that the index stays the channel: with only DYN_NAME_3 present, entry 3
    // is filled and the other 256 are empty.
    dynamicNames.clear();
    if (hasDynamicNames)
        for (int i = 0; i < numDynamicNames; ++i)
            dynamicNames.add (element.getStringAttribute ("DYN_NAME_" + juce::String (i)));
    return true;
}

bool VExpandableComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VSizableComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    if (dynamicMaximumOffset != 0 && ! VXmlAttribute::VwriteInt (stream, "DYN_MAX_OFFSET", dynamicMaximumOffset))
        return false;

    // Only flags that are true are written, each as TRUE.
    const std::pair<const char*, bool> flags[] = {
        { "DYN_INPUT_MAX", dynamicInputMaximum }, { "DYN_OUTPUT_MAX", dynamicOutputMaximum },
        { "DYN_FREQ_MAX", dynamicFrequencyMaximum }, { "DYN_INPUT_LABEL", dynamicInputLabel },
        { "DYN_OUTPUT_LABEL", dynamicOutputLabel }, { "HAS_DYN_NAME", hasDynamicNames },
        { "PER_INPUT", perInput }, { "PER_OUTPUT", perOutput },
        { "PER_FREQUENCY", perFrequency }, { "PER_CARD", perCard }
    };
    // The first failed write ends the save; attributes written before it stay in the stream.
    for (const auto& [attribute, set] : flags)
        if (set && ! VXmlAttribute::Vwrite (stream, attribute, "TRUE"))
            return false;

    // The direction is written even when horizontal, but only for repetition per input, output or
    // frequency.
    if ((perInput || perOutput || perFrequency)
        && ! VXmlAttribute::Vwrite (stream, "CHANNEL_DIRECTION", vertical ? "Vertical" : "Horizontal"))
        return false;
    if (multipleXOffset != 0 && ! VXmlAttribute::VwriteInt (stream, "MULTI_X_OFFSET", multipleXOffset))
        return false;
    if (multipleYOffset != 0 && ! VXmlAttribute::VwriteInt (stream, "MULTI_Y_OFFSET", multipleYOffset))
        return false;

    // The list can be shorter or longer than 257, since the setter takes any list, so the smaller
    // size bounds the loop. The names A, empty, C write DYN_NAME_0 and DYN_NAME_2; the load then
    // restores the gap at index 1.
    if (hasDynamicNames)
        for (int i = 0; i < juce::jmin (numDynamicNames, dynamicNames.size()); ++i)
            if (dynamicNames[i].isNotEmpty()
                && ! VXmlAttribute::VwriteEscaped (stream, "DYN_NAME_" + juce::String (i), dynamicNames[i]))
                return false;
    return true;
}

// Unlike the full clone, this skips the base part and leaves the target's repetition and layout
// settings as they were.
void VExpandableComponent::VcloneDynamicDisplayNames (VBaseObject* target)
{
    auto* other = dynamic_cast<VExpandableComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VExpandableComponent::VcloneDynamicDisplayNames: Invalid object type!");
        return;
    }
    other->hasDynamicNames = hasDynamicNames;
    other->dynamicNames = dynamicNames;
}

// Leaves the other settings alone; a save after this writes neither the flag nor a name.
void VExpandableComponent::VclearDynamicDisplayNames()
{
    hasDynamicNames = false;
    dynamicNames.clear();
}
