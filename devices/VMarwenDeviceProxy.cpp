#include "devices/VMarwenDeviceProxy.h"

#include "core/VAddressUtil.h"
#include "devices/VMarwenService.h"
#include "model/identity/VMarwenDeviceID.h"

VMarwenDeviceProxy::VMarwenDeviceProxy (VDeviceID* newIdentity)
    : VBorelineDeviceProxy (newIdentity)
{
}

VMarwenDeviceProxy::~VMarwenDeviceProxy() = default;

VMarwenService& VMarwenDeviceProxy::vservice() const
{
    return service != nullptr ? *service : VMarwenService::VgetInstance();
}

bool VMarwenDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments)
{
    if (arguments.isEmpty() && command == 6)
    {
        VsetSyncState (1);
        return true;
    }
    return VBorelineDeviceProxy::VperformRemoteCommand (command, arguments);
}

bool VMarwenDeviceProxy::VisRemoteDevice() const
{
    const juce::ScopedLock sl (identityLock);
    auto* first = dynamic_cast<const VMarwenDeviceID*> (identity.get());
    return first != nullptr && first->VisRemote();
}

void VMarwenDeviceProxy::VsetRemoteDevice (bool remote)
{
    {
        const juce::ScopedLock sl (identityLock);
        auto* first = dynamic_cast<VMarwenDeviceID*> (identity.get());
        if (first == nullptr)
            return;
        first->VsetRemote (remote);
    }
    VsendProxyChangeMessage();
}

uint64_t VMarwenDeviceProxy::VgetDanteMac1() const
{
    const juce::ScopedLock sl (identityLock);
    auto* first = dynamic_cast<const VMarwenDeviceID*> (identity.get());
    return first != nullptr ? VUtility::VgetMACAddressValue (first->VgetDanteInterface (0).mac) : 0;
}

uint64_t VMarwenDeviceProxy::VgetDanteMac2() const
{
    const juce::ScopedLock sl (identityLock);
    auto* first = dynamic_cast<const VMarwenDeviceID*> (identity.get());
    return first != nullptr ? VUtility::VgetMACAddressValue (first->VgetDanteInterface (1).mac) : 0;
}

void VMarwenDeviceProxy::VupdateNetworkSettings (const juce::String& ipText, const juce::String& gatewayText,
                                                 const juce::String& maskText, bool dhcp)
{
    {
        const juce::ScopedLock sl (identityLock);
        if (identity == nullptr || identity->VhasNetworkSettings (ipText, gatewayText, maskText, dhcp))
            return;
        uint8_t bytes[4];
        if (VUtility::VparseIPAddress (ipText, bytes))
            identity->VsetIPAddress (bytes);
        if (VUtility::VparseIPAddress (gatewayText, bytes))
            identity->VsetGateway (bytes);
        if (VUtility::VparseIPAddress (maskText, bytes))
            identity->VsetSubnetMask (bytes);
        identity->VsetDHCP (dhcp);
    }
    VsendProxyActionMessage (VProxyAction::identityChanged);
}

bool VMarwenDeviceProxy::VprepareDeviceLog()
{
    return identity != nullptr && vservice().VsendTCPCommand (identity.get(), "/CPU/Log/Prepare", "1");
}

bool VMarwenDeviceProxy::VhasDeviceLogArchive()
{
    int32_t size = 0;
    juce::String hash;
    return identity != nullptr
           && vservice().VreadDeviceFileInfo (identity.get(), "/root/tmp/pelora_log.tar.gz", size, hash)
           && size != 0;
}

bool VMarwenDeviceProxy::VstartFirmwareRun()
{
    return identity != nullptr
           && vservice().VsendTCPStringCommandNoReply (identity.get(), VMarwenMessage::commandSetStr,
                                                                           "/Dev/FirmwareRun", "8");
}

