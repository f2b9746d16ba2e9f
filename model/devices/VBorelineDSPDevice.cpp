/*
 * Runs a device that holds a DSP schematic and keeps that schematic in step with the device
 * definition. Load, default-child creation and import each put the schematic in place first and
 * then call VapplyDefinitionToSchematics, which pushes sizes, processor limits and point counts
 * into it. Label changes travel both ways between the device's points and the schematic's IO
 * modules. Editors and label searches are delegated to the base device, while the schematic set
 * supplies the walk over schematics and the import.
 */
#include "model/devices/VBorelineDSPDevice.h"

#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/VPhysicalDeviceFace.h"
#include "model/devices/VSecondLineDSPPhysicalFace.h"
#include "texts/VTextTables.h"

#include <memory>

namespace
{
const char* const borelineDSPElementName = "BORELINE_DEVICE";

// The point kinds whose counts the definition gives a second-line schematic's IO modules.
constexpr int audioPointKind = 4, networkPointKind = 2, logicPointKind = 5;
} // namespace

// The face receives references to this object while the object is still under construction, so its
// constructor cannot rely on overrides made in this class.
VBorelineDSPDevice::VBorelineDSPDevice (VPhysicalDeviceFace* physicalDevice)
    : VBorelineDevice (physicalDevice),
      VSchematicSetDSPFace (*this, *this)
{
    vsetAcceptedChildElementNames ({ "SCHEMATIC" });
}

VBorelineDSPDevice::~VBorelineDSPDevice()
{
    // The compiled design is released while the schematics still stand, then the set is cleared.
    // Both steps belong in this body, because the members and base classes are destroyed once it
    // ends.
    VreleaseCompiledDesign();
    schematics.Vclear();
}

//==============================================================================
bool VBorelineDSPDevice::VloadXML (const juce::XmlElement& element)
{
    if (! VBorelineDevice::VloadXML (element))
        return false;
    // This must follow the base load, since it walks the schematics which that load has just
    // created. A failed load returns earlier and applies nothing.
    VapplyDefinitionToSchematics();
    schematics.VrefreshThirdPartyControls();
    return true;
}

bool VBorelineDSPDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The start tag is left without its closing bracket so that the base output can continue it.
    // The && chain stops at the first failed write, so no end tag follows broken content.
    return VUtility::VwriteToStream (stream, juce::String ("\n<") + borelineDSPElementName)
        && VBorelineDevice::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, juce::String ("\n</") + borelineDSPElementName + ">");
}

bool VBorelineDSPDevice::VpublishIOLabelChange (bool, VComponent* origin, VComponent*, const juce::String& newLabel)
{
    auto* schematic = VgetSchematic();
    int32_t pointType = 0, direction = 0;
    int position = 0;
    // The point is located by type, direction and position, and the same three values address its
    // twin in the schematic. An unknown point or a missing schematic changes nothing and still
    // counts as success.
    if (schematic != nullptr && vfindOwnPointPosition (origin, pointType, direction, position))
        schematic->VsetIOModulePointLabel (pointType, direction, position, newLabel);
    return true;
}

bool VBorelineDSPDevice::VapplyIOLabelChange (bool, VComponent* origin, VComponent*, const juce::String& newLabel,
                                              int32_t value)
{
    // Any non-zero value selects the search by point type, so 1 and 7 act alike; 0 selects the
    // plain index in the input or output list.
    return vapplyLabelFromSchematic (origin, newLabel, value != 0);
}

//==============================================================================
bool VBorelineDSPDevice::VcreateObjectEditor (VBaseObject* editorParent, int& editorKind,
                                              juce::Array<VBaseObject*>& editors)
{
    return vcreateSchematicEditor ("VBorelineDSPDevice", VgetSchematic(), schematicEditorTypeID, editorParent, editorKind, editors);
}

VBaseObject* VBorelineDSPDevice::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    return vcreateSchematicEditorForChild ("VBorelineDSPDevice", schematicEditorTypeID, editorParent, child);
}

bool VBorelineDSPDevice::VcreateDefaultChild()
{
    auto* definition = VgetMarwenDefinition();
    // Without a definition the template text passed is empty. A null result ends the call before
    // any definition values are applied.
    if (vaddChildFromTemplate (this, schematicTypeID, definition != nullptr ? definition->VgetChildTemplate() : juce::String(),
                               "VBorelineDSPDevice::VcreateDefaultChild: Error creating child schematic")
        == nullptr)
        return false;
    VapplyDefinitionToSchematics();
    return true;
}

// Without a definition the schematics keep the values they already have. Call this again whenever
// a schematic is added or replaced, as nothing here watches for new ones.
void VBorelineDSPDevice::VapplyDefinitionToSchematics()
{
    auto* definition = VgetMarwenDefinition();
    if (definition == nullptr)
        return;
    auto* processor = definition->VgetProcessorDefinition();

    schematics.VforEverySchematic ([definition, processor] (VSchematicContainer& schematic)
    {
        schematic.VsetHardwarePanelName (definition->VgetHardwarePanelName());
        // The order is hardware, system, CPU, microphone preamp, logic out; all five share one
        // type, so a swap would compile unnoticed. Counts must fit 0 to 65535, because the cast
        // keeps the low 16 bits: 65537 would arrive as 1.
        schematic.VsetIOModuleSizes ((uint16_t) definition->VgetMaxHardwareChannels(),
                                     (uint16_t) definition->VgetMaxSystemChannels(),
                                     (uint16_t) definition->VgetMaxCPUChannels(),
                                     (uint16_t) definition->VgetMaxHardwareMicPreChannels(),
                                     (uint16_t) definition->VgetMaxHardwareLogicOutChannels());
        // A definition without a processor counts as one core.
        schematic.VsetDSPTypeAndCoreCount (definition->VgetDSPType(),
                                           processor != nullptr ? (uint32_t) processor->VgetNumberOfDSPCores() : 1u);
        // Just DSP type 0 takes its point counts per direction from the definition; for other
        // types these ranges are left untouched.
        if (definition->VgetDSPType() == 0)
        {
            schematic.VsetIOTypeRange (audioPointKind, definition->VgetNumIn(), definition->VgetNumOut());
            schematic.VsetIOTypeRange (networkPointKind, definition->VgetNumNetIn(), definition->VgetNumNetOut());
            schematic.VsetIOTypeRange (logicPointKind, definition->VgetNumLogicIn(), definition->VgetNumLogicOut());
        }

        // The budgets start at zero, and the loop below stops at the shorter of the two lists. If
        // the processor lists two sizes, entries 0 and 1 are filled and any later ones stay 0.
        VSchematicContainer::MemoryBudgets budgets {};
        juce::Array<int32_t> rates;
        if (processor == nullptr)
        {
            // With no processor the limits are set to zero and the rates to an empty list, which
            // replaces whatever was configured before.
            schematic.VsetDSPResourceConfig (0, budgets, 0, 0, rates);
            return true;
        }
        for (size_t k = 0; k < budgets.size() && k < processor->VgetMaxMemory().size(); ++k)
            budgets[k] = (uint32_t) processor->VgetMaxMemory()[k];
        for (auto rate : processor->VgetSampleRates())
            rates.add (rate);
        schematic.VsetDSPResourceConfig ((uint32_t) processor->VgetMaxMIPS(), budgets, processor->VgetMaxAudioIO(),
                                         processor->VgetMaxNetworkIO(), rates);
        return true;
    });
}

//==============================================================================
bool VBorelineDSPDevice::VexportSchematic (const juce::File& file)
{
    auto* schematic = VgetSchematic();
    return schematic != nullptr && schematic->VsaveSchematicXML (file);
}

bool VBorelineDSPDevice::VimportSchematic (const juce::File& file, juce::String& message)
{
    auto* definition = VgetMarwenDefinition();
    // The flag tells a missing definition apart from a real DSP type 0, since both pass 0 as the
    // type. On a null result the steps below are skipped.
    if (VDSPSchematicSet::VimportAsOnlyChild (*this, this, schematicTypeID, definition != nullptr,
                                              definition != nullptr ? definition->VgetDSPType() : 0, file, message)
        == nullptr)
        return false;
    VapplyDefinitionToSchematics();
    schematics.VrefreshThirdPartyControls();
    // Presets are synchronised last, once the new schematic has its definition values and
    // refreshed controls.
    VsynchronizeProjectPresets();
    return true;
}

bool VBorelineDSPDevice::VrecallOnSecondLineUnit (VPhysicalDeviceFace* bound, int32_t presetIndex)
{
    auto* unit = dynamic_cast<VSecondLineDSPPhysicalFace*> (bound);
    // A null unit, or one of another class, has nothing to recall and reports success; otherwise
    // the unit's own result is returned.
    return unit == nullptr || unit->VrecallDevicePreset (presetIndex);
}
