/*
 * Turns a definition ID into message pointers at initialisation, then serves reads and writes from
 * them. A write waits for its send slot, takes the pending value, refreshes the values of the
 * parameters its message names, and hands all of it to the generic service or to the running Lua
 * driver before the write is ended. A read sends its message without a value and gets only success
 * or failure back. `networkLock` covers the sends and the refresh of the dynamic values; the
 * binding is done outside it.
 */
#include "devices/thirdparty/VDSPGenericProxy.h"

#include "core/VLog.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/values/VDSPServices.h"
#include "devices/values/VGenericDSPServiceListener.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "lua/VLuaDeviceDriverProcessor.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericMessage.h"
#include "protocols/VGenericMessageDefinition.h"
#include "protocols/VGenericProtocolDefinition.h"

VDSPGenericProxy::VDSPGenericProxy() = default;

VDSPGenericProxy::~VDSPGenericProxy() = default;

VDSPGenericParameterID* VDSPGenericProxy::vparameter() const
{
    return dynamic_cast<VDSPGenericParameterID*> (VgetParameterID());
}

void VDSPGenericProxy::VinitializeDSPProxyObject (VDSPParameterID& parameter)
{
    // The base class is set up even when the parameter turns out to be of another type; in that
    // case the former copy, definition ID and binding stay as they were.
    VDSPProxy::VinitializeDSPProxyObject (parameter);
    auto* generic = dynamic_cast<VDSPGenericParameterID*> (&parameter);
    if (generic == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPGenericProxy->VinitializeDSPProxyObject: Invalid DSP Generic Parameter.");
        return;
    }
    auto copy = std::make_unique<VDSPGenericParameterID>();
    copy->VcopyFrom (generic);
    copy->VcomputeParameterKey();
    // Taken before the copy is moved away, and before `vbindProtocol`, which chooses its branch by
    // this ID and reads the message IDs from the stored copy.
    definitionID = copy->VgetProtocolID();
    vsetParameter (std::move (copy));
    vbindProtocol();
}

void VDSPGenericProxy::vclearProtocol()
{
    // The description and message pointers lead into the held definition, so they are cleared
    // together with it. The Lua driver is not touched here; the callers set it themselves.
    protocolDefinitionHeld.reset();
    protocol = nullptr;
    writeMessage = writeReply = readMessage = readReply = nullptr;
    dynamicParameters.clear();
    dynamicValues.clear();
}

void VDSPGenericProxy::vbindProtocol()
{
    // Looks the definition up in the library that the ID range selects. For example, 2,500,000
    // goes to the generic protocols, 4,500,000 to the Lua drivers, and `noDefinition` (9,999,999)
    // falls through to the last branch, which unbinds both.
    auto* parameter = vparameter();
    auto& libraries = VDefinitionLibraryManager::VgetInstance();
    if (parameter != nullptr && VisProtocolDefinitionID (definitionID))
    {
        auto held = libraries.VgetLibrary (VDefinitionLibraryManager::genericProtocolLibrary).VfindDefinitionByID (definitionID);
        auto* definition = dynamic_cast<const VGenericProtocolDefinition*> (held.get());
        if (definition != nullptr)
        {
            // Keeps the definition alive for as long as the raw pointers taken from it below are
            // in use.
            protocolDefinitionHeld = held;
            protocol = &definition->VgetProtocolDescription();
            const auto find = [this] (int id, const VGenericMessageDefinition*& message)
            {
                // An ID of 0 or less stands for no message and is not looked up.
                if (id > 0)
                    message = protocol->VfindMessage (id);
            };
            find (parameter->VgetWriteMsgID(), writeMessage);
            find (parameter->VgetWriteReplyID(), writeReply);
            find (parameter->VgetReadMsgID(), readMessage);
            find (parameter->VgetReadReplyID(), readReply);

            if (writeMessage != nullptr && writeMessage->VgetProcessProxies().size() > 0)
            {
                // Both lists are rebuilt in the order of the process proxies, one entry each, so
                // index i means the same parameter in either list. The service gets only the
                // values and has to rely on that order.
                dynamicParameters.clear();
                dynamicValues.clear();
                for (auto* processProxy : writeMessage->VgetProcessProxies())
                {
                    // The named parameter: this one with the entry's fixed key values.
                    auto dynamic = std::make_unique<VDSPGenericParameterID>();
                    dynamic->VcopyFrom (parameter);
                    for (const auto& entry : processProxy->VgetHardcodedValues().VgetEntries())
                        VGenericMessage::VsetParameterKeyFromBytes (dynamic.get(), entry.dataType, entry.keyNumber,
                                                                    static_cast<const uint8_t*> (entry.value.getData()),
                                                                    (int) entry.value.getSize());
                    // Computed after the fixed values are in place; before that the key would
                    // still be the one of this proxy's own parameter, and the manager would be
                    // asked for the wrong proxy.
                    dynamic->VcomputeParameterKey();
                    dynamicParameters.push_back (std::move (dynamic));
                    dynamicValues.add (juce::var());
                }
            }
        }
    }
    else if (VisLuaDriverDefinitionID (definitionID))
    {
        vclearProtocol();
        luaDriver = libraries.VgetLibrary (VDefinitionLibraryManager::luaDriverLibrary).VfindDefinitionByID (definitionID);
    }
    else
    {
        vclearProtocol();
        luaDriver.reset();
    }
    // Reached on every branch, so a proxy that bound nothing counts as valid too.
    VmarkValueValid();
}

void VDSPGenericProxy::vrefreshDynamicValues()
{
    // Called by `vDSPWrite` under `networkLock`. Each value is fetched from the proxy of its
    // parameter on the same device; `vDSPRead` passes on the values left by the latest refresh,
    // which are void before the first one.
    auto* parameter = vparameter();
    if (parameter == nullptr || dynamicParameters.empty())
        return;
    auto* manager = VDSPProxyManager::VgetInstance();
    for (size_t i = 0; i < dynamicParameters.size(); ++i)
    {
        auto& dynamic = *dynamicParameters[i];
        // Counted while read, so the release pass cannot take it meanwhile.
        if (auto* proxy = manager->VacquireDSPProxy (parameter->VgetDevicePhysicalID(), dynamic))
        {
            dynamicValues.set ((int) i, proxy->VgetProxyValue());
            proxy->VremoveProxyUser();
            continue;
        }
        // Overwrites the value of an earlier refresh, so an old value is not sent as if it were
        // current. The loop goes on with the other parameters.
        dynamicValues.set ((int) i, juce::var());
        const auto& keys = dynamic.VgetKeyAttributes();
        const auto& device = dynamic.VgetDeviceKeyAttributes();
        VUtility::VlogMessage (1, "Cannot obtain dynamic DSP Proxy for the following proxy object");
        VUtility::VlogMessageString (1, "Parameter Key:" + juce::String::toHexString (keys.VgetValueBuffer(), keys.VgetUsedLength()));
        VUtility::VlogMessageString (1, "Parameter Other Value:"
                                            + juce::String::toHexString (device.VgetValueBuffer(), device.VgetUsedLength()));
    }
}

void VDSPGenericProxy::vfinishWithoutSending()
{
    vfinishWrite();
}

//==============================================================================
bool VDSPGenericProxy::vDSPRead()
{
    if (VisLuaDriverDefinitionID (definitionID))
    {
        VUtility::VlogMessage (1, "VDSPGenericProxy->vDSPRead: Does not support DSP read for Lua Driver parameters");
        return false;
    }
    // With no read message there is nothing to ask the device, which counts as success.
    if (readMessage == nullptr)
        return true;
    auto* parameter = vparameter();
    if (parameter == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPGenericProxy->vDSPRead: Null parameter ID.");
        return false;
    }
    if (protocol == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPGenericProxy->vDSPRead: Invalid protocol.");
        return false;
    }
    const juce::ScopedLock sl (networkLock);
    auto* service = VDSPServices::VgetGenericService();
    // Null, not an empty list, tells the service that the message names no other parameters.
    const auto* values = dynamicParameters.empty() ? nullptr : &dynamicValues;
    if (protocol->VgetTransport() == VGenericProtocolDescription::V_TRANSPORT_TCP)
    {
        // TCP passes the reply definition along, because the answer comes back on the same
        // connection within this call. The UDP call below has no such argument: datagrams from the
        // device reach the service through its own server.
        if (service == nullptr || ! service->VsendDSPTCPCommand (*protocol, readMessage, readReply, *parameter, values, juce::var()))
        {
            VUtility::VlogMessage (1, "VDSPGenericProxy->vDSPRead: Error sending Generic DSP TCP read command");
            return false;
        }
    }
    else if (protocol->VgetTransport() == VGenericProtocolDescription::V_TRANSPORT_UDP)
    {
        if (service == nullptr || ! service->VsendDSPUDPCommand (*protocol, readMessage, *parameter, values, juce::var()))
        {
            VUtility::VlogMessage (1, "VDSPGenericProxy->vDSPRead: Error sending Generic DSP UDP read command");
            return false;
        }
    }
    return true;
}

bool VDSPGenericProxy::vDSPWrite()
{
    // The pending value is taken after this wait, not before, so what goes out is the value that
    // is pending once the slot is free.
    vwaitForSendSlot();
    auto* parameter = vparameter();
    if (parameter == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPGenericProxy->vDSPWrite: Null parameter ID.");
        return false;
    }
    juce::var pending;
    // Nothing pending means there is no write to end, hence the plain return.
    if (! vtakePendingValue (pending))
        return true;

    // From here on, every way out that sent nothing ends the write.
    const bool generic = VisProtocolDefinitionID (definitionID);
    // A generic ID without a bound protocol is a failure, while a protocol without a write
    // message, checked next, is a normal case that returns true. Lua IDs skip both checks.
    if (generic && protocol == nullptr)
    {
        VUtility::VlogMessage (1, "VDSPGenericProxy->vDSPWrite: Invalid protocol.");
        vfinishWithoutSending();
        return false;
    }
    if (generic && writeMessage == nullptr)
    {
        vfinishWithoutSending();
        return true;
    }

    bool sent = false;
    {
        // The lock ends with this block, ahead of the closing pause, so a read of this proxy need
        // not wait for `vpauseAndFinishWrite`.
        const juce::ScopedLock sl (networkLock);
        vrefreshDynamicValues(); // under the lock: two workers of this proxy may overlap
        if (generic)
        {
            auto* service = VDSPServices::VgetGenericService();
            const auto* values = dynamicParameters.empty() ? nullptr : &dynamicValues;
            if (protocol->VgetTransport() == VGenericProtocolDescription::V_TRANSPORT_TCP)
            {
                if (service == nullptr)
                {
                    VUtility::VlogMessage (1, "VDSPGenericProxy->vDSPWrite: Error sending Generic DSP TCP write command");
                    vfinishWithoutSending();
                    return false;
                }
                if (! service->VsendDSPTCPCommand (*protocol, writeMessage, writeReply, *parameter, values, pending))
                {
                    VUtility::VlogMessage (1, "VDSPGenericProxy->vDSPWrite: Error sending Generic DSP TCP write command");
                    return false;
                }
                sent = true;
            }
            else if (protocol->VgetTransport() == VGenericProtocolDescription::V_TRANSPORT_UDP)
            {
                if (service == nullptr)
                {
                    VUtility::VlogMessage (1, "VDSPGenericProxy->vDSPWrite: Error sending Generic DSP UDP write command");
                    vfinishWithoutSending();
                    return false;
                }
                if (! service->VsendDSPUDPCommand (*protocol, writeMessage, *parameter, values, pending))
                {
                    VUtility::VlogMessage (1, "VDSPGenericProxy->vDSPWrite: Error sending Generic DSP UDP write command");
                    return false;
                }
                sent = true;
            }
        }
        else if (VisLuaDriverDefinitionID (definitionID))
        {
            // The Lua driver manager takes its own lock and, through a running script,
            // may come back into the DSP proxy manager: no manager lock is held here.
            auto* drivers = VLuaDeviceDriverManager::VfindInstance();
            // Looked up at each write, so a driver started or stopped since the last one is
            // noticed. Without a manager or a processor `sent` stays false and the write ends
            // below.
            if (auto processor = drivers != nullptr ? drivers->VgetProcessor (parameter->VgetIPAddressText()) : nullptr)
            {
                processor->VuiUpdated (parameter, pending);
                sent = true;
            }
        }
    }
    // Covers a transport that is neither TCP nor UDP, a Lua ID with no driver running, and an ID
    // outside both ranges. For 9,999,999, for instance, no branch above ran, and the call still
    // returns true.
    if (! sent)
    {
        vfinishWithoutSending();
        return true;
    }
    vpauseAndFinishWrite();
    return true;
}
