/*
 * Tells the user which updates exist (software, firmware, help) and starts their download or the
 * firmware manager. Vopen fills the single instance through VsetUpdateInfo, which shows, hides and
 * sizes the sections, and then launches it. Software and help each have their own loader but share
 * one downloadInProgress flag, so the dialog starts one download at a time. A loader reports on
 * its own thread; the handlers post the result to the message thread, where vsoftwareDone or
 * vhelpDone resets the buttons and shows the outcome. The requested version, and for help the
 * language, are kept apart from the displayed ones, because the dialog can be closed and refilled
 * while a download runs.
 */
#include "ui/dialogs/VConsoleNewSWDetectedDialog.h"

#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleDeviceFirmwareManagerDialog.h"
#include "ui/dialogs/VUserInfoDisplayDialog.h"
#include "ui/widgets/VScrollWindow.h"
#include "updates/VVersionReport.h"

namespace
{
// Indexes for VgetCaptionText; the message numbers below belong to VgetMessageText, so the two
// sets must not be mixed.
enum NewSoftwareCaption
{
    newSoftwareOk = 79,
    newSoftwareFirmwareManagerTitle = 701,
    newSoftwareTitle = 739,
    newSoftwareReleaseNote = 740,
    newSoftwareFirmwareButton = 741,
    newSoftwareDoNotShow = 742,
    newSoftwareLoading = 744,
    newSoftwareSoftwareButton = 757,
    newSoftwareHelpButton = 778
};

// Some sentences are stored in pieces around inserted values: 293 + version + 294, 341 + help
// version + 342, and 322 + version + 323 + folder + 326. A changed text has to fit together with
// its neighbours.
enum NewSoftwareMessage
{
    newSWSoftwareNotice = 293,
    newSWSoftwareNoticeEnd = 294,
    newSWNewFirmwareNotice = 295,
    newSWSoftwareFailed = 321,
    newSWSoftwareDone = 322,
    newSWSoftwareDoneFolder = 323,
    newSWQuitDuringDownload = 324,
    newSWChooseSoftwareFolder = 325,
    newSWSoftwareDoneEnd = 326,
    newSWConfirmSoftwareDownload = 335,
    newSWNewHelpNotice = 341,
    newSWNewHelpNoticeEnd = 342,
    newSWConfirmHelpDownload = 343,
    newSWHelpFailed = 344,
    newSWHelpDone = 345
};

const juce::Colour newSoftwareTextColour { 0xff323232 };

// Clamps the stored language, as the result indexes the per-language help versions and selects the
// help file: a stored -1 gives 0.
int newSoftwareLanguage()
{
    return juce::jlimit (0, VSystemSettings::numLanguages - 1, VSystemSettings::get().language);
}

/** The local file of the help archive's job: the help file of the edition and language. */
juce::String newSoftwareHelpFilePath (int language)
{
    return VSystemSettings::get().VgetApplicationDataPath() + "/" + VUtility::VgetHelpFileName (language);
}
} // namespace

VConsoleNewSWDetectedDialog::VConsoleNewSWDetectedDialog (const juce::String& loaderBaseUrl,
                                                          std::shared_ptr<VNetworkClock> loaderClock)
    : scrollWindow (std::make_unique<VScrollWindow>()),
      softwareLoader (std::make_unique<VSoftwareLoader> (loaderBaseUrl, loaderClock)),
      helpLoader (std::make_unique<VURLFileLoader> (loaderBaseUrl, loaderClock))
{
    titleLabel.setText (VUtility::VgetCaptionText (newSoftwareTitle), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (18.0f));
    titleLabel.setJustificationType (juce::Justification::centred);
    releaseHeading.setText (VUtility::VgetCaptionText (newSoftwareReleaseNote), juce::dontSendNotification);
    releaseHeading.setFont (juce::Font (18.0f));
    for (auto* notice : { &softwareNotice, &firmwareNotice, &helpNotice })
    {
        notice->setFont (juce::Font (15.0f));
        notice->setJustificationType (juce::Justification::topLeft);
    }
    for (auto* label : { &titleLabel, &softwareNotice, &firmwareNotice, &helpNotice, &releaseHeading })
    {
        label->setColour (juce::Label::textColourId, newSoftwareTextColour);
        addChildComponent (label);
    }
    titleLabel.setVisible (true);

    releaseNoteLabel.setFont (juce::Font (15.0f));
    releaseNoteLabel.setJustificationType (juce::Justification::topLeft);
    releaseNoteLabel.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
    releaseNoteLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xffd3d3d3));
    // A JUCE label may squeeze its text horizontally to make it fit. A scale of 1 forbids this, so
    // the drawn lines match the text height measured in resized().
    releaseNoteLabel.setMinimumHorizontalScale (1.0f);
    scrollWindow->VshowVerticalScrollBarOnly();
    // The false keeps ownership here: the label is a member and must not be deleted by the scroll
    // window.
    scrollWindow->setViewedComponent (&releaseNoteLabel, false);
    addChildComponent (*scrollWindow);

    doNotShowToggle.setButtonText (VUtility::VgetCaptionText (newSoftwareDoNotShow));
    doNotShowToggle.setColour (juce::ToggleButton::textColourId, newSoftwareTextColour);
    addChildComponent (doNotShowToggle);

    vaddButton (okButton, newSoftwareOk);
    vaddButton (softwareButton, newSoftwareSoftwareButton);
    vaddButton (firmwareButton, newSoftwareFirmwareButton);
    vaddButton (helpButton, newSoftwareHelpButton);
    // The actions show once `VsetUpdateInfo` says what is new.
    for (auto* b : { &softwareButton, &firmwareButton, &helpButton })
        b->setVisible (false);

    softwareLoader->VaddListener (this);
    helpLoader->VaddListener (this);
    // Made here on the constructing thread, so that the loader threads only copy an existing weak
    // reference. No download has been requested yet, so no handler can read it earlier.
    selfReference = this;
    setSize (dialogWidth, 135);
}

VConsoleNewSWDetectedDialog::~VConsoleNewSWDetectedDialog()
{
    // Nothing is told to this dialog once the listeners are gone; the loaders then
    // finish what they are fetching (bounded by the download time-out).
    softwareLoader->VremoveListener (this);
    helpLoader->VremoveListener (this);
    for (auto* b : { &okButton, &softwareButton, &firmwareButton, &helpButton })
        b->removeListener (this);
    removeChildComponent (&softwareButton);
    removeChildComponent (&firmwareButton);
    removeChildComponent (&helpButton);
    softwareLoader.reset();
    helpLoader.reset();
    // Detaches the label while both it and the scroll window still exist.
    scrollWindow->setViewedComponent (nullptr, false);
}

// The three flags and the help version come from the caller; the software version, its URL and the
// release note come from the current version report. All later steps, including resized(), work
// from the members set here, so this has to run before the dialog is shown.
void VConsoleNewSWDetectedDialog::VsetUpdateInfo (bool software, bool firmware, bool help, const juce::String& helpVersion)
{
    newSoftware = software;
    newFirmware = firmware;
    newHelp = help;
    const auto report = VVersionReport::Vget();
    softwareVersion = report.softwareVersion;
    helpFileVersion = helpVersion;
    softwareUrl = report.softwareUrl;
    releaseNote = report.releaseNote;
    downloadInProgress = false;

    softwareNotice.setText (VUtility::VgetMessageText (newSWSoftwareNotice) + softwareVersion
                                + VUtility::VgetMessageText (newSWSoftwareNoticeEnd), juce::dontSendNotification);
    softwareNotice.setVisible (newSoftware);
    softwareButton.setVisible (newSoftware);

    firmwareNotice.setText (VUtility::VgetMessageText (newSWNewFirmwareNotice), juce::dontSendNotification);
    firmwareNotice.setVisible (newFirmware);
    firmwareButton.setVisible (newFirmware);

    releaseHeading.setVisible (newSoftware);
    scrollWindow->setVisible (newSoftware);
    doNotShowToggle.setVisible (newSoftware);

    helpNotice.setText (VUtility::VgetMessageText (newSWNewHelpNotice) + helpFileVersion
                            + VUtility::VgetMessageText (newSWNewHelpNoticeEnd), juce::dontSendNotification);
    helpNotice.setVisible (newHelp);
    helpButton.setVisible (newHelp);

    vshowButtonStates();

    releaseNoteLabel.setText (releaseNote, juce::dontSendNotification);
    // The toggle is the inverse of the setting: ticked means the message is not displayed. vok()
    // inverts it back.
    doNotShowToggle.setToggleState (! VSystemSettings::get().displayNewVersionMsg, juce::dontSendNotification);

    // 135 is the height without any section. Help alone gives 195, software alone 375 and all
    // three together 495.
    setSize (dialogWidth, (newSoftware ? 375 : 135) + (newFirmware ? 60 : 0) + (newHelp ? 60 : 0));
    // setSize() does not lay out again when the size stays the same. Going from firmware only to
    // help only keeps 195, yet different rows have to be placed.
    resized();
    scrollWindow->setViewPosition (0, 0);
}

void VConsoleNewSWDetectedDialog::Vopen (bool software, bool firmware, bool help, const juce::String& helpVersion)
{
    auto* dialog = VgetInstance();
    dialog->VsetUpdateInfo (software, firmware, help, helpVersion);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (newSoftwareTitle), true, false, 0);
}

// Offers the help file even when no newer one is known. After a successful download vhelpDone
// clears helpAvailable and stores the version under its language, so the next call for that
// language shows the stored version.
void VConsoleNewSWDetectedDialog::VopenForHelpUpdate()
{
    const auto& settings = VSystemSettings::get();
    const auto version = settings.helpAvailable ? settings.newHelpVersion
                                                : settings.lastDetectedHelpVersion[newSoftwareLanguage()];
    Vopen (false, false, true, version);
}

// Derives captions, colours and enabling from downloadInProgress. In this file it runs after the
// flag has been cleared, and so undoes what vshowStarted did.
void VConsoleNewSWDetectedDialog::vshowButtonStates()
{
    const auto colour = downloadInProgress ? juce::Colour (0xffff0000) : juce::Colour (0xff000000);
    softwareButton.setButtonText (VUtility::VgetCaptionText (downloadInProgress ? newSoftwareLoading : newSoftwareSoftwareButton));
    helpButton.setButtonText (VUtility::VgetCaptionText (downloadInProgress ? newSoftwareLoading : newSoftwareHelpButton));
    for (auto* b : { &softwareButton, &helpButton })
    {
        b->setColour (juce::TextButton::textColourOffId, colour);
        b->setColour (juce::TextButton::textColourOnId, colour);
    }
    for (auto* b : { &softwareButton, &firmwareButton, &helpButton })
        b->setEnabled (! downloadInProgress);
}

// Marks only the button whose download began, but disables all three, since the downloads and the
// firmware manager exclude each other.
void VConsoleNewSWDetectedDialog::vshowStarted (juce::TextButton& button)
{
    button.setButtonText (VUtility::VgetCaptionText (newSoftwareLoading));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff0000));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffff0000));
    for (auto* b : { &softwareButton, &firmwareButton, &helpButton })
        b->setEnabled (false);
}

void VConsoleNewSWDetectedDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
}

void VConsoleNewSWDetectedDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    titleLabel.setBounds (30, 30, w - 60, 30);

    int y = 65;
    // Places one section and moves y down. An absent section takes no space, so the following ones
    // move up.
    auto placeRow = [&] (bool present, juce::Label& notice, juce::TextButton& button)
    {
        if (! present)
            return;
        notice.setBounds (30, y, w - 180, 60);
        button.setBounds (w - 150, y, 120, 40);
        y += rowHeight;
    };
    placeRow (newSoftware, softwareNotice, softwareButton);
    placeRow (newFirmware, firmwareNotice, firmwareButton);
    placeRow (newHelp, helpNotice, helpButton);

    int okTop;
    if (newSoftware)
    {
        doNotShowToggle.setBounds (30, h - 25, w - 60, 20);
        okTop = h - 60;
    }
    else
    {
        okTop = juce::jmax (0, h - 65);
    }
    okButton.setBounds ((w - 70) / 2, okTop, 70, 30);

    // The heading and the gap above Ok use 22 + 5 pixels, so 28 is the smallest distance that
    // leaves the note a height of at least 1. With less room both get empty bounds.
    if (newSoftware && okTop - y >= 28)
    {
        releaseHeading.setBounds (30, y, w - 60, 20);
        scrollWindow->setBounds (30, y + 22, w - 60, juce::jmax (0, okTop - 5 - (y + 22)));
        // The note is 20 narrower than its window, which leaves room for the vertical scroll bar.
        // Its height is measured with this same width and font; changing one without the other
        // would cut off text or leave a gap.
        const int noteWidth = w - 80;
        releaseNoteLabel.setBounds (0, 0, noteWidth,
                                    VUserInfoDisplayDialog::VgetTextHeight (releaseNote, releaseNoteLabel.getFont(), noteWidth) + 20);
    }
    else
    {
        releaseHeading.setBounds ({});
        scrollWindow->setBounds ({});
    }
}

void VConsoleNewSWDetectedDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        vok();
    else if (button == &softwareButton)
        vdownloadSoftware();
    else if (button == &firmwareButton)
        vopenFirmwareManager();
    else if (button == &helpButton)
        vdownloadHelp();
}

// Asks first if a download is running; answering No keeps the dialog open. When the toggle is
// hidden, it still holds the value read in VsetUpdateInfo, so the setting is written back
// unchanged. A failed save is only logged and does not stop the close.
void VConsoleNewSWDetectedDialog::vok()
{
    if (downloadInProgress && ! VshowYesNoQuestionBox (VUtility::VgetMessageText (newSWQuitDuringDownload)))
        return;
    auto& settings = VSystemSettings::get();
    settings.displayNewVersionMsg = ! doNotShowToggle.getToggleState();
    if (! settings.VsaveSettings())
        VUtility::VlogMessage (1, "VConsoleNewSWDetectedDialog: Cannot save the settings");
    // A running download goes on; its result is still shown.
    VendDialog (*this, 0);
}

void VConsoleNewSWDetectedDialog::vdownloadSoftware()
{
    if (downloadInProgress || ! VshowYesNoQuestionBox (VUtility::VgetMessageText (newSWConfirmSoftwareDownload)))
        return;
    auto& settings = VSystemSettings::get();
    juce::File chosen;
    if (! VPromptService::get().VchooseFolder (VUtility::VgetMessageText (newSWChooseSoftwareFolder), settings.lastUsedFolder, chosen))
        return;
    // Changed in memory only; it reaches the disk with the next VsaveSettings(), for instance in
    // vok().
    settings.lastUsedFolder = chosen;
    softwareDownloadFolder = chosen.getFullPathName();
    if (softwareDownloadFolder.isEmpty())
        return;

    downloadInProgress = softwareLoader->VrequestDownload (softwareUrl, softwareDownloadFolder);
    lastResult = false;
    if (! downloadInProgress)
        return;   // the loader still has a job: its result comes as usual
    // Kept for the final message, because VsetUpdateInfo may replace softwareVersion before the
    // download ends.
    requestedSoftwareVersion = softwareVersion;
    softwareLoader->Vstart();
    // Cannot come too late: the loader's result is posted to the message thread and is handled
    // only after this click has returned.
    vshowStarted (softwareButton);
}

// Hands over to the firmware manager and closes this dialog. The do-not-show toggle is not stored
// on this way out; that happens in vok() alone.
void VConsoleNewSWDetectedDialog::vopenFirmwareManager()
{
    if (downloadInProgress)
        return;
    VConsoleDeviceFirmwareManagerDialog::Vopen();
    VendDialog (*this, 0);
}

// Works like vdownloadSoftware, but without a folder question: the archive goes into the
// application data folder, under the help file name of the current language.
void VConsoleNewSWDetectedDialog::vdownloadHelp()
{
    if (downloadInProgress || ! VshowYesNoQuestionBox (VUtility::VgetMessageText (newSWConfirmHelpDownload)))
        return;
    const int language = newSoftwareLanguage();
    downloadInProgress = helpLoader->VaddDownloadRequest (newSoftwareHelpFilePath (language),
                                                          VSystemSettings::get().VgetApplicationDataPath(),
                                                          VUtility::VgetHelpArchivePath (language), true);
    lastResult = false;
    if (! downloadInProgress)
        return;
    requestedHelpVersion = helpFileVersion;
    // The language setting may change during the download. Remembering the clamped index makes
    // vhelpDone store the version under the language that was fetched.
    requestedHelpLanguage = language;
    helpLoader->Vstart();
    vshowStarted (helpButton);
}

void VConsoleNewSWDetectedDialog::VsoftwareLoadedHandler (bool success)
{
    // Loader thread: the settings, the buttons and the boxes belong to the message
    // thread, and waiting for it here could deadlock against a teardown that waits
    // for this thread.
    juce::MessageManager::callAsync ([weak = selfReference, success]
    {
        if (auto* self = weak.get())
            self->vsoftwareDone (success);
    });
}

// Posts the result as VsoftwareLoadedHandler does. The lambda holds its own copy of the weak
// reference, which yields null once the dialog is gone, and the result is then dropped.
void VConsoleNewSWDetectedDialog::VurlFileLoadedHandler (juce::String, bool success)
{
    juce::MessageManager::callAsync ([weak = selfReference, success]
    {
        if (auto* self = weak.get())
            self->vhelpDone (success);
    });
}

// Clears the flag and restores the buttons before the box appears, so a new attempt is possible
// after success and failure alike.
void VConsoleNewSWDetectedDialog::vsoftwareDone (bool success)
{
    lastResult = success;
    downloadInProgress = false;
    vshowButtonStates();
    if (success)
        VshowInformationMessageBox (VUtility::VgetMessageText (newSWSoftwareDone) + requestedSoftwareVersion
                                    + VUtility::VgetMessageText (newSWSoftwareDoneFolder) + softwareDownloadFolder
                                    + VUtility::VgetMessageText (newSWSoftwareDoneEnd));
    else
        VshowWarningOkCancelBox (VUtility::VgetMessageText (newSWSoftwareFailed));
}

void VConsoleNewSWDetectedDialog::vhelpDone (bool success)
{
    downloadInProgress = false;
    lastResult = success;
    if (success)
    {
        auto& settings = VSystemSettings::get();
        // Only a successful download marks the help as up to date. After a failure the settings
        // stay as they were, so the new version remains on offer.
        settings.lastDetectedHelpVersion[requestedHelpLanguage] = requestedHelpVersion;
        settings.helpAvailable = false;
        settings.newHelpVersion.clear();
        if (! settings.VsaveSettings())
            VUtility::VlogMessage (1, "VConsoleNewSWDetectedDialog: Cannot save the settings");
    }
    vshowButtonStates();
    if (success)
        VshowInformationMessageBox (VUtility::VgetMessageText (newSWHelpDone));
    else
        VshowWarningOkCancelBox (VUtility::VgetMessageText (newSWHelpFailed));
}
