/*
 * Handles what happens to the device's schematic outside compiling: loading, saving, editing,
 * creating the default one, exporting and importing. The three paths that bring a schematic in
 * (XML load, default child, file import) end by writing the definition's values into the schematic
 * children, since a schematic just read carries only what its source held. Load and import then
 * refresh the third-party controls, and import finally synchronizes the project presets. A failed
 * step returns before these follow-ups run.
 */
#include "model/devices/boreline/VBorelineDSPDevice.h"

#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/devices/boreline/VSecondLineDSPPhysicalFace.h"
#include "texts/VTextTables.h"

#include <memory>

namespace
{
const char* const borelineDSPElementName = "BORELINE_DEVICE";
} // namespace

VBorelineDSPDevice::VBorelineDSPDevice (VPhysicalDeviceFace* physicalDevice)
    : VBorelineDevice (physicalDevice),
      VSchematicSetDSPFace (*this, *this)
{
    vsetAcceptedChildElementNames ({ "SCHEMATIC" });
}

VBorelineDSPDevice::~VBorelineDSPDevice()
{
    // Both releases run in the destructor body, while the base classes are still whole; their
    // destructors start only after it ends.
    VreleaseCompiledDesign();
    schematics.Vclear();
}

//==============================================================================
bool VBorelineDSPDevice::VloadXML (const juce::XmlElement& element)
{
    // The base load has to come first, because the two steps after it work on the children it
    // reads in.
    if (! VBorelineDevice::VloadXML (element))
        return false;
    VapplyDefinitionToSchematics();
    schematics.VrefreshThirdPartyControls();
    return true;
}

bool VBorelineDSPDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The start tag is written without its closing bracket, so the base class's output continues
    // inside it. The && chain stops at the first failed write, leaving the end tag out.
    return VUtility::VwriteToStream (stream, juce::String ("\n<") + borelineDSPElementName)
        && VBorelineDevice::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, juce::String ("\n</") + borelineDSPElementName + ">");
}

VBorelineDSPDevice::VSchematicPointLabelSetter VBorelineDSPDevice::vgetSchematicLabelSetter() const
{
    // Returning a non-null member pointer is what switches the label methods of VBorelineDevice
    // from the plain base behaviour to sharing labels with the schematic.
    return &VSchematicContainer::VsetIOModulePointLabel;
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
    if (vaddChildFromTemplate (this, schematicTypeID, definition != nullptr ? definition->VgetChildTemplate() : juce::String(),
                               "VBorelineDSPDevice::VcreateDefaultChild: Error creating child schematic")
        == nullptr)
        return false;
    VapplyDefinitionToSchematics();
    return true;
}

void VBorelineDSPDevice::VapplyDefinitionToSchematics()
{
    vapplyDefinitionToSchematicChildren (true);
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
    // The flag says whether a definition exists, because DSP type 0 is a real type and the 0
    // passed without a definition could not be told from it.
    if (VDSPSchematicSet::VimportAsOnlyChild (*this, this, schematicTypeID, definition != nullptr,
                                              definition != nullptr ? definition->VgetDSPType() : 0, file, message)
        == nullptr)
        return false;
    VapplyDefinitionToSchematics();
    schematics.VrefreshThirdPartyControls();
    VsynchronizeProjectPresets();
    return true;
}

bool VBorelineDSPDevice::VrecallOnSecondLineUnit (VPhysicalDeviceFace* bound, int32_t presetIndex)
{
    auto* unit = dynamic_cast<VSecondLineDSPPhysicalFace*> (bound);
    // A null pointer or a unit of another kind fails the cast and gives true, so having nothing to
    // recall counts as success; only a second-line unit can make this false.
    return unit == nullptr || unit->VrecallDevicePreset (presetIndex);
}
