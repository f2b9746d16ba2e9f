#pragma once

#include "devices/boreline/VBorelineDeviceProxy.h"

class VBorelinePanelConfig;

/**
    The proxy of a first-line control device that is reached through the second
    line's protocol (its identity is a second-line one). It holds a compiled panel
    configuration instead of a DSP design.

    Remote command 19 (panel configuration, device name) sends the configuration as
    "ControlPanelConfig.xml" in one PC-data message, writes its "<device ID>_Panel.xml"
    cache file, sends the name and resets the device by TCP so that it starts the new
    panel; the synchronisation state becomes 1 after a load that succeeded and 2 after
    one that failed. Commands 6 (online: in step) and 7 (offline) answer true.
    Everything else is the second-line proxy's.

    A first argument that holds no panel configuration makes command 19 return false
    with nothing sent and the state unchanged.

    Threads: commands run on proxy processor threads.
*/
class VMarwenControlDeviceProxy : public VBorelineDeviceProxy
{
public:
    explicit VMarwenControlDeviceProxy (VDeviceID* identity) : VBorelineDeviceProxy (identity)
    {
        vsetClassKind (300009, VDeviceFamily::firstLine, VDeviceCapability::controlDevice);
    }

    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;

    /** Loads the panel configuration (see the class comment). */
    bool vloadDevicePanelConfig (VBorelinePanelConfig* config, const juce::String& deviceName);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenControlDeviceProxy)
};
