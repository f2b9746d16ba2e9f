// Generated web panel pages in a real browser: headless chromium opens each page
// served over loopback HTTP (the server scripts run through php-cgi) and straight
// from the folder, with the 40 embedded web files beside the pages.
#include "VWebPanelCgi.h"
#include "support/VTestFiles.h"
#include "VWebPanelTestSupport.h"

#include "model/devices/boreline/VBorelineSMDevice.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/devices/boreline/VSiteMasterProject.h"

#include <regex>

namespace
{
struct WebBrowserRun
{
    VChildProcessResult process;
    juce::StringArray console;  // the page's console messages
    std::string dom;            // the page as the scripts left it
};

/** Opens the address in a fresh headless chromium and gives its scripts two
    seconds and a half of page time (timers run at once; network waits stop the
    clock): the first answers and two of the page's updates. */
WebBrowserRun openInBrowser (const std::string& chromium, const std::string& address, const juce::File& profile)
{
    WebBrowserRun run;
    profile.deleteRecursively();
    VChildProcessOptions options;
    options.bound = std::chrono::milliseconds (90000);
    run.process = VrunChildProcess ({ chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                                      "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-dev-shm-usage",
                                      "--user-data-dir=" + profile.getFullPathName().toStdString(), "--enable-logging=stderr", "--v=0",
                                      "--virtual-time-budget=2500", "--dump-dom", address },
                                    options);
    run.dom = run.process.output;
    for (const auto& line : juce::StringArray::fromLines (juce::String (run.process.errors)))
    {
        // The viewport line of the page frame separates its settings by ";", which
        // the browser reads with a warning of its own; every other message counts.
        if (line.contains (":CONSOLE") && ! line.contains ("is not a valid key-value pair separator"))
            run.console.add (line);
    }
    return run;
}

/** The opening tag of the element with the id, or empty. */
std::string webTagOf (const std::string& dom, const juce::String& id)
{
    const std::regex pattern ("<[a-z]+ [^>]*id=\"" + id.toStdString() + "\"[^>]*>");
    std::smatch found;
    return std::regex_search (dom, found, pattern) ? found.str() : std::string();
}

std::string webContentOf (const std::string& dom, const juce::String& id)
{
    const std::regex pattern ("id=\"" + id.toStdString() + "\"[^>]*>([^<]*)<");
    std::smatch found;
    return std::regex_search (dom, found, pattern) ? found[1].str() : std::string();
}
} // namespace

class VWebPanelBrowserTest : public VWebPanelFixture
{
};

TEST_F (VWebPanelBrowserTest, GeneratedPagesLoadTheirFilesAndShowTheirControlsWithoutScriptErrors)
{
    const auto chromium = VfindProgram ("chromium");
    ASSERT_FALSE (chromium.empty()) << "chromium is missing: run scripts/install-deps.sh";
    ASSERT_FALSE (VfindProgram ("php-cgi").empty()) << "php-cgi is missing: run scripts/install-deps.sh";

    // The first page holds every kind the scripts draw, most bound to the gain of
    // channel 0; the option box shows the labelled mode; the second page a label
    // and a page button.
    auto& main = newPage ("Main Page");
    std::vector<VTestWebItem*> items;
    int cell = 0;
    for (const auto& kind : VWebPanelTest::kinds())
    {
        const juce::Rectangle<int> bounds (10 + (cell % 6) * 120, 10 + (cell / 6) * 130, 100, 110);
        const auto parameter = ! kind.parameters ? juce::String() : kind.objType == "OptionDial" ? gain (4, 255) : gain (1, 0);
        items.push_back (&addItem (main, &kind, bounds, parameter));
        ++cell;
    }
    auto& second = newPage ("Second Page");
    auto& label = addItem (second, &VWebPanelTest::kind ("Label"), { 10, 10, 200, 40 });
    addItem (second, &VWebPanelTest::kind ("PageButton"), { 10, 60, 120, 40 });
    addItem (second, &VWebPanelTest::kind ("HorizontalSlider"), { 10, 110, 200, 60 }, gain (1, 0));
    // Entries the scripts must pass over: one of no known type and without HTML
    // (a meter of an unknown type writes such), and a hole at the list's end left
    // by an item that adds no object.
    const VTestWebKind untyped { "", true, true, ",\nobjLEDColor:\"\", objLEDOffColor:\"\"", {}, 112003 };
    addItem (second, &untyped, { 300, 10, 50, 50 }, gain (1, 0));
    addItem (second, nullptr, { 300, 80, 50, 50 }, gain (1, 0));

    VWebPageMap map;
    int32_t index = 0;
    ASSERT_TRUE (main.VgenerateContainerWebFiles (map, index));
    ASSERT_TRUE (second.VgenerateContainerWebFiles (map, index));

    // The unit's folders: the web root with the files the pages load, the
    // parameter list of both pages, and the DSP holding -12.5 dB on the gain.
    const auto web = webFolder();
    const auto unit = web.getParentDirectory();
    VexportWebPanelFiles (web);
    const auto picture = web.getChildFile ("styles").getChildFile ("Image.png");
    ASSERT_TRUE (web.getChildFile ("images").createDirectory());
    ASSERT_TRUE (VTestFiles::Vcopy (picture, web.getChildFile ("images").getChildFile ("PanelImage_1")));
    ASSERT_TRUE (VTestFiles::Vcopy (picture, web.getChildFile ("images").getChildFile ("PanelImage_2")));
    juce::MemoryOutputStream list;
    list << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<DSP_DATA>\n";
    for (auto* page : { &main, &second })
        for (int i = 0; i < page->VgetChildCount(); ++i)
            ASSERT_TRUE (dynamic_cast<VSizableComponent*> (page->VgetChild (i))->VgenerateWebServerConfig (list, &map, nullptr));
    list << "</DSP_DATA>\n</PELORA>";
    ASSERT_TRUE (unit.getChildFile ("conf").createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (unit.getChildFile ("conf").getChildFile ("webserver.conf"), list.toString()));
    ASSERT_TRUE (unit.getChildFile ("data").createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (unit.getChildFile ("data").getChildFile ("VDSPValues.json"), "{\"stamp\":1,\"values\":{\"0x00000000004D:3:3:0:0:1\":{\"v\":-125,\"s\":1}}}"));

    VWebPanelServer server (web, unit.getChildFile ("sessions"));
    const auto profile = configRoot().getChildFile ("browser-profile");
    const auto boxOf = [] (VTestWebItem* item) { return "V_" + juce::String ((int) item->VgetObjectID()) + "_Obj"; };

    struct Opening
    {
        std::string address;
        VControlPanelWebContainer* page;
        bool served;
    };
    // The first page as the home page opens it, through the login script; the
    // second directly, so that the server's refusal sends it through the login.
    const Opening openings[] = {
        { server.baseUrl() + "/cgi/VLogin.php?PAGE=Main_Page.html", &main, true },
        { server.baseUrl() + "/Second_Page.html", &second, true },
        { juce::URL (web.getChildFile ("Main_Page.html")).toString (false).toStdString(), &main, false },
    };
    std::string mainPage;
    for (const auto& opening : openings)
    {
        SCOPED_TRACE (opening.address);
        const auto before = server.served().size();
        const auto run = openInBrowser (chromium, opening.address, profile);
        if (opening.served && opening.page == &main)
            mainPage = run.dom;
        ASSERT_TRUE (run.process.started);
        ASSERT_FALSE (run.process.timedOut);
        EXPECT_EQ (run.process.exitCode, 0);
        EXPECT_TRUE (run.console.isEmpty()) << run.console.joinIntoString ("\n");
        EXPECT_NE (run.dom.find ("Page - " + opening.page->VgetName().toStdString()), std::string::npos) << run.dom;

        // Every control's box was placed by the scripts and shows its value.
        const auto expectedValue = opening.served ? "data-value=\"-125\"" : "data-value=\"-600\"";
        for (int i = 0; i < opening.page->VgetChildCount(); ++i)
        {
            auto* item = static_cast<VTestWebItem*> (opening.page->VgetChild (i));
            if (item->kind == nullptr || item->kind->html.isEmpty())
                continue;
            const auto tag = webTagOf (run.dom, boxOf (item));
            SCOPED_TRACE (item->kind->objType.toStdString());
            ASSERT_FALSE (tag.empty()) << run.dom;
            EXPECT_NE (tag.find ("left: " + std::to_string (item->VgetX()) + "px; top: " + std::to_string (item->VgetY() + 30) + "px;"),
                       std::string::npos) << tag;
            if (item->kind->parameters && item->kind->objType != "OptionDial")
            {
                EXPECT_NE (tag.find (expectedValue), std::string::npos) << tag;
                EXPECT_NE (tag.find ("data-available=\"true\""), std::string::npos) << tag;
            }
        }

        const auto served = server.served();
        if (! opening.served)
        {
            EXPECT_EQ (served.size(), before) << "a page opened from its folder asks the server nothing";
            continue;
        }
        // Every file the page loads was there; the only refusal is the server's
        // answer to a page the session had not opened yet, which led to the login.
        juce::StringArray paths, failures;
        bool refusedBeforeLogin = false;
        for (size_t i = before; i < served.size(); ++i)
        {
            const auto& s = served[i];
            paths.add (s.path);
            if (s.status == 403 && juce::String (s.path).startsWith ("/cgi/VDSPReadPage.php") && ! refusedBeforeLogin)
                refusedBeforeLogin = true;
            else if (s.status >= 400 && s.path != "/favicon.ico") // the browser's own question, not the page's
                failures.add (juce::String (s.method) + " " + s.path + " " + juce::String (s.status));
        }
        EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
        EXPECT_EQ (refusedBeforeLogin, opening.page == &second);
        for (const auto& file : VUtility::VgetWebPanelFiles())
            if (juce::String (file.folder) != "cgi" && ! juce::String (file.fileName).endsWith (".png"))
                EXPECT_TRUE (paths.contains ("/" + juce::String (file.folder) + "/" + file.fileName)) << file.fileName;
        EXPECT_TRUE (paths.contains ("/cgi/VLogin.php?PAGE=" + VControlPanelWebContainer::VgetWebPageFileName (opening.page->VgetName())));
        EXPECT_TRUE (paths.contains ("/cgi/VDSPReadPage.php?PAGE=" + juce::String (opening.page == &main ? 0 : 1)));
    }
    EXPECT_EQ (server.errors(), "");

    // What the controls show comes from their entries, as text.
    auto id = [&] (const juce::String& type, const char* partName)
    {
        for (auto* item : items)
            if (item->kind->objType == type)
                return "V_" + juce::String ((int) item->VgetObjectID()) + "_" + partName;
        return juce::String();
    };
    EXPECT_EQ (webContentOf (mainPage, id ("Label", "Name")), "Zone \"A\" &lt;/script&gt;");
    EXPECT_EQ (webContentOf (mainPage, id ("PresetButton", "Number")), "3");
    EXPECT_EQ (webContentOf (mainPage, id ("PresetButton", "Name")), "Evening &lt;quiet&gt;");
    EXPECT_EQ (webContentOf (mainPage, id ("ActionButton", "Name")), "Mute");
    EXPECT_NE (mainPage.find ("<option value=\"0\">Quiet</option><option value=\"1\">Loud</option>"), std::string::npos);
    EXPECT_NE (mainPage.find ("<img class=\"VImagePicture\" alt=\"\" src=\"images/PanelImage_1\">"), std::string::npos);
    EXPECT_EQ (mainPage.find ("VImageMissing"), std::string::npos);
    (void) label;
    server.stop();
}

// The home page a site manager serves: every page button's link, as written, opens
// its page through the login script, which finds the page's password entry.
TEST_F (VWebPanelBrowserTest, TheSiteHomePageLinksOpenTheirPagesThroughTheLogin)
{
    const auto chromium = VfindProgram ("chromium");
    ASSERT_FALSE (chromium.empty()) << "chromium is missing: run scripts/install-deps.sh";
    ASSERT_FALSE (VfindProgram ("php-cgi").empty()) << "php-cgi is missing: run scripts/install-deps.sh";

    auto& open = newPage ("Main Hall");
    addItem (open, &VWebPanelTest::kind ("Label"), { 10, 10, 200, 40 });
    addItem (open, &VWebPanelTest::kind ("HorizontalSlider"), { 10, 60, 200, 60 }, gain (1, 0));
    auto& guarded = newPage ("A&B\"<");
    ASSERT_TRUE (guarded.VupdateObjectProperty (VControlPanelContainer::passwordEntry, "1234"));
    addItem (guarded, &VWebPanelTest::kind ("Label"), { 10, 10, 200, 40 });

    struct : VSiteMasterProject
    {
        bool VgenerateProjectWebConfigFile() override { return true; }
    } project;
    VDeviceMaps maps;
    int32_t attention = 0;
    juce::String message;
    ASSERT_TRUE (VBorelineSMDevice::VgenericCompileWebPanels (maps, &project, { &open, &guarded }, attention, message)) << message;

    // The unit's folders: the web root with the built-in files, its "conf" beside it.
    const auto web = webFolder();
    const auto unit = web.getParentDirectory();
    VexportWebPanelFiles (web);
    const auto conf = unit.getChildFile ("conf");
    ASSERT_TRUE (conf.createDirectory());
    for (const char* name : { "password.conf", "webserver.conf" })
        ASSERT_TRUE (VTestFiles::Vcopy (web.getChildFile (name), conf.getChildFile (name))) << name;
    ASSERT_TRUE (unit.getChildFile ("data").createDirectory());
    ASSERT_TRUE (VTestFiles::VwriteText (unit.getChildFile ("data").getChildFile ("VDSPValues.json"), "{\"stamp\":1,\"values\":{}}"));

    VWebPanelServer server (web, unit.getChildFile ("sessions"));
    const auto profile = configRoot().getChildFile ("browser-profile");
    const auto home = openInBrowser (chromium, server.baseUrl() + "/index.html", profile);
    ASSERT_TRUE (home.process.started);
    ASSERT_FALSE (home.process.timedOut);
    EXPECT_EQ (home.process.exitCode, 0);
    EXPECT_TRUE (home.console.isEmpty()) << home.console.joinIntoString ("\n");

    std::vector<std::string> links;
    const std::regex linkPattern ("window\\.location='([^']*)'");
    for (std::sregex_iterator it (home.dom.begin(), home.dom.end(), linkPattern), end; it != end; ++it)
        links.push_back ((*it)[1].str());
    ASSERT_EQ (links.size(), 2u) << home.dom;
    EXPECT_EQ (links[0], "cgi/VLogin.php?PAGE=Main_Hall.html");
    EXPECT_EQ (links[1], "cgi/VLogin.php?PAGE=A%26B%22%3C.html");

    // The open page shows at once; the guarded one asks for its password, which the
    // script found under the page's escaped name.
    const auto opened = openInBrowser (chromium, server.baseUrl() + "/" + links[0], profile);
    EXPECT_TRUE (opened.console.isEmpty()) << opened.console.joinIntoString ("\n");
    EXPECT_NE (opened.dom.find ("Page - Main Hall"), std::string::npos) << opened.dom;
    auto asked = openInBrowser (chromium, server.baseUrl() + "/" + links[1], profile);
    // The browser's own advice on the login form (a password field without a user
    // name field) is no error of the page.
    for (int i = asked.console.size(); --i >= 0;)
        if (asked.console[i].contains (":INFO:CONSOLE") && asked.console[i].contains ("\"[DOM] "))
            asked.console.remove (i);
    EXPECT_TRUE (asked.console.isEmpty()) << asked.console.joinIntoString ("\n");
    EXPECT_NE (asked.dom.find ("VLoginForm"), std::string::npos) << asked.dom;
    EXPECT_NE (asked.dom.find ("Password required"), std::string::npos) << asked.dom;

    bool askedWithPage = false;
    for (const auto& s : server.served())
        if (s.path == "/" + links[1])
            askedWithPage = s.status == 200;
    EXPECT_TRUE (askedWithPage);
    EXPECT_EQ (server.errors(), "");
    server.stop();
}
