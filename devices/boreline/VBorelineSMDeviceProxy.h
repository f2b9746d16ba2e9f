#pragma once

#include "devices/boreline/VBorelineDeviceProxy.h"

class VBorelinePanelImageConfig;
class VBorelineWebFileListConfig;

/**
    The proxy of the second line's site manager, which serves web panels from a set of
    files instead of running a DSP design.

    Remote command 20 (web file list, picture list, device name) erases the device's
    configuration, then sends the generated files, the built-in web content and the
    pictures ("images/PanelImage_" + n), each only when the device does not already
    hold a copy of the same size and MD5; then the name and the reload request. Command
    6 (online) checks the device clock against the computer's when the model asks for
    it and reports the device in step; 7 (offline) answers true.

    An argument of the wrong class makes command 20 return false before the device is
    contacted. A failure stops the load with a log line and false; what was sent stays.
    A local file is read whole only up to what one file transfer carries (65535
    segments of 4096 bytes); a larger one fails the load before anything is allocated
    for it.

    Threads: commands run on proxy processor threads.
*/
class VBorelineSMDeviceProxy : public VBorelineDeviceProxy
{
public:
    /** The largest file one transfer carries. */
    static constexpr uint32_t maximumFileSize = 65535u * 4096u;

    explicit VBorelineSMDeviceProxy (VDeviceID* identity) : VBorelineDeviceProxy (identity)
    {
        vsetClassKind (300008, VDeviceFamily::none, VDeviceCapability::siteManager);
    }

    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;

    /** Loads the web files, resources and pictures (see the class comment). */
    bool vloadDeviceSMConfig (VBorelineWebFileListConfig* files, VBorelinePanelImageConfig* images,
                              const juce::String& deviceName);
    /** With a second-line identity whose model asks for a clock check: reads the device
        clock and its extended information and sets status bit 0x2 when the clock is
        off beyond the tolerance, 0x10 from the comparison's second result. Always true. */
    bool vcheckSMDeviceOnlineAction();

private:
    /** One file: sent unless the device holds the same size and hash. `sent` tells
        whether it went; false (logged with the texts) when the device could not be
        asked or the transfer failed. */
    bool vloadOneFile (const VDeviceID& target, const juce::String& deviceName, const uint8_t* data, uint32_t size,
                       const char* infoFailure, const char* loadFailure, bool& sent);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineSMDeviceProxy)
};
