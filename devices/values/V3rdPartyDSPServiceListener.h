#pragma once

#include <juce_core/juce_core.h>

class VDSP3rdPartyParameterID;

/**
    Told by the raw-command service of a value read from a third-party device: the
    identifier (its value already decoded) and the reply bytes. The application
    registers no listener of this kind with the service: the proxies update
    themselves after their reads.
*/
class V3rdPartyDSPServiceListener
{
public:
    virtual ~V3rdPartyDSPServiceListener() = default;

    virtual void VDSP3rdPartyDataUpdated (VDSP3rdPartyParameterID* identifier, const juce::MemoryBlock& reply) = 0;
};

/**
    What the third-party value proxies and the protocol test need of the raw-command
    service. The service implements it; tests hand in a fake.

    Called from proxy worker threads and test threads, any number at once.
*/
class V3rdPartyServiceInterface
{
public:
    virtual ~V3rdPartyServiceInterface() = default;

    /** Whether the service's TCP client exists (reads need it). */
    virtual bool VhasTCPClient() const = 0;

    /** Sends the command and reads the reply into `reply` (read up to its size, or up
        to the terminator byte when `terminated`); the reply is resized to what was
        read. False (reply emptied) on failure. */
    virtual bool vtcpSendCommandAndGetReply (const juce::String& address, int port, bool keepConnected,
                                             const juce::MemoryBlock& command, juce::MemoryBlock& reply,
                                             bool terminated, uint8_t terminatorByte) = 0;

    /** A write command by the parameter's transport; nothing is read back. */
    virtual bool VsendDSPWriteCommand (VDSP3rdPartyParameterID& parameter, const juce::MemoryBlock& command) = 0;
    /** The protocol test's write: the command is kept as the parameter's last written
        block and, by TCP with a terminator, a reply of up to 100 bytes is kept too. */
    virtual bool VsendDSPTestWriteCommand (VDSP3rdPartyParameterID& parameter, const juce::MemoryBlock& command) = 0;
    /** A temporary connection to the address and port. */
    virtual bool VcheckTCPConnection (const juce::String& address, int port) = 0;

    /** Tells the service's listeners of a value read. */
    virtual void VcallDSPListeners (VDSP3rdPartyParameterID& parameter, const juce::MemoryBlock& reply) = 0;
};
