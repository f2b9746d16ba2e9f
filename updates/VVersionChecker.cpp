/*
 * Runs one pass that compares the version texts of a downloaded XML file with those held locally
 * and fetches the lists whose versions differ. The thread enters through VcheckOnce, which logs
 * what checkPass throws. Inside the pass, `download` accepts bytes that contain an expected marker
 * and storeList writes them to the data folder. Without a readable version file the pass stops,
 * while a list that cannot be fetched is logged and the next one is tried.
 */
#include "updates/VVersionChecker.h"

#include "core/VAppDataFolder.h"
#include "core/VChecksum.h"
#include "core/VDSPDesignInfo.h"
#include "core/VDeviceFirmwareInfo.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "texts/VEditionTable.h"

namespace VUtility
{
VVersionFileInfo VreadVersionFile (const juce::XmlElement& root)
{
    VVersionFileInfo info;
    info.softwareVersion = root.getStringAttribute ("CONSOLE_SOFTWARE_VERSION");
    info.firmwareFileVersion = root.getStringAttribute ("FIRMWARE_FILE_VERSION");
    info.designTemplateVersion = root.getStringAttribute ("DESIGN_TEMPLATE_VERSION");
    info.luaDriverListVersion = root.getStringAttribute ("LUA_DRIVER_LIST_VERSION");
    info.helpFileVersion = root.getStringAttribute ("HELP_FILE_VERSION");
    info.softwareUrl = root.getStringAttribute ("WIN_SOFTWARE_URL");

    // The texts are joined in document order with nothing between them: notes "A" and "B" give
    // "AB".
    for (auto* note : root.getChildWithTagNameIterator ("NOTE"))
        info.releaseNote << note->getStringAttribute ("TEXT");
    return info;
}

bool VreadVersionFile (const juce::MemoryBlock& bytes, VVersionFileInfo& info)
{
    auto root = VparseXml (bytes);
    if (root == nullptr)
        return false;
    // Assigned after the parse succeeded, so `info` keeps its old content on failure.
    info = VreadVersionFile (*root);
    return true;
}
} // namespace VUtility

namespace
{
juce::File dataFile (const char* name)
{
    return VAppDataFolder::VgetDataFolder().getChildFile (name);
}

/** Writes the list through a temporary file and a rename; the old copy stays when
    anything fails. */
bool storeList (const char* name, const juce::MemoryBlock& data)
{
    const auto target = dataFile (name);
    if (! target.getParentDirectory().createDirectory())
        return false;
    return VUtility::VwriteDataToFile (target, data.getData(), data.getSize());
}

void logError (const char* what)
{
    VUtility::VlogMessageString (1, juce::String ("VVersionChecker::run: Cannot obtain ") + what
                                        + " XML file form web site. Skipping check!");
}
} // namespace

VVersionChecker::VVersionChecker (juce::String base, int timeout)
    : juce::Thread ("Version Checker Thread"),
      baseUrl (base.isNotEmpty() ? base : VUtility::VgetDownloadServer()),
      timeoutMs (timeout)
{
}

VVersionChecker::~VVersionChecker()
{
    waitForThreadToExit (-1);
}

VVersionChecker& VVersionChecker::VgetInstance()
{
    // Built on the first call and destroyed at program exit, where the destructor waits for a pass
    // still running.
    static VVersionChecker instance;
    return instance;
}

void VVersionChecker::run()
{
    VcheckOnce();
}

bool VVersionChecker::download (const juce::String& path, const char* marker, juce::MemoryBlock& data) const
{
    if (path.isEmpty())
        return false;
    if (! VUtility::VdownloadResource (VUtility::VresolveDownloadUrl (baseUrl, path), data, timeoutMs))
        return false;
    // A 2xx answer may still be some other page, so the text must contain the marker. Where the
    // marker is a closing tag, it also shows that the document reached its end.
    return data.toString().contains (marker);
}

void VVersionChecker::VcheckOnce()
{
    try
    {
        checkPass();
    }
    catch (...)
    {
        VUtility::VlogMessage (1, "VVersionChecker::run: *** Error detected in background version check!!!");
    }
}

bool VVersionChecker::checkPass()
{
    // 1. The version file of the running edition.
    juce::MemoryBlock versionData;
    if (! download (VUtility::VgetVersionFilePath(), "</MARWEN_CONSOLE_VERSION>", versionData))
    {
        logError ("software version");
        return false;
    }

    // 2. A copy equal to the local one is not written again; its attributes are read
    //    from the local file.
    const auto localFile = dataFile (versionFileName);
    // The digest stays empty for a missing or zero-length file, which sends the pass into the
    // branch that uses the downloaded bytes.
    const auto localDigest = localFile.getSize() > 0 ? VUtility::VgetFileMD5HexString (localFile) : juce::String();
    std::unique_ptr<juce::XmlElement> root;
    if (localDigest.isEmpty() || localDigest != VUtility::VgetMD5HexString (versionData))
    {
        // Parsed before it is stored, so bytes that are not XML do not replace the local copy. The
        // pass goes on with this parsed document even when storing fails.
        root = VUtility::VparseXml (versionData);
        if (root == nullptr)
            return false;
        storeList (versionFileName, versionData);
    }
    else
    {
        // The file may have gone since its digest was taken.
        if (! localFile.existsAsFile())
            return false;
        root = VUtility::VparseXmlFile (localFile);
        if (root == nullptr)
            return false;
    }

    // 3., 4.
    const auto info = VUtility::VreadVersionFile (*root);
    const bool newSoftware = info.softwareVersion != runningSoftwareVersion;
    bool newFirmwareList = false;

    // 5. The firmware list.
    const auto heldFirmware = VDeviceFirmwareInfo::VgetVersion();
    // An empty held version leads to a fetch even when the version file names none either, a case
    // the comparison alone would treat as equal.
    if (heldFirmware.isEmpty() || heldFirmware != info.firmwareFileVersion)
    {
        // Set before the download, so listeners hear of a differing version even when the list
        // itself could not be fetched.
        newFirmwareList = true;
        juce::MemoryBlock data;
        if (download (VUtility::firmwareListPath, "</FIRMWARE_LIST>", data))
        {
            storeList (firmwareListName, data);
            // Comes after the store because the call is handed no bytes.
            VDeviceFirmwareInfo::VloadFirmwareListFromFile();
        }
        else
        {
            logError ("firmware detail version");
        }
    }

    // 6. The design-template list.
    const auto heldDesigns = VDSPDesignInfo::VgetVersion();
    if (heldDesigns.isEmpty() || heldDesigns != info.designTemplateVersion)
    {
        juce::MemoryBlock data;
        if (download (VUtility::designListPath, "DESIGN_LIST", data))
        {
            storeList (designListName, data);
            VDSPDesignInfo::VloadDesignListFromFile();
        }
        else
        {
            logError ("template detail version");
        }
    }

    // 7. The official Lua driver list; its owner reloads it when told.
    const auto heldLua = VSystemSettings::get().luaOfficialDriverVersion;
    // This pass does not change the held version. Until it is updated elsewhere, each further pass
    // fetches the list again.
    if (heldLua.isEmpty() || heldLua != info.luaDriverListVersion)
    {
        juce::MemoryBlock data;
        if (download (VUtility::luaDriverListPath, "LUA_DRIVER_LIST", data))
        {
            // The parse supplies the note and holds back bytes that are not XML; what gets stored
            // is the download unchanged.
            if (auto list = VUtility::VparseXml (data))
            {
                const auto note = list->getStringAttribute ("LUA_DRIVER_NOTE");
                // Listeners receive the note but not the list, so they are told once the new file
                // is in place, and not at all when storing failed.
                if (storeList (luaDriverListName, data))
                    listeners.VcallNewestFirst ([&] (VVersionCheckerListener& l) { l.VluaDriverListUpdatedHandler (note); });
            }
        }
        else
        {
            logError ("Lua Driver detail version");
        }
    }

    // 8. A changed help file version alone is not reported.
    if (newSoftware || newFirmwareList)
        listeners.VcallNewestFirst ([&] (VVersionCheckerListener& l) {
            l.VnewVersionDetectedHandler (newSoftware, newFirmwareList, info.softwareVersion, info.helpFileVersion,
                                          info.softwareUrl, info.releaseNote);
        });
    // True means that the version file was read and the pass reached its end, not that each list
    // arrived.
    return true;
}
