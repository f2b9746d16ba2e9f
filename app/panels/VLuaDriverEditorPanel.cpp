#include "app/panels/VLuaDriverEditorPanel.h"

#include "app/panels/VComponentSelectionPanel.h"
#include "app/panels/VObjectPropertyPanel.h"
#include "control/panel/VLuaDriverContainer.h"
#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "lua/VLuaDeviceDriverProcessor.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "model/devices/frame/VBaseDevice.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/setup/VConsoleDeviceIPMappingDialog.h"
#include "ui/widgets/VLuaEditorTitleBar.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VLuaDriverEditor.h"
#include "ui/editors/VLuaDriverScriptEditor.h"

namespace
{
// The palette's library for each tab: the Lua driver control panels beside the
// control interface, the plain library beside the other two.
constexpr int luaPanelLibraryType = 6;
constexpr int plainLibraryType = 0;

juce::StringArray luaDriverTabNames()
{
    return { "Lua Driver", "Driver Script", "Driver Control Interface" };
}
} // namespace

VLuaDriverEditorPanel::VLuaDriverEditorPanel()
    : VMultiPageEditorPanel()
{
    // The panel keeps its editors itself (the pages in the multi-page base): the
    // hosting base only shows them.
    contentInsetY = VTabSelectionTitleBar::tabBarDepth;

    tabBackground.setColour (juce::Label::backgroundColourId, juce::Colour (tabColour));
    addAndMakeVisible (tabBackground);
    tabBar = std::make_unique<VTabSelectionTitleBar> (luaDriverTabNames(), juce::Colour (tabColour));
    tabBar->setCurrentTabIndex (controlInterfaceTab, false);
    tabBar->VaddListener (this);
    addAndMakeVisible (*tabBar);
}

VLuaDriverEditorPanel::~VLuaDriverEditorPanel()
{
    // The processor's thread may report at any time: it loses this panel before
    // anything of the panel is deleted.
    leaveProcessor();
    stopTimer();
    VremoveModalDialogResultListener (this);
    if (onlineTesting)
    {
        juce::String errorText;
        if (auto* manager = VLuaDeviceDriverManager::VfindInstance())
            manager->VunregisterProcessor (deviceAddress, errorText);
        VLuaDeviceDriverManager::VsetOnlineTestMode (false);
    }
    tabBar->VremoveListener (this);
    releaseEditors();
}

void VLuaDriverEditorPanel::releaseEditors()
{
    // The hosting base lets go of the shown editor before any editor is deleted.
    VdetachEditor();
    if (scriptEditor != nullptr)
        scriptEditor->VremoveScriptEditorListener (this);
    if (driverContainer != nullptr)
        driverContainer->removeChangeListener (this);
    driverContainer = nullptr;
    scriptEditor.reset();
    driverEditor.reset();
}

int VLuaDriverEditorPanel::VgetDriverDefinitionID() const noexcept
{
    return driverContainer != nullptr ? driverContainer->VgetDriverID() : noDriverID;
}

//==============================================================================
void VLuaDriverEditorPanel::VsetPages (juce::Array<VBaseObject*>& editors, VBaseContainer* container)
{
    releaseEditors();
    juce::Array<VBaseObject*> pageEditors;
    for (auto* object : editors)
    {
        if (auto* definitionEditor = dynamic_cast<VLuaDriverEditor*> (object))
        {
            definitionEditor->VinstantiateContainerGUIComponent();
            driverEditor.reset (definitionEditor);
        }
        else if (auto* codeEditor = dynamic_cast<VLuaDriverScriptEditor*> (object))
        {
            codeEditor->VinstantiateContainerGUIComponent();
            if (scriptEditor != nullptr)
                scriptEditor->VremoveScriptEditorListener (this);
            scriptEditor.reset (codeEditor);
            scriptEditor->VaddScriptEditorListener (this);
        }
        else
        {
            // The multi-page base takes the control pages and deletes what is no editor.
            pageEditors.add (object);
        }
    }
    // The panel owns them now; the caller's list no longer does.
    editors.clear();

    driverContainer = dynamic_cast<VLuaDriverContainer*> (container);
    if (driverContainer != nullptr)
        driverContainer->addChangeListener (this);

    // New pages are made for the driver's own children, without a parent display.
    VMultiPageEditorPanel::VsetPages (nullptr, pageEditors, container);

    currentTab = -1;
    VtabSelected (driverTab);
}

VBaseEditor* VLuaDriverEditorPanel::editorOfTab (int tab) const
{
    switch (tab)
    {
        case driverTab:           return driverEditor.get();
        case scriptTab:           return scriptEditor.get();
        case controlInterfaceTab: return VgetPage (juce::jmax (0, currentPage));
        default:                  return nullptr;
    }
}

void VLuaDriverEditorPanel::VtabSelected (int tab)
{
    if (tab < driverTab || tab > controlInterfaceTab)
        return;
    // The command list is made from the control pages: brought up to date when the
    // user leaves them.
    if (! onlineTesting && currentTab == controlInterfaceTab && driverContainer != nullptr)
        driverContainer->VrebuildCommandList();

    if (tab != currentTab)
        showTab (tab);

    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
        palette->VsetLibraryType (tab == controlInterfaceTab ? luaPanelLibraryType : plainLibraryType);
}

void VLuaDriverEditorPanel::showTab (int tab)
{
    currentTab = tab;
    if (tabBar->getCurrentTabIndex() != tab)
        tabBar->setCurrentTabIndex (tab, false);
    VdetachEditor();
    // The page selector stands beside the control pages only.
    vsetPageDisplayShown (tab == controlInterfaceTab);
    // The page is sized for the panel before it is shown, so that its container
    // already has the size the hosting base gives it.
    resized();
    if (tab == controlInterfaceTab)
    {
        // The page chosen last (the first one at the start) comes back.
        VselectPage (juce::jmax (0, currentPage));
    }
    else if (auto* shown = editorOfTab (tab))
    {
        VattachEditor (shown);
    }
    resized();
}

//==============================================================================
void VLuaDriverEditorPanel::VsetOnlineState (int online, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord)
{
    const bool wasOnline = VgetOnlineState() != 0;
    VMultiPageEditorPanel::VsetOnlineState (online, deviceKey, deviceRecord);
    for (VBaseEditor* pageEditor : { static_cast<VBaseEditor*> (driverEditor.get()), static_cast<VBaseEditor*> (scriptEditor.get()) })
        if (pageEditor != nullptr && pageEditor != VgetEditor())
        {
            pageEditor->VsetOnlineMode (online);
            pageEditor->VsetEditable (online == 0);
        }
    // The driver and script pages share the driver container, whose size each page
    // sets from its own area: the script page sizes it for its console as it changes
    // mode, also while hidden, which would leave the shown driver page at the
    // script's minimum. The shown page takes the panel's area again.
    resized();

    // The pages' controls talk to the device under test while it runs, and go back
    // to their own driver when it ends.
    const bool mapped = online == 1 && deviceKey != 0;
    if (! mapped && ! wasOnline)
        return;
    for (int i = 0; i < VgetPageCount(); ++i)
    {
        if (auto* page = VgetPage (i))
        {
            if (mapped)
                page->VremapControlsToNewDevice ((uint32_t) (deviceKey & 0xffffffffu), (uint32_t) (deviceKey >> 32), deviceRecord);
            else
                page->VremapControlsToNewDevice (0, 0, nullptr);
        }
    }
}

void VLuaDriverEditorPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != nullptr && source == static_cast<juce::ChangeBroadcaster*> (driverContainer))
    {
        VshowSaveButton();
        return;
    }
    VEditorPanel::changeListenerCallback (source);
}

void VLuaDriverEditorPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The shown driver page takes the panel's size (less its margins) before the
    // hosting base sizes the editor from its container.
    if (currentTab == driverTab && driverEditor != nullptr)
        driverEditor->VsetAvailableSize (w - 4, h);
    else if (currentTab == scriptTab && scriptEditor != nullptr)
        scriptEditor->VsetAvailableSize (w - 4, h);

    VMultiPageEditorPanel::resized();

    const int top = titleHeightOfKind (VgetTitleBarKind()) + 2;
    const juce::Rectangle<int> tabArea (2, top, juce::jmax (0, w - 4), VTabSelectionTitleBar::tabBarDepth);
    tabBackground.setBounds (tabArea);
    tabBar->setBounds (tabArea);
}

//==============================================================================
// Testing

void VLuaDriverEditorPanel::VtitleButtonActionHandler (int buttonId)
{
    if (buttonId == testingButtonID)
        VgoOnline (! onlineTesting);
    else
        VEditorPanel::VtitleButtonActionHandler (buttonId);
}

void VLuaDriverEditorPanel::VgoOnline (bool online)
{
    if (online == onlineTesting)
    {
        VUtility::VlogMessage (1, (juce::String ("VLuaDriverEditorPanel::vgoOnline: Already in the same mode. Abort! Mode is :")
                                   + (online ? "Online" : "Offline")).toRawUTF8());
        return;
    }
    // Asked on every change of mode: a test runs the driver as saved in the library,
    // and changes made while it ran are offered for saving before it stops. "No"
    // leaves the mode as it is.
    if (driverContainer != nullptr && driverContainer->VisModified())
    {
        if (! VshowYesNoQuestionBox (VUtility::VgetMessageText (435)))
            return;
        vcallPanelListeners ([this] (VPanelListener& l) { l.VpanelSaveHandler (this); });
    }
    if (! online)
    {
        stopTesting();
        return;
    }
    const int driverID = VgetDriverDefinitionID();
    if (VgetTitleBarKind() != luaEditorTitleBar || driverContainer == nullptr || driverID == noDriverID)
        return;
    auto held = VDefinitionLibraryManager::VgetInstance().VgetLuaDriverLibrary().VfindDefinitionByID (driverID);
    driverDefinition = std::dynamic_pointer_cast<const VLuaDeviceDriverDefinition> (held);
    if (driverDefinition == nullptr)
        return;
    testDeviceID.VclearKeyAttributes();
    driverDefinition->VfillDeviceKeyAttributes (&testDeviceID);
    launchIPSetup();
}

void VLuaDriverEditorPanel::launchIPSetup()
{
    if (driverDefinition == nullptr)
        return;
    auto* dialog = VConsoleDeviceIPMappingDialog::VgetInstance();
    dialog->VsetMappingData (deviceAddress, &testDeviceID, &driverDefinition->VgetParameters());
    VaddModalDialogResultListener (this);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (640), true, true, ipSetupDialogID);
}

void VLuaDriverEditorPanel::VmodalDialogResultCallback (int dialogID, int result)
{
    if (dialogID != ipSetupDialogID)
    {
        // The page dialogs (new page, rename, size) are the multi-page base's.
        VMultiPageEditorPanel::VmodalDialogResultCallback (dialogID, result);
        return;
    }
    VremoveModalDialogResultListener (this);
    if (result == VConsoleDeviceIPMappingDialog::cancelResult || onlineTesting || driverDefinition == nullptr
        || VgetDriverDefinitionID() == noDriverID)
        return;
    auto* dialog = VConsoleDeviceIPMappingDialog::VgetExistingInstance();
    if (dialog == nullptr)
        return;
    const auto typed = dialog->VgetMappingName().trim();
    uint32_t address = 0;
    if (! VUtility::VparseIPAddress (typed, address))
    {
        VshowWarningOkCancelBox (VUtility::VgetMessageText (53));
        launchIPSetup();
        return;
    }
    deviceAddress = typed;

    // Set first, so that the driver's start-up output is kept in its console.
    VLuaDeviceDriverManager::VsetOnlineTestMode (true);
    auto* manager = VLuaDeviceDriverManager::VgetInstance();
    juce::String errorText;
    if (! manager->VregisterProcessor (deviceAddress, driverDefinition, &testDeviceID, errorText))
    {
        VLuaDeviceDriverManager::VsetOnlineTestMode (false);
        VshowWarningOkCancelBox (errorText);
        return;
    }
    driverProcessor = manager->VgetProcessor (deviceAddress);
    startTesting (address);
}

void VLuaDriverEditorPanel::startTesting (uint32_t address)
{
    onlineTesting = true;
    // The device key every device uses: the address in the low word, the mark of a
    // set address in the high one. The pages' controls find the processor by it.
    VsetOnlineState (1, VBaseDevice::addressSetMark | address, &testDeviceID);
    setTitleBarTesting (true);
    leaveSelection();
    setSidePanelsMode (1);
    if (driverProcessor != nullptr)
    {
        driverProcessor->VaddListener (this);
        VLuaDeviceDriverConsoleUpdated (driverProcessor->VgetConsoleText());
    }
    repaint();
}

void VLuaDriverEditorPanel::stopTesting (bool ask)
{
    if (ask && scriptEditor != nullptr && scriptEditor->VisScriptModifiedOnline())
    {
        switch (VshowYesNoCancelQuestionBox (VUtility::VgetMessageText (440)))
        {
            case 1:  scriptEditor->VcommitOnlineScript(); break;
            case 2:  scriptEditor->VreloadScript(); break;
            default: return; // testing goes on
        }
    }
    VsetOnlineState (0, 0, nullptr);
    leaveProcessor();
    juce::String errorText;
    auto* manager = VLuaDeviceDriverManager::VfindInstance();
    if (manager == nullptr || ! manager->VunregisterProcessor (deviceAddress, errorText))
        VshowWarningOkCancelBox (errorText);
    onlineTesting = false;
    VLuaDeviceDriverManager::VsetOnlineTestMode (false);
    setTitleBarTesting (false);
    leaveSelection();
    setSidePanelsMode (0);
}

void VLuaDriverEditorPanel::leaveSelection()
{
    // No panel is the active one: what was selected on the shown page is let go, so
    // that nothing picked in one mode is moved, deleted or shown in the other.
    VpanelActivatedHandler (static_cast<VBaseTitleBarPanel*> (nullptr));
}

void VLuaDriverEditorPanel::leaveProcessor()
{
    if (driverProcessor != nullptr)
        driverProcessor->VremoveListener (this);
    driverProcessor.reset();
}

void VLuaDriverEditorPanel::setSidePanelsMode (int mode)
{
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
        palette->VsetOnlineMode (mode);
    if (auto* properties = VObjectPropertyPanel::VgetExistingInstance())
        properties->VsetOnlineMode (mode);
}

void VLuaDriverEditorPanel::setTitleBarTesting (bool testing)
{
    if (auto* bar = dynamic_cast<VLuaEditorTitleBar*> (VgetTitleBar()))
    {
        bar->VsetTestingMode (testing);
        bar->VsetBackgroundColour (juce::Colour (0xffa0a0a0));
        bar->repaint();
    }
}

void VLuaDriverEditorPanel::VapplyScriptHandler (const juce::String& script)
{
    if (driverProcessor != nullptr)
        driverProcessor->VrestartWithScript (script);
}

void VLuaDriverEditorPanel::VclearConsoleHandler()
{
    if (driverProcessor != nullptr)
        driverProcessor->VclearConsoleText();
}

void VLuaDriverEditorPanel::VLuaDeviceDriverConsoleUpdated (const juce::String& consoleText)
{
    const juce::ScopedLock sl (logLock);
    if (scriptEditor == nullptr)
        return;
    pendingLogText = consoleText;
    startTimer (logDelayMs);
}

void VLuaDriverEditorPanel::timerCallback()
{
    juce::String text;
    {
        const juce::ScopedLock sl (logLock);
        stopTimer();
        text = pendingLogText;
    }
    if (scriptEditor != nullptr)
        scriptEditor->VsetConsoleText (text);
}
