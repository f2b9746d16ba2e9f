#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

#include <memory>

class VDeviceGenericParameterID;
class VDSPParameterAddress;

/**
    The identifier of one controllable value of one device, the common interface of
    the parameter identifier kinds (first-party, platform, generic, raw command).

    Everywhere in the system a value's identity is its 64-bit parameter key: two
    identifiers with the same key on the same device name the same value. The key is
    cached; -1 (all bits set) means "not computed" and is never kept as a key. Owners
    compute keys on the message thread after loading and after each change of a key
    field, before they hand an identifier to a worker thread, which only reads it
    (`VgetCachedParameterKey`).

    Kinds are told apart by their run-time type: a comparison with another kind
    answers false and a copy from another kind takes only the description.

    Each kind is stored as one XML element of its own: "\n<TAG", the kind's
    attributes, `DESC_NAME` when not empty (escaped), ">" and "\n</TAG>".
*/
class VDSPParameterID
{
public:
    /** The value of an empty key cache. */
    static constexpr int64_t keyNotComputed = -1;

    VDSPParameterID() = default;
    virtual ~VDSPParameterID() = default;

    //==============================================================================
    // XML
    /** Fills the identifier from an element of its kind; the values read stay even
        when the result is false. */
    virtual bool VloadXML (const juce::XmlElement& element);
    /** Reads `DESC_NAME` (absent: empty). */
    virtual bool VloadDSPParamXMLAttribute (const juce::XmlElement& element);
    /** The base writes the kind's attributes, `DESC_NAME` and ">"; each kind wraps it
        in its start and end tag. False at the first failed write. */
    virtual bool VwriteXML (juce::OutputStream& stream);
    /** The kind's own attributes; the base writes nothing. */
    virtual bool VwriteDSPParamXMLAttribute (juce::OutputStream& stream);

    //==============================================================================
    // Comparisons (false for another kind or null)
    virtual bool VisModuleType1() const { return false; }
    virtual bool VisNotModuleType1() const { return true; }
    /** Full identity. May compute missing keys: call on the message thread. */
    virtual bool VisSameParameter (VDSPParameterID* other);
    virtual bool VisSameModuleName (const VDSPParameterID* other) const;
    virtual bool VisSameDevice (const VDSPParameterID* other) const;
    virtual bool VisSameModuleID (const VDSPParameterID* other) const;
    virtual bool VisSameModuleParameter (const VDSPParameterID* other) const;
    virtual bool VisSameChannel (const VDSPParameterID* other) const;
    virtual bool VisSameAuxID (const VDSPParameterID* other) const;
    virtual bool VisSameParamID (const VDSPParameterID* other) const;

    /** Copies `DESC_NAME`; kinds then copy their own fields from their own kind. */
    virtual void VcopyFrom (const VDSPParameterID* other);

    //==============================================================================
    // Fields (the base answers 0 or empty and ignores setters)
    virtual uint64_t VgetDevicePhysicalID() const { return 0; }
    virtual uint16_t VgetDevicePermID() const { return 0; }
    virtual uint16_t VgetModuleID() const { return 0; }
    virtual juce::String VgetModuleDefinitionName() const { return {}; }
    virtual uint8_t VgetModuleType() const { return 0; }
    virtual uint8_t VgetChannelID() const { return 0; }
    virtual uint8_t VgetAuxID() const { return 0; }
    virtual uint8_t VgetParamID() const { return 0; }

    virtual void VsetDeviceID (uint64_t) {}
    virtual void VsetDevicePermID (uint16_t) {}
    virtual void VsetModuleID (uint16_t) {}
    virtual void VsetModuleDefinitionNameFromBuffer (const void*, size_t) {}
    virtual void VsetModuleDefinitionName (const juce::String&) {}
    virtual void VsetModuleType (uint8_t) {}
    virtual void VsetChannelID (uint8_t) {}
    virtual void VsetAuxID (uint8_t) {}
    virtual void VsetParamID (uint8_t) {}

    //==============================================================================
    // Fields only some kinds hold. Another kind answers the "none" given here and
    // ignores a change, so that a control edits a list of mixed kinds in one loop.

    /** A new, empty identifier of this kind and, in `family`, the control type of a
        control that starts from it; null (family unchanged) for a kind that does not
        start a control by a drop. */
    virtual std::unique_ptr<VDSPParameterID> VcreateEmptyOfFamily (int32_t& /*family*/) const { return nullptr; }

    /** A processor's line (0 or 1); 2 for the kinds outside the maker's processors. */
    virtual int32_t VgetDSPType() const { return 2; }
    /** A processor's part (0 DSP, 1 CTL, 2 DSP_BIN); 3 for the other kinds. */
    virtual int32_t VgetProcessorType() const { return 3; }
    /** A processor's parameter path (DSP type 1); empty for the other kinds. */
    virtual juce::String VgetParameterPath() const { return {}; }

    /** Where a value of the parameter goes on one of the maker's devices, told by the
        DSP type and (first line) the processor type; `none` outside those devices,
        `firstLineUnknown` for a first-line processor type that names no processor. */
    enum class ProcessorRoute
    {
        none,
        secondLineDSP,
        firstLineDSP,
        firstLineCTL,
        firstLineDSPBin,
        firstLineUnknown
    };
    ProcessorRoute VgetProcessorRoute() const;
    /** A processor's four-byte address; null for the other kinds. */
    virtual const VDSPParameterAddress* VgetProcessorAddress() const { return nullptr; }
    /** A processor takes another DSP type (key recomputed); false when nothing changed. */
    virtual bool VchangeDSPType (int32_t) { return false; }
    /** A processor of DSP type 1 takes the device; false for everything else. */
    virtual bool VsetFirstLineDevice (uint16_t /*permID*/, uint64_t /*deviceID*/) { return false; }
    /** A processor's copy for one device of a to-all-devices control, with the DSP
        type and the CPU module name of that device's line; null for the other kinds. */
    virtual std::unique_ptr<VDSPParameterID> VcopyForDevice (uint64_t /*deviceID*/, int32_t /*dspType*/) const { return nullptr; }

    /** The platform's offset and module name (path and key rebuilt); false when
        nothing changed. */
    virtual bool VchangePlatformOffset (int32_t) { return false; }
    virtual bool VchangePlatformModule (const juce::String&) { return false; }

    /** A protocol identifier takes the key attributes of its device. */
    virtual void VtakeDeviceKeyAttributes (const VDeviceGenericParameterID&) {}
    /** Whether the identifier names a protocol (generic and Lua-driver ones). */
    virtual bool VholdsProtocol() const { return false; }
    virtual int VgetProtocolID() const { return 0; }
    /** False (nothing changed) for a kind without a protocol. */
    virtual bool VsetProtocolID (int, bool& changed) { changed = false; return false; }

    //==============================================================================
    // Key and hash
    /** The cached key, computed first when the cache is empty. */
    virtual int64_t VgetParameterKey();
    /** Computes, stores and returns the key. */
    virtual int64_t VcomputeParameterKey();
    /** The cached 32-bit hash, computed first when the kind caches one and it is empty. */
    virtual int32_t VgetParameterHash() { return 0; }
    /** Computes, stores and returns the 32-bit hash. */
    virtual int32_t VcomputeParameterHash() { return 0; }

    /** The key cache as it stands, never computing: what worker threads read. */
    int64_t VgetCachedParameterKey() const noexcept { return parameterKey; }

    //==============================================================================
    const juce::String& VgetDescription() const noexcept { return description; }
    void VsetDescription (const juce::String& text) { description = text; }

protected:
    VDSPParameterID (const VDSPParameterID&) = default;
    VDSPParameterID& operator= (const VDSPParameterID&) = default;

    /** Writes "\n<tag", the base part (attributes, `DESC_NAME`, ">") and "\n</tag>". */
    bool vwriteElement (juce::OutputStream& stream, const char* tag);

    /** Compares two keys, computing each one that is missing; an uncomputable key
        (-1) never matches. */
    static bool vkeysMatch (VDSPParameterID& a, VDSPParameterID& b);

    juce::String description;
    int64_t parameterKey = keyNotComputed;

private:
    JUCE_LEAK_DETECTOR (VDSPParameterID)
};
