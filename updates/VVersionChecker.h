#pragma once

#include "updates/VCrossThreadListenerList.h"
#include "updates/VDownloadResource.h"

#include <juce_core/juce_core.h>

/** Told by the version checker, on its thread. */
class VVersionCheckerListener
{
public:
    virtual ~VVersionCheckerListener() = default;

    virtual void VnewVersionDetectedHandler (bool newSoftware, bool newFirmwareList,
                                             const juce::String& softwareVersion, const juce::String& helpFileVersion,
                                             const juce::String& softwareUrl, const juce::String& releaseNote) = 0;
    virtual void VluaDriverListUpdatedHandler (const juce::String& luaDriverNote) = 0;
};

/** What the checker reads of the version file. A missing attribute reads as empty. */
struct VVersionFileInfo
{
    juce::String softwareVersion;        // CONSOLE_SOFTWARE_VERSION
    juce::String firmwareFileVersion;    // FIRMWARE_FILE_VERSION
    juce::String designTemplateVersion;  // DESIGN_TEMPLATE_VERSION
    juce::String luaDriverListVersion;   // LUA_DRIVER_LIST_VERSION
    juce::String helpFileVersion;        // HELP_FILE_VERSION
    juce::String softwareUrl;            // WIN_SOFTWARE_URL
    juce::String releaseNote;            // the TEXT of every NOTE child, joined
};

namespace VUtility
{
    /** Reads the six attributes and the release note of a version file's document
        element. */
    VVersionFileInfo VreadVersionFile (const juce::XmlElement& root);
    /** Parses the bytes (checked XML reader) and reads them; false when there is no
        document element. */
    bool VreadVersionFile (const juce::MemoryBlock& bytes, VVersionFileInfo& info);
}

/**
    The one background pass ("Version Checker Thread") that keeps the update
    information current: it downloads the edition's version file and, where their
    versions changed, the firmware, design-template and official Lua driver lists,
    stores each in the data folder (through a temporary file and a rename), reloads
    the firmware and template lists and tells its listeners what is new. Failures are
    logged at level 1 and skip the list concerned.

    One pass per start; the application has one instance (`VgetInstance`). The base URL
    is the edition's download server unless a test hands in its own. The destructor
    waits for a running pass, which ends within the download time-outs. A listener
    that goes away removes itself first; `VremoveListener` waits for a call to it in
    flight, so the pass never calls a listener that is gone.
*/
class VVersionChecker : public juce::Thread
{
public:
    /** The software version of this build. */
    static constexpr const char* runningSoftwareVersion = "4.9.0.1";

    static constexpr const char* versionFileName = "PeloraDivizuveVersion.xml";
    static constexpr const char* firmwareListName = "FirmwareVersion.xml";
    static constexpr const char* designListName = "DSPTemplateList.xml";
    static constexpr const char* luaDriverListName = "LuaOfficalDriver.xml";

    explicit VVersionChecker (juce::String baseUrl = {}, int timeoutMs = VUtility::defaultDownloadTimeoutMs);
    ~VVersionChecker() override;

    /** The application's checker. */
    static VVersionChecker& VgetInstance();

    void VaddListener (VVersionCheckerListener* listener)    { listeners.Vadd (listener); }
    void VremoveListener (VVersionCheckerListener* listener) { listeners.Vremove (listener); }
    bool VhasListener (VVersionCheckerListener* listener) const { return listeners.Vcontains (listener); }

    /** One pass on the calling thread (what `run` does). */
    void VcheckOnce();

    void run() override;

private:
    bool download (const juce::String& path, const char* marker, juce::MemoryBlock& data) const;
    bool checkPass();

    const juce::String baseUrl;
    const int timeoutMs;
    VCrossThreadListenerList<VVersionCheckerListener> listeners;

    JUCE_DECLARE_NON_COPYABLE (VVersionChecker)
};
