/*
 * Shows the Lua drivers in a table and carries out loading, importing, exporting and deleting on
 * them. The list screen rebuilds its rows from the definition library, and the table paints and
 * makes its cell buttons from those rows, so a change in the library has to be followed by a
 * rebuild. Downloads run on the loader's thread into a staging folder per driver; their end is
 * posted to the message thread, which installs the file and reloads the driver. Edit, copy and
 * create only raise an event here: the dialog turns it into a result code, a driver ID and a
 * new-driver flag, then ends, and the opener reads these through `VgetDriverSelection`.
 */
#include "ui/dialogs/VConsoleLuaDriverBuilderDialog.h"

#include "control/panel/VLuaDriverContainer.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VLuaDeviceDriverDefinition.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/definitions/VLuaDriverStaging.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/widgets/VBaseTableComponent.h"
#include "ui/widgets/VScrollWindow.h"


namespace
{
// Numbers for `VgetCaptionText`. None of them is 0, which lets `refreshComponentForCell` use 0 for
// a cell without a button.
enum LuaDriverListCaption
{
    luaListManufacturerLabel = 24,
    luaListCopy = 87,
    luaListDelete = 89,
    luaListManufacturer = 111,
    luaListID = 113,
    luaListName = 114,
    luaListType = 115,
    luaListDone = 219,
    luaListAuthorLabel = 401,
    luaListDescriptionLabel = 405,
    luaListCustom = 454,
    luaListDescription = 559,
    luaListLoading = 744,
    luaListInstalled = 811,
    luaListTitle = 894,
    luaListCreate = 895,
    luaListVersion = 896,
    luaListCategory = 897,
    luaListDriverInstalled = 898,
    luaListCreateCopy = 899,
    luaListOfficial = 901,
    luaListLoadDriver = 902,
    luaListEdit = 903,
    luaListImport = 927,
    luaListExport = 928,
    luaListCreateDateLabel = 935
};

// Numbers for `VgetMessageText`, not for the captions above. Several of these texts are continued
// in code with a quoted name, a path or an ID, so a changed wording must still read well with that
// ending.
enum LuaDriverListMessage
{
    luaListAskDelete = 437,
    luaListAskExport = 444,
    luaListChooseExport = 445,
    luaListExported = 446,
    luaListImported = 447,
    luaListImportSaveFailed = 448,
    luaListNotADriverFile = 449,
    luaListSameSignature = 464,
    luaListSameSignatureHint = 465
};

constexpr juce::uint32 luaListGrey = 0xff808080;
constexpr juce::uint32 luaListDeletePink = 0xffffc0cb;
// The value `VreadXMLFileHeader` must return before an import goes on to parse the chosen file.
constexpr int luaListDriverFileType = 15;

/** The driver named as the questions name it: `name (id)"`. */
juce::String luaListQuotedDriver (const VLuaDeviceDriverDefinition& driver)
{
    // Adds the closing quote only; both callers put the opening quote in front. A driver Amp with
    // ID 12 thus reads "Amp (12)" in the question.
    return driver.VgetName() + " (" + juce::String (driver.VgetDefinitionID()) + ")\"";
}

// The ID alone tells a user driver from an official one. The answer decides the type text and
// whether edit, export and delete are offered.
bool luaListIsUserDriver (int driverID)
{
    return VDefinitionLibraryManager::VisUserLuaDriverID (driverID);
}
} // namespace

//==============================================================================
VConsoleLuaDriverListScreen::VConsoleLuaDriverListScreen (const juce::String& loaderBaseUrl,
                                                          std::shared_ptr<VNetworkClock> loaderClock)
    : table ({}, this),
      exportWriter ([] (const juce::File& target, const void* data, size_t size)
                    { return VUtility::VwriteDataToFile (target, data, size); }),
      loader (std::make_unique<VURLFileLoader> (loaderBaseUrl, std::move (loaderClock)))
{
    title.setText (VUtility::VgetCaptionText (luaListTitle), juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (juce::Font (15.0f, juce::Font::plain));
    title.setColour (juce::Label::textColourId, juce::Colour (0xff323232));
    addAndMakeVisible (title);

    createButton.setButtonText (VUtility::VgetCaptionText (luaListCreate));
    importButton.setButtonText (VUtility::VgetCaptionText (luaListImport));
    for (auto* b : { &createButton, &importButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    using Flags = juce::TableHeaderComponent::ColumnPropertyFlags;
    // Columns with `flagsB` leave out `resizable`, so the user cannot drag them narrower than
    // their short texts and buttons need.
    const int flagsA = Flags::visible | Flags::resizable | Flags::draggable | Flags::appearsOnColumnMenu;
    const int flagsB = Flags::visible | Flags::draggable | Flags::appearsOnColumnMenu | Flags::sortable;
    struct ColumnSpec { int id, caption, width, minimumWidth, flags; };
    const ColumnSpec columns[] = {
        { idColumn, luaListID, 50, 50, flagsA },
        { nameColumn, luaListName, 140, 40, flagsA },
        { descriptionColumn, luaListDescription, 200, 40, flagsA },
        { versionColumn, luaListVersion, 60, 40, flagsA },
        { manufacturerColumn, luaListManufacturer, 120, 40, flagsA },
        { categoryColumn, luaListCategory, 80, 40, flagsA },
        { typeColumn, luaListType, 50, 50, flagsB },
        { installedColumn, luaListDriverInstalled, 70, 70, flagsB },
        { editColumn, luaListEdit, 40, 40, flagsB },
        { copyColumn, luaListCreateCopy, 60, 60, flagsB },
        { exportColumn, luaListExport, 40, 40, flagsB },
        { deleteColumn, luaListDelete, 40, 40, flagsB },
    };
    // The -1 sets no maximum width, so the resizable columns can be widened freely.
    for (const auto& c : columns)
        table.getHeader().addColumn (VUtility::VgetCaptionText (c.caption), c.id, c.width, c.minimumWidth, -1, c.flags);
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (luaListGrey));
    table.setOutlineThickness (1);
    addAndMakeVisible (table);

    loader->VaddListener (this);
    // Set once here, so that the loader's thread only has to copy this weak reference when it
    // posts a report.
    selfReference = this;
    setSize (940, 600);
}

VConsoleLuaDriverListScreen::~VConsoleLuaDriverListScreen()
{
    // The timer goes first because its callback uses `loader`, which is destroyed further down.
    stopTimer();
    // No report may reach the screen once the loader is gone; the destruction waits
    // for the queued downloads.
    loader->VremoveListener (this);
    VclearDriverList();
    // The table is a member and outlives this body, so it must let go of its model now; otherwise
    // it could still ask a half-destroyed screen for rows and cells.
    table.setModel (nullptr);
    loader.reset();
    createButton.removeListener (this);
    importButton.removeListener (this);
}

//==============================================================================
void VConsoleLuaDriverListScreen::VclearDriverList()
{
    // The lock may be taken again by the thread that holds it, which `VrefreshDriverList` relies
    // on when it calls this method under its own lock.
    const juce::ScopedLock sl (screenLock);
    driverIDs.clearQuick();
    rows.clearQuick();
    driverIDs.minimiseStorageOverheads();
    rows.minimiseStorageOverheads();
}

// Rebuilds the rows from the library without telling the table; the caller must follow with
// `updateContent`, at once as in `VreloadTable` or through the timer as in `vdownloadEnded`. The
// rows are plain pointers to the library's drivers, so they have to be rebuilt after a driver is
// reloaded.
void VConsoleLuaDriverListScreen::VrefreshDriverList()
{
    const juce::ScopedLock sl (screenLock);
    VclearDriverList();
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    // An ID without a driver in the library gets no row. With IDs 5, 6 and 7 and no driver 6,
    // `rows` holds drivers 5 and 7, so a row number is not an index into `driverIDs`.
    driverIDs = manager.VgetActiveLuaDriverIDList();
    for (int driverID : driverIDs)
        if (auto* driver = manager.VgetLuaDriverLibrary().VgetDriver (driverID))
            rows.add (driver);

    // The selection must be one of the rows shown (a reload of the library retires
    // the drivers it replaces).
    if (! rows.contains (selected))
        selected = nullptr;
}

// Empties the table and stops the delayed update. Callers follow with `VreloadTable`, and a caller
// that needs the timer must start it after this call.
void VConsoleLuaDriverListScreen::VclearTable()
{
    VclearDriverList();
    stopTimer();
    table.updateContent();
}

void VConsoleLuaDriverListScreen::VreloadTable()
{
    VrefreshDriverList();
    table.updateContent();
    table.repaint();
    // The table has just been brought up to date, so an update still waiting for the timer is no
    // longer needed.
    tableChanged = false;
}

// Returns 0 when no driver is selected, which the dialog passes on as its result ID.
int VConsoleLuaDriverListScreen::VgetSelectedDriverID() const
{
    const juce::ScopedLock sl (screenLock);
    return selected != nullptr ? selected->VgetDefinitionID() : 0;
}

// Uses the same limit as `getNumRows` and gives null for a row outside it. Callers must test for
// null, since the table may still ask for a row that a rebuild has removed.
VLuaDeviceDriverDefinition* VConsoleLuaDriverListScreen::VgetRowDriver (int row) const
{
    const juce::ScopedLock sl (screenLock);
    return row >= 0 && row < juce::jmin (driverIDs.size(), rows.size()) ? rows[row] : nullptr;
}

// Null and a listener already in the list are ignored, so each listener hears an event once
// however often it was added.
void VConsoleLuaDriverListScreen::VaddScreenListener (VDialogScreenListener* listener)
{
    if (listener != nullptr && std::find (screenListeners.begin(), screenListeners.end(), listener) == screenListeners.end())
        screenListeners.push_back (listener);
}

void VConsoleLuaDriverListScreen::VremoveScreenListener (VDialogScreenListener* listener)
{
    auto it = std::find (screenListeners.begin(), screenListeners.end(), listener);
    if (it != screenListeners.end())
        screenListeners.erase (it);
}

void VConsoleLuaDriverListScreen::vnotifyListeners (int event)
{
    // Newest first; a listener may remove itself (the dialog ends meanwhile).
    const auto listeners = screenListeners;
    // Walking a copy keeps the iterators valid when a callback changes the list. The search in the
    // live list skips a listener that an earlier callback removed.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        if (std::find (screenListeners.begin(), screenListeners.end(), *it) != screenListeners.end())
            (*it)->VdialogScreenCallback (event);
}

// An empty function is ignored, so `vexportDriver` can call the writer without testing it.
void VConsoleLuaDriverListScreen::VsetExportWriter (FileWriter writer)
{
    if (writer)
        exportWriter = std::move (writer);
}

// The folder follows from the ID alone, for example `LuaDriverDownload/list_12` for driver 12. The
// request and the later installation therefore reach the same folder without handing a path along.
juce::File VConsoleLuaDriverListScreen::VgetStagingFolder (int driverID)
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("LuaDriverDownload")
                                                             .getChildFile ("list_" + juce::String (driverID));
}

//==============================================================================
bool VConsoleLuaDriverListScreen::VcellButtonClicked (int row, int, int buttonID)
{
    const juce::ScopedLock sl (screenLock);
    auto* driver = VgetRowDriver (row);

    switch (buttonID)
    {
        case deleteButton:
            if (driver != nullptr)
            {
                selected = driver;
                vdeleteDriver (*driver);
            }
            break;
        case editButton:
        case copyButton:
            // Stored before the event goes out, because the dialog reads it through
            // `VgetSelectedDriverID` inside the callback. A row without a driver clears the
            // selection and so yields ID 0.
            selected = driver;
            vnotifyListeners (buttonID == editButton ? editEvent : copyEvent);
            break;
        case loadButton:
            if (driver != nullptr)
                vloadDriver (*driver);
            break;
        case exportButton:
            if (driver != nullptr)
            {
                selected = driver;
                vexportDriver (*driver);
            }
            break;
        default:
            break;
    }
    return true;
}

void VConsoleLuaDriverListScreen::vdeleteDriver (VLuaDeviceDriverDefinition& driver)
{
    const int driverID = driver.VgetDefinitionID();
    // The table gives official drivers no delete button; this test keeps the rule for any other
    // way in.
    if (! luaListIsUserDriver (driverID))
        return;
    if (! VshowOkCancelQuestionBox (VUtility::VgetMessageText (luaListAskDelete) + "\"" + luaListQuotedDriver (driver)))
        return;

    auto& settings = VSystemSettings::get();
    // The driver leaves the settings first and the library's active list after that. A failed save
    // is only logged, so the driver still disappears from the table in this run.
    settings.VremoveInstalledDriver (driverID);
    if (! settings.VsaveSettings())
        VUtility::VlogMessageString (1, "VConsoleLuaDriverListScreen::vdeleteDriver: Cannot save the settings after removing driver "
                                            + juce::String (driverID));
    // The driver file stays in the cache: deleting only hides the driver.
    VDefinitionLibraryManager::VgetInstance().VmarkLuaDriverDeleted (driverID);
    VclearTable();
    VreloadTable();
}

void VConsoleLuaDriverListScreen::vloadDriver (VLuaDeviceDriverDefinition& driver)
{
    // A request is dropped silently when the driver has no cache file name or no address to load
    // from, is installed already or is waiting for its download.
    const int driverID = driver.VgetDefinitionID();
    const auto url = driver.VgetDownloadURL();
    if (VDefinitionLibraryManager::VgetLuaDriverCacheFileName (driverID).isEmpty() || url.isEmpty()
        || driver.VisInstalled() || driver.VisDownloadQueued())
        return;

    // The archive is unpacked apart from the cache: only the requested driver's file
    // may take a place there, never another driver's.
    const auto path = VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID);
    const auto staging = VgetStagingFolder (driverID);
    // The cache path is the key of the download job. The test must come before the staging folder
    // is deleted, or a second request would remove the folder under a running download.
    if (loader->VhasJob (path))
        return;
    // Clears what an earlier attempt may have left, so only files of this download can be
    // installed later.
    staging.deleteRecursively();
    // The request is made only if the folder exists. The loader gets the cache path as the job's
    // name and the staging folder as the place to unpack; `vdownloadEnded` finds the driver again
    // from that path.
    if (! staging.createDirectory() || ! loader->VaddDownloadRequest (path, staging.getFullPathName(), url, true))
    {
        VUtility::VlogMessageString (1, "VConsoleLuaDriverListScreen::vloadDriver: Cannot queue the download of driver "
                                            + juce::String (driverID));
        return;
    }

    // Set only after the loader has accepted the job, and before the table is rebuilt, so the cell
    // shows the disabled loading caption. The end report cannot clear it too early, as it has to
    // wait for the message thread.
    driver.VsetDownloadQueued (true);
    loader->Vstart();
    VclearTable();
    VreloadTable();
    // Must come after `VclearTable`, which stops the timer.
    startTimer (tableChangedDelayMs);
}

void VConsoleLuaDriverListScreen::vexportDriver (VLuaDeviceDriverDefinition& driver)
{
    const int driverID = driver.VgetDefinitionID();
    if (! luaListIsUserDriver (driverID))
        return;
    if (! VshowOkCancelQuestionBox (VUtility::VgetMessageText (luaListAskExport) + "\"" + luaListQuotedDriver (driver)))
        return;

    auto& settings = VSystemSettings::get();
    juce::File target;
    if (! VPromptService::get().VchooseFile (VUtility::VgetMessageText (luaListChooseExport), settings.lastUsedFolder,
                                             "*.xml", true, target))
        return;
    // Remembered as soon as a file is chosen, even if the export then fails. It changes the
    // settings in memory; nothing is saved to disk here.
    settings.lastUsedFolder = target.getParentDirectory();

    // The old file is replaced only by a complete copy: a failed write leaves it whole.
    const juce::File source (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID));
    // The whole file is read before the target is touched, so a source that is missing, too large
    // or unreadable leaves an existing target as it was.
    juce::MemoryBlock data;
    bool written = false;
    if (! source.existsAsFile() || source.getSize() > maxDriverFileBytes)
        VUtility::VlogMessageString (1, "VConsoleLuaDriverListScreen::vexportDriver: No driver file to export at " + source.getFullPathName());
    else if (! source.loadFileAsData (data))
        VUtility::VlogMessageString (1, "VConsoleLuaDriverListScreen::vexportDriver: Cannot read " + source.getFullPathName());
    else
        written = exportWriter (target, data.getData(), data.getSize());

    // A refused source, a failed read and a failed write all arrive here with `written` still
    // false. The user gets one warning for all three, while the log tells them apart.
    if (! written)
    {
        VUtility::VlogMessageString (1, "VConsoleLuaDriverListScreen::vexportDriver: Cannot export driver " + juce::String (driverID)
                                            + " to " + target.getFullPathName());
        VshowWarningOkCancelBox ("Error exporting the Lua driver to : \"" + target.getFullPathName() + "\"");
        return;
    }
    VshowInformationMessageBox (VUtility::VgetMessageText (luaListExported) + "\"" + target.getFullPathName() + "\"");
}

void VConsoleLuaDriverListScreen::VcreateDriver()
{
    {
        // The inner block gives the lock back before the listeners run. The selection is cleared
        // because a new driver has no row to start from.
        const juce::ScopedLock sl (screenLock);
        selected = nullptr;
    }
    vnotifyListeners (createEvent);
}

// Checks the chosen file in steps of rising cost: file type in the header, full parse, then
// signature. Nothing is written and no ID is taken until all three have passed; after that the
// driver is saved to the cache, loaded from there and shown.
void VConsoleLuaDriverListScreen::VimportDriver()
{
    auto& settings = VSystemSettings::get();
    juce::File file;
    if (! VPromptService::get().VchooseFile ("Select the Lua Device Driver to import to system", settings.lastUsedFolder,
                                             "*.xml", false, file))
        return;
    settings.lastUsedFolder = file.getParentDirectory();

    const auto notADriver = file.getFullPathName() + VUtility::VgetMessageText (luaListNotADriverFile);
    // A named pipe would hold the header read until a writer came: only a regular file is read.
    if (! VUtility::VisRegularFile (file) || VUtility::VreadXMLFileHeader (file) != luaListDriverFileType)
    {
        VshowWarningOkCancelBox (notADriver);
        return;
    }

    // The unique pointer owns the container, so every early return below also deletes it. The cast
    // gives null both when nothing was made and when the object is of another type.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VLuaDriverContainer::objectTypeID, nullptr, nullptr));
    auto* container = dynamic_cast<VLuaDriverContainer*> (object.get());
    if (container == nullptr)
    {
        VUtility::VlogMessage (1, "VConsoleLuaDriverListScreen::VimportDriver: No Lua driver container could be made");
        return;
    }
    container->VsetContainerSize (500, 500);
    // A matching header does not prove that the rest can be read as a driver, so a failed parse
    // gives the same warning.
    if (! container->VloadDriverXML (file))
    {
        VshowWarningOkCancelBox (notADriver);
        return;
    }

    auto& manager = VDefinitionLibraryManager::VgetInstance();
    // A driver with the same signature is refused even if its name differs; 0 means that no known
    // driver has it. The warning names the existing driver's ID so the user can find it.
    if (const int sameID = manager.VgetLuaDriverIDBySign (container->VgetDriverDefinition().VgetSign()); sameID != 0)
    {
        juce::String text = VUtility::VgetMessageText (luaListSameSignature) + juce::String (sameID);
        // The details are added only when the library holds that driver; otherwise the warning
        // gives the ID and the hint alone.
        if (auto* same = manager.VgetLuaDriverLibrary().VgetDriver (sameID))
        {
            const std::pair<int, juce::String> lines[] = {
                { luaListDescriptionLabel, same->VgetDescription() },
                { luaListManufacturerLabel, same->VgetManufacturer() },
                { luaListAuthorLabel, same->VgetAuthor() },
                { luaListCreateDateLabel, same->VgetCreateDate() },
            };
            for (const auto& [caption, value] : lines)
                text << "\n" << "      - " << VUtility::VgetCaptionText (caption) << value;
        }
        text << "\n" << VUtility::VgetMessageText (luaListSameSignatureHint);
        VshowWarningOkCancelBox (text);
        return;
    }

    // The imported driver gets the next free ID of this system, and its place in the cache follows
    // from that ID.
    const int driverID = manager.VgetNextLuaDriverID();
    container->VsetDriverDefinition (driverID);
    const juce::File target (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID));
    // The folder is created first, since the cache may not exist yet; an existing folder counts as
    // success. Saving is not tried if it cannot be made.
    if (! target.getParentDirectory().createDirectory() || ! container->VsaveDriverXML (target))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (luaListImportSaveFailed));
        return;
    }

    // Noted only after the file is saved, so a failed save leaves no record of an ID without a
    // file.
    manager.VnoteLuaDriverID (driverID);
    juce::String errorText;
    if (! manager.VloadLuaDriverFromCache (driverID, errorText))
    {
        VshowWarningOkCancelBox (errorText);
        return;
    }
    // The table shows the library's new drivers before the box lets other work run.
    VclearTable();
    VreloadTable();
    if (onDriverInstalled != nullptr)
        onDriverInstalled (driverID);
    VshowInformationMessageBox (VUtility::VgetMessageText (luaListImported) + juce::String (driverID));
}

//==============================================================================
void VConsoleLuaDriverListScreen::VurlFileLoadedHandler (juce::String localFilePath, bool)
{
    // Loader thread: the drivers and the table belong to the message thread.
    juce::MessageManager::callAsync ([weak = selfReference, localFilePath]
    {
        // The reference is null if the screen was destroyed while the message waited, and the
        // report is then dropped.
        if (auto* self = weak.get())
            self->vdownloadEnded (localFilePath);
    });
}

void VConsoleLuaDriverListScreen::vdownloadEnded (const juce::String& localFilePath)
{
    // The ID comes from the file name, and 0 means it is no driver's cache name. Comparing the
    // full path as well turns away a file of the same name in another folder.
    const int driverID = VDefinitionLibraryManager::VgetDriverIDFromCacheFileName (juce::File (localFilePath).getFileName());
    if (driverID == 0 || VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID) != localFilePath)
        return;

    // Whether the cache now holds the driver's file decides, not the job's result.
    vinstallStagedDriver (driverID);
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    bool loaded = false;
    if (auto* driver = manager.VgetLuaDriverLibrary().VgetDriver (driverID))
    {
        // Cleared whether or not the download worked. After a failure the cell offers the load
        // button again, so the user can retry.
        driver->VsetDownloadQueued (false);
        driver->VupdateInstalledState();
        // The driver and its device definition come from the installed file, so the
        // palette and new devices use it without a restart.
        if (driver->VisInstalled())
        {
            juce::String errorText;
            // This may replace the object `driver` points to, so `driver` must not be used after
            // this call. The rows are rebuilt below for the same reason.
            loaded = manager.VloadLuaDriverFromCache (driverID, errorText);
            if (! loaded)
                VUtility::VlogMessageString (1, "VConsoleLuaDriverListScreen->vdownloadEnded: " + errorText.trimEnd());
        }
    }
    VrefreshDriverList();
    // The table is updated by the timer, not here. Starting the timer again restarts its delay, so
    // several downloads that end close together lead to one update.
    tableChanged = true;
    startTimer (tableChangedDelayMs);
    if (loaded && onDriverInstalled != nullptr)
        onDriverInstalled (driverID);
}

bool VConsoleLuaDriverListScreen::vinstallStagedDriver (int driverID)
{
    return VLuaDriverStaging::VinstallStagedDriver (VgetStagingFolder (driverID), driverID, "VConsoleLuaDriverListScreen");
}

void VConsoleLuaDriverListScreen::timerCallback()
{
    if (tableChanged)
    {
        tableChanged = false;
        table.updateContent();
        table.repaint();
    }
    // Once the loader's thread has ended there is nothing left to watch. An end report still
    // waiting as a message starts the timer again itself, so its update is not lost.
    if (! loader->isThreadRunning())
        stopTimer();
}

//==============================================================================
int VConsoleLuaDriverListScreen::getNumRows()
{
    const juce::ScopedLock sl (screenLock);
    // The shorter list sets the count, the same limit `VgetRowDriver` uses, so each row reported
    // here has a driver behind it.
    return juce::jmin (driverIDs.size(), rows.size());
}

// The selection colour wins over the striping, which shades rows 1, 3, 5 and so on.
void VConsoleLuaDriverListScreen::paintRowBackground (juce::Graphics& g, int row, int, int, bool isSelected)
{
    if (isSelected)
        g.fillAll (juce::Colour (0xffadd8e6));
    else if (row % 2 == 1)
        g.fillAll (juce::Colour (0xffeeeeee));
}

void VConsoleLuaDriverListScreen::paintCell (juce::Graphics& g, int row, int columnID, int width, int height, bool)
{
    const juce::ScopedLock sl (screenLock);
    g.setColour (juce::Colour (luaListGrey));
    // The half-pixel offset puts the line in the middle of the last pixel row: with a height of 20
    // it runs at 19.5 and fills 19 to 20. The grid is drawn before the driver is looked up, so an
    // empty cell has it too.
    g.drawLine (0.0f, (float) height - 0.5f, (float) width, (float) height - 0.5f);
    g.drawLine ((float) width - 0.5f, 0.0f, (float) width - 0.5f, (float) height);

    auto* driver = VgetRowDriver (row);
    if (driver == nullptr)
        return;

    juce::String text;
    auto justification = juce::Justification::centredLeft;
    switch (columnID)
    {
        case idColumn:           text = juce::String (driver->VgetDefinitionID()); break;
        case nameColumn:         text = driver->VgetName(); break;
        case descriptionColumn:  text = driver->VgetDescription(); break;
        case versionColumn:      text = driver->VgetVersion(); break;
        case manufacturerColumn: text = driver->VgetManufacturer(); break;
        case categoryColumn:     text = driver->VgetCategory1(); break;
        case typeColumn:
            // The red set here stays in force for the `drawText` below; all other texts keep the
            // grey of the grid lines.
            if (luaListIsUserDriver (driver->VgetDefinitionID()))
            {
                text = VUtility::VgetCaptionText (luaListCustom);
                g.setColour (juce::Colour (0xffff0000));
            }
            else
            {
                text = VUtility::VgetCaptionText (luaListOfficial);
            }
            break;
        // Reached by the button columns. The table paints a cell only where it has no component,
        // so the text appears just where `refreshComponentForCell` gave no button.
        default:
            text = "N/A";
            justification = juce::Justification::centred;
            break;
    }
    g.drawText (text, 2, 0, width - 4, height, justification, true);
}

// Makes a new button cell on each call instead of updating the old one, because row, caption and
// button ID are fixed when the cell is built. Null means the cell is painted by `paintCell`.
juce::Component* VConsoleLuaDriverListScreen::refreshComponentForCell (int row, int columnID, bool, juce::Component* existing)
{
    // Whatever is not handed back is deleted here (the table gives up its component).
    std::unique_ptr<juce::Component> previous (existing);
    const juce::ScopedLock sl (screenLock);
    auto* driver = VgetRowDriver (row);
    // The range test needs the IDs of the button columns to lie together between these two, with
    // the text columns outside. A new button column must be numbered inside the range.
    if (driver == nullptr || columnID < installedColumn || columnID > deleteColumn)
        return nullptr;

    const bool user = luaListIsUserDriver (driver->VgetDefinitionID());
    const bool installed = driver->VisInstalled();
    // Stays 0 when the driver does not allow the column's action, and the cell then gets no
    // button.
    int caption = 0;
    int buttonID = 0;
    bool enabled = true;
    switch (columnID)
    {
        case installedColumn:
            buttonID = loadButton;
            // Installed wins over queued, and queued over loadable. Only the load caption leaves
            // the button enabled, so a waiting or installed driver cannot be requested from here.
            caption = installed ? luaListInstalled : (driver->VisDownloadQueued() ? luaListLoading : luaListLoadDriver);
            enabled = caption == luaListLoadDriver;
            break;
        // Editing and exporting need the file of a user driver, copying needs the file of either
        // kind, and deleting works for a user driver even without its file.
        case editColumn:   if (installed && user) { caption = luaListEdit; buttonID = editButton; } break;
        case copyColumn:   if (installed) { caption = luaListCopy; buttonID = copyButton; } break;
        case exportColumn: if (installed && user) { caption = luaListExport; buttonID = exportButton; } break;
        case deleteColumn: if (user) { caption = luaListDelete; buttonID = deleteButton; } break;
        default: break;
    }
    if (caption == 0)
        return nullptr;

    auto cell = std::make_unique<VButtonTableComponent> (row, columnID, this, VUtility::VgetCaptionText (caption), buttonID);
    cell->VgetButton().setEnabled (enabled);
    if (columnID == deleteColumn)
        cell->VsetButtonColour (juce::Colour (luaListDeletePink));
    // The table takes ownership of the cell and hands it back as `existing` on a later call.
    return cell.release();
}

//==============================================================================
void VConsoleLuaDriverListScreen::paint (juce::Graphics&)
{
}

// At 940 by 600 the import button covers x 730 to 830, the create button 830 to 930, and the table
// starts at y 60 with a size of 920 by 530, which leaves a margin of 10 at the sides and below.
void VConsoleLuaDriverListScreen::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    title.setBounds (10, 10, w - 120, 50);
    importButton.setBounds (w - 210, 20, 100, 30);
    createButton.setBounds (w - 110, 20, 100, 30);
    table.setBounds (10, 60, w - 20, h - 70);
}

void VConsoleLuaDriverListScreen::buttonClicked (juce::Button* button)
{
    if (button == &createButton)
        VcreateDriver();
    else if (button == &importButton)
        VimportDriver();
}

//==============================================================================
VConsoleLuaDriverBuilderDialog::VConsoleLuaDriverBuilderDialog (const juce::String& loaderBaseUrl,
                                                                std::shared_ptr<VNetworkClock> loaderClock)
    : screen (std::make_unique<VConsoleLuaDriverListScreen> (loaderBaseUrl, std::move (loaderClock))),
      scrollWindow (std::make_unique<VScrollWindow>())
{
    screen->VaddScreenListener (this);
    vshowInScrollWindow (*scrollWindow, *screen);

    vaddButton (doneButton, luaListDone);

    // Comes last because it triggers `resized`, which lays out the scroll window, the screen and
    // the button.
    setSize (1000, 700);
}

VConsoleLuaDriverBuilderDialog::~VConsoleLuaDriverBuilderDialog()
{
    // The screen must still exist for this call, so it comes before the screen is dropped.
    screen->VremoveScreenListener (this);
    vdropScrolledScreen (scrollWindow, screen);
}

// Run before each showing, because the results of the last one are still stored. Without the
// reset, closing with Done could hand the opener an old edit request again. The rows are also read
// anew from the library.
void VConsoleLuaDriverBuilderDialog::VprepareForShow()
{
    resultCode = noResult;
    resultDriverID = 0;
    resultNewDriver = false;
    screen->VclearTable();
    screen->VreloadTable();
}

// Valid after the dialog has ended. If it was closed with Done, the code is `noResult`, the ID 0
// and the flag false.
int VConsoleLuaDriverBuilderDialog::VgetDriverSelection (int& driverID, bool& newDriver) const
{
    driverID = resultDriverID;
    newDriver = resultNewDriver;
    return resultCode;
}

// Stores the whole result before ending the dialog, so the opener finds it complete. An unknown
// code returns early and leaves the dialog open.
void VConsoleLuaDriverBuilderDialog::VdialogScreenCallback (int code)
{
    switch (code)
    {
        case VConsoleLuaDriverListScreen::editEvent:
            resultCode = editResult;
            resultDriverID = screen->VgetSelectedDriverID();
            resultNewDriver = false;
            break;
        case VConsoleLuaDriverListScreen::copyEvent:
            resultCode = copyResult;
            // This is the driver to copy from, not an ID for the copy, although the flag below
            // marks the outcome as a new driver.
            resultDriverID = screen->VgetSelectedDriverID();
            resultNewDriver = true;
            break;
        case VConsoleLuaDriverListScreen::createEvent:
            resultCode = createResult;
            // Only asks for the next free ID; nothing is noted or saved for it here.
            resultDriverID = VDefinitionLibraryManager::VgetInstance().VgetNextLuaDriverID();
            resultNewDriver = true;
            break;
        default:
            return;
    }
    VendDialog (*this, resultDriverID);
}

void VConsoleLuaDriverBuilderDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffbfc6cd));
}

// At 1000 by 700 the scroll window is 996 by 646 and the screen 976 by 626, always 20 smaller each
// way. The button sits at x 463 and y 661, below the window.
void VConsoleLuaDriverBuilderDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    scrollWindow->setSize (w - 4, h - 54);
    screen->setSize (w - 24, h - 74);
    doneButton.setBounds ((w - 74) / 2, h - 39, 70, 30);
}

void VConsoleLuaDriverBuilderDialog::buttonClicked (juce::Button* button)
{
    // Ends without touching the result fields, so they keep the values set by `VprepareForShow`.
    if (button == &doneButton)
        VendDialog (*this, 0);
}
