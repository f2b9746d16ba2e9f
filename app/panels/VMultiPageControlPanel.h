#pragma once

#include "app/panels/VControlPanel.h"
#include "ui/editors/VControlPanelPageChangeListener.h"
#include "ui/panels/VTopLevelPanelResizeListener.h"

#include <memory>
#include <vector>

class VBaseObject;

/**
    The control panel of a whole device: the run-time displays of the pages the
    device supplies, one shown at a time. A page button on a page asks for another
    page by name (letter case ignored); an unknown name changes nothing. Every page
    is bound to the panel's device, zoomed with the panel and reset when another
    panel becomes active.

    The pages are owned (the shown page only lent to the `VControlPanel` part, which
    never deletes it); the parent display is not. Message thread only.
*/
class VMultiPageControlPanel : public VControlPanel,
                               public VControlPanelPageChangeListener,
                               public VTopLevelPanelResizeListener
{
public:
    explicit VMultiPageControlPanel (VBaseTitleBarPanel* parentPanel);
    ~VMultiPageControlPanel() override;

    /** Replaces the pages (entries that are no display are deleted and skipped,
        with their names) and shows the first. */
    void VsetPages (VBaseObject* parentDisplay, juce::Array<VBaseObject*>& displays, const juce::StringArray& names);
    /** Shows page n; any other number is logged and changes nothing. */
    void vchangePage (int n);
    /** Shows the page of that name, letter case ignored; an unknown name does nothing. */
    void VcontrolPanelPageChangeRequest (const juce::String& pageName) override;
    void VpageLogoutRequest() override {}
    void VpanelLogoutRequest() override {}

    void VpanelActivatedHandler (VBaseTitleBarPanel* panel) override;
    void VsetOnlineState (int online, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord) override;
    void VsetZoomFactor (float zoom) override;
    /** Controls of third-party or generic parameters that ask to be read on
        opening read their value. */
    void VrequestControlValues() override;
    void VtopLevelPanelResizedHandler (int) override        { resized(); }
    void resized() override;

    int VgetPageCount() const noexcept                      { return (int) pages.size(); }
    int VgetCurrentPage() const noexcept                    { return currentPage; }
    VSelectableDisplay* VgetPage (int n) const;
    const juce::StringArray& VgetPageNames() const noexcept { return pageNames; }
    VBaseObject* VgetParentDisplay() const noexcept         { return parentDisplay; }

private:
    void deletePages();

    std::vector<std::unique_ptr<VSelectableDisplay>> pages;
    juce::StringArray pageNames;
    int currentPage = -1;
    VBaseObject* parentDisplay = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMultiPageControlPanel)
};
