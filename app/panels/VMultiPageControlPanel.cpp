/*
 * Keeps a set of control pages and hands one of them at a time to the base `VControlPanel` for
 * display. `VsetPages` takes over the displays, subscribes to their page requests and shows the
 * first; a request by name then runs through `VcontrolPanelPageChangeRequest` to `vchangePage`,
 * which swaps the display and renews the polling. Online state and zoom go through the base call
 * first and then through a loop over the hidden pages. `pages` and `pageNames` share one index, so
 * they must be filled and emptied together.
 */
#include "app/panels/VMultiPageControlPanel.h"

#include "control/panel/VControlBaseComponent.h"
#include "core/VLog.h"
#include "ui/editors/VControlDisplay.h"
#include "ui/views/controls/VGUIControlComponent.h"

VMultiPageControlPanel::VMultiPageControlPanel (VBaseTitleBarPanel* parentPanel)
    : VControlPanel (parentPanel)
{
    // The shown page is only lent to the base part.
    VsetOwnsDisplay (false);
}

VMultiPageControlPanel::~VMultiPageControlPanel()
{
    vdetachDisplay();
    deletePages();
}

// The shown page has to leave the base part before `pages.clear()` deletes it, or the base would
// be left with a pointer to a dead display.
void VMultiPageControlPanel::deletePages()
{
    vdetachDisplay();
    for (auto& page : pages)
        if (auto* controlDisplay = dynamic_cast<VControlDisplay*> (page.get()))
            controlDisplay->VremovePageChangeListener (this);
    currentPage = -1;
    pages.clear();
    pageNames.clear();
}

VSelectableDisplay* VMultiPageControlPanel::VgetPage (int n) const
{
    return n >= 0 && n < (int) pages.size() ? pages[(size_t) n].get() : nullptr;
}

void VMultiPageControlPanel::VsetPages (VBaseObject* parent, juce::Array<VBaseObject*>& displays,
                                        const juce::StringArray& names)
{
    deletePages();
    for (int i = 0; i < displays.size(); ++i)
    {
        auto* entry = displays.getUnchecked (i);
        // A page listed twice is owned once.
        if (displays.indexOf (entry) != i)
            continue;
        // `made` deletes the entry if the cast fails; after the `release` below, `pages` is the
        // owner.
        std::unique_ptr<VBaseObject> made (entry);
        auto* page = dynamic_cast<VSelectableDisplay*> (made.get());
        if (page == nullptr)
            continue;
        made.release();
        pages.emplace_back (page);
        // The name is looked up by the position in the caller's list: displays {A, no display, C}
        // with names {a, b, c} give the pages A and C named a and c. A missing name becomes an
        // empty string.
        pageNames.add (names[i]);
        int w = page->getWidth(), h = page->getHeight();
        if (auto* shown = page->VgetContainer())
        {
            w = shown->VgetContainerWidth();
            h = shown->VgetContainerHeight();
        }
        page->setBounds (2, VgetTitleBarHeight() + 2, w, h);
        page->VinstantiateContainerGUIComponent();
        if (auto* controlDisplay = dynamic_cast<VControlDisplay*> (page))
            controlDisplay->VaddPageChangeListener (this);
    }
    // The caller's list no longer holds anything it owns.
    displays.clear();
    parentDisplay = parent;
    // Without pages this just logs the number, and `currentPage` stays at -1.
    vchangePage (0);
}

void VMultiPageControlPanel::vchangePage (int n)
{
    if (n < 0 || n >= (int) pages.size())
    {
        VUtility::VlogMessageString (1, "VMultiPageControlPanel->vchangePage: Invalid Page Number" + juce::String (n));
        return;
    }
    currentPage = n;
    VsetEditor (pages[(size_t) n].get());
    VupdatePolling();
}

void VMultiPageControlPanel::VcontrolPanelPageChangeRequest (const juce::String& pageName)
{
    // The first match wins, so of two pages with the same name the later one cannot be reached by
    // name.
    for (int i = 0; i < pageNames.size(); ++i)
        if (pageNames[i].equalsIgnoreCase (pageName))
        {
            vchangePage (i);
            return;
        }
}

void VMultiPageControlPanel::VpanelActivatedHandler (VBaseTitleBarPanel* panel)
{
    VControlPanel::VpanelActivatedHandler (panel);
    if (panel == this)
        return;
    for (auto& page : pages)
        page->VresetSelectionLists();
}

void VMultiPageControlPanel::VsetOnlineState (int online, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord)
{
    VControlPanel::VsetOnlineState (online, deviceKey, deviceRecord);
    // The shown page is left to the base call above. The hidden ones get key 0 in any state other
    // than 1.
    for (auto& page : pages)
        if (page.get() != VgetControlDisplay())
            vremapDisplay (*page, online == 1 ? deviceKey : 0, deviceRecord);
}

void VMultiPageControlPanel::VsetZoomFactor (float zoom)
{
    VControlPanel::VsetZoomFactor (zoom);
    for (auto& page : pages)
        if (page.get() != VgetControlDisplay())
            vscaleDisplay (*page, zoom);
}

void VMultiPageControlPanel::VrequestControlValues()
{
    for (auto& page : pages)
        for (int i = 0; i < page->VgetChildCount(); ++i)
            if (auto* view = dynamic_cast<VGUIControlComponent*> (page->VgetChild (i)))
                if (auto* control = view->VgetControlModel())
                    if (control->VisThirdPartyControl() || control->VisGenericControl())
                        control->VreadParameterValues();
}

void VMultiPageControlPanel::resized()
{
    VControlPanel::resized();
    for (auto& page : pages)
        if (auto* shown = page->VgetContainer())
            page->setBounds (0, 0, shown->VgetContainerWidth(), shown->VgetContainerHeight());
}
