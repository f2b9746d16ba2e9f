#pragma once

#include "dante/VDanteListeners.h"
#include "devices/physical/VPhysicalDeviceListener.h"
#include "model/containers/VBaseContainer.h"
#include "model/devices/frame/VPhysicalDanteDeviceStatusListener.h"
#include "model/devices/frame/VPhysicalDeviceStatusListener.h"
#include "ui/dante/VDanteConnectionPanelListener.h"
#include "ui/widgets/VScrollWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class VDanteBase;
class VDanteConnectionDetailContainer;
class VDanteConnectionDetailDevice;
class VDanteDetailConnectionEditor;
class VDanteHorTransmitterEditor;
class VDanteOverviewEditor;
class VDanteVerReceiverEditor;
class VPhysicalDevice;
class VRotatableLabel;

/**
    The workspace panel of the Dante connection view: the device overview on the
    left (collapsible to a 20-pixel strip), and on the right the routing matrix
    with the header row of transmit channels, the receiver column and the crossing
    area, whose scrolling the header row and the receiver column follow. At the
    top right the user picks the network interface on which the PC's Dante
    services look for devices.

    It owns one device container with one device object per online Dante device
    known to the physical device manager (devices that are Dante devices of their
    own, or that carry a Dante proxy), kept in step with the manager's and the
    devices' notices; all four editors show that container. After every change the
    display order is renumbered, so that every editor shows every device.

    The interface notices arrive on the Dante processing thread and are dropped
    unless the message-manager lock can be had. Every other call runs on the
    message thread. The panel leaves every list it joined when it goes.
*/
class VDanteConnectionViewPanel : public VBaseContainer,
                                  public VDanteConnectionPanelListener,
                                  public VPhysicalDeviceListener,
                                  public VPhysicalDeviceStatusListener,
                                  public VPhysicalDanteDeviceStatusListener,
                                  public VScrollWindowListener,
                                  public VDanteCMMNetworkListener,
                                  public juce::Component,
                                  public juce::Button::Listener,
                                  public juce::ComboBox::Listener
{
public:
    static constexpr int minimisedWidth = 20;
    static constexpr int32_t deviceObjectType = 702000;

    VDanteConnectionViewPanel();
    ~VDanteConnectionViewPanel() override;

    void VdanteConnectionPanelUpdateHandler() override;

    void VphysicalDeviceAdded (VPhysicalDevice* device) override;
    void VphysicalDeviceRemoved (VPhysicalDevice* device) override;
    void VphysicalDeviceUpdated (VPhysicalDevice* device) override;
    void VphysicalDeviceOnlineChanged (VPhysicalDeviceFace* device, bool online) override;
    void VdanteOnlineChanged (VPhysicalDeviceFace* device, bool online) override;
    /** A device going without a removal notice: its object goes with it. */
    void VphysicalDeviceDeleted (VPhysicalDeviceFace* device) override;

    void VscrollWindowResized (VScrollWindow* window) override;
    void VscrollWindowScrolled (VScrollWindow* window, int x, int y) override;

    void VdanteCMMActiveInterfaceChangedHandler (const juce::String& activeInterface) override;
    void VdanteCMMInterfaceListChangedHandler (const juce::StringArray& interfaceNames) override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** Joins the Dante layer's interface notices (once); the constructor joins
        the layer that exists by then. */
    void VlistenToDante (VDanteBase& dante);

    /** Collapses the overview to a strip or restores it; nothing when unchanged. */
    void VsetMinimised (bool minimised);

    //==============================================================================
    bool VisMinimised() const noexcept                          { return minimised; }
    int VgetOverviewWidth() const noexcept                      { return overviewWidth; }
    int VgetDetailWidth() const noexcept                        { return detailWidth; }
    int VgetDetailHeight() const noexcept                       { return detailHeight; }
    VDanteConnectionDetailContainer& VgetDeviceContainer() const noexcept { return *deviceContainer; }
    VDanteOverviewEditor& VgetOverviewEditor() const noexcept   { return *overviewEditor; }
    VDanteHorTransmitterEditor& VgetTransmitterEditor() const noexcept { return *transmitterEditor; }
    VDanteVerReceiverEditor& VgetReceiverEditor() const noexcept { return *receiverEditor; }
    VDanteDetailConnectionEditor& VgetDetailEditor() const noexcept { return *detailEditor; }
    VScrollWindow& VgetOverviewWindow() const noexcept          { return *overviewWindow; }
    VScrollWindow& VgetTransmitterWindow() const noexcept       { return *transmitterWindow; }
    VScrollWindow& VgetReceiverWindow() const noexcept          { return *receiverWindow; }
    VScrollWindow& VgetDetailWindow() const noexcept            { return *detailWindow; }
    juce::Label& VgetHintLabelA() const noexcept                { return *hintLabelA; }
    juce::Label& VgetHintLabelB() const noexcept                { return *hintLabelB; }
    juce::ComboBox& VgetInterfaceChoice() const noexcept        { return *interfaceChoice; }
    juce::Button& VgetMinimizeButton() const noexcept           { return *minimizeButton; }
    juce::Button& VgetResumeButton() const noexcept             { return *resumeButton; }
    /** The device object bound to a physical device of that ID, or null. */
    VDanteConnectionDetailDevice* VfindDeviceObject (uint64_t deviceID) const;

private:
    void vcreateDeviceObject (VPhysicalDevice& device);
    /** Takes the object of the device out of the container; false when there is none. */
    bool vremoveDeviceObject (VPhysicalDevice& device);
    void vrenumber();
    void vshowHints (bool devicesShown);
    void vselectInterface (const juce::String& name);
    VDanteConnectionDetailDevice* vfindObjectOf (VPhysicalDevice& device) const;
    void vlisten (VPhysicalDevice& device);
    void vforget (VPhysicalDevice& device);
    void vstopListening (VPhysicalDevice& device);

    // In construction order: the later lie on top.
    std::unique_ptr<VDanteConnectionDetailContainer> deviceContainer;
    std::unique_ptr<VScrollWindow> overviewWindow;
    std::unique_ptr<VDanteOverviewEditor> overviewEditor;
    std::unique_ptr<juce::Label> hintLabelA;
    std::unique_ptr<juce::Label> interfaceLabel;
    std::unique_ptr<juce::Label> hintLabelB;
    std::unique_ptr<VRotatableLabel> overviewCaption;
    std::unique_ptr<juce::ComboBox> interfaceChoice;
    std::unique_ptr<VRotatableLabel> transmittersCaption;
    std::unique_ptr<VScrollWindow> transmitterWindow;
    std::unique_ptr<juce::ComponentBoundsConstrainer> transmitterConstrainer;
    std::unique_ptr<juce::ResizableBorderComponent> transmitterResizer;
    std::unique_ptr<VRotatableLabel> receiversCaption;
    std::unique_ptr<VScrollWindow> receiverWindow;
    std::unique_ptr<juce::ComponentBoundsConstrainer> receiverConstrainer;
    std::unique_ptr<juce::ResizableBorderComponent> receiverResizer;
    std::unique_ptr<VScrollWindow> detailWindow;
    std::unique_ptr<VDanteHorTransmitterEditor> transmitterEditor;
    std::unique_ptr<VDanteVerReceiverEditor> receiverEditor;
    std::unique_ptr<VDanteDetailConnectionEditor> detailEditor;
    std::unique_ptr<juce::DrawablePath> separator;
    std::unique_ptr<juce::ImageButton> minimizeButton;
    std::unique_ptr<juce::ImageButton> resumeButton;

    bool minimised = false;
    int overviewWidth = 320;
    int overviewHeight = 0;
    int transmitterHeaderHeight = 150;
    int receiverColumnWidth = 150;
    int detailWidth = 0;
    int detailHeight = 0;
    juce::String activeInterface;

    /** The devices whose status lists the panel joined; a device leaves the list
        when it is removed or deleted, so every entry is alive. */
    std::vector<VPhysicalDevice*> registrations;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteConnectionViewPanel)
};
