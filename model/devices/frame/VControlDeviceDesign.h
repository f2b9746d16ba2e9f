#pragma once

#include "compiler/data/VBorelinePanelConfig.h"
#include "model/devices/frame/VPanelPhysicalFace.h"

#include <functional>

class VPhysicalDeviceFace;

/**
    The design load the first line's control devices share: the touch-screen control
    device and the wall controller do not compile a schematic, they hand their unit a
    panel configuration by remote command 19. Its main data is the device's own
    device file, byte for byte (hashed by MD5); its secondary data, when the panels'
    controls use generic protocols, is a definition library of those protocols; the
    units that run Lua drivers get the installed-driver text beside it.

    Work files lie in the data folder named "<mapped device ID>temp_" + the file name,
    so two devices never share one, and each is removed once read, on every path.
    Problems are lines of the caller's message: a message text of the current
    language, the device name and a line feed. Only the protocol library's problems
    are logged and tolerated. A device that is not mapped, or whose unit is of
    another kind, writes no file at all.

    The configuration is reference counted: the device holds it during the build, the
    remote command's argument keeps it alive on the proxy's worker afterwards.
    Message thread only.
*/
namespace VControlDeviceDesign
{
    inline constexpr const char* protocolFileName = "ControlGenericProtocol.xml";
    inline constexpr int protocolFileType = 4;
    inline constexpr int notMappedMessageHead = 12, notMappedMessageTail = 15;
    inline constexpr int missingDataMessage = 68;

    /** What sets one kind of control device apart in the load. */
    struct Kind
    {
        const char* copyFileName;                  ///< the device file's copy: "<ID>temp_" + this
        int saveFailureMessage;                    ///< the line of a device file that cannot be written
        int loadRefusedMessage;                    ///< the line of a command the unit refused
        bool (*acceptsUnit) (VPanelPhysicalFace::PanelKind);
    };

    /** The touch-screen control device: first-line touch panels (configuration and
        name) and touch controllers (with the driver text). */
    extern const Kind touchScreen;
    /** The wall controller and its wall-panel model. */
    extern const Kind wallController;

    /** "<device ID in signed decimal>temp_" + the name, in the data folder. */
    juce::File VgetWorkFile (uint64_t deviceID, const juce::String& name);

    /** The driver IDs, each once in list order, in decimal, joined by single blanks. */
    juce::String VgetInstalledDriverText (const juce::Array<int32_t>& drivers);

    /** The unit's panel face when it is of a kind the device loads; nullptr otherwise. */
    VPanelPhysicalFace* VgetUnit (VPhysicalDeviceFace* physical, const Kind& kind);

    /** Message 12, the name, message 15 and a line feed. */
    void VappendNotMappedLine (juce::String& message, const juce::String& deviceName);

    /** Writes the definition library of the generic protocols (envelope type 4, each
        known protocol's definition once in list order; IDs the definition manager
        does not know, or that name another kind, are left out silently) to the work
        file, reads it whole into `bytes` and removes the file. A failed step is
        logged and the rest goes on; `bytes` is empty when the file could not be read. */
    void VcaptureProtocolLibrary (const juce::File& file, const juce::Array<int32_t>& protocolIDs, juce::MemoryBlock& bytes);

    /** Hands a configuration over: the unit must be of the kind (the not-mapped line
        otherwise) and the configuration present (message 68); the unit is listed as
        loading, the configuration hashed, and the unit takes command 19 (the kind's
        refusal line when it does not). */
    bool VhandOver (const Kind& kind, const juce::String& deviceName, VPhysicalDeviceFace* physical,
                    VBorelinePanelConfig* configuration, juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                    const juce::String& installedDrivers, juce::String& message);

    /** What one device brings to the load. */
    struct Source
    {
        juce::String deviceName;
        uint64_t mappedDeviceID = 0;
        VPhysicalDeviceFace* physical = nullptr;
        /** Writes the device file to the given file; false on failure. */
        std::function<bool (const juce::File&)> saveDeviceFile;
        /** The generic protocols of the controls, each once in order of first use. */
        juce::Array<int32_t> protocolIDs;
        juce::String installedDrivers;
    };

    /** Builds the configuration into `held` (releasing one held before), fills it
        from the device file and the protocol library, hands it over and releases it
        again, whatever the outcome. */
    bool VbuildAndHandOver (const Kind& kind, const Source& source, VBorelinePanelConfig::Ptr& held,
                            juce::Array<VPhysicalDeviceFace*>& loadingDevices, juce::String& message);
}
