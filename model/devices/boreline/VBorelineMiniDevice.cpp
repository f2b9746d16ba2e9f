/*
 * Compiles a mini panel device into a configuration and a schematic and hands the pair to the
 * bound unit, in two calls that must come in this order. VcompileDeviceDesign builds both objects
 * and keeps them in members; VgenerateDeviceDesignFiles fills the schematic with the bytes of the
 * device's saved file and passes both on through the base class's loading routine. Both members
 * being set is what marks the device as compiled, so a failed compile and each load clear them
 * together, and a second load needs a new compile.
 */
#include "model/devices/boreline/VBorelineMiniDevice.h"

#include "core/VLog.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/boreline/VBorelineDSPDevice.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "texts/VTextTables.h"

#include <memory>

namespace
{
// clang-format off
const VBorelinePanelDevice::Kind miniDeviceKind {
    "VBorelineMiniDevice", "BORPANEL_MINI_DEVICE", "MINI_PANEL", VBorelinePanelDevice::miniPageKindBit,
    VBorelineMiniDevice::miniPanelTypeID, VBorelineMiniDevice::miniPanelEditorTypeID,
    VPanelPhysicalFace::PanelKind::secondLineMini, false, "PanelSchematic.xml", "VsaveMiniPanelDeviceXML", 6, 70 };
// clang-format on

constexpr int miniMissingDataMessage = 68;
} // namespace

VBorelineMiniDevice::VBorelineMiniDevice (VPhysicalDeviceFace* physicalDevice)
    : VBorelinePanelDevice (miniDeviceKind, physicalDevice)
{
}

VBorelineMiniDevice::~VBorelineMiniDevice()
{
    vreleaseCompiledPanel();
}

void VBorelineMiniDevice::vreleaseCompiledPanel()
{
    miniConfig = nullptr;
    panelSchematic = nullptr;
}

//==============================================================================
bool VBorelineMiniDevice::VcreateObjectEditor (VBaseObject* editorParent, int& editorKind,
                                               juce::Array<VBaseObject*>& editors)
{
    editorKind = 0;
    // Just the first child counts: a mini page further down is not looked for, so an empty device
    // or a first child of another kind ends in the logged failure.
    auto* panel = VgetChildCount() > 0 ? VgetChild (0) : nullptr;
    if (panel == nullptr || ! visOwnPage (panel))
    {
        VUtility::VlogMessage (1, "VBorelineMiniDevice::VcreateObjectEditor: Not able to obtain mini panel for device");
        return false;
    }
    auto* editor = VBaseObject::VcreateObject (miniPanelEditorTypeID, editorParent, dynamic_cast<VBaseContainer*> (panel));
    if (editor == nullptr)
        return false;
    editors.add (editor);
    return true;
}

bool VBorelineMiniDevice::VcreateDefaultChild()
{
    auto* definition = VgetMarwenDefinition();
    return vaddChildFromTemplate (this, miniPanelTypeID, definition != nullptr ? definition->VgetChildTemplate() : juce::String(),
                                  "VBorelineMiniDevice::VcreateDefaultChild: Error creating child mini panel")
        != nullptr;
}

//==============================================================================
bool VBorelineMiniDevice::VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                                                int32_t& stateCode, juce::String& message, int32_t& attention)
{
    // A device without a mini unit is skipped, not failed: the result is true with ready false and
    // attention 1, and online and stateCode keep the caller's values.
    auto* physical = vbeginPanelCompile (ready, mappedDevice, attention);
    if (physical == nullptr)
        return true;

    const auto deviceID = VgetMappedDeviceID();
    miniConfig = new VBorelineMiniPanelConfig();
    miniConfig->VsetDeviceID (deviceID);
    panelSchematic = new VDSPPeloraSchematic();
    panelSchematic->VsetSchematicInfo (deviceID, {}, VDSPPeloraSchematic::defaultSchematicNumber);
    stateCode = 0;

    // The pages compile straight into miniConfig, so a refusal may leave it partly filled.
    // Dropping both objects makes a later load stop at its null check.
    if (! VgenerateMiniPanelConfigs (maps, *this, VgetName(), physical, miniConfig.get(), attention, message))
    {
        vreleaseCompiledPanel();
        return false;
    }
    // The flag is raised here but not cleared, so a true value the caller passes in survives an
    // offline unit.
    if (physical->VisDeviceOnline())
        online = true;
    return true;
}

bool VBorelineMiniDevice::VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                                      bool skipDante, juce::String& message)
{
    const auto name = VgetName();
    auto* physical = VgetBoundPhysicalDevice();
    if (vgetPanelUnit() == nullptr)
    {
        vreleaseCompiledPanel();
        VBorelineDSPDevice::VappendNotMappedLine (message, name);
        return false;
    }
    if (miniConfig == nullptr || panelSchematic == nullptr)
    {
        vreleaseCompiledPanel();
        message << VUtility::VgetMessageText (miniMissingDataMessage) << name << "\n";
        return false;
    }

    juce::MemoryBlock bytes;
    if (! vcaptureWorkFile (bytes, message))
    {
        vreleaseCompiledPanel();
        return false;
    }
    // The schematic's payload is the XML file itself, while the compiled controls travel in
    // miniConfig.
    auto* data = panelSchematic->VallocateDataBuffer ((uint32_t) bytes.getSize());
    if (data != nullptr)
        memcpy (data, bytes.getData(), bytes.getSize());
    // The schematic has to be hashed here, after the copy: the shared loading routine hashes the
    // configuration alone.
    panelSchematic->VgenerateHash();

    const bool loaded = VloadMiniPanelToPhysicalDevice (name, physical, miniConfig.get(), panelSchematic.get(),
                                                        loadingDevices, message);
    // Released before the result is looked at, so an accepted and a refused load both leave the
    // device uncompiled.
    vreleaseCompiledPanel();
    if (! loaded)
        return false;
    return VBorelineDevice::VgenerateDeviceDesignFiles (loadingDevices, loadOption, skipDante, message);
}
