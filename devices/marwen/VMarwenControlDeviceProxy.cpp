/*
 * Loads a compiled panel onto a control device through the second line's service when command 19
 * comes with two arguments; other commands go to the plain online handling first and then to the
 * base proxy. The load is a chain: the first step that fails logs its text and returns false, so
 * later steps do not run, but earlier ones are not undone.
 */
#include "devices/marwen/VMarwenControlDeviceProxy.h"

#include "compiler/data/VBorelinePanelConfig.h"
#include "core/VLog.h"
#include "devices/boreline/VBorelineService.h"
#include "model/identity/VBorelineDeviceID.h"

namespace
{
const juce::String controlLoadOrigin ("VMarwenControlDeviceProxy::vloadDevicePanelConfig: ");

bool controlLoadRefused (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
    return false;
}
} // namespace

bool VMarwenControlDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& args)
{
    if (args.size() == 2 && command == 19)
    {
        auto* config = dynamic_cast<VBorelinePanelConfig*> (args.getReference (0).getObject());
        return config != nullptr && vmarkLoadOutcome (vloadDevicePanelConfig (config, args.getReference (1).toString()));
    }
    return vperformPlainOnlineCommand (command, args) || VBorelineDeviceProxy::VperformRemoteCommand (command, args);
}

bool VMarwenControlDeviceProxy::vloadDevicePanelConfig (VBorelinePanelConfig* config, const juce::String& deviceName)
{
    if (config == nullptr)
        return controlLoadRefused (controlLoadOrigin + "Null panel config  passed in!");
    auto target = vsecondLineTarget (nullptr);
    if (target == nullptr)
        return controlLoadRefused (controlLoadOrigin + "Invalid Device ID object");
    const auto serviceHold = vborelineService();
    auto& service = *serviceHold;

    // A negative size is refused before the cast, since -1 would become 4294967295 as an unsigned
    // length.
    if (config->VgetDataSize() < 0
        || ! service.VloadPCPanelConfigToDevice (target.get(), "ControlPanelConfig.xml", config->VgetData(),
                                                 (uint32_t) config->VgetDataSize()))
        return controlLoadRefused (controlLoadOrigin + "error updating device Panel Config!");
    if (! config->VwriteToCacheFile())
        return controlLoadRefused ("VMarwenControlDeviceProxy->vloadDevicePanelConfig: error writing panel config to cache file!");
    if (! service.VsendDeviceNameChangeRequest (target.get(), deviceName))
        return controlLoadRefused (controlLoadOrigin + "error setting device name!");
    // The reset comes last, when the panel, the local cache file and the name are all in place; a
    // failure before it leaves the device running.
    if (! service.VsendRemoteResetRequest (target.get(), 0, false))
        return controlLoadRefused (controlLoadOrigin + "error remote reset device!");
    return true;
}
