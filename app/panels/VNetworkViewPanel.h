#pragma once

#include "app/panels/VBaseTitleBarPanel.h"
#include "app/panels/VNetworkViewDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class VBaseObject;
class VBorelineService;
class VEditorPanel;
class VGrenmoorDSPPhysicalDevice;
class VMarwenDeviceDefinition;
class VPhysicalDevice;
class VSchematicContainer;

/** What the network view panel asks of the main component. */
class VNetworkViewPanelListener
{
public:
    virtual ~VNetworkViewPanelListener() = default;

    virtual void VcreateProjectFromDevicesHandler (const juce::Array<uint64_t>& deviceIDs) = 0;
};

/**
    The workspace panel of the network view: the display (owned by the panel's
    scroll window once set) below a row of five buttons (create a project from the
    selected devices, sync clocks, search for a remote device, remove offline
    devices, refresh), which the scroll window leaves free so that no tile scrolls
    under them, and the floating panels the tiles ask for: the design loaded
    in a DSP device and a device's own control panel, at most one of each per device.

    Floating panels are owned through per-device maps. A floating panel asks to close
    from inside its own title bar's notification, so the panel takes it out of the
    maps and hides it at once and deletes it (and what it shows) only after the
    notification has returned. Message thread only.
*/
class VNetworkViewPanel : public VBaseTitleBarPanel,
                          public VPanelListener,
                          public VNetworkViewDisplayListener,
                          public juce::Button::Listener
{
public:
    static constexpr int panelKind = 3;
    static constexpr int designPanelWidth = 500;
    static constexpr int designPanelHeight = 400;
    static constexpr float designPanelZoom = 0.7f;
    /** The height of the buttons' row above the scroll window. */
    static constexpr int buttonRowHeight = 34;

    /** What a control-panel opener hands back: the floating panel (a child of the
        network view panel, which takes ownership) and what it shows, all owned by
        the network view panel from then on; a null panel means nothing opened. */
    struct ControlPanelParts
    {
        std::unique_ptr<VBaseTitleBarPanel> panel;
        std::unique_ptr<VBaseObject> container;
        std::unique_ptr<VBaseObject> device;
    };
    /** Builds the control panel of a device at (x, y) inside `owner`. */
    using ControlPanelOpener = std::function<ControlPanelParts (VNetworkViewPanel& owner, VPhysicalDevice& device, int x, int y)>;

    VNetworkViewPanel();
    ~VNetworkViewPanel() override;

    /** Shows `display` (the scroll window owns it from now on); null detaches. */
    virtual void VsetNetworkViewDisplay (VNetworkViewDisplay* display);
    VNetworkViewDisplay* VgetNetworkViewDisplay() const noexcept { return display; }

    void VaddNetworkViewPanelListener (VNetworkViewPanelListener* listener);
    void VremoveNetworkViewPanelListener (VNetworkViewPanelListener* listener);

    /** What the refresh button does: the device-information broadcast of the running
        device services (the second line's). Until one is set, the process-wide
        second-line service broadcasts. */
    void VsetDeviceInfoRequest (std::function<void()> request)        { deviceInfoRequest = std::move (request); }
    /** The same through a second-line service found by `source`. */
    void VsetBorelineServiceSource (std::function<VBorelineService&()> source);
    /** Opens control panels; until one is installed a request opens nothing. */
    static void VsetControlPanelOpener (ControlPanelOpener opener);
    /** The opener the application installs: the control panel of a wall-panel I/O
        device (its schematic's control module, the IO module of object type 3) or
        of a processor-platform DSP device, from the module's built-in panel
        description, bound and online for the device. Parts with a null panel when the device has none or a step fails. */
    static ControlPanelParts VbuildDeviceControlPanel (VNetworkViewPanel& owner, VPhysicalDevice& device, int x, int y);

    //==============================================================================
    // VNetworkViewDisplayListener
    void VnetworkViewSelectionChanged (bool anySelected) override;
    void VopenDeviceDesignView (VPhysicalDevice* device, int x, int y) override;
    void VopenDeviceControlPanel (VPhysicalDevice* device, int x, int y) override;

    // VPanelListener
    void VpanelSaveHandler (juce::Component*) override {}
    void VpanelCloseHandler (juce::Component* panel) override;
    void VpanelActivatedHandler (juce::Component*) override {}
    void VpresetChangedHandler (int) override {}
    using VBaseTitleBarPanel::VpanelActivatedHandler;

    void buttonClicked (juce::Button* button) override;
    void resized() override;

    //==============================================================================
    // For tests
    juce::TextButton& VgetCreateProjectButton() noexcept   { return createProjectButton; }
    juce::TextButton& VgetRemoveOfflineButton() noexcept    { return removeOfflineButton; }
    juce::TextButton& VgetSyncClockButton() noexcept        { return syncClockButton; }
    juce::TextButton& VgetRemoteSearchButton() noexcept     { return remoteSearchButton; }
    juce::ImageButton& VgetRefreshButton() noexcept         { return refreshButton; }
    VEditorPanel* VgetDesignPanel (uint64_t deviceID) const;
    VBaseTitleBarPanel* VgetControlPanel (uint64_t deviceID) const;
    int VgetDesignPanelCount() const noexcept               { return (int) designPanels.size(); }
    int VgetControlPanelCount() const noexcept              { return (int) controlPanels.size(); }

private:
    bool vopenDesignPanel (const juce::String& deviceName, uint64_t deviceID, const juce::String& definitionName,
                           const juce::String& processorName, int x, int y, VSchematicContainer& container,
                           std::unique_ptr<VEditorPanel>& panelOut);
    /** The design a platform DSP device runs, built from the module list it reported;
        nothing opens while the device has reported none or the list does not load. */
    void vopenPlatformDesignView (VGrenmoorDSPPhysicalDevice& device, const VMarwenDeviceDefinition* definition,
                                  int x, int y);
    /** Deletes, after the current notification, what a closed floating panel held. */
    void vdeleteLater (std::unique_ptr<VBaseTitleBarPanel> panel, std::unique_ptr<VBaseObject> first,
                       std::unique_ptr<VBaseObject> second);

    VNetworkViewDisplay* display = nullptr;
    juce::TextButton createProjectButton, removeOfflineButton, syncClockButton, remoteSearchButton;
    juce::ImageButton refreshButton;
    juce::Array<VNetworkViewPanelListener*> viewPanelListeners;
    std::function<void()> deviceInfoRequest;

    std::map<uint64_t, std::unique_ptr<VEditorPanel>> designPanels;
    std::map<uint64_t, std::unique_ptr<VSchematicContainer>> designContainers;
    std::map<uint64_t, std::unique_ptr<VBaseTitleBarPanel>> controlPanels;
    std::map<uint64_t, std::unique_ptr<VBaseObject>> controlContainers;
    std::map<uint64_t, std::unique_ptr<VBaseObject>> controlDevices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VNetworkViewPanel)
};
