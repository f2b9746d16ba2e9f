#pragma once

#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dapi/dapi_msg.h"

#include <cstdint>
#include <string>
#include <vector>

/**
    The message side of a domain manager for the library environment's clients, without
    a connection: it replaces the environment relay's send callback so every packet the
    clients send is recorded and decoded, puts the environment into (or out of) a managed
    domain through the domain handler's state and current entry, and writes the manager's
    answers with the message writer, handing them in through the relay as received
    packets.

    Layouts are those the library's domain paths read: device bodies with a device record
    (name, information with the domain address, service list), light records for
    sessions, the ConMon message records and the subscription records.
*/
class VSimulatedDomainPeer
{
public:
    struct Sent
    {
        int kind = 0;
        uint32_t destinationNode = 0;
        uint16_t destinationPort = 0;
        uint16_t sourcePort = 0;
        uint16_t type = 0;
        uint16_t sequence = 0;        // the first part's first word
        uint16_t word2 = 0;           // its second word (the status of a response)
        std::vector<uint8_t> second;  // the second part
        std::vector<uint8_t> packet;  // the whole packet

        /** The 32-bit value at 16 of a device query body (the subscription id) or of a
            4-byte body. */
        uint32_t subscriptionId() const;
        /** The heap text of a query body's name (empty without one). */
        std::string queryName() const;
        uint16_t queryFlags() const;
    };

    struct Service
    {
        std::string type;   // "_netaudio-arc._udp"
        std::string txt;    // raw TXT bytes (length-prefixed strings)
        uint16_t port = 0;
    };

    struct Device
    {
        std::string name;
        uint32_t node = 0;
        uint16_t port = 0;
        std::vector<Service> services;
        bool withRecord = true;   // false: a body without a record (final answer only)
    };

    explicit VSimulatedDomainPeer (dapi_env* env);
    ~VSimulatedDomainPeer();

    /** In the domain whose identifier is 16 bytes of `idByte` (with the state flags and
        value given), then connected to its manager (state 9: domain mode managed). */
    void VenterDomain (uint8_t idByte, uint32_t flags = 0xA, uint32_t permissions = 1);
    /** Back to the no-domain entry and no manager. */
    void VleaveDomain();
    /** Only the connection state, the domain kept: 9 (managed) or 2 (lost). */
    void VsetManaged (bool managed);

    const std::vector<Sent>& Vsent() const { return sent; }
    void Vclear() { sent.clear(); }
    /** The sent messages of one type. */
    std::vector<Sent> VsentOfType (uint16_t type) const;

    /** Hands a packet to the relay as received from the manager; the relay's answer. */
    aud_error Vdeliver (const std::vector<uint8_t>& packet);

    /** A response of `type` to `port` answering `sequence` with `status`. With a device
        the second part is a device body whose value is `subscription` (flags: final 1,
        record 2). */
    static std::vector<uint8_t> Vresponse (uint16_t port, uint16_t type, uint16_t sequence, uint16_t status,
                                           const Device* device = nullptr, uint32_t subscription = 0);
    /** A device update request (0x200B) for a subscription. */
    static std::vector<uint8_t> VdeviceUpdate (uint16_t port, uint16_t sequence, uint32_t subscription, const Device& device);
    /** A session update request (0x200E): name and SDP text (empty: gone). */
    static std::vector<uint8_t> VsessionUpdate (uint16_t port, uint16_t sequence, uint32_t subscription,
                                                const std::string& session, const std::string& sdp);
    /** A request of `type` whose second part is the 32-bit value (an unsubscribe). */
    static std::vector<uint8_t> Vvalue32 (uint16_t port, uint16_t type, uint16_t sequence, uint32_t value);
    /** A ConMon message from a device (0x2003 by default) of `kind`; `flags` is the
        first part's second word (bit 0: answer wanted). */
    static std::vector<uint8_t> VconmonMessage (uint16_t port, int kind, uint16_t sequence, uint16_t flags,
                                                uint16_t channelType, const std::string& sender,
                                                const std::vector<uint8_t>& message, uint16_t type = 0x2003);
    /** A subscription record (0x2011 response with status 0, or 0x2013 request). */
    static std::vector<uint8_t> Vsubscription (uint16_t port, uint16_t type, int kind, uint16_t sequence,
                                               uint16_t channelType, uint16_t status, const std::string& name);

    /** Port of the environment's client of that id: the clients are numbered from 2. */
    static uint16_t VclientPort (const dapi_client* client) { return dapi_client_get_id (client); }

private:
    static aud_error record (void* owner, const uint8_t* packet, size_t length);
    void domainChanged();

    dapi_env* env;
    std::vector<Sent> sent;
};
