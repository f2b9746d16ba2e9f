#pragma once

#include "devices/marwen/VMarwenDeviceProxy.h"

class VBorelinePanelConfig;

/**
    The proxies of the first line's touch-screen and wall controllers, which hold a
    compiled control panel instead of a DSP design.

    Remote command 19 (panel configuration, Lua driver list, device name) uploads the
    panel to "/./ControlPanelConfig.xml", the generic-protocol definition the
    configuration carries (or deletes the device's copy when it carries none), the
    cache file of every Lua driver the list names, writes the "<device ID>_Panel.xml"
    cache file, sets the name ("SetStr" of "/Dev/Name") and starts the panel ("Run" of
    "/Dev/NetlistRun" with "1"); the synchronisation state becomes 1 after a load that
    succeeded and 2 after one that failed. Commands 6 (online: in step) and 7
    (offline) answer true. Everything else is the first-line proxy's.

    A first argument that holds no panel configuration makes command 19 return false
    with nothing sent and the state unchanged. Every failure ends the load, except a
    Lua driver upload, which is only logged; a driver whose local cache file cannot be
    read is skipped.

    The two differ in where the device keeps its files (`Paths`) and in the class name
    their log lines carry.

    Threads: commands run on proxy processor threads.
*/
class VMarwenControllerProxy : public VMarwenDeviceProxy
{
public:
    /** The device-side places of one controller kind. */
    struct Paths
    {
        const char* className;
        const char* genericProtocolFile;
        const char* luaDriverFolder;
    };

    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;

    /** Loads the panel (see the class comment). */
    bool vloadDevicePanelConfig (VBorelinePanelConfig* config, const juce::String& luaDrivers, const juce::String& deviceName);

    const Paths& VgetDevicePaths() const noexcept   { return paths; }

protected:
    VMarwenControllerProxy (VDeviceID* identity, const Paths& paths);
    /** The online check's own part before the state is set (nothing here). */
    virtual void vcheckControllerOnline() {}

private:
    const Paths paths;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenControllerProxy)
};

/** The touch-screen controller: its files live below "/./"; firmware archives go to
    "/./Firmware.zip". */
class VQuenbyDeviceProxy : public VMarwenControllerProxy
{
public:
    explicit VQuenbyDeviceProxy (VDeviceID* identity);
};

/**
    The wall controller: its generic-protocol definition and Lua drivers live below
    "/root/data". Its online check first looks whether the device holds a runtime log
    ("/root/tmp/pelora_runtime.log" of a size above 0); going offline forgets it.
*/
class VPendrelDeviceProxy : public VMarwenControllerProxy
{
public:
    explicit VPendrelDeviceProxy (VDeviceID* identity);

    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;

protected:
    void vcheckControllerOnline() override;
};
