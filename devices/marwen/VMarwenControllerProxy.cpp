/*
 * Loads compiled panels onto two kinds of controller that share one load routine and differ in the
 * device paths handed to the base constructor. Command 19 with three arguments starts the load;
 * anything else is offered to the plain online handling and then to the first-line proxy. One of
 * the two also keeps a flag for a runtime log, set during the online check and cleared by command
 * 7.
 */
#include "devices/marwen/VMarwenControllerProxy.h"

#include "compiler/data/VBorelinePanelConfig.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "devices/marwen/VMarwenService.h"
#include "model/definitions/VDefinitionLibraryManager.h"

namespace
{
const VMarwenControllerProxy::Paths quenbyPaths { "VQuenbyDeviceProxy", "/./ConfigXML/CustomGenericProtocolConf.xml",
                                                  "/./LuaDriverCache" };
const VMarwenControllerProxy::Paths pendrelPaths { "VPendrelDeviceProxy", "/root/data/CustomGenericProtocolConf.xml",
                                                   "/root/data/LuaDriverCache" };
const char* const controllerPanelFile = "/./ControlPanelConfig.xml";
const char* const controllerRuntimeLog = "/root/tmp/pelora_runtime.log";
} // namespace

VMarwenControllerProxy::VMarwenControllerProxy (VDeviceID* newIdentity, const Paths& devicePaths)
    : VMarwenDeviceProxy (newIdentity), paths (devicePaths)
{
    // Runs before the derived constructors make their own call, which gives the class number and
    // passes 0 as the capability.
    vsetClassKind (0, VDeviceFamily::none, VDeviceCapability::controller);
}

VQuenbyDeviceProxy::VQuenbyDeviceProxy (VDeviceID* newIdentity)
    : VMarwenControllerProxy (newIdentity, quenbyPaths)
{
    vsetClassKind (300011, VDeviceFamily::none, 0);
    vsetFirmwareArchivePath ("/./Firmware.zip");
}

VPendrelDeviceProxy::VPendrelDeviceProxy (VDeviceID* newIdentity)
    : VMarwenControllerProxy (newIdentity, pendrelPaths)
{
    vsetClassKind (300012, VDeviceFamily::none, 0);
    vsetFirmwareArchivePath ("/root/tmp/Firmware.zip");
}

//==============================================================================
bool VMarwenControllerProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& args)
{
    if (args.size() == 3 && command == 19)
    {
        auto* config = dynamic_cast<VBorelinePanelConfig*> (args.getReference (0).getObject());
        return config != nullptr
               && vmarkLoadOutcome (vloadDevicePanelConfig (config, args.getReference (1).toString(), args.getReference (2).toString()));
    }
    // The lambda goes through the virtual hook, so a derived class's check runs inside the shared
    // online handling.
    return vperformPlainOnlineCommand (command, args, [this] { vcheckControllerOnline(); })
           || VMarwenDeviceProxy::VperformRemoteCommand (command, args);
}

bool VPendrelDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& args)
{
    // Only the flag is cleared here; the command still goes on to the base class, which gives the
    // answer.
    if (args.isEmpty() && command == 7)
        runtimeLogPresent = false;
    return VMarwenControllerProxy::VperformRemoteCommand (command, args);
}

// A read that fails, or a log of size 0, clears the flag, but a proxy without a first-line
// identity leaves it as it was. The check returns nothing, so it cannot stop the device from going
// online.
void VPendrelDeviceProxy::vcheckControllerOnline()
{
    auto* device = vfirstLineIdentity();
    if (device == nullptr)
        return;
    int32_t size = 0;
    juce::String hash;
    const bool read = vservice()->VreadDeviceFileInfo (device, controllerRuntimeLog, size, hash);
    runtimeLogPresent = read && size > 0;
}

//==============================================================================
bool VMarwenControllerProxy::vloadDevicePanelConfig (VBorelinePanelConfig* config, const juce::String& luaDrivers,
                                                     const juce::String& deviceName)
{
    const juce::String origin = juce::String (paths.className) + "::vloadDevicePanelConfig: ";
    const auto refuse = [] (const juce::String& text)
    {
        VUtility::VlogMessageString (1, text);
        return false;
    };

    if (config == nullptr)
        return refuse (origin + "Null panel config  passed in!");
    auto* device = vfirstLineIdentity();
    if (device == nullptr)
        return refuse (origin + "Invalid Device ID object");
    const auto serviceHold = vservice();
    auto& service = *serviceHold;

    if (config->VgetDataSize() < 0
        || ! service.VloadDeviceFile (device, controllerPanelFile, config->VgetData(), (uint32_t) config->VgetDataSize()))
        return refuse (origin + "error updating device Panel Config!");

    // Without a definition in the configuration the device's copy is deleted, so that one from an
    // earlier panel does not stay beside the new panel.
    if (config->VgetSecondaryData() != nullptr && config->VgetSecondaryDataSize() > 0)
    {
        if (! service.VloadDeviceFile (device, paths.genericProtocolFile, config->VgetSecondaryData(),
                                       (uint32_t) config->VgetSecondaryDataSize()))
            return refuse (origin + "error updating device generic protocol definition!");
    }
    else if (! service.VdeleteDeviceFile (device, paths.genericProtocolFile))
    {
        return refuse (origin + "error deleting device generic protocol definition!");
    }

    // The list is split at white space and each token read as a number: "12 abc 0 7" uploads
    // drivers 12 and 7, because "abc" reads as 0 and IDs below 1 are passed over.
    for (const auto& token : juce::StringArray::fromTokens (luaDrivers, " \t\r\n", {}))
    {
        const int driverID = token.getIntValue();
        if (token.isEmpty() || driverID <= 0)
            continue;
        // The path is tested first because juce::File expects an absolute path.
        const auto localPath = VDefinitionLibraryManager::VgetLuaDriverCacheFilePath (driverID);
        if (localPath.isEmpty() || ! juce::File::isAbsolutePath (localPath))
            continue;
        juce::HeapBlock<uint8_t> data;
        size_t size = 0;
        // The size limit protects the cast below: a file of 4294967296 bytes would be sent with
        // length 0.
        if (! VUtility::VreadFileToBuffer (juce::File (localPath), data, size) || size > 0xFFFFFFFFu)
            continue;
        const auto devicePath = juce::String (paths.luaDriverFolder) + "/"
                                + VDefinitionLibraryManager::VgetLuaDriverCacheFileName (driverID);
        if (! service.VloadDeviceFile (device, devicePath, data.get(), (uint32_t) size))
            VUtility::VlogMessageString (1, origin + "error updating Lua device driver definition!");
    }

    // Written only after the panel and protocol steps succeeded, so a load refused there leaves
    // the local cache file as it was.
    if (! config->VwriteToCacheFile())
        return refuse (juce::String (paths.className) + "->vloadDevicePanelConfig: error writing Schematic to cache file!");
    if (! service.VsendTCPStringCommand (device, VMarwenMessage::commandSetStr, "/Dev/Name", deviceName))
        return refuse (origin + "error setting device name!");
    // The run command goes last, so the device is told to start the panel only after its files and
    // name have been accepted.
    if (! service.VsendTCPStringCommand (device, VMarwenMessage::commandRun, "/Dev/NetlistRun", "1"))
        return refuse (origin + "error sending netwlist run command to device!");
    return true;
}
