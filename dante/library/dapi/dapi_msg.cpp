/*
 * Builds and parses packets of big-endian, 4-byte aligned records in memory owned by the caller.
 * To write, an init call lays down the header, dapi_msg_begin appends a record, and the body and
 * heap calls then grow that record in place. The writer's `used` and `record` fields tie these
 * calls together: a message handle works only while its offset equals `record`, and the second
 * part has to be set before the first heap item. To read, dapi_msg_open checks the header,
 * dapi_msg_next checks a record's bounds, and dapi_msg_read adds the checks on its parts and hands
 * out pointers into the packet. The transport functions at the end are built on both sides.
 */
#include "dante/library/dapi/dapi_msg.h"

#include <cstring>

namespace
{
    constexpr size_t kHeaderSize = 8;
    constexpr size_t kRecordHeader = 8;
    constexpr size_t kMaxRecord = 0xFFFC;   // the largest 16-bit size that is a multiple of 4
    // Bounds the end of the addressing area. After the 8 header bytes an area of 244 ends at 252
    // and is accepted, while 248 would end at 256 and is refused.
    constexpr size_t kMaxAreaEnd = 255;

    // Adding 3 and clearing the two low bits rounds up: 5 becomes 8, while 0 and 8 stay as they
    // are.
    size_t round4 (size_t value) { return (value + 3) & ~(size_t) 3; }

    // The length word counts the addressing area as well, so it is also the offset where that area
    // ends.
    size_t headerLength (const uint8_t* packet) { return dapi_be16 (packet); }

    size_t areaEnd (const dapi_msg_writer* writer) { return headerLength (writer->buffer); }

    // Gives null unless the message is the record begun last on its writer. Beginning another
    // record moves writer->record, so older handles stop working in every call that starts here.
    // Offset 0 is the packet header and therefore marks a handle without a record.
    uint8_t* currentRecord (const dapi_msg_out* message)
    {
        if (message == nullptr || message->writer == nullptr || message->offset == 0
            || message->writer->record != message->offset)
            return nullptr;
        return message->writer->buffer + message->offset;
    }

    /** Grows the current record by `size` rounded to 4; the new bytes are left alone. */
    aud_error growRecord (dapi_msg_out* message, size_t size, size_t* at)
    {
        uint8_t* record = currentRecord (message);
        if (record == nullptr)
            return AUD_ERR_INVALIDSTATE;
        dapi_msg_writer* writer = message->writer;
        const size_t grow = round4 (size);
        const size_t recordSize = dapi_be16 (record);
        // Both limits are tested by subtraction, so no sum can wrap. A record of 0xFFF8 bytes can
        // still grow by 4 but not by 8. Nothing has been changed yet, so a refusal leaves the
        // record and the writer intact.
        if (grow > kMaxRecord - recordSize || grow > writer->capacity - writer->used)
            return AUD_ERR_NOMEMORY;
        *at = recordSize;
        // The record is the last thing in the buffer, so its size field and writer->used must move
        // by the same amount. Its old size is the offset of the new bytes.
        dapi_put16 (record, (uint16_t) (recordSize + grow));
        writer->used += grow;
        return AUD_SUCCESS;
    }

    // Common path of the four heap calls: the item goes to the record's current end. In a record
    // of 20 bytes, a copied item of 5 bytes gets offset 20, is followed by 3 zero bytes and leaves
    // the record at 28. With neither `zero` nor `copy` the item keeps whatever the buffer held.
    aud_error heapItem (dapi_msg_out* message, uint16_t* offset, size_t size, const void* data, bool zero, bool copy)
    {
        if (offset == nullptr)
            return AUD_ERR_INVALIDPARAMETER;
        *offset = 0;
        // Offset 0 would be the record's own header, so it can stand for "no item". This case
        // succeeds before the message is looked at.
        if (size == 0 || (copy && data == nullptr))
            return AUD_SUCCESS;
        size_t at = 0;
        const aud_error result = growRecord (message, size, &at);
        if (result != AUD_SUCCESS)
            return result;
        uint8_t* item = message->writer->buffer + message->offset + at;
        if (copy)
        {
            std::memcpy (item, data, size);
            // The padding is cleared because the caller's buffer may hold old bytes, which would
            // otherwise be sent with the packet.
            std::memset (item + size, 0, round4 (size) - size);
        }
        else if (zero)
            std::memset (item, 0, round4 (size));
        *offset = (uint16_t) at;
        return AUD_SUCCESS;
    }

    // Steps through the area by each sub-record's size byte. Slots are filled from the front, so a
    // size of 0 means that only free space follows and the search can stop.
    uint8_t* findAddress (dapi_msg_writer* writer, uint8_t type)
    {
        const size_t start = writer->buffer[7];
        if (start == 0)
            return nullptr;
        for (size_t at = start; at + 2 <= areaEnd (writer);)
        {
            const size_t size = writer->buffer[at];
            if (size == 0)
                return nullptr;
            // An address needs 2 bytes of size and type plus three 16-bit words, so a shorter
            // sub-record of the right type is passed over.
            if (writer->buffer[at + 1] == type && size >= 8)
                return writer->buffer + at;
            at += size;
        }
        return nullptr;
    }

    // Overwrites the existing sub-record of this type or takes a new one of 8 bytes. The node is
    // stored upper half first: node 0x00010002 with port 5 becomes the words 0x0001, 0x0002,
    // 0x0005.
    aud_error setAddress (dapi_msg_writer* writer, uint8_t type, uint32_t node, uint16_t port)
    {
        if (writer == nullptr || writer->buffer == nullptr)
            return AUD_ERR_INVALIDPARAMETER;
        uint8_t* sub = findAddress (writer, type);
        if (sub == nullptr)
        {
            const aud_error result = dapi_msg_add_address (writer, type, 8, &sub);
            if (result != AUD_SUCCESS)
                return result;
        }
        dapi_put16 (sub + 2, (uint16_t) (node >> 16));
        dapi_put16 (sub + 4, (uint16_t) node);
        dapi_put16 (sub + 6, port);
        return AUD_SUCCESS;
    }

    aud_error beginWithKind (dapi_msg_writer* writer, dapi_msg_out* message, uint16_t type, uint16_t value, int kind)
    {
        if (writer == nullptr || message == nullptr)
            return AUD_ERR_INVALIDPARAMETER;
        // The kind goes first, so a packet already marked with another kind is refused before any
        // record is appended. If dapi_msg_begin then fails, the kind stays set.
        aud_error result = dapi_msg_set_kind (writer, kind);
        if (result != AUD_SUCCESS)
            return result;
        result = dapi_msg_begin (writer, message, type, 4);
        if (result != AUD_SUCCESS)
            return result;
        // The value fills the first two bytes of the part. The other two keep the zeros from
        // dapi_msg_begin, which dapi_msg_read_transport reads as status 0.
        dapi_put16 (writer->buffer + message->offset + kRecordHeader, value);
        return AUD_SUCCESS;
    }

    // The exception covers only the two part lengths; dapi_msg_next still demands a record size
    // that is a multiple of 4 for every type.
    bool partLengthOk (uint16_t type, size_t length)
    {
        return type == DAPI_MSG_TYPE_UNALIGNED || length % 4 == 0;
    }
}

// ----------------------------------------------------------------------------------
// Writing

aud_error dapi_msg_writer_init (dapi_msg_writer* writer, uint8_t* buffer, size_t capacity)
{
    // Without an area, header byte 7 is 0, and later attempts to set an address on this writer
    // return NOMEMORY.
    return dapi_msg_writer_init_addressed (writer, buffer, capacity, 0);
}

aud_error dapi_msg_writer_init_addressed (dapi_msg_writer* writer, uint8_t* buffer, size_t capacity, size_t area)
{
    if (writer == nullptr || buffer == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (area % 4 != 0 || kHeaderSize + area > kMaxAreaEnd)
        return AUD_ERR_INVALIDPARAMETER;
    if (capacity < kHeaderSize + area)
        return AUD_ERR_NOMEMORY;
    writer->buffer = buffer;
    writer->capacity = capacity;
    // No record is open yet. Since a message offset of 0 is refused too, no handle passes
    // currentRecord until dapi_msg_begin has run.
    writer->record = 0;
    // The zeros matter beyond tidiness: a size byte of 0 is how the address functions recognise
    // free space.
    std::memset (buffer, 0, kHeaderSize + area);
    dapi_put16 (buffer, (uint16_t) (kHeaderSize + area));
    dapi_put16 (buffer + 2, DAPI_MSG_TYPE_HEADER);
    dapi_put16 (buffer + 4, DAPI_MSG_PROTOCOL);
    buffer[6] = 0;
    buffer[7] = area == 0 ? 0 : (uint8_t) kHeaderSize;
    writer->used = kHeaderSize + area;
    return AUD_SUCCESS;
}

aud_error dapi_msg_add_address (dapi_msg_writer* writer, uint8_t type, size_t size, uint8_t** sub_record)
{
    if (writer == nullptr || writer->buffer == nullptr || size < 2)
        return AUD_ERR_INVALIDPARAMETER;
    const size_t wanted = round4 (size);
    const size_t start = writer->buffer[7];
    // The size has to fit one byte and be a multiple of 4, which makes 252 the largest possible
    // sub-record.
    if (start == 0 || wanted > 252)
        return AUD_ERR_NOMEMORY;
    const size_t end = areaEnd (writer);
    size_t at = start;
    // The bound includes the wanted size, so a slot is taken only when it fits before the end of
    // the area. An area of 16 bytes ends at 24: two 8-byte addresses go to 8 and 16, and a third
    // finds no room.
    while (at + wanted <= end)
    {
        const size_t used = writer->buffer[at];
        if (used == 0)
        {
            std::memset (writer->buffer + at, 0, wanted);
            writer->buffer[at] = (uint8_t) wanted;
            writer->buffer[at + 1] = type;
            if (sub_record != nullptr)
                *sub_record = writer->buffer + at;
            return AUD_SUCCESS;
        }
        at += used;
    }
    return AUD_ERR_NOMEMORY;
}

aud_error dapi_msg_set_source (dapi_msg_writer* writer, uint32_t node, uint16_t port)
{
    return setAddress (writer, DAPI_MSG_ADDRESS_SOURCE, node, port);
}

aud_error dapi_msg_set_destination (dapi_msg_writer* writer, uint32_t node, uint16_t port)
{
    return setAddress (writer, DAPI_MSG_ADDRESS_DESTINATION, node, port);
}

aud_error dapi_msg_set_kind (dapi_msg_writer* writer, int kind)
{
    if (writer == nullptr || writer->buffer == nullptr || kind < 0 || kind > 3)
        return AUD_ERR_INVALIDPARAMETER;
    const int current = writer->buffer[6] & 3;
    if (current == DAPI_MSG_KIND_UNSET)
    {
        // Only the two kind bits are replaced; the other flag bits are kept. Passing the unset
        // kind here changes nothing, so a real kind can still be chosen later.
        writer->buffer[6] = (uint8_t) ((writer->buffer[6] & ~3) | kind);
        return AUD_SUCCESS;
    }
    return current == kind ? AUD_SUCCESS : AUD_ERR_INVALIDDATA;
}

aud_error dapi_msg_begin (dapi_msg_writer* writer, dapi_msg_out* message, uint16_t type, size_t first_length)
{
    if (writer == nullptr || writer->buffer == nullptr || message == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const size_t start = round4 (writer->used);
    const size_t size = kRecordHeader + round4 (first_length);
    // `start` is compared with the capacity first, because the subtraction after it would wrap if
    // `start` were larger.
    if (size > kMaxRecord || start > writer->capacity || size > writer->capacity - start)
        return AUD_ERR_NOMEMORY;
    // Clearing from the old end covers a possible alignment gap as well as the new record, so the
    // first part starts out as zeros.
    std::memset (writer->buffer + writer->used, 0, start + size - writer->used);
    uint8_t* record = writer->buffer + start;
    dapi_put16 (record, (uint16_t) size);
    dapi_put16 (record + 2, type);
    // The rounded length is stored, not the one asked for: a first length of 6 is recorded as 8
    // and gives a record of 16 bytes.
    dapi_put16 (record + 4, (uint16_t) round4 (first_length));
    dapi_put16 (record + 6, 0);
    writer->used = start + size;
    // From here on only the new message can grow, and handles to earlier records are refused.
    writer->record = start;
    message->writer = writer;
    message->offset = start;
    return AUD_SUCCESS;
}

aud_error dapi_msg_begin_request (dapi_msg_writer* writer, dapi_msg_out* message, uint16_t type, uint16_t value)
{
    return beginWithKind (writer, message, type, value, DAPI_MSG_KIND_REQUEST);
}

aud_error dapi_msg_begin_response (dapi_msg_writer* writer, dapi_msg_out* message, uint16_t type, uint16_t value)
{
    return beginWithKind (writer, message, type, value, DAPI_MSG_KIND_RESPONSE);
}

aud_error dapi_msg_set_body (dapi_msg_out* message, size_t size)
{
    uint8_t* record = currentRecord (message);
    if (record == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const size_t a = dapi_be16 (record + 4);
    const size_t b = dapi_be16 (record + 6);
    // The second part sits right after the first: only possible while the heap is empty.
    if (b != 0 || dapi_be16 (record) != kRecordHeader + a)
        return AUD_ERR_INVALIDSTATE;
    size_t at = 0;
    // A record with a 4-byte first part is 12 bytes long, so a body of 8 lands at offset 12 and
    // brings it to 20. A size of 0 succeeds without adding anything, and the body can still be set
    // afterwards.
    const aud_error result = growRecord (message, size, &at);
    if (result != AUD_SUCCESS)
        return result;
    std::memset (record + at, 0, round4 (size));
    dapi_put16 (record + 6, (uint16_t) round4 (size));
    return AUD_SUCCESS;
}

// Length A is not consulted, so the caller has to know how many bytes it asked dapi_msg_begin for.
uint8_t* dapi_msg_out_first (const dapi_msg_out* message)
{
    uint8_t* record = currentRecord (message);
    return record == nullptr ? nullptr : record + kRecordHeader;
}

uint8_t* dapi_msg_out_second (const dapi_msg_out* message)
{
    uint8_t* record = currentRecord (message);
    // A length B of 0 means that no body has been set, so there is nothing to point to.
    if (record == nullptr || dapi_be16 (record + 6) == 0)
        return nullptr;
    return record + kRecordHeader + dapi_be16 (record + 4);
}

aud_error dapi_msg_heap_alloc (dapi_msg_out* message, uint16_t* offset, size_t size)
{
    return heapItem (message, offset, size, nullptr, true, false);
}

// The item's bytes, padding included, are left as they were in the buffer; the caller has to fill
// them before the packet is sent.
aud_error dapi_msg_heap_alloc_raw (dapi_msg_out* message, uint16_t* offset, size_t size)
{
    return heapItem (message, offset, size, nullptr, false, false);
}

aud_error dapi_msg_heap_add (dapi_msg_out* message, uint16_t* offset, size_t size, const void* data)
{
    return heapItem (message, offset, size, data, false, true);
}

aud_error dapi_msg_heap_add_string (dapi_msg_out* message, uint16_t* offset, const char* text)
{
    if (text == nullptr)
        return heapItem (message, offset, 0, nullptr, false, true);
    // The terminator is part of the item: "abc" takes 4 bytes, "abcd" needs 5 and is padded to 8.
    // An empty string still produces an item, which sets it apart from null text and its offset 0.
    return heapItem (message, offset, std::strlen (text) + 1, text, false, true);
}

size_t dapi_msg_writer_length (const dapi_msg_writer* writer)
{
    return writer == nullptr ? 0 : writer->used;
}

// ----------------------------------------------------------------------------------
// Reading

aud_error dapi_msg_open (dapi_msg_reader* reader, const uint8_t* packet, size_t length)
{
    if (reader == nullptr || packet == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // The length test comes first so that the type word is read only when it is there.
    if (length < kHeaderSize || dapi_be16 (packet + 2) != DAPI_MSG_TYPE_HEADER)
        return AUD_ERR_INVALIDDATA;
    const size_t header = headerLength (packet);
    // The header length comes from the sender, so it must cover the fixed 8 bytes and end inside
    // the packet before the area is walked.
    if (header < kHeaderSize || header > length)
        return AUD_ERR_INVALIDDATA;
    const size_t area = packet[7];
    if (area != 0 && (area != kHeaderSize || header > kMaxAreaEnd))
        return AUD_ERR_INVALIDDATA;
    reader->packet = packet;
    reader->length = length;
    reader->first = round4 (header);
    // A packet with only a header is well formed. The reader is already filled at this point, and
    // dapi_msg_get_addresses accepts this result.
    if (reader->first >= length)
        return AUD_ERR_NOTFOUND;
    return AUD_SUCCESS;
}

aud_error dapi_msg_next (const dapi_msg_reader* reader, size_t offset, size_t* next)
{
    if (reader == nullptr || reader->packet == nullptr || next == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // `offset` is compared with the length before the subtraction, which would wrap otherwise.
    // Once past this line, a full 8-byte record header can be read.
    if (offset % 4 != 0 || offset < reader->first || offset > reader->length || reader->length - offset < kRecordHeader)
        return AUD_ERR_INVALIDDATA;
    const size_t size = dapi_be16 (reader->packet + offset);
    // The minimum of 8 also guarantees that a walk over the records moves forward and ends.
    if (size < kRecordHeader || size % 4 != 0 || size > reader->length - offset)
        return AUD_ERR_INVALIDDATA;
    *next = offset + size;
    // `next` is set in both cases and equals the packet length on NOTFOUND. A few leftover bytes
    // do not count as the end: this step succeeds, and reading at the new offset then gives
    // INVALIDDATA.
    return *next >= reader->length ? AUD_ERR_NOTFOUND : AUD_SUCCESS;
}

aud_error dapi_msg_read (const dapi_msg_reader* reader, size_t offset, dapi_msg* message)
{
    if (reader == nullptr || reader->packet == nullptr || message == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (offset == 0)
        offset = reader->first;
    size_t next = 0;
    const aud_error checked = dapi_msg_next (reader, offset, &next);
    // NOTFOUND only means that this is the last record; its bounds have been checked all the same.
    if (checked != AUD_SUCCESS && checked != AUD_ERR_NOTFOUND)
        return checked;
    const uint8_t* record = reader->packet + offset;
    const uint16_t size = dapi_be16 (record);
    const uint16_t type = dapi_be16 (record + 2);
    const uint16_t a = dapi_be16 (record + 4);
    const uint16_t b = dapi_be16 (record + 6);
    // The sum is made in size_t, so two large 16-bit lengths cannot wrap. Whatever the parts leave
    // over is the heap: with size 32, A 4 and B 8 it runs from 20 to 32.
    if (! partLengthOk (type, a) || ! partLengthOk (type, b) || (size_t) a + b + kRecordHeader > size)
        return AUD_ERR_INVALIDDATA;
    // The message points into the packet and copies none of its data, so the packet must outlive
    // it.
    message->packet = reader->packet;
    message->packet_length = reader->length;
    message->offset = offset;
    message->size = size;
    message->type = type;
    message->length_a = a;
    message->length_b = b;
    message->room = reader->length - offset;
    message->record = record;
    message->first = a == 0 ? nullptr : record + kRecordHeader;
    message->second = b == 0 ? nullptr : record + kRecordHeader + a;
    return AUD_SUCCESS;
}

const uint8_t* dapi_msg_bytes_at (const dapi_msg* message, uint16_t offset, size_t length)
{
    if (message == nullptr || message->record == nullptr || offset == 0)
        return nullptr;
    // Offsets into the record header or the first part are refused. With size 32 and A 4, offset
    // 12 allows up to 20 bytes, 11 is refused, and 32 passes only with length 0.
    if (offset < kRecordHeader + (size_t) message->length_a || offset > message->size
        || length > (size_t) message->size - offset)
        return nullptr;
    return message->record + offset;
}

const char* dapi_msg_string_at (const dapi_msg* message, uint16_t offset)
{
    const uint8_t* start = dapi_msg_bytes_at (message, offset, 0);
    // A zero-length request at the very end of the record passes dapi_msg_bytes_at, but a string
    // needs at least its terminator, so that offset is excluded here.
    if (start == nullptr || offset >= message->size)
        return nullptr;
    if (std::memchr (start, 0, (size_t) message->size - offset) == nullptr)
        return nullptr;
    return reinterpret_cast<const char*> (start);
}

aud_error dapi_msg_get_addresses (const uint8_t* packet, size_t length, dapi_msg_addresses* addresses)
{
    if (packet == nullptr || addresses == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    dapi_msg_reader reader {};
    const aud_error opened = dapi_msg_open (&reader, packet, length);
    // NOTFOUND is let through because the addresses can be read from a packet without messages.
    if (opened != AUD_SUCCESS && opened != AUD_ERR_NOTFOUND)
        return opened;
    *addresses = {};
    addresses->kind = packet[6] & 3;
    const size_t start = packet[7];
    const size_t end = headerLength (packet);
    for (size_t at = start; start != 0 && at + 2 <= end;)
    {
        const size_t size = packet[at];
        if (size == 0)
            break;
        // The sub-record must end within the area before its words are read. Sub-records of other
        // types pass the same test and are then stepped over.
        if (size % 4 != 0 || size > end - at)
            return AUD_ERR_INVALIDDATA;
        const uint8_t type = packet[at + 1];
        if ((type == DAPI_MSG_ADDRESS_DESTINATION || type == DAPI_MSG_ADDRESS_SOURCE) && size >= 8)
        {
            const uint32_t node = ((uint32_t) dapi_be16 (packet + at + 2) << 16) | dapi_be16 (packet + at + 4);
            const uint16_t port = dapi_be16 (packet + at + 6);
            // The first address of each type counts; later ones of the same type are ignored.
            if (type == DAPI_MSG_ADDRESS_DESTINATION && ! addresses->has_destination)
            {
                addresses->has_destination = true;
                addresses->destination_node = node;
                addresses->destination_port = port;
            }
            else if (type == DAPI_MSG_ADDRESS_SOURCE && ! addresses->has_source)
            {
                addresses->has_source = true;
                addresses->source_node = node;
                addresses->source_port = port;
            }
        }
        at += size;
    }
    // A missing source is no error, so callers have to look at has_source. The kind and any source
    // found are filled in even when the result is NOTFOUND.
    return addresses->has_destination ? AUD_SUCCESS : AUD_ERR_NOTFOUND;
}

aud_error dapi_msg_check_addresses (const uint8_t* packet, size_t length, uint32_t own_node, dapi_msg_addresses* addresses)
{
    dapi_msg_addresses local {};
    // The local copy lets a caller that only wants the verdict pass null.
    dapi_msg_addresses* out = addresses != nullptr ? addresses : &local;
    const aud_error result = dapi_msg_get_addresses (packet, length, out);
    if (result != AUD_SUCCESS)
        return result;
    if (out->destination_port == 0xFFFF || out->destination_node == 0)
        return AUD_ERR_INVALIDDATA;
    if (own_node != 0 && out->destination_node != own_node)
        return AUD_ERR_HOSTUNREACH;
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------
// Routing transport

aud_error dapi_msg_write_transport (dapi_msg_out* message, const uint8_t* payload, size_t length)
{
    if (payload == nullptr || length == 0 || length > 0xFFFF)
        return AUD_ERR_INVALIDPARAMETER;
    uint8_t* record = currentRecord (message);
    if (record == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Two growth steps follow, and the second can fail after the first has succeeded, so the state
    // to return to is saved here.
    const size_t before = dapi_be16 (record);
    const size_t usedBefore = message->writer->used;
    // The body has to come before the payload, since dapi_msg_set_body refuses a record with heap
    // items. In a 12-byte record the body goes to 12 and a 5-byte payload to 20; the record ends
    // at 28, and the body starts with the words 5 and 20.
    aud_error result = dapi_msg_set_body (message, 8);
    uint16_t offset = 0;
    if (result == AUD_SUCCESS)
        result = dapi_msg_heap_add (message, &offset, length, payload);
    if (result != AUD_SUCCESS)
    {
        // Leave the record as it was before the failing item.
        if (dapi_be16 (record) != before)
        {
            dapi_put16 (record, (uint16_t) before);
            dapi_put16 (record + 6, 0);
            message->writer->used = usedBefore;
        }
        return result;
    }
    uint8_t* body = dapi_msg_out_second (message);
    dapi_put16 (body, (uint16_t) length);
    dapi_put16 (body + 2, offset);
    return AUD_SUCCESS;
}

aud_error dapi_msg_read_transport (const dapi_msg* message, uint16_t* status, uint16_t* request_id,
                                   const uint8_t** payload, size_t* length)
{
    if (message == nullptr || message->record == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // A first part of at least 4 bytes also ensures that `first` is not null for the two reads
    // below.
    if (message->type != DAPI_MSG_TYPE_TRANSPORT || message->size < 12 || message->length_a < 4)
        return AUD_ERR_INVALIDDATA;
    const uint16_t id = dapi_be16 (message->first);
    const uint16_t code = dapi_be16 (message->first + 2);
    const uint8_t* data = nullptr;
    size_t dataLength = 0;
    if (code == 0)
    {
        // The 20 bytes are the record header, a 4-byte first part and an 8-byte second part. With
        // a non-zero status the second part is not looked at, and the payload is reported as null
        // with length 0.
        if (message->size < 20 || message->length_b < 8)
            return AUD_ERR_INVALIDDATA;
        dataLength = dapi_be16 (message->second);
        data = dapi_msg_bytes_at (message, dapi_be16 (message->second + 2), dataLength);
        if (data == nullptr || dataLength == 0)
            return AUD_ERR_INVALIDDATA;
    }
    // The outputs are written after the last check, so they stay untouched on an error; each of
    // them may be null.
    if (status != nullptr)
        *status = code;
    if (request_id != nullptr)
        *request_id = id;
    if (payload != nullptr)
        *payload = data;
    if (length != nullptr)
        *length = dataLength;
    return AUD_SUCCESS;
}
