#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

class VModulePreset;

/**
    The DSP parameter file ("*.dspxml", `XML_TYPE` 12): the current values of one
    module, to be carried to another module of the same kind. In the common envelope
    it holds one `DSP_PARAMETER` element naming the module's definition and layout,
    with the current-value list as a `PRESET` of ID 1000:

        <DSP_PARAMETER DSP_DEF_NAME="Gain" NUM_IN_GROUP="2" NUM_OUT_GROUP="0" NUM_AUX="0">
        <PRESET DEF_ID="230000" ID="1000"> ... </PRESET>
        </DSP_PARAMETER>

    The built-in parameter resources of modules whose definition says
    `DEFINED_PARAM` have the same structure below their root. Readers take the first
    `DSP_PARAMETER` element and refuse a file whose shape differs from the module's;
    the module (`VCompilableComponent`) does the import. Stateless; any thread.
*/
class VDSPParameterFile
{
public:
    static constexpr int xmlType = 12;
    static constexpr const char* elementTag = "DSP_PARAMETER";
    /** The part of a built-in parameter resource's name after the definition name. */
    static constexpr const char* resourceSuffix = "_Param_xml";

    /** What a file belongs to: the module definition's name and the module's own
        `NUM_IN`, `NUM_OUT` and aux count. */
    struct Shape
    {
        juce::String definitionName;
        int32_t inputGroups = 0, outputGroups = 0, auxCount = 0;

        bool operator== (const Shape& other) const
        {
            return definitionName == other.definitionName && inputGroups == other.inputGroups
                && outputGroups == other.outputGroups && auxCount == other.auxCount;
        }
        bool operator!= (const Shape& other) const { return ! operator== (other); }
    };

    /** Writes the whole file onto the stream: the envelope's header, the
        `DSP_PARAMETER` element with the values and the footer. On failure the code
        of the step that failed ("DSP0003" header, "DSP0004" start tag, "DSP0005"
        values, "DSP0006" end tag, "DSP0007" footer) is put into `failureCode`. */
    static bool Vwrite (juce::OutputStream& stream, const Shape& shape, VModulePreset& values, juce::String& failureCode);

    /** The shape a `DSP_PARAMETER` element names (missing attributes: empty name, 0). */
    static Shape VreadShape (const juce::XmlElement& element);
};
