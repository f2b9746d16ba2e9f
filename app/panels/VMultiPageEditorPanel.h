#pragma once

#include "app/panels/VEditorPanel.h"
#include "ui/dialogs/VModalDialogResultListener.h"
#include "ui/panels/VPageSelectionDisplay.h"
#include "ui/panels/VTopLevelPanelResizeListener.h"

/**
    An editor panel for a container whose children are pages (the pages of a
    control panel, the panels of a CAN controller): it shows one page's editor at a
    time and the page selector on its left, through which the user selects, adds,
    renames, deletes, resizes and reorders pages. A CAN controller is shown in CAN
    mode: each page is bound to a CAN bus ID, and adding or changing a page goes
    through the CAN panel dialog.

    The page editors are owned; the page container and the parent display are not.
    The panel listens to modal dialog results only between opening one of its
    dialogs and receiving its result. Message thread only.
*/
class VMultiPageEditorPanel : public VEditorPanel,
                              public VPageSelectionDisplayListener,
                              public VTopLevelPanelResizeListener,
                              public VModalDialogResultListener
{
public:
    enum DialogID
    {
        renamePageDialogID = 100,
        pageSizeDialogID = 101,
        newPageDialogID = 102,
        newCANPanelDialogID = 103,
        canPanelSettingsDialogID = 104
    };

    static constexpr int collapsedWidth = 20;
    static constexpr int initialDisplayWidth = 140;

    /** A child panel of `parent` with the plain title bar. */
    explicit VMultiPageEditorPanel (VBaseTitleBarPanel* parent);
    /** A top-level panel with the Lua editor's title bar. */
    VMultiPageEditorPanel();
    ~VMultiPageEditorPanel() override;

    /** Replaces the pages by `editors` (taken over; anything that is no editor is
        deleted) for the children of `pageContainer`, and shows page 0.
        `parentDisplay` is the parent of the editors made for new pages. */
    void VsetPages (VBaseObject* parentDisplay, const juce::Array<VBaseObject*>& editors, VBaseContainer* pageContainer);
    void VselectPage (int index);
    void VrefreshPageDisplay();

    int VgetCurrentPage() const noexcept                    { return currentPage; }
    int VgetPageCount() const noexcept                      { return pages.size(); }
    VBaseEditor* VgetPage (int index) const noexcept        { return pages[index]; }
    bool VisCANMode() const noexcept                        { return canMode; }
    VBaseContainer* VgetPageContainer() const noexcept      { return pageContainer; }
    VPageSelectionDisplay& VgetPageDisplay() noexcept       { return pageDisplay; }
    int VgetPageDisplayWidth() const noexcept               { return pageDisplayWidth; }

    //==============================================================================
    // VPageSelectionDisplayListener

    void VpageSelected (int row, intptr_t itemID) override;
    void VaddPageRequest() override;
    void VrenamePageRequest() override;
    void VdeletePageRequest() override;
    void VpageSizeRequest() override;
    void VpageMoved (int insertIndex, intptr_t itemID) override;

    //==============================================================================
    void VmodalDialogResultCallback (int dialogID, int result) override;
    void VtopLevelPanelResizedHandler (int code) override;
    void VsetOnlineState (int online, uint64_t deviceKey, VDeviceGenericParameterID* deviceRecord) override;
    void resized() override;

protected:
    /** Hides the page selector (width 0) or shows it again at its collapsed or stored
        width; for panels that show other editors in place of the pages. */
    void vsetPageDisplayShown (bool shown);

    VPageSelectionDisplay pageDisplay;
    int pageDisplayWidth = initialDisplayWidth;
    bool pageDisplayCollapsed = false;
    int currentPage = -1;
    bool showPageDisplay = true;

private:
    void vinitialise();
    void vdeletePages();
    /** The name to use for `wanted`, or empty when the user declined the suggestion. */
    juce::String vacceptUniqueName (const juce::String& wanted) const;
    void vaddCreatedPage (VBaseObject* madeEditor);
    void vcopyCurrentPageSize (VBaseObject* newPage) const;
    VComponent* vcurrentPageComponent() const;
    void vmarkContainerModified();
    void vrenameResult();
    void vpageSizeResult();
    void vnewPageResult();
    void vnewCANPanelResult();
    void vcanPanelSettingsResult();

    juce::OwnedArray<VBaseEditor> pages;
    VBaseContainer* pageContainer = nullptr;
    VBaseObject* parentDisplay = nullptr;
    bool canMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMultiPageEditorPanel)
};
