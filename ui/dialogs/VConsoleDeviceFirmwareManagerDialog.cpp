/*
 * Lists firmware files as rows of components, fetches them through a loader and keeps each row's
 * button in step with its file. VpopulateFirmwareList copies the shared firmware list into
 * entries; the buttons then act on those copies by row index, and vqueue hands them to the loader.
 * The end of a download comes back by file path: from the loader's thread to the message thread,
 * into the entry's flags, and after a short timer onto the button. The dialog around the screen
 * rebuilds the rows before it is shown and sizes the screen to its window.
 */
#include "ui/dialogs/VConsoleDeviceFirmwareManagerDialog.h"
#include "ui/widgets/VButtonCaption.h"

#include "ui/dialogs/VModalDialogLauncher.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VUserInfoDisplayDialog.h"
#include "ui/widgets/VScrollWindow.h"

const juce::String VConsoleDeviceFirmwareManagerScreen::clearCacheText { "Clear All Cached Firmware Files" };

namespace
{
// Caption numbers handed to VUtility::VgetCaptionText; firmwareManagerDone goes to vaddButton
// instead.
enum FirmwareManagerCaption
{
    firmwareManagerDone = 219,
    firmwareManagerVersion = 381,
    firmwareManagerTitle = 701,
    firmwareManagerReleaseNote = 740,
    firmwareManagerDownloaded = 743,
    firmwareManagerLoading = 744,
    firmwareManagerGetFile = 745,
    firmwareManagerDownloadAll = 751
};

/** A cached firmware file the screen may delete: a regular file inside "FirmwareCache". */
bool firmwareManagerMayDelete (const juce::File& file)
{
    return file.existsAsFile() && file.isAChildOf (VSystemSettings::get().VgetFirmwareCacheFolder());
}
} // namespace

VConsoleDeviceFirmwareManagerScreen::VConsoleDeviceFirmwareManagerScreen (const juce::String& loaderBaseUrl,
                                                                          std::shared_ptr<VNetworkClock> loaderClock)
    : loader (std::make_unique<VURLFileLoader> (loaderBaseUrl, std::move (loaderClock)))
{
    downloadAllButton.setButtonText (VUtility::VgetCaptionText (firmwareManagerDownloadAll));
    clearButton.setButtonText (clearCacheText);
    for (auto* b : { &downloadAllButton, &clearButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }
    // Made here on the message thread, so that the loader's thread only has to copy an existing
    // reference and never creates one from the object.
    selfReference = this;
    setSize (screenWidth, topHeight);
}

// The loader is destroyed while the other members still exist, because its thread may call
// VurlFileLoadedHandler until it has ended. An end already posted to the message thread does no
// harm to the order: its weak reference is null by the time it runs.
VConsoleDeviceFirmwareManagerScreen::~VConsoleDeviceFirmwareManagerScreen()
{
    stopTimer();
    VclearRows();
    loader->VremoveListener (this);
    loader.reset();   // waits for the queued downloads
    downloadAllButton.removeListener (this);
    clearButton.removeListener (this);
}

// The test for a negative row must come before the cast to size_t, which would turn -1 into a huge
// index.
const VDeviceFirmwareEntry* VConsoleDeviceFirmwareManagerScreen::VgetEntry (int row) const
{
    return row >= 0 && row < (int) entries.size() ? entries[(size_t) row].get() : nullptr;
}

// Takes every component off the screen before the arrays delete the row components.
// removeAllChildren also takes off the two top buttons, which are members and outlive the rows, so
// they are added again at the end. The screen keeps its height; VpopulateFirmwareList sets the new
// one.
void VConsoleDeviceFirmwareManagerScreen::VclearRows()
{
    for (auto* b : noteButtons)
        b->removeListener (this);
    for (auto* b : getFileButtons)
        b->removeListener (this);
    removeAllChildren();
    groupHeaders.clear();
    versionLabels.clear();
    noteButtons.clear();
    getFileButtons.clear();
    entries.clear();
    headerTops.clear();
    rowTops.clear();
    addAndMakeVisible (downloadAllButton);
    addAndMakeVisible (clearButton);
}

void VConsoleDeviceFirmwareManagerScreen::VstopListening()
{
    loader->VremoveListener (this);
}

void VConsoleDeviceFirmwareManagerScreen::VpopulateFirmwareList()
{
    VclearRows();

    // Listen before the loader is asked about each job: a job that still counts then
    // is sure to report its end to this screen.
    loader->VaddListener (this);

    // The rows keep copies: the version checker may reload the list at any time.
    std::vector<std::vector<std::shared_ptr<VDeviceFirmwareEntry>>> groups;
    {
        // The lock covers only the copying; the components are built after it is released, so that
        // other users of the list do not wait for the user interface.
        const juce::ScopedLock sl (VDeviceFirmwareInfo::VgetLock());
        for (const auto bootID : VDeviceFirmwareInfo::VgetBootIDs())
        {
            auto* list = VDeviceFirmwareInfo::VgetFirmwareByBootID (bootID);
            if (list == nullptr || list->isEmpty())
                continue;
            std::vector<std::shared_ptr<VDeviceFirmwareEntry>> group;
            for (auto* entry : *list)
                if (entry != nullptr)
                    group.push_back (std::make_shared<VDeviceFirmwareEntry> (*entry));
            // A list that holds only null entries gives no group, so group.front() below has an
            // entry to take the header's name from.
            if (! group.empty())
                groups.push_back (std::move (group));
        }
    }

    // y runs down the screen and ends as its height. For a first group of two rows: the header
    // lies at 60 + 20 = 80, the rows at 105 and 130, and y ends at 155, which puts the next
    // group's header at 175.
    int y = topHeight;
    for (auto& group : groups)
    {
        y += groupHeaderHeight;
        auto* header = groupHeaders.add (new juce::Label());
        header->setText (group.front()->groupName, juce::dontSendNotification);
        header->setFont (juce::Font (15.0f));
        header->setColour (juce::Label::textColourId, juce::Colours::black);
        addAndMakeVisible (header);
        headerTops.push_back (y);
        y += groupGap;

        for (auto& entry : group)
        {
            // The flags copied with the entry are overwritten, so a rebuilt row starts from the
            // file and the loader as they are now.
            entry->downloaded = entry->localFile.existsAsFile();
            entry->loading = loader->VhasJob (entry->localFile.getFullPathName());

            auto* version = versionLabels.add (new juce::Label());
            version->setText (VUtility::VgetCaptionText (firmwareManagerVersion) + entry->version, juce::dontSendNotification);
            version->setFont (juce::Font (15.0f));
            version->setColour (juce::Label::textColourId, juce::Colours::black);
            version->setColour (juce::Label::backgroundColourId, juce::Colour (0xffd3d3d3));
            addAndMakeVisible (version);

            auto* note = noteButtons.add (new juce::TextButton (VUtility::VgetCaptionText (firmwareManagerReleaseNote)));
            note->addListener (this);
            addAndMakeVisible (note);

            auto* getFile = getFileButtons.add (new juce::TextButton());
            getFile->addListener (this);
            addAndMakeVisible (getFile);
            vshowState (*getFile, *entry);

            // The entry, its label, its two buttons and its top are appended once per pass, so one
            // index means the same row in all five containers. Anything added per row must keep to
            // this.
            entries.push_back (entry);
            rowTops.push_back (y);
            y += rowHeight;
        }
    }

    setSize (screenWidth, y);
    // A rebuild with the same number of groups and rows can leave the size as it was, and setSize
    // then does not call resized; without this call the new components would have no bounds.
    resized();
    repaint();
}

// Turns the two flags into caption, colour and enablement. A cached file wins over a running job
// when both flags are set. The button is disabled in both of these states, so only an entry that
// can be fetched reacts to a click.
void VConsoleDeviceFirmwareManagerScreen::vshowState (juce::TextButton& button, const VDeviceFirmwareEntry& entry)
{
    int caption = firmwareManagerGetFile;
    auto colour = juce::Colour (0xff000000);
    if (entry.downloaded)
    {
        caption = firmwareManagerDownloaded;
        colour = juce::Colour (0xff0000ff);
    }
    else if (entry.loading)
    {
        caption = firmwareManagerLoading;
        colour = juce::Colour (0xffff0000);
    }
    button.setButtonText (VUtility::VgetCaptionText (caption));
    button.setColour (juce::TextButton::textColourOffId, colour);
    button.setColour (juce::TextButton::textColourOnId, colour);
    button.setEnabled (! entry.downloaded && ! entry.loading);
}

void VConsoleDeviceFirmwareManagerScreen::VupdateButtons()
{
    for (size_t i = 0; i < entries.size() && (int) i < getFileButtons.size(); ++i)
        vshowState (*getFileButtons[(int) i], *entries[i]);
}

// Marks the entry as loading and offers it to the loader without starting it; the callers call
// Vstart when the result is true. The mark cannot be cleared too early by a fast download, because
// its end is handled on the message thread, after this method has returned. A refusal can follow
// VclearCache, which clears the mark of a job still queued; asking VhasJob then brings the mark
// back.
bool VConsoleDeviceFirmwareManagerScreen::vqueue (VDeviceFirmwareEntry& entry)
{
    if (entry.downloaded || entry.loading)
        return false;
    const auto path = entry.localFile.getFullPathName();
    const auto folder = VSystemSettings::get().VgetFirmwareCacheFolder().getFullPathName() + "/";
    entry.loading = true;
    if (loader->VaddDownloadRequest (path, folder, entry.url, entry.unzip))
        return true;
    // Refused: still queued from before (it will end), or refused for good (logged by
    // the loader), in which case nothing would ever end the mark.
    entry.loading = loader->VhasJob (path);
    return false;
}

void VConsoleDeviceFirmwareManagerScreen::VgetFile (int row)
{
    if (row < 0 || row >= (int) entries.size())
        return;
    if (vqueue (*entries[(size_t) row]))
        loader->Vstart();
    // Done after a refusal as well, since vqueue may have changed the loading flag.
    VupdateButtons();
}

void VConsoleDeviceFirmwareManagerScreen::VdownloadAll()
{
    bool queued = false;
    // vqueue must stand on the left of the ||: with queued first, the evaluation would stop there
    // after the first success and no later entry would be queued.
    for (auto& entry : entries)
        queued = vqueue (*entry) || queued;
    if (queued)
        loader->Vstart();
    VupdateButtons();
}

// Touches only the files and flags of the rows, not the loader's jobs. A download that ends
// afterwards is reported as usual, and vdownloadEnded sets the row's flags again from the file on
// disk.
void VConsoleDeviceFirmwareManagerScreen::VclearCache()
{
    for (auto& entry : entries)
    {
        // A file that is not there fails the first test, so the log gets a message only for a file
        // that exists and could not be deleted.
        if (firmwareManagerMayDelete (entry->localFile) && ! entry->localFile.deleteFile())
            VUtility::VlogMessageString (1, "VConsoleDeviceFirmwareManagerScreen::VclearCache: Cannot delete " + entry->localFile.getFullPathName());
        entry->downloaded = false;
        entry->loading = false;
    }
    startTimer (repaintDelayMs);
}

void VConsoleDeviceFirmwareManagerScreen::VshowReleaseNote (int row)
{
    // A row outside the list gives a null entry, and no dialog opens.
    if (auto* entry = VgetEntry (row))
        VUserInfoDisplayDialog::Vopen (VUtility::VgetCaptionText (firmwareManagerReleaseNote),
                                       VDeviceFirmwareInfo::VgetVersionDescription (entry->descName));
}

// The path is captured by value because the parameter is gone when the posted function runs. The
// weak reference is resolved only on the message thread, where a screen deleted in the meantime
// gives null and the report is dropped.
void VConsoleDeviceFirmwareManagerScreen::VurlFileLoadedHandler (juce::String localFilePath, bool)
{
    // Loader thread: the rows belong to the message thread.
    juce::MessageManager::callAsync ([weak = selfReference, localFilePath]
    {
        if (auto* self = weak.get())
            self->vdownloadEnded (localFilePath);
    });
}

// Finds rows by path and not by index, since the rows may have been rebuilt after the download was
// queued. The loop goes on after a match, so rows that share a file all change; a path without a
// row changes no flags.
void VConsoleDeviceFirmwareManagerScreen::vdownloadEnded (const juce::String& localFilePath)
{
    // Whether the file is there decides, not the job's result.
    for (auto& entry : entries)
    {
        if (entry->localFile.getFullPathName() != localFilePath)
            continue;
        entry->loading = false;
        entry->downloaded = entry->localFile.existsAsFile();
    }
    // Starting a running timer begins its delay anew, so several downloads that end within 10 ms
    // of each other lead to one refresh.
    startTimer (repaintDelayMs);
}

void VConsoleDeviceFirmwareManagerScreen::timerCallback()
{
    // A juce::Timer repeats until it is stopped; this makes it a single shot.
    stopTimer();
    VupdateButtons();
    repaint();
}

void VConsoleDeviceFirmwareManagerScreen::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

// Places the buttons from the right edge inwards, so a wider caption moves its neighbours to the
// left. With w = 556 and both top buttons at 170, "Download All" starts at 376 and "Clear" at 196.
void VConsoleDeviceFirmwareManagerScreen::resized()
{
    const int w = getWidth();
    // Widths that show each caption whole (the texts come in several languages),
    // at least the usual ones, right-aligned with 10 pixels between buttons.
    const int downloadWidth = VButtonCaption::VwidthToFit (downloadAllButton, downloadAllButton.getButtonText(), 30, 170);
    const int clearWidth = VButtonCaption::VwidthToFit (clearButton, clearButton.getButtonText(), 30, 170);
    downloadAllButton.setBounds (w - 10 - downloadWidth, 20, downloadWidth, 30);
    clearButton.setBounds (downloadAllButton.getX() - 10 - clearWidth, 20, clearWidth, 30);
    for (int i = 0; i < groupHeaders.size() && i < (int) headerTops.size(); ++i)
        groupHeaders[i]->setBounds (20, headerTops[(size_t) i], w - 20, groupHeaderHeight);

    int noteWidth = 80, fileWidth = 80;
    if (! noteButtons.isEmpty())
    {
        noteWidth = VButtonCaption::VwidthToFit (*noteButtons[0], VUtility::VgetCaptionText (firmwareManagerReleaseNote), 20, 80);
        // Measured over all three state captions, so the column keeps its width when a button
        // changes from one state to another.
        fileWidth = VButtonCaption::VwidthToFitAll (*getFileButtons[0],
                                                    { VUtility::VgetCaptionText (firmwareManagerDownloaded),
                                                      VUtility::VgetCaptionText (firmwareManagerLoading),
                                                      VUtility::VgetCaptionText (firmwareManagerGetFile) },
                                                    20, 80);
    }
    for (int i = 0; i < versionLabels.size() && i < (int) rowTops.size(); ++i)
    {
        const int y = rowTops[(size_t) i];
        getFileButtons[i]->setBounds (w - 10 - fileWidth, y, fileWidth, 20);
        noteButtons[i]->setBounds (getFileButtons[i]->getX() - 10 - noteWidth, y, noteWidth, 20);
        // The label gets what the buttons leave over. With w = 556 and both buttons 80 wide, they
        // start at 466 and 376, and the label is 376 - 60 = 316 wide; wide captions on a narrow
        // screen give 0 instead of a negative width.
        versionLabels[i]->setBounds (50, y, juce::jmax (0, noteButtons[i]->getX() - 10 - 50), 20);
    }
}

void VConsoleDeviceFirmwareManagerScreen::buttonClicked (juce::Button* button)
{
    if (button == &downloadAllButton)
    {
        VdownloadAll();
        return;
    }
    if (button == &clearButton)
    {
        VclearCache();
        return;
    }
    // The two button arrays run in step, so one index serves for both comparisons.
    for (int i = 0; i < getFileButtons.size(); ++i)
    {
        if (button == getFileButtons[i])
        {
            VgetFile (i);
            return;
        }
        if (button == noteButtons[i])
        {
            VshowReleaseNote (i);
            return;
        }
    }
}

//==============================================================================
VConsoleDeviceFirmwareManagerDialog::VConsoleDeviceFirmwareManagerDialog (const juce::String& loaderBaseUrl,
                                                                          std::shared_ptr<VNetworkClock> loaderClock)
    : screen (std::make_unique<VConsoleDeviceFirmwareManagerScreen> (loaderBaseUrl, std::move (loaderClock))),
      scrollWindow (std::make_unique<VScrollWindow>())
{
    scrollWindow->VshowVerticalScrollBarOnly();
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (doneButton, firmwareManagerDone);

    setSize (580, 420);
}

VConsoleDeviceFirmwareManagerDialog::~VConsoleDeviceFirmwareManagerDialog()
{
    if (screen != nullptr)
        screen->VclearRows();
    vdropScrolledScreen (scrollWindow, screen);
}

void VConsoleDeviceFirmwareManagerDialog::VrefreshFirmwareList()
{
    if (screen == nullptr)
        return;
    screen->VpopulateFirmwareList();
    // VpopulateFirmwareList has set the screen to its own width of 560; this fits it to the window
    // again, 580 - 24 = 556 at the usual size.
    resized();
}

// The rebuild comes before the launch, so that the window opens with the present state of files
// and downloads and not with that of its last showing.
void VConsoleDeviceFirmwareManagerDialog::Vopen()
{
    auto* dialog = VgetInstance();
    dialog->VrefreshFirmwareList();
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (firmwareManagerTitle), true, false, 0);
}

void VConsoleDeviceFirmwareManagerDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
}

void VConsoleDeviceFirmwareManagerDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    scrollWindow->setBounds (1, 1, w - 4, h - 54);
    // The screen keeps the height its rows need and takes only its width from the window: 460 up
    // to a dialog width of 484, above that w - 24.
    if (screen != nullptr)
        screen->setSize (w - 4 < 480 ? 460 : w - 24, screen->getHeight());
    doneButton.setBounds ((w - 74) / 2, h - 39, 70, 30);
}

void VConsoleDeviceFirmwareManagerDialog::buttonClicked (juce::Button* button)
{
    if (button != &doneButton)
        return;
    // Ends the reports but not the downloads: the loader stays with the screen, and the next
    // VpopulateFirmwareList listens again and reads the result from the cache files.
    if (screen != nullptr)
        screen->VstopListening();
    VendDialog (*this, 0);
}
