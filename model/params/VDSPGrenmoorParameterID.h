#pragma once

#include "model/params/VDSPModuleReference.h"
#include "model/params/VDSPParameterID.h"

/**
    Names one control of a DSP built on the processor platform: instance, module,
    control handle and offset, joined into the control path
    "/dspcName/<instance>/<module>/<handle>/<offset>/1" that is sent to the device and
    hashed into the key. Stored as `GRENMOOR_CONTROL`.

    The hash has no cache: it is the hash of the cached path, which follows the
    setters of module, handle, offset and instance and every key computation.
*/
class VDSPGrenmoorParameterID : public VDSPParameterID
{
public:
    VDSPGrenmoorParameterID() = default;

    //==============================================================================
    /** Reads `DESC_NAME`, `INST`, `MOD`, `HANDLE`, `OFFSET` and the module reference;
        the control path is left as it was. */
    bool VloadDSPParamXMLAttribute (const juce::XmlElement& element) override;
    bool VwriteXML (juce::OutputStream& stream) override;
    bool VwriteDSPParamXMLAttribute (juce::OutputStream& stream) override;

    /** Same instance, module, handle and offset and an equal module reference. */
    bool VisSameParameter (VDSPParameterID* other) override;
    bool VisSameDevice (const VDSPParameterID* other) const override;
    /** `DESC_NAME`, then from a platform identifier its fields and cached path (not the key). */
    void VcopyFrom (const VDSPParameterID* other) override;

    uint64_t VgetDevicePhysicalID() const override { return module.VgetDevicePhysicalID(); }
    uint16_t VgetDevicePermID() const override { return module.VgetDevicePermID(); }
    juce::String VgetModuleDefinitionName() const override { return module.VgetModuleDefinitionName(); }
    void VsetDeviceID (uint64_t id) override { module.VsetDevicePhysicalID (id); }
    void VsetDevicePermID (uint16_t id) override { module.VsetDevicePermID (id); }

    std::unique_ptr<VDSPParameterID> VcreateEmptyOfFamily (int32_t& family) const override;
    /** A different offset or module name rebuilds the path and computes the key. */
    bool VchangePlatformOffset (int32_t value) override;
    bool VchangePlatformModule (const juce::String& text) override;

    /** The cached key; when empty, the path is rebuilt and hashed. */
    int64_t VgetParameterKey() override;
    /** Rebuilds the path, stores and returns its 64-bit hash. */
    int64_t VcomputeParameterKey() override;
    /** The 32-bit hash of the cached path, without rebuilding it. */
    int32_t VgetParameterHash() override;
    int32_t VcomputeParameterHash() override;

    //==============================================================================
    static juce::String VbuildControlPath (int32_t instance, const juce::String& module, const juce::String& handle, int32_t offset);
    void VupdateControlPath();
    const juce::String& VgetControlPath() const noexcept { return controlPath; }

    /** Each stores a changed value and rebuilds the path. */
    void VsetModule (const juce::String& text);
    void VsetHandle (const juce::String& text);
    void VsetOffset (int32_t value);
    void VsetInstance (int32_t value);

    int32_t VgetInstance() const noexcept { return instance; }
    const juce::String& VgetModule() const noexcept { return moduleName; }
    const juce::String& VgetHandle() const noexcept { return handle; }
    int32_t VgetOffset() const noexcept { return offset; }
    const VDSPModuleReference& VgetModuleReference() const noexcept { return module; }

private:
    VDSPModuleReference module;
    juce::String controlPath;
    int32_t instance = 0;
    juce::String moduleName;
    juce::String handle;
    int32_t offset = 0;

    JUCE_LEAK_DETECTOR (VDSPGrenmoorParameterID)
};
