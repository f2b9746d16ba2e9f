/*
 * Builds and reads the messages of a binary protocol: a fixed header, often a counted list of
 * fixed-size entries, and a heap of strings and records that the entries address by offset from
 * the message start. On the building side the length field in the header marks the end of the
 * message, and growth is checked against the buffer capacity. A list is either appended to while
 * no heap exists, or reserved at full size first so that heap items can follow it while its slots
 * are filled. On the reading side dgcp_message_init fixes a usable length, and the offset
 * resolvers check range, room and alignment before giving out a pointer. Offset 0 means "no item"
 * in both directions.
 */
#include "dante/library/dr/dgcp_message.h"

#include "dante/library/aud/aud_diag_log.h"
#include "dante/library/aud/aud_string.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Prefix of the resolver's log lines.
    const char* const dgcpResolveName = "dgcp_offset_resolve_sized";

    constexpr int dgcpResolveLevel = AUD_DIAG_NOTICE;

    // Does no range check and narrows to 16 bits, so callers compare the length with the capacity
    // first.
    void dgcpSetLength (dgcp_buffer* buffer, uint32_t length)
    {
        dgcp_write16 (buffer->bytes + 2, (uint16_t) length);
    }

    // Bytes 10 and 11 open the body of a list message: the slots set aside, then the entries
    // filled so far. Readers use the second one as the entry count.
    uint8_t& dgcpReservedCount (dgcp_buffer* buffer) { return buffer->bytes[10]; }
    uint8_t& dgcpPresentCount (dgcp_buffer* buffer) { return buffer->bytes[11]; }

    /** Gives back the reserved slot just taken, when its text did not fit. */
    void dgcpGiveBackReserved (dgcp_buffer* buffer, uint8_t* entry, size_t entry_size)
    {
        std::memset (entry, 0, entry_size);
        dgcpPresentCount (buffer)--;
    }

    /** A terminated string already in the buffer at `offset`, or null. */
    const char* dgcpBufferString (const dgcp_buffer* buffer, uint16_t offset)
    {
        // The upper limit is the current message length, not the buffer size, so leftovers of an
        // earlier, longer message are not taken for strings.
        const uint16_t length = dgcp_header_length (buffer);
        if (offset < DGCP_HEADER_SIZE || offset >= length)
            return nullptr;
        const void* end = std::memchr (buffer->bytes + offset, 0, (size_t) (length - offset));
        return end != nullptr ? reinterpret_cast<const char*> (buffer->bytes + offset) : nullptr;
    }

    /** The offset of an earlier two-strings entry's text equal to `text` (without
        regard to case), or 0. The entry being filled is the last present one. */
    uint16_t dgcpSharedString (const dgcp_buffer* buffer, const char* text)
    {
        // The entry being filled is already counted but its offsets are not yet written, so it is
        // left out. As a result, two equal texts within one new entry are stored twice unless an
        // earlier entry already has the text.
        const unsigned earlier = buffer->bytes[11] > 0 ? buffer->bytes[11] - 1u : 0u;
        for (unsigned i = 0; i < earlier; ++i)
        {
            // Steps by the two-strings entry size, so the list must hold no other kind of entry.
            const uint8_t* entry = buffer->bytes + DGCP_LIST_HEADER_SIZE + i * DGCP_ENTRY_ID_TWO_STRINGS;
            for (int part = 0; part < 2; ++part)
            {
                const uint16_t offset = dgcp_read16 (entry + 2 + 2 * part);
                const char* existing = offset != 0 ? dgcpBufferString (buffer, offset) : nullptr;
                // A match without regard to case means the later entry reads back with the
                // spelling stored first: "Main" followed by "MAIN" gives "Main" for both.
                if (existing != nullptr && aud_strcasecmp (existing, text) == 0)
                    return offset;
            }
        }
        return 0;
    }

    // A message that failed dgcp_message_init has null data and fails here, which lets the
    // accessors return their default values instead of reading.
    bool dgcpMessageUsable (const dgcp_message* message)
    {
        return message != nullptr && message->data != nullptr && message->length >= DGCP_HEADER_SIZE;
    }

    // Reads one 16-bit field that exists from version `since` on. An older version or a message
    // too short for the field yields the fallback, so a caller cannot tell those cases from a
    // field holding that same value.
    uint16_t dgcpCapabilityField (const dgcp_message* message, size_t at, uint16_t since, uint16_t fallback)
    {
        if (! dgcpMessageUsable (message) || dgcp_message_version (message) < since || at + 2 > message->length)
            return fallback;
        return dgcp_read16 (message->data + at);
    }
}

// ----------------------------------------------------------------------------------
// Building

uint32_t dgcp_buffer_capacity (dgcp_buffer* buffer)
{
    // Zero stands for "not chosen", so a zeroed buffer works without setup. The corrected value is
    // stored back in the buffer, not just returned.
    if (buffer->capacity == 0)
        buffer->capacity = DGCP_DEFAULT_CAPACITY;
    if (buffer->capacity > DGCP_BUFFER_BYTES)
        buffer->capacity = DGCP_BUFFER_BYTES;
    return buffer->capacity;
}

void dgcp_header_init (dgcp_buffer* buffer, uint16_t version, uint16_t transaction, uint16_t opcode)
{
    // Settles the capacity before building starts. The body bytes are not cleared here; the length
    // written below simply leaves them outside the message.
    dgcp_buffer_capacity (buffer);
    dgcp_write16 (buffer->bytes, version);
    dgcp_write16 (buffer->bytes + 2, DGCP_HEADER_SIZE);
    dgcp_write16 (buffer->bytes + 4, transaction);
    dgcp_write16 (buffer->bytes + 6, opcode);
    dgcp_write16 (buffer->bytes + 8, 0);
}

uint16_t dgcp_header_length (const dgcp_buffer* buffer) { return dgcp_read16 (buffer->bytes + 2); }
uint16_t dgcp_header_version (const dgcp_buffer* buffer) { return dgcp_read16 (buffer->bytes); }
uint16_t dgcp_header_opcode (const dgcp_buffer* buffer) { return dgcp_read16 (buffer->bytes + 6); }
uint16_t dgcp_header_transaction (const dgcp_buffer* buffer) { return dgcp_read16 (buffer->bytes + 4); }
void dgcp_header_set_transaction (dgcp_buffer* buffer, uint16_t transaction) { dgcp_write16 (buffer->bytes + 4, transaction); }

// Sets the body size outright, shrinking or growing the message. It returns the new total length,
// or 0 with the length unchanged when the body does not fit. Newly covered bytes are not cleared,
// so the caller must fill them.
uint16_t dgcp_body_set_length (dgcp_buffer* buffer, size_t body_length)
{
    const size_t total = DGCP_HEADER_SIZE + body_length;
    if (total > dgcp_buffer_capacity (buffer))
        return 0;
    dgcpSetLength (buffer, (uint32_t) total);
    return (uint16_t) total;
}

// Extends the message from its present end and reports like dgcp_body_set_length: 0 means that
// nothing changed.
uint16_t dgcp_body_grow (dgcp_buffer* buffer, size_t bytes)
{
    const size_t total = (size_t) dgcp_header_length (buffer) + bytes;
    if (total > dgcp_buffer_capacity (buffer))
        return 0;
    dgcpSetLength (buffer, (uint32_t) total);
    return (uint16_t) total;
}

// Starts an empty list for the append functions. Any earlier body is dropped, since the length
// goes back to the header and the two count bytes.
bool dgcp_list_init (dgcp_buffer* buffer)
{
    if (dgcp_body_set_length (buffer, 2) == 0)
        return false;
    dgcpReservedCount (buffer) = 0;
    dgcpPresentCount (buffer) = 0;
    return true;
}

// Differs from dgcp_list_init in leaving byte 10 as it was, so the caller has to give that byte
// its value.
bool dgcp_list_init_count_only (dgcp_buffer* buffer)
{
    if (dgcp_body_set_length (buffer, 2) == 0)
        return false;
    dgcpPresentCount (buffer) = 0;
    return true;
}

// Sets aside the whole entry table at once, so that heap items added afterwards start behind it
// and never have to move. Three entries of 6 bytes give a body of 20 bytes, count bytes included.
// Slots that are never filled stay zero and are not counted as present.
bool dgcp_list_reserve (dgcp_buffer* buffer, uint8_t count, size_t entry_size)
{
    const size_t entries = (size_t) count * entry_size;
    if (dgcp_body_set_length (buffer, 2 + entries) == 0)
        return false;
    dgcpReservedCount (buffer) = count;
    dgcpPresentCount (buffer) = 0;
    std::memset (buffer->bytes + DGCP_LIST_HEADER_SIZE, 0, entries);
    return true;
}

// Hands out the next slot of a reserved table and counts it as present at once. A caller that
// cannot complete the entry must therefore give the slot back. The entry size must be the one used
// for dgcp_list_reserve.
uint8_t* dgcp_list_next_reserved (dgcp_buffer* buffer, size_t entry_size)
{
    const uint8_t present = dgcpPresentCount (buffer);
    if (entry_size == 0 || present >= dgcpReservedCount (buffer))
        return nullptr;
    const size_t at = DGCP_LIST_HEADER_SIZE + present * entry_size;
    // Catches an entry size larger than the reserved one, which would carry the slot past the end
    // of the message.
    if (at + entry_size > dgcp_header_length (buffer))
        return nullptr;
    uint8_t* entry = buffer->bytes + at;
    std::memset (entry, 0, entry_size);
    dgcpPresentCount (buffer) = (uint8_t) (present + 1);
    return entry;
}

// Adds an entry by lengthening the message, with no reservation needed. The count is a single
// byte, so the 256th entry is refused rather than wrapping the count to 0. Null also means a full
// buffer or a message that no longer ends at the list.
uint8_t* dgcp_list_append (dgcp_buffer* buffer, size_t entry_size)
{
    const uint8_t present = dgcpPresentCount (buffer);
    const size_t at = DGCP_LIST_HEADER_SIZE + present * entry_size;
    // Entries may only grow while the heap is empty: the message must end at them.
    if (entry_size == 0 || present == 0xFF || dgcp_header_length (buffer) != at)
        return nullptr;
    if (dgcp_body_grow (buffer, entry_size) == 0)
        return nullptr;
    uint8_t* entry = buffer->bytes + at;
    std::memset (entry, 0, entry_size);
    dgcpPresentCount (buffer) = (uint8_t) (present + 1);
    return entry;
}

bool dgcp_list_append_value (dgcp_buffer* buffer, uint16_t value)
{
    uint8_t* entry = dgcp_list_append (buffer, DGCP_ENTRY_VALUE);
    if (entry == nullptr)
        return false;
    dgcp_write16 (entry, value);
    return true;
}

bool dgcp_list_append_pair (dgcp_buffer* buffer, uint16_t first, uint16_t second)
{
    // A pair of zeros carries nothing and is skipped, yet reported as success; true therefore does
    // not prove that an entry was added.
    if (first == 0 && second == 0)
        return true;
    uint8_t* entry = dgcp_list_append (buffer, DGCP_ENTRY_PAIR);
    if (entry == nullptr)
        return false;
    dgcp_write16 (entry, first);
    dgcp_write16 (entry + 2, second);
    return true;
}

// Packs ids into ranges of first and last, with a single id kept as 0 and the id. Adding 5, 6, 7
// and 9 gives (0,5), then (5,6), then (5,7), then a new entry (0,9). Only the last entry is
// compared, so ids should arrive in rising order; a repeated or earlier id opens another entry. Id
// 0 is ignored and reported as success.
bool dgcp_list_add_range_id (dgcp_buffer* buffer, uint16_t id)
{
    if (id == 0)
        return true;
    const uint8_t present = dgcpPresentCount (buffer);
    if (present > 0)
    {
        uint8_t* last = buffer->bytes + DGCP_LIST_HEADER_SIZE + (present - 1) * DGCP_ENTRY_PAIR;
        const uint16_t first = dgcp_read16 (last);
        const uint16_t second = dgcp_read16 (last + 2);
        // Widening keeps a last id of 0xFFFF from wrapping round to 0.
        if ((uint32_t) second + 1 == id)
        {
            // A first of 0 marks a single id, so the old last id becomes the start of the range.
            dgcp_write16 (last, first != 0 ? first : second);
            dgcp_write16 (last + 2, id);
            return true;
        }
    }
    return dgcp_list_append_pair (buffer, 0, id);
}

bool dgcp_list_add_id_string (dgcp_buffer* buffer, uint16_t id, const char* text)
{
    uint8_t* entry = dgcp_list_next_reserved (buffer, DGCP_ENTRY_ID_STRING);
    if (entry == nullptr)
        return false;
    const size_t entryOffset = (size_t) (entry - buffer->bytes);
    uint16_t offset = 0;
    // A null text is allowed and leaves offset 0 in the entry, while an empty one takes a byte in
    // the heap for its terminator. Strings need no alignment padding, so a failed add leaves the
    // message length as it was and only the slot has to be given back.
    if (text != nullptr && (offset = dgcp_heap_add_string (buffer, text)) == 0)
    {
        dgcpGiveBackReserved (buffer, buffer->bytes + entryOffset, DGCP_ENTRY_ID_STRING);
        return false;
    }
    entry = buffer->bytes + entryOffset;
    dgcp_write16 (entry, id);
    dgcp_write16 (entry + 2, offset);
    return true;
}

bool dgcp_list_add_id_value (dgcp_buffer* buffer, uint16_t id, uint16_t value)
{
    uint8_t* entry = dgcp_list_next_reserved (buffer, DGCP_ENTRY_ID_VALUE);
    if (entry == nullptr)
        return false;
    dgcp_write16 (entry, id);
    dgcp_write16 (entry + 2, value);
    return true;
}

// Fills a reserved slot with an id and two texts, reusing equal texts of earlier entries to save
// heap space. Both texts must be present or both missing, where null and empty count as missing.
// With neither, the entry holds the id and two zero offsets.
bool dgcp_list_add_id_two_strings (dgcp_buffer* buffer, uint16_t id, const char* first, const char* second)
{
    const bool hasFirst = first != nullptr && first[0] != 0;
    const bool hasSecond = second != nullptr && second[0] != 0;
    if (hasFirst != hasSecond)
        return false;
    uint8_t* entry = dgcp_list_next_reserved (buffer, DGCP_ENTRY_ID_TWO_STRINGS);
    if (entry == nullptr)
        return false;
    const size_t entryOffset = (size_t) (entry - buffer->bytes);
    // Remembered so that a failure can cut off whatever this call has added to the heap.
    const uint16_t lengthBefore = dgcp_header_length (buffer);
    uint16_t offsets[2] = { 0, 0 };
    const char* texts[2] = { first, second };
    for (int i = 0; i < 2 && hasFirst; ++i)
    {
        offsets[i] = dgcpSharedString (buffer, texts[i]);
        if (offsets[i] == 0)
            offsets[i] = dgcp_heap_add_string (buffer, texts[i]);
        if (offsets[i] == 0)
        {
            // The first text must not stay behind when the second does not fit.
            dgcpSetLength (buffer, lengthBefore);
            dgcpGiveBackReserved (buffer, buffer->bytes + entryOffset, DGCP_ENTRY_ID_TWO_STRINGS);
            return false;
        }
    }
    entry = buffer->bytes + entryOffset;
    dgcp_write16 (entry, id);
    dgcp_write16 (entry + 2, offsets[0]);
    dgcp_write16 (entry + 4, offsets[1]);
    return true;
}

bool dgcp_list_add_id_value_string (dgcp_buffer* buffer, uint16_t id, uint16_t value, const char* text)
{
    uint8_t* entry = dgcp_list_next_reserved (buffer, DGCP_ENTRY_ID_VALUE_STRING);
    if (entry == nullptr)
        return false;
    const size_t entryOffset = (size_t) (entry - buffer->bytes);
    uint16_t offset = 0;
    // The text is stored only for a nonzero value. With a value of 0 the text is ignored and the
    // entry gets offset 0.
    if (value != 0 && text != nullptr && (offset = dgcp_heap_add_string (buffer, text)) == 0)
    {
        dgcpGiveBackReserved (buffer, buffer->bytes + entryOffset, DGCP_ENTRY_ID_VALUE_STRING);
        return false;
    }
    entry = buffer->bytes + entryOffset;
    dgcp_write16 (entry, id);
    dgcp_write16 (entry + 2, value);
    dgcp_write16 (entry + 4, offset);
    return true;
}

// Takes `size` zeroed bytes at the end of the message, aligned to 2 to the power `power` counted
// from the message start. The result is the offset, or 0 on failure, which cannot be a real item
// because the header lies there. Once this succeeds on a list message, dgcp_list_append refuses
// further entries.
uint16_t dgcp_heap_alloc (dgcp_buffer* buffer, size_t size, unsigned power, uint8_t** area)
{
    if (size == 0 || power > 8)
        return 0;
    const uint32_t capacity = dgcp_buffer_capacity (buffer);
    const uint32_t length = dgcp_header_length (buffer);
    const uint32_t mask = (1u << power) - 1;
    // Rounds up to the next multiple: length 45 with power 2 has mask 3 and gives 48, so bytes 45
    // to 47 become padding.
    const uint32_t aligned = (length + mask) & ~mask;
    if (aligned > capacity)
        return 0;
    if (aligned != length)
    {
        // The padding becomes part of the message even when the item then fails.
        std::memset (buffer->bytes + length, 0, aligned - length);
        dgcpSetLength (buffer, aligned);
    }
    if (aligned + size > capacity)
        return 0;
    std::memset (buffer->bytes + aligned, 0, size);
    dgcpSetLength (buffer, (uint32_t) (aligned + size));
    if (area != nullptr)
        *area = buffer->bytes + aligned;
    return (uint16_t) aligned;
}

uint16_t dgcp_heap_add (dgcp_buffer* buffer, size_t size, unsigned power, const void* data)
{
    if (data == nullptr)
        return 0;
    uint8_t* area = nullptr;
    const uint16_t offset = dgcp_heap_alloc (buffer, size, power, &area);
    if (offset != 0)
        std::memcpy (area, data, size);
    return offset;
}

uint16_t dgcp_heap_add_string (dgcp_buffer* buffer, const char* text)
{
    if (text == nullptr)
        return 0;
    // The terminator is stored too, because the readers refuse a string without one.
    return dgcp_heap_add (buffer, std::strlen (text) + 1, 0, text);
}

// Makes the name and its terminator the entire body, so a list or heap built before is lost. A
// null, overlong or unfitting name returns false and leaves the message unchanged.
bool dgcp_buffer_set_device_name (dgcp_buffer* buffer, const char* name)
{
    if (name == nullptr)
        return false;
    const size_t length = std::strlen (name);
    if (length > DGCP_DEVICE_NAME_MAX || dgcp_body_set_length (buffer, length + 1) == 0)
        return false;
    std::memcpy (buffer->bytes + DGCP_HEADER_SIZE, name, length + 1);
    return true;
}

// ----------------------------------------------------------------------------------
// Reading

aud_error dgcp_message_init (dgcp_message* message, const uint8_t* data, size_t received)
{
    if (message == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *message = dgcp_message {};
    // The message was cleared just before, so every failure from here on leaves one that the
    // accessors treat as empty.
    if (data == nullptr || received < DGCP_HEADER_SIZE)
        return AUD_ERR_INVALIDDATA;
    const uint16_t raw = dgcp_read16 (data + 2);
    if (raw < DGCP_HEADER_SIZE)
        return AUD_ERR_INVALIDDATA;
    // The bytes are referenced, not copied, so they must outlive the message and all pointers
    // resolved from it.
    message->data = data;
    message->raw_length = raw;
    message->received = received;
    // Neither length alone is enough. A message declaring 200 bytes of which 120 arrived is read
    // to 120, and one declaring 80 in a datagram of 100 is read to 80. The two original values
    // stay available for comparison.
    message->length = (uint16_t) std::min<size_t> (raw, received);
    return AUD_SUCCESS;
}

uint16_t dgcp_message_version (const dgcp_message* message) { return dgcpMessageUsable (message) ? dgcp_read16 (message->data) : 0; }
uint16_t dgcp_message_transaction (const dgcp_message* message) { return dgcpMessageUsable (message) ? dgcp_read16 (message->data + 4) : 0; }
uint16_t dgcp_message_opcode (const dgcp_message* message) { return dgcpMessageUsable (message) ? dgcp_read16 (message->data + 6) : 0; }
uint16_t dgcp_message_result (const dgcp_message* message) { return dgcpMessageUsable (message) ? dgcp_read16 (message->data + 8) : 0; }

// Turns an offset found in a message into a pointer, or null when any check fails. The item must
// start within `lower` up to but not including the end, have `min_size` bytes before that end and
// meet the alignment. An `upper` of 0 means the message end. Offset 0 returns null without a log
// line, since it is the normal mark of an absent item.
const uint8_t* dgcp_offset_resolve_sized (const dgcp_message* message, uint16_t offset, uint32_t lower, uint32_t upper,
                                          unsigned power, size_t min_size, size_t* available)
{
    if (offset == 0 || ! dgcpMessageUsable (message))
        return nullptr;
    lower = std::max<uint32_t> (lower, DGCP_HEADER_SIZE);
    uint32_t end = message->length;
    if (upper != 0)
    {
        if (lower >= upper)
        {
            aud_diag_log (dgcpResolveLevel, "%s: upper bound %u < lower bound %u", dgcpResolveName, upper, lower);
            return nullptr;
        }
        // An upper bound beyond the message cannot widen the range. With a length of 100, an upper
        // bound of 60 and offset 40, the room is 20 bytes.
        end = std::min (upper, end);
    }
    if (offset < lower || offset >= end)
    {
        aud_diag_log (dgcpResolveLevel, "%s: offset %u not in range %u .. %u", dgcpResolveName, (unsigned) offset, lower, end);
        return nullptr;
    }
    const size_t room = end - offset;
    if (room < min_size)
    {
        aud_diag_log (dgcpResolveLevel, "%s: max size %u < min size %u", dgcpResolveName, (unsigned) room, (unsigned) min_size);
        return nullptr;
    }
    // Alignment is judged on the offset, not on the memory address: power 2 refuses offset 46 and
    // accepts 48. The returned pointer may thus be unaligned in memory, so fields are better read
    // bytewise than through a cast.
    const uint32_t mask = power < 16 ? (1u << power) - 1 : 0xFFFFu;
    if ((offset & mask) != 0)
    {
        aud_diag_log (dgcpResolveLevel, "%s: offset %u mismatched alignment %u (%x)", dgcpResolveName, (unsigned) offset, power, mask);
        return nullptr;
    }
    if (available != nullptr)
        *available = room;
    return message->data + offset;
}

const uint8_t* dgcp_offset_resolve (const dgcp_message* message, uint16_t offset, uint32_t lower, unsigned power,
                                    size_t min_size)
{
    return dgcp_offset_resolve_sized (message, offset, lower, 0, power, min_size, nullptr);
}

const char* dgcp_string_resolve (const dgcp_message* message, uint16_t offset, uint32_t lower, uint32_t upper,
                                 size_t* length)
{
    size_t room = 0;
    const uint8_t* start = dgcp_offset_resolve_sized (message, offset, lower, upper, 0, 1, &room);
    if (start == nullptr)
        return nullptr;
    // The terminator must lie inside the permitted range, otherwise the string is refused rather
    // than cut, so callers may use the result as an ordinary C string.
    const void* end = std::memchr (start, 0, room);
    if (end == nullptr)
        return nullptr;
    if (length != nullptr)
        *length = (size_t) (static_cast<const uint8_t*> (end) - start);
    return reinterpret_cast<const char*> (start);
}

uint8_t dgcp_list_count (const dgcp_message* message)
{
    // This is the count the message claims; dgcp_list_entry still checks that each entry really
    // lies within it.
    return dgcpMessageUsable (message) && message->length >= DGCP_LIST_HEADER_SIZE ? message->data[11] : 0;
}

const uint8_t* dgcp_list_entry (const dgcp_message* message, unsigned index, size_t entry_size)
{
    if (entry_size == 0 || index >= dgcp_list_count (message))
        return nullptr;
    const size_t at = DGCP_LIST_HEADER_SIZE + index * entry_size;
    // A shortened message can claim more entries than it holds, so an entry that is not wholly
    // inside is refused.
    if (at + entry_size > message->length)
        return nullptr;
    return message->data + at;
}

bool dgcp_list_pair (const dgcp_message* message, unsigned index, uint16_t* first, uint16_t* second)
{
    const uint8_t* entry = dgcp_list_entry (message, index, DGCP_ENTRY_PAIR);
    if (entry == nullptr)
        return false;
    if (first != nullptr)
        *first = dgcp_read16 (entry);
    if (second != nullptr)
        *second = dgcp_read16 (entry + 2);
    return true;
}

// Returns the index of the first entry with this first value, or -1. The search ends at the first
// entry outside the message, since later ones lie further out still.
int dgcp_list_find_pair (const dgcp_message* message, uint16_t first)
{
    const unsigned count = dgcp_list_count (message);
    for (unsigned i = 0; i < count; ++i)
    {
        const uint8_t* entry = dgcp_list_entry (message, i, DGCP_ENTRY_PAIR);
        if (entry == nullptr)
            break;
        if (dgcp_read16 (entry) == first)
            return (int) i;
    }
    return -1;
}

const uint8_t* dgcp_list_resolve_after_entries (const dgcp_message* message, uint16_t offset, size_t entry_size,
                                                unsigned power, size_t min_size)
{
    // The lower limit is the end of the counted entries, so an offset cannot point back into the
    // table. Three entries of 4 bytes move it 12 bytes past the list header.
    const uint32_t lower = DGCP_LIST_HEADER_SIZE + (uint32_t) dgcp_list_count (message) * (uint32_t) entry_size;
    return dgcp_offset_resolve (message, offset, lower, power, min_size);
}

const char* dgcp_list_string_after_entries (const dgcp_message* message, uint16_t offset, size_t entry_size)
{
    const uint32_t lower = DGCP_LIST_HEADER_SIZE + (uint32_t) dgcp_list_count (message) * (uint32_t) entry_size;
    return dgcp_string_resolve (message, offset, lower, 0, nullptr);
}

// Follows two steps: the table entry holds a 16-bit offset, and that offset must lead to a record
// behind the table, on a multiple of 4, with at least `min_size` bytes left.
const uint8_t* dgcp_offset_table_record (const dgcp_message* message, unsigned index, size_t min_size)
{
    const uint8_t* entry = dgcp_list_entry (message, index, DGCP_ENTRY_RECORD_OFFSET);
    if (entry == nullptr)
        return nullptr;
    return dgcp_list_resolve_after_entries (message, dgcp_read16 (entry), DGCP_ENTRY_RECORD_OFFSET, 2, min_size);
}

// ----------------------------------------------------------------------------------
// Capabilities

uint16_t dgcp_capabilities_device_word (const dgcp_message* m)        { return dgcpCapabilityField (m, 10, 0, 0); }
// A minimum version of 0 admits every version, so here only an unusable or short message yields
// the fallback.
uint16_t dgcp_capabilities_tx_channels (const dgcp_message* m)        { return dgcpCapabilityField (m, 12, 0, 0); }
uint16_t dgcp_capabilities_rx_channels (const dgcp_message* m)        { return dgcpCapabilityField (m, 14, 0, 0); }
uint16_t dgcp_capabilities_max_tx_flow_slots (const dgcp_message* m)  { return dgcpCapabilityField (m, 18, 0, 0); }
uint16_t dgcp_capabilities_max_rx_flow_slots (const dgcp_message* m)  { return dgcpCapabilityField (m, 20, 0, 0); }
// From this field on a minimum version applies, and older messages report 0 whatever bytes they
// carry there.
uint16_t dgcp_capabilities_tx_flows (const dgcp_message* m)           { return dgcpCapabilityField (m, 22, 0x2600, 0); }
uint16_t dgcp_capabilities_rx_flows (const dgcp_message* m)           { return dgcpCapabilityField (m, 24, 0x2600, 0); }
uint16_t dgcp_capabilities_tx_labels (const dgcp_message* m)          { return dgcpCapabilityField (m, 26, 0x2600, 0); }
// The fallback is 1 here, not 0, so older messages still report one interface.
uint16_t dgcp_capabilities_max_flow_interfaces (const dgcp_message* m) { return dgcpCapabilityField (m, 30, 0x2600, 1); }
uint16_t dgcp_capabilities_extra_word (const dgcp_message* m)         { return dgcpCapabilityField (m, 36, 0x2711, 0); }
uint16_t dgcp_capabilities_extra_mask (const dgcp_message* m)         { return dgcpCapabilityField (m, 38, 0x2711, 0); }

uint32_t dgcp_capabilities_flags (const dgcp_message* m)
{
    // The flags fill bytes 32 to 35, so the message must reach 36 bytes. Messages before version
    // 0x2703 report no flags.
    if (! dgcpMessageUsable (m) || dgcp_message_version (m) < 0x2703 || 36u > m->length)
        return 0;
    return dgcp_read32 (m->data + 32);
}

// ----------------------------------------------------------------------------------
// Address and AES67 records

uint32_t dr_address_record_address (const dgcp_message* message, uint16_t offset)
{
    const uint8_t* record = dgcp_offset_resolve (message, offset, DGCP_HEADER_SIZE, 2, 8);
    // Byte 1 tells the kind of record, and only kind 2 is read as a 4-byte address. All bits set
    // is the failure value, so a record that holds exactly this address looks the same as a
    // failure.
    if (record == nullptr || record[1] != 2)
        return 0xFFFFFFFFu;
    uint32_t address = 0;
    // Copied without conversion, so the address keeps the byte order of the message, unlike the
    // port, which is converted to a host number.
    std::memcpy (&address, record + 4, 4);
    return address;
}

uint16_t dr_address_record_port (const dgcp_message* message, uint16_t offset)
{
    const uint8_t* record = dgcp_offset_resolve (message, offset, DGCP_HEADER_SIZE, 2, 8);
    // The port sits in the same place for kinds 2 and 6, so it can be read from a record whose
    // address dr_address_record_address refuses.
    if (record == nullptr || (record[1] != 2 && record[1] != 6))
        return 0;
    return dgcp_read16 (record + 2);
}

bool dr_aes67_info_decode (const dgcp_message* message, uint16_t offset, dr_aes67_info* info)
{
    if (info == nullptr)
        return false;
    *info = dr_aes67_info {};
    size_t room = 0;
    // Asks for only 2 bytes at first, because the record states its own size in its first byte.
    const uint8_t* record = dgcp_offset_resolve_sized (message, offset, DGCP_HEADER_SIZE, 0, 2, 2, &room);
    // The size counts 16-bit words, so at least 2 are needed to cover the flags in bytes 2 and 3.
    if (record == nullptr || record[0] <= 1)
        return false;
    const size_t size = (size_t) record[0] * 2;
    if (size > room)
        return false;
    const uint16_t flags = dgcp_read16 (record + 2);
    struct Field { uint16_t flag; size_t end; };
    // Pairs each flag with the byte where its field ends; positions are fixed, whichever flags are
    // set. A record of 8 words has 16 bytes, enough for flags 1 and 2, but flag 4 needs 24 and
    // makes the decoding fail.
    const Field fields[] = { { 1, 8 }, { 2, 16 }, { 4, 24 }, { 8, 28 } };
    for (const Field& field : fields)
        if ((flags & field.flag) != 0 && field.end > size)
            return false;
    // Stored only after all checks, so a refused record leaves the result zeroed. Flag bits
    // without a field in the table are passed on unchecked.
    info->flags = flags;
    if ((flags & 1) != 0)
        std::memcpy (&info->address, record + 4, 4);
    // The 64-bit values arrive as two 32-bit halves, the high one first.
    if ((flags & 2) != 0)
        info->value1 = ((uint64_t) dgcp_read32 (record + 8) << 32) | dgcp_read32 (record + 12);
    if ((flags & 4) != 0)
        info->value2 = ((uint64_t) dgcp_read32 (record + 16) << 32) | dgcp_read32 (record + 20);
    if ((flags & 8) != 0)
        info->value3 = dgcp_read32 (record + 24);
    return true;
}
