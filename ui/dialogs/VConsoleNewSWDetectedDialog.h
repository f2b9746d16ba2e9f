#pragma once

#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VDialogShell.h"
#include "updates/VSoftwareLoader.h"
#include "updates/VURLFileLoader.h"

#include <memory>

/**
    Tells the user what is new (software, device firmware, the help file), shows the
    release note of new software and offers three actions: download the software
    install archive into a folder the user chooses (unpacked there, never run), open
    the device firmware manager, and download the help archive into the data folder.
    "Ok" stores whether such notices are shown again. One instance; the shell fills it
    with `VsetUpdateInfo` before opening it.

    The software version, its URL and the release note come from the version report
    (`VVersionReport`). Both loaders report on their own threads; the dialog only posts
    the result to the message thread, where the settings, the help notice, the buttons
    and the result box change. A result that arrives after the dialog was closed is
    still shown; once the dialog is destroyed nothing is. Message thread otherwise.
*/
class VConsoleNewSWDetectedDialog : public VDialogShell<juce::Component, VSoftwareLoaderListener, VURLFileLoaderListener>,
                                    public VDialogInstance<VConsoleNewSWDetectedDialog, VDialogSlot::newSoftware>
{
public:
    static constexpr int dialogWidth = 650;
    static constexpr int rowHeight = 65;

    /** `loaderBaseUrl` is the server both loaders resolve paths on (empty: the
        edition's download server); `loaderClock` paces them (empty: the real clock). */
    explicit VConsoleNewSWDetectedDialog (const juce::String& loaderBaseUrl = {},
                                          std::shared_ptr<VNetworkClock> loaderClock = {});
    ~VConsoleNewSWDetectedDialog() override;

    /** Fills the dialog: which notices and buttons show, the texts and the size. */
    void VsetUpdateInfo (bool newSoftware, bool newFirmware, bool newHelp, const juce::String& helpFileVersion);

    /** Fills the instance and opens it. */
    static void Vopen (bool newSoftware, bool newFirmware, bool newHelp, const juce::String& helpFileVersion);
    /** The command "Update Help File": the help notice only, with the version of the
        help-update notice when it is set, else the last detected one of the language. */
    static void VopenForHelpUpdate();

    //==============================================================================
    bool VisDownloadInProgress() const noexcept         { return downloadInProgress; }
    bool VgetLastResult() const noexcept                { return lastResult; }
    const juce::String& VgetDownloadFolder() const noexcept { return softwareDownloadFolder; }
    juce::Label& VgetTitleLabel() noexcept              { return titleLabel; }
    juce::Label& VgetSoftwareNotice() noexcept          { return softwareNotice; }
    juce::Label& VgetFirmwareNotice() noexcept          { return firmwareNotice; }
    juce::Label& VgetHelpNotice() noexcept              { return helpNotice; }
    juce::Label& VgetReleaseNoteHeading() noexcept      { return releaseHeading; }
    juce::Label& VgetReleaseNoteLabel() noexcept        { return releaseNoteLabel; }
    VScrollWindow* VgetScrollWindow() const noexcept    { return scrollWindow.get(); }
    juce::ToggleButton& VgetDoNotShowToggle() noexcept  { return doNotShowToggle; }
    juce::TextButton& VgetOkButton() noexcept           { return okButton; }
    juce::TextButton& VgetSoftwareButton() noexcept     { return softwareButton; }
    juce::TextButton& VgetFirmwareButton() noexcept     { return firmwareButton; }
    juce::TextButton& VgetHelpButton() noexcept         { return helpButton; }
    VSoftwareLoader& VgetSoftwareLoader() noexcept      { return *softwareLoader; }
    VURLFileLoader& VgetHelpLoader() noexcept           { return *helpLoader; }

    //==============================================================================
    void VsoftwareLoadedHandler (bool success) override;
    void VurlFileLoadedHandler (juce::String localFilePath, bool success) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    void vok();
    void vdownloadSoftware();
    void vopenFirmwareManager();
    void vdownloadHelp();
    void vsoftwareDone (bool success);
    void vhelpDone (bool success);
    /** Texts and colours of the two download buttons (step 6), and whether the three
        action buttons take clicks. */
    void vshowButtonStates();
    void vshowStarted (juce::TextButton& button);

    bool newSoftware = false, newFirmware = false, newHelp = false;
    juce::String softwareUrl;
    juce::String releaseNote;

    juce::Label titleLabel, softwareNotice, firmwareNotice, helpNotice, releaseHeading;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::Label releaseNoteLabel;
    juce::ToggleButton doNotShowToggle;
    juce::TextButton okButton;

    std::unique_ptr<VSoftwareLoader> softwareLoader;
    std::unique_ptr<VURLFileLoader> helpLoader;
    juce::TextButton softwareButton, firmwareButton, helpButton;

    bool downloadInProgress = false;
    bool lastResult = false;
    juce::String softwareVersion;
    juce::String helpFileVersion;
    juce::String softwareDownloadFolder;
    // What the running download was asked with: the result is stored for these even
    // when the dialog was filled again meanwhile.
    juce::String requestedSoftwareVersion, requestedHelpVersion;
    int requestedHelpLanguage = 0;

    juce::WeakReference<VConsoleNewSWDetectedDialog> selfReference;   // made once, copied by the loader threads

    JUCE_DECLARE_WEAK_REFERENCEABLE (VConsoleNewSWDetectedDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleNewSWDetectedDialog)
};
