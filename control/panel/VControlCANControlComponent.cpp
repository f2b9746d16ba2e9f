/*
 * Extends the base panel control with an 8-bit control number that travels through cloning and
 * XML, and takes one base row out of the property table; each override runs the base step first.
 */
#include "control/panel/VControlCANControlComponent.h"

#include "core/VLog.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

namespace
{
/** The base's show-unit row: the CAN panel shows no unit. */
constexpr int canShowUnitRow = 95;
} // namespace

void VControlCANControlComponent::VobjectInitialize()
{
    VControlBaseComponent::VobjectInitialize();
}

void VControlCANControlComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VControlBaseComponent::VobjectClone (target, deep);
    // The base fields are already copied here, so a target of another class, for which the cast
    // gives null, misses only the number.
    auto* other = dynamic_cast<VControlCANControlComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlCANControlComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->controlID = controlID;
}

bool VControlCANControlComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VControlBaseComponent::VloadXMLAttribute (element))
        return false;
    // A missing attribute reads as 0, which matches saving: 0 is left out of the file.
    controlID = (uint8_t) VXmlAttribute::VreadInt (element, "CONTROL_ID", 0);
    return true;
}

bool VControlCANControlComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VControlBaseComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    return controlID == 0 || VXmlAttribute::VwriteInt (stream, "CONTROL_ID", controlID);
}

bool VControlCANControlComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VControlBaseComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    // Cleared after the base has filled its rows, or the base could fill it again.
    table.VclearEntry (canShowUnitRow);
    return true;
}
