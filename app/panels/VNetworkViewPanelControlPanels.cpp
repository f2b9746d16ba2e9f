/*
 * Builds the panel through which the network view controls one physical device.
 * VbuildDeviceControlPanel chooses a branch by capability, makes a model from the device's cached
 * definition, and hands over to openDeviceControlPage, which loads an XML page, expands it and
 * wraps its display in a control panel. The result travels as ControlPanelParts, holding the
 * panel, the page container and the device model. A null panel in the parts marks failure, and the
 * model is stored only beside a panel that exists.
 */
#include "app/panels/VNetworkViewPanel.h"

#include "app/panels/VControlPanel.h"
#include "app/panels/VEditorPanel.h"
#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "control/panel/VExpandableControlPanelContainer.h"
#include "core/VLog.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/grenmoor/VGrenmoorDeviceProxy.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/grenmoor/VGrenmoorDSPDevice.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "ui/editors/VSelectableDisplay.h"

namespace
{
constexpr int32_t deviceControlPageType = 130021;
/** Title bar, outline and border around the page. */
constexpr int deviceControlExtraWidth = 4;
constexpr int deviceControlExtraHeight = 27;

void logDeviceControlPanel (const juce::String& text)
{
    VUtility::VlogMessageString (1, "VNetworkViewPanel->VopenDeviceControlPanel: " + text);
}

/** The device model object of a definition, made by the object factory; null
    unless it is of class `Device`. */
template <typename Device>
std::unique_ptr<Device> makeDeviceModel (const VMarwenDeviceDefinition& definition)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (definition.VgetDefinitionID(), nullptr, nullptr));
    // For a moment two unique_ptrs hold the same object. A successful cast releases the base
    // pointer, which would otherwise delete the object a second time; after a failed cast device
    // is null and the base pointer deletes the object on return.
    std::unique_ptr<Device> device (dynamic_cast<Device*> (object.get()));
    if (device != nullptr)
        object.release();
    return device;
}

/** Loads the page of `module` (none: the platform's page), expands it over the
    module's channels (one and one without a module), and puts it in a control panel
    of `owner` that shows the device online. Null parts when a step fails. */
VNetworkViewPanel::ControlPanelParts openDeviceControlPage (VNetworkViewPanel& owner, VDSPCompilableComponent* module,
                                                            const juce::String& title, uint64_t deviceID, int x, int y)
{
    VNetworkViewPanel::ControlPanelParts parts;
    // A null module gives Pelora_GRENMOOR_xml; otherwise the module's definition name stands in
    // the middle.
    const auto resourceName = "Pelora_" + (module != nullptr ? module->VgetDefinitionName() : juce::String ("GRENMOOR"))
                              + "_xml";
    std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (deviceControlPageType, nullptr, nullptr));
    // Borrowed view of the object that made owns, so an early return below also deletes the page.
    auto* page = dynamic_cast<VExpandableControlPanelContainer*> (made.get());
    if (page == nullptr || ! page->VloadContainerXMLFromResource (resourceName))
    {
        logDeviceControlPanel ("Cannot load panel " + resourceName);
        return parts;
    }

    VEditorPanel::Expansion expansion;
    expansion.channels = expansion.aux = 1;
    juce::Array<VCompilableComponent*> modules;
    if (module != nullptr)
    {
        expansion = VEditorPanel::VgetExpansionValues (*module);
        modules.add (module);
    }
    if (! page->VexpandMultiChannelControlElements (expansion.channels, expansion.aux, expansion.size,
                                                   expansion.channelOffset,
                                                   expansion.inputNames.isEmpty() ? nullptr : &expansion.inputNames,
                                                   expansion.outputNames.isEmpty() ? nullptr : &expansion.outputNames,
                                                   expansion.usedChannels, expansion.usedAux, modules))
        return parts;

    std::unique_ptr<VBaseObject> shown (page->VcreateControlDisplay (nullptr));
    auto* display = dynamic_cast<VSelectableDisplay*> (shown.get());
    if (display == nullptr)
    {
        logDeviceControlPanel ("Cannot create control display");
        return parts;
    }
    // Once the cast has succeeded, the unique_ptr gives up the display, and the raw pointer goes
    // to the panel through VsetEditor.
    shown.release();

    auto panel = std::make_unique<VControlPanel> (&owner);
    // Adding by reference makes the panel a child of the owner without passing ownership, which
    // moves on to the returned parts.
    owner.addAndMakeVisible (*panel);
    panel->VsetEditor (display);
    panel->VsetPanelTitle (title);
    // A page of 300 by 200 gives a panel of 304 by 227.
    panel->VsetPanelBounds (x, y, page->VgetContainerWidth() + deviceControlExtraWidth,
                            page->VgetContainerHeight() + deviceControlExtraHeight);
    panel->VsetZoomFactor (1.0f);
    panel->VsetOnlineState (1, deviceID, nullptr);
    parts.panel = std::move (panel);
    parts.container = std::move (made);
    return parts;
}
} // namespace

// The wall panel test comes first, so a device with both capabilities gets the wall panel's page,
// and one with neither gets empty parts. A device without a proxy also ends with empty parts,
// since both branches take the definition from the proxy.
VNetworkViewPanel::ControlPanelParts VNetworkViewPanel::VbuildDeviceControlPanel (VNetworkViewPanel& owner,
                                                                                  VPhysicalDevice& device, int x, int y)
{
    auto* proxy = device.VgetDeviceProxy();
    const auto title = proxy != nullptr ? proxy->VgetDeviceName() : juce::String();
    const uint64_t deviceID = device.VgetDeviceID();

    if (device.VhasCapability (VDeviceCapability::wallPanelIO))
    {
        const auto definition = proxy != nullptr && proxy->VhasCapability (VDeviceCapability::lineProtocol)
                                    ? proxy->VgetDeviceDefinitionCache()
                                    : nullptr;
        if (definition == nullptr)
            return {};
        auto model = makeDeviceModel<VMarwenQDPIODevice> (*definition);
        if (model == nullptr || ! model->VcreateDefaultChild())
            return {};
        // The wall panel's own controls are those of its schematic's control module:
        // the IO module the schematic reports with its IO configuration.
        VDSPCompilableComponent* module = nullptr;
        if (auto* schematic = model->VgetSchematic())
        {
            // The call reports several modules together; only the first is used here. It stays
            // null when there is no schematic, which the test below catches.
            VDSPCompilableComponent *hardware = nullptr, *system = nullptr, *cpu = nullptr;
            juce::String panelName;
            schematic->VgetSystemModules (module, hardware, system, cpu, panelName);
        }
        if (module == nullptr)
        {
            logDeviceControlPanel ("No control module in the device schematic");
            return {};
        }
        auto parts = openDeviceControlPage (owner, module, title, deviceID, x, y);
        // The page was expanded over a module from this model's schematic, so the model is kept
        // beside the panel. Without a panel it is destroyed on return.
        if (parts.panel != nullptr)
            parts.device = std::move (model);
        return parts;
    }

    if (device.VhasCapability (VDeviceCapability::platformDSP))
    {
        const auto definition = proxy != nullptr && proxy->VgetFamily() == VDeviceFamily::platform
                                    ? proxy->VgetDeviceDefinitionCache()
                                    : nullptr;
        if (definition == nullptr)
            return {};
        auto model = makeDeviceModel<VGrenmoorDSPDevice> (*definition);
        if (model == nullptr)
            return {};
        // The null module selects the platform's own page, expanded to one channel and one aux.
        auto parts = openDeviceControlPage (owner, nullptr, title, deviceID, x, y);
        if (parts.panel != nullptr)
            parts.device = std::move (model);
        return parts;
    }
    return {};
}
