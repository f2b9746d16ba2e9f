#pragma once

#include "app/panels/VEditorPanel.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/devices/frame/VPhysicalDeviceStatusListener.h"
#include "project/VProjectContainer.h"
#include "ui/dialogs/VModalDialogResultListener.h"

#include <memory>

class VProjectEditor;
class VProjectTitleBar;

/**
    The workspace panel of the open project: the project editor (the system view of
    the devices and their cables) under the project title bar, with its preset
    selector and the button that takes the whole project online and back.

    Going online: the button covers the editor and starts a one-shot 200 ms step;
    the step asks whether to save unsaved changes, compiles and matches the devices
    and opens the go-online dialog (ID 1). Its OK downloads the design to the chosen
    devices, which then load in the background: the cover stays, with a progress
    bar, until every device that loads reports that it is in step. Going offline
    stops the monitoring, optionally reads the run-time values back into the
    project, stops the third-party processing and periodic reading.

    Owns its online lists, the cover and the progress bar, and (through the editor
    panel) the editor; not the project, which outlives the panel, nor the monitored
    physical devices, which tell the panel before they go. The panel leaves every
    list it joined when it is destroyed. Message thread only; `monitorLock` is
    re-entrant and guards the monitoring flag and list.
*/
class VProjectEditorPanel : public VEditorPanel,
                            public VPhysicalDeviceStatusListener,
                            public VProjectPresetContainerListener,
                            public VProject3rdPartyConfigListener,
                            public VModalDialogResultListener,
                            public juce::Timer
{
public:
    static constexpr int goOnlineDialogID = 1;
    static constexpr int preparationDelayMs = 200;
    static constexpr juce::uint32 titleColour = 0xffa0a0a0;
    static constexpr juce::uint32 coverColour = 0x99000000;
    static constexpr juce::uint32 coverTextColour = 0xff33ff33;

    VProjectEditorPanel();
    ~VProjectEditorPanel() override;

    //==============================================================================
    // Online sequence

    /** Switches between design mode and online mode; `askToSave` asks whether the
        run-time values go into the project when leaving online mode. */
    void vgoOnline (bool online, bool askToSave);
    void VgoOffline()                                   { vgoOnline (false, true); }
    bool VisOnline() const noexcept                     { return online; }
    bool VisMonitoring() const noexcept                 { return monitoring; }
    /** Recalls a preset on the online devices, or in the design. */
    bool VrecallPreset (int presetIndex);

    void VshowCover (bool show);
    bool VisCoverShown() const                          { return coverLabel.getParentComponent() == this; }
    double VgetProgress() const noexcept                { return progress; }
    const juce::Label& VgetCoverLabel() const noexcept  { return coverLabel; }
    juce::ProgressBar& VgetProgressBar() noexcept       { return *progressBar; }

    void vstartMonitorDevieList();
    void vstopMonitorDevieList();
    void vclearDeviceMonitorList();
    bool vcheckMonitoredDeviceReady();
    /** The devices that load now (a copy). */
    juce::Array<VPhysicalDeviceFace*> VgetMonitoredDevices() const;

    /** Runs once per going-online, 200 ms after it started. */
    bool VprepareOnlineLoad();
    bool VleaveOnlineMode (bool saveValues, int& status, juce::String& errorText);

    /** Shows the tile or the tile-resume button as the children stand. */
    void VrefreshTileButtons();

    /** The project editor shown, or null. */
    VProjectEditor* VgetProjectEditor() const;
    VProjectTitleBar* VgetProjectTitleBar() const;

    //==============================================================================
    // Panel operations

    /** 4 tiles, 5 resumes from tiling, 12 goes online or offline; the rest go to
        the editor panel. */
    void VtitleButtonActionHandler (int buttonId) override;
    /** The preset selector: items 1 to 200 stand for presets 0 to 199, 201 for none. */
    void VtitleComboBoxActionHandler (int itemId) override;
    void VsetEditor (VBaseEditor* editor) override;
    /** The editor panel's, with the project title bar's own colour in both states. */
    void VsetOnlineState (int online, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord) override;
    /** The project changed: the title bar shows its save button. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void VpanelCloseHandler (juce::Component* panel) override;

    void VeditContainerRequest (uint16_t componentID, uint16_t variant, VComponent* container, int flag) override;
    void VeditDSPParameterRequest (uint16_t componentID, VDSPModuleComponent* module) override;
    void VeditAWDSPParameterRequest (uint16_t componentID, VAWDSPModuleComponent* module) override;
    void VeditSimpleDSPDeviceParameterRequest (uint16_t componentID, VBaseDevice* device, const juce::String& title,
                                               VComponent* module) override;
    void VeditDSPMicPreParameterRequest (uint16_t componentID, const juce::String& panelName, VComponent* first,
                                         VComponent* second, VComponent* third) override;
    void VeditCTLParameterRequest (uint16_t componentID, VCTLModuleComponent* module) override;
    void VeditDeviceControlContainerRequest (uint16_t componentID, VBaseDevice* device) override;

    //==============================================================================
    // Reports

    void VphysicalDeviceSyncStateChanged (VPhysicalDeviceFace* device, int32_t state) override;
    void VphysicalDeviceFlagsChanged (VPhysicalDeviceFace* device) override;
    void VphysicalDeviceDeleted (VPhysicalDeviceFace* device) override;
    void VprojectPresetChanged (VProjectPresetContainer* container) override;
    void VthirdPartyConfigChanged() override;
    void VmodalDialogResultCallback (int dialogID, int result) override;
    /** The one-shot preparation step. */
    void timerCallback() override;

    void resized() override;

protected:
    /** The project's compile-and-match step, through the editor; tests replace it. */
    virtual bool vprepareProject (juce::String& errorText, int& status);
    /** The project's download, through the editor; tests replace it. */
    virtual bool vdownloadProject (juce::Array<VPhysicalDeviceFace*>& devices, juce::String& errorText);

private:
    VProjectContainer* projectOfEditor() const;
    void finishLoading();
    /** Every monitored device has finished and some of their loads failed: the
        project goes back to design mode, naming them. False while any still loads
        or when none failed. */
    bool vendFailedLoading();
    void updateProgress();
    void refillPresetList();
    void setSidePanelsOnline (bool isOnline);

    juce::CriticalSection monitorLock;
    bool online = false;
    bool monitoring = false;
    juce::Label coverLabel;
    juce::Array<VPhysicalDeviceFace*> monitoredDevices;
    double progress = 0.0;
    std::unique_ptr<juce::ProgressBar> progressBar;

    // What the preparation fills, the go-online dialog shows and the download reads.
    juce::Array<VBaseDevice*> onlineList1;
    juce::StringArray onlineList2;
    juce::Array<bool> onlineList3;
    juce::StringArray onlineList4;
    juce::Array<bool> onlineList5, onlineList6;
    juce::Array<int> onlineList7;
    juce::Array<bool> onlineList8, onlineList9;
    juce::String onlineText;
    bool onlineFlag = false;
    juce::uint8 skipDanteConfiguration = 0;

    VProjectContainer* listenedProject = nullptr;
    VProjectPresetContainer* listenedPresets = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProjectEditorPanel)
};
