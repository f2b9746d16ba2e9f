#pragma once

#include "model/definitions/VObjectDefinition.h"

#include <array>

/**
    The resources of one DSP processor type: cores, MIPS and the seven memory budgets,
    the IO buffers its DSP code provides, the module IDs of its hardware, system and
    CPU modules and the sampling-rate settings it supports. First-line device
    definitions name their processor by this definition's `NAME`.
*/
class VDeviceProcessorDefinition : public VObjectDefinition
{
public:
    static constexpr int numMemoryBudgets = 7;
    using MemoryBudgets = std::array<int, numMemoryBudgets>;

    int VloadXML (const juce::XmlElement* element) override;

    int VgetNumberOfDSPCores() const noexcept          { return numCores; }
    int VgetMaxMIPS() const noexcept                   { return maxMIPS; }
    /** Internal and external-cached data, program and instruction memory, then external memory, in 32-bit words. */
    const MemoryBudgets& VgetMaxMemory() const noexcept { return maxMemory; }
    int VgetMaxAudioIO() const noexcept                { return maxAudioIO; }
    int VgetMaxNetworkIO() const noexcept              { return maxNetworkIO; }
    int VgetMaxReservedIO() const noexcept             { return maxReservedIO; }
    int VgetMaxLogicIO() const noexcept                { return maxLogicIO; }
    int VgetMaxControlIO() const noexcept              { return maxControlIO; }
    int VgetMaxTriggerIO() const noexcept              { return maxTriggerIO; }
    int VgetHardwareModuleID() const noexcept          { return hardwareModuleID; }
    int VgetHardwareModuleDefinition() const noexcept  { return hardwareModuleDefinition; }
    int VgetSystemModuleID() const noexcept            { return systemModuleID; }
    int VgetSystemModuleDefinition() const noexcept    { return systemModuleDefinition; }
    int VgetCPUModuleID() const noexcept               { return cpuModuleID; }
    int VgetCPUModuleDefinition() const noexcept       { return cpuModuleDefinition; }
    const juce::Array<int>& VgetSampleRates() const noexcept { return sampleRates; }

    /** Reads up to seven blank-separated budgets into `budgets`; others stay. */
    static void VreadMemoryBudgets (const juce::String& text, MemoryBudgets& budgets);

private:
    int numCores = 1;
    int maxMIPS = 0;
    MemoryBudgets maxMemory {};
    juce::uint16 maxAudioIO = 0, maxNetworkIO = 0, maxReservedIO = 0, maxLogicIO = 0, maxControlIO = 0, maxTriggerIO = 0;
    juce::uint16 hardwareModuleID = 0, hardwareModuleDefinition = 0;
    juce::uint16 systemModuleID = 0, systemModuleDefinition = 0;
    juce::uint16 cpuModuleID = 0, cpuModuleDefinition = 0;
    juce::Array<int> sampleRates;
};
