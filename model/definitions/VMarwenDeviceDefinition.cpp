/*
 * Loads a placeable card-based device and answers questions about its hardware from three places:
 * its own attributes, a linked processor definition and a linked device-model definition. The
 * processor link is looked up by name during loading, so the processor definitions must be in
 * their library by then. Getters that rely on a link return a fixed fallback when it is null, so
 * callers can use them without testing first.
 */
#include "model/definitions/VMarwenDeviceDefinition.h"

#include "core/VLog.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VDefinitionXml.h"
#include "model/definitions/VDeviceModelDefinition.h"

int VMarwenDeviceDefinition::VloadXML (const juce::XmlElement* element)
{
    // The card-based load runs first and its result is passed through the family step. A 0 from
    // that step ends loading before the processor link is touched.
    const int definitionID = vloadFamilyDefinition (VCardBasedDeviceDefinition::VloadXML (element), element,
                                                    "VMarwenDeviceDefinition");
    if (definitionID == 0)
        return 0;

    // Cleared first so that loading again without a processor name does not keep the earlier link.
    processorDefinition = nullptr;
    if (VgetProcessor().isNotEmpty())
    {
        processorDefinition = dynamic_cast<const VDeviceProcessorDefinition*> (
            VDefinitionLibraryManager::VgetInstance().VgetDefinition (VgetProcessor()));
        // An unknown name, or one that belongs to another kind of definition, is only logged. The
        // device still loads and returns its ID, and its processor figures then read as 0 or
        // empty.
        if (processorDefinition == nullptr)
            VUtility::VlogMessageString (2, "VMarwenDeviceDefinition->VloadXML: cannot locate Device Processor for device. Processor=" + VgetProcessor());
    }
    return definitionID;
}

void VMarwenDeviceDefinition::vloadLineAttributes (const juce::XmlElement& e)
{
    using namespace VDefinitionXml;
    networkGPIOAvailable = VreadFlag (e, "NETWORK_GPIO_AVAILABLE");
    networkLogicType = VreadText (e, "NETWORK_LOGIC_TYPE");
    networkVoltageType = VreadText (e, "NETWORK_VOLTAGE_TYPE");
    // The list is refilled only when the attribute has text, so without this a second load could
    // keep old models.
    seriesModels.clear();
    const auto series = e.getStringAttribute ("SERIES_MODEL");
    if (series.isNotEmpty())
        seriesModels = VsplitTokens (series, true);
    maxHwMicPre = VreadUInt16 (e, "MAX_HW_MIC_PRE_CHNL");
    maxHwLogicOut = VreadUInt16 (e, "MAX_HW_LOGIC_OUT_CHNL");
    maxAnalogIn = VreadUInt16 (e, "MAX_ANALOG_IN");
    maxAnalogOut = VreadUInt16 (e, "MAX_ANALOG_OUT");
    maxPhantom = VreadUInt16 (e, "MAX_PHANTOM");
    installOnly = VreadFlag (e, "INSTALL_ONLY");
    scheduler = VreadFlag (e, "SCHEDULER");
    controller = VreadFlag (e, "CONTROLLER");
    can = VreadFlag (e, "CAN");
    presetTrigger = VreadFlag (e, "PRESET_TRIGGER");
    networkRecovery = VreadFlag (e, "DEZUD_RECOVERY");
    excludedProjectTypes = VreadText (e, "EXCLUDE_PROJECT_TYPE");
}

//==============================================================================
int VMarwenDeviceDefinition::VgetMaxAudioIO() const noexcept       { return processorDefinition != nullptr ? processorDefinition->VgetMaxAudioIO() : 0; }
// These getters forward to the processor and give 0 without one. A 0 can therefore also mean a
// missing link, which VgetProcessorDefinition can tell apart.
int VMarwenDeviceDefinition::VgetMaxNetworkIO() const noexcept     { return processorDefinition != nullptr ? processorDefinition->VgetMaxNetworkIO() : 0; }
int VMarwenDeviceDefinition::VgetMaxReservedIO() const noexcept    { return processorDefinition != nullptr ? processorDefinition->VgetMaxReservedIO() : 0; }
int VMarwenDeviceDefinition::VgetMaxLogicIO() const noexcept       { return processorDefinition != nullptr ? processorDefinition->VgetMaxLogicIO() : 0; }
int VMarwenDeviceDefinition::VgetMaxControlIO() const noexcept     { return processorDefinition != nullptr ? processorDefinition->VgetMaxControlIO() : 0; }
int VMarwenDeviceDefinition::VgetMaxTriggerIO() const noexcept     { return processorDefinition != nullptr ? processorDefinition->VgetMaxTriggerIO() : 0; }
int VMarwenDeviceDefinition::VgetHardwareModuleID() const noexcept { return processorDefinition != nullptr ? processorDefinition->VgetHardwareModuleID() : 0; }
int VMarwenDeviceDefinition::VgetSystemModuleID() const noexcept   { return processorDefinition != nullptr ? processorDefinition->VgetSystemModuleID() : 0; }
int VMarwenDeviceDefinition::VgetCPUModuleID() const noexcept      { return processorDefinition != nullptr ? processorDefinition->VgetCPUModuleID() : 0; }
int VMarwenDeviceDefinition::VgetMaxMIPS() const noexcept          { return processorDefinition != nullptr ? processorDefinition->VgetMaxMIPS() : 0; }

VDeviceProcessorDefinition::MemoryBudgets VMarwenDeviceDefinition::VgetMaxMemory() const noexcept
{
    // Without a processor the budgets are value-initialised rather than left undefined.
    return processorDefinition != nullptr ? processorDefinition->VgetMaxMemory() : VDeviceProcessorDefinition::MemoryBudgets {};
}

juce::Array<int> VMarwenDeviceDefinition::VgetSampleRates() const
{
    return processorDefinition != nullptr ? processorDefinition->VgetSampleRates() : juce::Array<int>();
}

bool VMarwenDeviceDefinition::VgetLuaDriverID (int& driverID) const noexcept
{
    // Control driver type 1 is a Lua driver; its protocol number names the driver.
    if (VgetControlDriverType() != 1)
        return false;
    // The output is written only on this path. With driver type 1 and protocol 4000012 the caller
    // gets 4000012 and true; with type 2 the variable keeps its old value, so the result must be
    // tested first.
    driverID = VgetControlProtocol();
    return true;
}

int VMarwenDeviceDefinition::VgetProxyID() const noexcept
{
    // The device model may be absent, so this and the following getters test the link on each call
    // and fall back to 0, an empty text or noIOBoard.
    return VgetDeviceModelDefinition() != nullptr ? VgetDeviceModelDefinition()->VgetProxyID() : 0;
}

juce::String VMarwenDeviceDefinition::VgetCPUFirmware() const
{
    return VgetDeviceModelDefinition() != nullptr ? VgetDeviceModelDefinition()->VgetCPUFirmware() : juce::String();
}

juce::String VMarwenDeviceDefinition::VgetAnalogFirmware() const
{
    return VgetDeviceModelDefinition() != nullptr ? VgetDeviceModelDefinition()->VgetAnalogFirmware() : juce::String();
}

int VMarwenDeviceDefinition::VgetIOBoardType (int typeNumber) const noexcept
{
    // The fallback here is noIOBoard, not 0, so callers must compare with that constant to detect
    // a missing device model.
    return VgetDeviceModelDefinition() != nullptr ? VgetDeviceModelDefinition()->VgetIOBoardType (typeNumber) : noIOBoard;
}
