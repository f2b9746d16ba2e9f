#pragma once

#include "control/logic/VCTLModuleComponent.h"

#include <array>
#include <map>

class VDSPMarwenNetlist;
class VDeviceGenericParameterID;

/**
    The base of every concrete control-logic module: what the control compile asks
    of a module and what it records in it.

    - IO buffers: the four IO-buffer slots serve the control point kinds 17 to 19
      from the current logic allocator (unconnected inputs read its empty input,
      unconnected outputs write its empty output); IDs are never given back during a
      compile. Another point kind is refused with ID 0 and a log line.
    - The compile (driven by `VControlSchematicContainer`): `VcompileInitialization`,
      hop counts, `VaddToProcessOrder` per hop count, device binding of references
      (`VresolveReferenceDevice`), then `VassignDynamicIDAndBuffers` in processing
      order: `DYNAMIC_ID` is the module's position in that order and `IN_BUF_i` /
      `OUT_BUF_j` hold the buffers of its first 64 input and output points.
    - `VwriteNetlistParam`: one "/CTL/..." text segment per parameter copy into the
      parameter section of a first-line netlist, with two running counters shared by
      all modules of that netlist (at most 16384 parameters, 2048 meter values).
    - Run time: `VisProcessRequired` is true while the pending mark is set or when
      an input's IO buffer was updated this cycle; `vgetInputBuffer` and
      `vgetOutputBuffer` give the IDs a pass reads and writes.

    Until a module kind has its own class, the object factory creates this class
    for it, so a project keeps every module it holds. Message thread for the model
    and compile operations; see `VCTLModuleComponent` for the run time.
*/
class VCTLCompilableComponent : public VCTLModuleComponent
{
public:
    static constexpr int maxBufferPoints = 64;
    static constexpr uint32_t maxNetlistParameters = 0x4000;
    static constexpr uint32_t maxNetlistMeters = 0x800;

    VCTLCompilableComponent();
    ~VCTLCompilableComponent() override;

    //==============================================================================
    /** IO-buffer tables cleared, then the module base, then the definition cached. */
    void VobjectInitialize() override;
    /** The module copy, then the buffer entries below the larger of the IO counts
        (and 64); `DYNAMIC_ID` is not copied. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The module attributes, then `DYNAMIC_ID` and `IN_BUF_i` / `OUT_BUF_i` below the
        IO counts and 64. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The module attributes, then `DYNAMIC_ID` and every non-zero buffer entry
        below the IO counts and 64. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    /** The definition's `IS_SIGNAL_SOURCE` / `IS_SIGNAL_OUTPUT`; false without one. */
    bool VisSourceModule() override;
    bool VisSinkModule() override;

    uint16_t VgetNextIOBuffer (int32_t pointKind, uint16_t& highestAudioID, uint16_t& highestLogicID) override;
    void VreleaseIOBuffer (int32_t pointKind, uint16_t bufferID) override;
    uint16_t VgetEmptyInputIOBuffer (int32_t pointKind, uint16_t& highestAudioID, uint16_t& highestLogicID) override;
    uint16_t VgetEmptyOutputIOBuffer (int32_t pointKind, uint16_t& highestAudioID, uint16_t& highestLogicID) override;
    /** Always 1: control logic runs on the first product line. */
    int32_t VgetDSPType() override;

    //==============================================================================
    // Compile

    /** Caches the definition, counts the module, resets the hop-count state and
        initialises every compilable point. False (logged) without a module
        definition or when a point fails; a point count that differs from the IO
        count is only logged. */
    bool VcompileInitialization (uint16_t& moduleCount, uint16_t& ioTally);

    /** When the hop count equals `hop`: counts the module, marks it ready, appends it
        to the order and assigns its IO buffers. */
    void VaddToProcessOrder (int32_t hop, juce::Array<VCTLCompilableComponent*>& order, uint16_t& moduleCount,
                             uint16_t& highestAudioID, uint16_t& highestLogicID);

    /** `DYNAMIC_ID` takes the counter (which is then incremented); the buffer tables
        take the IO buffers of the first 64 compilable input and output points. */
    bool VassignDynamicIDAndBuffers (uint16_t& counter);

    /** Binds the reference to the device of its `DEVICE_PERM_ID`: the device key from
        `deviceIDs` (0 when absent) and, for a generic reference, the device's key
        attributes from `deviceRecords`. Nothing without a reference or permanent ID. */
    void VresolveReferenceDevice (const std::map<uint16_t, uint64_t>& deviceIDs,
                                  const std::map<uint16_t, const VDeviceGenericParameterID*>& deviceRecords);
    /** For a generic reference whose device permanent ID is a key of `protocols`,
        takes the mapped protocol definition ID. */
    void VupdateGenericProtocolID (const std::map<uint16_t, int32_t>& protocols);
    /** Appends a generic reference's protocol ID unless it is listed. */
    void VcollectGenericProtocolID (juce::Array<int32_t>& ids) const;

    /** Appends the module's parameter segments to the netlist's parameter section;
        false (logged) without a definition or netlist, when the section is full, or
        when a counter passes its limit (both are incremented before the check). */
    bool VwriteNetlistParam (uint32_t& parameterCounter, uint32_t& meterCounter, VDSPMarwenNetlist* netlist);

    //==============================================================================
    /** Buffer table entries (0 = none); indexes outside 0..63 answer 0 and set nothing. */
    int32_t VgetInputBufferID (int index) const noexcept;
    int32_t VgetOutputBufferID (int index) const noexcept;
    void VsetInputBufferID (int index, int32_t id) noexcept;
    void VsetOutputBufferID (int index, int32_t id) noexcept;

    /** The cached module definition (set by initialisation and compile), or null. */
    const VDSPModuleDefinition* VgetCachedDefinition() const noexcept   { return moduleDefinition; }

    //==============================================================================
    /** Pending, or an updated input buffer among the first `NUM_IN_IO` (at most 64). */
    bool VisProcessRequired (const VCTLIOBuffers& buffers) override;

protected:
    /** The IO buffer of input i / output j as the compile recorded it. */
    int vgetInputBuffer (int index) const noexcept      { return (int) VgetInputBufferID (index); }
    int vgetOutputBuffer (int index) const noexcept     { return (int) VgetOutputBufferID (index); }

private:
    uint16_t vtakeLogicBuffer (int32_t pointKind, const char* operation, uint16_t& highestLogicID, int which);

    std::array<int32_t, maxBufferPoints> inputBuffers {};
    std::array<int32_t, maxBufferPoints> outputBuffers {};
    const VDSPModuleDefinition* moduleDefinition = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCTLCompilableComponent)
};
