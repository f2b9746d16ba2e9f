/*
 * Keeps one Lua driver open for editing, together with the panel that shows it. The choice made in
 * the driver list reaches `VlistEnded`, which hands the action and driver ID to `Vopen`; that
 * builds the driver, then the panel on top of it. Closing runs the other way: a driver under test
 * is refused, a modified one may pass through `Vsave`, and `VreleaseAll` drops both. The panel
 * refers to the driver, so it is deleted first wherever the two go. `listOpen` decides whether a
 * driver installed from the list reaches the palette at once or later.
 */
#include "app/VConsoleLuaDriverEditor.h"
#include "app/Console.h"
#include "app/VConsoleSideLayout.h"

#include "app/panels/VComponentSelectionPanel.h"
#include "app/panels/VLuaDriverEditorPanel.h"
#include "control/panel/VLuaDriverContainer.h"
#include "core/VLog.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VConsoleLuaDriverBuilderDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"

VConsoleLuaDriverEditor::VConsoleLuaDriverEditor (Console& owner, juce::String url, std::shared_ptr<VNetworkClock> downloadClock)
    : console (owner), serverUrl (std::move (url)), clock (std::move (downloadClock))
{
}

VConsoleLuaDriverEditor::~VConsoleLuaDriverEditor()
{
    // Uses the console to detach the panel, so the console must still be usable when this part is
    // destroyed.
    VreleaseAll();
}

void VConsoleLuaDriverEditor::vdropPanel()
{
    if (panel != nullptr)
    {
        // The console is unregistered while the panel still exists, so nothing reported during the
        // panel's deletion comes back to it.
        panel->VremovePanelListener (&console);
        console.removeChildComponent (panel.get());
    }
    panel.reset();
}

// With nothing open this changes nothing, so it may run again after a close has already emptied
// both pointers.
void VConsoleLuaDriverEditor::VreleaseAll()
{
    vdropPanel();
    driver.reset();
}

void VConsoleLuaDriverEditor::vrebuildPalette()
{
    // The pending mark is taken back only when the rebuild returns true; otherwise it stays set
    // for a later refresh.
    if (VConsoleSideLayout::VrebuildPalette())
        console.VsetPaletteRefreshPending (false);
}

//==============================================================================
// The driver list

void VConsoleLuaDriverEditor::VshowList()
{
    auto* dialog = VConsoleLuaDriverBuilderDialog::VgetInstanceMadeWith (serverUrl, clock);
    // The callback can fire after the list has closed, so the console is held through a
    // SafePointer, which turns null once the console is deleted. The driver ID passed in is
    // ignored because the whole palette is rebuilt.
    dialog->VgetScreen()->onDriverInstalled = [self = juce::Component::SafePointer<juce::Component> (&console), part = this] (int)
    {
        // This part lives as long as the main component.
        if (self != nullptr)
            part->vdriverInstalledFromList();
    };
    listOpen = true;
    dialog->VprepareForShow();
    VaddModalDialogResultListener (&console);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (891), true, false, Console::luaDriverListDialogID);
}

void VConsoleLuaDriverEditor::vdriverInstalledFromList()
{
    // While the list is open its closing rebuilds the palette (or, when a driver opens
    // in the editor, the next switch to the network view does); a download that ends
    // after the list closed reaches the palette at once.
    console.VsetPaletteRefreshPending (true);
    if (! listOpen)
        vrebuildPalette();
}

void VConsoleLuaDriverEditor::VlistEnded()
{
    // Cleared before anything else, so an install reported from now on rebuilds the palette
    // directly.
    listOpen = false;
    auto* dialog = VConsoleLuaDriverBuilderDialog::VgetExistingInstance();
    int driverID = 0;
    bool newDriver = false;
    // A missing dialog counts as code 0, which matches none of the three actions and ends in the
    // network view.
    const int code = dialog != nullptr ? dialog->VgetDriverSelection (driverID, newDriver) : 0;
    if (code == Console::luaOpenAction || code == Console::luaCopyAction || code == Console::luaNewAction)
    {
        // A driver that could not be opened is treated like no choice: control falls through to
        // the palette and the network view.
        if (Vopen (code, driverID))
        {
            console.VshowLuaDriverView();
            return;
        }
    }
    // Drivers imported, loaded or deleted in the list reach the palette here.
    vrebuildPalette();
    console.VshowNetworkView();
}

//==============================================================================
// Open, save, close

bool VConsoleLuaDriverEditor::Vopen (int action, int driverID)
{
    // For a copy this is the source driver's file; a new driver never reads it.
    const juce::File file (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID));
    std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (VLuaDriverContainer::objectTypeID, nullptr, nullptr));
    // Both pointers hold the same object until `made` is released below, so no return may be put
    // between a successful cast and that release. When the cast fails, `made` still deletes the
    // object.
    std::unique_ptr<VLuaDriverContainer> opened (dynamic_cast<VLuaDriverContainer*> (made.get()));
    if (opened == nullptr)
    {
        VUtility::VlogMessage (1, "Console->VopenLuaDriver: Cannot create a Lua driver container!");
        return false;
    }
    made.release();
    opened->VsetContainerSize (500, 500);

    auto& library = VDefinitionLibraryManager::VgetInstance();
    bool showSave = true;
    switch (action)
    {
        case Console::luaOpenAction:
        case Console::luaCopyAction:
            // Editing what a failed load left behind would let a save overwrite the
            // driver's file with an empty driver.
            if (! opened->VloadDriverXML (file))
            {
                VshowWarningOkCancelBox ("The Lua driver file cannot be read:\n" + file.getFullPathName());
                return false;
            }
            if (action == Console::luaOpenAction)
            {
                // A driver just read is unchanged whatever the load touched.
                opened->VsetModifiedWithChildren (false);
                showSave = false;
                break;
            }
            // Reached by a copy only. `Vsave` derives the file path from the driver's ID, so the
            // new ID is what keeps a save away from the source driver's file.
            opened->VsetDriverDefinition (library.VgetNextLuaDriverID());
            opened->VmakeUniqueNames();
            opened->VupdateAuthorAndDate();
            break;
        case Console::luaNewAction:
            opened->VsetDriverDefinition (library.VgetNextLuaDriverID());
            opened->VcreateDefaultChild();
            break;
        default:
            break;
    }

    // Change messages of the load and set-up are not edits: none may reach the
    // new panel later.
    opened->dispatchPendingMessages();

    // The earlier panel before the earlier driver it shows.
    vdropPanel();
    // The failing returns all lie above this point, so a driver that cannot be opened leaves the
    // earlier one and its panel in place.
    driver = std::move (opened);

    panel = std::make_unique<VLuaDriverEditorPanel>();
    panel->VaddPanelListener (&console);
    // `addChildComponent` leaves the visible flag alone, so it is set here.
    panel->setVisible (true);
    console.addChildComponent (*panel);
    VlayOut (console.VgetEditorArea());

    int multiPage = 0;
    juce::Array<VBaseObject*> editors;
    // The driver fills the array with its editors, and the panel receives them as its pages;
    // `multiPage` is not read afterwards.
    driver->VcreateObjectEditor (nullptr, multiPage, editors);
    panel->VsetPages (editors, driver.get());
    // The pages were made before the panel listened: only a copy or a new driver
    // starts with the save button.
    if (showSave)
        panel->VshowSaveButton();
    else
        panel->VhideSaveButton();
    console.resized();
    return true;
}

bool VConsoleLuaDriverEditor::Vsave()
{
    if (driver == nullptr)
        return false;
    const int driverID = driver->VgetDriverID();
    const juce::File file (VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID));
    // A failed write returns before the library and the save button are touched, so the user can
    // try again.
    if (! driver->VsaveDriverXML (file))
        return false;
    // A driver outside the custom ID range is written to its file but not reloaded into the
    // library here.
    if (VDefinitionLibraryManager::VisUserLuaDriverID (driverID))
    {
        auto& library = VDefinitionLibraryManager::VgetInstance();
        library.VnoteLuaDriverID (driverID);
        juce::String errorText;
        // A failed reload is logged without failing the save, since the file has been written by
        // then.
        if (! library.VloadLuaDriverFromCache (driverID, errorText))
            VUtility::VlogMessage (1, ("Console->VsaveLuaDriver: " + errorText).toRawUTF8());
    }
    if (panel != nullptr)
        panel->VhideSaveButton();
    return true;
}

bool VConsoleLuaDriverEditor::Vclose()
{
    if (driver == nullptr)
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (433));
        return false;
    }
    if (driver->VisModified())
    {
        // 1 saves first, 2 drops the changes, and anything else keeps the driver open. A failed
        // save also stops the close.
        switch (VshowYesNoCancelQuestionBox (VUtility::VgetMessageText (435)))
        {
            case 1:
                if (! Vsave())
                    return false;
                break;
            case 2:
                break;
            default:
                return false;
        }
    }
    VreleaseAll();
    console.VshowNetworkView();
    return true;
}

bool VConsoleLuaDriverEditor::visTesting() const
{
    return panel != nullptr && panel->VisOnlineTesting();
}

void VConsoleLuaDriverEditor::VpanelCloseRequested()
{
    if (visTesting())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (436));
        return;
    }
    if (driver == nullptr || panel == nullptr)
    {
        VUtility::VlogMessage (1, "Console->vcloseLuaDriver: Lua Driver object does not exists!");
        return;
    }
    // The list returns only after a completed close; a cancelled question or a failed save leaves
    // the editor as it is.
    if (Vclose())
        VshowList();
}

bool VConsoleLuaDriverEditor::VcloseForShutdown()
{
    // Answered before `Vclose`, which would warn and return false without a driver and so hold up
    // the shut-down.
    if (driver == nullptr)
        return true;
    if (visTesting())
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (436));
        return false;
    }
    return Vclose();
}

void VConsoleLuaDriverEditor::VcloseForSystemQuit()
{
    if (driver == nullptr)
        return;
    // `visTesting` is true only when a panel exists, so the panel needs no check of its own.
    if (visTesting())
        panel->VstopTestingWithoutQuestions();
    // Logged before the release because the name is read from the driver.
    if (driver->VisModified())
        VUtility::VlogMessageString (1, "Console->VcloseForSystemQuit: the system ended the application: the changes of driver \""
                                            + driver->VgetDriverName() + "\" were not saved");
    VreleaseAll();
}

void VConsoleLuaDriverEditor::VlayOut (juce::Rectangle<int> area)
{
    if (panel != nullptr)
        panel->setBounds (area);
}
