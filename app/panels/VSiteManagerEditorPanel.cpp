/*
 * Builds a tabbed panel that shares one attached-editor slot between web pages, a scheduler and a
 * third-party control editor. VsetSiteManagerEditors sorts a mixed list of editors by type, passes
 * the page editors to the multi-page base and keeps one of each other kind. A tab change then
 * arrives through the listener callback, attaches the matching editor, shows or hides the page
 * display, lays the panel out again and switches the palette library. The inherited `editor`
 * pointer says what is attached, so teardown and layout compare against it before touching the two
 * owned editors.
 */
#include "app/panels/VSiteManagerEditorPanel.h"
#include "app/panels/VComponentSelectionPanel.h"
#include "core/VLog.h"
#include "model/devices/boreline/VBorelineSMDevice.h"
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"
#include "model/devices/frame/VProjectWebServerContainer.h"
#include "texts/VTextTables.h"
#include "ui/editors/VControlPanelEditor.h"
#include "ui/editors/VSM3rdPartyControlEditor.h"
#include "ui/editors/VSchedulerEditor.h"

namespace
{
void logSiteManagerPanel (const juce::String& text)
{
    VUtility::VlogMessageString (1, "VSiteManagerEditorPanel::" + text);
}

juce::StringArray siteManagerTabNames()
{
    // The order must match the cases in VtabSelected, which works on the index alone.
    return { VUtility::VgetCaptionText (702), VUtility::VgetCaptionText (703), VUtility::VgetCaptionText (704) };
}

void switchPaletteLibrary (int libraryType)
{
    // Without a palette instance the request is dropped.
    if (auto* palette = VComponentSelectionPanel::VgetInstance())
        palette->VsetLibraryType (libraryType);
}
} // namespace

//==============================================================================
VSiteManagerEditorPanel::VSiteManagerEditorPanel (VBaseTitleBarPanel* parent)
    : VMultiPageEditorPanel (parent),
      tabBar (std::make_unique<VTabSelectionTitleBar> (siteManagerTabNames(), juce::Colour (tabColour)))
{
    contentInsetY = tabBarHeight;
    tabBackground.setColour (juce::Label::backgroundColourId, juce::Colour (tabColour));
    // Added before the tab bar so that it lies behind it; both get the same bounds in resized().
    addAndMakeVisible (tabBackground);
    addAndMakeVisible (*tabBar);
    tabBar->VaddListener (this);
}

VSiteManagerEditorPanel::~VSiteManagerEditorPanel()
{
    // The bar holds this panel as a listener, so the panel leaves it before the bar is destroyed.
    tabBar->VremoveListener (this);
    if (editor != nullptr && (editor == (VBaseEditor*) schedulerEditor || editor == (VBaseEditor*) thirdPartyEditor))
        VdetachEditor();
    vdeleteOwnEditors();
    tabBar.reset();
    schedulerContainer = nullptr;
    thirdPartyContainer = nullptr;
}

void VSiteManagerEditorPanel::vdeleteOwnEditors()
{
    // The null test matters: with nothing attached, a null `editor` would equal an unset editor
    // field. Detaching comes before the deletes so that the panel doesn't keep showing a deleted
    // object.
    if (editor != nullptr && (editor == (VBaseEditor*) schedulerEditor || editor == (VBaseEditor*) thirdPartyEditor))
        VdetachEditor();
    if (ownsEditors)
    {
        delete schedulerEditor;
        delete thirdPartyEditor;
    }
    schedulerEditor = nullptr;
    thirdPartyEditor = nullptr;
}

void VSiteManagerEditorPanel::VsetSiteManagerEditors (VBaseObject* parentDisplay, const juce::Array<VBaseObject*>& editors,
                                                      VBaseContainer* container)
{
    auto* device = dynamic_cast<VBorelineSMDevice*> (container);
    // This check precedes any change, so a refused call leaves the current pages and editors in
    // place. The passed editors are gone afterwards, and the caller must not use them again.
    if (device == nullptr)
    {
        logSiteManagerPanel ("VsetSiteManagerEditors. Invalid container object! Abort.");
        for (auto* made : editors)
            delete made;
        return;
    }

    // Also resets both fields to null, which the sorting loop relies on to accept the new editors.
    vdeleteOwnEditors();

    juce::Array<VBaseObject*> pageEditors;
    for (auto* made : editors)
    {
        // The first scheduler and the first third-party editor are kept; duplicates and unknown
        // types fall through to the delete. Two page editors and two schedulers, for example, give
        // two pages, one kept scheduler and one deleted.
        if (dynamic_cast<VControlPanelEditor*> (made) != nullptr)
            pageEditors.add (made);
        else if (auto* scheduler = dynamic_cast<VSchedulerEditor*> (made); scheduler != nullptr && schedulerEditor == nullptr)
            schedulerEditor = scheduler;
        else if (auto* thirdParty = dynamic_cast<VSM3rdPartyControlEditor*> (made); thirdParty != nullptr && thirdPartyEditor == nullptr)
            thirdPartyEditor = thirdParty;
        else
            delete made;
    }
    VsetPages (parentDisplay, pageEditors, device->VgetWebServerContainer());

    VBaseObject* schedulerObject = nullptr;
    device->VgetScheduleContainer (&schedulerObject);
    schedulerContainer = dynamic_cast<VBaseContainer*> (schedulerObject);
    thirdPartyContainer = device->VgetThirdPartyControlContainer();

    if (schedulerEditor != nullptr)
        schedulerEditor->VinstantiateContainerGUIComponent();
    if (thirdPartyEditor != nullptr)
        thirdPartyEditor->VinstantiateContainerGUIComponent();
    // A tab other than the pages keeps showing its own editor.
    if (currentTab == 1 && schedulerEditor != nullptr)
        VattachEditor (schedulerEditor);
    else if (currentTab == 2 && thirdPartyEditor != nullptr)
        VattachEditor (thirdPartyEditor);

    // Nothing is rolled back here: the pages and whichever editor did arrive stay in use.
    if (schedulerEditor == nullptr || thirdPartyEditor == nullptr)
        logSiteManagerPanel ("VsetSiteManagerEditors. Not all editors are available! Abort.");
}

void VSiteManagerEditorPanel::VtabSelectionChanged (int tabIndex, const juce::String&)
{
    VtabSelected (tabIndex);
}

void VSiteManagerEditorPanel::VtabSelected (int tab)
{
    switch (tab)
    {
        case 0:
            if (tab != currentTab)
            {
                currentTab = tab;
                // `currentPage` is not touched by the other tabs, so the user returns to the page
                // they left.
                VselectPage (currentPage);
                vsetPageDisplayShown (true);
                resized();
            }
            // Outside the tab test, so selecting the current tab again still restores its palette
            // library.
            switchPaletteLibrary (pageLibraryType);
            break;
        case 1:
            if (tab != currentTab)
            {
                currentTab = tab;
                if (schedulerEditor != nullptr)
                    VattachEditor (schedulerEditor);
                vsetPageDisplayShown (false);
                resized();
            }
            switchPaletteLibrary (schedulerLibraryType);
            break;
        case 2:
            if (tab != currentTab)
            {
                currentTab = tab;
                if (thirdPartyEditor != nullptr)
                    VattachEditor (thirdPartyEditor);
                vsetPageDisplayShown (false);
                resized();
            }
            switchPaletteLibrary (thirdPartyLibraryType);
            break;
        default:
            break;
    }
}

void VSiteManagerEditorPanel::resized()
{
    VMultiPageEditorPanel::resized();
    const int w = getWidth();
    const int h = getHeight();
    const int t = VgetTitleBarHeight();
    // The clamp keeps the width from going negative: a panel 3 wide gives 0, not -1.
    tabBackground.setBounds (2, t + 2, juce::jmax (0, w - 4), tabBarHeight);
    if (tabBar != nullptr)
        tabBar->setBounds (2, t + 2, juce::jmax (0, w - 4), tabBarHeight);

    if (editor != nullptr && editor == (VBaseEditor*) schedulerEditor)
    {
        // With a height of 600 and a title bar of 30, the visible height is 541. It is set before
        // the container is fitted to the list.
        schedulerEditor->VsetVisibleHeight (h - t - 29);
        schedulerEditor->VfitContainerToList();
    }
    else if (editor != nullptr && editor == (VBaseEditor*) thirdPartyEditor)
    {
        thirdPartyEditor->VsetVisibleHeight (h - t - 29);
        thirdPartyEditor->VfitContainerToList();
    }
}
