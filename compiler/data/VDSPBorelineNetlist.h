#pragma once

#include "compiler/data/VDSPPeloraNetlist.h"

#include <map>

class VDSPParameterID;

/**
    Second product line's netlist: always 65,536 bytes, one 4096-byte core block
    followed by ten fixed sections. Parameter entry i sits at index i of the Module,
    Channel, Aux and Parameter Number, Mod Type and Default Value sections and is also
    the value index of the line's preset data. The whole buffer is uploaded.
*/
class VDSPBorelineNetlist : public VDSPPeloraNetlist
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VDSPBorelineNetlist>;

    static constexpr uint32_t bufferSize = 0x10000;
    static constexpr uint32_t coreBlockSize = 0x1000;
    static constexpr uint16_t maxParameterEntries = 4094;

    // Section offsets.
    static constexpr uint32_t moduleNumberPos = 0x1000, channelNumberPos = 0x3000, auxNumberPos = 0x5000,
                              parameterNumberPos = 0x7000, modTypePos = 0x9000, defaultValuePos = 0xA000,
                              moduleNamePos = 0xE000, networkConfigPos = 0xF000, permIDSectionPos = 0xF400,
                              dynamicIDSectionPos = 0xF800;

    VDSPBorelineNetlist();

    bool VinitializeNetlistHeader (uint64_t deviceID, uint32_t coreCount) override;
    void VallocateNetlistBuffer (uint32_t coreCount) override;
    void VwriteDebugFile() const override;
    void VbuildParameterIndex (uint32_t usedSize) override;

    bool VwriteModuleNumber (uint16_t value);
    bool VwriteChannelNumber (uint16_t value);
    bool VwriteAuxNumber (uint16_t value);
    bool VwriteParameterNumber (uint16_t value);
    bool VwriteModType (uint8_t value);
    bool VwriteDefaultValue (int32_t value);
    /** Appends the name's first 8 bytes, zero-padded; false once 4096 bytes are used. */
    bool VwriteModuleName (const juce::String& name);

    /** Fills the identifier from parameter entry `index`: device, module ID and type,
        channel, aux, parameter and (when known) the module's name; false for an index
        out of range or an empty entry. */
    bool VobtainParamIDFromIndex (int index, VDSPParameterID& parameterID) const;

    /** The module name the rebuilt index holds for a perm ID; empty when unknown. */
    juce::String VgetModuleName (uint16_t permID) const;

private:
    bool vappend16 (uint32_t section, uint16_t& counter, uint16_t value);

    uint16_t moduleNumberCount = 0, channelNumberCount = 0, auxNumberCount = 0, parameterNumberCount = 0,
             modTypeCount = 0, defaultValueCount = 0, moduleNameBytes = 0;
    std::map<uint16_t, juce::String> moduleNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPBorelineNetlist)
};
