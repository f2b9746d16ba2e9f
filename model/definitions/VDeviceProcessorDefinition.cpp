/*
 * Loads a processor's resource limits after the base has accepted the element. Most attributes are
 * single numbers; the memory budgets and sample rates are lists in one attribute each, split into
 * tokens.
 */
#include "model/definitions/VDeviceProcessorDefinition.h"

#include "model/definitions/VDefinitionXml.h"

void VDeviceProcessorDefinition::VreadMemoryBudgets (const juce::String& text, MemoryBudgets& budgets)
{
    int index = 0;
    for (auto& token : VDefinitionXml::VsplitTokens (text, false))
    {
        // Empty tokens come from repeated separators and must not use up a slot: "100  200" fills
        // budgets 0 and 1. A token without digits does take its slot, with the value 0.
        if (token.isEmpty())
            continue;
        // Guards the fixed array of seven; an eighth number and all after it are ignored.
        if (index >= numMemoryBudgets)
            break;
        budgets[(size_t) index++] = VDefinitionXml::VparseDecimal (token);
    }
}

int VDeviceProcessorDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VObjectDefinition::VloadXML (element);
    if (definitionID == 0)
        return 0;

    using namespace VDefinitionXml;
    const auto& e = *element;
    numCores = VreadInt (e, "NUM_OF_DSP_CORE", 1);
    maxMIPS = VreadInt (e, "MAX_MIPS", 0);
    // Unlike the other fields, budgets that the text does not reach keep the values they had
    // before the load.
    VreadMemoryBudgets (e.getStringAttribute ("MAX_MEM"), maxMemory);
    // The 16-bit fields wrap instead of clamping: "70000" is stored as 70000 - 65536 = 4464.
    maxAudioIO = VreadUInt16 (e, "MAX_AUDIO_IO");
    maxNetworkIO = VreadUInt16 (e, "MAX_NETWORK_IO");
    maxReservedIO = VreadUInt16 (e, "MAX_RESERVED_IO");
    maxLogicIO = VreadUInt16 (e, "MAX_LOGIC_IO");
    maxControlIO = VreadUInt16 (e, "MAX_CONTROL_IO");
    maxTriggerIO = VreadUInt16 (e, "MAX_TRIGGER_IO");
    hardwareModuleID = VreadUInt16 (e, "HW_MOD_ID");
    hardwareModuleDefinition = VreadUInt16 (e, "HW_MOD_DEF");
    systemModuleID = VreadUInt16 (e, "SYS_MOD_ID");
    systemModuleDefinition = VreadUInt16 (e, "SYS_MOD_DEF");
    cpuModuleID = VreadUInt16 (e, "CPU_MOD_ID");
    cpuModuleDefinition = VreadUInt16 (e, "CPU_MOD_DEF");
    sampleRates.clear();
    sampleRates.addArray (VsplitIntegers (e.getStringAttribute ("SAMPLE_RATES")));
    return definitionID;
}
