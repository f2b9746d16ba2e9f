#pragma once

#include "devices/values/VDSPProxy.h"
#include "model/definitions/VObjectDefinition.h"

#include <memory>
#include <vector>

class VDSPGenericParameterID;
class VGenericMessageDefinition;
class VGenericProtocolDefinition;
class VGenericProtocolDescription;

/**
    The value proxy of a device value driven by a user-defined generic protocol or by
    a Lua driver, chosen by the parameter's definition ID (`PROTOCOL`):
    2,000,000..3,999,999 a generic protocol, 4,000,000..5,999,999 a Lua driver,
    anything else binds nothing.

    Generic protocol: writes send the protocol's write message (with the current
    values of the parameters its process proxies name, read from their own proxies)
    and reads send its read message, by TCP or UDP through the generic-protocol
    service (`VGenericDSPServiceInterface`, installed in `VDSPServices`); a read's
    value comes back through the manager (`VDSPGenericDataUpdated`), not here.
    Lua driver: writes go to the driver running for the parameter's device address
    (its `LuaUIUpdatedCallback`); reads are refused.

    A write that sends nothing (no protocol or write message, a transport other than
    TCP and UDP, no driver running, an ID outside both ranges) still ends, so the
    proxy does not stay busy and later device values are applied. The bound
    definitions are held shared, so a library reload cannot pull them away from a
    worker. The network lock serialises this proxy's own reads and writes; no lock
    of the DSP proxy manager is held while the Lua driver manager is asked.
*/
class VDSPGenericProxy : public VDSPProxy
{
public:
    static constexpr int32_t objectType = genericProxyType;
    static constexpr int32_t noDefinition = 9999999;

    VDSPGenericProxy();
    ~VDSPGenericProxy() override;

    static bool VisProtocolDefinitionID (int32_t id) noexcept { return id >= 2000000 && id <= 3999999; }
    static bool VisLuaDriverDefinitionID (int32_t id) noexcept { return id >= 4000000 && id <= 5999999; }

    /** Keeps a copy of a generic parameter (else logged, old copy kept), binds its
        protocol or driver and marks the value valid. */
    void VinitializeDSPProxyObject (VDSPParameterID& parameter) override;
    /** Generic devices are addressed by the parameter itself: always null. */
    VDeviceID* VgetTargetDevice() override { return nullptr; }

    int32_t VgetDefinitionID() const noexcept { return definitionID; }
    const VGenericProtocolDescription* VgetProtocol() const noexcept { return protocol; }

protected:
    bool vDSPWrite() override;
    bool vDSPRead() override;

private:
    VDSPGenericParameterID* vparameter() const;
    void vbindProtocol();
    void vclearProtocol();
    /** Copies the current value of each dynamic parameter's proxy (created when missing). */
    void vrefreshDynamicValues();
    /** Ends a write after which nothing went out. */
    void vfinishWithoutSending();

    juce::CriticalSection networkLock;
    std::vector<std::unique_ptr<VDSPGenericParameterID>> dynamicParameters;
    juce::Array<juce::var> dynamicValues;
    int32_t definitionID = noDefinition;
    VSharedDefinition protocolDefinitionHeld;
    const VGenericProtocolDescription* protocol = nullptr;
    const VGenericMessageDefinition* writeMessage = nullptr;
    const VGenericMessageDefinition* writeReply = nullptr;
    const VGenericMessageDefinition* readMessage = nullptr;
    const VGenericMessageDefinition* readReply = nullptr;
    VSharedDefinition luaDriver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPGenericProxy)
};
