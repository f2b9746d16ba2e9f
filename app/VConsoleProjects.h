#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>
#include <memory>

class Console;
class VProjectContainer;
class VProjectEditorPanel;

/**
    The main component's project life cycle: at most one open project with its one
    editor panel; new (empty, or from the network's devices), open (with the file
    dialog, a given file or a recent file), save, save as and close, with their
    questions (save before closing, conversion of an older file, the project
    password) and the recent-file list. Closing refuses while the panel is online.

    The panel reports to the main component, which hands the reports on here; the
    design template dialog (dialog 17) is launched with the main component as its
    result listener. Owned by the main component. Message thread only.
*/
class VConsoleProjects
{
public:
    explicit VConsoleProjects (Console& console);
    /** The panel, then the project, go without a question (`VreleaseAll`). */
    ~VConsoleProjects();

    VProjectContainer* VgetProject() const noexcept   { return project.get(); }
    VProjectEditorPanel* VgetPanel() const noexcept   { return panel.get(); }

    /** Each returns true when it completed; an open project is closed first. */
    bool VnewEmptyProject();
    /** A new project holding one device per known physical device of `deviceIDs`. False
        (with the reason in `errorText`) only when an open project could not be closed. */
    bool VnewProject (const juce::Array<uint64_t>& deviceIDs, juce::String& errorText);
    bool VopenProject();
    bool VopenProjectFile (const juce::String& path);
    bool VsaveProject();
    bool VsaveProjectAs();
    bool VcloseProject();

    /** The network view's create-project request: refused (message 111) while a project
        is open, else a new project from the devices. */
    void VcreateFromDevices (const juce::Array<uint64_t>& deviceIDs);
    /** The panel's close button: an online panel keeps its project (message 167). */
    void VpanelCloseRequested();
    /** Shut-down's question: refused (message 167) while the panel is online, else the
        project (if any) closes. */
    bool VcloseForShutdown();
    /** The system's quit, asking nothing: an online panel goes back to design mode
        discarding the run-time values, and the project closes unsaved (a level-1 log
        line names a modified one). Prompts are silenced by then. */
    void VcloseForSystemQuit();
    /** Before the drawing export: a modified project may be saved first (message 10),
        to its own file when it has one, else through Save Project As; false when the
        user cancelled or the save failed. */
    bool VsaveCheck();

    /** Before the bill of material: only a project that was never saved asks message
        10 and is saved through Save Project As; a saved project goes on as it is in
        the window, modified or not. False when the user cancelled or the save failed. */
    bool VsaveCheckForBillOfMaterial();

    /** A title-bar panel became the active one: the project panel marks it. */
    void VpanelActivated (juce::Component* activePanel);
    /** The project's current preset changed: the panel shows its members. */
    void VpresetChanged (int presetIndex);

    /** Places the panel in `area` (the room between the side panels). */
    void VlayOut (juce::Rectangle<int> area);
    /** The panel, the side panels' hold on the project, then the project go. */
    void VreleaseAll();

private:
    bool visPanelOnline() const;
    bool vchooseFile (bool forSaving, juce::File& chosen);
    void vcreatePanel (const juce::String& title);
    void vfeedSidePanels();
    void vsetPanelSaved (bool saved);
    void vshowNew();
    /** Message 6 with the reason of the failed write and its folder, in a box and a log line. */
    void vtellSaveFailed (const char* operation, const juce::File& target);

    Console& console;
    // The panel after the project: deleted first, so it never shows a dead project.
    std::unique_ptr<VProjectContainer> project;
    std::unique_ptr<VProjectEditorPanel> panel;

    JUCE_DECLARE_NON_COPYABLE (VConsoleProjects)
};
