/*
 * Checks the conmon message functions against byte buffers with hand-placed fields. Control bodies
 * go one way: an init call writes the common fields, setters fill in the rest, and the test reads
 * the raw bytes back at fixed offsets. Status bodies go the other way: the test writes big-endian
 * fields into a zeroed buffer and asks the getters for values. Many status cases lie about a
 * count, an offset or the body size, and expect 0, a null pointer or a shortened count instead of
 * a read past the end. The tests share no state beyond the three stateless helpers.
 */
#include "dante/library/conmon/conmon_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    using CmmBytes = std::vector<uint8_t>;

    // Stores the high byte first, so 0x0102 becomes 01 02. The index is unchecked: at + 1 must lie
    // inside the buffer.
    void cmmBe16 (CmmBytes& b, size_t at, uint16_t v) { b[at] = (uint8_t) (v >> 8); b[at + 1] = (uint8_t) v; }
    // The shift falls 24, 16, 8, 0 as i rises, so 0x00010018 is stored as 00 01 00 18. All four
    // bytes from at onwards must already exist.
    void cmmBe32 (CmmBytes& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t) (v >> (24 - 8 * i)); }

    // Builds a zeroed body with the version at offset 0 and the type at 2. The size must be at
    // least 4, since the writes do not grow the vector. Whatever a test leaves unset reads as
    // zero.
    CmmBytes cmmBody (size_t size, uint16_t version, uint16_t type)
    {
        CmmBytes b (size, 0);
        cmmBe16 (b, 0, version);
        cmmBe16 (b, 2, type);
        return b;
    }
}

// Each control body is checked at byte level, because a setter and a getter sharing the same wrong
// offset would still agree with each other.
TEST (ConMonMessage, ControlBodiesHaveTheirWireLayout)
{
    uint8_t reset[12] {};
    conmon_sys_reset_init (reset, 1000000);
    conmon_sys_reset_set_mode (reset, 0);
    // 1000000 is 0x000F4240 and fills bytes 4 to 7 in big-endian order. Setting mode 0 still turns
    // bytes 8 and 9 into 0x0001, so a chosen mode 0 differs from a mode that was never set.
    const uint8_t expected[12] = { 0x07, 0x2A, 0x00, 0x90, 0x00, 0x0F, 0x42, 0x40, 0x00, 0x01, 0x00, 0x00 };
    EXPECT_EQ (std::memcmp (reset, expected, 12), 0);
    EXPECT_EQ (conmon_sys_reset_get_size (reset), 12u);

    uint8_t encoding[16] {};
    conmon_enc_control_init (encoding, 0);
    conmon_enc_control_set_encoding (encoding, 0x00010018);
    // The word at 8 becomes 1 once the encoding has been set, just as the sample rate body does
    // for its rate.
    EXPECT_EQ (conmon_read_u32 (encoding + 8), 1u);
    EXPECT_EQ (conmon_read_u32 (encoding + 12), 0x00010018u) << "the encoding is a 32-bit value at 12";
    EXPECT_EQ (conmon_enc_control_get_size (encoding), 16u);

    uint8_t query[40];
    // The 0xAA fill shows whether init clears the body itself: a byte it skipped would read 0xAA
    // in the loop below, not 0.
    std::memset (query, 0xAA, sizeof (query));
    conmon_ifstats_query_init (query, 3);
    conmon_ifstats_query_set_clear (query);
    EXPECT_EQ (conmon_ifstats_query_get_size (query), 40u);
    // Bytes 12 and 16 hold 1 and the others from 8 up to 39 must be zero. The first eight bytes
    // are left out of this check.
    for (size_t i = 8; i < 40; ++i)
        EXPECT_EQ (query[i], (i == 12 || i == 16) ? 1 : 0) << "byte " << i;

    uint8_t clocking[40] {};
    conmon_clocking_control_init (clocking, 0);
    conmon_clocking_control_set_preferred_master (clocking, 1);
    conmon_clocking_control_set_slave_only (clocking, true);
    conmon_clocking_control_set_slave_only (clocking, false);
    // The word at 8 marks the preferred master field as set, and its value sits in byte 12.
    EXPECT_EQ (conmon_read_u16 (clocking + 8), 0x0002);
    EXPECT_EQ (clocking[12], 1);
    // Slave-only has a mark at 32 and a value at 34. Setting it true and then false clears the
    // value but keeps the mark 0x0004, so the body still carries an explicit "off".
    EXPECT_EQ (conmon_read_u16 (clocking + 32), 0x0004);
    EXPECT_EQ (conmon_read_u16 (clocking + 34), 0x0000);

    uint8_t interfaces[64] {};
    conmon_interface_control_init (interfaces, 0);
    // The addresses are passed as they lie in memory: on a little-endian host 0x0200000A is stored
    // as 0A 00 00 02, which is 10.0.0.2. Swapping the bytes on the way in would break the
    // comparison at offset 20.
    conmon_interface_control_set_static (interfaces, 1, 0x0200000A, 0x00FFFFFF, 0x0100000A, 0x0100000A);
    EXPECT_EQ (conmon_body_get_type (interfaces, sizeof (interfaces)), CONMON_BODY_INTERFACE_CONTROL);
    EXPECT_EQ (interfaces[8], 1);
    EXPECT_EQ (interfaces[9], 28);
    EXPECT_EQ (interfaces[10], 0x0F);
    EXPECT_EQ (interfaces[11], 16);
    EXPECT_EQ (conmon_read_u16 (interfaces + 18), 2);
    EXPECT_EQ (std::memcmp (interfaces + 20, "\x0A\x00\x00\x02", 4), 0) << "addresses are stored as given";
    EXPECT_EQ (conmon_read_u16 (interfaces + 36), 2);
    // The size agrees with the bytes checked above: 16 from byte 11 plus 28 from byte 9 gives 44,
    // less than the 64-byte buffer.
    EXPECT_EQ (conmon_interface_control_get_size (interfaces), 44u);
    // Switching the same body to DHCP must also wipe the static settings, so byte 10 and the
    // address at 20 return to zero.
    conmon_interface_control_set_dhcp (interfaces, 1);
    EXPECT_EQ (interfaces[10], 0);
    EXPECT_EQ (conmon_read_u32 (interfaces + 20), 0u);
}

TEST (ConMonMessage, ARateOfZeroLeavesTheSampleRateBodyUnchanged)
{
    uint8_t rate[16] {};
    conmon_srate_control_init (rate, 7);
    uint8_t before[16];
    // The snapshot is taken after init, so the comparison covers the initialised fields as well as
    // the zero ones.
    std::memcpy (before, rate, 16);
    conmon_srate_control_set_rate (rate, 0);
    EXPECT_EQ (std::memcmp (rate, before, 16), 0);
    conmon_srate_control_set_rate (rate, 48000);
    EXPECT_EQ (conmon_read_u32 (rate + 8), 1u);
    EXPECT_EQ (conmon_read_u32 (rate + 12), 48000u);
}

TEST (ConMonMessage, SampleRateListsStayInsideTheBody)
{
    struct Case
    {
        const char* what;
        uint16_t offset;
        uint16_t count;
        size_t size;
        uint16_t expected;
    };
    // The usable count is the smaller of the stated count and what fits. From offset 16 in a
    // 28-byte body, (28 - 16) / 4 = 3 rates fit, so a stated 500 gives 3. An offset of 28 leaves
    // room for none.
    const Case cases[] = {
        { "three rates inside", 16, 3, 28, 3 },
        { "offset not a multiple of 4", 10, 3, 28, 0 },
        { "offset 0", 0, 3, 28, 0 },
        { "count reaching past the body", 16, 500, 28, 3 },
        { "offset past the body", 64, 1, 28, 0 },
        { "offset at the very end", 28, 1, 28, 0 },
    };
    for (const Case& c : cases)
    {
        CmmBytes b = cmmBody (c.size, 0x100, CONMON_BODY_SRATE_STATUS);
        cmmBe16 (b, 8, c.offset);
        cmmBe16 (b, 10, c.count);
        cmmBe32 (b, 12, 48000);
        // Every slot gets a nonzero rate, such as 44116 at offset 16, so a getter that wrongly
        // read a slot inside the body could not return 0 by luck.
        for (size_t at = 16; at + 4 <= c.size; at += 4)
            cmmBe32 (b, at, (uint32_t) (44100 + at));
        EXPECT_EQ (conmon_srate_status_get_num_available (b.data(), b.size()), c.expected) << c.what;
        // The encoding getter reads its list from the same offsets, so one body serves both
        // although its type is that of a sample rate status.
        EXPECT_EQ (conmon_enc_status_get_num_available (b.data(), b.size()), c.expected) << c.what;
        // Valid indexes end at count - 1, so the count itself is the first index that must give 0.
        EXPECT_EQ (conmon_srate_status_get_available (b.data(), b.size(), c.expected), 0u) << c.what;
    }
    CmmBytes b = cmmBody (28, 0x100, CONMON_BODY_SRATE_STATUS);
    cmmBe16 (b, 8, 16);
    cmmBe16 (b, 10, 3);
    cmmBe32 (b, 12, 48000);
    cmmBe32 (b, 24, 96000);
    EXPECT_EQ (conmon_srate_status_get_current (b.data(), b.size()), 48000u);
    // Index 2 lies at 16 + 2 * 4 = 24, where 96000 was written.
    EXPECT_EQ (conmon_srate_status_get_available (b.data(), b.size(), 2), 96000u);
    // The current rate occupies bytes 12 to 15, so a size of 14 cuts it in half and the getter
    // gives 0.
    EXPECT_EQ (conmon_srate_status_get_current (b.data(), 14), 0u) << "a current value past the body";
}

TEST (ConMonMessage, ManufacturerVersionsDependOnTheBodyVersion)
{
    // The same field contents are used for each version, so any difference in the results comes
    // from the version word alone.
    auto manf = [] (uint16_t version) {
        CmmBytes b = cmmBody (312, version, CONMON_BODY_MANF_VERSIONS_STATUS);
        // The identifier fills its eight bytes without a terminator and is compared with memcmp.
        // The two names below are copied with their terminating zero.
        std::memcpy (b.data() + 8, "Vivozezi", 8);
        std::memcpy (b.data() + 52, "Maker", 6);
        std::memcpy (b.data() + 180, "Stagebox", 9);
        cmmBe32 (b, 308, 0x01020003);
        return b;
    };
    CmmBytes v700 = manf (0x700);
    EXPECT_EQ (conmon_manf_versions_get_manufacturer_name (v700.data(), v700.size()), nullptr);
    EXPECT_EQ (conmon_manf_versions_get_product_type (v700.data(), v700.size()), nullptr);
    EXPECT_EQ (std::memcmp (conmon_manf_versions_get_manufacturer_id (v700.data(), v700.size()), "Vivozezi", 8), 0);

    CmmBytes v703 = manf (0x703);
    EXPECT_STREQ (conmon_manf_versions_get_manufacturer_name (v703.data(), v703.size()), "Maker");
    // Version 0x703 already has the names but not the product version, which is read from 0x704
    // on.
    aud_version none = conmon_manf_versions_get_product_version (v703.data(), v703.size());
    EXPECT_EQ (none.major + none.minor + none.bugfix, 0);

    CmmBytes v704 = manf (0x704);
    aud_version version = conmon_manf_versions_get_product_version (v704.data(), v704.size());
    // 0x01020003 splits into 8 bits of major, 8 of minor and 16 of bugfix, giving 1.2.3.
    EXPECT_EQ (version.major, 1);
    EXPECT_EQ (version.minor, 2);
    EXPECT_EQ (version.bugfix, 3);
    // The version word occupies bytes 308 to 311, so a size of 310 ends inside it.
    EXPECT_EQ (conmon_manf_versions_get_product_version (v704.data(), 310).major, 0) << "version word past the body";

    // A name whose field runs to the end of the body without a terminator is absent.
    CmmBytes cut = manf (0x704);
    cut.resize (60);
    std::memset (cut.data() + 52, 'x', 8);
    EXPECT_EQ (conmon_manf_versions_get_manufacturer_name (cut.data(), cut.size()), nullptr);
    EXPECT_EQ (conmon_manf_versions_get_product_type (cut.data(), cut.size()), nullptr);
    EXPECT_EQ (conmon_manf_versions_get_model_id (cut.data(), 20), nullptr);
}

TEST (ConMonMessage, InterfaceStatisticsSubRecordsByVersion)
{
    // In this version the records follow each other from offset 12, 24 bytes each, so two of them
    // make a 60-byte body.
    CmmBytes old = cmmBody (12 + 2 * 24, 0x200, CONMON_BODY_IFSTATS_STATUS);
    cmmBe16 (old, 8, 2);
    cmmBe32 (old, 12, 55);
    EXPECT_EQ (conmon_ifstats_status_get_num_interfaces (old.data(), old.size()), 2);
    const uint8_t* record = conmon_ifstats_status_get_interface (old.data(), old.size(), 0, 0);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (conmon_ifstats_get_tx_utilisation (record), 55u);
    EXPECT_EQ (conmon_ifstats_status_get_interface (old.data(), old.size(), 0, 1), nullptr) << "only sub-record 0";
    EXPECT_EQ (conmon_ifstats_status_get_interface (old.data(), old.size(), 2, 0), nullptr);
    // With 36 bytes only one whole record fits, although the body states two.
    EXPECT_EQ (conmon_ifstats_status_get_num_interfaces (old.data(), 12 + 24), 1) << "count cut to the body";

    // Later versions: per interface an offset of a table of sub-record offsets.
    CmmBytes later = cmmBody (64, 0x300, CONMON_BODY_IFSTATS_STATUS);
    cmmBe16 (later, 8, 1);
    cmmBe16 (later, 10, 16);   // table of interface 0
    cmmBe16 (later, 16, 2);    // two sub-records
    cmmBe16 (later, 18, 24);
    cmmBe16 (later, 20, 60);   // its record would end past the body
    // The record starts at 24, with its transmit errors at + 8 and its flags at + 18.
    cmmBe32 (later, 24 + 8, 9);
    cmmBe16 (later, 24 + 18, 0x0003);
    record = conmon_ifstats_status_get_interface (later.data(), later.size(), 0, 0);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (conmon_ifstats_get_tx_errors (record), 9u);
    EXPECT_EQ (conmon_ifstats_get_flags (record), 0x0003);
    // Sub-record 1 starts at 60 and needs 24 bytes, so it would end at 84 in a 64-byte body. Index
    // 2 below fails for another reason: the table lists only two.
    EXPECT_EQ (conmon_ifstats_status_get_interface (later.data(), later.size(), 0, 1), nullptr);
    EXPECT_EQ (conmon_ifstats_status_get_interface (later.data(), later.size(), 0, 2), nullptr);
    cmmBe16 (later, 10, 63);   // a table whose count lies past the body
    EXPECT_EQ (conmon_ifstats_status_get_interface (later.data(), later.size(), 0, 0), nullptr);
}

TEST (ConMonMessage, ClockingAndInterfaceStatusStayInsideTheBody)
{
    CmmBytes clocking = cmmBody (56, 0x400, CONMON_BODY_CLOCKING_STATUS);
    cmmBe16 (clocking, 10, 3);
    clocking[14] = 1;
    cmmBe16 (clocking, 44, 40);   // far more ports than the body holds
    cmmBe16 (clocking, 46, 52);   // extension block reaching past the end
    cmmBe16 (clocking, 48, 9);
    cmmBe16 (clocking, 52, 6);
    EXPECT_EQ (conmon_clocking_status_get_sync_state (clocking.data(), clocking.size()), 3);
    EXPECT_TRUE (conmon_clocking_status_is_preferred_master (clocking.data(), clocking.size()));
    // Ports start at 48 and take 4 bytes each, so (56 - 48) / 4 = 2 of the stated 40 remain.
    EXPECT_EQ (conmon_clocking_status_get_num_ports (clocking.data(), clocking.size()), 2);
    EXPECT_EQ (conmon_clock_port_get_state (conmon_clocking_status_get_port (clocking.data(), clocking.size(), 0)), 9);
    EXPECT_EQ (conmon_clocking_status_get_port (clocking.data(), clocking.size(), 2), nullptr);
    EXPECT_EQ (conmon_clocking_status_get_ext_state (clocking.data(), clocking.size()), 0);
    // The extension block needs 8 bytes: from 52 it would end at 60, but from 48 it ends exactly
    // at 56. It now overlaps the ports, so its state is the 9 written for port 0, and its value
    // starts at 52.
    cmmBe16 (clocking, 46, 48);
    EXPECT_EQ (conmon_clocking_status_get_ext_state (clocking.data(), clocking.size()), 9);
    EXPECT_EQ (conmon_clocking_status_get_ext_value (clocking.data(), clocking.size()), 0x00060000u);

    CmmBytes status = cmmBody (12 + 28, 0x100, CONMON_BODY_INTERFACE_STATUS);
    // Three interfaces are stated, but after the 12 leading bytes there is room for one 28-byte
    // record.
    cmmBe16 (status, 8, 3);
    cmmBe32 (status, 12, 1000);
    cmmBe16 (status, 16, 1);
    std::memcpy (status.data() + 24, "\x0A\x00\x00\x05", 4);
    EXPECT_EQ (conmon_interface_status_get_num_interfaces (status.data(), status.size()), 1);
    const uint8_t* record = conmon_interface_status_get_interface (status.data(), status.size(), 0);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (conmon_interface_get_link_speed (record), 1000u);
    EXPECT_EQ (conmon_interface_get_flags (record), 1);
    EXPECT_EQ (std::memcmp (&record[12], "\x0A\x00\x00\x05", 4), 0);
    // The address comes back in memory order, so its bytes are compared instead of a number that
    // would depend on the host.
    uint32_t address = conmon_interface_get_address (record);
    EXPECT_EQ (std::memcmp (&address, "\x0A\x00\x00\x05", 4), 0);
    EXPECT_EQ (conmon_interface_status_get_interface (status.data(), status.size(), 1), nullptr);

    CmmBytes versions = cmmBody (20, 0x70C, CONMON_BODY_VERSIONS_STATUS);
    cmmBe32 (versions, 8, 0x04010002);
    EXPECT_EQ (conmon_versions_status_get_software_version (versions.data(), versions.size()).major, 4);
    EXPECT_EQ (conmon_versions_status_get_software_build (versions.data(), versions.size()), 0u);
    EXPECT_EQ (conmon_versions_status_get_capabilities (versions.data(), versions.size()), 0u);
    EXPECT_EQ (conmon_versions_status_get_model_name (versions.data(), versions.size()), nullptr);
}

TEST (ConMonMessage, HeadAndStateNames)
{
    conmon_message_head head {};
    const uint8_t device[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    conmon_message_head_init (&head, 0xFFFF, 12, 5, 0x0102, device, CONMON_VENDOR_ID_VIVOZEZI);
    // The length counts the head as well: 24 bytes of head plus 12 of body make 36.
    EXPECT_EQ (conmon_message_get_length (&head), 36);
    EXPECT_EQ (conmon_message_get_body_size (&head), 12u);
    conmon_source_id id {};
    conmon_message_get_source_id (&head, &id);
    EXPECT_EQ (id.process_id, 0x0102);
    EXPECT_EQ (std::memcmp (id.device_id, device, 8), 0);
    // Bytes 2 and 3 hold the big-endian length. A length of 10 is below the 24-byte head, and a
    // plain unsigned subtraction would wrap to a huge body size, so 0 is expected.
    head.bytes[2] = 0;
    head.bytes[3] = 10;
    EXPECT_EQ (conmon_message_get_body_size (&head), 0u) << "a length below the head";

    EXPECT_STREQ (conmon_clock_port_state_to_string (10), "PASSIVE_LISTENING");
    // Port state 10 still has a name and 11 does not, which pins the end of the table; numbers
    // outside it give "unknown", not a null pointer.
    EXPECT_STREQ (conmon_clock_port_state_to_string (11), "unknown");
    EXPECT_STREQ (conmon_clock_sync_state_to_string (5), "DELAY RESET");
    EXPECT_STREQ (conmon_clock_sync_state_to_string (7), "unknown");
}
