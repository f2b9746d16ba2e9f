#pragma once

#include "model/params/VDSPModuleReference.h"
#include "model/params/VDSPParameterAddress.h"
#include "model/params/VDSPParameterID.h"

/**
    Names one value inside one of the maker's own processors: the device and module
    (a module reference) and the four-byte parameter address. Stored as `DSP_CONTROL`.

    The DSP type chooses the key: 0 keys by module name and ID plus the packed
    address; 1 keys by the parameter path ("/CTL/M/7/9/255/0/1"), the 64-bit hash of
    that text. The path is rebuilt lazily when its inputs change.

    Plain setters do not refresh the key and hash caches: owners call
    `VcomputeParameterKey` and `VcomputeParameterHash` after changing key fields.
*/
class VDSPPeloraParameterID : public VDSPParameterID
{
public:
    VDSPPeloraParameterID() = default;

    //==============================================================================
    bool VloadDSPParamXMLAttribute (const juce::XmlElement& element) override;
    bool VwriteXML (juce::OutputStream& stream) override;
    bool VwriteDSPParamXMLAttribute (juce::OutputStream& stream) override;

    bool VisModuleType1() const override { return address.VgetModuleType() == 1; }
    bool VisNotModuleType1() const override { return address.VgetModuleType() != 1; }
    bool VisSameParameter (VDSPParameterID* other) override;
    bool VisSameModuleName (const VDSPParameterID* other) const override;
    bool VisSameDevice (const VDSPParameterID* other) const override;
    bool VisSameModuleID (const VDSPParameterID* other) const override;
    bool VisSameModuleParameter (const VDSPParameterID* other) const override;
    bool VisSameChannel (const VDSPParameterID* other) const override;
    bool VisSameAuxID (const VDSPParameterID* other) const override;
    bool VisSameParamID (const VDSPParameterID* other) const override;
    void VcopyFrom (const VDSPParameterID* other) override;

    uint64_t VgetDevicePhysicalID() const override { return module.VgetDevicePhysicalID(); }
    uint16_t VgetDevicePermID() const override { return module.VgetDevicePermID(); }
    uint16_t VgetModuleID() const override { return module.VgetModuleID(); }
    juce::String VgetModuleDefinitionName() const override { return module.VgetModuleDefinitionName(); }
    uint8_t VgetModuleType() const override { return address.VgetModuleType(); }
    uint8_t VgetChannelID() const override { return address.VgetChannelID(); }
    uint8_t VgetAuxID() const override { return address.VgetAuxID(); }
    uint8_t VgetParamID() const override { return address.VgetParamID(); }

    void VsetDeviceID (uint64_t id) override { module.VsetDevicePhysicalID (id); }
    void VsetDevicePermID (uint16_t id) override { module.VsetDevicePermID (id); }
    void VsetModuleID (uint16_t id) override { module.VsetModuleID (id); }
    /** A name from a device buffer: at most 8 bytes, cut at a 0 or 0xFF byte. */
    void VsetModuleDefinitionNameFromBuffer (const void* data, size_t size) override { module.VsetModuleDefinitionNameFromBuffer (data, size); }
    void VsetModuleDefinitionName (const juce::String& name) override { module.VsetModuleDefinitionName (name); }
    void VsetModuleType (uint8_t value) override { address.VsetModuleType (value); }
    void VsetChannelID (uint8_t value) override { address.VsetChannelID (value); }
    void VsetAuxID (uint8_t value) override { address.VsetAuxID (value); }
    void VsetParamID (uint8_t value) override { address.VsetParamID (value); }

    int64_t VgetParameterKey() override;
    int64_t VcomputeParameterKey() override;
    /** The packed address, cached. */
    int32_t VgetParameterHash() override;
    int32_t VcomputeParameterHash() override;

    //==============================================================================
    /** Stores a different DSP type (marking the path stale), then recomputes the key. */
    void VsetDSPType (int32_t type);
    /** Stores a different processor type (marking the path stale), then recomputes the key. */
    void VsetProcessorType (int32_t type);
    int32_t VgetDSPType() const noexcept override { return dspType; }
    int32_t VgetProcessorType() const noexcept override { return processorType; }

    /** The cached path (valid after `VupdateParameterPath`, DSP type 1 only). */
    juce::String VgetParameterPath() const noexcept override { return parameterPath; }

    std::unique_ptr<VDSPParameterID> VcreateEmptyOfFamily (int32_t& family) const override;
    const VDSPParameterAddress* VgetProcessorAddress() const override { return &address; }
    bool VchangeDSPType (int32_t type) override;
    bool VsetFirstLineDevice (uint16_t permID, uint64_t deviceID) override;
    std::unique_ptr<VDSPParameterID> VcopyForDevice (uint64_t deviceID, int32_t dspType) const override;
    /** Rebuilds the cached path when the DSP type is 1 and it is stale or its inputs changed. */
    void VupdateParameterPath();

    /** One error-level log line describing the identifier, for diagnosing the second
        line's export. */
    void VlogParameter() const;

    /** Sets processor type, module name and ID and the address from a parameter path
        and recomputes the key and hash; false (nothing changed) for a DSP type other
        than 1, an unknown prefix or a missing segment. */
    bool VsetFromParameterPath (const juce::String& path);

    /** Prefix by processor type ("/DSP/", "/CTL/", "/D_B/"), then the module name, ID
        and the four address bytes separated by "/". */
    static juce::String VbuildParameterPath (int32_t processorType, const juce::String& moduleName, uint16_t moduleID,
                                             uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter);

    const VDSPModuleReference& VgetModuleReference() const noexcept { return module; }
    const VDSPParameterAddress& VgetParameterAddress() const noexcept { return address; }

private:
    VDSPModuleReference module;
    VDSPParameterAddress address;
    int32_t parameterHash = -1;
    int32_t dspType = 0;
    int32_t processorType = 0;
    juce::String parameterPath;
    bool pathDirty = true;
    juce::String pathModuleName;
    uint16_t pathModuleID = 0;
    VDSPParameterAddress pathAddress;

    int64_t vcomputeKey();
    const VDSPPeloraParameterID* vasSameKind (const VDSPParameterID* other) const;

    JUCE_LEAK_DETECTOR (VDSPPeloraParameterID)
};
