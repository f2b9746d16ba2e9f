/*
 * Connects one value to a third-party device: a read turns the device's reply into a number, a
 * write turns the pending value into a command block. Initialisation must come first, because both
 * directions work from the parameter copy it installs. Exchanges go through the service that
 * VDSPServices returns, under networkLock, so a read and a write of one proxy don't overlap on the
 * wire.
 */
#include "devices/thirdparty/VDSP3rdPartyProxy.h"

#include "core/VLog.h"
#include "devices/values/V3rdPartyDSPServiceListener.h"
#include "devices/values/VDSPServices.h"
#include "model/params/VDSP3rdPartyParameterID.h"

VDSP3rdPartyProxy::VDSP3rdPartyProxy() = default;

VDSP3rdPartyProxy::~VDSP3rdPartyProxy() = default;

VDSP3rdPartyParameterID* VDSP3rdPartyProxy::vparameter() const
{
    // Gives null both when no parameter is set and when it is of another type, so read and write
    // test the result before use.
    return dynamic_cast<VDSP3rdPartyParameterID*> (VgetParameterID());
}

void VDSP3rdPartyProxy::VinitializeDSPProxyObject (VDSPParameterID& parameter)
{
    VDSPProxy::VinitializeDSPProxyObject (parameter);
    auto* thirdParty = dynamic_cast<VDSP3rdPartyParameterID*> (&parameter);
    if (thirdParty == nullptr)
    {
        VUtility::VlogMessage (1, "VDSP3rdPartyProxy->VinitializeDSPProxyObject: Invalid DSP 3rd party Parameter.");
        return;
    }
    auto copy = std::make_unique<VDSP3rdPartyParameterID>();
    copy->VcopyFrom (thirdParty);
    copy->VcomputeParameterKey();
    // Asked before the move, which leaves copy null. A parameter without read gets its value
    // marked valid at once, since vDSPRead sends nothing for it.
    const bool readable = copy->VgetReadEnable();
    vsetParameter (std::move (copy));
    if (! readable)
        VmarkValueValid();
}

//==============================================================================
bool VDSP3rdPartyProxy::vDSPRead()
{
    int32_t number = 0;
    juce::MemoryBlock reply;
    V3rdPartyServiceInterface* service = nullptr;
    VDSP3rdPartyParameterID* parameter = nullptr;
    {
        const juce::ScopedLock sl (networkLock);
        parameter = vparameter();
        if (parameter == nullptr)
        {
            VUtility::VlogMessage (1, "VDSP3rdPartyProxy->vDSPRead: Null parameter ID.");
            return false;
        }
        if (! parameter->VgetReadEnable())
        {
            VmarkValueValid();
            return true;
        }
        if (parameter->VgetTransport() != 0)
        {
            VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPReadCommand: Error sending DSP read command. Does not support NON-TCP Read. Send Aborted!");
            VUtility::VlogMessage (1, "VDSP3rdPartyProxy->vDSPRead: Error sending DSP read command");
            return false;
        }
        service = VDSPServices::VgetThirdPartyService();
        int expectedLength = 0;
        bool terminated = false;
        uint8_t terminator = 0;
        bool read = service != nullptr && service->VhasTCPClient()
                    && parameter->VgetReadResultInfo (reply, expectedLength, terminated, terminator);
        if (read)
        {
            // The block's size is the number of bytes asked for. Without jmax a negative length
            // would become a huge size_t; with it the length becomes 0.
            reply.setSize ((size_t) juce::jmax (0, expectedLength), true);
            read = service->vtcpSendCommandAndGetReply (parameter->VgetIPAddress(), parameter->VgetPort(), parameter->VgetTCPKeep(),
                                                        parameter->VgetReadBytes(), reply, terminated, terminator)
                   && parameter->VinterpretReadResult (reply, number);
        }
        if (! read)
        {
            VUtility::VlogMessage (1, "V3rdPartyService->VsendDSPReadCommand: Error sending DSP read command. Send Aborted!");
            VUtility::VlogMessage (1, "VDSP3rdPartyProxy->vDSPRead: Error sending DSP read command");
            return false;
        }
    }
    // The listeners hear of the reply once the connection is free again.
    service->VcallDSPListeners (*parameter, reply);
    vcompleteRead (number, false);
    return true;
}

bool VDSP3rdPartyProxy::vDSPWrite()
{
    vwaitForSendSlot();
    juce::var pending;
    // The value is taken after the wait, so what goes out is what is pending once the slot opens.
    // With nothing pending there is nothing to send, which counts as success.
    if (! vtakePendingValue (pending))
        return true;
    auto* parameter = vparameter();
    if (parameter == nullptr)
    {
        VUtility::VlogMessage (1, "VDSP3rdPartyProxy->vDSPWrite: Null parameter ID.");
        return false;
    }
    // A value that does not fit its field leaves the command as written, unchecksummed.
    juce::MemoryBlock command;
    // The conversion to int drops any fraction: a pending 3.7 goes out as 3.
    parameter->VbuildWriteCommand (command, (int32_t) (int) pending);
    {
        // The lock covers the send alone. The slot wait before it and the pause after it are
        // called without it, so they don't hold up a read.
        const juce::ScopedLock sl (networkLock);
        auto* service = VDSPServices::VgetThirdPartyService();
        if (service == nullptr || ! service->VsendDSPWriteCommand (*parameter, command))
        {
            VUtility::VlogMessage (1, "VDSP3rdPartyProxy->vDSPWrite: Error sending DSP write command");
            return false;
        }
    }
    vpauseAndFinishWrite();
    return true;
}
