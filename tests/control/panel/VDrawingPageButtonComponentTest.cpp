/*
 * Checks the page button, logout button and web browser elements of control panels, from their
 * saved attributes through property edits and undo to the exported web script. Elements come from
 * the object factory, read a line of attribute text and are then handed to a page, so the tests
 * work on plain pointers. Elements from make() share one holder page, while the tests of undo and
 * of a whole written page create their own. Saved text is compared after the base class's part has
 * been cut off, so expected strings hold just the element's own attributes.
 */
#include "VWebPanelTestSupport.h"
#include "support/VTestFiles.h"

#include "compiler/data/VBorelinePanelImageConfig.h"
#include "control/panel/VDrawingPageButtonComponent.h"
#include "control/panel/VDrawingWebBrowserComponent.h"
#include "model/object/VObjectPropertyTable.h"

namespace
{
constexpr int32_t pageButtonKind = 112016;
constexpr int32_t pageLogoutKind = 112022;
constexpr int32_t panelLogoutKind = 112023;
constexpr int32_t webBrowserKind = 112105;

juce::MemoryBlock pageButtonBytes (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

// Saves the element twice, once in full and once through the base class alone, and cuts the base
// text's length off the front. This holds only while an element writes its base attributes first.
// What remains starts with the space before the first own attribute.
juce::String pageButtonAttributes (VDragableComponent& element)
{
    juce::MemoryOutputStream all, base;
    EXPECT_TRUE (element.VsaveXMLAttribute (all, nullptr, nullptr));
    EXPECT_TRUE (element.VDragableComponent::VsaveXMLAttribute (base, nullptr, nullptr));
    return all.toString().substring (base.toString().length());
}

juce::Array<int> presentRows (VDrawingComponent& element, VObjectPropertyTable& table)
{
    // One table serves several calls within a test, so the rows of an earlier fill have to go
    // before this fill is read.
    table.VclearAll();
    EXPECT_TRUE (element.VfillObjectProperties (table, true, true));
    juce::Array<int> rows;
    // Rows below 20 and row 22 stay out of the result, so expected lists hold the remaining
    // present rows in ascending order.
    for (int n = 20; n < VObjectPropertyTable::numProperties; ++n)
        if (n != 22 && table.VgetEntry (n).VisPresent())
            rows.add (n);
    return rows;
}
} // namespace

/** The panel kinds' definitions, a fresh data folder and the log captured. */
class VDrawingPageButtonComponentTest : public VWebPanelFixture
{
protected:
    /** An element made by the factory on a web panel page, read from its attributes. */
    template <class Element>
    Element* add (VControlPanelWebContainer& page, int32_t kind, const juce::String& attributes = {})
    {
        // The smart pointer holds the object until its type is confirmed. If the cast fails, the
        // object is freed on return and is never added to the page.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (kind, &page, nullptr));
        auto* element = dynamic_cast<Element*> (object.get());
        EXPECT_NE (element, nullptr) << kind;
        if (element == nullptr)
            return nullptr;
        // Given up only after the cast succeeded. From here nothing in this function frees the
        // element, so it has to reach VaddChild below.
        object.release();
        if (attributes.isNotEmpty())
        {
            // The attributes are pasted into the tag as they stand, so callers must pass
            // well-formed XML and escape quotes and ampersands themselves.
            auto xml = juce::parseXML ("<COMPONENT " + attributes + "/>");
            EXPECT_TRUE (element->VloadXML (*xml)) << attributes;
        }
        page.VaddChild (element);
        return element;
    }

    template <class Element>
    Element* make (int32_t kind, const juce::String& attributes = {})
    {
        // Created on first use, so a test that brings its own page gets no extra one.
        if (holder == nullptr)
            holder = &newPage ("Holder");
        return add<Element> (*holder, kind, attributes);
    }

    static juce::String exportScript (VSizableComponent& element, bool* result = nullptr)
    {
        juce::MemoryOutputStream html, script;
        VWebPageMap pages;
        int32_t page = 0, index = 0;
        // Page and entry index both start at 0, so the script describes the element as entry 0.
        // The HTML is produced too but dropped.
        const bool ok = element.VgenerateWebFiles (&html, &script, &pages, &page, &index);
        if (result != nullptr)
            *result = ok;
        return script.toString();
    }

    // Null until the first make(). GoogleTest builds a new fixture object for each test, so no
    // holder carries over from one test to the next.
    VControlPanelWebContainer* holder = nullptr;
};

//==============================================================================
// Page and logout buttons

TEST_F (VDrawingPageButtonComponentTest, NewButtonsAreTextButtonsThatWriteOnlyTheirTypeAndFlag)
{
    for (int32_t kind : { pageButtonKind, pageLogoutKind, panelLogoutKind })
    {
        auto* button = make<VDrawingPageButtonComponent> (kind);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->VgetWidth(), 80);
        EXPECT_EQ (button->VgetHeight(), 40);
        EXPECT_EQ (button->VgetFlags(), 0xD9u);
        // Page name, label and picture are empty on a new button and are left out of the text
        // rather than written as empty attributes.
        EXPECT_EQ (pageButtonAttributes (*button), " BUTTON_TYPE=\"1\" SYS=\"TRUE\"") << kind;
    }

    auto* button = make<VDrawingPageButtonComponent> (pageButtonKind, "BUTTON_TYPE=\"2\" PAGE_NAME=\"A&amp;B\" NAME=\"Go &quot;on&quot;\" IMAGE=\"p.png\"");
    button->VsetImageData (pageButtonBytes ("AB"));
    const auto saved = pageButtonAttributes (*button);
    // The picture is saved as its byte count, a dot and JUCE's six-bit text. "AB" is 2 bytes or 16
    // bits, which need three characters, hence 2.AID. There is no SYS here, although a new button
    // writes it, because the attributes that were read named a picture without it.
    EXPECT_EQ (saved, " BUTTON_TYPE=\"2\" PAGE_NAME=\"A&amp;B\" NAME=\"Go &quot;on&quot;\" IMAGE=\"p.png\" IMAGE_DATA=\"2.AID\"");
    auto* reread = make<VDrawingPageButtonComponent> (pageButtonKind, saved.trim());
    EXPECT_EQ (reread->VgetPageName(), "A&B");
    EXPECT_EQ (reread->VgetButtonLabel(), "Go \"on\"");
    EXPECT_EQ (reread->VgetImageData(), pageButtonBytes ("AB"));
    EXPECT_FALSE (reread->VisSystemImage());

    // Every type survives a save, 0 included (a missing type reads as 1).
    for (const char* type : { "0", "3", "-7" })
    {
        auto* typed = make<VDrawingPageButtonComponent> (pageButtonKind, juce::String ("BUTTON_TYPE=\"") + type + "\"");
        EXPECT_EQ (make<VDrawingPageButtonComponent> (pageButtonKind, pageButtonAttributes (*typed).trim())->VgetButtonType(),
                   juce::String (type).getIntValue());
    }

    // Untrusted picture text keeps the bytes; a clone into a web browser copies the base only.
    auto xml = juce::parseXML ("<COMPONENT IMAGE_DATA=\"99999999999999.AB\" X=\"40\"/>");
    // The impossible byte count does not fail the load: the remaining attributes are still taken.
    // X=40 is what the clone below has to carry over to the browser.
    ASSERT_TRUE (reread->VloadXML (*xml));
    EXPECT_EQ (reread->VgetImageData(), pageButtonBytes ("AB"));
    auto* browser = make<VDrawingWebBrowserComponent> (webBrowserKind);
    reread->VobjectClone (browser, false);
    EXPECT_EQ (browser->VgetX(), 40);
    EXPECT_TRUE (log->contains ("VDrawingPageButtonComponent::VobjectClone: Invalid object type!"));
}

// Uses the property table to show which rows a button offers: 21 is the target page, 83 the label,
// 84 the picture name and 85 the button type.
TEST_F (VDrawingPageButtonComponentTest, RowsOfferWhatTheTypeShowsAndLogoutButtonsNoPage)
{
    VObjectPropertyTable table;
    auto* button = make<VDrawingPageButtonComponent> (pageButtonKind);
    // Type 1 offers the label, type 2 the picture name in its place and type 3 neither. The page
    // and type rows stay throughout.
    EXPECT_EQ (presentRows (*button, table), juce::Array<int> ({ 21, 83, 85 }));
    button->VsetButtonType (2);
    EXPECT_EQ (presentRows (*button, table), juce::Array<int> ({ 21, 84, 85 }));
    button->VsetButtonType (3);
    EXPECT_EQ (presentRows (*button, table), juce::Array<int> ({ 21, 85 }));

    for (int32_t kind : { pageLogoutKind, panelLogoutKind })
        EXPECT_EQ (presentRows (*make<VDrawingPageButtonComponent> (kind), table), juce::Array<int> ({ 83, 85 })) << kind;
}

TEST_F (VDrawingPageButtonComponentTest, EditsOfTypeAndPicture)
{
    auto* button = make<VDrawingPageButtonComponent> (pageButtonKind, "IMAGE=\"p.png\"");
    button->VsetImageData (pageButtonBytes ("old"));
    // Clears whatever the setup left in the flag, so the checks below speak only of the edits that
    // follow.
    button->VsetModified (false);

    EXPECT_FALSE (button->VupdateObjectProperty (85, 1)) << "the current type is no change";
    EXPECT_FALSE (button->VisModified());

    // Unlike the image element, emptying the name keeps the bytes.
    EXPECT_TRUE (button->VupdateObjectProperty (84, ""));
    // An edit of the picture name only marks a load as pending. The bytes stay until
    // VloadImageData replaces them, which also clears the mark.
    EXPECT_TRUE (button->VisImageLoadPending());
    EXPECT_EQ (button->VgetImageData(), pageButtonBytes ("old"));
    EXPECT_TRUE (button->VisModified());

    EXPECT_TRUE (button->VupdateObjectProperty (21, "Second"));
    EXPECT_TRUE (button->VupdateObjectProperty (83, "Next"));
    EXPECT_EQ (button->VgetPageName(), "Second");
    EXPECT_EQ (button->VgetButtonLabel(), "Next");
    // Row 147 is the web browser's address. A button refuses a row it does not have instead of
    // accepting the value silently.
    EXPECT_FALSE (button->VupdateObjectProperty (147, "x"));
}

// Both undo steps cover one edit of one element, and they are taken back in reverse order.
TEST_F (VDrawingPageButtonComponentTest, UndoRestoresTheTypeAndTheMenuFlags)
{
    auto& page = newPage ("Undo");
    auto* button = add<VDrawingPageButtonComponent> (page, pageButtonKind, "NAME=\"Label\"");
    auto* browser = add<VDrawingWebBrowserComponent> (page, webBrowserKind, "WEB_MENU=\"TRUE\" WEB_BACK=\"TRUE\" WEB_RELOAD=\"TRUE\"");

    page.VpushUndoStart();
    // The state has to be pushed before the edit. Pushed afterwards, it would already hold type 2
    // and the undo would restore nothing.
    page.VpushUndoBuffer (VUndoableContainer::undoModified, button);
    ASSERT_TRUE (button->VupdateObjectProperty (85, 2));
    page.VpushUndoStart();
    page.VpushUndoBuffer (VUndoableContainer::undoModified, browser);
    ASSERT_TRUE (browser->VupdateObjectProperty (148, false));
    EXPECT_FALSE (browser->VisBackShown());

    // One call goes back to the latest start mark, so it restores the browser and leaves the
    // button's type change for the second call.
    page.VperformUndoAction();
    EXPECT_TRUE (browser->VisMenuShown());
    EXPECT_TRUE (browser->VisBackShown());
    EXPECT_TRUE (browser->VisReloadShown());
    // Forward was not set in the attributes, so undo must bring back the flags as they were and
    // not simply switch on the menu's buttons.
    EXPECT_FALSE (browser->VisForwardShown());
    page.VperformUndoAction();
    EXPECT_EQ (button->VgetButtonType(), 1);
    EXPECT_EQ (button->VgetButtonLabel(), "Label");
}

TEST_F (VDrawingPageButtonComponentTest, PicturesFollowTheImageElementsRules)
{
    const auto secret = juce::File::createTempFile (".png");
    ASSERT_TRUE (VTestFiles::VwriteText (secret, "outside"));
    juce::String message;

    // The full path arrives with the attributes here, and the load refuses it and leaves the bytes
    // empty. The same path entered through row 84 is accepted below, so where the name came from
    // decides.
    auto* button = make<VDrawingPageButtonComponent> (pageButtonKind, "BUTTON_TYPE=\"2\" IMAGE=\"" + secret.getFullPathName() + "\"");
    EXPECT_FALSE (button->VloadImageData (message));
    EXPECT_TRUE (button->VgetImageData().isEmpty());
    EXPECT_TRUE (button->VupdateObjectProperty (84, secret.getFullPathName()));
    EXPECT_TRUE (button->VloadImageData (message)) << message;
    EXPECT_EQ (button->VgetImageData(), pageButtonBytes ("outside"));
    EXPECT_FALSE (button->VisImageLoadPending());
    // With the file gone, the registration further down can only work from the bytes already held
    // in memory.
    secret.deleteFile();

    VBorelinePanelImageConfig images;
    int32_t warning = 0;
    juce::String report;
    auto* missing = make<VDrawingPageButtonComponent> (pageLogoutKind, "IMAGE=\"gone.png\"");
    // A picture without data is no failure: the call returns true, raises the warning count and
    // adds a line to the report.
    EXPECT_TRUE (missing->VregisterPanelImage (images, warning, report));
    EXPECT_EQ (warning, 1);
    EXPECT_EQ (report, "Empty Image detected. Image name:gone.png\n");
    EXPECT_TRUE (button->VregisterPanelImage (images, warning, report));
    // The missing picture took no slot, so this one is stored at index 0, while the name it is
    // given ends in 1.
    EXPECT_EQ (button->VgetImageName(), "PanelImage_1");
    EXPECT_EQ (images.VgetImage (0), pageButtonBytes ("outside"));
}

// Compares one exported entry in full, then looks for single fragments in the exports of further
// attribute sets.
TEST_F (VDrawingPageButtonComponentTest, EntryLinksTheTargetPageThroughTheLogin)
{
    auto* button = make<VDrawingPageButtonComponent> (pageButtonKind, "COMP_ID=\"5\" PAGE_NAME=\"Main Page\" NAME=\"Two&#10;words\"");
    juce::MemoryOutputStream geometryHtml, geometry;
    // The base class's own output is taken first, so the expected entry can embed it and need not
    // repeat the position and size text.
    ASSERT_TRUE (button->VSizableComponent::VgenerateWebFiles (&geometryHtml, &geometry, nullptr, nullptr, nullptr));

    juce::MemoryOutputStream html, script;
    VWebPageMap pages;
    int32_t page = 0, index = 2;
    // The entry uses the index passed in, 2, and moves it on to 3 for the next element. The page
    // map is empty, so the link is built from the page name alone. The line break in the label
    // comes out as a space.
    ASSERT_TRUE (button->VgenerateWebFiles (&html, &script, &pages, &page, &index));
    EXPECT_EQ (index, 3);
    EXPECT_EQ (script.toString(), "G_objectList[2] =\n{\nobjType:\"PageButton\", objName:\"V_5\", \n" + geometry.toString()
                                      + "objLabel:\"Two words\", page:\"cgi/VLogin.php?PAGE=Main_Page.html\"\n\n};\n");
    EXPECT_EQ (html.toString(), "   <!-- Page Button -->\n   <div class=\"VButtonObject\" id=\"V_5_Obj\" >\n"
                                "   <div class=\"VButtonName\" id=\"V_5_Name\"></div>\n"
                                "   <div class=\"VButtonAction\" id=\"V_5_Action\"></div>\n   </div>\n");

    // The link names the page file as the pages name theirs, encoded; texts escaped.
    struct Case
    {
        int32_t kind;
        const char* attributes;
        // A fragment the script must contain, not the whole entry, so two rows can check different
        // parts of the same export.
        const char* expected;
    };
    // Page names are first turned into file names and then percent-encoded. In the second row the
    // two slashes become underscores, the quote %22, the semicolons %3B and the parentheses %28
    // and %29. A logout button has no target, which leaves just ".html".
    const Case cases[] = {
        { pageButtonKind, "PAGE_NAME=\"A&amp;B\"", "page:\"cgi/VLogin.php?PAGE=A%26B.html\"" },
        { pageButtonKind, "PAGE_NAME=\"x&quot;;alert(1);//\"", "page:\"cgi/VLogin.php?PAGE=x%22%3Balert%281%29%3B__.html\"" },
        { pageButtonKind, "NAME=\"&lt;/script&gt;\"", "objLabel:\"\\u003C/script\\u003E\"" },
        { pageButtonKind, "BUTTON_TYPE=\"2\" IMAGE=\"logo.png\"", "objType:\"PageImageButton\"" },
        { pageButtonKind, "BUTTON_TYPE=\"2\" IMAGE=\"logo.png\"", "image:\"logo.png\", objLabel:\"\"" },
        { pageButtonKind, "BUTTON_TYPE=\"3\" IMAGE=\"logo.png\"", "objType:\"\", " },
        { pageLogoutKind, "PAGE_NAME=\"\"", "page:\"cgi/VLogin.php?PAGE=.html\"" },
        { panelLogoutKind, "", "page:\"cgi/VLogin.php?PAGE=.html\"" },
    };
    for (const auto& c : cases)
    {
        bool ok = false;
        const auto text = exportScript (*make<VDrawingPageButtonComponent> (c.kind, c.attributes), &ok);
        EXPECT_TRUE (ok) << c.attributes;
        EXPECT_TRUE (text.contains (c.expected)) << text;
        // Compared without regard to case because HTML matches the closing tag that way. The label
        // row feeds in exactly this text.
        EXPECT_FALSE (text.containsIgnoreCase ("</script")) << text;
    }
    // Type 3 shows no picture, so its name must not be exported even though it is set.
    EXPECT_FALSE (exportScript (*make<VDrawingPageButtonComponent> (pageButtonKind, "BUTTON_TYPE=\"3\" IMAGE=\"logo.png\"")).contains ("image:"));
}

//==============================================================================
// Web browser

TEST_F (VDrawingPageButtonComponentTest, BrowserMenuSwitchClearsItsButtonsAndFilesAreReadAsTheyStand)
{
    auto* browser = make<VDrawingWebBrowserComponent> (webBrowserKind);
    EXPECT_EQ (browser->VgetWidth(), 300);
    EXPECT_EQ (browser->VgetHeight(), 200);
    EXPECT_EQ (pageButtonAttributes (*browser), juce::String());

    EXPECT_FALSE (browser->VupdateObjectProperty (148, false)) << "no change";
    ASSERT_TRUE (browser->VupdateObjectProperty (148, true));
    // The menu is switched on first because its buttons are locked while it is off.
    for (int row : { 149, 150, 151 })
        ASSERT_TRUE (browser->VupdateObjectProperty (row, true)) << row;
    EXPECT_FALSE (browser->VupdateObjectProperty (149, true));
    ASSERT_TRUE (browser->VupdateObjectProperty (147, "http://a/?x=\"1\""));
    EXPECT_EQ (pageButtonAttributes (*browser),
               " WEB_URL=\"http://a/?x=&quot;1&quot;\" WEB_MENU=\"TRUE\" WEB_RELOAD=\"TRUE\" WEB_BACK=\"TRUE\" WEB_FORWARD=\"TRUE\"");

    ASSERT_TRUE (browser->VupdateObjectProperty (148, false));
    // The flags are dropped, not remembered: switching the menu on again leaves its three buttons
    // off.
    ASSERT_TRUE (browser->VupdateObjectProperty (148, true));
    EXPECT_FALSE (browser->VisReloadShown() || browser->VisBackShown() || browser->VisForwardShown());

    // Without a menu its buttons show off and locked.
    auto* read = make<VDrawingWebBrowserComponent> (webBrowserKind, "WEB_BACK=\"TRUE\" WEB_URL=\"http://b\"");
    // Reading does not apply the menu rule. The flag is kept as it was in the attributes although
    // no menu is set, and the clone below copies it the same way.
    EXPECT_TRUE (read->VisBackShown());
    EXPECT_FALSE (read->VisMenuShown());
    VObjectPropertyTable table;
    ASSERT_TRUE (read->VfillObjectProperties (table, true, true));
    EXPECT_FALSE ((bool) table.VgetEntry (149).VgetValue());
    EXPECT_TRUE (table.VgetEntry (149).VisReadOnly());
    EXPECT_EQ (table.VgetEntry (147).VgetValue().toString(), "http://b");

    auto* copy = make<VDrawingWebBrowserComponent> (webBrowserKind);
    read->VobjectClone (copy, false);
    EXPECT_TRUE (copy->VisBackShown());
    EXPECT_EQ (copy->VgetWebURL(), "http://b");
}

TEST_F (VDrawingPageButtonComponentTest, APageHoldingABrowserWritesNoEntryForIt)
{
    auto* browser = make<VDrawingWebBrowserComponent> (webBrowserKind, "WEB_URL=\"http://a\"");
    juce::MemoryOutputStream html, script;
    int32_t index = 3;
    // Writing nothing counts as success, and the index stays at 3 so that the next element can
    // take that number.
    EXPECT_TRUE (browser->VgenerateWebFiles (&html, &script, nullptr, nullptr, &index));
    EXPECT_EQ (index, 3);
    EXPECT_EQ (script.getDataSize(), 0u);
    EXPECT_EQ (html.getDataSize(), 0u);

    // On a written page, the browser leaves the object list and numbering alone.
    auto& page = newPage ("Browse");
    add<VDrawingWebBrowserComponent> (page, webBrowserKind, "COMP_ID=\"8\"");
    // The browser is added before the button, so the button can only become entry 0 if the browser
    // used up no number.
    add<VDrawingPageButtonComponent> (page, pageButtonKind, "COMP_ID=\"9\" PAGE_NAME=\"Browse\"");
    VWebPageMap map;
    int32_t pageIndex = 0;
    ASSERT_TRUE (page.VgenerateContainerWebFiles (map, pageIndex));
    const auto list = webFolder().getChildFile ("javascript").getChildFile ("VObjectList_0.js").loadFileAsString();
    // A missing file is read as an empty string. This check shows that the list was really
    // written, which gives the two negative checks below their meaning.
    EXPECT_TRUE (list.contains ("G_objectList[0] =\n{\nobjType:\"PageButton\", objName:\"V_9\"")) << list;
    EXPECT_FALSE (list.contains ("G_objectList[1]")) << list;
    // 300 is the width of a new browser and a new button is 80 wide, so this text would come from
    // the browser's geometry.
    EXPECT_FALSE (list.contains ("width:300")) << list;
}
