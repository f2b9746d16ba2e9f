/*
 * Stands in for a domain manager at message level, with no socket. Outgoing traffic reaches record
 * through the relay's send callback and is split into Sent entries; incoming traffic is built as
 * bytes by the static functions and pushed through the relay by Vdeliver. The builders share
 * DomainPeerWriter, which begins a message, fills its body and heap, and hands over the finished
 * bytes. Domain changes are made by writing the handler's fields and then running its callbacks,
 * so clients see them as real changes. The environment has to outlive the peer, whose destructor
 * still uses it.
 */
#include "VSimulatedDomainPeer.h"

#include "dante/library/dapi/dapi_domain_handler.h"
#include "dante/library/dapi/dapi_msg_dispatcher.h"
#include "dante/library/dapi/dapi_msg_records.h"

#include <cstring>

namespace
{
    constexpr uint32_t domainPeerManagerNode = 1;

    // Builds one message in a fixed buffer. The writer keeps working on that buffer, so it must
    // not be resized until finish, which has to be the last call.
    struct DomainPeerWriter
    {
        std::vector<uint8_t> buffer = std::vector<uint8_t> (1500);
        dapi_msg_writer writer {};
        dapi_msg_out out {};

        DomainPeerWriter (uint16_t port, int kind, uint16_t type, uint16_t sequence)
        {
            dapi_msg_writer_init_addressed (&writer, buffer.data(), buffer.size(), DAPI_MSG_ADDRESS_AREA);
            dapi_msg_set_destination (&writer, 0x0A000001, port);
            dapi_msg_set_source (&writer, domainPeerManagerNode, 1);
            // Any kind other than a response is written as a request.
            if (kind == DAPI_MSG_KIND_RESPONSE)
                dapi_msg_begin_response (&writer, &out, type, sequence);
            else
                dapi_msg_begin_request (&writer, &out, type, sequence);
        }

        // Turns an offset within the message, as the heap calls return it, into a pointer into the
        // buffer. The message does not begin at the start of the buffer, so out.offset has to be
        // added.
        uint8_t* at (uint16_t offset) { return buffer.data() + out.offset + offset; }

        // Passes a C string without a length, so text ends at its first zero byte. Data that may
        // hold zeros has to go through bytes, which passes its size.
        uint16_t string (const std::string& text)
        {
            uint16_t offset = 0;
            dapi_msg_heap_add_string (&out, &offset, text.c_str());
            return offset;
        }

        uint16_t bytes (const std::string& data)
        {
            uint16_t offset = 0;
            dapi_msg_heap_add (&out, &offset, data.size(), data.data());
            return offset;
        }

        /** A device body with the device's record. */
        void device (const VSimulatedDomainPeer::Device& d, uint32_t subscription)
        {
            // Each builder here that uses the heap sets the body size before its first heap entry;
            // keep that order when adding one.
            dapi_msg_set_body (&out, 24);
            uint16_t record = 0;
            if (d.withRecord)
            {
                const uint16_t name = string (d.name);
                // Node and port are laid out high byte first whatever the host's byte order: node
                // 0x0A000009 with port 0x1234 becomes 0A 00 00 09 12 34.
                const uint8_t where[6] = { (uint8_t) (d.node >> 24), (uint8_t) (d.node >> 16), (uint8_t) (d.node >> 8),
                                           (uint8_t) d.node, (uint8_t) (d.port >> 8), (uint8_t) d.port };
                uint16_t address = 0, info = 0, list = 0;
                // Records refer to each other by offset, so the inner entries are written first:
                // the address before the information that points to it, and the name, information
                // and list before the device record.
                dapi_msg_heap_add (&out, &address, 6, where);
                dapi_msg_heap_alloc (&out, &info, 20);
                dapi_put16 (at (info), 8);
                dapi_put16 (at (info) + 8, address);
                std::vector<uint16_t> services;
                for (const auto& service : d.services)
                {
                    const uint16_t type = string (service.type);
                    const uint16_t txt = service.txt.empty() ? 0 : bytes (service.txt);
                    uint16_t at16 = 0;
                    dapi_msg_heap_alloc (&out, &at16, 12);
                    // The 2 is set only when there is TXT data, so the word is 7 with it and 5
                    // without. An offset of 0 stands for no entry.
                    dapi_put16 (at (at16), (uint16_t) (1 | (txt != 0 ? 2 : 0) | 4));
                    dapi_put16 (at (at16) + 2, type);
                    dapi_put16 (at (at16) + 4, txt);
                    dapi_put16 (at (at16) + 6, (uint16_t) service.txt.size());
                    dapi_put16 (at (at16) + 8, service.port);
                    services.push_back (at16);
                }
                if (! services.empty())
                {
                    // A count word, then the service offsets from byte 4 on. Three services take
                    // 10 bytes, with offsets at 4, 6 and 8. Without services there is no list and
                    // its offset stays 0.
                    dapi_msg_heap_alloc (&out, &list, 4 + 2 * services.size());
                    dapi_put16 (at (list), (uint16_t) services.size());
                    for (size_t i = 0; i < services.size(); ++i)
                        dapi_put16 (at (list) + 4 + 2 * i, services[i]);
                }
                dapi_msg_heap_alloc (&out, &record, 8);
                dapi_put16 (at (record), name);
                dapi_put16 (at (record) + 2, (uint16_t) (1 | (list != 0 ? 2 : 0)));
                dapi_put16 (at (record) + 4, info);
                dapi_put16 (at (record) + 6, list);
            }
            uint8_t* body = dapi_msg_out_second (&out);
            dapi_put32 (body + 16, subscription);
            // Gives 3 with a record and 1 without; in the second case the record offset below is
            // 0.
            dapi_put16 (body + 20, (uint16_t) (1 | (d.withRecord ? 2 : 0)));
            dapi_put16 (body + 22, record);
        }

        std::vector<uint8_t> finish()
        {
            // Cuts the buffer to the length actually written, so the unused rest of the 1500 bytes
            // is not delivered as part of the packet.
            buffer.resize (dapi_msg_writer_length (&writer));
            return buffer;
        }
    };
}

// The body's size picks the layout: from 20 bytes on the value is read at 16, from 4 to 19 bytes
// it is read at the start, and anything shorter gives 0.
uint32_t VSimulatedDomainPeer::Sent::subscriptionId() const
{
    if (second.size() >= 20)
        return dapi_be32 (second.data() + 16);
    return second.size() >= 4 ? dapi_be32 (second.data()) : 0;
}

uint16_t VSimulatedDomainPeer::Sent::queryFlags() const
{
    // The word at 22 needs 24 bytes; shorter bodies count as having no flags, which also makes
    // queryName return an empty string.
    return second.size() >= 24 ? dapi_be16 (second.data() + 22) : 0;
}

std::string VSimulatedDomainPeer::Sent::queryName() const
{
    if ((queryFlags() & 2) == 0 || second.size() < 26)
        return {};
    // The body holds only the name's offset, and the text itself lies elsewhere in the message.
    // That is why each Sent keeps the whole packet, which is opened again here to resolve the
    // offset.
    dapi_msg_reader reader {};
    dapi_msg message {};
    if (dapi_msg_open (&reader, packet.data(), packet.size()) != AUD_SUCCESS || dapi_msg_read (&reader, 0, &message) != AUD_SUCCESS)
        return {};
    const char* text = dapi_msg_string_at (&message, dapi_be16 (second.data() + 24));
    return text != nullptr ? text : "";
}

VSimulatedDomainPeer::VSimulatedDomainPeer (dapi_env* e) : env (e)
{
    dapi_msg_dispatcher_set_send (dapi_env_get_relay (env), record, this);
}

VSimulatedDomainPeer::~VSimulatedDomainPeer()
{
    // The relay holds a raw pointer to this peer, so the callback is cleared before the peer goes
    // away. The callback that was set before the peer is not put back.
    dapi_msg_dispatcher_set_send (dapi_env_get_relay (env), nullptr, nullptr);
}

// One packet can carry several messages. Each becomes its own Sent, with the packet's addresses
// and a full copy of the packet. If a later message cannot be read the call returns an error, but
// the entries already added stay.
aud_error VSimulatedDomainPeer::record (void* owner, const uint8_t* packet, size_t length)
{
    auto* self = static_cast<VSimulatedDomainPeer*> (owner);
    dapi_msg_addresses addresses {};
    dapi_msg_get_addresses (packet, length, &addresses);
    dapi_msg_reader reader {};
    if (dapi_msg_open (&reader, packet, length) != AUD_SUCCESS)
        return AUD_ERR_INVALIDDATA;
    size_t offset = reader.first;
    for (;;)
    {
        dapi_msg message {};
        if (dapi_msg_read (&reader, offset, &message) != AUD_SUCCESS)
            return AUD_ERR_INVALIDDATA;
        Sent s;
        s.kind = addresses.kind;
        s.destinationNode = addresses.destination_node;
        s.destinationPort = addresses.destination_port;
        s.sourcePort = addresses.source_port;
        s.type = message.type;
        // A first part too short for a word leaves that word 0, so a 0 here can also mean the word
        // was absent.
        s.sequence = message.length_a >= 2 ? dapi_be16 (message.first) : 0;
        s.word2 = message.length_a >= 4 ? dapi_be16 (message.first + 2) : 0;
        if (message.second != nullptr)
            s.second.assign (message.second, message.second + message.length_b);
        s.packet.assign (packet, packet + length);
        self->sent.push_back (std::move (s));
        // Failing to find a next message is the normal end of the loop, hence the success result.
        size_t next = 0;
        if (dapi_msg_next (&reader, offset, &next) != AUD_SUCCESS)
            return AUD_SUCCESS;
        offset = next;
    }
}

std::vector<VSimulatedDomainPeer::Sent> VSimulatedDomainPeer::VsentOfType (uint16_t type) const
{
    std::vector<Sent> found;
    for (const auto& s : sent)
        if (s.type == type)
            found.push_back (s);
    return found;
}

void VSimulatedDomainPeer::domainChanged()
{
    // Writing handler->current directly notifies nobody, so the callback is run by hand. It is
    // called without a null check and must be registered beforehand.
    const auto& callbacks = dapi_env_get_domain_handler (env)->callbacks;
    callbacks.domain_info (callbacks.context);
}

void VSimulatedDomainPeer::VsetManaged (bool managed)
{
    // Only the connection state: leaving state 9 through the handler would also drop
    // the current domain.
    dapi_domain_handler* handler = dapi_env_get_domain_handler (env);
    handler->state = managed ? 9 : 2;
    handler->callbacks.state (handler->callbacks.context);
}

// The new entry is stored and announced before the state becomes 9, so whoever reacts to the state
// already finds the domain in place. When the state is 9 already, only the domain change is
// announced.
void VSimulatedDomainPeer::VenterDomain (uint8_t idByte, uint32_t flags, uint32_t permissions)
{
    dapi_domain_handler* handler = dapi_env_get_domain_handler (env);
    dapi_domain entry {};
    std::memset (entry.id, idByte, sizeof (entry.id));
    entry.key = 1;
    entry.role = 1;
    entry.flags = flags;
    entry.permissions = permissions;
    handler->current = entry;
    domainChanged();
    if (handler->state != 9)
        dapi_domain_handler_set_state (handler, 9);
}

void VSimulatedDomainPeer::VleaveDomain()
{
    dapi_domain_handler* handler = dapi_env_get_domain_handler (env);
    // Same order as on entering: the entry is emptied and announced first, then the state drops to
    // 2.
    dapi_domain_make_none (&handler->current);
    domainChanged();
    dapi_domain_handler_set_state (handler, 2);
}

aud_error VSimulatedDomainPeer::Vdeliver (const std::vector<uint8_t>& packet)
{
    return dapi_msg_dispatcher_receive (dapi_env_get_relay (env), packet.data(), packet.size());
}

std::vector<uint8_t> VSimulatedDomainPeer::Vresponse (uint16_t port, uint16_t type, uint16_t sequence, uint16_t status,
                                                       const Device* device, uint32_t subscription)
{
    DomainPeerWriter w (port, DAPI_MSG_KIND_RESPONSE, type, sequence);
    // The status is the second word of the first part, the same place record reads word2 from.
    // Without a device no second part is set here.
    dapi_put16 (dapi_msg_out_first (&w.out) + 2, status);
    if (device != nullptr)
        w.device (*device, subscription);
    return w.finish();
}

std::vector<uint8_t> VSimulatedDomainPeer::VdeviceUpdate (uint16_t port, uint16_t sequence, uint32_t subscription,
                                                          const Device& device)
{
    DomainPeerWriter w (port, DAPI_MSG_KIND_REQUEST, 0x200B, sequence);
    w.device (device, subscription);
    return w.finish();
}

std::vector<uint8_t> VSimulatedDomainPeer::VsessionUpdate (uint16_t port, uint16_t sequence, uint32_t subscription,
                                                           const std::string& session, const std::string& sdp)
{
    DomainPeerWriter w (port, DAPI_MSG_KIND_REQUEST, 0x200E, sequence);
    dapi_msg_set_body (&w.out, 24);
    const uint16_t name = w.string (session);
    // Without SDP text the offset stays 0 and the record's flag word is 1; with text it is 3.
    const uint16_t text = sdp.empty() ? 0 : w.string (sdp);
    uint16_t light = 0;
    dapi_msg_heap_alloc (&w.out, &light, 8);
    dapi_put16 (w.at (light), (uint16_t) (1 | (text != 0 ? 2 : 0)));
    dapi_put16 (w.at (light) + 2, name);
    dapi_put16 (w.at (light) + 4, text);
    uint8_t* body = dapi_msg_out_second (&w.out);
    dapi_put32 (body + 16, subscription);
    dapi_put16 (body + 20, 4);
    dapi_put16 (body + 22, light);
    return w.finish();
}

std::vector<uint8_t> VSimulatedDomainPeer::Vvalue32 (uint16_t port, uint16_t type, uint16_t sequence, uint32_t value)
{
    DomainPeerWriter w (port, DAPI_MSG_KIND_REQUEST, type, sequence);
    dapi_msg_write_value32 (&w.out, value);
    return w.finish();
}

std::vector<uint8_t> VSimulatedDomainPeer::VconmonMessage (uint16_t port, int kind, uint16_t sequence, uint16_t flags,
                                                           uint16_t channelType, const std::string& sender,
                                                           const std::vector<uint8_t>& message, uint16_t type)
{
    DomainPeerWriter w (port, kind, type, sequence);
    // The flags take the same word that Vresponse uses for its status, whichever kind of message
    // is written.
    dapi_put16 (dapi_msg_out_first (&w.out) + 2, flags);
    dapi_msg_set_body (&w.out, 8);
    const uint16_t name = sender.empty() ? 0 : w.string (sender);
    // Built from the iterator range, so zero bytes in the message survive; the length is written
    // separately at 4.
    const uint16_t bytes = w.bytes (std::string (message.begin(), message.end()));
    uint8_t* body = dapi_msg_out_second (&w.out);
    dapi_put16 (body, channelType);
    dapi_put16 (body + 2, name);
    dapi_put16 (body + 4, (uint16_t) message.size());
    dapi_put16 (body + 6, bytes);
    return w.finish();
}

std::vector<uint8_t> VSimulatedDomainPeer::Vsubscription (uint16_t port, uint16_t type, int kind, uint16_t sequence,
                                                          uint16_t channelType, uint16_t status, const std::string& name)
{
    DomainPeerWriter w (port, kind, type, sequence);
    dapi_msg_set_body (&w.out, 48);
    const uint16_t item = w.string (name);
    uint8_t* body = dapi_msg_out_second (&w.out);
    dapi_put16 (body, channelType);
    dapi_put16 (body + 2, status);
    dapi_put16 (body + 4, 0);
    dapi_put16 (body + 6, item);
    // Fills bytes 8 to 23 with one fixed pattern, ending where the process word at 24 starts. Only
    // the channel type, status and name differ between the bodies built here.
    std::memset (body + 8, 0x11, 16);
    dapi_put16 (body + 24, 77);        // the sender's process
    dapi_put16 (body + 26, 8800);      // its port
    std::memset (body + 28, 0x5A, 8);  // its device id
    const uint8_t address[4] = { 10, 0, 0, 9 };
    std::memcpy (body + 36, address, 4);
    return w.finish();
}
