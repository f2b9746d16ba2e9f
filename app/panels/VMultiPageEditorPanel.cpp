/*
 * Edits the pages of one container, one page editor at a time, with a page selector beside it. A
 * selection in `pageDisplay` comes back through `VpageSelected` to `VselectPage`, which swaps the
 * attached editor. The add, rename and size requests fill a shared dialog, register this panel as
 * listener and return; `VmodalDialogResultCallback` later finishes the work by dialog ID. The code
 * relies on `pages`, the container's children and the selector rows having the same order, since
 * `currentPage` is an index into all three. Changes to the page list therefore update the
 * container, refill the selector and then select a page again.
 */
#include "app/panels/VMultiPageEditorPanel.h"
#include "control/panel/VCANControllerContainer.h"
#include "control/panel/VControlPanelCANContainer.h"
#include "core/VLog.h"
#include "model/connectivity/VComponentEditingAttributes.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VNamedContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VAsyncCANPanelConfigDialog.h"
#include "ui/dialogs/VAsyncControlPageSizeDialog.h"
#include "ui/dialogs/VAsyncUserInputDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
constexpr int multiPageTitleCaption = 376;  // "Rename Page"
constexpr int multiPagePromptCaption = 377; // "Please enter new page name"
constexpr int multiPageSizeCaption = 421;   // "Resize Control Page"

// Gives the model component a page editor works on; null for a null editor or when its container
// is no `VComponent`.
VComponent* multiPageComponentOf (VBaseEditor* editor)
{
    return editor != nullptr ? dynamic_cast<VComponent*> (editor->VgetContainer()) : nullptr;
}

void multiPageWarn (int message, const juce::String& tail = {})
{
    VshowWarningOkCancelBox (VUtility::VgetMessageText (message) + tail);
}

// The input dialog is one shared instance, so its prompt and text have to be set before each
// launch or it would show what the last user left in it.
void prepareMultiPageInput (const juce::String& text)
{
    auto* dialog = VAsyncUserInputDialog::VgetInstance();
    dialog->VsetFontSize ((int) gUIFontHeight15);
    dialog->VsetPromptAndText (VUtility::VgetCaptionText (multiPagePromptCaption), text);
}
} // namespace

//==============================================================================
VMultiPageEditorPanel::VMultiPageEditorPanel (VBaseTitleBarPanel* parent)
    : VEditorPanel (parent, plainTitleBar)
{
    vinitialise();
}

// This form has no parent panel and uses the Lua editor title bar; the rest of the set-up is the
// same.
VMultiPageEditorPanel::VMultiPageEditorPanel()
    : VEditorPanel (nullptr, luaEditorTitleBar)
{
    vinitialise();
}

// Both constructors end here. The two listener registrations are undone in the destructor.
void VMultiPageEditorPanel::vinitialise()
{
    // The pages are this panel's, never the base's to delete.
    VsetOwnsEditor (false);
    pageDisplay.setSize (initialDisplayWidth, 200);
    pageDisplay.VaddTopLevelPanelResizeListener (this);
    pageDisplay.VaddPageSelectionDisplayListener (this);
    addAndMakeVisible (pageDisplay);
}

VMultiPageEditorPanel::~VMultiPageEditorPanel()
{
    // The listeners go first so that no dialog result or selector event reaches the panel while
    // its pages are being deleted.
    VremoveModalDialogResultListener (this);
    pageDisplay.VremoveTopLevelPanelResizeListener (this);
    pageDisplay.VremovePageSelectionDisplayListener (this);
    // The child panels' editors may name a page editor as their parent object: they
    // close before the pages go (the base's destructor would close them only after).
    vcloseAllChildPanels();
    vdeletePages();
}

// Detaching comes before `pages.clear()`, which deletes the editors; otherwise `editor` would
// point to a deleted page. An attached editor that is not one of the pages is left alone.
void VMultiPageEditorPanel::vdeletePages()
{
    if (editor != nullptr && pages.contains (editor))
        VdetachEditor();
    pages.clear();
    currentPage = -1;
}

//==============================================================================
void VMultiPageEditorPanel::VsetPages (VBaseObject* newParentDisplay, const juce::Array<VBaseObject*>& editors,
                                       VBaseContainer* newPageContainer)
{
    // The old pages go while `pageContainer` still names their own container; it is replaced
    // further down.
    vdeletePages();
    for (auto* made : editors)
    {
        // The panel takes over every entry: editors become pages, and anything else is deleted
        // here.
        if (auto* page = dynamic_cast<VBaseEditor*> (made))
            pages.add (page);
        else
            delete made;
    }
    for (auto* page : pages)
        page->VinstantiateContainerGUIComponent();

    pageContainer = newPageContainer;
    parentDisplay = newParentDisplay;
    currentPage = 0;
    // `canMode` and `pageContainer` are set together, so in CAN mode the container is known to be
    // a `VCANControllerContainer`. The request handlers build on that.
    canMode = dynamic_cast<VCANControllerContainer*> (newPageContainer) != nullptr;

    if (canMode)
    {
        pageDisplay.VsetFixedLayout();
        auto relabel = [] (juce::Button& button, const juce::String& text)
        {
            if (button.getButtonText() != text)
                button.setButtonText (text);
        };
        relabel (pageDisplay.VgetAddButton(), VUtility::VgetCaptionText (868));
        relabel (pageDisplay.VgetDeleteButton(), VUtility::VgetCaptionText (89));
        relabel (pageDisplay.VgetRenameButton(), VUtility::VgetCaptionText (3));
    }

    // The display reports the selection of page 0 back through VpageSelected.
    currentPage = -1;
    VrefreshPageDisplay();
    pageDisplay.VselectPage (0);
    // If the selector did not report row 0 back, `currentPage` is still -1 and the page is
    // attached directly.
    if (currentPage < 0 && ! pages.isEmpty())
        VselectPage (0);
}

// Swaps the attached page. An index out of range, such as -1, just detaches the current one and
// leaves no page selected; the index already shown detaches and attaches the same editor again.
void VMultiPageEditorPanel::VselectPage (int index)
{
    if (juce::isPositiveAndBelow (currentPage, pages.size()) && pages[currentPage] == editor)
    {
        VdetachEditor();
        currentPage = -1;
    }
    if (juce::isPositiveAndBelow (index, pages.size()))
    {
        VattachEditor (pages[index]);
        currentPage = index;
    }
    // The scale belongs to the editing attributes rather than to the editor, so it is applied anew
    // after each swap.
    if (editor != nullptr)
        if (auto* attributes = VgetEditingAttributes())
            editor->setTransform (juce::AffineTransform::scale ((float) attributes->scale));
}

// Hands the container to the selector again after its children changed in name, number or order.
// Callers select a row afterwards, as long as a page is left.
void VMultiPageEditorPanel::VrefreshPageDisplay()
{
    if (pageContainer != nullptr)
        pageDisplay.VsetContainer (pageContainer);
}

//==============================================================================
// Layout

void VMultiPageEditorPanel::resized()
{
    // The inset is settled before the base call so that the base lays out with the current
    // selector width.
    if (showPageDisplay)
        contentInsetX = pageDisplay.VisCollapsed() ? collapsedWidth : pageDisplayWidth;
    VEditorPanel::resized();
    if (showPageDisplay)
    {
        const int top = VgetTitleBarHeight() + contentInsetY + 2;
        // The 4 leaves two pixels above and two below. With a height of 600, a title bar of 30 and
        // no vertical inset, the selector starts at 32 and is 566 high, ending at 598.
        pageDisplay.setBounds (2, top, contentInsetX, juce::jmax (0, getHeight() - contentInsetY - VgetTitleBarHeight() - 4));
    }
}

// Reacts to the selector being collapsed, expanded or dragged to another width. The width is
// stored only while it is expanded, so expanding it again brings back the last dragged width.
void VMultiPageEditorPanel::VtopLevelPanelResizedHandler (int code)
{
    if (code != pageSelector)
        return;
    if (pageDisplay.VisCollapsed() != pageDisplayCollapsed)
    {
        pageDisplayCollapsed = pageDisplay.VisCollapsed();
        resized();
    }
    else if (! pageDisplayCollapsed && showPageDisplay && pageDisplay.getWidth() != contentInsetX)
    {
        // `resized` gives the selector exactly this width, so a report caused by that call finds
        // width and inset equal and the chain ends.
        pageDisplayWidth = pageDisplay.getWidth();
        resized();
    }
}

// Changes visibility and inset but does not lay out; the new arrangement takes effect with the
// next `resized`. While the selector is hidden, `resized` leaves the inset at 0.
void VMultiPageEditorPanel::vsetPageDisplayShown (bool shown)
{
    showPageDisplay = shown;
    pageDisplay.setVisible (shown);
    if (shown)
        contentInsetX = pageDisplay.VisCollapsed() ? collapsedWidth : pageDisplayWidth;
    else
        contentInsetX = 0;
}

//==============================================================================
// Online state

void VMultiPageEditorPanel::VsetOnlineState (int online, uint64_t key, VDeviceGenericParameterID* record)
{
    // Pages can be added, renamed, deleted and resized only in state 0; the last three also need
    // at least one page.
    pageDisplay.VsetLocked (online != 0);
    const bool offline = online == 0;
    const bool hasPages = pageDisplay.VgetPageCount() > 0;
    pageDisplay.VgetAddButton().setEnabled (offline);
    pageDisplay.VgetRenameButton().setEnabled (offline && hasPages);
    pageDisplay.VgetDeleteButton().setEnabled (offline && hasPages);
    pageDisplay.VgetResizePanelButton().setEnabled (offline && hasPages);

    for (auto* page : pages)
    {
        // The attached page is left to the base call at the end, so this loop handles just the
        // hidden ones.
        if (page == editor)
            continue;
        page->VsetOnlineMode (online);
        page->VsetEditable (offline);
    }
    VEditorPanel::VsetOnlineState (online, key, record);
}

//==============================================================================
// Page requests

void VMultiPageEditorPanel::VpageSelected (int row, intptr_t)
{
    VselectPage (row);
}

// Proposes a free name and opens the matching dialog. Nothing is created until the dialog ends
// with result 0, so cancelling leaves the container as it was.
void VMultiPageEditorPanel::VaddPageRequest()
{
    if (pageContainer == nullptr)
        return;
    if (canMode)
    {
        auto* controller = dynamic_cast<VCANControllerContainer*> (pageContainer);
        // A new CAN panel needs a bus ID of its own, so the request ends with a warning before the
        // dialog opens when none is free.
        if (controller->VgetFreeCANBusID() == VCANControllerContainer::noFreeBusID)
        {
            multiPageWarn (427, juce::String (VCANControllerContainer::busIDCount));
            return;
        }
        const auto name = pageContainer->VgetUniqueChildName ("Panel 1");
        VaddModalDialogResultListener (this);
        auto* dialog = VAsyncCANPanelConfigDialog::VgetInstance();
        dialog->VsetConfigTarget (controller, nullptr, name);
        VlaunchModalDialog (dialog, VUtility::VgetCaptionText (multiPageTitleCaption), true, true, newCANPanelDialogID);
        return;
    }
    const auto name = pageContainer->VgetUniqueChildName ("Page 1");
    VaddModalDialogResultListener (this);
    prepareMultiPageInput (name);
    VlaunchModalDialog (VAsyncUserInputDialog::VgetInstance(), VUtility::VgetCaptionText (multiPageTitleCaption), true,
                        true, newPageDialogID);
}

void VMultiPageEditorPanel::VrenamePageRequest()
{
    auto* component = vcurrentPageComponent();
    if (component == nullptr)
        return;
    if (canMode)
    {
        auto* page = dynamic_cast<VControlPanelCANContainer*> (component);
        auto* controller = dynamic_cast<VCANControllerContainer*> (pageContainer);
        if (page == nullptr || controller == nullptr)
            return;
        // The bus ID is part of the shown name, and the dialog is to offer the name without it:
        // "Panel 1 (ID:3)" on bus 3 becomes "Panel 1". `vcanPanelSettingsResult` strips the same
        // suffix, so both must build it alike.
        const auto suffix = " (ID:" + juce::String ((int) page->VgetBusID()) + ")";
        const auto bareName = page->VgetName().replace (suffix, {});
        VaddModalDialogResultListener (this);
        auto* dialog = VAsyncCANPanelConfigDialog::VgetInstance();
        dialog->VsetConfigTarget (controller, page, bareName);
        VlaunchModalDialog (dialog, VUtility::VgetCaptionText (multiPageTitleCaption), true, true,
                            canPanelSettingsDialogID);
        return;
    }
    auto* named = dynamic_cast<VNamedComponent*> (component);
    if (named == nullptr)
        return;
    VaddModalDialogResultListener (this);
    prepareMultiPageInput (named->VgetName());
    VlaunchModalDialog (VAsyncUserInputDialog::VgetInstance(), VUtility::VgetCaptionText (multiPageTitleCaption), true,
                        true, renamePageDialogID);
}

// Deletes the current page after a question. The order is: detach the editor, take it out of
// `pages`, close dependent child panels, delete the editor, and last remove the page from the
// container.
void VMultiPageEditorPanel::VdeletePageRequest()
{
    auto* named = dynamic_cast<VNamedComponent*> (vcurrentPageComponent());
    if (named == nullptr || pageContainer == nullptr)
        return;
    if (! VshowYesNoQuestionBox (VUtility::VgetMessageText (120) + named->VgetName()))
        return;

    const int deleted = currentPage;
    // `gone` takes over the editor, and `removeObject` with false takes it out of the list without
    // deleting it. It therefore stays alive until the child panels have closed.
    std::unique_ptr<VBaseEditor> gone (pages[deleted]);
    if (editor == gone.get())
        VdetachEditor();
    pages.removeObject (gone.get(), false);
    currentPage = -1;
    // The child panels of what goes with the page close first: their editors may
    // name the page's editor as their parent object, and they show parts of the page.
    vcloseChildPanelsWithin (dynamic_cast<VBaseObject*> (named), gone.get());
    // The editor goes before its page: it may still look at it while it is destroyed.
    gone.reset();
    pageContainer->VremoveChild (named);
    pageContainer->VnormalizeDisplayOrder();
    VrefreshPageDisplay();
    if (! pages.isEmpty())
    {
        // The page before the deleted one is shown next: deleting page 2 selects 1, deleting page
        // 0 selects the new page 0.
        const int next = juce::jmax (0, deleted - 1);
        pageDisplay.VselectPage (next);
        if (currentPage != next)
            VselectPage (next);
    }
    vmarkContainerModified();
}

void VMultiPageEditorPanel::VpageSizeRequest()
{
    auto* component = vcurrentPageComponent();
    auto* container = dynamic_cast<VNamedContainer*> (component);
    if (container == nullptr)
        return;
    // The dialog starts from the current page's size and its container's presets, though the
    // result is applied to all pages in `vpageSizeResult`.
    const auto& presets = container->VgetSizePresets();
    VaddModalDialogResultListener (this);
    auto* dialog = VAsyncControlPageSizeDialog::VgetInstance();
    dialog->VsetDefaultSize();
    dialog->VsetPageSize (container->VgetContainerWidth(), container->VgetContainerHeight(), presets.count(),
                         presets.names.begin(), presets.widths.begin(), presets.heights.begin(),
                         presets.customSizeAllowed);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (multiPageSizeCaption), true, true, pageSizeDialogID);
}

// Moves the current page to another place. `itemID` carries the address of its model object and
// must belong to the page at `currentPage`, because the display orders are changed through the
// pointer and the lists through the index.
void VMultiPageEditorPanel::VpageMoved (int insertIndex, intptr_t itemID)
{
    auto* moved = reinterpret_cast<VBaseObject*> (itemID);
    const int count = pages.size();
    // Equal counts of pages and children are required, since the same two indices are used to move
    // both lists.
    if (dynamic_cast<VComponent*> (pageContainer) == nullptr || moved == nullptr
        || ! juce::isPositiveAndBelow (insertIndex, count) || ! juce::isPositiveAndBelow (currentPage, count)
        || insertIndex == currentPage || pageContainer->VgetChildCount() != count)
        return;

    int n = insertIndex;
    // Makes room at n by raising the order of the other children from n on. Moving A in A, B, C, D
    // to index 2 gives B 1, A 2, C 3, D 4; normalising closes the gap later.
    for (int i = 0; i < pageContainer->VgetChildCount(); ++i)
    {
        auto* child = pageContainer->VgetChild (i);
        if (child != moved && child->VgetDisplayOrder() >= n)
            child->VsetDisplayOrder (child->VgetDisplayOrder() + 1);
    }
    moved->VsetDisplayOrder (n);
    // `insertIndex` counts with the page still in its old place. Taking the page out from further
    // up shifts the target by one: A from 0 to insert index 2 ends at 1, giving B, A, C, D. D from
    // 3 to 1 needs no correction and gives A, D, B, C.
    if (currentPage < n)
        --n;
    pages.move (currentPage, n);
    pageContainer->VmoveChild (currentPage, n);
    pageContainer->VnormalizeDisplayOrder();
    vmarkContainerModified();
    VrefreshPageDisplay();
    // With -1 here, the test after the selection can tell whether the selector reported the row
    // back.
    currentPage = -1;
    pageDisplay.VselectPage (n);
    if (currentPage != n)
        VselectPage (n);
}

//==============================================================================
// Dialog results

void VMultiPageEditorPanel::VmodalDialogResultCallback (int dialogID, int result)
{
    // The listener is removed whatever the result, because each request registers it anew and the
    // dialogs are shared.
    VremoveModalDialogResultListener (this);
    if (result != 0)
        return;
    switch (dialogID)
    {
        case renamePageDialogID:        vrenameResult(); break;
        case pageSizeDialogID:          vpageSizeResult(); break;
        case newPageDialogID:           vnewPageResult(); break;
        case newCANPanelDialogID:       vnewCANPanelResult(); break;
        case canPanelSettingsDialogID:  vcanPanelSettingsResult(); break;
        default: break;
    }
}

// Returns the wanted name if it is free, the proposed free one if the user agrees to it, and an
// empty string if not. Callers take the empty string as a cancel. `pageContainer` must not be
// null.
juce::String VMultiPageEditorPanel::vacceptUniqueName (const juce::String& wanted) const
{
    const auto unique = pageContainer->VgetUniqueChildName (wanted);
    if (unique == wanted)
        return wanted;
    if (VshowYesNoQuestionBox (VUtility::VgetMessageText (121) + unique))
        return unique;
    return {};
}

void VMultiPageEditorPanel::vrenameResult()
{
    auto* named = dynamic_cast<VNamedComponent*> (vcurrentPageComponent());
    if (named == nullptr || pageContainer == nullptr)
        return;
    const auto text = VAsyncUserInputDialog::VgetInstance()->VgetText();
    if (text.isEmpty())
        return multiPageWarn (118);
    // This comes before the uniqueness check, which would otherwise meet the page's own unchanged
    // name.
    if (text == named->VgetName())
        return multiPageWarn (119);
    const auto accepted = vacceptUniqueName (text);
    // A refused name ends here, before the page is marked as modified.
    if (accepted.isEmpty() || ! named->VreplaceName (accepted))
        return;
    named->VsetModified (true);
    // The index is kept because refilling and selecting may change `currentPage`.
    const int shown = currentPage;
    VrefreshPageDisplay();
    pageDisplay.VselectPage (shown);
    VselectPage (shown);
}

void VMultiPageEditorPanel::vpageSizeResult()
{
    int w = 0, h = 0;
    VAsyncControlPageSizeDialog::VgetInstance()->VgetPageSize (w, h);
    if (w <= 0 || h <= 0)
        return;
    // The size goes to all pages, not just the one the dialog was opened from, and each resized
    // container is marked as modified.
    for (auto* page : pages)
    {
        if (auto* container = dynamic_cast<VNamedContainer*> (multiPageComponentOf (page)))
        {
            container->VsetContainerSize (w, h);
            container->VsetModified (true);
        }
    }
    resized();
}

void VMultiPageEditorPanel::vnewPageResult()
{
    if (pageContainer == nullptr)
        return;
    const auto text = VAsyncUserInputDialog::VgetInstance()->VgetText();
    if (text.isEmpty())
        return multiPageWarn (118);
    const auto accepted = vacceptUniqueName (text);
    if (accepted.isEmpty())
        return;
    const int before = pageContainer->VgetChildCount();
    // The new page is taken to be the last child, so the child count must really have grown;
    // otherwise an existing page would be renamed below.
    if (! pageContainer->VcreateDefaultChild() || pageContainer->VgetChildCount() <= before)
        return;
    vmarkContainerModified();
    auto* newPage = pageContainer->VgetChild (pageContainer->VgetChildCount() - 1);
    if (auto* named = dynamic_cast<VNamedComponent*> (newPage))
        named->VreplaceName (accepted);
    // Name and size are set before the editor is made, so the editor starts from the finished
    // page.
    vcopyCurrentPageSize (newPage);
    vaddCreatedPage (pageContainer->VcreateObjectEditorForChild (parentDisplay, dynamic_cast<VComponent*> (newPage)));
}

void VMultiPageEditorPanel::vnewCANPanelResult()
{
    auto* controller = dynamic_cast<VCANControllerContainer*> (pageContainer);
    if (controller == nullptr)
        return;
    juce::String name, resource;
    uint8_t busID = 0;
    VAsyncCANPanelConfigDialog::VgetInstance()->VgetConfigResult (name, resource, busID);
    if (name.isEmpty())
        return multiPageWarn (118);
    const auto accepted = vacceptUniqueName (name);
    if (accepted.isEmpty() || parentDisplay == nullptr)
        return;
    auto* page = controller->VcreateSpecificChild (resource, accepted, busID);
    if (page == nullptr)
    {
        resized();
        return;
    }
    controller->VsetModified (true);
    vcopyCurrentPageSize (page);
    vaddCreatedPage (controller->VcreateObjectEditorForChild (parentDisplay, page));
}

void VMultiPageEditorPanel::vcanPanelSettingsResult()
{
    auto* page = dynamic_cast<VControlPanelCANContainer*> (vcurrentPageComponent());
    if (page == nullptr)
        return;
    juce::String name, resource;
    uint8_t busID = 0;
    VAsyncCANPanelConfigDialog::VgetInstance()->VgetConfigResult (name, resource, busID);
    if (name.isEmpty())
        return multiPageWarn (118);
    // The bare name is worked out with the old bus ID, so this has to happen before `VsetBusID`.
    const auto suffix = " (ID:" + juce::String ((int) page->VgetBusID()) + ")";
    const auto bareName = page->VgetName().replace (suffix, {});
    // The page's own name (with or without its suffix) is no clash with itself; the
    // page takes its bare name so that a new bus ID does not stack a second suffix.
    juce::String accepted = bareName;
    if (name != bareName && name != page->VgetName())
        accepted = vacceptUniqueName (name);
    if (accepted.isEmpty())
        return;
    // The name is changed before the bus ID; if the name is refused, the page keeps its old ID
    // too.
    if (accepted != page->VgetName() && ! page->VreplaceName (accepted))
        return;
    page->VsetBusID (busID);
    page->VsetModified (true);
    const int shown = currentPage;
    VrefreshPageDisplay();
    pageDisplay.VselectPage (shown);
    VselectPage (shown);
}

// Takes over `madeEditor`: it becomes the last page, or is deleted if it is no page editor. Its
// model must already be the container's last child, so that both lists keep the same order.
void VMultiPageEditorPanel::vaddCreatedPage (VBaseObject* madeEditor)
{
    auto* page = dynamic_cast<VBaseEditor*> (madeEditor);
    if (page == nullptr)
    {
        delete madeEditor;
        resized();
        return;
    }
    page->VinstantiateContainerGUIComponent();
    pages.add (page);
    pageContainer->VnormalizeDisplayOrder();
    VrefreshPageDisplay();
    const int last = pageContainer->VgetChildCount() - 1;
    pageDisplay.VselectPage (last);
    if (currentPage != last)
        VselectPage (last);
    resized();
}

// Gives a new page the size of the one on show. Without a current page, as when the first page is
// added, the new page keeps its default size.
void VMultiPageEditorPanel::vcopyCurrentPageSize (VBaseObject* newPage) const
{
    auto* target = dynamic_cast<VBaseContainer*> (newPage);
    auto* shown = juce::isPositiveAndBelow (currentPage, pages.size()) ? pages[currentPage]->VgetContainer() : nullptr;
    if (target != nullptr && shown != nullptr)
        target->VsetContainerSize (shown->VgetContainerWidth(), shown->VgetContainerHeight());
}

// Null when no page is selected, so a non-null result also tells callers that `currentPage` is a
// valid index.
VComponent* VMultiPageEditorPanel::vcurrentPageComponent() const
{
    return juce::isPositiveAndBelow (currentPage, pages.size()) ? multiPageComponentOf (pages[currentPage]) : nullptr;
}

// Does nothing when there is no container or when it is no `VComponent`.
void VMultiPageEditorPanel::vmarkContainerModified()
{
    if (auto* component = dynamic_cast<VComponent*> (pageContainer))
        component->VsetModified (true);
}
