/*
 * Checks reading and building of DGCP messages, and the channel format records that
 * dr_channel_format keeps. On the reading side, wireMessage assembles raw bytes, view wraps them
 * in a dgcp_message, and the accessors must return only what lies inside both the received bytes
 * and the claimed length. On the building side, a zeroed dgcp_buffer gets a header, then a list,
 * then strings and records behind the list, and the length in its header tracks where the next
 * piece goes. Offsets in both directions count from the start of the message, so the 10-byte
 * header and the 2 list bytes put the first entry at 12.
 */
#include "dante/library/dr/dgcp_message.h"
#include "dante/library/dr/dr_channel_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    /** A received message built byte by byte: header, then the bytes given. */
    std::vector<uint8_t> wireMessage (uint16_t version, uint16_t opcode, uint16_t status, const std::vector<uint8_t>& body,
                                      int lengthField = -1)
    {
        std::vector<uint8_t> bytes (10);
        // A negative lengthField means the true size. Any other value is written as given, so a
        // test can make the header claim 9 or 400 bytes whatever really follows.
        const uint16_t length = (uint16_t) (lengthField >= 0 ? lengthField : (int) (10 + body.size()));
        const uint16_t header[5] = { version, length, 0x1234, opcode, status };
        for (int i = 0; i < 5; ++i)
        {
            // Fields are big-endian, which puts the length at bytes 2 and 3 and the status at 8
            // and 9.
            bytes[2 * i] = (uint8_t) (header[i] >> 8);
            bytes[2 * i + 1] = (uint8_t) header[i];
        }
        bytes.insert (bytes.end(), body.begin(), body.end());
        return bytes;
    }

    // The message points into the vector instead of owning bytes, so the vector must outlive it
    // and must not reallocate while it is in use.
    dgcp_message view (const std::vector<uint8_t>& bytes)
    {
        dgcp_message message {};
        EXPECT_EQ (dgcp_message_init (&message, bytes.data(), bytes.size()), AUD_SUCCESS);
        return message;
    }

    // Reads the list straight from the buffer, without the checked readers: the entry count from
    // byte 11, then 4 bytes for each pair from offset 12.
    std::vector<std::pair<uint16_t, uint16_t>> pairsOf (const dgcp_buffer& buffer)
    {
        std::vector<std::pair<uint16_t, uint16_t>> pairs;
        for (unsigned i = 0; i < buffer.bytes[11]; ++i)
            pairs.emplace_back (dgcp_read16 (buffer.bytes + 12 + 4 * i), dgcp_read16 (buffer.bytes + 14 + 4 * i));
        return pairs;
    }

    // GoogleTest allows one stderr capture at a time, so take() must be called before another
    // object is created.
    struct StderrCapture
    {
        StderrCapture() { testing::internal::CaptureStderr(); }
        std::string take() { return testing::internal::GetCapturedStderr(); }
    };
}

// ----------------------------------------------------------------------------------
// Reading

TEST (DgcpMessage, ShortOrInconsistentMessagesAreRefused)
{
    struct Case { const char* what; std::vector<uint8_t> bytes; aud_error expected; uint16_t length; };
    std::vector<uint8_t> six (6, 0);
    // Nine is one less than the header itself, the largest length that must be refused.
    auto belowHeader = wireMessage (0x2801, 0, 1, {}, 9);
    auto exact = wireMessage (0x2801, 0, 1, {});
    auto longClaim = wireMessage (0x2801, 0, 1, std::vector<uint8_t> (30, 0), 400);
    auto shortClaim = wireMessage (0x2801, 0, 1, std::vector<uint8_t> (30, 0), 20);
    const Case cases[] =
    {
        { "six bytes",                six,         AUD_ERR_INVALIDDATA, 0 },
        { "length field below 10",    belowHeader, AUD_ERR_INVALIDDATA, 0 },
        { "header only",              exact,       AUD_SUCCESS,         10 },
        { "field says 400, 40 came",  longClaim,   AUD_SUCCESS,         40 },
        { "field says 20, 40 came",   shortClaim,  AUD_SUCCESS,         20 },
    };
    for (const Case& c : cases)
    {
        dgcp_message message {};
        EXPECT_EQ (dgcp_message_init (&message, c.bytes.data(), c.bytes.size()), c.expected) << c.what;
        // The usable length is the smaller of the claimed and the received size, and stays 0 when
        // the message is refused.
        EXPECT_EQ (message.length, c.length) << c.what;
    }
    dgcp_message none {};
    EXPECT_EQ (dgcp_message_init (&none, nullptr, 12), AUD_ERR_INVALIDDATA);
    // A refused message can still be queried and reads as empty.
    EXPECT_EQ (dgcp_message_opcode (&none), 0);
    EXPECT_EQ (dgcp_list_count (&none), 0);
}

TEST (DgcpMessage, OffsetResolutionChecksRangeAlignmentSizeAndTerminator)
{
    // 40 bytes: header, 2 list bytes, then "abc\0" at 12, an unterminated tail at 36.
    std::vector<uint8_t> body (30, 0);
    // Body index 2 is message offset 12. Copying 4 bytes brings the terminator of "abc" along,
    // whereas the 4 bytes of "wxyz" leave theirs out and end exactly at 40.
    std::memcpy (body.data() + 2, "abc", 4);
    std::memcpy (body.data() + 26, "wxyz", 4);
    const auto bytes = wireMessage (0x2801, 0x2000, 1, body);
    const dgcp_message message = view (bytes);

    // The alignment is given as a power of two, so 2 asks for a multiple of 4 and 0 accepts any
    // offset. An upper bound of 0 means the end of the message, and min is the number of bytes
    // that must remain.
    struct Case { const char* what; uint16_t offset; uint32_t lower, upper; unsigned power; size_t min; bool found; };
    const Case cases[] =
    {
        { "zero is absent",               0,  0,  0,  0, 0, false },
        { "inside the header",            8,  0,  0,  0, 0, false },
        { "equal to the length",          40, 0,  0,  0, 0, false },
        { "last byte",                    39, 0,  0,  0, 1, true },
        { "odd for a 4-aligned record",   13, 0,  0,  2, 1, false },
        { "aligned record",               12, 0,  0,  2, 4, true },
        { "too little room",              36, 0,  0,  2, 8, false },
        { "below the lower bound",        12, 16, 0,  0, 0, false },
        { "at the upper bound",           20, 0,  20, 0, 0, false },
        { "upper bound below lower",      12, 16, 14, 0, 0, false },
    };
    for (const Case& c : cases)
    {
        StderrCapture capture;
        size_t available = 0;
        const uint8_t* p = dgcp_offset_resolve_sized (&message, c.offset, c.lower, c.upper, c.power, c.min, &available);
        EXPECT_EQ (p != nullptr, c.found) << c.what;
        if (p != nullptr)
        {
            EXPECT_EQ (p, bytes.data() + c.offset) << c.what;
            // The room is counted up to the upper bound if there is one, otherwise to the message
            // end: offset 12 leaves 28 bytes and offset 39 leaves 1.
            EXPECT_EQ (available, (c.upper != 0 ? c.upper : 40u) - c.offset) << c.what;
        }
        EXPECT_EQ (capture.take(), "") << c.what << ": the resolution warnings reach no output";
    }

    size_t length = 0;
    EXPECT_STREQ (dgcp_string_resolve (&message, 12, 0, 0, &length), "abc");
    EXPECT_EQ (length, 3u);
    EXPECT_EQ (dgcp_string_resolve (&message, 36, 0, 0, nullptr), nullptr) << "terminator past the end";
    // The terminator of "abc" is at 15, so a bound of 14 cuts it off although the text starts
    // inside.
    EXPECT_EQ (dgcp_string_resolve (&message, 12, 0, 14, nullptr), nullptr) << "terminator past the upper bound";
}

TEST (DgcpMessage, ALengthFieldPastTheDatagramNeverReachesBeyondIt)
{
    // 40 bytes arrive, the length field claims 400: offset 100 is past what came.
    std::vector<uint8_t> body (30, 'x');
    auto bytes = wireMessage (0x2801, 0x3000, 1, body, 400);
    // Reserving can move the storage, so it has to happen before view takes the address.
    bytes.reserve (512);   // bytes beyond the datagram exist in memory but are not the message
    const dgcp_message message = view (bytes);
    // The claimed length is kept for inspection, but the lookups below are held to the 40 bytes.
    EXPECT_EQ (message.raw_length, 400);
    EXPECT_EQ (dgcp_offset_resolve (&message, 100, 0, 0, 1), nullptr);
    EXPECT_EQ (dgcp_string_resolve (&message, 20, 0, 0, nullptr), nullptr) << "no terminator in the 40 bytes";
    bytes[11] = 200;   // present count far past the data
    const dgcp_message counted = view (bytes);
    // Entry 6 covers offsets 36 to 39, the last four bytes received, so it is still available
    // despite the inflated count.
    EXPECT_NE (dgcp_list_entry (&counted, 6, 4), nullptr);
    EXPECT_EQ (dgcp_list_entry (&counted, 7, 4), nullptr) << "entry 7 would end at 44";
    EXPECT_EQ (dgcp_offset_table_record (&counted, 50, 4), nullptr);
}

TEST (DgcpMessage, ListEntriesPairsAndRecordsAfterTheEntries)
{
    // Three pairs, then a record at 24 (4-aligned) and a string at 32.
    std::vector<uint8_t> body = { 0, 3, 0, 7, 0, 9, 0, 10, 0, 11, 0, 24, 0, 32 };
    // The count and three pairs use 14 bytes. Eight more for the record bring the message to 32
    // bytes, which is where the string then starts.
    body.resize (14 + 8, 0);
    body.insert (body.end(), { 'n', 'a', 'm', 'e', 0 });
    const auto bytes = wireMessage (0x2801, 0x2010, 1, body);
    const dgcp_message message = view (bytes);
    EXPECT_EQ (dgcp_list_count (&message), 3);
    uint16_t first = 0, second = 0;
    ASSERT_TRUE (dgcp_list_pair (&message, 1, &first, &second));
    EXPECT_EQ (first, 10);
    EXPECT_EQ (second, 11);
    // Indexes start at 0, so an index equal to the count is already outside.
    EXPECT_FALSE (dgcp_list_pair (&message, 3, &first, &second));
    EXPECT_EQ (dgcp_list_find_pair (&message, 9), -1) << "only first values are searched";
    EXPECT_EQ (dgcp_list_find_pair (&message, 10), 1);
    // Three 4-byte entries end at 24, making that the first offset a record may have, while 20
    // falls in the third pair.
    EXPECT_EQ (dgcp_list_resolve_after_entries (&message, 24, 4, 2, 8), bytes.data() + 24);
    EXPECT_EQ (dgcp_list_resolve_after_entries (&message, 20, 4, 0, 1), nullptr) << "inside the entries";
    EXPECT_STREQ (dgcp_list_string_after_entries (&message, 32, 4), "name");
}

TEST (DgcpMessage, CapabilitiesFieldsFollowTheResponseVersion)
{
    // Gives each 16-bit field a value that reveals its position: offset 10 holds 1, offset 22
    // holds 7 and offset 38 holds 15. An accessor reading the wrong place returns a wrong number.
    std::vector<uint8_t> body (30, 0);
    for (size_t i = 0; i < body.size(); i += 2)
        body[i + 1] = (uint8_t) (i / 2 + 1);   // field at 10 + i holds i / 2 + 1
    struct Case { uint16_t version; uint16_t txFlows; uint16_t interfaces; uint32_t flags; uint16_t mask; };
    // Each later version makes more fields readable. Fields a version lacks read as 0, except the
    // flow interfaces, which default to 1. The flags are 32 bits wide at offset 32 and so join 12
    // and 13 into 0x000C000D.
    const Case cases[] =
    {
        { 0x2500, 0, 1, 0, 0 },
        { 0x2600, 7, 11, 0, 0 },
        { 0x2703, 7, 11, 0x000C000D, 0 },
        { 0x2711, 7, 11, 0x000C000D, 15 },
    };
    for (const Case& c : cases)
    {
        const auto bytes = wireMessage (c.version, DGCP_OPCODE_CAPABILITIES, 1, body);
        const dgcp_message m = view (bytes);
        EXPECT_EQ (dgcp_capabilities_device_word (&m), 1);
        EXPECT_EQ (dgcp_capabilities_tx_channels (&m), 2);
        EXPECT_EQ (dgcp_capabilities_rx_channels (&m), 3);
        EXPECT_EQ (dgcp_capabilities_max_tx_flow_slots (&m), 5);
        EXPECT_EQ (dgcp_capabilities_max_rx_flow_slots (&m), 6);
        EXPECT_EQ (dgcp_capabilities_tx_flows (&m), c.txFlows) << std::hex << c.version;
        // The receive flows and the transmit labels become readable together with the transmit
        // flows, so one column decides all three.
        EXPECT_EQ (dgcp_capabilities_rx_flows (&m), c.txFlows ? 8 : 0);
        EXPECT_EQ (dgcp_capabilities_tx_labels (&m), c.txFlows ? 9 : 0);
        EXPECT_EQ (dgcp_capabilities_max_flow_interfaces (&m), c.interfaces);
        EXPECT_EQ (dgcp_capabilities_flags (&m), c.flags);
        EXPECT_EQ (dgcp_capabilities_extra_mask (&m), c.mask);
    }
    // A newer version whose message stops early reads the missing fields as absent.
    const auto cut = wireMessage (0x2711, DGCP_OPCODE_CAPABILITIES, 1, std::vector<uint8_t> (body.begin(), body.begin() + 12));
    const dgcp_message m = view (cut);
    EXPECT_EQ (dgcp_capabilities_max_rx_flow_slots (&m), 6);
    EXPECT_EQ (dgcp_capabilities_tx_flows (&m), 0);
    EXPECT_EQ (dgcp_capabilities_max_flow_interfaces (&m), 1);
    EXPECT_EQ (dgcp_capabilities_flags (&m), 0u);
}

TEST (DgcpMessage, AddressAndAes67Records)
{
    // Address records at 12 (family 2), 20 (family 6) and 28 (family 9); AES67 at 36.
    std::vector<uint8_t> body (2, 0);
    // In each 8-byte record the family is byte 1, the port bytes 2 and 3, and the address bytes 4
    // to 7. The port 0x115C is 4444 and 0x0FA0 is 4000.
    const uint8_t records[] = { 16, 2, 0x11, 0x5C, 10, 0, 0, 5,
                                16, 6, 0x0F, 0xA0, 10, 0, 0, 6,
                                16, 9, 0x00, 0x01, 10, 0, 0, 7 };
    body.insert (body.end(), records, records + sizeof (records));
    std::vector<uint8_t> aes (28, 0);
    // The length is counted in 2-byte words, so 14 stands for the full 28 bytes.
    aes[0] = 14;   // 14 words
    // Flag 4 is left out on purpose, so that value2 must come back as 0.
    aes[3] = 1 | 2 | 8;
    aes[4] = 239; aes[7] = 9;
    aes[15] = 0x42;
    aes[27] = 0x33;
    body.insert (body.end(), aes.begin(), aes.end());
    const auto bytes = wireMessage (0x2801, 0x3200, 1, body);
    const dgcp_message m = view (bytes);

    uint32_t expected = 0;
    const uint8_t dotted[4] = { 10, 0, 0, 5 };
    // Addresses keep the byte order of the wire. Copying the four bytes gives the expected number
    // on hosts of either endianness.
    std::memcpy (&expected, dotted, 4);
    EXPECT_EQ (dr_address_record_address (&m, 12), expected);
    EXPECT_EQ (dr_address_record_port (&m, 12), 4444);
    EXPECT_EQ (dr_address_record_address (&m, 20), 0xFFFFFFFFu) << "family 6 has no address";
    EXPECT_EQ (dr_address_record_port (&m, 20), 4000);
    // An unlisted family gives no port either, unlike family 6, where the port is still read.
    EXPECT_EQ (dr_address_record_port (&m, 28), 0);
    EXPECT_EQ (dr_address_record_address (&m, 14), 0xFFFFFFFFu) << "misaligned";
    // Offset 0 means that there is no record and gives the same answer as an unusable one.
    EXPECT_EQ (dr_address_record_address (&m, 0), 0xFFFFFFFFu);

    dr_aes67_info info {};
    ASSERT_TRUE (dr_aes67_info_decode (&m, 36, &info));
    EXPECT_EQ (info.flags, 11);
    const uint8_t group[4] = { 239, 0, 0, 9 };
    std::memcpy (&expected, group, 4);
    EXPECT_EQ (info.address, expected);
    EXPECT_EQ (info.value1, 0x42u);
    EXPECT_EQ (info.value2, 0u) << "flag 4 is not set";
    EXPECT_EQ (info.value3, 0x33u);

    // A record whose length byte passes the message, or is too small, or whose flagged
    // field lies past its length, is refused.
    auto longer = bytes;
    // Twenty words are 40 bytes, which from offset 36 would end at 76 in a message of 64.
    longer[36] = 20;
    EXPECT_FALSE (dr_aes67_info_decode (&m, 0, &info));
    const dgcp_message lm = view (longer);
    EXPECT_FALSE (dr_aes67_info_decode (&lm, 36, &info));
    auto tiny = bytes;
    tiny[36] = 1;
    const dgcp_message tm = view (tiny);
    EXPECT_FALSE (dr_aes67_info_decode (&tm, 36, &info));
    auto cut = bytes;
    cut[36] = 12;   // 24 bytes: flag 8's field at 24 lies outside
    const dgcp_message cm = view (cut);
    EXPECT_FALSE (dr_aes67_info_decode (&cm, 36, &info));
}

// ----------------------------------------------------------------------------------
// Building

TEST (DgcpBuffer, HeaderAndCapacity)
{
    // The buffer must start zeroed, because a capacity of 0 is what selects the default.
    dgcp_buffer buffer {};
    dgcp_header_init (&buffer, 0x2801, 0, 0);
    const uint8_t expected[] = { 0x28, 0x01, 0x00, 0x0A, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ (std::memcmp (buffer.bytes, expected, sizeof (expected)), 0);
    EXPECT_EQ (buffer.capacity, DGCP_DEFAULT_CAPACITY) << "0 becomes 1400 on first use";
    // Returns the new total length, header included, and 0 on failure: 1390 + 10 just reaches
    // 1400, while 1391 would pass it.
    EXPECT_EQ (dgcp_body_set_length (&buffer, 1390), 1400);
    EXPECT_EQ (dgcp_body_set_length (&buffer, 1391), 0);
    EXPECT_EQ (dgcp_header_length (&buffer), 1400) << "a failed set leaves the length";
    EXPECT_EQ (dgcp_body_grow (&buffer, 1), 0);

    dgcp_buffer oversize {};
    oversize.capacity = 100000;
    EXPECT_EQ (dgcp_buffer_capacity (&oversize), DGCP_BUFFER_BYTES) << "never more than the storage";

    dgcp_buffer named {};
    dgcp_header_init (&named, 0x2801, 0, 0x1001);
    EXPECT_TRUE (dgcp_buffer_set_device_name (&named, "Stage-Box-01"));
    // Twelve characters and a terminator follow the header directly.
    EXPECT_EQ (dgcp_header_length (&named), 10 + 13);
    EXPECT_STREQ (reinterpret_cast<const char*> (named.bytes + 10), "Stage-Box-01");
    // Thirty-one characters are the longest name accepted.
    EXPECT_FALSE (dgcp_buffer_set_device_name (&named, std::string (32, 'a').c_str()));
    EXPECT_TRUE (dgcp_buffer_set_device_name (&named, std::string (31, 'a').c_str()));
}

TEST (DgcpBuffer, RangeListsMergeConsecutiveIds)
{
    // A pair holds the first and last id of a run. A lone id is stored as 0 and itself, so 9
    // becomes (0, 9).
    struct Case { std::vector<uint16_t> ids; std::vector<std::pair<uint16_t, uint16_t>> pairs; };
    // In the first case 3 begins as a lone id, 4 and 5 stretch it to (3, 5), and 9 opens a new
    // pair. The id 0 is accepted but leaves no pair, as the third case shows.
    const Case cases[] =
    {
        { { 3, 4, 5, 9 },    { { 3, 5 }, { 0, 9 } } },
        { { 1 },             { { 0, 1 } } },
        { { 0, 2, 3 },       { { 2, 3 } } },
        { { 1, 3, 4, 6, 7 }, { { 0, 1 }, { 3, 4 }, { 6, 7 } } },
    };
    for (const Case& c : cases)
    {
        dgcp_buffer buffer {};
        dgcp_header_init (&buffer, 0x2801, 0, 0x2030);
        ASSERT_TRUE (dgcp_list_init (&buffer));
        // The ids go in ascending order, since a run is extended by the id that follows its last
        // one.
        for (uint16_t id : c.ids)
            ASSERT_TRUE (dgcp_list_add_range_id (&buffer, id));
        EXPECT_EQ (pairsOf (buffer), c.pairs);
        EXPECT_EQ (dgcp_header_length (&buffer), 12 + 4 * c.pairs.size());
    }
    dgcp_buffer buffer {};
    // Sixteen bytes hold the 12 before the entries and exactly one pair.
    buffer.capacity = 16;
    dgcp_header_init (&buffer, 0x2801, 0, 0x2030);
    ASSERT_TRUE (dgcp_list_init (&buffer));
    EXPECT_TRUE (dgcp_list_add_range_id (&buffer, 2));
    EXPECT_FALSE (dgcp_list_add_range_id (&buffer, 5)) << "no room for a second pair";
    // The pair (0, 2) becomes (2, 3) within the same four bytes.
    EXPECT_TRUE (dgcp_list_add_range_id (&buffer, 3)) << "extending needs no room";
}

TEST (DgcpBuffer, SubscriptionEntriesShareStringsAndRefuseHalfNames)
{
    dgcp_buffer buffer {};
    dgcp_header_init (&buffer, 0x2801, 0, 0x3010);
    // Reserving fixes the entry area at four times 6 bytes, so strings can be placed behind it
    // before all entries are filled.
    ASSERT_TRUE (dgcp_list_reserve (&buffer, 4, DGCP_ENTRY_ID_TWO_STRINGS));
    EXPECT_EQ (dgcp_header_length (&buffer), 12 + 24);
    EXPECT_FALSE (dgcp_list_add_id_two_strings (&buffer, 1, "Left", nullptr)) << "channel without device";
    EXPECT_FALSE (dgcp_list_add_id_two_strings (&buffer, 1, "", "Desk"));
    EXPECT_EQ (buffer.bytes[11], 0) << "a refused entry takes no slot";
    // Null and an empty string both count as no name. The entry is valid only with both names or
    // with neither.
    ASSERT_TRUE (dgcp_list_add_id_two_strings (&buffer, 1, nullptr, ""));
    ASSERT_TRUE (dgcp_list_add_id_two_strings (&buffer, 2, "Left", "Desk"));
    const uint16_t afterFirst = dgcp_header_length (&buffer);
    // The device name matches the stored "Desk" when case is ignored, so the entry reuses its
    // offset and the first spelling remains.
    ASSERT_TRUE (dgcp_list_add_id_two_strings (&buffer, 3, "Right", "DESK"));
    EXPECT_EQ (buffer.bytes[11], 3);

    const uint8_t* e0 = buffer.bytes + 12;
    const uint8_t* e1 = e0 + 6;
    const uint8_t* e2 = e1 + 6;
    EXPECT_EQ (dgcp_read16 (e0 + 2), 0);
    EXPECT_EQ (dgcp_read16 (e0 + 4), 0) << "neither name: two zero offsets (unsubscribe)";
    // Strings start after all four reserved entries, at 12 + 24, although only three are used.
    EXPECT_EQ (dgcp_read16 (e1 + 2), 36);
    EXPECT_STREQ (reinterpret_cast<const char*> (buffer.bytes + dgcp_read16 (e1 + 4)), "Desk");
    EXPECT_EQ (dgcp_read16 (e2 + 4), dgcp_read16 (e1 + 4)) << "the device name is shared without regard to case";
    EXPECT_EQ (dgcp_header_length (&buffer), afterFirst + 6) << "only \"Right\" was added";

    // A pair of names that does not fit leaves the message as it was.
    dgcp_buffer small {};
    // The entry area ends at 18, which leaves 22 bytes. The 16 bytes of the channel name would fit
    // alone but not with the 15 of the device name, so neither name may stay behind after the
    // refusal.
    small.capacity = 40;
    dgcp_header_init (&small, 0x2801, 0, 0x3010);
    ASSERT_TRUE (dgcp_list_reserve (&small, 1, DGCP_ENTRY_ID_TWO_STRINGS));
    EXPECT_FALSE (dgcp_list_add_id_two_strings (&small, 1, "LongChannelName", "LongDeviceName"));
    EXPECT_EQ (dgcp_header_length (&small), 18);
    EXPECT_EQ (small.bytes[11], 0);
    EXPECT_TRUE (dgcp_list_add_id_two_strings (&small, 1, "Ch", "Dev"));

    // The message reads back through the checked readers.
    const std::vector<uint8_t> sent (buffer.bytes, buffer.bytes + dgcp_header_length (&buffer));
    // Works on a copy because the status byte is changed to make the sent request look like an
    // answer.
    auto answer = sent;
    answer[9] = 1;
    const dgcp_message m = view (answer);
    const uint8_t* entry = dgcp_list_entry (&m, 2, DGCP_ENTRY_ID_TWO_STRINGS);
    ASSERT_NE (entry, nullptr);
    EXPECT_STREQ (dgcp_list_string_after_entries (&m, dgcp_read16 (entry + 2), 6), "Right");
}

TEST (DgcpBuffer, HeapAlignmentAndFullBuffers)
{
    dgcp_buffer buffer {};
    // A small capacity puts every limit within reach of a few calls.
    buffer.capacity = 40;
    dgcp_header_init (&buffer, 0x2801, 0, 0x2011);
    ASSERT_TRUE (dgcp_list_reserve (&buffer, 1, DGCP_ENTRY_ID_VALUE_STRING));   // length 18
    EXPECT_EQ (dgcp_heap_alloc (&buffer, 0, 2, nullptr), 0) << "size 0 fails";
    uint8_t* area = nullptr;
    // The entries end at 18, so the area moves up to 20 and its 8 bytes end at 28.
    EXPECT_EQ (dgcp_heap_alloc (&buffer, 8, 2, &area), 20) << "rounded up to 4";
    EXPECT_EQ (area, buffer.bytes + 20);
    EXPECT_EQ (dgcp_header_length (&buffer), 28);
    EXPECT_EQ (dgcp_heap_add_string (&buffer, "ab"), 28);
    EXPECT_EQ (dgcp_header_length (&buffer), 31) << "strings are not aligned";
    EXPECT_EQ (dgcp_heap_alloc (&buffer, 16, 2, nullptr), 0) << "32 + 16 passes 40";
    // A failed allocation can still advance the length, here from 31 to 32. An unchanged length is
    // therefore no test for failure; the returned 0 is.
    EXPECT_EQ (dgcp_header_length (&buffer), 32) << "the padding stays";
    // The power 3 asks for a multiple of 8, which 32 already is, and the 8 bytes fill the buffer
    // to exactly 40.
    EXPECT_EQ (dgcp_heap_alloc (&buffer, 8, 3, &area), 32);
    // Even an empty string needs one byte for its terminator.
    EXPECT_EQ (dgcp_heap_add_string (&buffer, ""), 0) << "full";
    EXPECT_EQ (dgcp_heap_add_string (&buffer, nullptr), 0);
}

TEST (DgcpBuffer, LabelEntriesCarryTheirTextOnlyWithAValue)
{
    dgcp_buffer buffer {};
    dgcp_header_init (&buffer, 0x2801, 0, 0x2011);
    ASSERT_TRUE (dgcp_list_reserve (&buffer, 2, DGCP_ENTRY_ID_VALUE_STRING));
    // A value of 0 drops the text, so the entry's string offset stays 0 and nothing is added
    // behind the list.
    ASSERT_TRUE (dgcp_list_add_id_value_string (&buffer, 5, 0, "gone"));
    ASSERT_TRUE (dgcp_list_add_id_value_string (&buffer, 6, 3, "Vox"));
    // The refusal comes from the reserved count and not from lack of space, as the buffer still
    // has the default capacity.
    EXPECT_FALSE (dgcp_list_add_id_value_string (&buffer, 7, 3, "more")) << "only two reserved";
    EXPECT_EQ (dgcp_read16 (buffer.bytes + 12 + 4), 0);
    EXPECT_STREQ (reinterpret_cast<const char*> (buffer.bytes + dgcp_read16 (buffer.bytes + 18 + 4)), "Vox");
    // The two entries end at 24, and only "Vox" with its terminator follows.
    EXPECT_EQ (dgcp_header_length (&buffer), 24 + 4);
}

// ----------------------------------------------------------------------------------
// Channel format

TEST (DrChannelFormat, EncodingsSplitIntoPcmWidthsAndAnOrderedList)
{
    dr_channel_format format;
    // The format is a plain local variable, so it has to be cleared before encodings are added.
    dr_channel_format_clear (&format);
    for (uint16_t encoding : { 24, 32, 0x80 })
        EXPECT_EQ (dr_channel_format_add_encoding (&format, encoding), AUD_SUCCESS);
    EXPECT_EQ (format.native_encoding, 24);
    EXPECT_EQ (format.pcm_encoding, 24);
    // A PCM width of n bytes sets bit n - 1, so 24 bits set bit 2 and 32 bits set bit 3. The first
    // PCM encoding added stays in pcm_encoding.
    EXPECT_EQ (format.pcm_widths, (1 << 2) | (1 << 3)) << "3 and 4 bytes";
    EXPECT_EQ (format.count, 1);
    EXPECT_EQ (format.encodings[0], 0x80);
    uint16_t list[DR_CHANNEL_FORMAT_CAPACITY] {};
    // The list begins with the PCM encoding, followed by the others, so it can be one longer than
    // count. The 32 does not appear, since it is kept only as a width.
    ASSERT_EQ (dr_channel_format_list_encodings (&format, list), 2);
    EXPECT_EQ (list[0], 24);
    EXPECT_EQ (list[1], 0x80);

    dr_channel_format others;
    dr_channel_format_clear (&others);
    for (uint16_t encoding : { 0x300, 0x100, 0x200, 0x100 })
        dr_channel_format_add_encoding (&others, encoding);
    // The native encoding is the first one added, even though sorting moves it to the end of the
    // list.
    EXPECT_EQ (others.native_encoding, 0x300);
    ASSERT_EQ (others.count, 3) << "a repeated encoding is kept once";
    EXPECT_EQ (others.encodings[0], 0x100);
    EXPECT_EQ (others.encodings[2], 0x300) << "ascending order";
    // Five more bring the three stored encodings to the capacity of 8.
    for (uint16_t encoding = 0x400; encoding < 0x400 + 5; ++encoding)
        EXPECT_EQ (dr_channel_format_add_encoding (&others, encoding), AUD_SUCCESS);
    // The value would sort to the front, but a full list refuses it instead of pushing another one
    // out.
    EXPECT_EQ (dr_channel_format_add_encoding (&others, 0x50), AUD_ERR_TRUNCATED);
    EXPECT_EQ (others.count, 8);
    EXPECT_EQ (dr_channel_format_list_encodings (&others, list), 8) << "no PCM entry";
    EXPECT_EQ (dr_channel_format_add_encoding (&others, 0), AUD_ERR_INVALIDPARAMETER);

    dr_channel_format copy = format;
    EXPECT_TRUE (dr_channel_format_equal (&copy, &format));
    copy.sample_rate = 48000;
    EXPECT_FALSE (dr_channel_format_equal (&copy, &format));
}

TEST (DrChannelFormat, FromWireReadsTheRecordAndRefusesShortOnes)
{
    // Rate 48000, A = 1, B = 2 encodings (24, 0x80), then native, PCM, widths at 10, 12, 14.
    const std::vector<uint8_t> record = { 0x00, 0x00, 0xBB, 0x80, 1, 2, 0x00, 24, 0x00, 0x80,
                                          0x00, 32, 0x00, 32, 0x00, 0x08 };
    dr_channel_format format;
    ASSERT_EQ (dr_format_from_wire (record.data(), record.size(), &format), AUD_SUCCESS);
    EXPECT_EQ (format.sample_rate, 48000u);
    // Taking the first listed encoding would give 24, so this shows that the record's own field
    // decides.
    EXPECT_EQ (format.native_encoding, 32) << "the wire's native encoding stays";
    EXPECT_EQ (format.pcm_encoding, 32);
    // The record's mask supplies 0x08, and the 24 in its encoding list adds 0x04.
    EXPECT_EQ (format.pcm_widths, 0x08 | 0x04) << "the wire's mask plus 24-bit";
    EXPECT_EQ (format.count, 1);
    EXPECT_EQ (format.capacity, 8);

    // The sizes cover no data at all, a cut between the two count bytes, and a record lacking only
    // its last byte.
    for (size_t size : { (size_t) 0, (size_t) 5, record.size() - 1 })
    {
        EXPECT_EQ (dr_format_from_wire (record.data(), size, &format), AUD_ERR_INVALIDDATA) << size;
        // A refused record resets the format, so the 48000 decoded before does not survive.
        EXPECT_EQ (format.sample_rate, 0u);
    }
    auto manyEncodings = record;
    // The encodings begin at offset 6, and 200 of them would need 400 bytes where the record has
    // 16 in all.
    manyEncodings[5] = 200;
    EXPECT_EQ (dr_format_from_wire (manyEncodings.data(), manyEncodings.size(), &format), AUD_ERR_INVALIDDATA);
}
