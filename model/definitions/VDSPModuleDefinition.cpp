/*
 * Loads what a DSP module adds to a connectivity object: flags, resource figures per product line,
 * frequency and delay choices, and a set of parameters it owns. The base class loads first, and
 * nothing further is read if it returns 0. Number lists arrive as whitespace-separated text, some
 * of them copied into fixed arrays. Parameters of both kinds share one map keyed by number, so the
 * loading order decides which one keeps a contested number. The query methods only read what
 * loading stored.
 */
#include "model/definitions/VDSPModuleDefinition.h"

#include "core/VAttributeLookupScope.h"
#include "core/VLog.h"
#include "model/definitions/VAttributeIndex.h"
#include "model/definitions/VDefinitionXml.h"

namespace
{
juce::StringArray numberedNames (const char* prefix, int count)
{
    juce::StringArray names;
    for (int n = 1; n <= count; ++n)
        names.add (prefix + juce::String (n));
    return names;
}

const juce::String& moduleEntryOrEmpty (const juce::StringArray& names, int index)
{
    static const juce::String empty;
    return index >= 0 && index < names.size() ? names.getReference (index) : empty;
}

// Token k of the list becomes value k; values beyond the last token keep what they
// held and tokens after the last value are ignored.
template <size_t N>
void fillValues (std::array<int, N>& values, const juce::String& text)
{
    // With three values, the text "10 20" sets the first two and leaves the third as it was.
    const auto numbers = VDSPModuleDefinition::VsplitNumberList (text);
    for (int k = 0; k < (int)N && k < numbers.size(); ++k)
        values[(size_t)k] = numbers[k];
}

// Missing numbers are read as 0, whereas a missing list yields no tokens and leaves its array
// unchanged. A second element for the same product line therefore replaces the numbers but may
// keep earlier list values.
void loadResourceData (VDSPModuleDefinition::ResourceData& r, const juce::XmlElement& e)
{
    using namespace VDefinitionXml;
    r.perCoreLimit = VreadInt (e, "PER_CORE_LIMIT", 0);
    r.channelOnly = VreadFlag (e, "CH_ONLY");
    r.mipsHardCoded = VreadFlag (e, "MIPS_HARDCODE");
    r.mipsBase = VreadInt (e, "MIPS_BASE", 0);
    r.mipsFirstChannel = VreadInt (e, "MIPS_1_CH", 0);
    r.mipsAddChannel = VreadInt (e, "MIPS_ADD_CH", 0);
    r.dataMemoryHardCoded = VreadFlag (e, "DM_HARDCODE");
    r.singleMips = VreadFlag (e, "SINGLE_MIPS");
    r.singleMipsGroup = VreadInt (e, "SINGLE_MIPS_GROUP", 0);
    r.singleDataMemoryGroup = VreadInt (e, "SINGLE_DM_GROUP", 0);
    fillValues (r.singleDataMemoryBase, e.getStringAttribute ("SINGLE_DM_BASE"));
    fillValues (r.memoryBase, e.getStringAttribute ("MEM_BASE"));
    fillValues (r.memoryFirstChannel, e.getStringAttribute ("MEM_1_CH"));
    fillValues (r.memoryAddChannel, e.getStringAttribute ("MEM_ADD_CH"));
}
} // namespace

VDSPModuleDefinition::~VDSPModuleDefinition() = default;

const juce::String& VDSPModuleDefinition::VgetFrequencyAttributeName (int n)
{
    static const auto names = numberedNames ("FRQ_", numFrequencyChoices);
    return moduleEntryOrEmpty (names, n - 1);
}

const juce::String& VDSPModuleDefinition::VgetDelayAttributeName (int n)
{
    static const auto names = numberedNames ("DELAY_", numDelayChoices);
    return moduleEntryOrEmpty (names, n - 1);
}

juce::Array<int> VDSPModuleDefinition::VsplitNumberList (const juce::String& text)
{
    // Every token is read, however many there are; each separator ends one token.
    juce::Array<int> numbers;
    // Without this exit the final add below would turn empty text into a list of one number.
    if (text.isEmpty())
        return numbers;

    juce::String token;
    for (auto c : text)
    {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            // Two separators in a row end an empty token, which still takes a position: "1", two
            // spaces and "2" give three numbers, with 2 at index 2. Positions matter to
            // fillValues.
            numbers.add (VDefinitionXml::VparseDecimal (token));
            token.clear();
        }
        else
        {
            token += c;
        }
    }
    numbers.add (VDefinitionXml::VparseDecimal (token));
    return numbers;
}

//==============================================================================
int VDSPModuleDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VConnectivityObjectDefinition::VloadXML (element);
    if (definitionID == 0)
        return 0;

    using namespace VDefinitionXml;
    const auto& e = *element;

    supportedProcessors = VreadText (e, "SUPPORTED_PROCESSOR");
    excludedProcessors = VreadText (e, "EXCLUDED_PROCESSOR");
    excludedSamplingRates = VreadText (e, "EXCLUDED_SAMPLING_RATE");
    exclusiveModuleIDs = VsplitNumberList (e.getStringAttribute ("EXCLUSIVE_MOD_ID"));

    obsolete = VreadFlag (e, "OBSOLETE");
    signalSource = VreadFlag (e, "IS_SIGNAL_SOURCE");
    signalOutput = VreadFlag (e, "IS_SIGNAL_OUTPUT");
    usesAux = VreadFlag (e, "IS_USE_AUX");
    multiFrequency = VreadFlag (e, "IS_MULTI_FREQUENCY");
    definedParameters = VreadFlag (e, "DEFINED_PARAM");
    physicalIO = VreadFlag (e, "IS_PHYSICAL_IO");
    networkIO = VreadFlag (e, "IS_NETWORK_IO");
    kestioNetworkIO = VreadFlag (e, "IS_KESTIO_NETWORK_IO");
    notInPresets = VreadFlag (e, "NO_PRESET");
    supportsExportConfig = VreadFlag (e, "SUPPORT_EXPORT_CONFIG");

    // Loading again must not append to earlier choices or parameters; a parameter left over would
    // also make its number count as a duplicate.
    frequencyChoices.clear();
    frequencyTexts.clear();
    delayChoices.clear();
    delayTexts.clear();
    parameters.clear();
    parameterNumbers.clear();

    for (auto* child : e.getChildIterator())
    {
        if (VhasTag (*child, "DSP_BORELINE_MIPS"))
            loadResourceData (resources[borelineLine], *child);
        else if (VhasTag (*child, "DSP_MARWEN_MIPS"))
            loadResourceData (resources[marwenLine], *child);
    }

    for (auto* child : e.getChildIterator())
    {
        if (! VhasTag (*child, "DSP_FREQUENCY"))
            continue;
        const VAttributeIndex attributes (*child);
        for (int n = 1; n <= numFrequencyChoices; ++n)
        {
            if (attributes.VreadFlag (VgetFrequencyAttributeName (n)))
            {
                // Number and text are added in step, so a position in one list fits the other:
                // FRQ_3 adds 3 and "3".
                frequencyChoices.add (n);
                frequencyTexts.add (juce::String (n));
            }
        }
    }

    for (auto* child : e.getChildIterator())
    {
        if (! VhasTag (*child, "DSP_DELAY"))
            continue;
        const VAttributeIndex attributes (*child);
        for (int n = 1; n <= numDelayChoices; ++n)
        {
            if (attributes.VreadFlag (VgetDelayAttributeName (n)))
            {
                delayChoices.add (n);
                delayTexts.add (juce::String (n));
            }
        }
    }

    // DSP parameters go first, so a CTL parameter with the same number is the one refused.
    vloadParameters<VDSPParameterDefinition> (e, "DSP_PARAMETER");
    vloadParameters<VCTLParameterDefinition> (e, "CTL_PARAMETER");
    return definitionID;
}

template <class ParameterClass>
void VDSPModuleDefinition::vloadParameters (const juce::XmlElement& element, const char* tag)
{
    for (auto* child : element.getChildIterator())
    {
        if (! VDefinitionXml::VhasTag (*child, tag))
            continue;

        auto parameter = std::make_unique<ParameterClass>();
        const VAttributeLookupScope attributes (*child);
        // Only the low byte counts, read as signed: 300 becomes 44, while 200 becomes -56 and is
        // refused. Accepted numbers thus lie in 0 to 127, and the message below covers negative
        // numbers as well as repeated ones.
        const auto number = (juce::int8) (parameter->VloadXML (child) & 0xff);
        if (number < 0 || parameters.count (number) != 0)
        {
            VUtility::VlogMessageString (1, "VDSPModuleDefinition->VloadXML: Duplicate parameter ID :" + juce::String ((int)number));
            continue;
        }

        // The map takes ownership, while parameterNumbers records the order of loading.
        parameters.emplace ((int)number, std::move (parameter));
        parameterNumbers.add (number);
    }
}

//==============================================================================
VParameterDefinition* VDSPModuleDefinition::VgetParameterDefinition (int number) const
{
    // The number is narrowed exactly as in vloadParameters, so 300 finds the parameter stored as
    // 44. The module keeps ownership of the result, and null means that it has no such parameter.
    const auto key = (int)(juce::int8) (number & 0xff);
    if (key < 0)
        return nullptr;
    const auto it = parameters.find (key);
    return it != parameters.end() ? it->second.get() : nullptr;
}

bool VDSPModuleDefinition::VisProcessorSupported (const juce::String& processorName) const
{
    if (processorName.isEmpty())
        return false;

    // The parentheses make the match cover a whole name: "(A1)" is not found in "(A12)".
    const auto needle = "(" + processorName + ")";
    // A non-empty supported list decides alone; the excluded list is consulted only when there is
    // none, and with both empty any named processor is accepted.
    if (supportedProcessors.isNotEmpty())
        return supportedProcessors.contains (needle);
    if (excludedProcessors.isNotEmpty())
        return ! excludedProcessors.contains (needle);
    return true;
}

bool VDSPModuleDefinition::VisSamplingRateSupported (int setting) const
{
    if (excludedSamplingRates.isEmpty())
        return true;
    // Looks for the setting's digits anywhere in the text: with "0 2" stored, setting 2 is refused
    // and setting 1 accepted.
    return ! excludedSamplingRates.contains (juce::String (setting));
}

const VDSPModuleDefinition::ResourceData& VDSPModuleDefinition::VgetResourceData (int productLine) const
{
    // Any other product line number gets the boreline data, so the index stays valid.
    return resources[productLine == marwenLine ? (size_t)marwenLine : (size_t)borelineLine];
}
