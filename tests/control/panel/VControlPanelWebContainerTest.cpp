/*
 * Generates web control pages into the web folder and checks the HTML and script text that ends up
 * on disk. A test gets a page from newPage, passes VgenerateContainerWebFiles a parameter map and
 * a page index by reference, and reads the results back through webFileText and webListFile. The
 * index is the state that links successive calls: its value on entry numbers the page's object
 * list, and it moves on only when a page succeeds. Expectations late in a test therefore depend on
 * how many pages were written before them.
 */
#include "VWebPanelTestSupport.h"
#include "support/VTestFiles.h"

#include "model/devices/frame/VControlPanelPage.h"
#include "texts/VEditionTable.h"

namespace
{
using Web = VControlPanelWebContainer;

// A failed load is reported with its path but does not stop the test, so callers go on comparing
// whatever was read. Line ends are not converted, which lets expectations spell out each "\n".
juce::String webFileText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    return bytes.toString();
}

// The index to pass is the one the page had on entry to the generator, not the advanced one: a
// page started at 7 has javascript/VObjectList_7.js.
juce::File webListFile (int index)
{
    return VWebPanelFixture::webFolder().getChildFile ("javascript").getChildFile ("VObjectList_" + juce::String (index) + ".js");
}

// Nothing is escaped here, so the caller passes the name already as HTML text, such as "A&lt;b"
// for the page "A<b".
juce::String webTitleLine (const juce::String& shownName)
{
    return "<title>" + VUtility::VgetEditionName() + " Web Control - " + shownName + "</title>";
}
} // namespace

class VControlPanelWebContainerTest : public VWebPanelFixture
{
};

// All cases share one index but get a fresh map, and each name leads to its own file, so no case
// can pass on the output of an earlier one.
TEST_F (VControlPanelWebContainerTest, PageNamesGiveTheirFileTitleAndHeader)
{
    struct Case
    {
        // The raw name, the name expected on disk, and the HTML text expected in both title and
        // header.
        juce::String name, fileName, shownName;
    };
    // Blanks become "_" in the file name only; "<" and "&" are HTML text in the
    // page; neither separator reaches the file system.
    const Case cases[] = {
        { "Main Page", "Main_Page.html", "Main Page" },
        { "  ", "__.html", "  " },
        { "A<b", "A<b.html", "A&lt;b" },
        { "R&D \"x\"", "R&D_\"x\".html", "R&amp;D &quot;x&quot;" },
        { "../x", ".._x.html", "../x" },
        { "a\\b/c", "a_b_c.html", "a\\b/c" },
        { "~home", "~home.html", "~home" },
    };
    int32_t index = 0;
    for (const auto& c : cases)
    {
        EXPECT_EQ (Web::VgetWebPageFileName (c.name), c.fileName);
        auto& page = newPage (c.name);
        // The same file name must also come out of the page interface, which takes the name from
        // the page itself instead of an argument.
        EXPECT_EQ (static_cast<VControlPanelPage&> (page).VgetPageFileName(), c.fileName);
        VWebPageMap map;
        ASSERT_TRUE (page.VgenerateContainerWebFiles (map, index)) << c.name;
        // Not `getChildFile`, which reads a leading "~" as a home folder.
        const juce::File file (webFolder().getFullPathName() + "/" + c.fileName);
        ASSERT_TRUE (file.existsAsFile()) << c.name;
        // The checks below go by fixed positions: the title is the fifth line, the header element
        // the 31st and its text the 32nd. A line added to the page head shifts them all.
        const auto lines = juce::StringArray::fromLines (webFileText (file));
        EXPECT_EQ (lines[4], webTitleLine (c.shownName));
        EXPECT_EQ (lines[30], "<div class=\"VPageHeader\">");
        EXPECT_EQ (lines[31], "Page - " + c.shownName);
    }
    // Seven pages written from index 0 leave 7, one step for each success.
    EXPECT_EQ (index, (int32_t) std::size (cases));
    // Nothing was written beside the web folder.
    EXPECT_FALSE (webFolder().getSiblingFile ("x.html").exists());
    // The name function alone accepts an empty name and returns the bare extension; refusing such
    // a page is left to the generator.
    EXPECT_EQ (Web::VgetWebPageFileName (""), ".html");
}

// Both refusals return false, keep the index at 4 and log exactly one error. The blocked page then
// succeeds once the obstacle is gone, so a refusal leaves it usable.
TEST_F (VControlPanelWebContainerTest, PageWithoutNameOrWritableFileIsRefused)
{
    VWebPageMap map;
    int32_t index = 4;
    auto& unnamed = newPage ("");
    EXPECT_FALSE (unnamed.VgenerateContainerWebFiles (map, index));
    EXPECT_EQ (index, 4);
    EXPECT_EQ (log->errors(), juce::StringArray ("VControlPanelWebContainer::VgenerateContainerWebFiles: "
                                                 "Web page name is null or empty string. Web Panel NOT saved!"));
    // The name is checked before any folder is created.
    EXPECT_FALSE (webFolder().exists());

    // A folder where the page file belongs.
    log->clear();
    auto& blocked = newPage ("Main Page");
    // Creating this directory also creates the web folder above it. A directory under the page's
    // file name cannot be opened for writing as a file.
    ASSERT_TRUE (webFolder().getChildFile ("Main_Page.html").createDirectory());
    EXPECT_FALSE (blocked.VgenerateContainerWebFiles (map, index));
    EXPECT_EQ (index, 4);
    EXPECT_EQ (log->errors(), juce::StringArray ("VControlPanelWebContainer::VgenerateContainerWebFiles: "
                                                 "Cannot create web files. Web Panel NOT saved!"));

    // An earlier, longer file of the same name is replaced whole.
    ASSERT_TRUE (webFolder().getChildFile ("Main_Page.html").deleteRecursively());
    // The number is still 4 because neither refusal advanced it. The old text is 12000 characters
    // long, so writing over its start without truncating would leave "stale" at the end.
    ASSERT_TRUE (webListFile (4).getParentDirectory().createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (webListFile (4), juce::String::repeatedString ("stale ", 2000)));
    EXPECT_TRUE (blocked.VgenerateContainerWebFiles (map, index));
    EXPECT_FALSE (webFileText (webListFile (4)).contains ("stale"));
}

TEST_F (VControlPanelWebContainerTest, PageIndexNumbersTheObjectListAndAdvancesAfterEachPage)
{
    VWebPageMap map;
    int32_t index = 0;
    auto& first = newPage ("First");
    auto& second = newPage ("Second");
    // The list number is taken before the index advances: this page uses list 0 and leaves 1 for
    // the next.
    ASSERT_TRUE (first.VgenerateContainerWebFiles (map, index));
    EXPECT_EQ (index, 1);
    ASSERT_TRUE (second.VgenerateContainerWebFiles (map, index));
    EXPECT_EQ (index, 2);

    const auto firstPage = webFileText (webFolder().getChildFile ("First.html"));
    EXPECT_TRUE (firstPage.contains ("\n<script src=\"javascript/VObjectList_0.js\"> </script>\n"));
    EXPECT_TRUE (webFileText (webListFile (0)).startsWith ("var G_pageIndex = 0;\n"));
    EXPECT_TRUE (webFileText (webFolder().getChildFile ("Second.html")).contains ("\n<script src=\"javascript/VObjectList_1.js\"> </script>\n"));
    EXPECT_TRUE (webFileText (webListFile (1)).startsWith ("var G_pageIndex = 1;\n"));
    // The final index 2 is only the next free number; no list is written for it.
    EXPECT_FALSE (webListFile (2).exists());
}

TEST_F (VControlPanelWebContainerTest, PageWithoutObjectsSaysHowToSetItUp)
{
    auto& page = newPage ("Quiet");
    // Items that add no object still register their parameters under the page.
    for (int i = 0; i < 3; ++i)
        addItem (page, nullptr, { 0, 0, 10, 10 }, gain (1, i));
    VWebPageMap map;
    // Starting at 7 keeps the page index distinct from the item count 3 in the expectations below.
    int32_t index = 7;
    ASSERT_TRUE (page.VgenerateContainerWebFiles (map, index));
    // Three different channels give three map entries, and each entry holds the set of page
    // indexes that use that parameter.
    EXPECT_EQ (map.size(), 3u);
    for (const auto& entry : map)
        EXPECT_EQ (entry.second, std::unordered_set<int32_t> { 7 });

    // The array length is 3, matching the items on the page, although none of them fills an entry.
    EXPECT_EQ (webFileText (webListFile (7)), "var G_pageIndex = 7;\n"
                                        "var G_objectList = new Array(3);\n"
                                        "function VscreenInit()\n"
                                        "{\n"
                                        "VobjectListInit();\n"
                                        "}\n");
    const auto text = webFileText (webFolder().getChildFile ("Quiet.html"));
    EXPECT_TRUE (text.endsWith ("<div>\n"
                                "<div class=\"VMessage\">\n"
                                "<p>No control object defined!</p></div>\n"
                                "<div class=\"VMessage\">\n"
                                "<p>Please use \"Pelora Divizuve (Razoz)\" to setup web control page</p></div>\n"
                                "</div>\n"
                                "</body>\n"
                                "</html>\n"))
        << text;

    // A title the settings hold is quoted instead, as HTML text.
    VSystemSettings::get().productTitle = "Studio <Suite>";
    // The index is 8 by now, so this run writes a new object list but replaces the same
    // Quiet.html.
    ASSERT_TRUE (page.VgenerateContainerWebFiles (map, index));
    EXPECT_TRUE (webFileText (webFolder().getChildFile ("Quiet.html")).contains ("<p>Please use \"Studio &lt;Suite&gt;\" to setup"));
    VSystemSettings::get().productTitle.clear();
}

TEST_F (VControlPanelWebContainerTest, PageMatchesTheGoldenFilesByteForByte)
{
    // One slider bound to the gain of channel 2; its entry is the object list's only one.
    auto& page = newPage ("Main Page");
    // The golden files fix the result of these inputs: page name, slider position and size,
    // channel, colours and page index 0. Changing one of them, or the generated text, means
    // updating the golden files too.
    auto& slider = addItem (page, &VWebPanelTest::kind ("VerticalSlider"), { 40, 30, 60, 200 }, gain (1, 2));
    slider.VsetColours ("DimGrey", "Black", "White");
    VWebPageMap map;
    int32_t index = 0;
    ASSERT_TRUE (page.VgenerateContainerWebFiles (map, index));

    // Starting from the source directory makes the lookup independent of the folder the tests run
    // in.
    const auto golden = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/control/panel/data");
    EXPECT_EQ (webFileText (webFolder().getChildFile ("Main_Page.html")), webFileText (golden.getChildFile ("Main_Page.html")));
    EXPECT_EQ (webFileText (webListFile (0)), webFileText (golden.getChildFile ("VObjectList_0.js")));
}

TEST_F (VControlPanelWebContainerTest, ItemsWriteInDisplayOrderAndARefusalEndsThePageSilently)
{
    auto& page = newPage ("Ordered");
    auto& first = addItem (page, &VWebPanelTest::kind ("Label"), { 1, 1, 10, 10 });
    auto& second = addItem (page, &VWebPanelTest::kind ("Line"), { 2, 2, 10, 10 });
    auto& third = addItem (page, &VWebPanelTest::kind ("Image"), { 3, 3, 10, 10 });
    // Display order third, first, second; the page renumbers orders with gaps.
    third.VsetDisplayOrder (5);
    // Orders 5, 9 and 12 come out as entries 0, 1 and 2: Image, Label, Line.
    first.VsetDisplayOrder (9);
    second.VsetDisplayOrder (12);

    VWebPageMap map;
    int32_t index = 0;
    ASSERT_TRUE (page.VgenerateContainerWebFiles (map, index));
    const auto script = webFileText (webListFile (0));
    // A missing type gives -1, which would satisfy the first comparison if Image were absent. The
    // exact check for entry 0 further down rules that out.
    const auto at = [&] (const char* type) { return script.indexOf (juce::String ("objType:\"") + type + "\""); };
    EXPECT_LT (at ("Image"), at ("Label"));
    EXPECT_LT (at ("Label"), at ("Line"));
    EXPECT_TRUE (script.contains ("G_objectList[0] =\n{\nobjType:\"Image\"")) << script;
    EXPECT_TRUE (script.contains ("G_objectList[2] =\n{\nobjType:\"Line\""));
    EXPECT_FALSE (webFileText (webFolder().getChildFile ("Ordered.html")).contains ("No control object defined!"));

    // The middle item refuses: the page fails, nothing is logged, the index stays,
    // and the last item is not asked.
    log->clear();
    first.refuse = true;
    // The earlier successful run already raised this counter, so only a comparison with its
    // present value shows whether the item was asked again.
    const auto calls = second.calls;
    EXPECT_FALSE (page.VgenerateContainerWebFiles (map, index));
    EXPECT_EQ (index, 1);
    EXPECT_FALSE (log->hasErrorLine()) << log->text();
    EXPECT_EQ (second.calls, calls);
}

// The calls go through VControlPanelPage, the interface both kinds of page share, so the outcome
// depends on the kind of page and not on the static type.
TEST_F (VControlPanelWebContainerTest, OnlyWebPagesWriteThroughThePageFace)
{
    VWebPageMap map;
    int32_t index = 2;
    auto& web = newPage ("Lobby");
    VControlPanelPage& face = web;
    EXPECT_TRUE (face.VgenerateWebPageFiles (map, index));
    EXPECT_EQ (index, 3);
    EXPECT_TRUE (webFolder().getChildFile ("Lobby.html").existsAsFile());

    auto touch = VmakePanelPage (130013);
    ASSERT_NE (touch, nullptr);
    // With a name set, the refusal below cannot be blamed on an empty one.
    touch->VsetName ("Touch");
    EXPECT_FALSE (static_cast<VControlPanelPage&> (*touch).VgenerateWebPageFiles (map, index));
    EXPECT_EQ (static_cast<VControlPanelPage&> (*touch).VgetPageFileName(), juce::String());
    EXPECT_EQ (index, 3);
}
