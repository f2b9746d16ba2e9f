#pragma once

#include "compiler/modules/VCompilableComponent.h"

#include <memory>

class VDSP3rdPartyControlList;
class VUniqueName;

/**
    The base of every module a DSP schematic holds. On top of the compilable base it
    keeps a band count (`NUM_FRQ`, copied into the base's aux count), a validity
    mark (`INVALID`), an optional third-party control list (`DSP_3RDPARTY_LIST`) and
    resource listeners told when the module's points or band count change. Audio
    points draw their buffers from the current audio allocator, logic (1) and
    control (6) points from the current logic allocator.

    Owns its third-party list besides what the base owns. Message thread only.
*/
class VDSPModuleComponent : public VCompilableComponent
{
public:
    /** Property rows of the band count. */
    static constexpr int bandCountProperty = 12;
    static constexpr int roomCombinerBandsProperty = 168;
    static constexpr int filterTapsProperty = 180;
    static constexpr uint32_t removeAllConfigsKey = 0xFFFFFFFF;
    /** The bit every DSP module sets in the sizable component's flag word. */
    static constexpr uint32_t dspModuleFlag = 2;
    /** The object-type ID of the DSP modules' editing attributes. */
    static constexpr int32_t editingAttributesType = 231002;

    VDSPModuleComponent();
    ~VDSPModuleComponent() override;

    //==============================================================================
    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    juce::String VgetDefinitionName() override;
    uint16_t VgetNextIOBuffer (int32_t pointKind, uint16_t& highestAudioID, uint16_t& highestLogicID) override;
    void VreleaseIOBuffer (int32_t pointKind, uint16_t bufferID) override;
    uint16_t VgetEmptyInputIOBuffer (int32_t pointKind, uint16_t& highestAudioID, uint16_t& highestLogicID) override;
    uint16_t VgetEmptyOutputIOBuffer (int32_t pointKind, uint16_t& highestAudioID, uint16_t& highestLogicID) override;
    /** 2 for value type 4, else 0. */
    int32_t VgetParameterProcessorType (int32_t valueType) override;
    /** The module's `VDSPComponentEditingAttributes`, made the first time. */
    VComponentEditingAttributes* VobtainEditingAttributes() override;

    virtual int32_t VgetActivePhysicalInputCount()  { return -1; }
    virtual int32_t VgetActivePhysicalOutputCount() { return -1; }
    virtual int32_t VgetFirstPhysicalPointNumber()  { return 0; }
    /** The number of the module's first channel on its device (a control panel
        numbers its channels from here); 0 for modules that are not placed. */
    virtual int32_t VgetChannelOffset()             { return 0; }
    /** How many of the module's channels and aux outputs are in use; -1 when the
        module has no such limit. */
    virtual int32_t VgetUsedChannelCount()          { return -1; }
    virtual int32_t VgetUsedAuxCount()              { return -1; }

    //==============================================================================
    bool VisValid() const noexcept                  { return valid; }
    void VsetValid (bool flag) noexcept             { valid = flag; }
    int32_t VgetBandCount() const noexcept          { return bandCount; }
    /** Sets the band count and the base's aux count. */
    void VsetBandCount (int32_t count) noexcept     { bandCount = count; VsetAuxCount (count); }

    /** Resource listeners (not owned), told by `VnotifyModuleListeners`, last first. */
    void VaddResourceListener (VModuleComponentListener* listener);
    void VremoveResourceListener (VModuleComponentListener* listener);
    void VnotifyModuleListeners();

    /** Sets the label of input or output point n (blank text clears it); out of range does nothing. */
    void VsetInputPointLabel (int index, const juce::String& label);
    void VsetOutputPointLabel (int index, const juce::String& label);

    //==============================================================================
    // Parameter information

    struct ParameterRange
    {
        double maximum = 0, minimum = 0;
        int32_t rawMaximum = 0, rawMinimum = 0;
        juce::String unit;
    };
    ParameterRange VobtainParameterRange (int parameterNumber) const;
    juce::String VgetParameterName (int parameterNumber) const;

    //==============================================================================
    // Presets and pasting

    /** Copies a preset's values into another; an empty or missing source (or a source
        index of 200 or more) deletes the destination. False for a destination above 199. */
    bool VcopyPreset (int sourceIndex, int destinationIndex);
    /** Applies the copy buffer to the current values when it fits this module. */
    bool VpasteParameters();

    //==============================================================================
    // Third-party control configurations

    VDSP3rdPartyControlList* VgetThirdPartyList() const noexcept { return thirdPartyList.get(); }
    /** Deletes the list and creates an empty one with the capacity of the DSP type. */
    void VrecreateThirdPartyList();
    void VdeleteThirdPartyList();
    /** Creates the list when missing, then adds or renames; marks the module modified. */
    bool VaddThirdPartyConfig (uint32_t key, const juce::String& name, VUniqueName& names, int32_t& deviceCount);
    /** Key 0xFFFFFFFF (or -1, the pass-up form) removes every configuration. False
        without a list. Marks the module modified on success. */
    bool VremoveThirdPartyConfig (int64_t key, VUniqueName& names, int32_t& deviceCount);
    bool VgetThirdPartyConfigName (uint32_t key, juce::String& name) const;
    bool VhasThirdPartyConfig (uint32_t key) const;
    bool VhasThirdPartyConfigs() const;
    void VaddThirdPartyConfigCount (int32_t& count) const;
    void VcollectThirdPartyConfigNames (VUniqueName& names) const;
    /** Adds the list's configurations to the rows with this module's component ID,
        name and definition (see `VDSP3rdPartyControlList::VcollectConfigs`); nothing
        without a list. */
    void VcollectThirdPartyConfigs (juce::Array<VDSP3rdPartyControlConfigEntry*>& rows, int32_t& counter,
                                    uint16_t deviceValue, const juce::String& deviceName);

    /** Hands the configuration to the owning device through the component pass-up. */
    bool VupdateParameter3rdPartyName (VDSP3rdPartyControlConfigEntry* configuration, juce::String& message);
    /** Asks the owning device to remove a configuration (0xFFFFFFFF: all of this
        module's), passed up in the component form where -1 means all. */
    bool VremoveParameter3rdPartyName (uint32_t key);

protected:
    /** 0x5A0A0A for a module loaded invalid, else 0x555555. */
    uint32_t vgetDXFFillColour() const override;

private:
    void vapplyBandCount (int propertyNumber, int32_t count);

    juce::Array<VModuleComponentListener*> resourceListeners;
    int32_t bandCount = 0;
    bool valid = true;                        // beside the count, where it fills the padding
    std::unique_ptr<VDSP3rdPartyControlList> thirdPartyList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPModuleComponent)
};
