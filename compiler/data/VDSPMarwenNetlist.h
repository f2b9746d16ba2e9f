#pragma once

#include "compiler/data/VDSPPeloraNetlist.h"

/**
    First product line's netlist: one or two 8192-byte core blocks, then the Perm
    ID and Dynamic ID sections, 64 action trigger entries and the parameter text
    ("target:value" segments closed by CR). Only the core area and the text so far
    are uploaded and cached. Also carries the network logic and voltage tables, the
    card configuration list and an attached data block the proxy uploads.
*/
class VDSPMarwenNetlist : public VDSPPeloraNetlist
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VDSPMarwenNetlist>;

    static constexpr uint32_t coreBlockSize = 8192;
    static constexpr uint32_t sectionsSize = 0x106000;
    static constexpr uint32_t parameterSectionOffset = 0x6000;
    static constexpr int networkEntries = 64;
    static constexpr int networkTableSize = networkEntries * 12;
    static constexpr int maxCardConfig = 24;

    VDSPMarwenNetlist();

    bool VinitializeNetlistHeader (uint64_t deviceID, uint32_t coreCount) override;
    void VallocateNetlistBuffer (uint32_t coreCount) override;
    void VwriteDebugFile() const override;

    /** Appends "target:value" with the value as signed decimal text; false (nothing
        changed) when it does not fit the parameter section. */
    bool VwriteParameterSegment (const juce::String& target, int32_t value);
    /** Appends "target:text" with the text closed by a zero byte, for "/CTL" and
        "/D_B" targets; false when it does not fit. */
    bool VwriteStringSegment (const juce::String& target, const juce::String& text);
    /** The parameter text written so far. */
    const uint8_t* VgetParameterText (uint32_t& length) const noexcept;

    /** Byte value and 16-bit value of an action trigger channel (0..63). */
    bool VsetActionTriggerChannel (int channel, uint8_t byteValue, uint16_t value);

    void VsetNetworkLogicConfig (int index, uint64_t remoteDeviceID, uint32_t number);
    void VsetNetworkVoltageConfig (int index, uint64_t remoteDeviceID, uint32_t number);
    const uint8_t* VgetNetworkLogicConfig() const noexcept { return networkLogic; }
    const uint8_t* VgetNetworkVoltageConfig() const noexcept { return networkVoltage; }

    /** Copies n values when n is at most 24 and the array holds n; returns n, else 0. */
    int VsetCardConfig (const uint32_t* values, int available, int n);
    void VaddCardConfigValue (uint32_t value);
    void VclearCardConfig();
    const uint32_t* VgetCardConfig (int& sizeInBytes) const noexcept { sizeInBytes = cardConfigCount * 4; return cardConfig; }

    /** The control schematic's key list: Lua driver IDs as decimal numbers separated
        by single blanks; the load sends each driver's cache file. */
    void VsetDriverKeyText (const juce::String& text) { driverKeyText = text; }
    const juce::String& VgetDriverKeyText() const noexcept { return driverKeyText; }

    void VsetAttachmentName (const juce::String& name) { attachmentName = name; }
    const juce::String& VgetAttachmentName() const noexcept { return attachmentName; }
    uint8_t* VallocateAttachment (size_t size);
    void VclearAttachment();
    const uint8_t* VgetAttachment (size_t& size) const noexcept { size = attachmentSize; return attachment.get(); }

private:
    static void vsetNetworkEntry (uint8_t* table, int index, uint64_t id, uint32_t number);
    /** Makes the parameter text's 0xFF tail real for a segment of these text bytes. */
    void vfillParameterTextFor (size_t segmentBytes);

    uint32_t actionTriggerPos = 0;
    uint32_t parameterPos = 0;
    size_t parameterLength = 0;
    uint32_t cardConfig[maxCardConfig] {};
    int cardConfigCount = 0;
    juce::HeapBlock<uint8_t> attachment;
    size_t attachmentSize = 0;
    juce::String attachmentName;
    juce::String driverKeyText;
    uint8_t networkLogic[networkTableSize] {};
    uint8_t networkVoltage[networkTableSize] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPMarwenNetlist)
};
