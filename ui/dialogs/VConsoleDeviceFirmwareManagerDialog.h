#pragma once

#include "core/VDeviceFirmwareInfo.h"
#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "updates/VURLFileLoader.h"

#include <memory>
#include <vector>

class VScrollWindow;

/**
    The firmware manager screen: every firmware file of the firmware list grouped by
    boot ID, each row with its version, a "Release Note" button and a "Get File"
    button that shows whether the file is in the firmware cache, is being fetched or
    can be fetched; above them "Download All Firmware" and "Clear All Cached Firmware
    Files".

    The rows hold their own copies of the list's entries, so a reload of the list by
    the version checker never leaves a row with a dangling entry; the next rebuild
    picks up the new list. Each rebuild takes "downloaded" from the cache file and
    "loading" from the screen's loader (a job still queued or running), so downloads
    that ended while the dialog was closed show as they are.

    A download's end is reported on the loader's thread; the screen only posts it to
    the message thread, where the row's flags change and a 10 ms timer brings the
    buttons up to date. Message thread otherwise.
*/
class VConsoleDeviceFirmwareManagerScreen : public VURLFileLoaderListener,
                                            public juce::Component,
                                            public juce::Timer,
                                            public juce::Button::Listener
{
public:
    static constexpr int screenWidth = 560;
    /** The two top buttons lie at 20 to 50; the first group starts below them. */
    static constexpr int topHeight = 60;
    static constexpr int groupHeaderHeight = 20;
    static constexpr int groupGap = 25;
    static constexpr int rowHeight = 25;
    static constexpr int repaintDelayMs = 10;
    static const juce::String clearCacheText;

    /** `loaderBaseUrl` and `loaderClock` are handed to the download thread (empty: the
        edition's server and the real clock). */
    explicit VConsoleDeviceFirmwareManagerScreen (const juce::String& loaderBaseUrl = {},
                                                  std::shared_ptr<VNetworkClock> loaderClock = {});
    ~VConsoleDeviceFirmwareManagerScreen() override;

    /** Rebuilds the rows from the firmware list and listens to the loader again. */
    void VpopulateFirmwareList();
    /** Removes and deletes every row component. */
    void VclearRows();
    /** Stops listening to the loader (the dialog's "Done"). */
    void VstopListening();

    /** "Get File" of a row: queues the entry when it is neither cached nor loading. */
    void VgetFile (int row);
    /** Queues every entry neither cached nor loading, then starts the loader once. */
    void VdownloadAll();
    /** Deletes the cached files of the rows and clears their flags (no question). */
    void VclearCache();
    /** Opens the information dialog with the row's release note. */
    void VshowReleaseNote (int row);
    /** Brings every "Get File" button up to the state of its entry. */
    void VupdateButtons();

    int VgetNumRows() const noexcept                            { return (int) entries.size(); }
    const VDeviceFirmwareEntry* VgetEntry (int row) const;
    juce::TextButton* VgetFileButton (int row) const            { return getFileButtons[row]; }
    juce::TextButton* VgetNoteButton (int row) const            { return noteButtons[row]; }
    juce::Label* VgetVersionLabel (int row) const               { return versionLabels[row]; }
    int VgetNumGroupHeaders() const noexcept                    { return groupHeaders.size(); }
    juce::Label* VgetGroupHeader (int index) const              { return groupHeaders[index]; }
    juce::TextButton& VgetDownloadAllButton() noexcept          { return downloadAllButton; }
    juce::TextButton& VgetClearButton() noexcept                { return clearButton; }
    VURLFileLoader& VgetLoader() noexcept                       { return *loader; }

    //==============================================================================
    void VurlFileLoadedHandler (juce::String localFilePath, bool success) override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    /** Queues one entry; false when it was not queued. */
    bool vqueue (VDeviceFirmwareEntry& entry);
    void vdownloadEnded (const juce::String& localFilePath);
    static void vshowState (juce::TextButton& button, const VDeviceFirmwareEntry& entry);

    juce::OwnedArray<juce::Label> groupHeaders;
    juce::OwnedArray<juce::Label> versionLabels;
    juce::OwnedArray<juce::TextButton> noteButtons;
    juce::OwnedArray<juce::TextButton> getFileButtons;
    std::vector<std::shared_ptr<VDeviceFirmwareEntry>> entries;
    std::vector<int> headerTops, rowTops;

    juce::TextButton downloadAllButton, clearButton;
    std::unique_ptr<VURLFileLoader> loader;
    juce::WeakReference<VConsoleDeviceFirmwareManagerScreen> selfReference;   // made once, copied by the loader thread

    JUCE_DECLARE_WEAK_REFERENCEABLE (VConsoleDeviceFirmwareManagerScreen)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleDeviceFirmwareManagerScreen)
};

//==============================================================================
/**
    The device firmware manager dialog, 580 x 420: the screen in a vertically
    scrolling window and "Done", which stops the screen listening to its loader and
    ends the dialog with 0. One instance; the openers rebuild the rows with
    `VrefreshFirmwareList` before showing it.
*/
class VConsoleDeviceFirmwareManagerDialog : public VDialogShell<>,
                                            public VDialogInstance<VConsoleDeviceFirmwareManagerDialog,
                                                                   VDialogSlot::deviceFirmwareManager>
{
public:
    explicit VConsoleDeviceFirmwareManagerDialog (const juce::String& loaderBaseUrl = {},
                                                  std::shared_ptr<VNetworkClock> loaderClock = {});
    ~VConsoleDeviceFirmwareManagerDialog() override;

    /** Rebuilds the screen's rows. */
    void VrefreshFirmwareList();

    /** The command "Device firmware upgrade manager" and the new-software dialog:
        rebuilds the rows and opens the instance. */
    static void Vopen();

    VConsoleDeviceFirmwareManagerScreen* VgetScreen() const noexcept { return screen.get(); }
    VScrollWindow* VgetScrollWindow() const noexcept                 { return scrollWindow.get(); }
    juce::Button& VgetDoneButton() noexcept                          { return doneButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VConsoleDeviceFirmwareManagerScreen> screen;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::TextButton doneButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleDeviceFirmwareManagerDialog)
};
