#pragma once

#include "devices/boreline/VBorelineDeviceProxy.h"

#include <functional>
#include <memory>

class VBorelineMiniPanelConfig;
class VDSPPeloraSchematic;

/**
    The proxy of the second line's mini (wall) panel, which holds a small compiled
    panel configuration (at most 15360 bytes, used in whole kilobytes) and its
    schematic instead of a DSP design.

    Remote command 18 (configuration, schematic, device name, force flag) sends the
    configuration and the schematic with their information records, unless the device
    reports both as they are and the force flag is off; it verifies them by reading
    them back, writes the "<device ID>_MiniPanel.dat" and schematic cache files and
    the identity's design information, then sends the name and a reset by TCP.
    Commands 6 (online: in step) and 7 (offline) answer true.

    It keeps the device's configuration and schematic as last read or loaded. Sizes
    the device reports are checked before they size anything: a configuration above
    the 15360-byte area or a schematic above what one transfer carries (65535
    segments of 512 bytes) fails the check with its read-failure line.

    Threads: commands run on proxy processor threads. The load and the online check
    hold the design lock over the cached configuration and schematic (recursive: the
    load runs the check), so a check on another worker waits for a running load; a
    second check at the same time returns at once (the online-check lock).
*/
class VBorelineMiniDeviceProxy : public VBorelineDeviceProxy
{
public:
    /** What the device reports for a block it does not hold. */
    static constexpr uint32_t emptyBlockSize = 0xFFFFFFFF;

    explicit VBorelineMiniDeviceProxy (VDeviceID* identity);
    ~VBorelineMiniDeviceProxy() override;

    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;

    /** Loads a configuration and its schematic (see the class comment). */
    bool vloadDeviceMiniPanelConfig (VBorelineMiniPanelConfig* config, VDSPPeloraSchematic* schematic,
                                     const juce::String& deviceName, bool force);
    /** Reads the device's configuration and schematic into the cached ones (no cache
        file, no identity change); false when the device holds none or they cannot be
        read. A check that runs already answers true at once. */
    bool vcheckMiniDeviceOnlineAction();

    /** The second half of the check, apart from the device so that what a device
        reports can be fed to it alone: with the reported sizes checked, the readers
        fill the cached configuration (`configSize` bytes) and the cached schematic
        (`schematicSize` bytes), whose hashes follow. False, logged, for a size
        beyond its limit (nothing read or allocated) or a failed read. */
    using BlockReader = std::function<bool (uint8_t* buffer, uint32_t size)>;
    bool vtakeDeviceMiniDesign (uint32_t configSize, uint32_t schematicSize, const BlockReader& readConfig,
                                const BlockReader& readSchematic);

    VBorelineMiniPanelConfig& VgetCachedConfig() noexcept       { return *cachedConfig; }
    VDSPPeloraSchematic& VgetCachedSchematic() noexcept         { return *cachedSchematic; }

private:
    juce::CriticalSection designLock;
    std::unique_ptr<VBorelineMiniPanelConfig> cachedConfig;
    std::unique_ptr<VDSPPeloraSchematic> cachedSchematic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineMiniDeviceProxy)
};
