#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    Names one DSP module of one device: the device's 64-bit physical ID and 16-bit
    perm ID, the module's 16-bit ID and its module definition name.

    A plain value record embedded in parameter identifiers, which write its
    attributes into their own element. Message thread.
*/
class VDSPModuleReference
{
public:
    VDSPModuleReference() = default;

    /** Reads the long form (`MOD_DEF_NAME`, `MOD_ID`, `DEV_ID`) when `MOD_DEF_NAME` is
        present and not empty, otherwise the short form (`MN`, `MID`,
        `DEVICE_PHYSICAL_ID`, `DEVICE_PERM_ID`); missing numbers read as 0. Always true. */
    bool VloadXMLAttribute (const juce::XmlElement& element);

    /** Writes `MN` always, then `MID`, `DEVICE_PHYSICAL_ID` and `DEVICE_PERM_ID` when
        not 0; false at the first failed write. */
    bool VsaveXMLAttribute (juce::OutputStream& stream) const;

    /** Both names non-empty and equal, and all three IDs equal; false for null. */
    bool VisEqual (const VDSPModuleReference* other) const;
    /** Same physical ID and perm ID; false for null. */
    bool VisSameDevice (const VDSPModuleReference* other) const;
    /** Same module ID; false for null. */
    bool VisSameModuleID (const VDSPModuleReference* other) const;
    /** Both names non-empty and equal; false for null. */
    bool VisSameModuleName (const VDSPModuleReference* other) const;

    /** Copies all four fields; nothing for null. */
    void VcopyFrom (const VDSPModuleReference* other);

    uint64_t VgetDevicePhysicalID() const noexcept { return devicePhysicalID; }
    uint16_t VgetDevicePermID() const noexcept { return devicePermID; }
    uint16_t VgetModuleID() const noexcept { return moduleID; }
    const juce::String& VgetModuleDefinitionName() const noexcept { return moduleDefinitionName; }

    void VsetDevicePhysicalID (uint64_t id) noexcept { devicePhysicalID = id; }
    void VsetDevicePermID (uint16_t id) noexcept { devicePermID = id; }
    void VsetModuleID (uint16_t id) noexcept { moduleID = id; }
    void VsetModuleDefinitionName (const juce::String& name) { moduleDefinitionName = name; }

    /** A name received from a device: cut at the first 0 or 0xFF byte and after at
        most 8 bytes. */
    void VsetModuleDefinitionNameFromBuffer (const void* data, size_t size);

    /** The longest name a device sends. */
    static constexpr size_t maxDeviceNameLength = 8;

private:
    uint64_t devicePhysicalID = 0;
    uint16_t devicePermID = 0;
    uint16_t moduleID = 0;
    juce::String moduleDefinitionName;
};
