/*
 * Runs the network view's workspace: it sizes the device display below a row of buttons, turns
 * clicks into requests to the display, the device service or the panel's listeners, and opens
 * floating panels over the display. Tile requests arrive through the display listener methods. An
 * opened panel and the objects it shows go into maps keyed by device ID, which both own them and
 * block a second panel of the same kind for that device. A panel's close request comes back
 * through the panel listener, where its entries leave the maps and their deletion is posted to the
 * message loop. Shown objects must outlive their panel, so teardown deletes the panel first.
 */
#include "app/panels/VNetworkViewPanel.h"

#include "app/panels/VEditorPanel.h"
#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/boreline/VBorelineService.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/grenmoor/VGrenmoorDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VDeviceID.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleWanDeviceDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/editors/VSchematicEditor.h"
#include "ui/widgets/VEmbeddedImage.h"

namespace
{
// The object type the factory is asked for when a design panel needs its editor.
constexpr int schematicEditorType = 220001;
constexpr int ioKindAudio = 4, ioKindNetwork = 2, ioKindLogic = 5;

// A function-local static, so it exists from the first use on and is shared by all network view
// panels. It starts empty, which VopenDeviceControlPanel treats as nothing to open.
VNetworkViewPanel::ControlPanelOpener& installedControlPanelOpener()
{
    static VNetworkViewPanel::ControlPanelOpener opener;
    return opener;
}

juce::String nameOfDevice (VDeviceProxy* proxy)
{
    return proxy != nullptr ? proxy->VgetDeviceName() : juce::String();
}

/** The schematic text a product-line DSP proxy read when the device went online;
    false when the proxy is of neither line or holds none. */
bool copyDeviceSchematic (VDeviceProxy* proxy, juce::MemoryBlock& data)
{
    // The call needs a second argument, but its content is not used here; only the data block goes
    // back to the caller.
    juce::String text;
    return proxy != nullptr && proxy->VcopyCachedSchematic (data, text);
}

/** The processor settings of the device's definition, given to the schematic the
    design view shows so that its modules fit the device. */
void applyProcessorSettings (VSchematicContainer& schematic, const VMarwenDeviceDefinition& definition)
{
    schematic.VsetHardwarePanelName (definition.VgetHardwarePanelName());
    // The counts are limited before the cast because a plain cast to 16 bits would wrap: 70000
    // becomes 65535 here, not 4464.
    schematic.VsetIOModuleSizes ((uint16_t) juce::jlimit (0, 0xffff, definition.VgetMaxHardwareChannels()),
                                 (uint16_t) juce::jlimit (0, 0xffff, definition.VgetMaxSystemChannels()),
                                 (uint16_t) juce::jlimit (0, 0xffff, definition.VgetMaxCPUChannels()),
                                 (uint16_t) juce::jlimit (0, 0xffff, definition.VgetMaxHardwareMicPreChannels()),
                                 (uint16_t) juce::jlimit (0, 0xffff, definition.VgetMaxHardwareLogicOutChannels()));
    const auto* processor = definition.VgetProcessorDefinition();
    // Without a processor definition the count is 0, which the next statement raises to 1, so the
    // schematic is given at least one core.
    const int cores = processor != nullptr ? processor->VgetNumberOfDSPCores() : 0;
    schematic.VsetDSPTypeAndCoreCount (definition.VgetDSPType(), (uint32_t) juce::jmax (1, cores));
    // Only a definition with DSP type 0 hands over its input and output counts per I/O kind; for
    // other types the ranges the schematic already has stay as they are.
    if (definition.VgetDSPType() == 0)
    {
        schematic.VsetIOTypeRange (ioKindAudio, definition.VgetNumIn(), definition.VgetNumOut());
        schematic.VsetIOTypeRange (ioKindNetwork, definition.VgetNumNetIn(), definition.VgetNumNetOut());
        schematic.VsetIOTypeRange (ioKindLogic, definition.VgetNumLogicIn(), definition.VgetNumLogicOut());
    }
}
} // namespace

//==============================================================================
VNetworkViewPanel::VNetworkViewPanel()
    : VBaseTitleBarPanel (nullptr, panelKind)
{
    // The main component gives the network view its whole area.
    keptInParentArea = false;
    // Keeps the top 34 pixels free of the scroll window; resized() takes the same height off the
    // view size, so the two must change together.
    contentInsetY = buttonRowHeight;
    struct Setup { juce::TextButton* button; int caption, tooltip; };
    for (const auto& setup : { Setup { &createProjectButton, 172, 5 }, Setup { &removeOfflineButton, 347, 6 },
                               Setup { &syncClockButton, 764, 42 }, Setup { &remoteSearchButton, 929, 218 } })
    {
        setup.button->setButtonText (VUtility::VgetCaptionText (setup.caption));
        setup.button->setTooltip (VUtility::VgetTooltipText (setup.tooltip));
        setup.button->addListener (this);
        addAndMakeVisible (*setup.button);
    }
    // Nothing is selected yet; VnetworkViewSelectionChanged enables the button once the display
    // reports a selection.
    createProjectButton.setEnabled (false);
    removeOfflineButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd3d3d3));

    const auto image = VUtility::VgetEmbeddedImage ("RefreshButton_png");
    const juce::Colour noOverlay = juce::Colours::transparentBlack;
    // One image serves all three states: opacity 0.7 at rest and while pressed, 1.0 under the
    // mouse, with no colour overlay. The image is rescaled to the button in proportion, and the
    // button keeps the size resized() gives it.
    refreshButton.setImages (false, true, true, image, 0.7f, noOverlay, image, 1.0f, noOverlay, image, 0.7f, noOverlay);
    refreshButton.setTooltip (VUtility::VgetTooltipText (23));
    refreshButton.addListener (this);
    addAndMakeVisible (refreshButton);
}

VNetworkViewPanel::~VNetworkViewPanel()
{
    // The display is still alive here, since the base class destructor runs later. It has to
    // forget this listener now, or an announcement during its own destruction would call an object
    // already gone.
    if (display != nullptr)
        display->VremoveNetworkViewDisplayListener (this);
    // Panels before what they show; the scroll window of the base deletes the display.
    designPanels.clear();
    // The explicit clearing sets the order. Left to member destruction, the maps would go in
    // reverse order of declaration, containers ahead of the panels that show them.
    designContainers.clear();
    controlPanels.clear();
    controlContainers.clear();
    controlDevices.clear();
}

void VNetworkViewPanel::VsetControlPanelOpener (ControlPanelOpener opener)
{
    // Replaces the opener for all network view panels at once; passing an empty function
    // uninstalls it.
    installedControlPanelOpener() = std::move (opener);
}

void VNetworkViewPanel::VsetNetworkViewDisplay (VNetworkViewDisplay* newDisplay)
{
    // Must come before setViewedComponent, which deletes the former display when the scroll window
    // owns it.
    if (display != nullptr)
        display->VremoveNetworkViewDisplayListener (this);
    display = newDisplay;
    if (display != nullptr && VgetScrollWindow() != nullptr)
    {
        display->VaddNetworkViewDisplayListener (this);
        VgetScrollWindow()->setViewedComponent (display, true);
        // Gives the new display its view size at once instead of at the next change of the panel's
        // size.
        resized();
    }
}

void VNetworkViewPanel::VsetBorelineServiceSource (std::function<VBorelineService&()> source)
{
    // The source is kept and called at each refresh, not now, so the service is looked up when it
    // is needed. It must not be empty, and it replaces a request set earlier.
    VsetDeviceInfoRequest ([source = std::move (source)] { source().VsendDeviceInfoRequest(); });
}

void VNetworkViewPanel::VaddNetworkViewPanelListener (VNetworkViewPanelListener* listener)
{
    // Null and a listener already in the list are ignored, so one removal is enough.
    if (listener != nullptr)
        viewPanelListeners.addIfNotAlreadyThere (listener);
}

void VNetworkViewPanel::VremoveNetworkViewPanelListener (VNetworkViewPanelListener* listener)
{
    viewPanelListeners.removeAllInstancesOf (listener);
}

// The map keeps ownership. The pointer is null when no design is open for the device and must not
// be kept past the panel's close request, which leads to its deletion.
VEditorPanel* VNetworkViewPanel::VgetDesignPanel (uint64_t deviceID) const
{
    auto found = designPanels.find (deviceID);
    return found != designPanels.end() ? found->second.get() : nullptr;
}

VBaseTitleBarPanel* VNetworkViewPanel::VgetControlPanel (uint64_t deviceID) const
{
    auto found = controlPanels.find (deviceID);
    return found != controlPanels.end() ? found->second.get() : nullptr;
}

//==============================================================================
void VNetworkViewPanel::resized()
{
    VBaseTitleBarPanel::resized();
    const int w = getWidth();
    // The base class or the owner may size this panel before a display is set.
    if (display != nullptr)
        display->VsetViewSize (w, getHeight() - buttonRowHeight);
    // The buttons are placed from the right edge without gaps. With a width of 1000 they start at
    // 538, 668, 768, 868 and 968, and the last ends at 998. Their bottom at 32 stays inside the 34
    // pixel row.
    createProjectButton.setBounds (w - 462, 2, 130, 30);
    syncClockButton.setBounds (w - 332, 2, 100, 30);
    remoteSearchButton.setBounds (w - 232, 2, 100, 30);
    removeOfflineButton.setBounds (w - 132, 2, 100, 30);
    refreshButton.setBounds (w - 32, 2, 30, 30);
    // Only the design panels are refitted here; control panels keep their bounds.
    for (auto& entry : designPanels)
        entry.second->VfitToParentArea();
}

void VNetworkViewPanel::VnetworkViewSelectionChanged (bool anySelected)
{
    createProjectButton.setEnabled (anySelected);
}

void VNetworkViewPanel::buttonClicked (juce::Button* button)
{
    if (button == &createProjectButton)
    {
        if (display == nullptr)
            return;
        juce::Array<uint64_t> ids;
        display->VgetSelectedDeviceIDs (ids);
        if (ids.isEmpty())
            return;
        // A listener may remove itself or another one during the call. The walk therefore uses a
        // copy, newest first, and skips those no longer in the live list.
        const auto snapshot = viewPanelListeners;
        for (int i = snapshot.size(); --i >= 0;)
            if (viewPanelListeners.contains (snapshot.getUnchecked (i)))
                snapshot.getUnchecked (i)->VcreateProjectFromDevicesHandler (ids);
    }
    else if (button == &removeOfflineButton)
    {
        if (display != nullptr)
            display->VremoveAllOfflineDevices();
    }
    else if (button == &syncClockButton)
    {
        if (display != nullptr)
            display->VsyncClockOfAllDevices();
    }
    else if (button == &remoteSearchButton)
    {
        // The dialog is fetched, not created here, so its screen is reset before each launch.
        auto* dialog = VConsoleWanDeviceDialog::VgetInstance();
        VConsoleWanDeviceDialog::VresetScreen();
        VlaunchModalDialog (dialog, VUtility::VgetCaptionText (929), true, false, VConsoleWanDeviceDialog::dialogID);
    }
    else if (button == &refreshButton)
    {
        // With networking switched off in the settings, refresh sends nothing, not even through an
        // installed request.
        if (VSystemSettings::get().noNetworkInterface)
            return;
        if (deviceInfoRequest)
            deviceInfoRequest();
        else
            VBorelineService::VgetInstance().VsendDeviceInfoRequest();
    }
}

//==============================================================================
// Floating panels

void VNetworkViewPanel::VopenDeviceDesignView (VPhysicalDevice* device, int x, int y)
{
    // Three outcomes follow: a platform DSP device of fixed architecture gets its control panel,
    // another platform DSP device gets a design built by vopenPlatformDesignView, and a DSP device
    // of the two product lines gets the schematic its proxy has cached. Any other device is
    // ignored.
    if (device == nullptr)
        return;
    auto* proxy = device->VgetDeviceProxy();
    std::shared_ptr<const VMarwenDeviceDefinition> definition;
    if (device->VhasCapability (VDeviceCapability::platformDSP))
    {
        if (proxy == nullptr || proxy->VgetFamily() != VDeviceFamily::platform)
            return;
        definition = proxy->VgetDeviceDefinitionCache();
        if (definition != nullptr && definition->VisFixedArchitecture())
        {
            VopenDeviceControlPanel (device, x, y);
            return;
        }
        // The cast relies on the platformDSP capability being reported only by devices of this
        // class. The definition may be null here; the local shared pointer keeps it alive during
        // the call.
        vopenPlatformDesignView (*static_cast<VGrenmoorDSPPhysicalDevice*> (device), definition.get(), x, y);
        return;
    }

    const bool lineDSP = device->VhasCapability (VDeviceCapability::secondLineDSP)
                         || device->VhasCapability (VDeviceCapability::firstLineDSP);
    const bool lineProxy = proxy != nullptr && proxy->VhasCapability (VDeviceCapability::lineProtocol);
    // The definition is fetched inside the condition, so only once both capability tests have
    // passed; without one, nothing opens.
    if (! lineDSP || ! lineProxy || (definition = proxy->VgetDeviceDefinitionCache()) == nullptr)
        return;

    const uint64_t deviceID = device->VgetDeviceID();
    // A second request leaves the open panel as it is, without moving or reloading it.
    if (designPanels.count (deviceID) != 0)
        return;

    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, nullptr, nullptr));
    // For a moment two pointers hold the same object. If the cast fails, the first still deletes
    // it; if it succeeds, the first must let go before any later return, or the object would be
    // deleted twice.
    std::unique_ptr<VSchematicContainer> container (dynamic_cast<VSchematicContainer*> (object.get()));
    if (container == nullptr)
        return;
    object.release();

    juce::MemoryBlock data;
    copyDeviceSchematic (proxy, data);
    // The result of the copy is not tested, so the load decides whether a design opens. On failure
    // the container is deleted on return and the maps stay untouched.
    if (! container->VloadContainerXMLFromDataBuffer (data))
        return;

    // Applied after the load and before the editor is created on the container.
    applyProcessorSettings (*container, *definition);
    std::unique_ptr<VEditorPanel> panel;
    if (! vopenDesignPanel (nameOfDevice (proxy), deviceID, definition->VgetName(), definition->VgetProcessor(), x, y,
                            *container, panel))
        return;
    // The maps are filled only after the panel has opened, so a failed attempt does not block the
    // next one. Moving the pointers leaves the container's address unchanged, so the editor still
    // refers to the right object.
    designPanels[deviceID] = std::move (panel);
    designContainers[deviceID] = std::move (container);
}

bool VNetworkViewPanel::vopenDesignPanel (const juce::String& deviceName, uint64_t deviceID,
                                          const juce::String& definitionName, const juce::String& processorName,
                                          int x, int y, VSchematicContainer& container,
                                          std::unique_ptr<VEditorPanel>& panelOut)
{
    // The editor is created on the caller's container, which must therefore outlive the panel. An
    // object that is not an editor is deleted on return, and panelOut stays as it was.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (schematicEditorType, nullptr, &container));
    auto* editor = dynamic_cast<VBaseEditor*> (object.get());
    if (editor == nullptr)
        return false;
    object.release();

    auto panel = std::make_unique<VEditorPanel> (this);
    // The released editor has no other owner, so the panel is told to own it before receiving it.
    panel->VsetOwnsEditor (true);
    panel->VsetEditor (editor);
    editor->VsetSuperUserMode (false);
    if (auto* schematicEditor = dynamic_cast<VSchematicEditor*> (editor))
        schematicEditor->VsetDeviceModelName (definitionName, processorName);

    addAndMakeVisible (*panel);
    // Brings the title bar's close request to VpanelCloseHandler; vdeleteLater takes the
    // registration back.
    panel->VaddPanelListener (this);
    panel->VsetPanelTitle (deviceName);
    panel->VsetPanelBounds (x, y, designPanelWidth, designPanelHeight);
    panel->VsetZoomFactor (designPanelZoom);
    // The device ID is handed over first because the request for control values carries none
    // itself.
    panel->VsetOnlineState (1, deviceID, nullptr);
    panel->VrequestControlValues();
    panelOut = std::move (panel);
    return true;
}

void VNetworkViewPanel::VopenDeviceControlPanel (VPhysicalDevice* device, int x, int y)
{
    if (device == nullptr)
        return;
    const uint64_t deviceID = device->VgetDeviceID();
    if (controlPanels.count (deviceID) != 0)
        return;
    auto& opener = installedControlPanelOpener();
    if (! opener)
    {
        VUtility::VlogMessage (4, "VNetworkViewPanel->VopenDeviceControlPanel: no control panel available");
        return;
    }
    auto parts = opener (*this, *device, x, y);
    // With no panel there is nothing to close later, so a container or device the opener still
    // returned is deleted here with the parts.
    if (parts.panel == nullptr)
        return;
    // The opener may already have added the panel to this one; then it is not added again.
    if (parts.panel->getParentComponent() != this)
        addAndMakeVisible (*parts.panel);
    parts.panel->VaddPanelListener (this);
    controlPanels[deviceID] = std::move (parts.panel);
    // Stored only when present, so a control panel may have no entry in these two maps; closing
    // looks them up and copes with a missing one.
    if (parts.container != nullptr)
        controlContainers[deviceID] = std::move (parts.container);
    if (parts.device != nullptr)
        controlDevices[deviceID] = std::move (parts.device);
}

void VNetworkViewPanel::VpanelCloseHandler (juce::Component* panel)
{
    // The panel asks from inside its own title bar's notification: take it out of
    // the maps now (a new request opens a new one), delete it once that returns.
    for (auto it = designPanels.begin(); it != designPanels.end(); ++it)
    {
        if (it->second.get() != panel)
            continue;
        // Copied before the erase, which destroys the key; the ID is still needed to find the
        // container.
        const uint64_t deviceID = it->first;
        std::unique_ptr<VBaseTitleBarPanel> closing (it->second.release());
        designPanels.erase (it);
        std::unique_ptr<VBaseObject> container;
        if (auto found = designContainers.find (deviceID); found != designContainers.end())
        {
            container.reset (found->second.release());
            designContainers.erase (found);
        }
        vdeleteLater (std::move (closing), std::move (container), nullptr);
        // The erased iterator cannot be advanced, so the loop must end here. A component found in
        // neither map is ignored.
        return;
    }
    for (auto it = controlPanels.begin(); it != controlPanels.end(); ++it)
    {
        if (it->second.get() != panel)
            continue;
        const uint64_t deviceID = it->first;
        auto closing = std::move (it->second);
        controlPanels.erase (it);
        std::unique_ptr<VBaseObject> container, deviceObject;
        if (auto found = controlContainers.find (deviceID); found != controlContainers.end())
        {
            container = std::move (found->second);
            controlContainers.erase (found);
        }
        if (auto found = controlDevices.find (deviceID); found != controlDevices.end())
        {
            deviceObject = std::move (found->second);
            controlDevices.erase (found);
        }
        vdeleteLater (std::move (closing), std::move (container), std::move (deviceObject));
        return;
    }
}

void VNetworkViewPanel::vdeleteLater (std::unique_ptr<VBaseTitleBarPanel> panel, std::unique_ptr<VBaseObject> first,
                                      std::unique_ptr<VBaseObject> second)
{
    // The panel must not be null, while the two objects may be. From here it sends no more
    // requests to this listener and is out of sight, though it stays alive until the posted call.
    panel->VremovePanelListener (this);
    panel->setVisible (false);
    removeChildComponent (panel.get());
    // Shared so that the posted call can be copied; whatever happens to this panel,
    // the closed one goes when the call runs (or when the queue is dropped).
    struct Closed
    {
        std::unique_ptr<VBaseTitleBarPanel> panel;
        std::unique_ptr<VBaseObject> first, second;
    };
    auto closed = std::make_shared<Closed>();
    closed->panel = std::move (panel);
    closed->first = std::move (first);
    closed->second = std::move (second);
    juce::MessageManager::callAsync ([closed]
    {
        // The panel goes before what it shows. The struct's destructor alone would delete in
        // reverse order of declaration, the panel last. Resetting an empty pointer does nothing.
        closed->panel.reset();
        closed->first.reset();
        closed->second.reset();
    });
}
