/*
 * Keeps the application's settings in one process-wide object, made with its defaults on first use
 * and stored as XML in the data folder. VprepareApplicationFolders drives the start: it sets the
 * folder, creates what is missing, loads the file over the defaults when the folder already
 * existed, and then passes the language and look on. A stored setting appears in applyDefaults,
 * readSettingsElement and buildSettingsElement, and the attribute names of the last two must
 * match. Locks guard the folder, the interface list and the access code, while the object's
 * pointer and the flags read through load() are atomic.
 */
#include "core/VSystemSettings.h"

#include "core/VAppDataFolder.h"
#include "core/VDSPDesignInfo.h"
#include "core/VDeviceFirmwareInfo.h"
#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "core/VNetworkInterfaces.h"
#include "core/VNumberText.h"
#include "core/VVarConversion.h"
#include "texts/VVersion.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "texts/VTextTables.h"

#include <cstdio>
#include <limits>
#include <mutex>
#include <vector>

namespace
{
/** The settings object, published once made and its defaults applied: every log line
    reads it from whatever thread logs, so a read takes no lock. */
std::atomic<VSystemSettings*>& publishedSettings()
{
    // Null means that no object exists yet, which is what sends get() on to make one.
    static std::atomic<VSystemSettings*> instance { nullptr };
    return instance;
}

/** Guards the making (and the tests' reset) of the settings object. */
std::mutex& settingsMakingLock()
{
    static std::mutex lock;
    return lock;
}

const char* const settingsFileName = "Settings.xml";
const char* const settingsElement = "SYSTEM_SETTINGS";
constexpr int settingsXmlType = 4;

juce::String flagText (bool on)
{
    return on ? "TRUE" : "FALSE";
}

/** A missing attribute keeps the value. */
void readFlag (const juce::XmlElement& e, const char* name, bool& value)
{
    value = VUtility::VreadFlagAttribute (e, name, value);
}

// Counts of seconds or ticks are kept within an hour; a larger value from a hand-edited
// file would only overflow the countdowns that add to it.
constexpr int maxSeconds = 3600;
constexpr int maxSimplifyCount = 10000;

/** A whole decimal number (blanks around it allowed), clamped into [low, high]. A value
    that is not a number keeps the current one (with a log line); a missing attribute
    keeps it silently. */
void readInt (const juce::XmlElement& e, const juce::String& name, int& value,
              int low = std::numeric_limits<int>::min(), int high = std::numeric_limits<int>::max())
{
    if (! e.hasAttribute (name))
        return;

    const auto text = e.getStringAttribute (name).trim();
    // One leading sign is set aside for the digit test: "-12" passes, while "+-5", "1.5" and a
    // lone "-" keep the current value.
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
    {
        VUtility::VlogMessageString (2, "VSystemSettings::VloadSettings: " + name + " is not a number: \"" + text
                                            + "\". Keeping " + juce::String (value) + ".");
        return;
    }

    // The parse saturates and the limits are applied in 64 bits before the cast, so 99999999999
    // with a limit of 3600 gives 3600 and not a wrapped number.
    const auto number = VUtility::VparseDecimalInteger (text, VUtility::VDecimalOverflow::saturate);
    value = (int) juce::jlimit ((int64_t) low, (int64_t) high, number);
}

void readText (const juce::XmlElement& e, const juce::String& name, juce::String& value)
{
    // An attribute that is present but empty clears the value; only a missing one keeps it.
    if (e.hasAttribute (name))
        value = e.getStringAttribute (name);
}

// Collects attributes in the order they are added, each on a line of its own. Callers pass raw
// text, since add does the escaping.
class AttributeWriter
{
public:
    void add (const juce::String& name, const juce::String& value)
    {
        text << "\n    " << name << "=\"" << VUtility::VescapeXMLString (value) << "\"";
    }
    void add (const juce::String& name, int value)       { add (name, juce::String (value)); }
    // Has a name of its own because a bool given to add would be taken as an int and written as 1
    // or 0.
    void addFlag (const juce::String& name, bool value)  { add (name, flagText (value)); }

    juce::String text;
};
} // namespace

//==============================================================================
VSystemSettings::VSystemSettings() = default;
VSystemSettings::~VSystemSettings() = default;

VSystemSettings& VSystemSettings::get()
{
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // defaults behind it.
    if (auto* settings = publishedSettings().load (std::memory_order_acquire))
        return *settings;

    // The first caller may be any thread (a worker's log line): the object is made and
    // its defaults applied once, and only then published to the others.
    const std::lock_guard<std::mutex> making (settingsMakingLock());
    // Looked up again because another thread may have made the object while this one waited. The
    // mutex already orders the two, so a relaxed load is enough.
    if (auto* settings = publishedSettings().load (std::memory_order_relaxed))
        return *settings;
    auto* settings = new VSystemSettings();
    // Runs with the making lock held and the pointer still null. Nothing called from here may come
    // back to get(), not even through a log line, as the mutex is not recursive.
    settings->VinitializeDefaults();
    publishedSettings().store (settings, std::memory_order_release);
    return *settings;
}

void VSystemSettings::VresetForTests()
{
    // A thread of the test that ends (a service a fixture stops only in its
    // destructor) may still log through the object being replaced: it stays alive,
    // unused, until the process ends.
    static std::vector<std::unique_ptr<VSystemSettings>> replaced;
    const std::lock_guard<std::mutex> making (settingsMakingLock());
    // Leaves null behind, so the next get() makes a new object with fresh defaults. References
    // taken earlier go on pointing to the old one. The lock also guards the list of replaced
    // objects.
    if (auto* previous = publishedSettings().exchange (nullptr, std::memory_order_acq_rel))
        replaced.emplace_back (previous);
}

// Empty until assigned. Being static and not a member, the hook outlasts VresetForTests.
std::function<void (VSystemSettings&)>& VSystemSettings::VlookAndFeelHook()
{
    static std::function<void (VSystemSettings&)> hook;
    return hook;
}

void VSystemSettings::VinitializeDefaults()
{
    // A second call must not run the defaults again, as they would wipe out settings loaded since.
    if (initialized)
        return;
    initialized = true;
    applyDefaults();
}

void VSystemSettings::applyDefaults()
{
    logToFile = false;
    logLevel = 1;
    luaHttpVerifyTLS = true;
    // Goes through the setter for its lock and its check. The default must itself pass
    // VisValidIP232AccessCode, or the old code would stay.
    VsetIP232AccessCode (defaultIP232AccessCode);

    language = 0;
    region = 1;
    superUser = false;
    factoryMode = false;
    supportMode = false;
    displayStartup = true;
    skipDante = false;
    logDspDebug = false;
    lastUsedIP.clear();
    lastUsedMAC.clear();
    offlineTolerance = 3;
    fullParamRead = true;
    dspPeriodicRead = 0;
    dsp3rdPartyPeriodicRead = 5;
    displayNewVersionMsg = true;
    lastDetectedSWVersion.clear();
    installedDrivers.clear();
    recentFiles.clear();
    consoleEditingSimplifyCount = 0;
    for (int i = 0; i < numLanguages; ++i)
    {
        lastDetectedHelpVersion[i].clear();
        selectedFont[i].clear();
        fontSizeLevel[i] = 1;
        currentHelpVersion[i].clear();
    }
    systemBorelineBrandTree.clear();
    systemBorelineTypeTree.clear();
    dspTree.clear();
    ctlTree.clear();
    controlTree.clear();

    versionText = VVersion::applicationVersion;
    productFolder = VAppDataFolder::productFolderName;
    applicationTitle.clear();
    productTitle.clear();
    luaOfficialDriverVersion.clear();
    helpAvailable = false;
    newHelpVersion.clear();
    lastUsedFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    offline = false;
    noNetworkInterface = false;
    advancedManagement = false;
    changed = false;
    settingsInitialized = false;

    const juce::ScopedLock sl (folderLock);
    applicationDataFolder = VAppDataFolder::VgetDataFolder();
}

//==============================================================================
juce::File VSystemSettings::VgetApplicationDataFolder() const
{
    // The caller gets a copy made under the lock, which stays whole when
    // VprepareApplicationFolders changes the folder meanwhile.
    const juce::ScopedLock sl (folderLock);
    return applicationDataFolder;
}

juce::File VSystemSettings::VgetSettingsFile() const
{
    // Built anew at each call, so that it follows the folder set last.
    return VgetApplicationDataFolder().getChildFile (settingsFileName);
}

// True means that the folder did not exist before, not that all went well: a folder that cannot be
// created is logged and the start goes on.
bool VSystemSettings::VprepareApplicationFolders (const juce::String& folderName, const juce::String& appTitle)
{
    productFolder = folderName;
    applicationTitle = appTitle;

    const auto folder = VAppDataFolder::VgetConfigRoot().getChildFile (folderName);
    {
        // Set before the work below, since VloadSettings finds its file through this folder. The
        // lock covers the assignment alone, so no disk work or logging happens under it.
        const juce::ScopedLock sl (folderLock);
        applicationDataFolder = folder;
    }

    // Must be read before the folder is created; afterwards it would be false on a first run too.
    const bool firstRun = ! folder.isDirectory();
    if (firstRun && ! folder.createDirectory())
        VUtility::VlogMessageString (1, "VSystemSettings::VprepareApplicationFolders: Cannot create folder " + folder.getFullPathName());

    // Checked at every start, so a subfolder deleted between runs is made again.
    for (auto* sub : { "FirmwareCache", "DSPDesignTemplate", "LuaDriverCache" })
    {
        auto child = folder.getChildFile (sub);
        if (! child.isDirectory() && ! child.createDirectory())
            VUtility::VlogMessageString (1, "VSystemSettings::VprepareApplicationFolders: Cannot create folder " + child.getFullPathName());
    }

    // A folder that was not there holds no settings file, so the defaults stand.
    if (! firstRun)
        VloadSettings();

    VfillLocalInterfaceAddresses();

    // Has to follow the load, which may have changed the language from its default.
    VUtility::VsetTextLanguage (language);

    VDSPDesignInfo::VloadDesignListFromFile();
    VDeviceFirmwareInfo::VloadFirmwareListFromFile();

    // Called last, so that the hook sees the loaded values and the chosen language.
    if (auto& hook = VlookAndFeelHook())
        hook (*this);

    return firstRun;
}

//==============================================================================
bool VSystemSettings::VloadSettings()
{
    // Every failure below returns before readSettingsElement runs, so no setting is left half
    // read: the values in memory stay as they were.
    const auto file = VgetSettingsFile();
    if (! file.existsAsFile())
    {
        VUtility::VlogMessage (2, "VSystemSettings::VloadSettings: Settings.xml not found. Using defaults.");
        return false;
    }

    auto root = VUtility::VparseXmlFile (file);
    if (root == nullptr)
    {
        VUtility::VlogMessage (1, "VSystemSettings::VloadSettings: Cannot parse Settings.xml. Using defaults.");
        return false;
    }

    // A root with another tag gives null just as a missing child does, and both end in the same
    // log line.
    auto* element = root->hasTagName ("PELORA") ? root->getChildByName (settingsElement) : nullptr;
    if (element == nullptr)
    {
        VUtility::VlogMessage (1, "VSystemSettings::VloadSettings: No SYSTEM_SETTINGS in Settings.xml. Using defaults.");
        return false;
    }

    readSettingsElement (*element);
    return true;
}

void VSystemSettings::readSettingsElement (const juce::XmlElement& e)
{
    readInt (e, "LANGUAGE", language);
    // An unknown language goes back to 0 instead of to the nearest valid one, so a large number
    // does not select the last language. The region below falls back to its default of 1 in the
    // same way.
    if (language < 0 || language >= numLanguages)
        language = 0;
    readInt (e, "REGION", region);
    if (region < 0 || region > 7)
        region = 1;
    readFlag (e, "SUPER_USER", superUser);
    readFlag (e, "FACTORY_MODE", factoryMode);
    readFlag (e, "SUPPORT_MODE", supportMode);
    readFlag (e, "DISPLAY_STARTUP", displayStartup);
    readFlag (e, "SKIP_DANTE", skipDante);
    // readFlag needs a plain bool to refer to, so the atomic is read into a local and stored back
    // afterwards. A missing attribute thus stores the same value again.
    bool toFile = logToFile.load();
    readFlag (e, "LOG_TO_FILE", toFile);
    logToFile = toFile;
    readFlag (e, "LOG_DSP_DEBUG", logDspDebug);
    readText (e, "LAST_USED_IP", lastUsedIP);
    readText (e, "LAST_USED_MAC", lastUsedMAC);
    // The attribute's spelling belongs to the file format and must stay the same as in
    // buildSettingsElement, or stored values would no longer be found.
    readInt (e, "OFFLINE_TORANCE", offlineTolerance, 0, maxSeconds);
    readFlag (e, "FULL_PARAM_READ", fullParamRead);
    // 0 or less turns the periodic reads off, so a negative value is read as 0.
    readInt (e, "DSP_PERIODIC_READ", dspPeriodicRead, 0, maxSeconds);
    // Set first, so that a file without the attribute gives 5 whatever value was in memory. The
    // other numbers keep their current value in that case.
    dsp3rdPartyPeriodicRead = 5;
    readInt (e, "DSP_3RD_PARTY_PERIODIC_READ", dsp3rdPartyPeriodicRead, 0, maxSeconds);
    readFlag (e, "DISPLAY_NEW_VERSION_MSG", displayNewVersionMsg);
    readText (e, "LAST_DETECTED_SW_VERSION", lastDetectedSWVersion);
    readText (e, "INSTALLED_DRIVERS", installedDrivers);
    readInt (e, "CONSOLE_EDITING_SIMPLIFY_COUNT", consoleEditingSimplifyCount, 0, maxSimplifyCount);

    for (int i = 0; i < numLanguages; ++i)
    {
        readText (e, "LAST_DETECTED_HELP_VERSION_" + juce::String (i), lastDetectedHelpVersion[i]);
        readText (e, "SELECTED_FONT_" + juce::String (i), selectedFont[i]);
        int level = fontSizeLevel[i];
        readInt (e, "FONT_SIZE_" + juce::String (i), level);
        // A level outside 0 to 5 becomes 1, not the nearest limit: 9 gives 1.
        fontSizeLevel[i] = level >= 0 && level <= 5 ? level : 1;
    }

    // Empty slots are skipped and the rest close up: RECENT_0 and RECENT_2 alone become entries 0
    // and 1. The new list replaces the old one even when it is empty.
    juce::StringArray recent;
    for (int i = 0; i < maxRecentFiles; ++i)
    {
        const auto path = e.getStringAttribute ("RECENT_" + juce::String (i));
        if (path.isNotEmpty())
            recent.add (path);
    }
    recentFiles = recent;

    readText (e, "SYSTEM_BORELINE_BRAND_TREE", systemBorelineBrandTree);
    readText (e, "SYSTEM_BORELINE_TYPE_TREE", systemBorelineTypeTree);
    readText (e, "DSP_TREE", dspTree);
    readText (e, "CTL_TREE", ctlTree);
    readText (e, "CONTROL_TREE", controlTree);
    bool verifyTLS = luaHttpVerifyTLS.load();
    readFlag (e, "LUA_HTTP_VERIFY_TLS", verifyTLS);
    luaHttpVerifyTLS = verifyTLS;
    // With the current code as the fallback, a missing attribute passes the check and changes
    // nothing. A code that is present but refused brings back the default, not the current one.
    const auto accessCode = e.getStringAttribute ("IP232_ACCESS_CODE", VgetIP232AccessCode());
    if (! VsetIP232AccessCode (accessCode))
    {
        VUtility::VlogMessage (1, "VSystemSettings::VloadSettings: IP232_ACCESS_CODE is not six printable characters; the default is used.");
        VsetIP232AccessCode (defaultIP232AccessCode);
    }
}

// Writes the values as they stand in memory; limits are applied only when they are read back. Text
// that is not set is written as an empty attribute.
juce::String VSystemSettings::buildSettingsElement() const
{
    AttributeWriter w;
    w.add ("LANGUAGE", language);
    w.add ("REGION", region);
    w.addFlag ("SUPER_USER", superUser);
    w.addFlag ("FACTORY_MODE", factoryMode);
    w.addFlag ("SUPPORT_MODE", supportMode);
    w.addFlag ("DISPLAY_STARTUP", displayStartup);
    w.addFlag ("SKIP_DANTE", skipDante);
    w.addFlag ("LOG_TO_FILE", logToFile.load());
    w.addFlag ("LOG_DSP_DEBUG", logDspDebug);
    w.add ("LAST_USED_IP", lastUsedIP);
    w.add ("LAST_USED_MAC", lastUsedMAC);
    w.add ("OFFLINE_TORANCE", offlineTolerance);
    w.addFlag ("FULL_PARAM_READ", fullParamRead);
    w.add ("DSP_PERIODIC_READ", dspPeriodicRead);
    w.add ("DSP_3RD_PARTY_PERIODIC_READ", dsp3rdPartyPeriodicRead);
    w.addFlag ("DISPLAY_NEW_VERSION_MSG", displayNewVersionMsg);
    w.add ("LAST_DETECTED_SW_VERSION", lastDetectedSWVersion);
    for (int i = 0; i < numLanguages; ++i)
        w.add ("LAST_DETECTED_HELP_VERSION_" + juce::String (i), lastDetectedHelpVersion[i]);
    w.add ("INSTALLED_DRIVERS", installedDrivers);
    // Every slot is written. Past the end of the list, StringArray's operator[] gives an empty
    // string, which the reader skips.
    for (int i = 0; i < maxRecentFiles; ++i)
        w.add ("RECENT_" + juce::String (i), recentFiles[i]);
    w.add ("CONSOLE_EDITING_SIMPLIFY_COUNT", consoleEditingSimplifyCount);
    for (int i = 0; i < numLanguages; ++i)
    {
        w.add ("SELECTED_FONT_" + juce::String (i), selectedFont[i]);
        w.add ("FONT_SIZE_" + juce::String (i), fontSizeLevel[i]);
    }
    w.add ("SYSTEM_BORELINE_BRAND_TREE", systemBorelineBrandTree);
    w.add ("SYSTEM_BORELINE_TYPE_TREE", systemBorelineTypeTree);
    w.add ("DSP_TREE", dspTree);
    w.add ("CTL_TREE", ctlTree);
    w.add ("CONTROL_TREE", controlTree);
    w.addFlag ("LUA_HTTP_VERIFY_TLS", luaHttpVerifyTLS.load());
    w.add ("IP232_ACCESS_CODE", VgetIP232AccessCode());
    // No blank is needed after the element's name, because each collected attribute begins with a
    // line break.
    return "\n<" + juce::String (settingsElement) + w.text + "/>";
}

//==============================================================================
bool VSystemSettings::VisValidIP232AccessCode (const juce::String& code)
{
    if (code.length() != ip232AccessCodeLength)
        return false;
    // Printable ASCII from the space to "~" passes; a tab or an accented letter is refused. An
    // accepted code therefore takes one byte per character in UTF-8.
    for (auto p = code.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p > 0x7e)
            return false;
    return true;
}

juce::String VSystemSettings::VgetIP232AccessCode() const
{
    const juce::ScopedLock sl (accessCodeLock);
    return ip232AccessCode;
}

bool VSystemSettings::VsetIP232AccessCode (const juce::String& code)
{
    // Only the argument is checked, so this needs no lock. A refused code leaves the stored one in
    // place.
    if (! VisValidIP232AccessCode (code))
        return false;
    const juce::ScopedLock sl (accessCodeLock);
    ip232AccessCode = code;
    return true;
}

bool VSystemSettings::VsaveSettings()
{
    const auto file = VgetSettingsFile();
    if (! file.getParentDirectory().isDirectory() && ! file.getParentDirectory().createDirectory())
    {
        VUtility::VlogMessage (1, "VSystemSettings::VsaveSettings: Cannot create the data folder.");
        return false;
    }

    // Built in full before writing starts, so the access code's lock is not held during file work.
    const auto body = buildSettingsElement();
    // The chain stops at the first part that fails, so no footer follows a body that was not
    // written.
    const bool ok = VUtility::VwriteFileThroughTemp (file, [&] (juce::OutputStream& out)
                                                     { return VUtility::VwriteXMLHeader (out, settingsXmlType)
                                                              && VUtility::VwriteToStream (out, body)
                                                              && VUtility::VwriteXMLFooter (out); });
    if (! ok)
        VUtility::VlogMessage (1, "VSystemSettings::VsaveSettings: Cannot write Settings.xml.");
    return ok;
}

void VSystemSettings::VaddRecentFile (const juce::String& path)
{
    if (path.isEmpty())
        return;
    // Removing the path first moves a reopened file to the front instead of listing it twice:
    // adding b to a, b, c gives b, a, c. Paths that differ in letter case count as different.
    recentFiles.removeString (path);
    recentFiles.insert (0, path);
    // Drops the oldest entries, which are at the end.
    while (recentFiles.size() > maxRecentFiles)
        recentFiles.remove (recentFiles.size() - 1);
    // Saved at once. If that fails, the list in memory still keeps the change.
    VsaveSettings();
}

//==============================================================================
juce::Array<int> VSystemSettings::VgetInstalledDriverIDs() const
{
    juce::StringArray tokens;
    // Any run of blanks, tabs or line breaks separates two IDs; the empty tokens between them are
    // removed next.
    tokens.addTokens (installedDrivers, " \t\r\n", {});
    tokens.removeEmptyStrings();
    juce::Array<int> ids;
    for (auto& t : tokens)
        ids.add (t.getIntValue());
    return ids;
}

// Changes the text in memory only, as does VremoveInstalledDriver; the caller has to save it with
// VsaveSettings.
void VSystemSettings::VaddInstalledDriver (int driverID)
{
    if (VgetInstalledDriverIDs().contains (driverID))
        return;
    // The outer trim handles the empty list, where " 12" must become "12".
    installedDrivers = (installedDrivers.trim() + " " + juce::String (driverID)).trim();
}

void VSystemSettings::VremoveInstalledDriver (int driverID)
{
    juce::StringArray kept;
    // Rebuilt from the parsed numbers, which removes every copy of the ID and leaves single
    // blanks: "3  7 3" without 3 becomes "7".
    for (auto id : VgetInstalledDriverIDs())
        if (id != driverID)
            kept.add (juce::String (id));
    installedDrivers = kept.joinIntoString (" ");
}

//==============================================================================
juce::StringArray VSystemSettings::VgetLocalInterfaceAddresses() const
{
    // folderLock guards this list as well as the data folder.
    const juce::ScopedLock sl (folderLock);
    return localInterfaces;
}

juce::Array<uint32_t> VSystemSettings::VgetLocalInterfaceValues() const
{
    // Converts a copy of the list, so the lock is not held meanwhile. The values keep the order of
    // the addresses.
    juce::Array<uint32_t> values;
    for (auto& text : VgetLocalInterfaceAddresses())
        values.add (VUtility::VgetIPAddressValue (text));
    return values;
}

bool VSystemSettings::VfillLocalInterfaceAddresses()
{
    // The adapters are listed before the lock is taken, so readers of the old list do not wait for
    // it. The result tells whether the list changed, not whether an adapter was found.
    juce::StringArray addresses;
    for (auto& adapter : VNetworkInterfaces::VlistAdapters())
        addresses.add (VUtility::VgetIPAddressString (adapter.address));
    return VsetLocalInterfaceAddresses (addresses);
}

bool VSystemSettings::VsetLocalInterfaceAddresses (const juce::StringArray& addresses)
{
    const juce::ScopedLock sl (folderLock);
    // The comparison is by order too: the same addresses listed in another order count as a change
    // and are stored.
    if (localInterfaces == addresses)
        return false;
    localInterfaces = addresses;
    return true;
}

