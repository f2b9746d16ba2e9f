#pragma once

#include "app/panels/VEditorPanel.h"
#include "ui/editors/VLuaDriverScriptEditorListener.h"
#include "ui/widgets/VTabSelectionTitleBar.h"

#include <memory>
#include <vector>

class VLuaDriverContainer;
class VLuaDriverEditor;
class VLuaDriverScriptEditor;

/**
    The top-level workspace panel in which one Lua device driver is edited: three
    tabs above one scrolling page, "Lua Driver" (the definition editor), "Driver
    Script" (the script editor) and "Driver Control Interface" (the driver's control
    panel pages, the first of them shown).

    The panel owns the editors it is given (`VsetPages`) and deletes them when it
    goes or gets others; the driver is not owned (the main component owns it and
    deletes the panel first). Any change of the driver shows the save button.
    Message thread only.
*/
class VLuaDriverEditorPanel : public VEditorPanel,
                              public VTabSelectionTitleBarListener,
                              public VLuaDriverScriptEditorListener
{
public:
    enum Tab { driverTab = 0, scriptTab = 1, controlInterfaceTab = 2 };
    /** The definition ID that stands for "no driver". */
    static constexpr int noDriverID = 9999999;
    static constexpr juce::uint32 tabColour = 0xffeaeaea;

    VLuaDriverEditorPanel();
    ~VLuaDriverEditorPanel() override;

    //==============================================================================
    /** Takes the editors a Lua driver container made (`VcreateObjectEditor`): the
        definition editor, the script editor (the panel becomes its listener) and one
        control page editor each for the rest. Editors held before are deleted first;
        an editor of no known kind is deleted. Then the "Lua Driver" tab is shown. */
    void VsetPages (juce::Array<VBaseObject*>& editors, VBaseContainer* container);

    /** Shows tab 0, 1 or 2 (others are ignored). Leaving the control interface in
        design mode first refreshes the driver's command list from its pages. */
    void VtabSelected (int tab);

    int VgetCurrentTab() const noexcept                         { return currentTab; }
    bool VisOnlineTesting() const noexcept                      { return onlineTesting; }
    VLuaDriverContainer* VgetDriverContainer() const noexcept   { return driverContainer; }
    int VgetDriverDefinitionID() const noexcept;
    VLuaDriverEditor* VgetDriverEditor() const noexcept         { return driverEditor.get(); }
    VLuaDriverScriptEditor* VgetScriptEditor() const noexcept   { return scriptEditor.get(); }
    int VgetControlPageCount() const noexcept                   { return (int) controlPages.size(); }
    VBaseEditor* VgetControlPage (int index) const;
    VTabSelectionTitleBar& VgetTabBar() noexcept                { return *tabBar; }

    //==============================================================================
    /** Editor, both driver editors and every control page follow the online state;
        the driver editors are editable exactly in design mode. */
    void VsetOnlineState (int online, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord) override;

    void VtabSelectionChanged (int tabIndex, const juce::String&) override { VtabSelected (tabIndex); }

    // Online testing of the driver joins here; until then the requests change nothing.
    void VapplyScriptHandler (const juce::String&) override {}
    void VclearConsoleHandler() override {}

    /** The driver changed: the save button is shown. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;

private:
    void releaseEditors();
    /** The editor of the current tab (null when the tab has none). */
    VBaseEditor* editorOfTab (int tab) const;
    void showTab (int tab);

    bool onlineTesting = false;
    int currentTab = controlInterfaceTab;
    juce::Label tabBackground;
    std::unique_ptr<VTabSelectionTitleBar> tabBar;
    std::unique_ptr<VLuaDriverEditor> driverEditor;
    std::unique_ptr<VLuaDriverScriptEditor> scriptEditor;
    std::vector<std::unique_ptr<VBaseEditor>> controlPages;
    VLuaDriverContainer* driverContainer = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLuaDriverEditorPanel)
};
