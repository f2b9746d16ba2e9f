#pragma once

#include "devices/marwen/VMarwenControllerProxy.h"

/**
    The proxy of the wall panels of the wall-controller family. It keeps the wall
    controller's panel load, online check and offline action and loads its own
    firmware: over the network a two-image package (the CPU image to
    "/root/tmp/Firmware.zip", the main-board image to "/root/tmp/board/mainboard.vfw"
    when the package's main-board version differs from the device's, an empty
    version on one side counting as different), each read back and compared, then
    the upgrade kind (1 or 2) and no run request; over USB a flash image through the
    wall-panel procedure with the boot ID 0x6120.

    Remote command 24 with anything but a first-line firmware object is no work and
    answers true. Commands run on proxy processor threads.
*/
class VQDPDorinDeviceProxy : public VPendrelDeviceProxy
{
public:
    explicit VQDPDorinDeviceProxy (VDeviceID* identity);

    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;
    /** A first-line package (kind 4) as the class comment says; any other firmware
        object goes to the first line's archive upload. */
    bool vloadDeviceFirmware (const juce::var& firmware) override;
    bool vloadDeviceUSBFirmware (const juce::var& firmware) override;

    /** The boot ID written into a wall panel's USB image. */
    static constexpr uint16_t wallPanelBootID = 0x6120;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQDPDorinDeviceProxy)
};
