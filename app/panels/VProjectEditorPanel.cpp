/*
 * Switches the project between design and online mode, watches devices while they load, and
 * recalls presets. Going online runs in stages: vgoOnline starts a timer, VprepareOnlineLoad
 * compiles the project and launches a dialog, and VmodalDialogResultCallback downloads and starts
 * monitoring. Device callbacks then lead to finishLoading, or to vendFailedLoading, which asks for
 * design mode again. The stages share online, monitoring and monitoredDevices, the list being
 * guarded by monitorLock. Monitoring has to stop before the list is cleared, because the list
 * records which devices hold this panel as a listener.
 */
#include "app/panels/VProjectEditorPanel.h"

#include "app/panels/VComponentSelectionPanel.h"
#include "app/panels/VObjectPropertyPanel.h"
#include "core/VLog.h"
#include "core/VPromptService.h"
#include "devices/thirdparty/V3rdPartyService.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/values/VDSPServices.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VConsoleGoOnlineDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/editors/VProjectEditor.h"
#include "ui/widgets/VProjectTitleBar.h"

namespace
{
// Numbers into two separate tables, captions and messages. That is why 85 can stand for both
// pleaseSelectCaption and stillLoadingMessage.
enum ProjectPanelText
{
    coverCaption = 275,
    goOnlineDialogCaption = 174,
    pleaseSelectCaption = 85,
    saveCaption = 937,
    discardCaption = 938,
    cancelCaption = 80,
    saveBeforeLoadingMessage = 469,
    onlineFailedMessage = 8,
    offlineFailedMessage = 9,
    noProjectMessage = 14,
    stillLoadingMessage = 85,
    presetAppliedOnlineMessage = 95,
    presetAppliedDesignMessage = 96,
    presetFailedOnlineMessage = 97,
    presetFailedDesignMessage = 98,
    offlineWhileLoadingMessage = 168,
    loadToDeviceFailedMessage = 67,
    saveRuntimeValuesMessage = 173
};

// The sync state a device's proxy must report to count as loaded.
constexpr int readyState = 1;
constexpr int failedStatus = 2;
// Preset index of the "Select Preset" entry, one past the highest index that is recalled.
constexpr int noPresetIndex = 200;

void logProjectPanel (const juce::String& text)
{
    VUtility::VlogMessageString (1, "VProjectEditorPanel::" + text);
}

// Null for a null device, for one that is not a VPhysicalDevice, and for one without a proxy. The
// readiness checks count all but the null device as not ready.
VDeviceProxy* proxyOfDevice (VPhysicalDeviceFace* device)
{
    auto* physical = dynamic_cast<VPhysicalDevice*> (device);
    return physical != nullptr ? physical->VgetDeviceProxy() : nullptr;
}
} // namespace

//==============================================================================
VProjectEditorPanel::VProjectEditorPanel()
    : VEditorPanel (nullptr, projectTitleBar)
{
    if (auto* bar = VgetProjectTitleBar())
    {
        bar->VsetOnlineMode (false);
        bar->VsetBackgroundColour (juce::Colour (titleColour));
    }

    coverLabel.setText (VUtility::VgetCaptionText (coverCaption), juce::dontSendNotification);
    coverLabel.setJustificationType (juce::Justification::centred);
    coverLabel.setFont (juce::Font (18.0f));
    coverLabel.setColour (juce::Label::backgroundColourId, juce::Colour (coverColour));
    coverLabel.setColour (juce::Label::textColourId, juce::Colour (coverTextColour));
    // The bar keeps a reference to progress, so assigning that member is enough to move it. Bar
    // and label become children only when VshowCover shows them.
    progressBar = std::make_unique<juce::ProgressBar> (progress);
    progressBar->setPercentageDisplay (true);

    const juce::ScopedLock sl (monitorLock);
    monitoring = false;
    monitoredDevices.clear();
}

VProjectEditorPanel::~VProjectEditorPanel()
{
    // The timer and the dialog registration go first, so neither can call into a panel that is
    // half destroyed.
    stopTimer();
    VremoveModalDialogResultListener (this);
    {
        // Devices still loading must not report to a deleted panel. The panel is
        // registered with them only while it monitors them.
        const juce::ScopedLock sl (monitorLock);
        if (monitoring)
            for (auto* device : monitoredDevices)
                if (device != nullptr)
                    device->VremoveDeviceStatusListener (this);
        monitoredDevices.clear();
        monitoring = false;
    }
    // Undoes the registrations VsetEditor made, on the objects it remembered.
    if (listenedPresets != nullptr)
        listenedPresets->VremovePresetListener (this);
    if (listenedProject != nullptr)
        listenedProject->VremoveThirdPartyConfigListener (this);
    removeChildComponent (&coverLabel);
    removeChildComponent (progressBar.get());
}

//==============================================================================
VProjectEditor* VProjectEditorPanel::VgetProjectEditor() const
{
    // Null without an editor or with one of another class, so callers test the result.
    return dynamic_cast<VProjectEditor*> (VgetEditor());
}

VProjectTitleBar* VProjectEditorPanel::VgetProjectTitleBar() const
{
    return dynamic_cast<VProjectTitleBar*> (VgetTitleBar());
}

VProjectContainer* VProjectEditorPanel::projectOfEditor() const
{
    auto* projectEditor = VgetProjectEditor();
    return projectEditor != nullptr ? projectEditor->VgetProjectContainer() : nullptr;
}

juce::Array<VPhysicalDeviceFace*> VProjectEditorPanel::VgetMonitoredDevices() const
{
    // The copy is made under the lock, so the caller can walk it while device callbacks change the
    // member.
    const juce::ScopedLock sl (monitorLock);
    return monitoredDevices;
}

//==============================================================================
// Online and design mode

void VProjectEditorPanel::vgoOnline (bool goOnline, bool askToSave)
{
    // Asking for the current mode does nothing, so a failure path may request design mode without
    // checking first. In the other cases newState collects the outcome and is applied at the end,
    // only if it differs.
    if (goOnline == online)
    {
        logProjectPanel ("vgoOnline: Already in the same mode. Abort! Mode is :" + juce::String (online ? "Online" : "Offline"));
        return;
    }
    auto* bar = VgetProjectTitleBar();
    if (bar == nullptr)
        return;

    bool newState = online;
    if (goOnline)
    {
        // Devices of an earlier load are still being watched: the user is told, monitoring ends
        // and the mode stays as it is.
        if (monitoring)
        {
            VshowWarningOkCancelBox (VUtility::VgetMessageText (stillLoadingMessage));
            vstopMonitorDevieList();
            return;
        }
        // Preparation runs later, from timerCallback, when this call has already switched the
        // title bar and put up the cover. The panel therefore counts as online while the project
        // is compiled and the dialog is open.
        startTimer (preparationDelayMs);
        newState = true;
    }
    else
    {
        bool saveValues = false;
        // A preparation still pending, or a go-online dialog still open, never
        // starts a download once the project is back in design mode.
        stopTimer();
        VremoveModalDialogResultListener (this);
        if (monitoring)
        {
            // Must come before vclearDeviceMonitorList below, which refuses to work while
            // monitoring. The save question is skipped in this case and saveValues stays false.
            vstopMonitorDevieList();
        }
        else if (askToSave)
        {
            const int answer = VPromptService::get().VshowAlert (
                VPromptService::Icon::question, VUtility::VgetCaptionText (pleaseSelectCaption),
                VUtility::VgetMessageText (saveRuntimeValuesMessage),
                { VUtility::VgetCaptionText (saveCaption), VUtility::VgetCaptionText (discardCaption),
                  VUtility::VgetCaptionText (cancelCaption) });
            // The answer is the position in the button list: 0 saves, 1 discards, and anything
            // else returns with the mode unchanged.
            if (answer == 0)
                saveValues = true;
            else if (answer != 1)
                return;
        }
        vclearDeviceMonitorList();

        int status = 0;
        juce::String errorText;
        if (VleaveOnlineMode (saveValues, status, errorText))
            newState = false;
        else
            VshowWarningOkCancelBox (VUtility::VgetMessageText (offlineFailedMessage) + errorText);

        // Counterpart of the enabling in vcheckMonitoredDeviceReady; without a manager there is no
        // periodic read to stop.
        if (auto* manager = VDSPProxyManager::VfindInstance())
            manager->VsetPeriodicReadEnabled (false);
        if (auto* rawCommands = dynamic_cast<V3rdPartyService*> (VDSPServices::VgetThirdPartyService()))
            rawCommands->VcloseAllTCPConnections();
        VshowCover (false);
    }

    if (newState == online)
        return;
    online = newState;
    bar->VsetOnlineMode (online);
    // The qualified name runs the base version directly, past any override.
    VBaseTitleBarPanel::VpanelActivatedHandler ((VBaseTitleBarPanel*) nullptr);
    // Only the way back is handled here. The online state is set in VmodalDialogResultCallback,
    // once the dialog has been confirmed.
    if (! online)
        VsetOnlineState (0, 0, nullptr);
    setSidePanelsOnline (online);
    bar->VsetBackgroundColour (juce::Colour (titleColour));
    bar->repaint();
    if (online)
        VshowCover (true);
}

void VProjectEditorPanel::setSidePanelsOnline (bool isOnline)
{
    // Asking for the existing instance keeps a mode change from creating a side panel that was
    // never needed.
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
        palette->VsetOnlineMode (isOnline ? 1 : 0);
    if (auto* properties = VObjectPropertyPanel::VgetExistingInstance())
        properties->VsetOnlineMode (isOnline ? 1 : 0);
}

// The colour is set after the base call, so the title bar ends with titleColour whatever the base
// does to it.
void VProjectEditorPanel::VsetOnlineState (int onlineState, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord)
{
    VEditorPanel::VsetOnlineState (onlineState, deviceKey, deviceRecord);
    if (auto* bar = VgetTitleBar())
        bar->VsetBackgroundColour (juce::Colour (titleColour));
}

void VProjectEditorPanel::VshowCover (bool show)
{
    if (show)
    {
        coverLabel.setVisible (true);
        if (coverLabel.getParentComponent() != this)
            addAndMakeVisible (coverLabel);
        // Starts each load at zero, so the bar does not open with the value the previous one ended
        // on.
        progress = 0.0;
        progressBar->setVisible (true);
        // Added after the label so that it lies in front: resized places the two so that they
        // overlap by a few pixels.
        if (progressBar->getParentComponent() != this)
            addAndMakeVisible (*progressBar);
        resized();
    }
    else
    {
        // Only detaches the two; they stay alive for the next load. Removing a component that is
        // not a child does nothing, so hiding twice is allowed.
        removeChildComponent (&coverLabel);
        removeChildComponent (progressBar.get());
    }
}

void VProjectEditorPanel::timerCallback()
{
    // A juce timer repeats until stopped, and the preparation must run once per request.
    stopTimer();
    if (! VprepareOnlineLoad())
        vgoOnline (false, false);
}

bool VProjectEditorPanel::vprepareProject (juce::String& errorText, int& status)
{
    auto* projectEditor = VgetProjectEditor();
    if (projectEditor == nullptr)
        return false;
    // The results go into members because they are needed after this call returns: the dialog
    // takes some of the lists, and vdownloadProject reads some once the dialog is closed.
    return projectEditor->VcompileProjectForOnline (onlineList1, onlineList2, onlineList3, onlineList4, onlineList5,
                                                    onlineList6, onlineList7, onlineList8, onlineList9, onlineText,
                                                    onlineFlag, errorText, status);
}

bool VProjectEditorPanel::vdownloadProject (juce::Array<VPhysicalDeviceFace*>& devices, juce::String& errorText)
{
    auto* projectEditor = VgetProjectEditor();
    if (projectEditor == nullptr)
        return false;
    return projectEditor->VdownloadProjectToDevices (devices, onlineList1, onlineList5, onlineList6, onlineList7,
                                                     onlineList8, skipDanteConfiguration != 0, errorText);
}

// Returns true once the dialog is launched, not when anything is loaded. On false the caller,
// timerCallback, asks for design mode.
bool VProjectEditorPanel::VprepareOnlineLoad()
{
    auto* projectEditor = VgetProjectEditor();
    if (projectEditor == nullptr)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (noProjectMessage));
        return false;
    }

    // A modified project goes online only if the user agrees to save it; the saving itself is left
    // to the panel's listeners.
    if (projectEditor->VisProjectModified())
    {
        if (! VshowYesCancelQuestionBox (VUtility::VgetMessageText (saveBeforeLoadingMessage)))
            return false;
        vcallPanelListeners ([this] (VPanelListener& l) { l.VpanelSaveHandler (this); });
    }

    // The lists outlive one attempt, so entries of an earlier one must go before the project is
    // compiled again.
    onlineList1.clear();
    onlineList2.clear();
    onlineList3.clear();
    onlineList4.clear();
    onlineList5.clear();
    onlineList6.clear();
    onlineList7.clear();
    onlineList8.clear();
    onlineList9.clear();
    onlineText.clear();
    onlineFlag = false;

    juce::String errorText;
    int status = 0;
    // Both conditions are needed to stop: false with status 2 ends here, while false with any
    // other status still opens the dialog.
    if (! vprepareProject (errorText, status) && status == failedStatus)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (onlineFailedMessage) + errorText);
        return false;
    }

    // Registered before the launch, so that the result cannot arrive unheard. The callback, a
    // return to design mode and the destructor each remove the registration.
    VaddModalDialogResultListener (this);
    auto* dialog = VConsoleGoOnlineDialog::VgetInstance();
    // The dialog is a shared instance, so it is given this project's lists before it is shown.
    VConsoleGoOnlineDialog::VsetDeviceList (onlineList2, onlineList3, onlineList4, onlineList5, onlineList6, onlineList8,
                                            skipDanteConfiguration, onlineList9, onlineText, onlineFlag, onlineList7);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (goOnlineDialogCaption), true, false, goOnlineDialogID);
    return true;
}

void VProjectEditorPanel::VmodalDialogResultCallback (int dialogID, int result)
{
    VremoveModalDialogResultListener (this);
    if (dialogID != goOnlineDialogID)
        return;

    // Methods called below take the same lock again, which works because a juce CriticalSection
    // can be re-entered by the thread that holds it.
    const juce::ScopedLock sl (monitorLock);
    vclearDeviceMonitorList();
    if (result == VConsoleGoOnlineDialog::cancelResult)
    {
        vgoOnline (false, false);
        return;
    }
    if (projectOfEditor() == nullptr)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (noProjectMessage));
        vgoOnline (false, false);
        return;
    }

    // Set before the download and only after the dialog was confirmed; the failure path below asks
    // vgoOnline to take it back.
    VsetOnlineState (1, 0, nullptr);
    juce::String errorText;
    juce::Array<VPhysicalDeviceFace*> loading;
    if (! vdownloadProject (loading, errorText))
    {
        VshowWarningOkCancelBox (errorText);
        vgoOnline (false, false);
        return;
    }
    // Must precede vstartMonitorDevieList, which registers the panel with the devices found in
    // this list.
    monitoredDevices = loading;

    VrequestControlValues();
    vstartMonitorDevieList();
    // Checked once straight away, since devices that are ready already may send no further change.
    // With no devices to load, the failure check answers false, the readiness check true, and
    // loading finishes here.
    if (! vendFailedLoading() && vcheckMonitoredDeviceReady())
        finishLoading();
}

void VProjectEditorPanel::finishLoading()
{
    // Stop, then clear: in the other order the clearing would be refused and the list would
    // remain. The project stays online; only the loading phase ends.
    vstopMonitorDevieList();
    vclearDeviceMonitorList();
    VshowCover (false);
    if (auto* bar = VgetProjectTitleBar())
        bar->VselectNoPreset();
}

// Stops third-party processing in either case. Without saving, that is enough for true; with
// saving, the result of VprepareOnlineDevices decides. A missing project gives false with
// failedStatus, and its message is appended to errorText.
bool VProjectEditorPanel::VleaveOnlineMode (bool saveValues, int& status, juce::String& errorText)
{
    auto* projectEditor = VgetProjectEditor();
    if (projectEditor == nullptr || projectEditor->VgetProjectContainer() == nullptr)
    {
        errorText << VUtility::VgetMessageText (noProjectMessage);
        status = failedStatus;
        return false;
    }
    projectEditor->VstopThirdPartyProcessing (status, errorText);
    if (! saveValues)
        return true;
    return projectEditor->VprepareOnlineDevices (true, status, errorText);
}

//==============================================================================
// Monitoring the loading devices

void VProjectEditorPanel::vstartMonitorDevieList()
{
    // A second start would add the panel to the devices again, so it is refused.
    if (monitoring)
    {
        logProjectPanel ("vstartMonitorDevieList: Monitoring already started! Error!");
        return;
    }
    const juce::ScopedLock sl (monitorLock);
    // Set before the registration, because VphysicalDeviceSyncStateChanged ignores changes while
    // this is false.
    monitoring = true;
    for (auto* device : monitoredDevices)
        if (device != nullptr)
            device->VaddDeviceStatusListener (this);
}

void VProjectEditorPanel::vstopMonitorDevieList()
{
    if (! monitoring)
    {
        logProjectPanel ("vstopMonitorDevieList: Monitoring NOT started! Error!");
        return;
    }
    {
        // Walks the same list that vstartMonitorDevieList registered with. The list keeps its
        // entries; clearing it is a separate step.
        const juce::ScopedLock sl (monitorLock);
        for (auto* device : monitoredDevices)
            if (device != nullptr)
                device->VremoveDeviceStatusListener (this);
        monitoring = false;
    }
    VshowCover (false);
}

void VProjectEditorPanel::vclearDeviceMonitorList()
{
    // Clearing now would lose the only record of the devices to unregister from, and they would go
    // on calling this panel.
    if (monitoring)
    {
        logProjectPanel ("vclearDeviceMonitorList: Monitoring in progress! Cannot clear list! Error!");
        return;
    }
    const juce::ScopedLock sl (monitorLock);
    monitoredDevices.clear();
}

bool VProjectEditorPanel::vcheckMonitoredDeviceReady()
{
    // Without monitoring the answer is true, so callers test monitoring first; otherwise
    // finishLoading would run with nothing loading.
    if (! monitoring)
    {
        logProjectPanel ("vcheckMonitoredDeviceReady: Monitoring NOT started! Error!");
        return true;
    }
    {
        const juce::ScopedLock sl (monitorLock);
        // A single device that is not ready, or has no proxy, decides the answer; null entries do
        // not count.
        for (auto* device : monitoredDevices)
        {
            if (device == nullptr)
                continue;
            auto* proxy = proxyOfDevice (device);
            if (proxy == nullptr || proxy->VgetSyncState() != readyState)
                return false;
        }
    }

    // More than a query: once all devices are ready it unmutes the Dante transmit channels and
    // turns on periodic reading. Callers therefore go on to finishLoading, which ends monitoring
    // and keeps this from running on each later change. The unmute result is not passed on.
    if (auto* projectEditor = VgetProjectEditor())
    {
        int status = 0;
        juce::String errorText;
        projectEditor->VunmuteDanteTransmitChannels (status, errorText);
    }
    // The period comes from DSP_3RD_PARTY_PERIODIC_READ (5 s when 0 or less).
    VDSPProxyManager::VgetInstance()->VsetPeriodicReadEnabled (true);
    return true;
}

void VProjectEditorPanel::VphysicalDeviceSyncStateChanged (VPhysicalDeviceFace*, int32_t)
{
    // The failure check comes first: if it returns true it has already ended monitoring and asked
    // for design mode, and the rest is skipped.
    if (monitoring && ! vendFailedLoading() && vcheckMonitoredDeviceReady())
        finishLoading();
}

void VProjectEditorPanel::VphysicalDeviceFlagsChanged (VPhysicalDeviceFace*)
{
    updateProgress();
    // A failed load leaves the device's state as it was; its end is heard here.
    vendFailedLoading();
}

// Reports failures only when each device has either failed or become ready, so the user gets one
// message for all. With A ready, B failed and C still loading it returns false; when C becomes
// ready, the next call lists B and ends the load. False also covers the case where all succeeded.
bool VProjectEditorPanel::vendFailedLoading()
{
    if (! monitoring)
        return false;
    juce::String errorText;
    {
        const juce::ScopedLock sl (monitorLock);
        for (auto* device : monitoredDevices)
        {
            if (device == nullptr)
                continue;
            auto* physical = dynamic_cast<VPhysicalDevice*> (device);
            // Tested before the sync state, because a failed device would otherwise look like one
            // still loading and the wait would not end.
            if (physical != nullptr && physical->VhasDesignLoadFailed())
            {
                errorText << VUtility::VgetMessageText (loadToDeviceFailedMessage) << device->VgetDeviceName() << "\n";
                continue;
            }
            auto* proxy = proxyOfDevice (device);
            // Still loading: the text gathered so far is dropped and built anew on the next call.
            if (proxy == nullptr || proxy->VgetSyncState() != readyState)
                return false;
        }
    }
    if (errorText.isEmpty())
        return false;
    // Monitoring ends before the warning, whose wait would hear of the devices again.
    vstopMonitorDevieList();
    VshowWarningOkCancelBox (errorText);
    // Passes false for askToSave, so no question about saving values follows the warning.
    vgoOnline (false, false);
    return true;
}

void VProjectEditorPanel::updateProgress()
{
    const juce::ScopedLock sl (monitorLock);
    // Nothing is loading: the bar keeps what it shows rather than 0 of 0.
    if (monitoredDevices.isEmpty())
        return;
    double sum = 0.0;
    for (auto* device : monitoredDevices)
    {
        // A device without a proxy or without progress adds nothing but still counts in the
        // division below.
        auto* proxy = proxyOfDevice (device);
        if (proxy == nullptr)
            continue;
        juce::String text;
        double fraction = 0.0;
        if (! proxy->VgetProgress (text, fraction))
            continue;
        // A loading device with a text adds its fraction, limited to 0 to 1; otherwise the device
        // counts as done. One done, one at 0.5, one reporting 1.2 and one without a proxy give (1
        // + 0.5 + 1 + 0) / 4 = 0.625.
        sum += (proxy->VisLoading() && text.isNotEmpty()) ? juce::jlimit (0.0, 1.0, fraction) : 1.0;
    }
    progress = sum / (double) monitoredDevices.size();
}

void VProjectEditorPanel::VphysicalDeviceDeleted (VPhysicalDeviceFace* device)
{
    bool wasMonitored = false;
    {
        const juce::ScopedLock sl (monitorLock);
        device->VremoveDeviceStatusListener (this);
        // Read before the removal, which would make the answer false. Removing all instances
        // leaves no pointer to the deleted device in the list.
        wasMonitored = monitoredDevices.contains (device);
        monitoredDevices.removeAllInstancesOf (device);
    }
    // The device that went may have been the last one the loading waited for.
    if (wasMonitored && monitoring && ! vendFailedLoading() && vcheckMonitoredDeviceReady())
        finishLoading();
}

//==============================================================================
// Presets

bool VProjectEditorPanel::VrecallPreset (int presetIndex)
{
    // Recalls without a message and without recording the last preset, unlike the title bar's path
    // below.
    auto* projectEditor = VgetProjectEditor();
    return projectEditor != nullptr && projectEditor->VgetProjectContainer() != nullptr
           && projectEditor->VrecallPresetOnDevices (online, presetIndex);
}

void VProjectEditorPanel::VtitleComboBoxActionHandler (int itemId)
{
    if (itemId <= 0)
        return;
    // Item ids start at 1 and presets at 0: item 1 is preset 0, item 201 becomes 200, the "Select
    // Preset" entry, and item 202 is rejected below.
    const auto presetIndex = (uint16_t) (itemId - 1);
    if (presetIndex > noPresetIndex)
    {
        logProjectPanel ("VtitleComboBoxActionHandler: Invalid presetID :" + juce::String (presetIndex));
        return;
    }
    auto* projectEditor = VgetProjectEditor();
    auto* presets = projectEditor != nullptr ? projectEditor->VgetProjectPresets() : nullptr;
    if (presets == nullptr)
        return;

    if (presetIndex == noPresetIndex)
    {
        // "Select Preset" recalls nothing and changes no stored preset: it only
        // clears the marks.
        VshowPresetMembership (VProjectPresetContainer::noPreset);
        return;
    }

    // A failed recall returns before the last preset and the marks change, so both still describe
    // the earlier preset.
    if (! projectEditor->VrecallPresetOnDevices (online, presetIndex))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (online ? presetFailedOnlineMessage : presetFailedDesignMessage));
        return;
    }
    // Each mode remembers its own last preset; refillPresetList and VsetEditor read the offline
    // one.
    if (online)
        presets->VsetLastOnlinePreset (presetIndex);
    else
        presets->VsetLastOfflinePreset (presetIndex);
    VshowPresetMembership (presetIndex);
    VshowInformationMessageBox (VUtility::VgetMessageText (online ? presetAppliedOnlineMessage : presetAppliedDesignMessage));
}

void VProjectEditorPanel::refillPresetList()
{
    auto* bar = VgetProjectTitleBar();
    auto* projectEditor = VgetProjectEditor();
    auto* presets = projectEditor != nullptr ? projectEditor->VgetProjectPresets() : nullptr;
    if (bar == nullptr || presets == nullptr)
        return;
    juce::StringArray names;
    std::vector<const juce::String*> pointers ((size_t) VProjectTitleBar::numPresets, nullptr);
    // Undefined presets get an empty name rather than being left out, so that position and preset
    // number stay equal.
    for (int number = 0; number < VProjectTitleBar::numPresets; ++number)
        names.add (presets->VisPresetDefined (number) ? presets->VgetPresetName (number) : juce::String());
    // A second loop is needed because adding to names can move its strings. The pointers are taken
    // once the array is complete and hold only until this method returns.
    for (int number = 0; number < VProjectTitleBar::numPresets; ++number)
        pointers[(size_t) number] = &names.getReference (number);
    bar->VsetPresetList (pointers.data(), presets->VgetLastOfflinePreset());
}

void VProjectEditorPanel::VprojectPresetChanged (VProjectPresetContainer*)
{
    refillPresetList();
}

void VProjectEditorPanel::VthirdPartyConfigChanged()
{
    VupdatePresetIndicators();
}

//==============================================================================
// Editor and layout

void VProjectEditorPanel::VsetEditor (VBaseEditor* newEditor)
{
    if (VgetContent() == nullptr || newEditor == nullptr)
        return;
    // Comes first because projectOfEditor below reads the editor that this call installs.
    VEditorPanel::VsetEditor (newEditor);

    if (auto* bar = VgetProjectTitleBar())
    {
        bar->VshowButton (VTitleBar::saveButtonID);
        bar->resized();
    }

    auto* project = projectOfEditor();
    auto* presets = project != nullptr ? project->VgetPresetContainer() : nullptr;
    if (presets == nullptr)
        return;
    // The registration moves only when the project differs, so a new editor on the same project
    // does not add the panel twice.
    if (listenedProject != project)
    {
        if (listenedProject != nullptr)
            listenedProject->VremoveThirdPartyConfigListener (this);
        listenedProject = project;
        project->VaddThirdPartyConfigListener (this);
    }
    if (listenedPresets != presets)
    {
        if (listenedPresets != nullptr)
            listenedPresets->VremovePresetListener (this);
        listenedPresets = presets;
        presets->VaddPresetListener (this);
    }
    // The listener hears only later changes, so the list and the marks are brought up to date once
    // here.
    refillPresetList();
    if (auto* shown = VgetEditor())
    {
        shown->VshowPresetMembership (presets->VgetLastOfflinePreset());
        shown->VupdatePresetIndicators();
    }
}

void VProjectEditorPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The sender is not examined: any change message brings up the save button, and resized lets
    // the bar place it.
    if (auto* bar = VgetTitleBar())
    {
        bar->VshowButton (VTitleBar::saveButtonID);
        bar->resized();
    }
}

void VProjectEditorPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // At 800 by 600 the editor is fitted to 796 by 568, the cover takes y 33 to 600, and the
    // progress bar is 796 wide at y 30.
    if (auto* projectEditor = VgetProjectEditor())
        projectEditor->VfitContainerToChildren (w - 4, h - 32);
    VEditorPanel::resized();
    coverLabel.setBounds (0, 33, w, h - 33);
    progressBar->setBounds (2, 30, w - 4, 15);
}

//==============================================================================
// Title bar and child panels

void VProjectEditorPanel::VtitleButtonActionHandler (int buttonId)
{
    switch (buttonId)
    {
        case VTitleBar::tileButtonID:
            if (tileChildren)
                return;
            // The flag changes before the buttons are refreshed, because VrefreshTileButtons
            // chooses between them by it.
            tileChildren = true;
            VtileChildPanels();
            VrefreshTileButtons();
            return;
        case VTitleBar::tileResumeButtonID:
            if (! tileChildren)
                return;
            tileChildren = false;
            VuntileChildPanels();
            VrefreshTileButtons();
            return;
        case VTitleBar::onlineButtonID:
            // Leaving during a load asks this question instead of the one about saving, which
            // vgoOnline skips while monitoring.
            if (online && monitoring && ! VshowYesNoQuestionBox (VUtility::VgetMessageText (offlineWhileLoadingMessage)))
                return;
            vgoOnline (! online, true);
            return;
        default:
            VEditorPanel::VtitleButtonActionHandler (buttonId);
            return;
    }
}

void VProjectEditorPanel::VrefreshTileButtons()
{
    auto* bar = VgetTitleBar();
    if (bar == nullptr)
        return;
    // While tiled, only the resume button is offered, whatever the number of children.
    if (tileChildren)
    {
        bar->VhideButton (VTitleBar::tileButtonID);
        bar->VshowButton (VTitleBar::tileResumeButtonID);
        return;
    }
    bar->VhideButton (VTitleBar::tileResumeButtonID);
    bool anyMaximised = false;
    for (auto* child : vgetAllChildPanels())
        anyMaximised = anyMaximised || child->VisMaximised();
    // Tiling is offered for two to four open children with none maximised: three plain ones show
    // the button, while one, five, or three with one maximised hide it.
    if (openChildCount >= 2 && openChildCount <= 4 && ! anyMaximised)
        bar->VshowButton (VTitleBar::tileButtonID);
    else
        bar->VhideButton (VTitleBar::tileButtonID);
}

void VProjectEditorPanel::VpanelCloseHandler (juce::Component* panel)
{
    // The base handles the closing first, so the refresh judges the children that remain.
    VEditorPanel::VpanelCloseHandler (panel);
    VrefreshTileButtons();
}

void VProjectEditorPanel::VeditContainerRequest (uint16_t componentID, uint16_t variant, VComponent* container, int flag)
{
    // The base acts first and the tile buttons are refreshed from what it leaves; the edit
    // requests below keep the same order.
    VEditorPanel::VeditContainerRequest (componentID, variant, container, flag);
    VrefreshTileButtons();
}

void VProjectEditorPanel::VeditDSPParameterRequest (uint16_t componentID, VDSPModuleComponent* module)
{
    VEditorPanel::VeditDSPParameterRequest (componentID, module);
    VrefreshTileButtons();
}

void VProjectEditorPanel::VeditAWDSPParameterRequest (uint16_t componentID, VAWDSPModuleComponent* module)
{
    VEditorPanel::VeditAWDSPParameterRequest (componentID, module);
    VrefreshTileButtons();
}

void VProjectEditorPanel::VeditSimpleDSPDeviceParameterRequest (uint16_t componentID, VBaseDevice* device,
                                                                const juce::String& title, VComponent* module)
{
    VEditorPanel::VeditSimpleDSPDeviceParameterRequest (componentID, device, title, module);
    VrefreshTileButtons();
}

void VProjectEditorPanel::VeditDSPMicPreParameterRequest (uint16_t componentID, const juce::String& panelName,
                                                          VComponent* first, VComponent* second, VComponent* third)
{
    VEditorPanel::VeditDSPMicPreParameterRequest (componentID, panelName, first, second, third);
    VrefreshTileButtons();
}

void VProjectEditorPanel::VeditCTLParameterRequest (uint16_t componentID, VCTLModuleComponent* module)
{
    VEditorPanel::VeditCTLParameterRequest (componentID, module);
    VrefreshTileButtons();
}

void VProjectEditorPanel::VeditDeviceControlContainerRequest (uint16_t componentID, VBaseDevice* device)
{
    VEditorPanel::VeditDeviceControlContainerRequest (componentID, device);
    // Runs whether or not the base opened a panel: the refresh works from the current children
    // alone, so an extra call leaves the same buttons.
    VrefreshTileButtons();
}
