// The multi-page editor panel: showing, adding, renaming, deleting, resizing and
// moving pages through its dialogs, its online lock and its page selector's
// collapsed strip; and a CAN page added through the CAN panel dialog surviving a
// save and a reload.
#include "app/panels/VMultiPageEditorPanel.h"

#include "compiler/modules/VDSPModuleComponent.h"
#include "devices/values/VDSPProxyManager.h"
#include "model/connectivity/VSizableComponent.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/thirdparty/VGenericDevice.h"

#include "control/panel/VCANControllerContainer.h"
#include "control/panel/VControlPanelCANContainer.h"
#include "model/containers/VContainerTestDoubles.h"
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAsyncCANPanelConfigDialog.h"
#include "ui/dialogs/VAsyncControlPageSizeDialog.h"
#include "ui/dialogs/VAsyncUserInputDialog.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VEditorTestSupport.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/core/VSharedDrawingResources.h"

#include <gtest/gtest.h>

namespace
{
/** A page editor that counts the live ones. */
class PageTestEditor : public VWithTestViews<VBaseEditor>
{
public:
    // The count goes up here and down in the destructor, so alive() gives the number of page
    // editors that exist at that moment. A leaked editor leaves it above 0 and one deleted twice
    // takes it below.
    explicit PageTestEditor (VBaseContainer* shown) : VWithTestViews<VBaseEditor> (shown) { ++alive(); }
    ~PageTestEditor() override { --alive(); }
    // The count is a function-local static that outlives each test, which is why the fixture sets
    // it back to 0 in SetUp.
    static int& alive() { static int count = 0; return count; }
};

VBaseObject* makePageEditor (VBaseContainer* page)
{
    // The pointer is converted to VBaseObject by way of the VComponent base, as with the other
    // editors made in these tests. The result is a raw new object, and whoever receives it must
    // take over its deletion.
    return static_cast<VComponent*> (new PageTestEditor (page));
}

/** A container of named pages that makes a new page and an editor for any page. */
class PageBook : public VTestNamedContainer
{
public:
    PageBook() { VcreateUniqueRegistries (true, true); }

    // Makes a page with this book as its parent, then names and sizes it before it joins the child
    // list. The default of 800 x 600 is the size the tests later expect to read back from pages
    // and dialogs.
    VNamedContainer* addPage (const juce::String& name, int w = 800, int h = 600)
    {
        auto* page = static_cast<VNamedContainer*> (create (testContainerType, static_cast<VComponent*> (this)));
        page->VsetName (name);
        page->VsetContainerSize (w, h);
        VaddChild (page);
        return page;
    }

    // The default page is 100 x 100 and carries a name that may already be taken. Both differ from
    // what the add test expects in the end, so that test notices if the panel fails to apply the
    // chosen name or the shown page's size.
    bool VcreateDefaultChild() override
    {
        addPage ("Page 1", 100, 100);
        return true;
    }

    // The parent object is ignored, since PageTestEditor has no use for it. A child that is not a
    // container casts to null and gives an editor without a container.
    VBaseObject* VcreateObjectEditorForChild (VBaseObject*, VComponent* child) override
    {
        return makePageEditor (dynamic_cast<VBaseContainer*> (child));
    }

    // Lists names in page order rather than in child list order. The loop runs once per child, but
    // it is VgetNextChildByOrder that picks the child through counter, which the loop itself does
    // not advance.
    juce::StringArray pageNamesInOrder() const
    {
        juce::StringArray names;
        int counter = 0;
        for (int i = 0; i < VgetChildCount(); ++i)
            if (auto* named = dynamic_cast<VNamedComponent*> (VgetNextChildByOrder (counter)))
                names.add (named->VgetName());
        return names;
    }
};

/** A container inside a page that opens in a child panel of its own: in a plain
    panel (type 0) or in a multi-page panel of its pages (type 1). Each editor made
    keeps the parent object it was made for and looks at it while it is destroyed,
    as an editor may that asks its parent display for a last redraw. */
class SubContainer : public VTestNamedContainer
{
public:
    // The kind is handed back unchanged as the editor type, so one class serves both the plain and
    // the multi-page case.
    explicit SubContainer (int kind) : panelType (kind) {}

    class Editor : public VWithTestViews<VBaseEditor>
    {
    public:
        // Keeps a plain pointer to the editor this one was opened from. It becomes null if the
        // parent object is no VBaseEditor, and nothing clears it when that editor is deleted.
        Editor (VBaseContainer* shown, VBaseObject* parentObject)
            : VWithTestViews<VBaseEditor> (shown), parent (dynamic_cast<VBaseEditor*> (parentObject)) {}
        ~Editor() override
        {
            // Reads the parent while this editor is being destroyed. If the parent page editor had
            // gone first, this would touch freed memory, so the order of closing matters here.
            if (parent != nullptr)
                parentWidth() = parent->getWidth();
        }
        // The width is static so that a test can still read it after the editor that stored it has
        // been destroyed.
        static int& parentWidth() { static int width = 0; return width; }

    private:
        VBaseEditor* parent = nullptr;
    };

    // Type 0 yields one editor on this container itself, type 1 yields one editor for each child,
    // so two inner pages give two editors. The editors are added to the array as raw pointers for
    // the caller to take over.
    bool VcreateObjectEditor (VBaseObject* editorParent, int& type, juce::Array<VBaseObject*>& editors) override
    {
        type = panelType;
        if (panelType == 0)
            editors.add (static_cast<VComponent*> (new Editor (this, editorParent)));
        else
            for (int i = 0; i < VgetChildCount(); ++i)
                editors.add (static_cast<VComponent*> (new Editor (dynamic_cast<VBaseContainer*> (VgetChild (i)), editorParent)));
        return true;
    }

    int panelType = 0;
};

juce::String pageNameOf (VBaseEditor* editor)
{
    auto* named = editor != nullptr ? dynamic_cast<VNamedComponent*> (editor->VgetContainer()) : nullptr;
    return named != nullptr ? named->VgetName() : juce::String ("<none>");
}

class MultiPageEditorPanelTest : public VEditorTest
{
protected:
    void SetUp() override
    {
        VEditorTest::SetUp();
        VbuildSharedDrawingResources();
        // Starts from 0 so that an editor leaked by an earlier test is not counted against this
        // one.
        PageTestEditor::alive() = 0;
        book = std::make_unique<PageBook>();
    }

    // The panel goes before the book because its editors show containers the book holds. The
    // editor count is checked once both are gone, and the drawing resources are released only
    // after that.
    void TearDown() override
    {
        panel.reset();
        book.reset();
        EXPECT_EQ (PageTestEditor::alive(), 0) << "every page editor is deleted once";
        VreleaseSharedDrawingResources();
        VEditorTest::TearDown();
    }

    /** A panel showing the book's pages, one editor each. */
    void showPages (const juce::StringArray& names)
    {
        // Adds to the pages the book already has instead of replacing them. An empty list
        // therefore just shows pages a test has built by hand, and a test that wants a fresh set
        // must renew the book first.
        for (const auto& name : names)
            book->addPage (name);
        juce::Array<VBaseObject*> editors;
        for (int i = 0; i < book->VgetChildCount(); ++i)
            editors.add (makePageEditor (dynamic_cast<VBaseContainer*> (book->VgetChild (i))));
        panel = std::make_unique<VMultiPageEditorPanel> (nullptr);
        panel->setBounds (0, 0, 900, 700);
        // The editors pass to the panel here. The fixture deletes none of them itself, and the
        // count in TearDown shows whether the panel did.
        panel->VsetPages (nullptr, editors, book.get());
    }

    juce::String shownPage() const { return pageNameOf (panel->VgetEditor()); }

    // Picks the alerts out of the recorded prompts, in the order they appeared. The record keeps
    // growing during a test, so a test that checks several cases has to clear it between them.
    std::vector<juce::String> alertTexts() const
    {
        std::vector<juce::String> texts;
        for (const auto& prompt : prompts.service.prompts)
            if (prompt.kind == "alert")
                texts.push_back (prompt.text);
        return texts;
    }

    /** The user input dialog answers Ok with `text`. */
    static void answerInput (const juce::String& text)
    {
        // The dialog is one shared instance, so the text goes into the dialog the panel has just
        // launched. The button handler is called directly because a JUCE triggerClick would only
        // post a message, and the result would not be there when this returns.
        auto* dialog = VAsyncUserInputDialog::VgetInstance();
        dialog->VgetTextField().setText (text, false);
        dialog->buttonClicked (&dialog->VgetOkButton());
    }

    // Members are destroyed in reverse order, so the two guards outlive the book and the panel
    // declared below them.
    VScriptedDialogLauncher::Guard dialogs;
    VScriptedPromptService::Guard prompts;
    std::unique_ptr<PageBook> book;
    std::unique_ptr<VMultiPageEditorPanel> panel;
};
} // namespace

TEST_F (MultiPageEditorPanelTest, AddingAPageProposesTheNextUniqueNameAndTheCloseButtonAddsItAsTheShownLastPage)
{
    showPages ({ "Page 1" });
    ASSERT_EQ (shownPage(), "Page 1");

    panel->VaddPageRequest();
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches.back().dialogID, VMultiPageEditorPanel::newPageDialogID);
    const auto proposed = VAsyncUserInputDialog::VgetInstance()->VgetTextField().getText();
    EXPECT_NE (proposed, "Page 1");
    // The expected name is worked out by the book itself, so the test does not depend on how a
    // unique name is formed.
    EXPECT_EQ (proposed, book->VgetUniqueChildName ("Page 1"));

    // The window's close button ends with 0: the proposal is taken as it stands.
    ASSERT_TRUE (dialogs.launcher.VpressCloseButton());
    // The panel listens for a dialog result only while its dialog is open, and closing the dialog
    // must end that.
    EXPECT_FALSE (VisModalDialogResultListener (panel.get()));
    ASSERT_EQ (panel->VgetPageCount(), 2);
    EXPECT_EQ (panel->VgetCurrentPage(), 1);
    EXPECT_EQ (shownPage(), proposed);
    EXPECT_EQ (book->pageNamesInOrder().joinIntoString ("|"), "Page 1|" + proposed);
    // The book creates default pages at 100 x 100, so 800 x 600 here can only have come from the
    // page shown when the request was made.
    auto* added = panel->VgetPage (1)->VgetContainer();
    EXPECT_EQ (added->VgetContainerWidth(), 800) << "the new page takes the shown page's size";
    EXPECT_EQ (added->VgetContainerHeight(), 600);
    EXPECT_EQ (panel->VgetPageDisplay().VgetPageCount(), 2);
    EXPECT_TRUE (alertTexts().empty());
}

// Runs four typed names against the pages "Front" and "Back". An empty name gives message 118, the
// page's own name gives 119, a free name is taken without a prompt, and "Back", which the other
// page holds, leads to a question that offers a unique name instead.
TEST_F (MultiPageEditorPanelTest, RenamingChecksTheNameAndAsksBeforeTakingASuggestedOne)
{
    struct Case
    {
        const char* typed;
        // The value is the answer queued for the question: 0 is Yes and 1 is No.
        int answer;             // -1: no question expected
        const char* expectedName;
        int warning;            // message number, 0 none
    };
    const Case cases[] = {
        { "", -1, "Front", 118 },
        { "Front", -1, "Front", 119 },
        { "Lobby", -1, "Lobby", 0 },
        { "Back", 1, "Front", 0 },  // No to the suggestion: nothing changes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The panel is dropped before the book is replaced, since its editors still show the old
        // book's pages. The prompt record is cleared as well, so the texts checked below belong to
        // this case alone.
        panel.reset();
        book = std::make_unique<PageBook>();
        prompts.service.prompts.clear();
        showPages ({ "Front", "Back" });
        // Answers are queued before the request because the alert appears while answerInput is
        // still running.
        if (c.answer >= 0)
            prompts.service.VqueueAlertAnswer (c.answer);
        // A warning is an alert too and uses up an answer, even though there is nothing to choose.
        if (c.warning != 0)
            prompts.service.VqueueAlertAnswer (0);

        panel->VrenamePageRequest();
        // The list of launches carries over from case to case, so the last entry is checked and
        // not the number of entries.
        EXPECT_EQ (dialogs.launcher.launches.back().dialogID, VMultiPageEditorPanel::renamePageDialogID);
        EXPECT_EQ (VAsyncUserInputDialog::VgetInstance()->VgetTextField().getText(), "Front");
        answerInput (c.typed);

        EXPECT_EQ (pageNameOf (panel->VgetPage (0)), c.expectedName);
        EXPECT_EQ (shownPage(), c.expectedName);
        const auto texts = alertTexts();
        // For the question, the text is message 121 followed by the suggested name. The name can
        // be computed after the fact because No left the book unchanged, so it still gives the
        // same suggestion.
        if (c.warning != 0)
            EXPECT_EQ (texts, std::vector<juce::String> { VUtility::VgetMessageText (c.warning) });
        else if (c.answer >= 0)
            EXPECT_EQ (texts, std::vector<juce::String> { VUtility::VgetMessageText (121) + book->VgetUniqueChildName ("Back") });
        else
            EXPECT_TRUE (texts.empty());
    }

    // Yes takes the suggestion.
    prompts.service.prompts.clear();
    prompts.service.VqueueAlertAnswer (0);
    // Continues with the pages of the last case, still named "Front" and "Back" after the No. The
    // suggestion is fetched before the rename, because afterwards the name is in use and the book
    // would propose a different one.
    const auto suggested = book->VgetUniqueChildName ("Back");
    panel->VrenamePageRequest();
    answerInput ("Back");
    EXPECT_EQ (pageNameOf (panel->VgetPage (0)), suggested);
}

TEST_F (MultiPageEditorPanelTest, CancellingAnyDialogChangesNothingAndWarnsNothing)
{
    showPages ({ "A", "B" });
    // The lambdas capture the fixture and look up the panel when they run. Each request must leave
    // the panel ready for the next one.
    const std::function<void()> requests[] = { [this] { panel->VrenamePageRequest(); },
                                               [this] { panel->VpageSizeRequest(); },
                                               [this] { panel->VaddPageRequest(); } };
    for (const auto& request : requests)
    {
        request();
        ASSERT_TRUE (VisModalDialogResultListener (panel.get()));
        // Result 1 stands for cancel, while 0 accepts the dialog, as the close button does in the
        // add test.
        ASSERT_TRUE (dialogs.launcher.VcloseDialog (1));
        EXPECT_FALSE (VisModalDialogResultListener (panel.get()));
    }
    EXPECT_EQ (book->pageNamesInOrder(), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (panel->VgetPageCount(), 2);
    EXPECT_EQ (dynamic_cast<VBaseContainer*> (book->VgetChild (0))->VgetContainerWidth(), 800);
    EXPECT_TRUE (alertTexts().empty());
}

TEST_F (MultiPageEditorPanelTest, TheSizeDialogResizesEveryPage)
{
    showPages ({ "A", "B" });
    panel->VpageSizeRequest();
    EXPECT_EQ (dialogs.launcher.launches.back().dialogID, VMultiPageEditorPanel::pageSizeDialogID);
    auto* dialog = VAsyncControlPageSizeDialog::VgetInstance();
    // Both start at 0, so the 800 and 600 below must have been written by the dialog, which opens
    // with the size of the shown page.
    int w = 0, h = 0;
    dialog->VgetPageSize (w, h);
    EXPECT_EQ (w, 800);
    EXPECT_EQ (h, 600);
    ASSERT_TRUE (dialogs.launcher.VcloseDialog (0));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (panel->VgetPage (i)->VgetContainer()->VgetContainerWidth(), 800);
}

TEST_F (MultiPageEditorPanelTest, DeletingShowsThePageBeforeOrNoneWhenTheLastGoes)
{
    // Page A is shown at index 0 and has no page before it. Deleting it therefore leaves the index
    // at 0, where B now stands.
    showPages ({ "A", "B", "C" });
    prompts.service.VqueueAlertAnswer (0);
    panel->VdeletePageRequest();
    ASSERT_EQ (alertTexts().size(), 1u);
    EXPECT_EQ (alertTexts()[0], VUtility::VgetMessageText (120) + "A");
    EXPECT_EQ (panel->VgetPageCount(), 2);
    EXPECT_EQ (panel->VgetCurrentPage(), 0);
    EXPECT_EQ (shownPage(), "B");
    EXPECT_EQ (book->pageNamesInOrder(), juce::StringArray ({ "B", "C" }));
    // Three editors were made and the one for A has been deleted with its page, which leaves two.
    EXPECT_EQ (PageTestEditor::alive(), 2);

    // No keeps the page.
    prompts.service.VqueueAlertAnswer (1);
    panel->VdeletePageRequest();
    EXPECT_EQ (panel->VgetPageCount(), 2);

    // Starts again with a single page, the panel again going before the book it shows.
    panel.reset();
    book = std::make_unique<PageBook>();
    showPages ({ "Only" });
    prompts.service.VqueueAlertAnswer (0);
    panel->VdeletePageRequest();
    EXPECT_EQ (panel->VgetPageCount(), 0);
    // An index of -1 together with a null editor is the state of a panel without pages, and code
    // that uses either must allow for it.
    EXPECT_EQ (panel->VgetCurrentPage(), -1);
    EXPECT_EQ (panel->VgetEditor(), nullptr);
    EXPECT_EQ (book->VgetChildCount(), 0);
    // With no page the page requests do nothing.
    panel->VrenamePageRequest();
    panel->VdeletePageRequest();
    panel->VpageSizeRequest();
    // Counts the launches of the whole test: the deletions asked through alerts, and the three
    // requests on the empty panel opened no dialog either.
    EXPECT_EQ (dialogs.launcher.launches.size(), 0u);
}

// The child panels opened from a page show editors whose parent object is that
// page's editor: they close before the page editors go, when the panel is deleted
// or the page is.
TEST_F (MultiPageEditorPanelTest, ChildPanelsOfAPageCloseBeforeItsEditorGoes)
{
    struct Case { const char* what; int panelType; bool deletePage; };
    const Case cases[] = {
        { "plain child, panel deleted", 0, false },
        { "paged child, panel deleted", 1, false },
        { "plain child, page deleted", 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel.reset();
        book = std::make_unique<PageBook>();
        book->addPage ("A");
        auto* page = dynamic_cast<VBaseContainer*> (book->VgetChild (0));
        // Builds page A by hand with a container in it that holds the pages P1 and P2. The parent
        // is set before the container is added, and from VaddChild on the page holds it, so the
        // test does not delete it.
        auto* sub = new SubContainer (c.panelType);
        sub->VsetParent (book->VgetChild (0));
        sub->VsetContainerSize (300, 200);
        page->VaddChild (sub);
        for (const char* name : { "P1", "P2" })
        {
            auto* inner = static_cast<VNamedContainer*> (VTestNamedContainer::create (testContainerType, static_cast<VComponent*> (sub)));
            inner->VsetName (name);
            inner->VsetContainerSize (100, 100);
            sub->VaddChild (inner);
        }
        // Adds B behind A, so the panel shows A first and still has a page left when A is deleted.
        showPages ({ "B" });
        ASSERT_EQ (shownPage(), "A");
        // Clears the width left by the previous case, so the match at the end must come from an
        // editor destroyed in this one.
        SubContainer::Editor::parentWidth() = 0;

        panel->VeditContainerRequest ((uint16_t) sub->VgetObjectID(), 0, sub, 0);
        ASSERT_EQ (panel->VgetChildEditorPanelCount(), 1);
        // The width is copied now because the page editor no longer exists when it is compared.
        const int pageWidth = panel->VgetEditor()->getWidth();
        if (c.deletePage)
        {
            prompts.service.VqueueAlertAnswer (0);
            panel->VdeletePageRequest();
            EXPECT_EQ (shownPage(), "B");
            EXPECT_EQ (panel->VgetChildEditorPanelCount(), 0);
        }
        else
        {
            panel.reset();
        }
        // The widths agree only if a child editor was destroyed, and could still read its parent's
        // width, before the page editor went. In the paged case two editors store the same value.
        EXPECT_EQ (SubContainer::Editor::parentWidth(), pageWidth);
    }
}

// A module's parameter panel and a device's control panel opened from objects on a
// page hold the objects and a display made for the page's editor: deleting the page
// closes them with it, and the panels of another page stay.
TEST_F (MultiPageEditorPanelTest, ParameterAndDevicePanelsOpenedFromAPageCloseWithIt)
{
    // A device whose control page shows a container that is a member of the device itself. Once
    // the device is deleted with its page, a display still open on it would point to a destroyed
    // container, so the panel has to close first.
    struct PagedGenericDevice : public VGenericDevice
    {
        bool VcreateObjectControlPanel (VBaseObject* parent, juce::Array<VBaseObject*>& panels, juce::StringArray& names) override
        {
            auto* display = new VSelectableDisplay (&controls);
            display->VsetParent (parent);
            panels.add (static_cast<VComponent*> (display));
            names.add ("Main");
            return true;
        }
        VTestNamedContainer controls;
    };

    // The modules rebuild their I/O points from their definition, so the libraries must be loaded
    // before gainModule runs.
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    definitions.VclearAllLibraries();
    ASSERT_TRUE (definitions.VloadAllDefinitions());
    // Sets the parent, ID, view type and position before the object is added. The ID is what the
    // views and panels are looked up by later, and the view type makes the editor build a test
    // view for it.
    const auto onPage = [this] (int pageIndex, VComponent* object, uint16_t id)
    {
        auto* page = dynamic_cast<VBaseContainer*> (book->VgetChild (pageIndex));
        object->VsetParent (book->VgetChild (pageIndex));
        object->VsetObjectID (id);
        object->VsetGUIObjectTypeID (editorTestViewType);
        if (auto* sizable = dynamic_cast<VSizableComponent*> (object))
        {
            sizable->VsetPosition (50, 50);
            sizable->VsetSize (100, 60);
        }
        page->VaddChild (object);
    };
    // The order counts: the object type comes before the initialisation, and the type and group
    // counts are in place before the I/O points are rebuilt and the value list is generated.
    const auto gainModule = []
    {
        auto* module = new VDSPModuleComponent();
        module->VsetObjectTypeID (1);
        module->VobjectInitialize();
        module->VsetInputGroupCount (2);
        module->VsetOutputGroupCount (1);
        module->VreConstructIOPointsFromDefinition();
        module->vreGenerateCurrentValueList (false, false, 0, 0);
        return module;
    };

    book->addPage ("A");
    book->addPage ("B");
    // Objects 21 and 22 are on page A and 31 is on page B, so the panels that must close can be
    // told from the one that must stay.
    onPage (0, gainModule(), 21);
    auto* device = new PagedGenericDevice();
    onPage (0, device, 22);
    onPage (1, gainModule(), 31);
    showPages ({});
    ASSERT_EQ (shownPage(), "A");

    // Double-clicks on the page's views open the panels.
    const auto doubleClick = [this] (uint16_t id)
    {
        // A failed ASSERT in a lambda leaves only the lambda, not the test, so the panels are
        // checked again after the calls.
        auto* pageEditor = dynamic_cast<VWithTestViews<VBaseEditor>*> (panel->VgetEditor());
        ASSERT_NE (pageEditor, nullptr);
        auto* view = pageEditor->viewOf (id);
        ASSERT_NE (view, nullptr) << id;
        // The call goes through juce::Component, where mouseDoubleClick is public, and still
        // reaches the view's own override.
        juce::Component& clicked = *view;
        clicked.mouseDoubleClick (VeditorMouseEvent (clicked, { 5.0f, 5.0f }, { 5.0f, 5.0f }, editorLeftButton, 2));
    };
    doubleClick (21);
    doubleClick (22);
    ASSERT_NE (panel->VgetParameterPanel (21), nullptr);
    ASSERT_NE (panel->VgetDeviceControlPanel (22), nullptr);
    // Switching to B opens a panel from the other page. The return to A afterwards is needed
    // because the delete request acts on the page shown.
    panel->VselectPage (1);
    ASSERT_EQ (shownPage(), "B");
    doubleClick (31);
    ASSERT_NE (panel->VgetParameterPanel (31), nullptr);
    panel->VselectPage (0);

    prompts.service.VqueueAlertAnswer (0);
    panel->VdeletePageRequest();
    EXPECT_EQ (shownPage(), "B");
    EXPECT_EQ (panel->VgetParameterPanel (21), nullptr);
    EXPECT_EQ (panel->VgetDeviceControlPanel (22), nullptr);
    EXPECT_NE (panel->VgetParameterPanel (31), nullptr) << "the other page's panel stays";
    // B's parameter panel is still open inside the panel, so the panel is dropped before the proxy
    // manager its controls use.
    panel.reset();
    // The run-mode controls registered their parameters with it.
    VDSPProxyManager::VdeleteInstance();
    definitions.VclearAllLibraries();
}

TEST_F (MultiPageEditorPanelTest, MovingTheShownFirstPageBehindTheSecondKeepsItShown)
{
    showPages ({ "A", "B", "C" });
    auto* a = book->VgetChild (0);
    // The position is counted before the page is taken out. In A, B, C, position 2 is the gap
    // before C, so A ends up between B and C at index 1. The page itself is passed as its address
    // in an integer.
    panel->VpageMoved (2, reinterpret_cast<intptr_t> (a));
    EXPECT_EQ (book->pageNamesInOrder(), juce::StringArray ({ "B", "A", "C" }));
    EXPECT_EQ (panel->VgetCurrentPage(), 1);
    EXPECT_EQ (shownPage(), "A");
    EXPECT_EQ (pageNameOf (panel->VgetPage (0)), "B");
    EXPECT_EQ (pageNameOf (panel->VgetPage (1)), "A");
    // Compares the object and not its name, which shows that the same page was moved and not made
    // anew.
    EXPECT_EQ (book->VgetChild (1), a) << "the child list follows the pages";

    // Out of range or onto itself: nothing moves.
    panel->VpageMoved (3, reinterpret_cast<intptr_t> (a));
    panel->VpageMoved (1, reinterpret_cast<intptr_t> (a));
    EXPECT_EQ (book->pageNamesInOrder(), juce::StringArray ({ "B", "A", "C" }));
}

TEST_F (MultiPageEditorPanelTest, OnlineThePageButtonsDoNothingAndNoPageIsEditable)
{
    showPages ({ "A", "B" });
    panel->VsetOnlineState (1, 0, nullptr);
    auto& display = panel->VgetPageDisplay();
    EXPECT_TRUE (display.VisLocked());
    // The handler is called directly, which a disabled button would not do for a user. The lock
    // must therefore hold in the handler as well, not just in the look of the buttons.
    for (auto* button : { &display.VgetAddButton(), &display.VgetDeleteButton(), &display.VgetRenameButton(),
                          &display.VgetResizePanelButton() })
    {
        EXPECT_FALSE (button->isEnabled());
        display.buttonClicked (button);
    }
    EXPECT_EQ (dialogs.launcher.launches.size(), 0u);
    EXPECT_TRUE (alertTexts().empty());
    // Checks the hidden page too, since it could be selected while online.
    for (int i = 0; i < panel->VgetPageCount(); ++i)
        EXPECT_FALSE (panel->VgetPage (i)->VgetEditable()) << i;

    panel->VsetOnlineState (0, 0, nullptr);
    EXPECT_TRUE (display.VgetAddButton().isEnabled());
    for (int i = 0; i < panel->VgetPageCount(); ++i)
        EXPECT_TRUE (panel->VgetPage (i)->VgetEditable()) << i;
}

TEST_F (MultiPageEditorPanelTest, CollapsingLeavesATwentyPixelStripAndExpandingRestoresTheLastWidth)
{
    showPages ({ "A" });
    auto& display = panel->VgetPageDisplay();
    // Stands in for a drag of the selector's edge: the size is changed first, and the handler then
    // takes the new width over from the display.
    display.setSize (180, display.getHeight());
    panel->VtopLevelPanelResizedHandler (VTopLevelPanelResizeListener::pageSelector);
    EXPECT_EQ (panel->VgetPageDisplayWidth(), 180);
    EXPECT_EQ (display.getWidth(), 180);
    // The page area starts 2 pixels to the right of the selector: 180 + 2 = 182.
    EXPECT_EQ (panel->VgetScrollWindow()->getX(), 182);

    display.VsetCollapsed (true);
    EXPECT_EQ (display.getWidth(), VMultiPageEditorPanel::collapsedWidth);
    EXPECT_EQ (panel->VgetScrollWindow()->getX(), VMultiPageEditorPanel::collapsedWidth + 2);

    // Returning to 180 requires that collapsing did not overwrite the remembered width with that
    // of the strip.
    display.VsetCollapsed (false);
    EXPECT_EQ (display.getWidth(), 180);
    EXPECT_EQ (panel->VgetScrollWindow()->getX(), 182);
}

//==============================================================================
namespace
{
class MultiPageCANTest : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        VbuildSharedDrawingResources();
        // Attributes for a made-up DSP unit. Together with CAN="TRUE" in the definition below they
        // give a device that has a CAN controller, on which all tests of this fixture depend.
        const juce::String common = " MANUFACTURER=\"Maker\" MASTER_IO_CARD=\"T_MASTER\" PROCESSOR=\"T_DSP_PROC\" DSP_D_TYPE=\"1\""
                                    " CHILD=\"T_DspSchematic_xml\" DANTE_DEFAULT_TYPE=\"T_DANTE64 T_DANTE32_96K\""
                                    " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"3\" SLOT_TYPE=\"T_AIN8 T_AOUT8\"";
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
                                   "<DEFINITION ID=\"701001\" NAME=\"T_DSP_CAN\" DESC=\"DSP unit with CAN\"" + common
                                       + " CAN=\"TRUE\"/>"));
        // projectObject is the owner. The project, device and controller pointers only look into
        // it and become invalid when it is reset.
        projectObject.reset (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        project = dynamic_cast<VProjectContainer*> (projectObject.get());
        ASSERT_NE (project, nullptr);
        device = VnewDevice<VMarwenDSPDevice> (701001, project);
        ASSERT_NE (device, nullptr);
        controller = dynamic_cast<VCANControllerContainer*> (device->VgetCANControllerContainer());
        ASSERT_NE (controller, nullptr);
    }

    // The panel's editors show pages of the controller, so the panel goes before the project that
    // contains them.
    void TearDown() override
    {
        panel.reset();
        projectObject.reset();
        VreleaseSharedDrawingResources();
        VMarwenDSPDeviceTest::TearDown();
    }

    // Takes the editors from the controller itself rather than making test editors. The kind
    // starts at -1, so a controller that leaves it unset fails the check for 1, the multi-page
    // kind. A controller without children gives an empty panel.
    void showController()
    {
        int kind = -1;
        juce::Array<VBaseObject*> editors;
        ASSERT_TRUE (controller->VcreateObjectEditor (nullptr, kind, editors));
        EXPECT_EQ (kind, 1);
        panel = std::make_unique<VMultiPageEditorPanel> (nullptr);
        panel->setBounds (0, 0, 900, 700);
        panel->VsetPages (&parentDisplay, editors, controller);
    }

    VScriptedDialogLauncher::Guard dialogs;
    VScriptedPromptService::Guard prompts;
    std::unique_ptr<VBaseObject> projectObject;
    VProjectContainer* project = nullptr;
    VMarwenDSPDevice* device = nullptr;
    VCANControllerContainer* controller = nullptr;
    VBaseObject parentDisplay;
    std::unique_ptr<VMultiPageEditorPanel> panel;
};
} // namespace

TEST_F (MultiPageCANTest, AControllerWithEveryBusIDUsedRefusesANewPanel)
{
    // Fills the bus IDs 0 to 15 with one panel each, which leaves none for another.
    for (int busID = 0; busID < VCANControllerContainer::busIDCount; ++busID)
        ASSERT_NE (controller->VcreateSpecificChild ("CAN_K1_xml", "Panel", busID), nullptr);
    showController();
    prompts.service.VqueueAlertAnswer (0);
    ASSERT_TRUE (panel->VisCANMode());
    EXPECT_EQ (panel->VgetPageDisplay().VgetAddButton().getButtonText(), VUtility::VgetCaptionText (868));
    EXPECT_TRUE (panel->VgetPageDisplay().VisFixedLayout());

    panel->VaddPageRequest();
    // The refusal comes before the dialog: nothing is launched, and the one prompt is message 427
    // with the limit of 16 appended.
    EXPECT_EQ (dialogs.launcher.launches.size(), 0u);
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (427) + "16");
    EXPECT_EQ (controller->VgetChildCount(), 16);
}

TEST_F (MultiPageCANTest, ANewButtonPanelOnBusTwoIsSavedAndReloadedAsThatPage)
{
    showController();
    ASSERT_EQ (panel->VgetPageCount(), 0);
    panel->VaddPageRequest();
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_EQ (dialogs.launcher.launches.back().dialogID, VMultiPageEditorPanel::newCANPanelDialogID);

    auto* dialog = VAsyncCANPanelConfigDialog::VgetInstance();
    // Finds the type by its resource name, so the test does not depend on where it stands in the
    // table. An index of -1 means it was not found.
    int typeIndex = -1;
    for (int i = 0; i < VAsyncCANPanelConfigDialog::typeCount; ++i)
        if (juce::String (VAsyncCANPanelConfigDialog::typeResources[i]) == "CAN_S4_xml")
            typeIndex = i;
    ASSERT_GE (typeIndex, 0);
    // JUCE combo boxes use 0 for no selection, so the IDs are the index plus 1, and bus 2 is item
    // 3. The synchronous notification lets the dialog react before Ok is pressed.
    dialog->VgetTypeChoice().setSelectedId (typeIndex + 1, juce::sendNotificationSync);
    dialog->VgetBusChoice().setSelectedId (2 + 1, juce::sendNotificationSync);
    dialog->buttonClicked (&dialog->VgetOkButton());

    ASSERT_EQ (controller->VgetChildCount(), 1);
    auto* page = dynamic_cast<VControlPanelCANContainer*> (controller->VgetChild (0));
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->VgetName(), "Panel 1 (ID:2)");
    EXPECT_EQ (page->VgetTemplateResource(), "CAN_S4_xml");
    EXPECT_EQ (panel->VgetPageCount(), 1);
    EXPECT_EQ (panel->VgetCurrentPage(), 0);

    // Its settings dialog offers the bare name.
    panel->VrenamePageRequest();
    EXPECT_EQ (dialogs.launcher.launches.back().dialogID, VMultiPageEditorPanel::canPanelSettingsDialogID);
    // The stored name is "Panel 1 (ID:2)", but the field leaves out the bus suffix. The dialog is
    // then cancelled, so the page is saved under the name checked above.
    EXPECT_EQ (dialog->VgetNameField().getText(), "Panel 1");
    ASSERT_TRUE (dialogs.launcher.VcloseDialog (1));

    const auto file = configRoot().getChildFile ("can-panel.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));
    const auto text = file.loadFileAsString();
    // The line break in front ties both searches to the start of a line. indexOf gives -1 for a
    // missing text, so a file without the closing tag fails the comparison.
    const int start = text.indexOf ("\n<CAN_CONTROLLER");
    const int end = text.indexOf ("\n</CAN_CONTROLLER>");
    ASSERT_GT (end, start);
    const auto element = text.substring (start, end);
    EXPECT_TRUE (element.contains ("<CAN_PANEL ")) << element;
    EXPECT_TRUE (element.contains ("NAME=\"Panel 1 (ID:2)\"")) << element;
    EXPECT_TRUE (element.contains ("RESOURCE=\"CAN_S4_xml\"")) << element;

    // Loads into a second project, so whatever is found there has come from the file and not from
    // objects still in memory.
    std::unique_ptr<VBaseObject> reloadedObject (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* reloaded = dynamic_cast<VProjectContainer*> (reloadedObject.get());
    ASSERT_NE (reloaded, nullptr);
    juce::String message;
    ASSERT_TRUE (reloaded->VloadProjectXML (file, message)) << message;
    VCANControllerContainer* again = nullptr;
    for (int i = 0; i < reloaded->VgetChildCount() && again == nullptr; ++i)
        if (auto* d = dynamic_cast<VMarwenDSPDevice*> (reloaded->VgetChild (i)))
            again = dynamic_cast<VCANControllerContainer*> (d->VgetCANControllerContainer());
    ASSERT_NE (again, nullptr);
    ASSERT_EQ (again->VgetChildCount(), 1);
    auto* reloadedPage = dynamic_cast<VControlPanelCANContainer*> (again->VgetChild (0));
    ASSERT_NE (reloadedPage, nullptr);
    EXPECT_EQ (reloadedPage->VgetName(), "Panel 1 (ID:2)");
    // The bus ID is checked apart from the name, because a suffix in the name alone would not show
    // that the ID itself was restored.
    EXPECT_EQ (reloadedPage->VgetBusID(), 2);
    EXPECT_EQ (reloadedPage->VgetTemplateResource(), "CAN_S4_xml");
}

TEST_F (MultiPageCANTest, ANewBusIDRenewsTheNameSuffixInsteadOfAddingASecondOne)
{
    // The page starts on bus 2. The cases then run one after the other on this same page, so the
    // second begins with the name and bus the first one left.
    ASSERT_NE (controller->VcreateSpecificChild ("CAN_S4_xml", "Panel 1", 2), nullptr);
    showController();
    auto* page = dynamic_cast<VControlPanelCANContainer*> (controller->VgetChild (0));
    ASSERT_NE (page, nullptr);
    auto* dialog = VAsyncCANPanelConfigDialog::VgetInstance();
    struct Case { const char* typed; int busID; const char* expected; };
    const Case cases[] = { { nullptr, 5, "Panel 1 (ID:5)" },          // the offered bare name
                           { "Stage", 3, "Stage (ID:3)" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        panel->VrenamePageRequest();
        if (c.typed != nullptr)
        {
            // The text is set without a change message, so the call to the return key handler is
            // what tells the dialog about it.
            dialog->VgetNameField().setText (c.typed, false);
            dialog->textEditorReturnKeyPressed (dialog->VgetNameField());
        }
        dialog->VgetBusChoice().setSelectedId (c.busID + 1, juce::sendNotificationSync);
        dialog->buttonClicked (&dialog->VgetOkButton());
        // With the name left as offered and bus 5 chosen, the result is "Panel 1 (ID:5)" and not
        // "Panel 1 (ID:2) (ID:5)": the suffix is built afresh from the bare name.
        EXPECT_EQ (page->VgetName(), c.expected);
        EXPECT_EQ (page->VgetBusID(), c.busID);
        EXPECT_EQ (panel->VgetCurrentPage(), 0);
    }
}
