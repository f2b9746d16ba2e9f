/*
 * Builds and reads the byte layout of ConMon messages at fixed offsets in buffers the caller owns.
 * For an outgoing body an init function comes first, since it writes the header and clears the
 * flag words; the setters then store values and raise their flags, and the size function tells how
 * many bytes to send. For a received body the status readers fetch fields through bounds-checked
 * helpers, pick the layout by the version in the first two bytes, and trim list counts to what
 * fits. Record getters return pointers into the caller's body, so those live only as long as it
 * does. The accessors that take such a record do no size check of their own.
 */
#include "dante/library/conmon/conmon_message.h"

#include <cstring>

const uint8_t CONMON_VENDOR_ID_VIVOZEZI[CONMON_VENDOR_ID_SIZE] = { 'V', 'i', 'v', 'o', 'z', 'e', 'z', 'i' };

namespace
{
    /** True when `width` bytes at `offset` lie inside a body of `size` bytes. */
    bool cmsgInside (size_t size, size_t offset, size_t width) { return offset <= size && width <= size - offset; }

    // Absent and zero look alike here: a null body or a field past the end gives 0. Callers that
    // read an offset this way therefore take 0 as "not there".
    uint16_t cmsgU16 (const uint8_t* body, size_t size, size_t offset)
    {
        return body != nullptr && cmsgInside (size, offset, 2) ? conmon_read_u16 (body + offset) : 0;
    }

    uint32_t cmsgU32 (const uint8_t* body, size_t size, size_t offset)
    {
        return body != nullptr && cmsgInside (size, offset, 4) ? conmon_read_u32 (body + offset) : 0;
    }

    // The top byte is the major number, the next the minor and the low 16 bits the bugfix:
    // 0x04020005 becomes 4.2.5.
    aud_version cmsgVersion (uint32_t word)
    {
        aud_version version {};
        version.major = (uint8_t) (word >> 24);
        version.minor = (uint8_t) (word >> 16);
        version.bugfix = (uint16_t) word;
        return version;
    }

    /** A text of at most `field` bytes at `offset`, terminated within the field and
        the body, and not empty; else null. */
    const char* cmsgText (const uint8_t* body, size_t size, size_t offset, size_t field)
    {
        // Rejecting an offset at or past the end also keeps the unsigned subtraction below from
        // wrapping.
        if (body == nullptr || offset >= size)
            return nullptr;
        // The search stops at the nearer of field end and body end: with size 100, offset 52 and
        // field 128, only 48 bytes are looked at.
        size_t room = size - offset < field ? size - offset : field;
        const auto* text = (const char*) body + offset;
        if (std::memchr (text, 0, room) == nullptr || text[0] == 0)
            return nullptr;
        return text;
    }

    // Fills bytes 0 to 7 only; what follows in the body is up to the caller's init function.
    void cmsgHeader (uint8_t* body, uint16_t type, uint32_t parameter)
    {
        conmon_write_u16 (body, CONMON_BODY_VERSION);
        conmon_write_u16 (body + 2, type);
        conmon_write_u32 (body + 4, parameter);
    }

    // Status lists of sample rates and encodings share one layout.
    uint16_t cmsgListCount (const uint8_t* body, size_t size)
    {
        // The body gives the list's own offset at 8 and its entry count at 10. The offset must be
        // non-zero, a multiple of 4 and inside the body, or the list counts as empty.
        uint16_t offset = cmsgU16 (body, size, 8);
        uint16_t count = cmsgU16 (body, size, 10);
        if (count == 0 || offset == 0 || offset % 4 != 0 || offset >= size)
            return 0;
        // Only whole 4-byte entries count. With size 40, offset 16 and a claimed count of 10, (40
        // - 16) / 4 = 6 entries remain.
        size_t inside = (size - offset) / 4;
        return count < inside ? count : (uint16_t) inside;
    }

    uint32_t cmsgListEntry (const uint8_t* body, size_t size, uint16_t index)
    {
        // This check covers the unchecked read below: an index under the trimmed count means the
        // whole entry lies in the body, and a null body has count 0.
        if (index >= cmsgListCount (body, size))
            return 0;
        return conmon_read_u32 (body + cmsgU16 (body, size, 8) + 4u * index);
    }

    // Shared by two different layouts of equal size: the control record has its addresses from
    // byte 4, the status record from byte 12. Changing it affects both.
    constexpr size_t kInterfaceRecordSize = 28;
    constexpr size_t kIfstatsRecordSize = 20;
    constexpr size_t kIfstatsOldRecordSize = 24;
    constexpr size_t kTextField = 128;
}

// ----------------------------------------------------------------------------------
// Byte access

uint16_t conmon_read_u16 (const uint8_t* at) { return (uint16_t) ((at[0] << 8) | at[1]); }

// The bytes are widened to 32 bits before shifting, because a plain uint8_t would promote to a
// signed int and a top byte of 0x80 or more would reach the sign bit.
uint32_t conmon_read_u32 (const uint8_t* at)
{
    return ((uint32_t) at[0] << 24) | ((uint32_t) at[1] << 16) | ((uint32_t) at[2] << 8) | at[3];
}

// High byte first whatever the host's order: 0x072A is stored as 07 2A. Working by bytes also
// means the address needs no alignment.
void conmon_write_u16 (uint8_t* at, uint16_t value)
{
    at[0] = (uint8_t) (value >> 8);
    at[1] = (uint8_t) value;
}

void conmon_write_u32 (uint8_t* at, uint32_t value)
{
    at[0] = (uint8_t) (value >> 24);
    at[1] = (uint8_t) (value >> 16);
    at[2] = (uint8_t) (value >> 8);
    at[3] = (uint8_t) value;
}

// ----------------------------------------------------------------------------------
// Head

void conmon_message_head_init (conmon_message_head* head, uint16_t word, size_t body_size, uint16_t sequence,
                               uint16_t process_id, const uint8_t* device_id, const uint8_t* vendor_id)
{
    // Clearing first is what makes a null device or vendor id come out as zeros.
    std::memset (head->bytes, 0, sizeof (head->bytes));
    conmon_write_u16 (head->bytes, word);
    // The length field has 16 bits and includes the head, so a 16-byte body is stored as 40 and a
    // body may have at most 65511 bytes.
    conmon_write_u16 (head->bytes + 2, (uint16_t) (body_size + CONMON_MESSAGE_HEAD_SIZE));
    conmon_write_u16 (head->bytes + 4, sequence);
    conmon_write_u16 (head->bytes + 6, process_id);
    if (device_id != nullptr)
        std::memcpy (head->bytes + 8, device_id, 8);
    if (vendor_id != nullptr)
        std::memcpy (head->bytes + 16, vendor_id, CONMON_VENDOR_ID_SIZE);
}

uint16_t conmon_message_get_word (const conmon_message_head* head) { return conmon_read_u16 (head->bytes); }
uint16_t conmon_message_get_length (const conmon_message_head* head) { return conmon_read_u16 (head->bytes + 2); }

size_t conmon_message_get_body_size (const conmon_message_head* head)
{
    uint16_t length = conmon_message_get_length (head);
    // A length below 24 would wrap to a huge size if subtracted, so it is answered as an empty
    // body.
    return length < CONMON_MESSAGE_HEAD_SIZE ? 0 : length - CONMON_MESSAGE_HEAD_SIZE;
}

uint16_t conmon_message_get_sequence (const conmon_message_head* head) { return conmon_read_u16 (head->bytes + 4); }

void conmon_message_get_source_id (const conmon_message_head* head, conmon_source_id* id)
{
    // Clearing the whole struct also zeroes its unused bytes, so ids of the same sender are equal
    // byte for byte.
    std::memset (id, 0, sizeof (*id));
    std::memcpy (id->device_id, head->bytes + 8, 8);
    id->process_id = conmon_read_u16 (head->bytes + 6);
}

// Points into the head itself: eight bytes without a terminator, valid as long as the head is.
const uint8_t* conmon_message_get_vendor_id (const conmon_message_head* head) { return head->bytes + 16; }

// ----------------------------------------------------------------------------------
// Body header and queries

uint16_t conmon_body_get_version (const uint8_t* body, size_t size) { return cmsgU16 (body, size, 0); }
// Each header field is checked separately, so a 6-byte body still gives its type while its
// parameter reads as 0.
uint16_t conmon_body_get_type (const uint8_t* body, size_t size) { return cmsgU16 (body, size, 2); }
uint32_t conmon_body_get_parameter (const uint8_t* body, size_t size) { return cmsgU32 (body, size, 4); }

void conmon_query_init (uint8_t* body, uint16_t type, uint32_t parameter) { cmsgHeader (body, type, parameter); }
size_t conmon_query_get_size() { return CONMON_BODY_HEADER_SIZE; }

// ----------------------------------------------------------------------------------
// Control bodies

void conmon_srate_control_init (uint8_t* body, uint32_t parameter)
{
    cmsgHeader (body, CONMON_BODY_SRATE_CONTROL, parameter);
    // The flag word must start at zero because the setter ORs its bit into it. Calling init again
    // after the setter drops the flag.
    conmon_write_u32 (body + 8, 0);
}

// Stores the rate at 12 and then raises bit 0 of the flag word at 8, so the bit is set only when a
// rate was written. A rate of 48000 is stored as 00 00 BB 80.
void conmon_srate_control_set_rate (uint8_t* body, uint32_t rate)
{
    if (rate == 0)
        return;
    conmon_write_u32 (body + 12, rate);
    conmon_write_u32 (body + 8, conmon_read_u32 (body + 8) | 1u);
}

size_t conmon_srate_control_get_size (const uint8_t*) { return 16; }

// Same 16-byte layout as the sample rate control, with the encoding in place of the rate; only the
// body type differs.
void conmon_enc_control_init (uint8_t* body, uint32_t parameter)
{
    cmsgHeader (body, CONMON_BODY_ENC_CONTROL, parameter);
    conmon_write_u32 (body + 8, 0);
}

void conmon_enc_control_set_encoding (uint8_t* body, uint32_t encoding)
{
    if (encoding == 0)
        return;
    conmon_write_u32 (body + 12, encoding);
    conmon_write_u32 (body + 8, conmon_read_u32 (body + 8) | 1u);
}

size_t conmon_enc_control_get_size (const uint8_t*) { return 16; }

// Clears three flag words: the one at 8 covers the preferred master byte, and the pair at 32 and
// 34 holds a mask and its values. Other bytes, such as 12, are not touched, so the buffer has to
// be zeroed beforehand.
void conmon_clocking_control_init (uint8_t* body, uint32_t parameter)
{
    cmsgHeader (body, CONMON_BODY_CLOCKING_CONTROL, parameter);
    conmon_write_u16 (body + 8, 0);
    conmon_write_u16 (body + 32, 0);
    conmon_write_u16 (body + 34, 0);
}

void conmon_clocking_control_set_preferred_master (uint8_t* body, uint8_t value)
{
    body[12] = value;
    // ORing keeps flags that were already set. The flag is raised for value 0 too, so an explicit
    // 0 differs from a value that was not set.
    conmon_write_u16 (body + 8, (uint16_t) (conmon_read_u16 (body + 8) | 0x0002));
}

void conmon_clocking_control_set_slave_only (uint8_t* body, bool slave_only)
{
    // The mask bit at 32 is set for both true and false, and the same bit at 34 carries the value.
    // A request for false thus differs from a body where this setter was not called.
    conmon_write_u16 (body + 32, (uint16_t) (conmon_read_u16 (body + 32) | 0x0004));
    uint16_t flags = conmon_read_u16 (body + 34);
    conmon_write_u16 (body + 34, (uint16_t) (slave_only ? flags | 0x0004 : flags & ~0x0004));
}

size_t conmon_clocking_control_get_size (const uint8_t*) { return 40; }

void conmon_ifstats_query_init (uint8_t* body, uint32_t parameter)
{
    cmsgHeader (body, CONMON_BODY_IFSTATS_QUERY, parameter);
    // Clears bytes 8 to 39, the whole rest of the 40-byte body, so both clear bytes are off until
    // the setter below runs.
    std::memset (body + 8, 0, 32);
}

void conmon_ifstats_query_set_clear (uint8_t* body)
{
    body[12] = 1;
    body[16] = 1;
}

size_t conmon_ifstats_query_get_size (const uint8_t*) { return 40; }

void conmon_sys_reset_init (uint8_t* body, uint32_t parameter)
{
    cmsgHeader (body, CONMON_BODY_SYS_RESET, parameter);
    conmon_write_u16 (body + 8, 0);
}

void conmon_sys_reset_set_mode (uint8_t* body, uint16_t mode)
{
    // The mode goes to 10 and bit 0 at 8 marks it as given; init has to run first because it
    // resets that flag word.
    conmon_write_u16 (body + 10, mode);
    conmon_write_u16 (body + 8, (uint16_t) (conmon_read_u16 (body + 8) | 1u));
}

size_t conmon_sys_reset_get_size (const uint8_t*) { return 12; }

void conmon_interface_control_init (uint8_t* body, uint32_t parameter)
{
    cmsgHeader (body, CONMON_BODY_INTERFACE_CONTROL, parameter);
    // Leaves the first-record offset at byte 11 zero, which the size function takes as "no
    // records" and answers 16.
    std::memset (body + 8, 0, 8);
}

namespace
{
    // Writes one 28-byte record at offset 16 and describes it in bytes 8 to 11: count, record
    // size, mask and first offset. The buffer needs at least 44 bytes. The place is fixed, so a
    // second call, DHCP or static, replaces the first record instead of adding one.
    void cmsgInterfaceRecord (uint8_t* body, uint16_t number, uint16_t kind, uint8_t mask, const uint32_t* addresses)
    {
        body[8] = 1;
        body[9] = (uint8_t) kInterfaceRecordSize;
        body[10] = mask;
        body[11] = 16;
        uint8_t* record = body + 16;
        // This also zeroes the text offset at record byte 24, so the size function finds no
        // appended text.
        std::memset (record, 0, kInterfaceRecordSize);
        conmon_write_u16 (record, number);
        conmon_write_u16 (record + 2, kind);
        // The addresses are already in network order, so their bytes are copied as they are. Going
        // through conmon_write_u32 would reverse them on a little-endian host.
        for (int i = 0; i < 4; ++i)
            std::memcpy (record + 4 + 4 * i, &addresses[i], 4);
        conmon_write_u16 (record + 20, 2);
    }
}

// DHCP is sent as kind 0 with an empty mask and zero addresses, where a static setup uses kind 2,
// mask 0x0F and four addresses.
void conmon_interface_control_set_dhcp (uint8_t* body, uint16_t interface_number)
{
    const uint32_t none[4] = { 0, 0, 0, 0 };
    cmsgInterfaceRecord (body, interface_number, 0, 0, none);
}

void conmon_interface_control_set_static (uint8_t* body, uint16_t interface_number, uint32_t address,
                                          uint32_t netmask, uint32_t dns_server, uint32_t gateway)
{
    const uint32_t addresses[4] = { address, netmask, dns_server, gateway };
    cmsgInterfaceRecord (body, interface_number, 2, 0x0F, addresses);
}

// Works the size out from the body's own record description, so it must run after the records and
// texts are in place. One 28-byte record at 16 gives 44; a text "lab" appended to it adds 4 for a
// total of 48.
size_t conmon_interface_control_get_size (const uint8_t* body)
{
    size_t count = body[8], recordSize = body[9], first = body[11];
    if (first == 0)
        return 16;
    size_t total = first + count * recordSize;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* record = body + first + i * recordSize;
        // The text offset occupies record bytes 24 and 25, so shorter records cannot have one and
        // the total stays at the records alone.
        if (recordSize < 26)
            break;
        uint16_t textOffset = conmon_read_u16 (record + 24);
        if (textOffset == 0)
            continue;
        // Offsets count from the start of the body. This check also keeps the length passed to
        // memchr from wrapping.
        if (textOffset >= CONMON_MAX_BODY_ADHOC)
            return 0;
        const void* end = std::memchr (body + textOffset, 0, CONMON_MAX_BODY_ADHOC - textOffset);
        if (end == nullptr)
            return 0;
        // Text lengths are added up without regard to position, so the total matches the real end
        // only when the texts follow the records without gaps.
        total += (size_t) ((const uint8_t*) end - (body + textOffset)) + 1;
    }
    return total;
}

// ----------------------------------------------------------------------------------
// Sample rate and encoding status

uint32_t conmon_srate_status_get_current (const uint8_t* body, size_t size) { return cmsgU32 (body, size, 12); }
// The sample rate and encoding readers differ only in name: both use the shared list helpers, with
// the current value at 12.
uint16_t conmon_srate_status_get_num_available (const uint8_t* body, size_t size) { return cmsgListCount (body, size); }
uint32_t conmon_srate_status_get_available (const uint8_t* body, size_t size, uint16_t index) { return cmsgListEntry (body, size, index); }

uint32_t conmon_enc_status_get_current (const uint8_t* body, size_t size) { return cmsgU32 (body, size, 12); }
uint16_t conmon_enc_status_get_num_available (const uint8_t* body, size_t size) { return cmsgListCount (body, size); }
uint32_t conmon_enc_status_get_available (const uint8_t* body, size_t size, uint16_t index) { return cmsgListEntry (body, size, index); }

// ----------------------------------------------------------------------------------
// Clocking status

namespace
{
    // Only version 0x100 exactly has the older port layout; a body too short to give a version
    // reads as 0 and is treated as the newer one.
    bool cmsgClockingOld (const uint8_t* body, size_t size) { return conmon_body_get_version (body, size) == 0x100; }

    const uint8_t* cmsgClockingExt (const uint8_t* body, size_t size)
    {
        if (conmon_body_get_version (body, size) < 0x400)
            return nullptr;
        uint16_t offset = cmsgU16 (body, size, 46);
        // Eight bytes are required because the two readers below take a 16-bit state at 0 and a
        // 32-bit value at 4 without further checks.
        if (offset == 0 || ! cmsgInside (size, offset, 8))
            return nullptr;
        return body + offset;
    }
}

uint16_t conmon_clocking_status_get_sync_state (const uint8_t* body, size_t size) { return cmsgU16 (body, size, 10); }

bool conmon_clocking_status_is_preferred_master (const uint8_t* body, size_t size)
{
    return body != nullptr && size > 14 && body[14] != 0;
}

uint32_t conmon_clocking_status_get_flags (const uint8_t* body, size_t size) { return cmsgU32 (body, size, 16); }

uint16_t conmon_clocking_status_get_num_ports (const uint8_t* body, size_t size)
{
    bool old = cmsgClockingOld (body, size);
    // The older layout has its count at 20 and ports from 24, the newer one 44 and 48. A newer
    // body of 60 bytes claiming 5 ports yields (60 - 48) / 4 = 3.
    uint16_t count = cmsgU16 (body, size, old ? 20 : 44);
    size_t first = old ? 24 : 48;
    size_t inside = size > first ? (size - first) / 4 : 0;
    return count < inside ? count : (uint16_t) inside;
}

const uint8_t* conmon_clocking_status_get_port (const uint8_t* body, size_t size, uint16_t index)
{
    if (index >= conmon_clocking_status_get_num_ports (body, size))
        return nullptr;
    // The start offsets must agree with those in the count function, whose trimmed count is what
    // keeps this pointer inside the body.
    return body + (cmsgClockingOld (body, size) ? 24 : 48) + 4u * index;
}

// Null is accepted so the result of the port lookup can be passed in directly; state 0 is then
// also the answer for a missing port.
uint16_t conmon_clock_port_get_state (const uint8_t* port) { return port != nullptr ? conmon_read_u16 (port) : 0; }

uint16_t conmon_clocking_status_get_ext_state (const uint8_t* body, size_t size)
{
    const uint8_t* ext = cmsgClockingExt (body, size);
    return ext != nullptr ? conmon_read_u16 (ext) : 0;
}

uint32_t conmon_clocking_status_get_ext_value (const uint8_t* body, size_t size)
{
    const uint8_t* ext = cmsgClockingExt (body, size);
    return ext != nullptr ? conmon_read_u32 (ext + 4) : 0;
}

// ----------------------------------------------------------------------------------
// Interface status

uint16_t conmon_interface_status_get_num_interfaces (const uint8_t* body, size_t size)
{
    uint16_t count = cmsgU16 (body, size, 8);
    // Records start at 12 and only whole ones count: a 68-byte body holds (68 - 12) / 28 = 2,
    // however many it claims.
    size_t inside = size > 12 ? (size - 12) / kInterfaceRecordSize : 0;
    return count < inside ? count : (uint16_t) inside;
}

const uint8_t* conmon_interface_status_get_interface (const uint8_t* body, size_t size, uint16_t index)
{
    if (index >= conmon_interface_status_get_num_interfaces (body, size))
        return nullptr;
    return body + 12 + kInterfaceRecordSize * index;
}

namespace
{
    // Keeps the stored byte order, unlike conmon_read_u32, so the result is in network order. The
    // copy by memcpy also allows an unaligned address.
    uint32_t cmsgRaw32 (const uint8_t* at)
    {
        uint32_t value = 0;
        std::memcpy (&value, at, 4);
        return value;
    }
}

// These accessors read without checks, so the record must be a non-null one from the interface
// lookup above.
uint32_t conmon_interface_get_link_speed (const uint8_t* record) { return conmon_read_u32 (record); }
uint16_t conmon_interface_get_flags (const uint8_t* record) { return conmon_read_u16 (record + 4); }
// Points at the six bytes 6 to 11 of the record, just before the address at 12.
const uint8_t* conmon_interface_get_mac (const uint8_t* record) { return record + 6; }
uint32_t conmon_interface_get_address (const uint8_t* record) { return cmsgRaw32 (record + 12); }
uint32_t conmon_interface_get_netmask (const uint8_t* record) { return cmsgRaw32 (record + 16); }
uint32_t conmon_interface_get_dns_server (const uint8_t* record) { return cmsgRaw32 (record + 20); }
uint32_t conmon_interface_get_gateway (const uint8_t* record) { return cmsgRaw32 (record + 24); }

// ----------------------------------------------------------------------------------
// Interface statistics

namespace
{
    // Splits two layouts: up to 0x200 the records lie flat in the body, above that they are
    // reached through offset tables.
    bool cmsgIfstatsOld (const uint8_t* body, size_t size) { return conmon_body_get_version (body, size) <= 0x200; }
}

uint16_t conmon_ifstats_status_get_num_interfaces (const uint8_t* body, size_t size)
{
    uint16_t count = cmsgU16 (body, size, 8);
    // For the older layout the limit is the number of whole 24-byte records from 12; for the newer
    // one it is the number of 2-byte table offsets from 10. A count within the limit does not
    // promise that a newer offset is usable, so the lookup can still answer null.
    size_t inside = 0;
    if (cmsgIfstatsOld (body, size))
        inside = size > 12 ? (size - 12) / kIfstatsOldRecordSize : 0;
    else
        inside = size > 10 ? (size - 10) / 2 : 0;
    return count < inside ? count : (uint16_t) inside;
}

const uint8_t* conmon_ifstats_status_get_interface (const uint8_t* body, size_t size, uint16_t index, uint16_t sub_record)
{
    if (index >= conmon_ifstats_status_get_num_interfaces (body, size))
        return nullptr;
    // Older bodies have a single record per interface, so just sub-record 0 exists.
    if (cmsgIfstatsOld (body, size))
        return sub_record == 0 ? body + 12 + kIfstatsOldRecordSize * index : nullptr;
    // Newer bodies take two steps. For index 1 the word at 12 gives a table offset, say 40; the
    // word at 40 is the sub-record count, and the word at 42 is the body offset of sub-record 0.
    uint16_t table = cmsgU16 (body, size, 10 + 2u * index);
    if (table == 0 || ! cmsgInside (size, table, 2))
        return nullptr;
    uint16_t subCount = conmon_read_u16 (body + table);
    if (sub_record >= subCount)
        return nullptr;
    // The claimed sub-record count is not trimmed, so this read relies on the helper giving 0 for
    // a table entry past the body, which the next check turns into null.
    uint16_t at = cmsgU16 (body, size, (size_t) table + 2 + 2u * sub_record);
    if (at == 0 || ! cmsgInside (size, at, kIfstatsRecordSize))
        return nullptr;
    return body + at;
}

// These read up to byte 19 of the record unchecked, so they work on both the 20-byte and the older
// 24-byte records, but not on a null lookup result.
uint32_t conmon_ifstats_get_tx_utilisation (const uint8_t* record) { return conmon_read_u32 (record); }
uint32_t conmon_ifstats_get_rx_utilisation (const uint8_t* record) { return conmon_read_u32 (record + 4); }
uint32_t conmon_ifstats_get_tx_errors (const uint8_t* record) { return conmon_read_u32 (record + 8); }
uint32_t conmon_ifstats_get_rx_errors (const uint8_t* record) { return conmon_read_u32 (record + 12); }
uint16_t conmon_ifstats_get_flags (const uint8_t* record) { return conmon_read_u16 (record + 18); }

// ----------------------------------------------------------------------------------
// Versions

aud_version conmon_versions_status_get_software_version (const uint8_t* body, size_t size) { return cmsgVersion (cmsgU32 (body, size, 8)); }
aud_version conmon_versions_status_get_firmware_version (const uint8_t* body, size_t size) { return cmsgVersion (cmsgU32 (body, size, 12)); }

uint32_t conmon_versions_status_get_software_build (const uint8_t* body, size_t size)
{
    // The comparison is strict: version 0x700 itself gives 0.
    return conmon_body_get_version (body, size) > 0x700 ? cmsgU32 (body, size, 40) : 0;
}

uint32_t conmon_versions_status_get_firmware_build (const uint8_t* body, size_t size)
{
    return conmon_body_get_version (body, size) > 0x700 ? cmsgU32 (body, size, 44) : 0;
}

uint32_t conmon_versions_status_get_capabilities (const uint8_t* body, size_t size)
{
    return conmon_body_get_version (body, size) >= 0x200 ? cmsgU32 (body, size, 28) : 0;
}

const char* conmon_versions_status_get_model_name (const uint8_t* body, size_t size)
{
    if (conmon_body_get_version (body, size) <= 0x70B)
        return nullptr;
    // The name has no fixed field length, so the body size is passed as the limit and the end of
    // the body is what bounds the search.
    return cmsgText (body, size, 64, size);
}

const uint8_t* conmon_manf_versions_get_manufacturer_id (const uint8_t* body, size_t size)
{
    // The id is handed out as a pointer to raw bytes in the body, with no terminator to rely on.
    return body != nullptr && cmsgInside (size, 8, 8) ? body + 8 : nullptr;
}

const uint8_t* conmon_manf_versions_get_model_id (const uint8_t* body, size_t size)
{
    return body != nullptr && cmsgInside (size, 16, 8) ? body + 16 : nullptr;
}

const char* conmon_manf_versions_get_manufacturer_name (const uint8_t* body, size_t size)
{
    // The two text fields are 128 bytes each and adjoin: 52 + 128 = 180 for the product type, and
    // 180 + 128 = 308 for the product version.
    return conmon_body_get_version (body, size) > 0x700 ? cmsgText (body, size, 52, kTextField) : nullptr;
}

const char* conmon_manf_versions_get_product_type (const uint8_t* body, size_t size)
{
    return conmon_body_get_version (body, size) > 0x700 ? cmsgText (body, size, 180, kTextField) : nullptr;
}

aud_version conmon_manf_versions_get_product_version (const uint8_t* body, size_t size)
{
    // Bodies below 0x704 go through the same conversion with a zero word, so the result is version
    // 0.0.0.
    return cmsgVersion (conmon_body_get_version (body, size) >= 0x704 ? cmsgU32 (body, size, 308) : 0);
}

// ----------------------------------------------------------------------------------
// Names

const char* conmon_clock_port_state_to_string (uint16_t state)
{
    // The position in the table is the state's wire value, for instance 6 for MASTER and 9 for
    // SLAVE, so entries must not be reordered.
    static const char* const names[] = { "STARTUP", "INITIALIZING", "FAULTY", "DISABLED", "LISTENING", "PRE_MASTER",
                                         "MASTER", "PASSIVE", "UNCALIBRATED", "SLAVE", "PASSIVE_LISTENING" };
    return state < sizeof (names) / sizeof (names[0]) ? names[state] : "unknown";
}

const char* conmon_clock_sync_state_to_string (uint16_t state)
{
    static const char* const names[] = { "FAULTY", "RESET", "SYNCING", "SYNC", "UNKNOWN", "DELAY RESET", "NONE" };
    // The limit comes from the table's own size, so it follows when names are added; here 3 gives
    // "SYNC" and 7 gives "unknown".
    return state < sizeof (names) / sizeof (names[0]) ? names[state] : "unknown";
}
