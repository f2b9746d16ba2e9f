/*
 * Keeps the identity of a DSP module and its device, and moves it between XML attributes, device
 * bytes and memory. Loading accepts a long and a short attribute form, while saving writes the
 * short one, so an element read in the long form is saved in the other. The comparisons build on
 * each other: VisEqual joins the name, device and module ID tests.
 */
#include "model/params/VDSPModuleReference.h"

#include "core/VUTF8.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VParamXml.h"

bool VDSPModuleReference::VloadXMLAttribute (const juce::XmlElement& element)
{
    const auto longName = element.getStringAttribute ("MOD_DEF_NAME");
    if (longName.isNotEmpty())
    {
        moduleDefinitionName = longName;
        moduleID = (uint16_t)VParamXml::VgetInt64Attribute (element, "MOD_ID");
        devicePermID = (uint16_t)VParamXml::VgetInt64Attribute (element, "DEV_ID");
        // The long form supplies no physical ID, so a value left from an earlier load is cleared
        // rather than paired with the new module.
        devicePhysicalID = 0;
    }
    else
    {
        moduleDefinitionName = element.getStringAttribute ("MN");
        moduleID = (uint16_t)VParamXml::VgetInt64Attribute (element, "MID");
        devicePhysicalID = (uint64_t)VParamXml::VgetInt64Attribute (element, "DEVICE_PHYSICAL_ID");
        devicePermID = (uint16_t)VParamXml::VgetInt64Attribute (element, "DEVICE_PERM_ID");
    }
    return true;
}

bool VDSPModuleReference::VsaveXMLAttribute (juce::OutputStream& stream) const
{
    // Names can come from device data: escape them so that the element stays well formed.
    if (! VXmlAttribute::VwriteEscaped (stream, "MN", moduleDefinitionName))
        return false;
    if (moduleID != 0 && ! VXmlAttribute::Vwrite (stream, "MID", juce::String ((int)moduleID)))
        return false;
    // The unsigned cast prints an ID with its top bit set as a positive number.
    if (devicePhysicalID != 0 && ! VXmlAttribute::Vwrite (stream, "DEVICE_PHYSICAL_ID", juce::String ((juce::uint64)devicePhysicalID)))
        return false;
    if (devicePermID != 0 && ! VXmlAttribute::Vwrite (stream, "DEVICE_PERM_ID", juce::String ((int)devicePermID)))
        return false;
    return true;
}

bool VDSPModuleReference::VisEqual (const VDSPModuleReference* other) const
{
    return VisSameModuleName (other) && VisSameDevice (other) && VisSameModuleID (other);
}

bool VDSPModuleReference::VisSameDevice (const VDSPModuleReference* other) const
{
    // Zero IDs count as equal, so two default references are on the same device, although VisEqual
    // rejects them for their empty names.
    return other != nullptr && devicePhysicalID == other->devicePhysicalID && devicePermID == other->devicePermID;
}

bool VDSPModuleReference::VisSameModuleID (const VDSPModuleReference* other) const
{
    return other != nullptr && moduleID == other->moduleID;
}

bool VDSPModuleReference::VisSameModuleName (const VDSPModuleReference* other) const
{
    return other != nullptr && moduleDefinitionName.isNotEmpty() && other->moduleDefinitionName.isNotEmpty() && moduleDefinitionName == other->moduleDefinitionName;
}

void VDSPModuleReference::VcopyFrom (const VDSPModuleReference* other)
{
    if (other == nullptr || other == this)
        return;
    *this = *other;
}

void VDSPModuleReference::VsetModuleDefinitionNameFromBuffer (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    size_t length = 0;
    if (bytes != nullptr)
        while (length < size && length < maxDeviceNameLength && bytes[length] != 0 && bytes[length] != 0xFF)
            ++length;
    moduleDefinitionName = VUtility::VstringFromUTF8 (bytes, length);
}
