#pragma once

#include <juce_core/juce_core.h>
#include <functional>

class VPhysicalDevice;

/** Which setup dialog a device tile opens for its physical device. */
enum class VDeviceSetupDialogKind
{
    serialOverIP,  ///< a serial-over-IP adapter: `VIP232DeviceSetupDialog`
    danteDevice,   ///< a Dante device of its own: the Dante device setup dialog
    withDante,     ///< a device with a Dante proxy: `VDeviceWithDanteSetupDialog`
    forcedDante,   ///< Dante configured through the device: `VDeviceForceDanteSetupDialog`
    plain          ///< every other device: `VDeviceSetupDialog`
};

/**
    The device tiles' choice of setup dialog:
    - a `VIP232PhysicalDevice` gets the adapter's own dialog;
    - a `VDantePhysicalDevice` gets the Dante device setup dialog;
    - a device with a Dante proxy the with-Dante dialog;
    - a device whose second-line proxy holds a cached definition with `DANTE` set
      (for a first-line identity also `DANTE_OPTION_AVAILABLE`, and a `CARD_DANTE`
      other than 0) the forced-Dante dialog;
    - every other device (no proxy, no definition, no Dante option) the plain one.
    Message thread.
*/
VDeviceSetupDialogKind VchooseDeviceSetupDialog (const VPhysicalDevice& device);

/**
    The tiles' "Device Setup..." action: hands the device to the chosen dialog's
    single instance and opens it as a resizable modal window titled "Device Setup"
    that Escape closes, with no dialog ID. The control-device tile passes
    `alwaysPlain`. A Dante device of its own goes to the Dante device setup opener.
*/
void VopenDeviceSetupDialog (VPhysicalDevice& device, bool alwaysPlain = false);

/** Opens the Dante device setup dialog for a Dante device of its own. Until one is
    installed, such a device is logged and nothing opens. */
using VDanteDeviceSetupOpener = std::function<void (VPhysicalDevice&)>;
void VsetDanteDeviceSetupOpener (VDanteDeviceSetupOpener opener);
