#pragma once

#include "devices/boreline/VBorelineDeviceProxy.h"

class VBorelinePanelConfig;
class VBorelinePanelImageConfig;

/**
    The proxies of the second line's touch and PC panels, which hold a compiled panel
    configuration file with its pictures instead of a DSP design.

    Remote command 17 (panel configuration, picture list, device name) sends the
    configuration under the panel's file name ("TouchPanel.xml" or "PCPanel.xml") in
    one PC-data message, writes it to its "<device ID>_Panel.xml" cache file, sends
    each picture as "PanelImage_" + its number, then the device name and a reset by
    TCP that starts the new panel. Commands 6 (online: in step, no design to read) and
    7 (offline) answer true; everything else is the second-line proxy's.

    An argument that holds no object of the expected class makes command 17 return
    false before the device is contacted. A failure stops the load with a log line;
    what was sent stays on the device, the cache is written only once the device took
    the configuration.

    Threads: commands run on proxy processor threads; the load reads its configuration
    objects, which the compile no longer changes once handed over.
*/
class VBorelinePanelDeviceProxy : public VBorelineDeviceProxy
{
public:
    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;

    /** Loads the configuration and its pictures (see the class comment); true when the
        device took everything and the name and reset went through. */
    bool vloadDevicePanelConfig (VBorelinePanelConfig* config, VBorelinePanelImageConfig* images,
                                 const juce::String& deviceName);

    /** The file name the device keeps its configuration under. */
    const char* VgetPanelFileName() const noexcept     { return panelFileName; }

protected:
    /** `className` names the proxy in log lines; `cacheFailureText` is the text its
        cache-write failure line ends with. */
    VBorelinePanelDeviceProxy (VDeviceID* identity, const char* fileName, const char* className,
                               const char* cacheFailureText);

private:
    const char* const panelFileName;
    const char* const className;
    const char* const cacheFailureText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelinePanelDeviceProxy)
};

/** The second line's touch panel: its configuration is "TouchPanel.xml". */
class VBorelineTouchDeviceProxy : public VBorelinePanelDeviceProxy
{
public:
    explicit VBorelineTouchDeviceProxy (VDeviceID* identity);
};

/** The second line's PC panel: its configuration is "PCPanel.xml". */
class VBorelinePCDeviceProxy : public VBorelinePanelDeviceProxy
{
public:
    explicit VBorelinePCDeviceProxy (VDeviceID* identity);
};
