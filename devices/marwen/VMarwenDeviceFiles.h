#pragma once

#include "devices/marwen/VMarwenReplyReader.h"

#include <juce_core/juce_core.h>

#include <functional>

class VDeviceID;
class VMarwenRequestTransport;

/**
    The device files, presets and firmware transfers of the first-line service: files
    in 1 MiB pieces, the design blocks (netlist, schematic, third-party configuration,
    slot information, project groups), the presets and their directory, and the
    requests that run a loaded design or firmware.

    Owns nothing. Does not own: the transport the requests go through and the sink of
    the transfers' progress; both outlive it.

    Threads: every operation runs on any thread and blocks it until the device answered
    or the transport gave up. True when every request was acknowledged; a failure is
    logged. Progress goes to the sink with no lock held.
*/
class VMarwenDeviceFiles
{
public:
    /** Where a transfer's progress goes: the device, started, finished, caption number, fraction. */
    using ProgressSink = std::function<void (juce::int64 deviceID, bool started, bool finished, int caption,
                                             double fraction)>;

    VMarwenDeviceFiles (VMarwenRequestTransport& transport, ProgressSink progress);
    ~VMarwenDeviceFiles() = default;

    static constexpr int pieceSize = 1048576;   ///< file transfers go in pieces of 1 MiB

    //==============================================================================
    // Files

    /** The file in 1 MiB pieces, each acknowledged before the next. */
    bool VloadDeviceFile (VDeviceID* device, const juce::String& path, const void* data, uint32_t size);
    /** `size` bytes into `buffer`, piece by piece; each piece must arrive whole. */
    bool VreadDeviceFile (VDeviceID* device, const juce::String& path, void* buffer, uint32_t size);
    /** True when the reply carried both; a size above 512 MiB is refused. */
    bool VreadDeviceFileInfo (VDeviceID* device, const juce::String& path, int32_t& size, juce::String& hash);
    bool VdeleteDeviceFile (VDeviceID* device, const juce::String& path);

    //==============================================================================
    // Block uploads

    bool VloadDeviceNetlist (VDeviceID* device, const void* data, int length);
    bool VloadDeviceSchematic (VDeviceID* device, const void* data, int length);
    bool VloadDevice3rdPartyConfig (VDeviceID* device, const void* data, int length);
    bool VloadDeviceSlotInfo (VDeviceID* device, const void* data, int length);
    /** Preset 0..199; another index is refused. */
    bool VloadDevicePreset (VDeviceID* device, int presetIndex, const void* data, int length);
    bool VloadDeviceProjectGroupList (VDeviceID* device, const void* data, int length);
    bool VsendAmpPowerTestData (VDeviceID* device, const void* data, int length);

    //==============================================================================
    // Block downloads: true when the block arrived and fits `capacity` bytes

    bool VreadDeviceNetlist (VDeviceID* device, void* buffer, uint32_t capacity);
    bool VreadDeviceSchematic (VDeviceID* device, void* buffer, uint32_t capacity);
    bool VreadDevice3rdPartyConfig (VDeviceID* device, void* buffer, uint32_t capacity);
    /** Preset 0..199; another index is refused. */
    bool VreadDevicePresetData (VDeviceID* device, int presetIndex, void* buffer, uint32_t capacity);
    /** `length`: the capacity in, the block's length out. */
    bool VreadDeviceCurrentDSPValue (VDeviceID* device, void* buffer, uint32_t& length);
    /** True when the request was acknowledged; the directory is cleared first. */
    bool VreadDevicePresetInfo (VDeviceID* device, VMarwenReplyReader::PresetDirectory& directory);

    //==============================================================================
    // Presets, design and firmware commands

    bool VremoveDevicePreset (VDeviceID* device, const juce::Array<uint16_t>& presetNumbers);
    bool VsendDeviceNetlistSchematicInfo (VDeviceID* device, const juce::String& projectID,
                                          const juce::String& netlistHash, int netlistSize,
                                          const juce::String& schematicHash, int schematicSize);
    /** Types 0..8; another type is refused without sending. */
    bool VsendDeviceFirmwareUpgradeSetRequest (VDeviceID* device, int upgradeType);
    bool VsendDeviceFirmwareRunRequest (VDeviceID* device);
    bool VsendDeviceNetlistRunRequest (VDeviceID* device);
    bool VsendDeviceNetlistInitRequest (VDeviceID* device);

    //==============================================================================
    // Controller and scheduler: whether the device runs them and the hash of their file

    bool VreadDeviceControllerInfo (VDeviceID* device, const juce::String& path, bool& enabled, juce::String& hash);
    bool VreadDeviceSchedulerInfo (VDeviceID* device, const juce::String& path, bool& enabled, juce::String& hash);

private:
    bool vreadEnableAndHash (VDeviceID* device, const char* enablePath, const juce::String& filePath, bool& enabled,
                             juce::String& hash, const char* operation);
    /** `length`: the capacity in; for the current values also the block's length out. */
    bool vreadBlock (VDeviceID* device, const juce::String& target, int caption, void* buffer, uint32_t& length,
                     bool currentValue, const char* operation, const char* readBackText);
    bool vloadBlock (VDeviceID* device, int command, const juce::String& target, int caption, const void* data,
                     int length);

    VMarwenRequestTransport& transport;
    const ProgressSink progress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenDeviceFiles)
};
