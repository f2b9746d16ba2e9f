#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/widgets/VBaseTableScreen.h"
#include "updates/VURLFileLoader.h"

#include <functional>
#include <memory>
#include <vector>

class VLuaDeviceDriverDefinition;
class VScrollWindow;

/**
    The Lua driver list: one table row per driver of the driver library that is not
    deleted, official drivers (IDs below 4500000) and the user's own. Its cell buttons
    download an official driver, start editing or copying a driver, export a user
    driver to a file of the user's choice or delete it; the two buttons above the
    table create a new driver and import a driver file.

    Editing, copying and creating happen elsewhere: the screen only remembers the row's
    driver and tells its screen listeners the event (5 edit, 6 copy, 7 create).

    Downloads run on the screen's own loader. An archive is unpacked into a staging
    folder and only a driver file of the requested driver, and nothing else, moves into
    the driver cache. The loader's report is posted to the message thread, where the
    driver's flags change and a 100 ms timer brings the table up to date; the driver
    flags are therefore touched on the message thread only.

    The row lists are guarded by the screen lock (recursive), which also covers every
    table callback and the whole cell-button handler. Message thread otherwise.
*/
class VConsoleLuaDriverListScreen : public VBaseTableScreen,
                                    public VURLFileLoaderListener,
                                    public juce::Timer,
                                    public juce::Button::Listener
{
public:
    enum Event { editEvent = 5, copyEvent = 6, createEvent = 7 };
    enum CellButton { deleteButton = 0, editButton = 1, copyButton = 2, loadButton = 3, exportButton = 4 };
    enum Column
    {
        idColumn = 1, nameColumn, descriptionColumn, versionColumn, manufacturerColumn, categoryColumn,
        typeColumn, installedColumn, editColumn, copyColumn, exportColumn, deleteColumn
    };

    static constexpr int tableChangedDelayMs = 100;
    /** A driver file larger than this is not exported (read whole into memory). */
    static constexpr juce::int64 maxDriverFileBytes = 32 * 1024 * 1024;

    /** Writes an exported driver file; true on success. The default writes through a
        temporary file renamed into place. */
    using FileWriter = std::function<bool (const juce::File& target, const void* data, size_t size)>;

    /** `loaderBaseUrl` and `loaderClock` go to the download thread (empty: the
        edition's server and the real clock). */
    explicit VConsoleLuaDriverListScreen (const juce::String& loaderBaseUrl = {},
                                          std::shared_ptr<VNetworkClock> loaderClock = {});
    ~VConsoleLuaDriverListScreen() override;

    //==============================================================================
    /** Rebuilds the ID and row lists from the driver library. */
    void VrefreshDriverList();
    /** Empties both lists. */
    void VclearDriverList();
    /** Empties the lists, stops the timer and empties the table. */
    void VclearTable();
    /** Rebuilds the lists, updates the table and clears the table-changed flag. */
    void VreloadTable();

    /** The ID of the driver the last row button chose; 0 when none. */
    int VgetSelectedDriverID() const;

    /** Adds a listener once; null is ignored. */
    void VaddScreenListener (VDialogScreenListener* listener);
    /** Removes the listener's first occurrence. */
    void VremoveScreenListener (VDialogScreenListener* listener);

    /** "Import Custom Driver": asks for a driver file and installs it as a new user driver. */
    void VimportDriver();
    /** "Create Custom Device Driver": clears the selection and tells the listeners 7. */
    void VcreateDriver();

    /** The driver shown in a row; null beyond the rows. */
    VLuaDeviceDriverDefinition* VgetRowDriver (int row) const;
    bool VisTableChanged() const noexcept                  { return tableChanged; }
    juce::TableListBox& VgetTable() noexcept               { return table; }
    juce::Label& VgetTitle() noexcept                      { return title; }
    juce::TextButton& VgetCreateButton() noexcept          { return createButton; }
    juce::TextButton& VgetImportButton() noexcept          { return importButton; }
    VURLFileLoader& VgetLoader() noexcept                  { return *loader; }

    /** Replaces the writer of exported files (tests make it fail). */
    void VsetExportWriter (FileWriter writer);

    /** The folder a driver's archive is unpacked into before its check. */
    static juce::File VgetStagingFolder (int driverID);

    /** Told on the message thread, with the driver's ID, each time the list has loaded
        a downloaded or imported driver into the definition library (the opener brings
        the palette up to date). */
    std::function<void (int driverID)> onDriverInstalled;

    //==============================================================================
    bool VcellButtonClicked (int row, int column, int buttonID) override;
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnID, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnID, bool selected, juce::Component* existing) override;
    void VurlFileLoadedHandler (juce::String localFilePath, bool success) override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    void vnotifyListeners (int event);
    void vdeleteDriver (VLuaDeviceDriverDefinition& driver);
    void vloadDriver (VLuaDeviceDriverDefinition& driver);
    void vexportDriver (VLuaDeviceDriverDefinition& driver);
    void vdownloadEnded (const juce::String& localFilePath);
    static bool vinstallStagedDriver (int driverID);

    juce::CriticalSection screenLock;
    juce::Array<int> driverIDs;
    juce::Array<VLuaDeviceDriverDefinition*> rows;   // the library owns the drivers
    VLuaDeviceDriverDefinition* selected = nullptr;
    std::vector<VDialogScreenListener*> screenListeners;
    bool tableChanged = false;

    juce::Label title;
    juce::TextButton createButton, importButton;
    juce::TableListBox table;
    FileWriter exportWriter;
    std::unique_ptr<VURLFileLoader> loader;
    juce::WeakReference<VConsoleLuaDriverListScreen> selfReference;   // made once, copied by the loader thread

    JUCE_DECLARE_WEAK_REFERENCEABLE (VConsoleLuaDriverListScreen)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleLuaDriverListScreen)
};

//==============================================================================
/**
    The Lua driver builder dialog, 1000 x 700: the driver list in a scrolling window
    and "Done". An edit, copy or create event of the list sets the result (code 5, 6
    or 7, the driver ID and the new-driver flag) and ends the dialog with the driver
    ID; "Done" ends it with 0 and leaves the result as it is (3 after a reset). The
    opener calls `VprepareForShow` before each use and reads `VgetDriverSelection`
    when the dialog has ended. One instance.
*/
class VConsoleLuaDriverBuilderDialog : public VDialogShell<>,
                                       public VDialogInstance<VConsoleLuaDriverBuilderDialog, VDialogSlot::luaDriverBuilder>
{
public:
    enum ResultCode { noResult = 3, editResult = 5, copyResult = 6, createResult = 7 };
    static constexpr int dialogID = 18;

    explicit VConsoleLuaDriverBuilderDialog (const juce::String& loaderBaseUrl = {},
                                             std::shared_ptr<VNetworkClock> loaderClock = {});
    ~VConsoleLuaDriverBuilderDialog() override;

    /** Resets the result (3, driver 0, not new) and reloads the table. */
    void VprepareForShow();
    /** The result code, with the driver ID and the new-driver flag. */
    int VgetDriverSelection (int& driverID, bool& newDriver) const;

    VConsoleLuaDriverListScreen* VgetScreen() const noexcept { return screen.get(); }
    VScrollWindow* VgetScrollWindow() const noexcept         { return scrollWindow.get(); }
    juce::TextButton& VgetDoneButton() noexcept              { return doneButton; }

    void VdialogScreenCallback (int code) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<VConsoleLuaDriverListScreen> screen;
    std::unique_ptr<VScrollWindow> scrollWindow;
    juce::TextButton doneButton;

    int resultCode = noResult;
    int resultDriverID = 0;
    bool resultNewDriver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleLuaDriverBuilderDialog)
};
