#pragma once

#include "app/panels/VMultiPageEditorPanel.h"
#include "lua/VLuaDeviceDriverListener.h"
#include "model/params/VDeviceGenericParameterID.h"
#include "ui/editors/VLuaDriverScriptEditorListener.h"
#include "ui/widgets/VTabSelectionTitleBar.h"

#include <memory>

class VLuaDeviceDriverDefinition;
class VLuaDeviceDriverProcessor;
class VLuaDriverContainer;
class VLuaDriverEditor;
class VLuaDriverScriptEditor;

/**
    The top-level workspace panel in which one Lua device driver is edited: three
    tabs above one scrolling page, "Lua Driver" (the definition editor), "Driver
    Script" (the script editor) and "Driver Control Interface" (the driver's control
    panel pages, one at a time, chosen, added, renamed, deleted, resized and
    reordered in the page selector beside them, as in every multi-page panel; the
    selector is hidden on the other two tabs).

    The panel owns the editors it is given (`VsetPages`) and deletes them when it
    goes or gets others; the driver is not owned (the main component owns it and
    deletes the panel first). Any change of the driver shows the save button.

    Testing (title button 12) runs the saved driver against a real device: the IP
    setup dialog asks for the address and the device settings, the Lua driver
    manager starts a processor for that address, and the processor's console is
    shown in the script editor. Pressing the button again stops and releases it.

    Message thread only, except the console report, which only stores the text
    under a lock; a 10 ms timer shows the last stored text on the message thread.
*/
class VLuaDriverEditorPanel : public VMultiPageEditorPanel,
                              public VTabSelectionTitleBarListener,
                              public VLuaDriverScriptEditorListener,
                              public VLuaDeviceDriverListener,
                              public juce::Timer
{
public:
    enum Tab { driverTab = 0, scriptTab = 1, controlInterfaceTab = 2 };
    /** The definition ID that stands for "no driver". */
    static constexpr int noDriverID = 9999999;
    static constexpr juce::uint32 tabColour = 0xffeaeaea;
    static constexpr int testingButtonID = 12;
    static constexpr int ipSetupDialogID = 1;
    static constexpr int logDelayMs = 10;

    VLuaDriverEditorPanel();
    ~VLuaDriverEditorPanel() override;

    //==============================================================================
    /** Takes the editors a Lua driver container made (`VcreateObjectEditor`): the
        definition editor, the script editor (the panel becomes its listener) and one
        control page editor each for the rest, which become the pages of the driver.
        Editors held before are deleted first; anything that is no editor is
        deleted. Then the "Lua Driver" tab is shown. */
    void VsetPages (juce::Array<VBaseObject*>& editors, VBaseContainer* container);

    /** Shows tab 0, 1 or 2 (others are ignored); the control interface shows the
        page chosen last, beside the page selector. Leaving the control interface in
        design mode first refreshes the driver's command list from its pages. */
    void VtabSelected (int tab);

    /** Starts testing (asks for the device in the IP setup dialog; testing begins
        with its "Ok") or stops it. A modified driver is offered for saving first;
        "No" leaves it offline. A driver without definition cannot be tested. */
    void VgoOnline (bool online);
    const juce::String& VgetDeviceAddress() const noexcept      { return deviceAddress; }

    int VgetCurrentTab() const noexcept                         { return currentTab; }
    bool VisOnlineTesting() const noexcept                      { return onlineTesting; }
    /** Stops a test without a question: a script changed while testing stays uncommitted. */
    void VstopTestingWithoutQuestions()                         { stopTesting (false); }
    VLuaDriverContainer* VgetDriverContainer() const noexcept   { return driverContainer; }
    int VgetDriverDefinitionID() const noexcept;
    VLuaDriverEditor* VgetDriverEditor() const noexcept         { return driverEditor.get(); }
    VLuaDriverScriptEditor* VgetScriptEditor() const noexcept   { return scriptEditor.get(); }
    int VgetControlPageCount() const noexcept                   { return VgetPageCount(); }
    VBaseEditor* VgetControlPage (int index) const noexcept     { return VgetPage (index); }
    VTabSelectionTitleBar& VgetTabBar() noexcept                { return *tabBar; }

    //==============================================================================
    /** Editor, both driver editors and every control page follow the online state;
        the driver editors are editable exactly in design mode. The control pages'
        controls are mapped to the device under test while online and unmapped when
        testing ends. */
    void VsetOnlineState (int online, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord) override;

    void VtabSelectionChanged (int tabIndex, const juce::String&) override { VtabSelected (tabIndex); }

    /** Button 12 starts or stops testing; the others go to the base. */
    void VtitleButtonActionHandler (int buttonId) override;
    /** The IP setup dialog's end (0 "Ok", 1 "Cancel"); the page dialogs' go to the
        multi-page base. */
    void VmodalDialogResultCallback (int dialogID, int result) override;

    /** Restarts the running driver with the edited script. */
    void VapplyScriptHandler (const juce::String& script) override;
    /** Empties the running driver's console. */
    void VclearConsoleHandler() override;

    void VLuaDeviceDriverDataUpdated (VDSPGenericParameterID*, const juce::var&, bool) override {}
    void VLuaDeviceDriverDataGetState (VDSPGenericParameterID*, juce::var&) override {}
    /** Any thread: keeps the text for the timer. */
    void VLuaDeviceDriverConsoleUpdated (const juce::String& consoleText) override;
    /** Shows the last kept console text in the script editor. */
    void timerCallback() override;

    /** The driver changed: the save button is shown. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;

private:
    void releaseEditors();
    /** The editor of the current tab (null when the tab has none). */
    VBaseEditor* editorOfTab (int tab) const;
    void showTab (int tab);
    void launchIPSetup();
    void startTesting (uint32_t address);
    /** `ask`: a script changed while testing is offered for keeping (message 440). */
    void stopTesting (bool ask = true);
    void setSidePanelsMode (int mode);
    void setTitleBarTesting (bool testing);
    void leaveSelection();
    void leaveProcessor();

    bool onlineTesting = false;
    int currentTab = controlInterfaceTab;
    juce::Label tabBackground;
    std::unique_ptr<VTabSelectionTitleBar> tabBar;
    std::unique_ptr<VLuaDriverEditor> driverEditor;
    std::unique_ptr<VLuaDriverScriptEditor> scriptEditor;
    VLuaDriverContainer* driverContainer = nullptr;
    juce::String deviceAddress;
    VDeviceGenericParameterID testDeviceID;
    std::shared_ptr<const VLuaDeviceDriverDefinition> driverDefinition;
    std::shared_ptr<VLuaDeviceDriverProcessor> driverProcessor;
    juce::CriticalSection logLock;
    juce::String pendingLogText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLuaDriverEditorPanel)
};
