/*
 * Exports a web panel page as an HTML file plus a script that fills its object list, and decides
 * the file names that pages and links use. A name goes through character replacement and then
 * through a numbering of duplicates across the sibling pages, so the writer and the links reach
 * the same result from the same list of names. The export opens both files, writes their heads,
 * lets the items append to both in display order, then closes the script function and the HTML.
 * The caller's page index ties the HTML to its script and moves on only after success.
 */
#include "control/panel/VControlPanelContainer.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VSizableComponent.h"
#include "texts/VEditionTable.h"

#include <exception>
#include <memory>

#include <set>

namespace
{
constexpr const char* webPageWriter = "VControlPanelWebContainer::VgenerateContainerWebFiles: ";

/** The style sheets and scripts every page loads, in the order it loads them. */
constexpr const char* pageStyleSheets[] = { "VHome", "VSlider", "VLabel", "VButton", "VMeter", "VImage",
                                            "VOption", "VTextDial", "VPresetButton", "VRectangle", "VLed" };
// The same names as the style sheets, apart from "VHome", which has no script.
constexpr const char* pageScripts[] = { "VSlider", "VLabel", "VButton", "VMeter", "VImage",
                                        "VOption", "VTextDial", "VPresetButton", "VRectangle", "VLed" };

juce::String scriptLine (const juce::String& fileName)
{
    return "<script src=\"javascript/" + fileName + "\"> </script>\n";
}

/** A file directly inside a folder. `File::getChildFile` would read a name that
    starts with "~" as a home folder. */
juce::File fileInFolder (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

/** Deletes a file left from an earlier export, makes the folder and opens a stream;
    null when the path is a folder or cannot be written. */
std::unique_ptr<juce::FileOutputStream> openWebFile (const juce::File& file)
{
    // A FileOutputStream on an existing file starts at its end, so without this a second export
    // would be appended to the first.
    if (file.existsAsFile())
        file.deleteFile();
    file.getParentDirectory().createDirectory();
    if (! file.existsAsFile() && ! file.create().wasOk())
        return nullptr;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // File::create also reports success when the path already exists as a folder, so the folder
    // case is caught here.
    if (! stream->openedOk() || ! file.existsAsFile())
        return nullptr;
    return stream;
}

/** The title of the application as the page's empty-page hint names it: the title
    the settings hold, else the edition's. */
juce::String applicationTitleForPages()
{
    const auto& title = VSystemSettings::get().productTitle;
    return title.isNotEmpty() ? title : VUtility::VgetEditionText (VEditionTable::applicationTitle);
}
} // namespace

// Different names can give one result: "A B" and "A/B" both become "A_B.html". The names of a
// site's pages therefore go through VgetUniqueWebPageFileNames as well.
juce::String VControlPanelWebContainer::VgetWebPageFileName (const juce::String& pageName)
{
    // Neither separator may reach the file system: the page stays in its folder.
    return pageName.replaceCharacter (' ', '_').replaceCharacter ('/', '_').replaceCharacter ('\\', '_') + ".html";
}

// For "Main Hall", "main/hall", "Index" and an empty name the result is "Main_Hall.html",
// "main_hall_2.html", "Index_2.html" and ".html". Order matters: inserting or moving a page can
// change the file names of pages after it.
juce::StringArray VControlPanelWebContainer::VgetUniqueWebPageFileNames (const juce::StringArray& pageNames)
{
    // The home page is the site's own "index.html".
    std::set<juce::String> taken { "index" };
    juce::StringArray fileNames;
    for (const auto& name : pageNames)
    {
        // The entry is still added, because callers look up the result by the position of the
        // page.
        if (name.isEmpty())
        {
            fileNames.add (VgetWebPageFileName (name));
            continue;
        }
        // Five characters are the length of ".html".
        const auto base = VgetWebPageFileName (name).dropLastCharacters (5);
        auto candidate = base;
        // The suffix is put on the base and not on the last candidate, so a third "Hall" becomes
        // "Hall_3" and not "Hall_2_3".
        for (int suffix = 2; taken.count (candidate.toLowerCase()) != 0; ++suffix)
            candidate = base + "_" + juce::String (suffix);
        // Numbered names are reserved too: a later page really called "Hall_2" becomes "Hall_2_2".
        taken.insert (candidate.toLowerCase());
        fileNames.add (candidate + ".html");
    }
    return fileNames;
}

namespace
{
/** The web pages of the site a page belongs to, in page order (just the page when
    it stands alone). */
juce::Array<const VControlPanelWebContainer*> webSitePages (const VControlPanelWebContainer& page)
{
    juce::Array<const VControlPanelWebContainer*> pages;
    auto* site = dynamic_cast<const VBaseContainer*> (page.VgetParent());
    if (site == nullptr)
    {
        pages.add (&page);
        return pages;
    }
    // Children of other kinds are left out, so an index into this list is not a child index of the
    // site.
    for (int i = 0; i < site->VgetChildCount(); ++i)
        if (auto* sibling = dynamic_cast<const VControlPanelWebContainer*> (site->VgetChild (i)))
            pages.add (sibling);
    return pages;
}

juce::StringArray webSitePageNames (const juce::Array<const VControlPanelWebContainer*>& pages)
{
    juce::StringArray names;
    for (auto* page : pages)
        names.add (page->VgetName());
    return names;
}
} // namespace

juce::String VControlPanelWebContainer::VfindWebPageFileName (const VBaseObject* onSite, const juce::String& pageName)
{
    const VControlPanelWebContainer* page = nullptr;
    // The search starts with the object itself, so a page passed in is its own starting point.
    for (auto* object = onSite; object != nullptr && page == nullptr; object = object->VgetParent())
        page = dynamic_cast<const VControlPanelWebContainer*> (object);
    if (page == nullptr || pageName.isEmpty())
        return VgetWebPageFileName (pageName);
    const auto pages = webSitePages (*page);
    const auto names = webSitePageNames (pages);
    // The lookup is case-sensitive, although the numbering of file names ignores case.
    const int index = names.indexOf (pageName);
    return index >= 0 ? VgetUniqueWebPageFileNames (names)[index] : VgetWebPageFileName (pageName);
}

bool VControlPanelWebContainer::VgenerateWebPageFiles (VWebPageMap& pageMap, int32_t& pageIndex)
{
    return VgenerateContainerWebFiles (pageMap, pageIndex);
}

juce::String VControlPanelWebContainer::VgetPageFileName() const
{
    // Unique among the site's pages: two pages never write one file.
    const auto pages = webSitePages (*this);
    // Searches by pointer, not by name, so the second of two pages called "Hall" finds its own
    // "Hall_2.html".
    const int index = pages.indexOf (this);
    return index >= 0 ? VgetUniqueWebPageFileNames (webSitePageNames (pages))[index] : VgetWebPageFileName (VgetName());
}

bool VControlPanelWebContainer::VgenerateContainerWebFiles (VWebPageMap& pageMap, int32_t& pageIndex)
{
    if (VgetName().isEmpty())
    {
        VUtility::VlogMessageString (1, juce::String (webPageWriter) + "Web page name is null or empty string. Web Panel NOT saved!");
        return false;
    }

    // A copy, so the caller's index stays untouched until the export has succeeded.
    const int32_t pageNumber = pageIndex;
    const auto webFolder = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("web");
    // The name comes from the user and may start with "~", hence fileInFolder; the script's name
    // is fixed and can use getChildFile.
    const auto pageFile = fileInFolder (webFolder, VgetPageFileName());
    const auto listFile = webFolder.getChildFile ("javascript").getChildFile ("VObjectList_" + juce::String (pageNumber) + ".js");

    std::unique_ptr<juce::FileOutputStream> page, list;
    try
    {
        // Both files are opened before anything is written to either.
        page = openWebFile (pageFile);
        list = openWebFile (listFile);
        if (page == nullptr || list == nullptr)
        {
            VUtility::VlogMessageString (1, juce::String (webPageWriter) + "Cannot create web files. Web Panel NOT saved!");
            return false;
        }

        // Page names are typed by the user: HTML text in the title and the header.
        const auto shownName = VUtility::VescapeXMLString (VgetName());
        juce::String head;
        head << "<!DOCTYPE html>\n"
             << "<html lang=\"en\">\n"
             << "<head>\n"
             << "<meta charset=\"utf-8\" name=\"viewport\" content=\"width=device-width; initial-scale=1.0; maximum-scale=1.0;\">\n"
             << "<title>" << VUtility::VescapeXMLString (VUtility::VgetEditionName()) << " Web Control - " << shownName << "</title>\n";
        for (const auto* sheet : pageStyleSheets)
            head << "<link rel=\"stylesheet\" href=\"styles/" << sheet << ".css\" type=\"text/css\" />\n";
        // The object list script must be loaded in the head, as it defines the VscreenInit that
        // the body calls on load.
        head << scriptLine ("VBaseCore.js") << scriptLine (listFile.getFileName());
        for (const auto* script : pageScripts)
            head << scriptLine (juce::String (script) + ".js");
        head << "</head>\n"
             << "<body bgcolor=\"black\" onload=\"VscreenInit()\">\n"
             << "<div class=\"VPageHeader\">\n"
             << "Page - " << shownName << "\n"
             << "</div>\n"
             << "<input class=\"VHomeButton\" type=\"button\" value=\"Home\" onClick=\"window.location='index.html'\">\n"
             << "<div>\n";
        VUtility::VwriteToStream (*page, head);

        // VscreenInit is left open here: what the items write to the list lands inside its body,
        // and the closing brace follows after the loop.
        juce::String listHead;
        listHead << "var G_pageIndex = " << pageNumber << ";\n"
                 << "var G_objectList = new Array(" << VgetChildCount() << ");\n"
                 << "function VscreenInit()\n"
                 << "{\n";
        VUtility::VwriteToStream (*list, listHead);

        VnormalizeDisplayOrder();
        int32_t objectCount = 0;
        int order = 0;
        while (auto* child = VgetNextChildByOrder (order))
        {
            auto* item = dynamic_cast<VSizableComponent*> (child);
            if (item == nullptr)
                continue;
            // The item says why it refused; the page adds no line of its own.
            int32_t number = pageNumber;
            // Each item gets a fresh copy of the page number but the same object counter, so
            // counting runs on across the page. A refusal leaves both files as far as they were
            // written.
            if (! item->VgenerateWebFiles (page.get(), list.get(), &pageMap, &number, &objectCount))
                return false;
        }

        VUtility::VwriteToStream (*list, "VobjectListInit();\n}\n");

        juce::String tail;
        // The hint depends on the counter, not on the number of children: a page whose items count
        // no object still shows it.
        if (objectCount < 1)
            tail << "<div class=\"VMessage\">\n"
                 << "<p>No control object defined!</p></div>\n"
                 << "<div class=\"VMessage\">\n"
                 << "<p>Please use \"" << VUtility::VescapeXMLString (applicationTitleForPages()) << "\" to setup web control page</p></div>\n";
        tail << "</div>\n"
             << "</body>\n"
             << "</html>\n";
        VUtility::VwriteToStream (*page, tail);
    }
    catch (const std::exception&)
    {
        VUtility::VlogMessageString (1, juce::String (webPageWriter) + "Exception detected");
        return false;
    }

    // With an index of 3 the script was VObjectList_3.js and the next page gets 4; after a failure
    // 3 is used again.
    ++pageIndex;
    return true;
}
