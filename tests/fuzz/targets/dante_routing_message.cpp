// A routing message as a Dante device sends it over UDP: the header's length check,
// every offset and string the message could name, the list entries, and the
// capabilities, address, AES67 and channel format readers.
//
// Input: the datagram itself.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/dr/dgcp_message.h"
#include "dante/library/dr/dr_channel_format.h"

#include <cstring>
#include <initializer_list>

// Opens the input as a message, then puts every reader through that one message, stopping early if
// it won't open. Offsets are first tried one by one, then the list is read at several entry sizes
// with its words used as offsets, and last come the fixed readers. Returned pointers, lengths and
// counts are checked where a bound is known; the other readers run only for the reads they make,
// and their results are dropped.
VFUZZ_TARGET (dante_routing_message) (const uint8_t* data, size_t size)
{
    dgcp_message message {};
    if (dgcp_message_init (&message, data, size) != AUD_SUCCESS)
        return 0;
    VFUZZ_CHECK (message.length >= DGCP_HEADER_SIZE && message.length <= size);

    // Taken from the message's own length, which may be shorter than the input, so trailing input
    // bytes count as outside.
    const uint8_t* end = data + message.length;
    // Runs a few offsets past the end to try refusals too. The counter is 32 bits wide so that it
    // can pass 0xFFFF and stop; a 16-bit one would wrap to 0.
    for (uint32_t offset = 0; offset <= message.length + 4u && offset <= 0xFFFF; ++offset)
    {
        size_t room = 0;
        const uint8_t* p = dgcp_offset_resolve_sized (&message, (uint16_t) offset, 0, 0, 0, 1, &room);
        // Null is a valid refusal. Otherwise the room must reach the end exactly: 20 bytes before
        // it, room is 20.
        VFUZZ_CHECK (p == nullptr || (p >= data + DGCP_HEADER_SIZE && p + room == end));
        size_t length = 0;
        const char* text = dgcp_string_resolve (&message, (uint16_t) offset, 0, 0, &length);
        // Strictly below the end, since the terminator at text + length must also lie inside the
        // message.
        VFUZZ_CHECK (text == nullptr || (const uint8_t*) text + length < end);
        dr_aes67_info info {};
        dr_aes67_info_decode (&message, (uint16_t) offset, &info);
        dr_address_record_address (&message, (uint16_t) offset);
        dr_address_record_port (&message, (uint16_t) offset);
    }

    // Entries of every size, and the records and strings they name.
    const unsigned count = dgcp_list_count (&message);
    // The count stays the same while the entry size grows, so entries that fit at 2 bytes may run
    // out at 8; a null entry ends only that size.
    for (size_t entrySize : { (size_t) 2, (size_t) 4, (size_t) 6, (size_t) 8 })
        for (unsigned i = 0; i < count; ++i)
        {
            const uint8_t* entry = dgcp_list_entry (&message, i, entrySize);
            if (entry == nullptr)
                break;
            VFUZZ_CHECK (entry + entrySize <= end);
            for (size_t at = 0; at + 2 <= entrySize; at += 2)
            {
                const uint16_t offset = dgcp_read16 (entry + at);
                dgcp_list_string_after_entries (&message, offset, entrySize);
                const uint8_t* record = dgcp_list_resolve_after_entries (&message, offset, entrySize, 1, 8);
                if (record != nullptr)
                {
                    dr_channel_format format;
                    dr_format_from_wire (record, (size_t) (end - record), &format);
                    VFUZZ_CHECK (format.count <= DR_CHANNEL_FORMAT_CAPACITY);
                    uint16_t list[DR_CHANNEL_FORMAT_CAPACITY];
                    VFUZZ_CHECK (dr_channel_format_list_encodings (&format, list) <= DR_CHANNEL_FORMAT_CAPACITY);
                }
            }
            dgcp_offset_table_record (&message, i, 4);
        }
    // Zeroed so the look-up has a defined value even if no pair is read.
    uint16_t first = 0, second = 0;
    dgcp_list_pair (&message, 0, &first, &second);
    dgcp_list_find_pair (&message, first);

    dgcp_capabilities_device_word (&message);
    dgcp_capabilities_tx_channels (&message);
    dgcp_capabilities_rx_channels (&message);
    dgcp_capabilities_max_tx_flow_slots (&message);
    dgcp_capabilities_max_rx_flow_slots (&message);
    dgcp_capabilities_tx_flows (&message);
    dgcp_capabilities_rx_flows (&message);
    dgcp_capabilities_tx_labels (&message);
    dgcp_capabilities_max_flow_interfaces (&message);
    dgcp_capabilities_flags (&message);
    dgcp_capabilities_extra_word (&message);
    dgcp_capabilities_extra_mask (&message);

    // The bytes after the header read as a bare format record too.
    dr_channel_format format;
    // The subtraction cannot wrap, as the length was checked above; a header-only message gives 0
    // bytes.
    dr_format_from_wire (data + DGCP_HEADER_SIZE, message.length - DGCP_HEADER_SIZE, &format);
    return 0;
}
