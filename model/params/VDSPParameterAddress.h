#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    The four-byte address of a parameter inside a module of the maker's processors:
    module type, channel, aux and parameter. Packed into 32 bits with the module type
    in the high byte. Written with the short attributes `MT`, `C`, `A`, `P`; read from
    the long ones (`MOD_TYPE`, `CHNL_ID`, `AUX_ID`, `PARAM_ID`) in the older form.
*/
class VDSPParameterAddress
{
public:
    VDSPParameterAddress() = default;
    VDSPParameterAddress (uint8_t moduleTypeIn, uint8_t channelIn, uint8_t auxIn, uint8_t parameterIn) noexcept
        : moduleType (moduleTypeIn)
        , channel (channelIn)
        , aux (auxIn)
        , parameter (parameterIn)
    {
    }

    uint32_t VgetPackedValue() const noexcept;
    void VsetFromPackedValue (uint32_t packed) noexcept;
    /** Module type, channel, aux, parameter in this order. */
    void VsetFromBytes (const uint8_t* bytes) noexcept;

    uint8_t VgetModuleType() const noexcept { return moduleType; }
    uint8_t VgetChannelID() const noexcept { return channel; }
    uint8_t VgetAuxID() const noexcept { return aux; }
    uint8_t VgetParamID() const noexcept { return parameter; }
    void VsetModuleType (uint8_t value) noexcept { moduleType = value; }
    void VsetChannelID (uint8_t value) noexcept { channel = value; }
    void VsetAuxID (uint8_t value) noexcept { aux = value; }
    void VsetParamID (uint8_t value) noexcept { parameter = value; }

    // Comparisons: each false against null.
    bool VisSameParamID (const VDSPParameterAddress* other) const noexcept;
    bool VisSameAuxID (const VDSPParameterAddress* other) const noexcept;
    bool VisSameChannel (const VDSPParameterAddress* other) const noexcept;
    bool VisSameModuleTypeAndParameter (const VDSPParameterAddress* other) const noexcept;
    bool VisEqual (const VDSPParameterAddress* other) const noexcept;

    /** Writes `MT`, `C`, `A`, `P`; false at the first failed write. */
    bool VwriteXML (juce::OutputStream& stream) const;
    /** Reads the long names when `longForm`, else the short ones; low 8 bits of each. */
    void VloadXML (const juce::XmlElement& element, bool longForm);

private:
    uint8_t moduleType = 0, channel = 0, aux = 0, parameter = 0;
};
