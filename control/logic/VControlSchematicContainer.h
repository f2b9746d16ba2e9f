#pragma once

#include "model/containers/VDocumentContainer.h"

#include <map>

class VCTLCompilableComponent;
class VDSPMarwenNetlist;
class VDeviceGenericParameterID;

/**
    The project's control schematic (`CTL_SCHEMATIC`, object type 130022): the
    document of control-logic modules and their links, and its compiler.

    Compile (`VcompileControlSchematic`, when the project goes online): with a
    first-line audio and logic allocator pair starting at 0 made current (empty
    input 0, empty output 1, general buffers from 2) the pre-compile orders the
    modules by hop count and assigns their IO buffers; a module that cannot be
    ordered fails it with message 71 + "CTL0002". Then the control IO modules'
    references are bound to their devices, every module records its position
    (`DYNAMIC_ID`) and its buffers, `MAX_IO_BUF` takes the highest control buffer,
    `INSTALLED_DRIVERS` lists the distinct generic protocols of the IO modules in
    first-appearance order, and the schematic is written to the target as an XML
    file of type 1 whose MD5 digest is returned.

    Netlist parameters (`VgenerateNetlistParam`, by the compile of every first-line
    processor that carries the control logic): every module writes its "/CTL/..."
    segments into that processor's netlist with two counters starting at 0.

    The schematic owns its modules (as every container owns its children); the
    allocators live only during a compile. Message thread only; one compile or save
    check at a time uses the current allocator references.
*/
class VControlSchematicContainer : public VDocumentContainer
{
public:
    static constexpr int32_t objectTypeID = 130022;
    static constexpr int32_t editorTypeID = 220017;
    /** Owner device ID the schematic and its modules answer. */
    static constexpr int32_t ownerDeviceID = 0xFFFE;
    /** The schematic's bit among the container kinds. */
    static constexpr uint32_t kindMask = 0x100;
    /** `XML_TYPE` of the written schematic file. */
    static constexpr int xmlFileType = 1;

    VControlSchematicContainer();
    ~VControlSchematicContainer() override;

    //==============================================================================
    // Container and component operations

    /** Editor kind 4 and a `VControlSchematicEditor` (220017) from the factory; false
        when the factory makes none. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors) override;
    bool VisContainerKindInMask (uint32_t mask) const override;
    /** A control module gets `DSP_TYPE` 1; the undoable addition; then the drawing
        area grows to 300 beyond the rightmost and 200 beyond the lowest child (it
        never shrinks here). During a bulk change (a load is one) the area grows once,
        when the change ends. */
    void VaddChild (VBaseObject* child) override;
    int32_t VgetOwnerDeviceID() override;

    /** The document load, as one bulk change; a container among the children (written
        as its own element, which the schematic does not read back) refuses it with a
        log line. */
    bool VloadXML (const juce::XmlElement& element) override;
    /** The document attributes, `MAX_IO_BUF` (default 0) and `INSTALLED_DRIVERS`
        (numbers separated by any white space). */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** "\n<CTL_SCHEMATIC", the attributes, ">", the children, "\n</CTL_SCHEMATIC>". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** The document attributes, `MAX_IO_BUF`, and `INSTALLED_DRIVERS` when not empty. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    // Compile

    /** Orders the modules and assigns their IO buffers with the allocators the
        caller made current. On failure (a module never ordered) both current
        references are emptied, the text gets message 71 + "CTL0002" + a line feed and
        the level becomes 2. */
    bool vpreCompileSchematic (juce::Array<VCTLCompilableComponent*>& order, uint16_t& moduleCount,
                               uint16_t& pointCount, uint16_t& highestAudioID, uint16_t& highestControlID,
                               int& messageLevel, juce::String& messageText);

    /** The whole compile (see the class comment). `deviceIDs` maps a device's
        component ID to its 64-bit key, `deviceRecords` to its key-attribute record. */
    bool VcompileControlSchematic (const juce::File& target, const std::map<uint16_t, uint64_t>& deviceIDs,
                                   const std::map<uint16_t, const VDeviceGenericParameterID*>& deviceRecords,
                                   juce::String& digest, int& messageLevel, juce::String& messageText);

    /** Writes the schematic file (through a temporary file renamed onto the target)
        and fills the digest with its MD5; marks everything not modified. A failure
        leaves the target as it was, logs and answers false with an empty digest. */
    bool VsaveControlSchematicXML (const juce::File& target, juce::String& digest, bool withValues);

    /** Every module's netlist segments, in child order, stopping at the first
        failure. Then the level becomes 2 and the text gets, when more than 100
        parameters were counted, message 65, the count, a line feed, message 164,
        "100" and a line feed; else, when more than 100 meter values were, the same
        with message 66; else message 71 + "SCH0006" and a line feed. */
    bool VgenerateNetlistParam (uint32_t& parameterCount, uint32_t& meterCount, VDSPMarwenNetlist* netlist,
                                int& messageLevel, juce::String& messageText);

    //==============================================================================
    int32_t VgetMaxIOBuffer() const noexcept                        { return maxIOBuffer; }
    const juce::Array<int32_t>& VgetInstalledDrivers() const noexcept { return installedDrivers; }

    /** The control-logic modules among the children, in child order. */
    juce::Array<VCTLCompilableComponent*> VgetControlModules() const;

protected:
    /** The document's waiting fit, then the growth the children added left waiting
        (nothing after a full fit, which covers it). */
    void vbulkChangeEnded() override;

private:
    /** Grows the drawing area to 300 beyond the rightmost and 200 beyond the lowest child. */
    void growToContent();

    bool growPending = false;
    int32_t maxIOBuffer = 0;
    juce::Array<int32_t> installedDrivers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlSchematicContainer)
};
