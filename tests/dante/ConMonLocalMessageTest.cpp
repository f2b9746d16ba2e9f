/*
 * Checks the local ConMon message functions on plain byte buffers. Requests are built into one
 * fixed buffer and judged by the returned length and by fields read back at known offsets.
 * Hand-made messages, put together by two small helpers, then go through the validator and must
 * give the expected code, where 0 means accepted. Last, opcodes and status values are turned into
 * names.
 */
#include "dante/library/conmon/conmon_local_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    using CmlBytes = std::vector<uint8_t>;

    // Gives a zero-filled message whose length field matches the vector. The length must cover the
    // 10 header bytes, which are written through a bare pointer, and must fit 16 bits or the cast
    // would cut it.
    CmlBytes cmlLocal (uint16_t version, uint16_t opcode, uint16_t status, size_t length)
    {
        CmlBytes b (length, 0);
        conmon_local_header_init (b.data(), version, opcode);
        conmon_local_set_length (b.data(), (uint16_t) length);
        conmon_local_set_status_word (b.data(), status);
        return b;
    }

    void cmlLe16 (CmlBytes& b, size_t at, uint16_t v) { conmon_local_write_u16 (b.data() + at, v); }
}

TEST (ConMonLocalMessage, RequestsHaveTheirLengths)
{
    uint8_t buffer[CONMON_LOCAL_BUFFER_SIZE] {};
    // 10 header bytes, 20 characters and a terminator make 31; at version 0x1300 the last argument
    // takes no space. At 0x1400 the name has a fixed 32 bytes, cut to 31 characters, and the
    // argument follows at byte 42: 10 + 32 + 2 = 44.
    EXPECT_EQ (conmon_local_build_connect (buffer, 0x1300, "Pelora Dante Console", 10), 31u);
    EXPECT_EQ (conmon_local_get_length (buffer), 31);
    std::memset (buffer, 0, sizeof (buffer));
    EXPECT_EQ (conmon_local_build_connect (buffer, 0x1400, "a name longer than thirty-one characters", 10), 44u);
    EXPECT_EQ (std::strlen ((const char*) buffer + 10), 31u);
    EXPECT_EQ (conmon_local_read_u16 (buffer + 42), 10);

    EXPECT_EQ (conmon_local_build_register (buffer, 0x1000, CONMON_LOCAL_REGISTER, 2, 1, 0), 14u);
    EXPECT_EQ (conmon_local_build_register (buffer, 0x1503, CONMON_LOCAL_REGISTER, 1, 0, 4440), 16u);
    EXPECT_EQ (conmon_local_read_u16 (buffer + 14), 4440);

    EXPECT_EQ (conmon_local_build_subscribe (buffer, 0x1000, CONMON_LOCAL_SUBSCRIBE, 2, 0, nullptr), 23u);
    EXPECT_EQ (conmon_local_build_subscribe (buffer, 0x1503, CONMON_LOCAL_SUBSCRIBE, 2, 0, nullptr), 25u);
    EXPECT_EQ (conmon_local_build_subscribe (buffer, 0x1503, CONMON_LOCAL_UNSUBSCRIBE, 2, 0, "StageA"), 31u);
    EXPECT_STREQ ((const char*) buffer + 14, "StageA");

    conmon_message_head head {};
    conmon_message_head_init (&head, 0xFFFF, 7000, 0, 0, nullptr, nullptr);
    std::vector<uint8_t> big (7000);
    EXPECT_EQ (conmon_local_build_send_message (buffer, 0x1503, "x", 1, 0, &head, big.data(), big.size()), 0u)
        << "a body that does not fit the buffer";
}

TEST (ConMonLocalMessage, ValidationTable)
{
    struct Case
    {
        const char* what;
        CmlBytes message;
        uint16_t expected;
    };
    std::vector<Case> cases;
    // Takes the message by value, so a message can be changed after it was added without touching
    // the stored case.
    auto add = [&] (const char* what, CmlBytes b, uint16_t expected) { cases.push_back ({ what, std::move (b), expected }); };

    add ("keepalive response", cmlLocal (0x1503, 0x000, 1, 10), 0);
    add ("error responses need no further check", cmlLocal (0x1503, 0x400, 9, 10), 0);
    // The version is 0 here as well, yet 4 is expected: the size is checked before the version.
    add ("below the header", CmlBytes (9, 0), 4);
    add ("version below 0x1000", cmlLocal (0x0FFF, 0x000, 1, 10), 3);
    add ("unknown opcode", cmlLocal (0x1503, 0x600, 1, 10), 9);

    // One 36-byte record at offset 324 ends exactly at 360. A count of 2 would need 324 + 72 = 396
    // bytes.
    CmlBytes connect = cmlLocal (0x1503, 0x100, 1, 324 + 36);
    cmlLe16 (connect, 310, 1);
    cmlLe16 (connect, 312, 36);
    cmlLe16 (connect, 314, 324);
    add ("connect response with one network", connect, 0);
    CmlBytes connectBad = connect;
    cmlLe16 (connectBad, 310, 2);
    add ("connect response whose networks pass its end", connectBad, 7);
    CmlBytes older = cmlLocal (0x1100, 0x100, 1, 56 + 88);
    cmlLe16 (older, 54, 1);
    add ("older connect response", older, 0);
    add ("older connect response too short", cmlLocal (0x1100, 0x100, 1, 50), 4);
    add ("connect as an event", cmlLocal (0x1503, 0x100, 2, 10), 6);

    add ("name event of 41 bytes", cmlLocal (0x1503, 0x501, 2, 41), 4);
    add ("name event of 42 bytes", cmlLocal (0x1503, 0x501, 2, 42), 0);
    add ("name event sent as a response", cmlLocal (0x1503, 0x501, 1, 42), 6);

    CmlBytes subscribe = cmlLocal (0x1503, 0x310, 0, 25);
    cmlLe16 (subscribe, 10, 2);
    add ("subscribe request", subscribe, 0);
    CmlBytes subscribeType = subscribe;
    cmlLe16 (subscribeType, 10, 9);
    add ("subscribe request of type 9", subscribeType, 7);
    CmlBytes unterminated = cmlLocal (0x1503, 0x310, 0, 30);
    cmlLe16 (unterminated, 10, 2);
    // Sixteen bytes from offset 14 fill the message to its end at 30, leaving no terminator.
    std::memset (unterminated.data() + 14, 'x', 16);
    add ("subscribe request with an unterminated name", unterminated, 7);
    CmlBytes response = cmlLocal (0x1503, 0x310, 1, 16 + 72);
    cmlLe16 (response, 10, 2);
    add ("subscribe response whose records do not fit", response, 4);

    CmlBytes channel = cmlLocal (0x1503, 0x510, 2, 40 + 4);
    // The inner message starts at byte 16 with its length at 18, high byte first: 16 + 28 = 44 is
    // the end, and 29 passes it by one.
    channel[18] = 0;
    channel[19] = 28;
    add ("channel message", channel, 0);
    CmlBytes channelLong = channel;
    channelLong[19] = 29;
    add ("channel message whose inner length passes its end", channelLong, 7);
    add ("named channel message too short", cmlLocal (0x1503, 0x511, 2, 71), 4);

    CmlBytes networks = cmlLocal (0x1503, 0x500, 2, 16 + 36);
    cmlLe16 (networks, 10, 1);
    add ("networks changed", networks, 0);
    // A wrong network count gives 7, but too many subscription records give 4 below: two need 16 +
    // 144 = 160 bytes, and 88 are there.
    cmlLe16 (networks, 10, 2);
    add ("networks changed with the wrong count", networks, 7);

    CmlBytes changed = cmlLocal (0x1503, 0x521, 2, 16 + 72);
    cmlLe16 (changed, 10, 1);
    add ("subscriptions changed", changed, 0);
    cmlLe16 (changed, 10, 2);
    add ("subscriptions changed with too many records", changed, 4);

    CmlBytes send = cmlLocal (0x1503, 0x400, 0, 76 + 12);
    // Here the inner message starts at byte 52 with its length at 54, so 52 + 36 = 88 fits
    // exactly.
    send[54] = 0;
    send[55] = 36;
    add ("send message request", send, 0);
    send[55] = 37;
    add ("send message whose inner length passes its end", send, 7);

    for (const Case& c : cases)
        EXPECT_EQ (conmon_local_validate (c.message.data(), c.message.size()), c.expected) << c.what;
}

TEST (ConMonLocalMessage, Names)
{
    EXPECT_STREQ (conmon_local_opcode_name (0x330), "CLEAR_REMOTE");
    EXPECT_STREQ (conmon_local_opcode_name (0x521), "Subscriptions Changed");
    EXPECT_STREQ (conmon_local_status_name (13), "Not Found");
    EXPECT_STREQ (conmon_local_status_name (14), "Unknown");
}
