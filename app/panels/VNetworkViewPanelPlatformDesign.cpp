/*
 * Opens the design view of a platform processor from the module list the device itself reports. A
 * schematic container is made, filled from that JSON and shown in an editor panel; panel and
 * container are then filed under the device ID. The two maps are written only at the end, so an
 * early return leaves them as they were.
 */
#include "app/panels/VNetworkViewPanel.h"

#include "app/panels/VEditorPanel.h"
#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/frame/VDeviceProxy.h"
#include "model/definitions/VMarwenDeviceDefinition.h"

void VNetworkViewPanel::vopenPlatformDesignView (VGrenmoorDSPPhysicalDevice& device,
                                                 const VMarwenDeviceDefinition* definition, int x, int y)
{
    const uint64_t deviceID = device.VgetDeviceID();
    // One design panel per device: a repeated request leaves the existing panel as it is.
    if (designPanels.count (deviceID) != 0)
        return;

    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, nullptr, nullptr));
    std::unique_ptr<VSchematicContainer> container (dynamic_cast<VSchematicContainer*> (object.get()));
    if (container == nullptr)
        return;
    object.release();

    // A platform processor describes its design as the list of modules it runs.
    const auto data = device.VgetDeviceSchematicData();
    if (data.isEmpty())
    {
        VUtility::VlogMessage (1, "VNetworkViewPanel->VopenDeviceDesignView: The device has reported no module list");
        return;
    }
    if (! container->VloadAWModuleListFromJSON (data.getData(), data.getSize()))
    {
        VUtility::VlogMessageString (1, "VNetworkViewPanel->VopenDeviceDesignView: Cannot load the device's module list. Size:"
                                      + juce::String ((juce::int64) data.getSize()));
        return;
    }

    auto* proxy = device.VgetDeviceProxy();
    const auto deviceName = proxy != nullptr ? proxy->VgetDeviceName() : juce::String();
    std::unique_ptr<VEditorPanel> panel;
    if (! vopenDesignPanel (deviceName, deviceID, definition != nullptr ? definition->VgetName() : juce::String(),
                            definition != nullptr ? definition->VgetProcessor() : juce::String(), x, y, *container, panel))
        return;
    // The panel was opened on this container, so both are kept under the same key. Moving the
    // unique_ptr leaves the container at its address.
    designPanels[deviceID] = std::move (panel);
    designContainers[deviceID] = std::move (container);
}
