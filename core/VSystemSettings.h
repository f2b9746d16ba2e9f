#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <memory>

/**
    The application settings: process-wide values loaded from and saved to
    "Settings.xml" in the data folder (attributes of `SYSTEM_SETTINGS`), plus values
    that live for one run only and are never written.

    Owned by the process; the first `get()`, from any thread, makes the object and
    sets every setting to its default under a lock, then publishes it, so that later
    calls take no lock. Settings are read and written on the message thread; the log
    flags and the data folder are safe from any thread because every thread logs.
    Tests call `VresetForTests()` between cases, once no thread of the earlier test
    can still use the object.
*/
class VSystemSettings
{
public:
    static constexpr int numLanguages = 7;
    static constexpr int maxRecentFiles = 10;

    /** The settings of this process, defaults applied on first use. */
    static VSystemSettings& get();

    /** Throws the settings away and starts again from the defaults (tests only). */
    static void VresetForTests();

    /** Sets every setting to its default once per run (a flag guards it). */
    void VinitializeDefaults();

    //==============================================================================
    // Files

    /** Builds the data folder from the configuration root and the product folder
        name, creates it and its sub-folders "FirmwareCache", "DSPDesignTemplate" and
        "LuaDriverCache" when missing, loads "Settings.xml", copies `LANGUAGE` into the
        three text tables, loads the firmware and design-template lists and fills the
        local interface list, then runs the look-and-feel hook when one is installed.
        Returns true when the data folder had to be created (first run). */
    bool VprepareApplicationFolders (const juce::String& productFolder, const juce::String& appTitle);

    /** Reads "Settings.xml" from the data folder. Attributes that are missing keep
        their current value (`DSP_3RD_PARTY_PERIODIC_READ` becomes 5), so do numbers
        that do not parse (with a log line); the second and tick counts are clamped to
        0..3600, the simplify count to 0..10000, and a language, region or font size
        outside its choices takes the default. False, with a log line and the values
        untouched, when the file is missing or unreadable. */
    bool VloadSettings();

    /** Writes every saved setting to "Settings.xml" through a temporary file. */
    bool VsaveSettings();

    /** The file the settings are read from and written to. */
    juce::File VgetSettingsFile() const;

    /** Puts the path at the head of the recent files (an existing entry moves to the
        front, the eleventh drops) and saves the settings. */
    void VaddRecentFile (const juce::String& path);

    /** The per-user data folder (no trailing separator). Safe from any thread. */
    juce::File VgetApplicationDataFolder() const;
    /** The data folder as a path text, for code that joins "/" and a name. */
    juce::String VgetApplicationDataPath() const        { return VgetApplicationDataFolder().getFullPathName(); }
    juce::File VgetFirmwareCacheFolder() const          { return VgetApplicationDataFolder().getChildFile ("FirmwareCache"); }
    juce::File VgetDesignTemplateFolder() const         { return VgetApplicationDataFolder().getChildFile ("DSPDesignTemplate"); }
    juce::File VgetLuaDriverCacheFolder() const         { return VgetApplicationDataFolder().getChildFile ("LuaDriverCache"); }
    /** The folder below which the help files of the edition lie. */
    juce::File VgetHelpFolder() const                   { return VgetApplicationDataFolder(); }

    /** Called at the end of `VprepareApplicationFolders`: the application installs the
        creation of its look-and-feels and the per-language font choice here, so that
        this layer needs no user-interface code. */
    static std::function<void (VSystemSettings&)>& VlookAndFeelHook();

    //==============================================================================
    // Local network interfaces (filled at start-up and read again while the
    // application runs; tests may set their own)

    /** The PC's IPv4 interface addresses as dotted texts, in adapter order; empty
        when the PC has no adapter. Safe from any thread. */
    juce::StringArray VgetLocalInterfaceAddresses() const;
    /** The same addresses as values, first octet in the high byte. */
    juce::Array<uint32_t> VgetLocalInterfaceValues() const;
    /** Reads the adapters again (loopback and down adapters skipped); true when the
        list changed. */
    bool VfillLocalInterfaceAddresses();
    /** Replaces the list (tests point it at loopback addresses); true when it changed. */
    bool VsetLocalInterfaceAddresses (const juce::StringArray& addresses);

    //==============================================================================
    // Log
    bool VisLogToFile() const noexcept                      { return logToFile.load(); }
    void VsetLogToFile (bool on) noexcept                   { logToFile = on; }
    /** The configured level of this run (1 at start; 5 turns logging off). Not saved. */
    int VgetLogLevel() const noexcept                       { return logLevel.load(); }
    void VsetLogLevel (int level) noexcept                  { logLevel = level; }

    //==============================================================================
    // TLS checks of the Lua drivers' HTTP clients (`LUA_HTTP_VERIFY_TLS`, default on).
    // Off lets drivers reach devices with self-signed certificates, and anyone on the
    // path read what a driver sends. Safe from any thread.
    bool VisLuaHttpVerifyTLS() const noexcept               { return luaHttpVerifyTLS.load(); }
    void VsetLuaHttpVerifyTLS (bool on) noexcept            { luaHttpVerifyTLS = on; }

    //==============================================================================
    // The code that guards every configuration write to a serial-over-IP adapter
    // (`IP232_ACCESS_CODE`, six ASCII characters, default "888888"): the adapters'
    // own value, kept as a setting so that a changed value needs no new build. A
    // saved text of another length or with other characters reads as the default.
    // Safe from any thread.
    static constexpr const char* defaultIP232AccessCode = "888888";
    static constexpr int ip232AccessCodeLength = 6;
    juce::String VgetIP232AccessCode() const;
    /** False (and unchanged) for a text that is not six printable ASCII characters. */
    bool VsetIP232AccessCode (const juce::String& code);
    static bool VisValidIP232AccessCode (const juce::String& code);

    //==============================================================================
    // Installed Lua drivers (`INSTALLED_DRIVERS`, IDs separated by blanks)

    juce::Array<int> VgetInstalledDriverIDs() const;
    /** Appends the ID when it is not in the list yet. */
    void VaddInstalledDriver (int driverID);
    /** Removes every occurrence of the ID. */
    void VremoveInstalledDriver (int driverID);

    //==============================================================================
    // Saved settings (attributes of SYSTEM_SETTINGS)
    int language = 0;                           // LANGUAGE 0..6
    int region = 1;                             // REGION, 0 = all regions
    bool superUser = false;                     // SUPER_USER
    bool factoryMode = false;                   // FACTORY_MODE
    bool supportMode = false;                   // SUPPORT_MODE
    bool displayStartup = true;                 // DISPLAY_STARTUP
    bool skipDante = false;                     // SKIP_DANTE
    bool logDspDebug = false;                   // LOG_DSP_DEBUG
    juce::String lastUsedIP;                    // LAST_USED_IP
    juce::String lastUsedMAC;                   // LAST_USED_MAC
    int offlineTolerance = 3;                   // OFFLINE_TORANCE, seconds
    bool fullParamRead = true;                  // FULL_PARAM_READ
    int dspPeriodicRead = 0;                    // DSP_PERIODIC_READ, ticks; 0 or less = off
    int dsp3rdPartyPeriodicRead = 5;            // DSP_3RD_PARTY_PERIODIC_READ, seconds; 0 = off
    bool displayNewVersionMsg = true;           // DISPLAY_NEW_VERSION_MSG
    juce::String lastDetectedSWVersion;         // LAST_DETECTED_SW_VERSION
    juce::String lastDetectedHelpVersion[numLanguages]; // LAST_DETECTED_HELP_VERSION_n
    juce::String installedDrivers;              // INSTALLED_DRIVERS
    juce::StringArray recentFiles;              // RECENT_0..RECENT_9, newest first
    int consoleEditingSimplifyCount = 0;        // CONSOLE_EDITING_SIMPLIFY_COUNT
    juce::String selectedFont[numLanguages];    // SELECTED_FONT_n
    int fontSizeLevel[numLanguages] = { 1, 1, 1, 1, 1, 1, 1 }; // FONT_SIZE_n
    juce::String systemBorelineBrandTree;       // SYSTEM_BORELINE_BRAND_TREE
    juce::String systemBorelineTypeTree;        // SYSTEM_BORELINE_TYPE_TREE
    juce::String dspTree;                       // DSP_TREE
    juce::String ctlTree;                       // CTL_TREE
    juce::String controlTree;                   // CONTROL_TREE

    //==============================================================================
    // Values of this run only, never written
    juce::String versionText;                   // "4.9.0.1"
    juce::String productFolder;                 // "Marwen (Razoz)"
    juce::String applicationTitle;              // as passed to VprepareApplicationFolders
    juce::String productTitle;                  // quoted by empty web pages; starts empty
    juce::String luaOfficialDriverVersion;      // DRIVER_FILE_VERSION of the official list
    juce::String currentHelpVersion[numLanguages];
    bool helpAvailable = false;                 // a newer help file was found this run
    juce::String newHelpVersion;
    juce::File lastUsedFolder;                  // start folder of the file choosers
    bool offline = false;                       // offline editing mode
    bool noNetworkInterface = false;
    bool advancedManagement = false;
    bool changed = false;                       // a dialog stored a new value
    bool settingsInitialized = false;           // marked after the first-run questions

private:
    VSystemSettings();
public:
    ~VSystemSettings();
private:

    void applyDefaults();
    juce::String buildSettingsElement() const;
    void readSettingsElement (const juce::XmlElement& element);

    bool initialized = false;
    std::atomic<bool> logToFile { false };
    std::atomic<int> logLevel { 1 };
    std::atomic<bool> luaHttpVerifyTLS { true };
    mutable juce::CriticalSection accessCodeLock;
    juce::String ip232AccessCode { defaultIP232AccessCode };

    mutable juce::CriticalSection folderLock;
    juce::File applicationDataFolder;
    juce::StringArray localInterfaces;

    JUCE_DECLARE_NON_COPYABLE (VSystemSettings)
};
