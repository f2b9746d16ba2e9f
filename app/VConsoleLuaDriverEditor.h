#pragma once

#include "net/VNetworkClock.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class Console;
class VLuaDriverContainer;
class VLuaDriverEditorPanel;

/**
    The main component's Lua driver editing: one driver at a time, with its panel in
    the Lua driver view. The driver list dialog (dialog 18, launched with the main
    component as its result listener) chooses to open a driver, edit a copy of it under
    a new custom ID or start a new driver; the driver is saved into its cache file and
    closed again with the question to save changes.

    The panel reports to the main component, which hands the reports on here. Owned by
    the main component. Message thread only.
*/
class VConsoleLuaDriverEditor
{
public:
    /** `serverUrl` and `clock` go to the driver list's downloads. */
    VConsoleLuaDriverEditor (Console& console, juce::String serverUrl, std::shared_ptr<VNetworkClock> clock);
    /** Drops the panel, then the driver (`VreleaseAll`). */
    ~VConsoleLuaDriverEditor();

    VLuaDriverContainer* VgetDriver() const noexcept    { return driver.get(); }
    VLuaDriverEditorPanel* VgetPanel() const noexcept   { return panel.get(); }

    /** Shows the driver list dialog with its choice reset. */
    void VshowList();
    /** The list closed: its chosen action opens a driver and shows the Lua driver view;
        otherwise the palette rebuilds (drivers imported, loaded or deleted in the list)
        and the network view shows. */
    void VlistEnded();

    /** Opens the driver for editing as the action of the main component says (5 open,
        6 copy, 7 new); an earlier driver and its panel are dropped. A driver whose file
        cannot be read (open, copy) is not opened: a warning names the file, false. A
        copy or a new driver takes the highest custom ID + 1, claimed only when saved. */
    bool Vopen (int action, int driverID);
    /** Writes the open driver into its cache file; a custom driver then raises the
        highest custom ID and is loaded again into the definition library. The save
        button hides. False without a driver or when writing failed. */
    bool Vsave();
    /** Closes the driver and its panel, asking to save a modified driver (message 435;
        Cancel or a failed save keeps it), and shows the network view. Message 433 and
        false without a driver. */
    bool Vclose();
    /** The panel's close button: refused (message 436) while the driver is being
        tested, else the driver closes and the driver list shows again. */
    void VpanelCloseRequested();
    /** Shut-down's question: true without a driver; refused (message 436) while the
        driver is being tested; else `Vclose`. */
    bool VcloseForShutdown();
    /** The system's quit, asking nothing: a test stops, keeping the library's script,
        and the driver closes unsaved (a level-1 log line names a modified one). */
    void VcloseForSystemQuit();

    /** Places the panel in `area` (the room between the side panels). */
    void VlayOut (juce::Rectangle<int> area);
    /** The panel, then the driver, go without a question. */
    void VreleaseAll();

private:
    bool visTesting() const;
    void vdropPanel();
    void vdriverInstalledFromList();
    void vrebuildPalette();

    Console& console;
    const juce::String serverUrl;
    const std::shared_ptr<VNetworkClock> clock;
    bool listOpen = false;
    // The driver being edited and its panel: the panel is deleted first.
    std::unique_ptr<VLuaDriverContainer> driver;
    std::unique_ptr<VLuaDriverEditorPanel> panel;

    JUCE_DECLARE_NON_COPYABLE (VConsoleLuaDriverEditor)
};
