#pragma once

#include "model/definitions/VConnectivityObjectDefinition.h"
#include "model/definitions/VParameterDefinition.h"

#include <array>
#include <memory>
#include <unordered_map>

/**
    One kind of module a user places in a DSP or control-logic schematic: its IO
    points, the processors and sampling-rate settings it may run on, descriptive
    flags, the processing and memory cost the compiler charges per product line, the
    selectable numbers of frequencies and delays, and its parameters.

    Owns its parameter definitions (numbers 0..127, at most one per number). Created
    and loaded by its library, read-only afterwards, so safe to read from any thread.
*/
class VDSPModuleDefinition : public VConnectivityObjectDefinition
{
public:
    const VDSPModuleDefinition* VasDSPModuleDefinition() const noexcept override { return this; }

    static constexpr int numMemoryKinds = 7;
    static constexpr int numFrequencyChoices = 32;
    static constexpr int numDelayChoices = 8;

    /** Resource record index of each processor product line. */
    enum ProductLine
    {
        borelineLine = 0,
        marwenLine = 1,
        numProductLines
    };

    /** What the compiler charges a module on one product line. */
    struct ResourceData
    {
        bool channelOnly = false;
        bool mipsHardCoded = false;
        int mipsBase = 0;
        int mipsFirstChannel = 0;
        int mipsAddChannel = 0;
        bool dataMemoryHardCoded = false;
        int perCoreLimit = 0;
        bool singleMips = false;
        int singleMipsGroup = 0;
        std::array<int, numMemoryKinds> singleDataMemoryBase{};
        int singleDataMemoryGroup = 0;
        std::array<int, numMemoryKinds> memoryBase{};
        std::array<int, numMemoryKinds> memoryFirstChannel{};
        std::array<int, numMemoryKinds> memoryAddChannel{};
    };

    VDSPModuleDefinition() = default;
    ~VDSPModuleDefinition() override;

    /** The connectivity load, then the module's own attributes and children; 0 (and
        nothing more read) when the connectivity load refused the element. */
    int VloadXML (const juce::XmlElement* element) override;

    //==============================================================================
    /** The parameter with that number taken as a signed 8-bit value; null for a
        negative or unknown number. */
    VParameterDefinition* VgetParameterDefinition (int number) const;
    /** Parameter numbers in load order. */
    const juce::Array<juce::int8>& VgetParameterNumbers() const noexcept { return parameterNumbers; }
    int VgetNumParameters() const noexcept { return parameterNumbers.size(); }

    /** False for an empty name. A supported list wins: true exactly when it names the
        processor "(name)". Else false when the excluded list names it. Else true. */
    bool VisProcessorSupported (const juce::String& processorName) const;
    /** False when the excluded text holds the setting number as a substring. */
    bool VisSamplingRateSupported (int setting) const;

    //==============================================================================
    const juce::String& VgetSupportedProcessors() const noexcept { return supportedProcessors; }
    const juce::String& VgetExcludedProcessors() const noexcept { return excludedProcessors; }
    const juce::String& VgetExcludedSamplingRates() const noexcept { return excludedSamplingRates; }
    const juce::Array<int>& VgetExclusiveModuleIDs() const noexcept { return exclusiveModuleIDs; }
    bool VisObsolete() const noexcept { return obsolete; }
    bool VisSignalSource() const noexcept { return signalSource; }
    bool VisSignalOutput() const noexcept { return signalOutput; }
    bool VusesAux() const noexcept { return usesAux; }
    bool VisMultiFrequency() const noexcept { return multiFrequency; }
    bool VhasDefinedParameters() const noexcept { return definedParameters; }
    bool VisPhysicalIO() const noexcept { return physicalIO; }
    bool VisNetworkIO() const noexcept { return networkIO; }
    bool VisKestioNetworkIO() const noexcept { return kestioNetworkIO; }
    bool VisNotInPresets() const noexcept { return notInPresets; }
    bool VsupportsExportConfig() const noexcept { return supportsExportConfig; }

    /** The record of a product line (0 second line, 1 first line; others read as 0). */
    const ResourceData& VgetResourceData (int productLine) const;

    const juce::Array<int>& VgetFrequencyChoices() const noexcept { return frequencyChoices; }
    const juce::StringArray& VgetFrequencyTexts() const noexcept { return frequencyTexts; }
    const juce::Array<int>& VgetDelayChoices() const noexcept { return delayChoices; }
    const juce::StringArray& VgetDelayTexts() const noexcept { return delayTexts; }

    /** "FRQ_1" .. "FRQ_32" for n 1..32 and "DELAY_1" .. "DELAY_8" for n 1..8; empty beyond. */
    static const juce::String& VgetFrequencyAttributeName (int n);
    static const juce::String& VgetDelayAttributeName (int n);

    /** Splits at every blank, tab, CR and LF: separators in a row or at either end
        give empty tokens. Each token is read as a decimal integer (empty reads 0). */
    static juce::Array<int> VsplitNumberList (const juce::String& text);

private:
    juce::String supportedProcessors;
    juce::String excludedProcessors;
    juce::String excludedSamplingRates;
    juce::Array<int> exclusiveModuleIDs;
    bool obsolete = false;
    bool signalSource = false;
    bool signalOutput = false;
    bool usesAux = false;
    bool multiFrequency = false;
    bool definedParameters = false;
    bool physicalIO = false;
    bool networkIO = false;
    bool kestioNetworkIO = false;
    bool notInPresets = false;
    bool supportsExportConfig = false;
    std::array<ResourceData, numProductLines> resources{};
    juce::Array<int> frequencyChoices;
    juce::StringArray frequencyTexts;
    juce::Array<int> delayChoices;
    juce::StringArray delayTexts;
    juce::Array<juce::int8> parameterNumbers;
    std::unordered_map<int, std::unique_ptr<VParameterDefinition>> parameters;

    template <class ParameterClass>
    void vloadParameters (const juce::XmlElement& element, const char* tag);

    JUCE_DECLARE_NON_COPYABLE (VDSPModuleDefinition)
};
