/*
 * Turns the web pages, schedule and control points of a site manager into configuration files,
 * then hands the list of those files to the physical device. The compile functions build their own
 * texts in memory and put them in place at the end, while each page writes its page files itself.
 * The push generates nothing: it records source paths and target names, so the compile has to run
 * first. Both halves walk the same children in the same order, and the script numbers in the push
 * depend on that.
 */
#include "model/devices/boreline/VBorelineSMDevice.h"

#include "core/VAppDataFolder.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VWebPanelFiles.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/connectivity/VSizableComponent.h"
#include "model/connectivity/VSizableComponentWebPageMap.h"
#include "model/devices/frame/VControlPanelPage.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"
#include "model/devices/frame/VProjectWebServerContainer.h"
#include "model/devices/boreline/VSiteMasterPhysicalFace.h"
#include "model/devices/boreline/VSiteMasterProject.h"
#include "model/devices/boreline/VSiteMasterScheduler.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"

#include <functional>

namespace
{
constexpr const char* siteMasterConfigFolder = "../conf";
constexpr const char* siteMasterFileError = "\nError generating config file.";

juce::File siteMasterDataFolder()
{
    return VSystemSettings::get().VgetApplicationDataFolder();
}

/** A file directly inside a folder: `File::getChildFile` would read a name that
    starts with "~" as a home folder, or one holding a separator as a sub-folder. */
juce::File siteMasterFileIn (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

/** Whether a file can be put in place: its folder exists (made when missing) and
    the name is not taken by a folder. */
bool siteMasterCanWrite (const juce::File& target)
{
    // The order keeps the side effect last: a folder is made only for a usable name.
    // createDirectory also succeeds when the folder is already there and makes missing parents, so
    // a first compile can start without a web folder.
    return target.getFullPathName().isNotEmpty() && ! target.isDirectory() && target.getParentDirectory().createDirectory();
}

juce::String siteMasterPageName (VBaseObject* page)
{
    // An object without a name gives an empty text, so its button is still written, with an empty
    // label.
    auto* named = dynamic_cast<VNamedComponent*> (page);
    return named != nullptr ? named->VgetName() : juce::String();
}

/** The home page up to its button list. */
juce::String siteMasterIndexHead()
{
    // Escaped once here because it goes into both the title and the header text. The button list's
    // div opened below stays open; VgenericCompileWebPanels closes it after the last button.
    const auto brand = VUtility::VescapeXMLString (VUtility::VgetEditionName());
    juce::String text;
    text << "<!DOCTYPE html>\n<html lang=\"en\">\n"
         << "<head>\n<meta charset=\"utf-8\" name=\"viewport\" content=\"width=device-width; initial-scale=1.0; maximum-scale=1.0;\">\n"
         << "<title>" << brand << " Web Control Home</title>\n"
         << "<link rel=\"stylesheet\" href=\"styles/VHome.css\" />\n"
         << "</head>\n<body bgcolor=\"black\">\n"
         << "<div class=\"VHeader\">\n<p>" << brand << " Web Control Home</p></div>\n"
         << "<div class=\"VButtonList\" align=\"center\">\n";
    return text;
}

/** A page's button on the home page. The name is shown as HTML text; the link
    carries the file name percent-encoded, so no quote can end the JavaScript string
    or the attribute. */
juce::String siteMasterPageButton (const juce::String& pageName, const juce::String& fileName)
{
    // The two texts need different encodings. A page named "A & B" with the file "a b.html" gets
    // the label "A &amp; B" and the link "PAGE=a%20b.html".
    return "<div><input class=\"VPageButton\" type=\"button\" value=\"" + VUtility::VescapeXMLString (pageName)
         + "\" onClick=\"window.location='cgi/VLogin.php?PAGE=" + VBorelineSMDevice::VencodePageLink (fileName)
         + "'\"></div>\n";
}

/** The server scripts read the password list as XML: both texts are escaped for it. */
juce::String siteMasterPasswordEntry (const juce::String& fileName, const juce::String& password)
{
    // The entry is keyed by the file name and not by the name shown on the button, because the
    // home page's link passes the file name as PAGE.
    return "<PAGE>\n  <PAGE_NAME>" + VUtility::VescapeXMLString (fileName) + "</PAGE_NAME>\n  <PASSWORD>"
         + VUtility::VescapeXMLString (password) + "</PASSWORD>\n</PAGE>\n";
}

/** The `DSP` entries of one page's items, in display order. */
bool siteMasterWriteServerEntries (VBaseObject* page, juce::OutputStream& stream, VWebPageMap& pageMap)
{
    auto* container = dynamic_cast<VBaseContainer*> (page);
    // A page that is no container has no items to write, which counts as success.
    if (container == nullptr)
        return true;
    container->VnormalizeDisplayOrder();
    int order = 0;
    // The loop body never changes the order value; the call takes the current position and moves
    // it on. Children that are no sizable component are passed over, while one item that refuses
    // ends the whole export.
    while (auto* child = container->VgetNextChildByOrder (order))
        if (auto* item = dynamic_cast<VSizableComponent*> (child))
            if (! item->VgenerateWebServerConfig (stream, &pageMap, nullptr))
                return false;
    return true;
}

/** Writes a text through a temporary file beside the target. */
bool siteMasterWriteText (const juce::File& target, const juce::String& text,
                          VUtility::VFileAccess access = VUtility::VFileAccess::shared)
{
    return VUtility::VwriteFileThroughTemp (target, [&text] (juce::OutputStream& out) { return VUtility::VwriteToStream (out, text); },
                                            access);
}

/** A configuration file of the data folder: the declaration and `<PELORA>` around the
    list element that holds what `lines` writes. A refusal of `lines` is a file error
    of the caller's message (attention 2); the other failures log the caller's lines. */
bool siteMasterWriteConfig (const char* fileName, const char* listTag, const char* cannotCreateLine,
                            const char* failedLine, const std::function<bool (juce::OutputStream&)>& lines,
                            int32_t& attention, juce::String& message)
{
    // The file name is a fixed one given by the callers here, so getChildFile cannot misread it as
    // a home folder or a sub-folder.
    const auto target = siteMasterDataFolder().getChildFile (fileName);
    if (! siteMasterCanWrite (target))
    {
        VUtility::VlogMessage (1, cannotCreateLine);
        return false;
    }

    try
    {
        // The whole document is built in memory before the target is touched. If the lines are
        // refused halfway, the partial text is dropped and the file of an earlier compile stays in
        // place.
        juce::MemoryOutputStream text;
        text << VUtility::xmlDeclaration << "\n<PELORA>\n<" << listTag << ">\n";
        if (! lines (text))
        {
            message << siteMasterFileError;
            attention = 2;
            return false;
        }
        text << "</" << listTag << ">\n</PELORA>";
        if (! siteMasterWriteText (target, text.toString()))
        {
            VUtility::VlogMessage (1, cannotCreateLine);
            return false;
        }
    }
    catch (...)
    {
        // An exception from the line writer ends up here too, so callers see a plain false.
        // Message and attention are left alone on this path, unlike on a refusal.
        VUtility::VlogMessage (1, failedLine);
        return false;
    }
    return true;
}
} // namespace

//==============================================================================
void VBorelineSMDevice::VrenewWebLists (uint64_t deviceID, VBorelineWebFileListConfig::Ptr& files,
                                        VBorelinePanelImageConfig::Ptr& images)
{
    // The caller's pointer now refers to another object. A raw pointer taken earlier from
    // VgetWebFileList or VgetPanelImageList may be dead after this, unless another reference still
    // holds the old list.
    files = new VBorelineWebFileListConfig();
    files->VsetDeviceID (deviceID);
    files->VclearFileList();
    images = new VBorelinePanelImageConfig();
    images->VsetDeviceID (deviceID);
    images->VclearPanelImages();
}

juce::File VBorelineSMDevice::VgetWebFolder()
{
    // Only names the folder; it is made by siteMasterCanWrite when a file is about to go into it.
    return siteMasterDataFolder().getChildFile ("web");
}

juce::File VBorelineSMDevice::VgetWebScriptFolder()
{
    return VgetWebFolder().getChildFile ("javascript");
}

juce::String VBorelineSMDevice::VencodePageLink (const juce::String& fileName)
{
    static const char* const hexDigits = "0123456789ABCDEF";
    juce::String encoded;
    // Works on the UTF-8 bytes and not on characters, so one character can give several escapes:
    // "Büro 1.html" becomes "B%C3%BCro%201.html". The pointer reads the string's own buffer, which
    // stays valid because the name is not changed here.
    for (auto* byte = fileName.toRawUTF8(); *byte != 0; ++byte)
    {
        // The cast matters for bytes above 127: where char is signed they would be negative, and
        // the shift below would index outside the digit table. As unsigned, 0xC3 gives the digits
        // 12 and 3, written "C3".
        const auto c = (unsigned char) *byte;
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                                || c == '-' || c == '.' || c == '_' || c == '~';
        // The percent sign is not in the unreserved set, so a literal one becomes "%25" and cannot
        // be taken for the start of an escape.
        if (unreserved)
            encoded << (char) c;
        else
            encoded << '%' << hexDigits[c >> 4] << hexDigits[c & 0xF];
    }
    return encoded;
}

//==============================================================================
bool VBorelineSMDevice::VgenericCollectWebPanelImages (const juce::Array<VBaseObject*>& webServerChildren,
                                                       VBorelinePanelImageConfig& images, int32_t& attention,
                                                       juce::String& message)
{
    // Children that are no web page are skipped. When a page refuses, the pictures of the pages
    // before it stay in the list.
    for (auto* child : webServerChildren)
        if (auto* page = VProjectWebServerContainer::VasWebPage (child))
            if (! page->VcollectPanelImages (images, attention, message))
                return false;
    return true;
}

bool VBorelineSMDevice::VgenericCompileWebPanels (VDeviceMaps& maps, VSiteMasterProject* project,
                                                  const juce::Array<VBaseObject*>& webServerChildren, int32_t& attention,
                                                  juce::String& message)
{
    const auto webFolder = VgetWebFolder();
    const auto indexFile = webFolder.getChildFile ("index.html");
    const auto serverFile = webFolder.getChildFile ("webserver.conf");
    const auto passwordFile = webFolder.getChildFile ("password.conf");
    const auto cannotCreate = [] { VUtility::VlogMessage (1, "VBorelineSMDevice::VgenericCompileWebPanels: Cannot create web files. Web Panel NOT saved!"); };
    // All three targets are tested before the first page writes anything, so a blocked target
    // stops the export while the old files are still complete.
    if (! siteMasterCanWrite (indexFile) || ! siteMasterCanWrite (serverFile) || ! siteMasterCanWrite (passwordFile))
    {
        cannotCreate();
        return false;
    }

    try
    {
        // Every page map entry lives for this export only; it goes on every path.
        VWebPageMap pageMap;
        // The map and the counter run through all pages. The first loop passes the map to the page
        // generators, the second to the server entries of the items, so the two loops cannot be
        // merged or swapped without changing what the entries find in it.
        int32_t pageCounter = 0;
        juce::String passwords ("<PELORA>\n");
        juce::String index (siteMasterIndexHead());
        const auto pageFailed = [&]
        {
            message << "\nError compiling web control page.";
            attention = 2;
            return false;
        };

        for (auto* child : webServerChildren)
        {
            auto* page = VProjectWebServerContainer::VasWebPage (child);
            if (page == nullptr)
                continue;
            // The controls are bound to the maps of this compile before the page files are
            // generated from them.
            if (! page->VupdateControlComponents (maps, attention, message))
                return pageFailed();
            // Page files are written as the loop goes, but the index, password and server texts
            // are still in memory. If the second page fails, the first page's new files are in
            // place beside the old home page.
            if (! page->VgenerateWebPageFiles (pageMap, pageCounter))
                return pageFailed();
            const auto fileName = page->VgetPageFileName();
            index << siteMasterPageButton (siteMasterPageName (child), fileName);
            const auto password = page->VgetPagePassword();
            // A page without a password gets no entry in the list at all, not an entry with an
            // empty one.
            if (password.isNotEmpty())
                passwords << siteMasterPasswordEntry (fileName, password);
        }

        if (webServerChildren.isEmpty())
            index << "<div class=\"VMessage\">\n<p>No control page defined!</p></div>\n"
                  << "<div class=\"VMessage\">\n<p>Please use \"" << VUtility::VescapeXMLString (VAppDataFolder::productFolderName)
                  << "\" to setup web control page</p></div>\n";
        // The first closing tag ends the button list that siteMasterIndexHead opened.
        index << "</div>\n</body>\n" << "</html>\n";
        passwords << "</PELORA>";

        juce::MemoryOutputStream server;
        server << VUtility::xmlDeclaration << "\n<PELORA>\n<DSP_DATA>\n";
        for (auto* child : webServerChildren)
        {
            if (VProjectWebServerContainer::VasWebPage (child) == nullptr)
                continue;
            if (! siteMasterWriteServerEntries (child, server, pageMap))
            {
                // Nothing of the three collected texts has been written yet, so a refusal here
                // leaves the previous home page, server file and password list in place.
                message << siteMasterFileError;
                attention = 2;
                return false;
            }
        }
        server << "</DSP_DATA>\n</PELORA>";

        // The page passwords stay the owner's: the list is sent to the unit, never shown.
        if (! siteMasterWriteText (indexFile, index) || ! siteMasterWriteText (serverFile, server.toString())
            || ! siteMasterWriteText (passwordFile, passwords, VUtility::VFileAccess::ownerOnly))
        {
            // The writes run in the order index, server entries, passwords and stop at the first
            // failure; files before it have already been replaced.
            cannotCreate();
            return false;
        }
    }
    catch (...)
    {
        VUtility::VlogMessage (1, "VBorelineSMDevice::VgenericCompileWebPanels: Cannot generate web files. Web Panel NOT saved!");
        return false;
    }

    // Tested only after the web files are in place, so a caller without a project gets false
    // although those files are new. VcompileDeviceDesign rules this case out beforehand.
    if (project == nullptr)
        return false;
    project->VgenerateProjectWebConfigFile();
    return true;
}

bool VBorelineSMDevice::VgenericCompileScheduler (const VSiteMasterScheduler& scheduler, int32_t& attention,
                                                  juce::String& message)
{
    // The lambda is called before siteMasterWriteConfig returns, so holding the scheduler by
    // reference is enough. A refusal from VwriteScheduleLines sets attention 2 and leaves the old
    // scheduler.conf.
    return siteMasterWriteConfig ("scheduler.conf", "SCHEDULE_LIST",
                                  "VBorelineSMDevice::VgenericCompileScheduler: Cannot create config files. Scheduler NOT saved!",
                                  "VBorelineSMDevice::VgenericCompileScheduler: Cannot schedule config files. Web Data NOT saved!",
                                  [&scheduler] (juce::OutputStream& text) { return scheduler.VwriteScheduleLines (text); },
                                  attention, message);
}

bool VBorelineSMDevice::VgenericCompile3rdPartyControl (const std::map<uint16_t, uint64_t>& deviceIDs,
                                                        const juce::Array<VBaseObject*>& thirdPartyChildren,
                                                        int32_t& attention, juce::String& message)
{
    const auto writeLines = [&] (juce::OutputStream& text)
    {
        for (auto* child : thirdPartyChildren)
        {
            auto* control = dynamic_cast<VProjectThirdPartyControlComponent*> (child);
            // The order is fixed: the type is checked before the pointer is used, and the control
            // point is bound before its line is written. One bad entry fails the whole table.
            if (control == nullptr || ! control->VbindDevice (deviceIDs) || ! control->VwriteTranslatorLine (text))
                return false;
        }
        // An empty list also succeeds, so removing the last control point still writes a file,
        // with an empty table in place of the old entries.
        return true;
    };
    return siteMasterWriteConfig ("translator.conf", "TRANSLATOR_TABLE",
                                  "VBorelineSMDevice::VgenericCompile3rdPartyControl: Cannot create config files. translation XML NOT saved!",
                                  "VBorelineSMDevice::VgenericCompileScheduler: Cannot translation config files. Web Data NOT saved!",
                                  writeLines, attention, message);
}

bool VBorelineSMDevice::VgenericPushWebServerToPhysicalDevice (const juce::String& deviceName, VPhysicalDeviceFace* physical,
                                                               const juce::Array<VBaseObject*>& webServerChildren,
                                                               VBorelineWebFileListConfig* webFiles,
                                                               VBorelinePanelImageConfig* images,
                                                               juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                                                               juce::String& message)
{
    const auto dataFolder = siteMasterDataFolder();
    const auto webFolder = VgetWebFolder();
    const auto scriptFolder = VgetWebScriptFolder();

    auto* siteManager = dynamic_cast<VSiteMasterPhysicalFace*> (physical);
    // The parameter is the general device face, so a null device and one of another kind are both
    // turned away here, before the file list is changed.
    if (siteManager == nullptr)
    {
        message << VUtility::VgetMessageText (12) << deviceName << VUtility::VgetMessageText (15) << "\n";
        return false;
    }
    // The case of a device that was never compiled; it returns false without adding a message.
    if (webFiles == nullptr)
        return false;

    const auto configPath = [] (const char* name) { return juce::String (siteMasterConfigFolder) + "/" + name; };
    // Each entry pairs a full local path with the target name on the unit. configPath turns
    // "project.conf" into "../conf/project.conf", while index.html is listed without that folder.
    // The local file is not opened or checked here.
    webFiles->VaddConfigFile (dataFolder.getChildFile ("project.conf").getFullPathName(), configPath ("project.conf"));
    webFiles->VaddConfigFile (webFolder.getChildFile ("webserver.conf").getFullPathName(), configPath ("webserver.conf"));
    webFiles->VaddConfigFile (dataFolder.getChildFile ("translator.conf").getFullPathName(), configPath ("translator.conf"));
    webFiles->VaddConfigFile (dataFolder.getChildFile ("scheduler.conf").getFullPathName(), configPath ("scheduler.conf"));
    webFiles->VaddConfigFile (webFolder.getChildFile ("index.html").getFullPathName(), "index.html");
    webFiles->VaddConfigFile (webFolder.getChildFile ("password.conf").getFullPathName(), configPath ("password.conf"));

    // The built-in files are listed by bare name instead of a local path, with the target made
    // from their folder and the same name.
    for (const auto& file : VUtility::VgetWebPanelFiles())
        webFiles->VaddWebFile (file.fileName, juce::String (file.folder) + "/" + file.fileName);

    int pageNumber = 0;
    for (auto* child : webServerChildren)
    {
        auto* page = VProjectWebServerContainer::VasWebPage (child);
        if (page == nullptr)
            continue;
        const auto fileName = page->VgetPageFileName();
        // The number advances only for web pages. With the children page, other object, page, the
        // scripts are VObjectList_0.js and VObjectList_1.js, and this count has to agree with the
        // names the page generator used.
        const auto scriptName = "VObjectList_" + juce::String (pageNumber++) + ".js";
        webFiles->VaddConfigFile (siteMasterFileIn (webFolder, fileName).getFullPathName(), fileName);
        webFiles->VaddConfigFile (siteMasterFileIn (scriptFolder, scriptName).getFullPathName(), "javascript/" + scriptName);
    }

    // Added before the load is tried, so the device is in the caller's list even when the load is
    // refused.
    loadingDevices.add (physical);

    // The upload needs an image list object, also when the device has none yet.
    VBorelinePanelImageConfig::Ptr imageList (images != nullptr ? images : new VBorelinePanelImageConfig());
    // Each var takes a reference of its own, so an upload that keeps them can outlive this call
    // and the caller's pointers. The file list comes in as a raw pointer, so the caller must hold
    // a reference to it; otherwise the last var to go would delete it.
    if (siteManager->VloadWebServerFiles (juce::var (webFiles), juce::var (imageList.get()), deviceName))
        return true;

    message << VUtility::VgetMessageText (75) << deviceName << "\n";
    return false;
}
