#include "app/panels/VLuaDriverEditorPanel.h"

#include "app/panels/VComponentSelectionPanel.h"
#include "control/panel/VLuaDriverContainer.h"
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
    : VEditorPanel (nullptr, luaEditorTitleBar)
{
    // The panel keeps its editors itself: the hosting base only shows them.
    VsetOwnsEditor (false);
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
    controlPages.clear();
    scriptEditor.reset();
    driverEditor.reset();
}

int VLuaDriverEditorPanel::VgetDriverDefinitionID() const noexcept
{
    return driverContainer != nullptr ? driverContainer->VgetDriverID() : noDriverID;
}

VBaseEditor* VLuaDriverEditorPanel::VgetControlPage (int index) const
{
    return index >= 0 && index < (int) controlPages.size() ? controlPages[(size_t) index].get() : nullptr;
}

//==============================================================================
void VLuaDriverEditorPanel::VsetPages (juce::Array<VBaseObject*>& editors, VBaseContainer* container)
{
    releaseEditors();
    for (auto* object : editors)
    {
        auto* pageEditor = dynamic_cast<VBaseEditor*> (object);
        if (pageEditor == nullptr)
        {
            delete object;
            continue;
        }
        pageEditor->VinstantiateContainerGUIComponent();
        if (auto* definitionEditor = dynamic_cast<VLuaDriverEditor*> (pageEditor))
        {
            driverEditor.reset (definitionEditor);
        }
        else if (auto* codeEditor = dynamic_cast<VLuaDriverScriptEditor*> (pageEditor))
        {
            scriptEditor.reset (codeEditor);
            scriptEditor->VaddScriptEditorListener (this);
        }
        else
        {
            controlPages.emplace_back (pageEditor);
        }
    }
    // The panel owns them now; the caller's list no longer does.
    editors.clear();

    driverContainer = dynamic_cast<VLuaDriverContainer*> (container);
    if (driverContainer != nullptr)
        driverContainer->addChangeListener (this);

    currentTab = -1;
    VtabSelected (driverTab);
}

VBaseEditor* VLuaDriverEditorPanel::editorOfTab (int tab) const
{
    switch (tab)
    {
        case driverTab:           return driverEditor.get();
        case scriptTab:           return scriptEditor.get();
        case controlInterfaceTab: return VgetControlPage (0);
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
    // The page is sized for the panel before it is shown, so that its container
    // already has the size the hosting base gives it.
    resized();
    if (auto* shown = editorOfTab (tab))
        VattachEditor (shown);
    resized();
}

//==============================================================================
void VLuaDriverEditorPanel::VsetOnlineState (int online, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord)
{
    VEditorPanel::VsetOnlineState (online, deviceKey, deviceRecord);
    for (VBaseEditor* pageEditor : { static_cast<VBaseEditor*> (driverEditor.get()), static_cast<VBaseEditor*> (scriptEditor.get()) })
        if (pageEditor != nullptr && pageEditor != VgetEditor())
        {
            pageEditor->VsetOnlineMode (online);
            pageEditor->VsetEditable (online == 0);
        }
    for (auto& page : controlPages)
        if (page.get() != VgetEditor())
        {
            page->VsetOnlineMode (online);
            page->VsetEditable (online == 0);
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

    VEditorPanel::resized();

    const int top = titleHeightOfKind (VgetTitleBarKind()) + 2;
    const juce::Rectangle<int> tabArea (2, top, juce::jmax (0, w - 4), VTabSelectionTitleBar::tabBarDepth);
    tabBackground.setBounds (tabArea);
    tabBar->setBounds (tabArea);
}
