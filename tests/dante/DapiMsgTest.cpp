/*
 * Checks the packet reader, the writer, the transport record, the address checks and the
 * dispatcher against hand-made bytes and against each other. A packet is an 8-byte header, an
 * optional address area and then records, each with a first part, a second part and a heap reached
 * by offsets from the record start. Writer tests set addresses, begin a record, fill it, and hand
 * the written length to the reader. In the dispatcher tests a Dispatch fixture connects handlers,
 * lookup and send function to one Delivery object, which collects what was delivered or sent.
 */
#include "dante/library/dapi/dapi_msg.h"
#include "dante/library/dapi/dapi_msg_dispatcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    /** A packet of hand-made bytes: an 8-byte header and the given records. */
    std::vector<uint8_t> packetOf (std::vector<uint8_t> records, uint16_t headerType = 1)
    {
        std::vector<uint8_t> packet = { 0, 8, (uint8_t) (headerType >> 8), (uint8_t) headerType, 0x10, 0, 0, 0 };
        for (const uint8_t byte : records)
            packet.push_back (byte);
        return packet;
    }

    // message keeps pointing into packet after the return, while reader is gone by then, so the
    // packet has to outlive the use of message. The result does not tell whether opening or
    // reading failed.
    aud_error readFirst (const std::vector<uint8_t>& packet, dapi_msg* message)
    {
        dapi_msg_reader reader {};
        const aud_error opened = dapi_msg_open (&reader, packet.data(), packet.size());
        if (opened != AUD_SUCCESS)
            return opened;
        return dapi_msg_read (&reader, 0, message);
    }
}

TEST (DapiMsgReader, HeaderAndRecordChecks)
{
    struct Case { const char* name; std::vector<uint8_t> packet; aud_error expected; };
    // A record starts with four big-endian words: size, type, length of the first part and length
    // of the second. With size 12 and 8 bytes of record header, 4 bytes remain for both parts, so
    // lengths 4 and 4 are refused. Length 2 is refused for type 5 yet accepted for type 0x8005.
    const std::vector<Case> cases = {
        { "header of type 2", packetOf ({ 0, 8, 0, 5, 0, 0, 0, 0 }, 2), AUD_ERR_INVALIDDATA },
        { "only a header", packetOf ({}), AUD_ERR_NOTFOUND },
        { "record of size 6", packetOf ({ 0, 6, 0, 5, 0, 0, 0, 0 }), AUD_ERR_INVALIDDATA },
        { "size not a multiple of 4", packetOf ({ 0, 10, 0, 5, 0, 0, 0, 0, 0, 0 }), AUD_ERR_INVALIDDATA },
        { "size past the packet", packetOf ({ 0, 12, 0, 5, 0, 0, 0, 0 }), AUD_ERR_INVALIDDATA },
        { "parts longer than the record", packetOf ({ 0, 12, 0, 5, 0, 4, 0, 4, 1, 2, 3, 4 }), AUD_ERR_INVALIDDATA },
        { "part length not a multiple of 4", packetOf ({ 0, 12, 0, 5, 0, 2, 0, 0, 1, 2, 3, 4 }), AUD_ERR_INVALIDDATA },
        { "odd part lengths of type 0x8005", packetOf ({ 0, 12, 0x80, 5, 0, 2, 0, 1, 1, 2, 3, 4 }), AUD_SUCCESS },
        { "a plain record", packetOf ({ 0, 12, 0, 5, 0, 4, 0, 0, 1, 2, 3, 4 }), AUD_SUCCESS },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dapi_msg message {};
        EXPECT_EQ (readFirst (c.packet, &message), c.expected);
    }
}

TEST (DapiMsgReader, HeapAccessStaysOnTheHeapSideOfTheRecord)
{
    // Record: size 24, A = 4 ("abc\0"), B = 4, heap "xy\0\0" at 16, then "zzzz" unterminated.
    const auto packet = packetOf ({ 0, 24, 0, 5, 0, 4, 0, 4, 'a', 'b', 'c', 0, 0, 0, 0, 0, 'x', 'y', 0, 0, 'z', 'z', 'z', 'z' });
    dapi_msg message {};
    ASSERT_EQ (readFirst (packet, &message), AUD_SUCCESS);
    // Offsets count from the record start. The heap begins at 8 + 4 + 4 = 16, so offset 8 is
    // refused even though a terminated string is there.
    EXPECT_STREQ (dapi_msg_string_at (&message, 16), "xy");
    EXPECT_EQ (dapi_msg_string_at (&message, 8), nullptr) << "points into the first part";
    EXPECT_EQ (dapi_msg_string_at (&message, 20), nullptr) << "not terminated inside the record";
    EXPECT_EQ (dapi_msg_string_at (&message, 0), nullptr);
    // 20 + 4 = 24 ends exactly at the end of the record and is allowed; 20 + 5 = 25 is not.
    EXPECT_NE (dapi_msg_bytes_at (&message, 20, 4), nullptr);
    EXPECT_EQ (dapi_msg_bytes_at (&message, 20, 5), nullptr);
    EXPECT_EQ (dapi_msg_bytes_at (&message, 0xFFFF, 1), nullptr);
}

TEST (DapiMsgWriter, BuildsPacketsTheReaderAccepts)
{
    uint8_t buffer[256];
    dapi_msg_writer writer {};
    ASSERT_EQ (dapi_msg_writer_init_addressed (&writer, buffer, sizeof (buffer), DAPI_MSG_ADDRESS_AREA), AUD_SUCCESS);
    ASSERT_EQ (dapi_msg_set_destination (&writer, 0x0A000001, 3), AUD_SUCCESS);
    ASSERT_EQ (dapi_msg_set_source (&writer, 0x0A000002, 7), AUD_SUCCESS);
    dapi_msg_out out {};
    ASSERT_EQ (dapi_msg_begin_request (&writer, &out, 0x2100, 0x1234), AUD_SUCCESS);
    ASSERT_EQ (dapi_msg_set_body (&out, 6), AUD_SUCCESS);
    // empty starts at 1 so that the 0 expected below must have been written by the call.
    uint16_t name = 0, empty = 1;
    ASSERT_EQ (dapi_msg_heap_add_string (&out, &name, "device"), AUD_SUCCESS);
    ASSERT_EQ (dapi_msg_heap_add (&out, &empty, 0, "x"), AUD_SUCCESS);
    EXPECT_EQ (empty, 0) << "a zero size gives no item";
    dapi_put16 (dapi_msg_out_second (&out), name);

    dapi_msg_addresses addresses {};
    ASSERT_EQ (dapi_msg_get_addresses (buffer, dapi_msg_writer_length (&writer), &addresses), AUD_SUCCESS);
    EXPECT_EQ (addresses.kind, DAPI_MSG_KIND_REQUEST);
    EXPECT_EQ (addresses.destination_node, 0x0A000001u);
    EXPECT_EQ (addresses.destination_port, 3);
    EXPECT_EQ (addresses.source_port, 7);

    dapi_msg_reader reader {};
    ASSERT_EQ (dapi_msg_open (&reader, buffer, dapi_msg_writer_length (&writer)), AUD_SUCCESS);
    // 24 is the 8-byte header plus a 16-byte address area; records begin after both.
    EXPECT_EQ (reader.first, 24u);
    dapi_msg message {};
    ASSERT_EQ (dapi_msg_read (&reader, 0, &message), AUD_SUCCESS);
    EXPECT_EQ (message.type, 0x2100);
    EXPECT_EQ (dapi_be16 (message.first), 0x1234);
    // The 6 bytes asked for became 8, since a part length of this type has to be a multiple of 4.
    EXPECT_EQ (message.length_b, 8);
    EXPECT_STREQ (dapi_msg_string_at (&message, dapi_be16 (message.second)), "device");
    size_t next = 0;
    EXPECT_EQ (dapi_msg_next (&reader, message.offset, &next), AUD_ERR_NOTFOUND);
}

TEST (DapiMsgWriter, RefusesWhatDoesNotFit)
{
    uint8_t buffer[64];
    dapi_msg_writer writer {};
    EXPECT_EQ (dapi_msg_writer_init (&writer, buffer, 7), AUD_ERR_NOMEMORY);

    ASSERT_EQ (dapi_msg_writer_init_addressed (&writer, buffer, sizeof (buffer), 16), AUD_SUCCESS);
    uint8_t* sub = nullptr;
    // The address area was reserved with 16 bytes, which two 8-byte sub-records use up. The third
    // is refused although the buffer has space left, because that space belongs to the records.
    EXPECT_EQ (dapi_msg_add_address (&writer, 64, 8, &sub), AUD_SUCCESS);
    EXPECT_EQ (dapi_msg_add_address (&writer, 65, 8, &sub), AUD_SUCCESS);
    EXPECT_EQ (dapi_msg_add_address (&writer, 66, 8, &sub), AUD_ERR_NOMEMORY) << "a third 8-byte sub-record";

    dapi_msg_out out {};
    ASSERT_EQ (dapi_msg_begin_request (&writer, &out, 0x2004, 1), AUD_SUCCESS);
    dapi_msg_out response {};
    // A packet has one kind, and the request begun above has fixed it. Setting the same kind again
    // is accepted, as the next line shows.
    EXPECT_EQ (dapi_msg_begin_response (&writer, &response, 0x2004, 1), AUD_ERR_INVALIDDATA) << "response after a request";
    EXPECT_EQ (dapi_msg_set_kind (&writer, DAPI_MSG_KIND_REQUEST), AUD_SUCCESS);

    // The record is left as it was when an item does not fit.
    const size_t before = dapi_msg_writer_length (&writer);
    uint16_t offset = 0;
    std::vector<uint8_t> big (64, 0xAB);
    EXPECT_EQ (dapi_msg_heap_add (&out, &offset, big.size(), big.data()), AUD_ERR_NOMEMORY);
    EXPECT_EQ (dapi_msg_writer_length (&writer), before);
    // A transport write needs a second part as well as the payload, so a refusal has to undo both.
    // Bytes 6 and 7 of the record, the length of the second part, must still read 0.
    EXPECT_EQ (dapi_msg_write_transport (&out, big.data(), big.size()), AUD_ERR_NOMEMORY);
    EXPECT_EQ (dapi_msg_writer_length (&writer), before);
    EXPECT_EQ (dapi_be16 (buffer + out.offset + 6), 0) << "no second part left behind";
    EXPECT_EQ (dapi_msg_write_transport (&out, big.data(), 0), AUD_ERR_INVALIDPARAMETER);
}

TEST (DapiMsgTransport, RoundTripAndStatus)
{
    uint8_t buffer[128];
    dapi_msg_writer writer {};
    ASSERT_EQ (dapi_msg_writer_init_addressed (&writer, buffer, sizeof (buffer), 16), AUD_SUCCESS);
    ASSERT_EQ (dapi_msg_set_destination (&writer, 0x0A000001, 9), AUD_SUCCESS);
    dapi_msg_out out {};
    ASSERT_EQ (dapi_msg_begin_request (&writer, &out, DAPI_MSG_TYPE_TRANSPORT, 77), AUD_SUCCESS);
    const uint8_t routing[] = { 0xFF, 0xFF, 0, 5, 1 };
    ASSERT_EQ (dapi_msg_write_transport (&out, routing, sizeof (routing)), AUD_SUCCESS);

    dapi_msg_reader reader {};
    ASSERT_EQ (dapi_msg_open (&reader, buffer, dapi_msg_writer_length (&writer)), AUD_SUCCESS);
    dapi_msg message {};
    ASSERT_EQ (dapi_msg_read (&reader, 0, &message), AUD_SUCCESS);
    uint16_t status = 9, id = 0;
    const uint8_t* payload = nullptr;
    size_t length = 0;
    ASSERT_EQ (dapi_msg_read_transport (&message, &status, &id, &payload, &length), AUD_SUCCESS);
    EXPECT_EQ (status, 0);
    EXPECT_EQ (id, 77);
    ASSERT_EQ (length, sizeof (routing));
    EXPECT_EQ (std::memcmp (payload, routing, length), 0);

    // A payload length reaching past the record is refused.
    dapi_put16 (buffer + message.offset + 12, 200);
    // The edited word sits at 8 + 4 = 12, the start of the second part, and gives the payload
    // length. The record's own sizes are intact, so reading the message still succeeds and the
    // refusal is left to the transport decoder.
    ASSERT_EQ (dapi_msg_read (&reader, 0, &message), AUD_SUCCESS);
    EXPECT_EQ (dapi_msg_read_transport (&message, &status, &id, &payload, &length), AUD_ERR_INVALIDDATA);

    // A non-zero status carries no payload, and a 12-byte record is enough.
    const auto failed = packetOf ({ 0, 12, 0x20, 0x04, 0, 4, 0, 0, 0, 5, 0, 6 });
    // The first part is the id 5 followed by the status 6. The first successful read made payload
    // point into buffer, so the null expected below shows that the old pointer does not survive.
    ASSERT_EQ (readFirst (failed, &message), AUD_SUCCESS);
    ASSERT_EQ (dapi_msg_read_transport (&message, &status, &id, &payload, &length), AUD_SUCCESS);
    EXPECT_EQ (status, 6);
    EXPECT_EQ (id, 5);
    EXPECT_EQ (payload, nullptr);
    const auto wrongType = packetOf ({ 0, 12, 0x20, 0x05, 0, 4, 0, 0, 0, 5, 0, 6 });
    ASSERT_EQ (readFirst (wrongType, &message), AUD_SUCCESS);
    EXPECT_EQ (dapi_msg_read_transport (&message, &status, &id, &payload, &length), AUD_ERR_INVALIDDATA);
}

TEST (DapiMsgAddresses, DestinationChecks)
{
    struct Case { const char* name; uint32_t node; uint16_t port; uint32_t own; aud_error expected; };
    // An own node of 0 turns the node comparison off. The first two rows are refused with no own
    // node given, so those checks do not depend on it.
    const Case cases[] = {
        { "port 0xFFFF", 0x0A000001, 0xFFFF, 0, AUD_ERR_INVALIDDATA },
        { "node 0", 0, 3, 0, AUD_ERR_INVALIDDATA },
        { "another node", 0x0A000001, 3, 0x0A000002, AUD_ERR_HOSTUNREACH },
        { "own node", 0x0A000001, 3, 0x0A000001, AUD_SUCCESS },
        { "no own node given", 0x0A000001, 3, 0, AUD_SUCCESS },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        uint8_t buffer[64];
        dapi_msg_writer writer {};
        ASSERT_EQ (dapi_msg_writer_init_addressed (&writer, buffer, sizeof (buffer), 16), AUD_SUCCESS);
        ASSERT_EQ (dapi_msg_set_destination (&writer, c.node, c.port), AUD_SUCCESS);
        // The packet has a header and addresses but no record, which is enough for this check.
        EXPECT_EQ (dapi_msg_check_addresses (buffer, dapi_msg_writer_length (&writer), c.own, nullptr), c.expected);
    }
    uint8_t bare[8];
    dapi_msg_writer writer {};
    ASSERT_EQ (dapi_msg_writer_init (&writer, bare, sizeof (bare)), AUD_SUCCESS);
    dapi_msg_addresses addresses {};
    EXPECT_EQ (dapi_msg_get_addresses (bare, sizeof (bare), &addresses), AUD_ERR_NOTFOUND);
}

namespace
{
    // One object serves as context for the lookup, the handler callbacks and the send function, so
    // a test can see in one place what they did. Three of the four slots get handlers; the last
    // stays null.
    struct Delivery
    {
        dapi_msg_handler* handlers[4] {};
        std::vector<std::pair<uint16_t, uint16_t>> seen;   // (handler port, message type)
        std::vector<uint8_t> sent;
    };

    // Slots may be null, so that is tested before the port is compared. When no handler is found,
    // receive reports AUD_ERR_NOTFOUND, as port 9 shows.
    dapi_msg_handler* lookupPort (void* context, uint16_t port)
    {
        auto* delivery = static_cast<Delivery*> (context);
        for (auto* handler : delivery->handlers)
            if (handler != nullptr && handler->port == port)
                return handler;
        return nullptr;
    }

    void onMessage (dapi_msg_handler* handler, void* context, const dapi_msg_addresses*, const dapi_msg* message)
    {
        static_cast<Delivery*> (context)->seen.emplace_back (handler->port, message->type);
    }

    // Copies the bytes, because the packet lives in a buffer that the dispatcher uses again for
    // the next one.
    aud_error capture (void* owner, const uint8_t* packet, size_t length)
    {
        static_cast<Delivery*> (owner)->sent.assign (packet, packet + length);
        return AUD_SUCCESS;
    }

    /** A dispatcher with handlers on ports 2, 3 and 4; the one on 4 has no callback. */
    struct Dispatch
    {
        // The dispatcher is given the addresses of delivery and buffer, so a Dispatch must stay
        // where it was built and must not be copied.
        Delivery delivery;
        dapi_msg_dispatcher* dispatcher = nullptr;
        uint8_t buffer[DAPI_MSG_BUFFER_SIZE];
        Dispatch()
        {
            // EXPECT is used because the fatal ASSERT macros return a void expression, which a
            // constructor does not permit.
            EXPECT_EQ (dapi_msg_dispatcher_new (&dispatcher), AUD_SUCCESS);
            dapi_msg_dispatcher_set_buffer (dispatcher, buffer, sizeof (buffer));
            dapi_msg_dispatcher_set_own_port (dispatcher, DAPI_MSG_OWN_PORT);
            dapi_msg_dispatcher_set_lookup (dispatcher, lookupPort, &delivery, nullptr);
            for (uint16_t port : { 2, 3, 4 })
                EXPECT_EQ (dapi_msg_handler_new (dispatcher, port, &delivery.handlers[port - 2]), AUD_SUCCESS);
            dapi_msg_handler_set_callback (delivery.handlers[0], onMessage, &delivery);
            dapi_msg_handler_set_callback (delivery.handlers[1], onMessage, &delivery);
        }
        ~Dispatch()
        {
            for (auto* handler : delivery.handlers)
                dapi_msg_handler_delete (handler);
            dapi_msg_dispatcher_delete (dispatcher);
        }
    };

    std::vector<uint8_t> twoMessagesTo (uint16_t port)
    {
        uint8_t buffer[128];
        dapi_msg_writer writer {};
        dapi_msg_writer_init_addressed (&writer, buffer, sizeof (buffer), 16);
        dapi_msg_set_destination (&writer, 0x0A000001, port);
        dapi_msg_out out {};
        // The last argument is the length of the first part, so the first record takes 8 bytes and
        // the second 8 + 4 = 12.
        dapi_msg_begin (&writer, &out, 0x2009, 0);
        dapi_msg_begin (&writer, &out, 0x200A, 4);
        return std::vector<uint8_t> (buffer, buffer + dapi_msg_writer_length (&writer));
    }
}

TEST (DapiMsgDispatcher, DeliversToTheHandlerOfTheDestinationPort)
{
    Dispatch d;
    auto packet = twoMessagesTo (3);
    EXPECT_EQ (dapi_msg_dispatcher_receive (d.dispatcher, packet.data(), packet.size()), AUD_SUCCESS);
    const std::vector<std::pair<uint16_t, uint16_t>> expected = { { 3, 0x2009 }, { 3, 0x200A } };
    EXPECT_EQ (d.delivery.seen, expected);

    d.delivery.seen.clear();
    struct Case { uint16_t port; aud_error expected; };
    // Port 9 has no handler, port 4 has one without a callback, and port 1 succeeds though no
    // handler sits there. None of the five may reach a callback, which the check after the loop
    // confirms.
    for (const Case c : { Case { 9, AUD_ERR_NOTFOUND }, Case { 4, AUD_ERR_DONE }, Case { 1, AUD_SUCCESS },
                          Case { 0, AUD_ERR_INVALIDDATA }, Case { 0xFFFF, AUD_ERR_INVALIDDATA } })
    {
        packet = twoMessagesTo (c.port);
        EXPECT_EQ (dapi_msg_dispatcher_receive (d.dispatcher, packet.data(), packet.size()), c.expected) << c.port;
    }
    EXPECT_TRUE (d.delivery.seen.empty());

    // A malformed second record ends the pass after the first was delivered.
    packet = twoMessagesTo (2);
    // The second record is the last 12 bytes of the packet. The low byte of its size goes from 12
    // to 6, which is less than the record header itself.
    packet[packet.size() - 12 + 1] = 6;
    EXPECT_EQ (dapi_msg_dispatcher_receive (d.dispatcher, packet.data(), packet.size()), AUD_ERR_INVALIDDATA);
    EXPECT_EQ (d.delivery.seen.size(), 1u);
}

TEST (DapiMsgDispatcher, SendFillsTheRequestSourcePortAndAnswersSwapAddresses)
{
    Dispatch d;
    dapi_msg_writer writer {};
    ASSERT_EQ (dapi_msg_dispatcher_start_packet (d.dispatcher, &writer, nullptr), AUD_SUCCESS);
    // The missing send function is reported ahead of the missing destination, which this packet
    // lacks as well.
    EXPECT_EQ (dapi_msg_dispatcher_send (d.dispatcher, &writer, 5), AUD_ERR_NOTINITIALISED);
    dapi_msg_dispatcher_set_send (d.dispatcher, capture, &d.delivery);
    EXPECT_EQ (dapi_msg_dispatcher_send (d.dispatcher, &writer, 5), AUD_ERR_NOTFOUND) << "no destination";

    dapi_msg_set_destination (&writer, 0x0A000009, 40);
    dapi_msg_out out {};
    ASSERT_EQ (dapi_msg_begin_request (&writer, &out, 0x2004, 1), AUD_SUCCESS);
    ASSERT_EQ (dapi_msg_dispatcher_send (d.dispatcher, &writer, 5), AUD_SUCCESS);
    dapi_msg_addresses sent {};
    ASSERT_EQ (dapi_msg_get_addresses (d.delivery.sent.data(), d.delivery.sent.size(), &sent), AUD_SUCCESS);
    EXPECT_EQ (sent.source_port, 5);
    // The first send wrote 5 into the packet as its source port, so the same packet cannot go out
    // again as 6.
    EXPECT_EQ (dapi_msg_dispatcher_send (d.dispatcher, &writer, 6), AUD_ERR_INVALIDDATA) << "another source port";

    // Given the addresses of an earlier packet, this begins a response with the two ends swapped:
    // port 5 was the source and becomes the destination, and node 0x0A000009 with port 40 becomes
    // the source.
    ASSERT_EQ (dapi_msg_dispatcher_start_packet (d.dispatcher, &writer, &sent), AUD_SUCCESS);
    dapi_msg_addresses answer {};
    ASSERT_EQ (dapi_msg_get_addresses (d.dispatcher->buffer, dapi_msg_writer_length (&writer), &answer), AUD_SUCCESS);
    EXPECT_EQ (answer.kind, DAPI_MSG_KIND_RESPONSE);
    EXPECT_EQ (answer.destination_port, 5);
    EXPECT_EQ (answer.source_node, 0x0A000009u);
    EXPECT_EQ (answer.source_port, 40);
}
