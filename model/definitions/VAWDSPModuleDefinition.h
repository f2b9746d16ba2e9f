#pragma once

#include "model/definitions/VParameterDefinition.h"

#include <memory>
#include <unordered_map>

/**
    An AW DSP module kind. Its parameters are found by number and also by their
    handle text (through the handle's 64-bit hash, so two handles with the same hash
    are one). Saving and copying carry only the base definition's fields.

    Owns its parameters; read-only after loading.
*/
class VAWDSPModuleDefinition : public VObjectDefinition
{
public:
    VAWDSPModuleDefinition() = default;
    ~VAWDSPModuleDefinition() override;

    /** The base load, then `CHANNEL_PARAM` (only with an ID) and every
        `AW_DSP_PARAMETER` child (always; the library drops a module without ID). */
    int VloadXML (const juce::XmlElement* element) override;

    /** The parameter whose handle hashes like `handle`, or null. */
    VAWDSPParameterDefinition* VgetParameterByHandle (const juce::String& handle) const;
    /** The parameter with that number taken as a signed 8-bit value, or null. */
    VAWDSPParameterDefinition* VgetParameterDefinition (int number) const;

    const juce::String& VgetChannelParameter() const noexcept { return channelParameter; }
    const juce::Array<juce::int8>& VgetParameterNumbers() const noexcept { return parameterNumbers; }

    /** h = 101 h + code point over the text, unsigned 64-bit. */
    static juce::uint64 VgetHandleHash (const juce::String& handle);

private:
    juce::String channelParameter;
    juce::Array<juce::int8> parameterNumbers;
    std::unordered_map<int, std::unique_ptr<VAWDSPParameterDefinition>> parameters;
    std::unordered_map<juce::uint64, VAWDSPParameterDefinition*> parametersByHandle;

    JUCE_DECLARE_NON_COPYABLE (VAWDSPModuleDefinition)
};
