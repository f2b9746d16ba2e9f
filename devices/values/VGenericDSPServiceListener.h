#pragma once

#include <juce_core/juce_core.h>

class VDSPGenericParameterID;
class VGenericMessageDefinition;
class VGenericProtocolDescription;

/**
    Told by the generic-protocol service of every parameter value it decoded from a
    device's message or reply. `create` asks the listener to create what it needs
    (a value proxy) when nothing exists yet for the identifier.

    Called on the thread that received the message, with no lock of the service held;
    the identifier is valid only during the call.
*/
class VGenericDSPServiceListener
{
public:
    virtual ~VGenericDSPServiceListener() = default;

    virtual void VDSPGenericDataUpdated (VDSPGenericParameterID* identifier, const juce::var& value, uint8_t create) = 0;
};

/**
    What the generic value proxies need of the generic-protocol service: one message
    sent by TCP (optionally with its reply read and reported to the listeners) or by
    UDP, and the listener list. The service implements it; tests hand in a fake.

    `dynamicValues` are the current values of the parameters the message's process
    proxies name (null when it has none); `value` is the value to send (void for a
    read). Called from proxy worker threads, any number at once.
*/
class VGenericDSPServiceInterface
{
public:
    virtual ~VGenericDSPServiceInterface() = default;

    virtual bool VsendDSPTCPCommand (const VGenericProtocolDescription& protocol, const VGenericMessageDefinition* message,
                                     const VGenericMessageDefinition* reply, const VDSPGenericParameterID& parameter,
                                     const juce::Array<juce::var>* dynamicValues, const juce::var& value) = 0;
    virtual bool VsendDSPUDPCommand (const VGenericProtocolDescription& protocol, const VGenericMessageDefinition* message,
                                     const VDSPGenericParameterID& parameter, const juce::Array<juce::var>* dynamicValues,
                                     const juce::var& value) = 0;

    /** Null and duplicates are ignored on adding. */
    virtual void VaddDSPServiceListener (VGenericDSPServiceListener* listener) = 0;
    virtual void VremoveDSPServiceListener (VGenericDSPServiceListener* listener) = 0;
};
