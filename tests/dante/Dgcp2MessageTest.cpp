/*
 * Checks the layout of DGCP2 packets and the limits their readers and writers keep. Packets are
 * built in memory, either through the add functions or by copying raw body bytes behind a header,
 * and then read back at body offsets. The header's length field ties the two sides together:
 * writers advance it as the body grows, and readers derive the end of the body from it. The last
 * test checks how status codes map to names and errors.
 */
#include "dante/library/dgcp2/dgcp2_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Returns an empty version 2 packet. The version has to be set first, because the header
    // length depends on it: 20 bytes for version 2 and 10 for version 1.
    dgcp2_packet dgcp2TestPacket()
    {
        dgcp2_packet packet;
        dgcp2_packet_init (&packet, 2);
        dgcp2_header_init (&packet, 0x1001, 1);
        return packet;
    }

    /** A received packet holding exactly these body bytes. */
    dgcp2_packet dgcp2Received (const std::vector<uint8_t>& body)
    {
        dgcp2_packet packet = dgcp2TestPacket();
        // The copy has no bound of its own, so the body must fit the 1452 bytes a version 2 packet
        // offers.
        std::memcpy (dgcp2_body (&packet), body.data(), body.size());
        dgcp2_header_set_length (&packet, (uint16_t) (20 + body.size()));
        return packet;
    }
}

TEST (Dgcp2MessageTest, HeaderStartsAtItsOwnLengthAndKeepsTheClientId)
{
    dgcp2_packet packet;
    dgcp2_packet_init (&packet, 2);
    const uint8_t id[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // The id is set before the header is initialised to show that initialising leaves bytes 10 to
    // 19 alone.
    dgcp2_header_set_client_id (&packet, 0xBEEF, id);
    dgcp2_header_init (&packet, 0x1001, 0x110);
    // Numbers are big-endian: 0x1001 at 0, the length 20 at 2, 0x0110 at 6 and 0xBEEF at 10,
    // followed by the eight id bytes.
    const uint8_t expected[20] = { 0x10, 0x01, 0x00, 20, 0, 0, 0x01, 0x10, 0, 0, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8 };
    EXPECT_EQ (0, std::memcmp (packet.raw, expected, 20));
    EXPECT_EQ (1452, packet.body_capacity);

    dgcp2_packet v1;
    dgcp2_packet_init (&v1, 1);
    dgcp2_header_init (&v1, 0x1001, 1);
    EXPECT_EQ (10, dgcp2_header_length (&v1));
    // Both versions share one total: 1452 + 20 and 1462 + 10 are each 1472.
    EXPECT_EQ (1462, v1.body_capacity);
}

TEST (Dgcp2MessageTest, FieldSizesAndAlignment)
{
    struct Case { const char* text; uint16_t size; };
    // A string takes its characters plus a terminator, rounded up to an even size: "ab" needs 3
    // bytes and takes 4, while "abcd" needs 5 and takes 6.
    for (const Case& c : { Case { "", 2 }, Case { "ab", 4 }, Case { "abc", 4 }, Case { "abcd", 6 } })
    {
        dgcp2_packet packet = dgcp2TestPacket();
        // Starts at a value no first field can have, so the 0 checked below must have been written
        // by the call.
        uint16_t offset = 99;
        ASSERT_EQ (AUD_SUCCESS, dgcp2_body_add_string (&packet, c.text, &offset));
        EXPECT_EQ (0, offset);
        EXPECT_EQ (c.size, dgcp2_body_length (&packet)) << c.text;
    }

    // A 32-bit value at a body end of 2 mod 4 lands 2 bytes on, growing the body by 6.
    dgcp2_packet packet = dgcp2TestPacket();
    uint16_t offset = 0;
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_add_string (&packet, "a", &offset));
    // The string took 2 bytes, and these 3 are padded to 4, which gives a body of 6.
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_add_bytes (&packet, 3, "xyz", &offset));
    EXPECT_EQ (6, dgcp2_body_length (&packet));
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_add_u32 (&packet, 0xA1B2C3D4, &offset));
    EXPECT_EQ (8, offset);
    EXPECT_EQ (12, dgcp2_body_length (&packet));
    EXPECT_EQ (32, dgcp2_header_length (&packet));
    uint32_t value = 0;
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_get_u32 (&packet, 8, &value));
    EXPECT_EQ (0xA1B2C3D4u, value);

    // Wide strings are 32-bit units on a multiple of 4, ended by a 32-bit 0.
    const uint16_t wide[] = { 'e', 't', 'h', 0 };
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_add_wstring (&packet, wide, 64, &offset));
    // The four units, terminator included, take 16 bytes, so the body grows from 12 to 28.
    EXPECT_EQ (12, offset);
    EXPECT_EQ (28, dgcp2_body_length (&packet));
    uint16_t back[8] = {};
    // Goes in as the room in units and comes back as the number of characters without the
    // terminator.
    size_t count = 8;
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_get_wstring (&packet, 12, back, &count));
    EXPECT_EQ (3u, count);
    EXPECT_EQ (0, std::memcmp (back, wide, sizeof (wide)));
}

TEST (Dgcp2MessageTest, WritersRefuseToPassTheCapacityAndWriteNothing)
{
    dgcp2_packet packet = dgcp2TestPacket();
    uint16_t offset = 0;
    // A null source is accepted and the body still grows, here leaving exactly 2 bytes free.
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_add_bytes (&packet, 1450, nullptr, &offset));
    // Body end 1450 is 2 mod 4, so the value would start at 1452, where the capacity already ends.
    EXPECT_EQ (AUD_ERR_MSGSIZE, dgcp2_body_add_u32 (&packet, 1, &offset));
    EXPECT_EQ (AUD_ERR_MSGSIZE, dgcp2_body_add_string (&packet, "ab", &offset));
    dgcp2_array array;
    EXPECT_EQ (AUD_ERR_MSGSIZE, dgcp2_body_add_array (&packet, 1, &array));
    EXPECT_EQ (1470, dgcp2_header_length (&packet));
    // Two bytes fit exactly, so the refusals above changed nothing and the limit itself may be
    // reached.
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_add_string (&packet, "a", &offset));
    EXPECT_EQ (1472, dgcp2_header_length (&packet));
    EXPECT_EQ (AUD_ERR_INVALIDPARAMETER, dgcp2_body_add_string (nullptr, "a", &offset));
    EXPECT_EQ (AUD_ERR_INVALIDPARAMETER, dgcp2_body_add_string (&packet, nullptr, &offset));
}

TEST (Dgcp2MessageTest, ReadersStayInsideTheBody)
{
    // An array claiming 4 entries where 3 fit; an unterminated text at 6.
    dgcp2_packet packet = dgcp2Received ({ 0, 4, 0, 6, 0, 8, 'a', 'b' });
    dgcp2_array array;
    // Four 2-byte entries after the 2-byte count would need 10 bytes of the 8. A false count is a
    // data error, whereas an odd offset or one at the body end is a parameter error.
    EXPECT_EQ (AUD_ERR_INVALIDDATA, dgcp2_body_get_array (&packet, 0, &array));
    EXPECT_EQ (AUD_ERR_INVALIDPARAMETER, dgcp2_body_get_array (&packet, 1, &array));
    EXPECT_EQ (AUD_ERR_INVALIDPARAMETER, dgcp2_body_get_array (&packet, 8, &array));
    EXPECT_EQ (AUD_ERR_INVALIDDATA, dgcp2_body_get_array (&packet, 6, &array));   // count 0x6162, no entries

    char text[16];
    size_t size = sizeof (text);
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_get_string (&packet, 6, text, &size));
    EXPECT_STREQ ("ab", text);
    // With room for one character and the terminator, the text is cut and the call still succeeds.
    size = 2;
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_get_string (&packet, 6, text, &size));
    EXPECT_STREQ ("a", text);

    uint32_t value = 0;
    // Offsets 2 and 6 are not multiples of 4. Offset 4 is, and its bytes 0, 8, 'a', 'b' give
    // 0x00086162.
    EXPECT_EQ (AUD_ERR_INVALIDPARAMETER, dgcp2_body_get_u32 (&packet, 2, &value));
    EXPECT_EQ (AUD_ERR_INVALIDPARAMETER, dgcp2_body_get_u32 (&packet, 6, &value));
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_get_u32 (&packet, 4, &value));
    EXPECT_EQ (0x00086162u, value);
    // Five bytes from offset 4 would end at 9, one past the body.
    EXPECT_EQ (AUD_ERR_INVALIDPARAMETER, dgcp2_body_get_bytes (&packet, 4, 5, nullptr));

    // A wide string without its terminating 0 stops at the body end.
    dgcp2_packet wide = dgcp2Received ({ 0, 0, 0, 'x', 0, 0, 0, 'y' });
    uint16_t chars[8];
    size_t count = 8;
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_get_wstring (&wide, 0, chars, &count));
    EXPECT_EQ (2u, count);
    EXPECT_EQ (0, chars[2]);

    // A length field beyond the buffer is held to the buffer.
    dgcp2_packet huge = dgcp2TestPacket();
    dgcp2_header_set_length (&huge, 0xFFFF);
    EXPECT_EQ (1452, dgcp2_body_length (&huge));
    // A length below the 20-byte header gives an empty body instead of wrapping below zero.
    dgcp2_header_set_length (&huge, 4);
    EXPECT_EQ (0, dgcp2_body_length (&huge));
    EXPECT_EQ (AUD_ERR_INVALIDPARAMETER, dgcp2_body_get_array (&huge, 0, &array));
}

TEST (Dgcp2MessageTest, StatusNamesAndErrors)
{
    struct Case { uint16_t status; const char* name; aud_error error; };
    // Name and error are looked up separately: 0x14 and 0x23 have no name but map to specific
    // errors, and 0x55, without either, falls back to the system error.
    const Case cases[] = {
        { 0, "Request", AUD_SUCCESS },          { 2, "Event", AUD_SUCCESS },
        { 0x14, "?", AUD_ERR_VERSION },         { 0x23, "?", AUD_ERR_MSGSIZE },
        { 0x31, "Unrecognised opcode", AUD_ERR_INVALIDDATA },
        { 0x32, "Unsupported opcode", AUD_ERR_NOTSUPPORTED },
        { 0x81, "Not connected", AUD_ERR_NOTCONN }, { 0x82, "Too many clients", AUD_ERR_NOBUFS },
        { 0x80, "Server error", AUD_ERR_SYSTEM },   { 0x55, "?", AUD_ERR_SYSTEM },
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ (c.name, dgcp2_status_name (c.status)) << c.status;
        EXPECT_EQ (c.error, dgcp2_status_to_error (c.status)) << c.status;
    }
}
