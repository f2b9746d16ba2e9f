/*
 * Decodes records of domain messages into plain structs and writes the device query bodies. A
 * reader checks its arguments and the record's minimum size, clears its output, then goes through
 * fields guarded by flags, many of them 16-bit offsets that are resolved through dapi_msg_bytes_at
 * or dapi_msg_string_at. A device answer takes two steps: dapi_device_body_read gives the flags
 * and a record offset, which then goes to the reader of the device or the light record. The device
 * reader in turn reads its information block and its listed services. After an error the output
 * may be partly filled and has no meaning.
 */
#include "dante/library/dapi/dapi_msg_records.h"

#include <cstring>
#include <initializer_list>
#include <utility>

namespace
{
    const char* const kArc = "_netaudio-arc._udp";
    const char* const kCmc = "_netaudio-cmc._udp";
    const char* const kZiz = "_netaudio-ziz._tcp";

    /** `width` bytes at `offset + at` of an item, or null. */
    const uint8_t* itemField (const dapi_msg* message, uint16_t offset, size_t at, size_t width)
    {
        // The sum is checked before it is cut to 16 bits: offset 0xFFFC with `at` 8 gives 0x10004,
        // which would wrap to 4 and read another part of the packet.
        if ((size_t) offset + at > 0xFFFF)
            return nullptr;
        return dapi_msg_bytes_at (message, (uint16_t) (offset + at), width);
    }

    // Copies the string at a heap offset together with its terminator. Up to 31 characters fit the
    // 32-byte field; a longer text is refused rather than cut, and `out` is then left as it was.
    bool copyText (const dapi_msg* message, uint16_t offset, char* out)
    {
        const char* text = dapi_msg_string_at (message, offset);
        if (text == nullptr || std::strlen (text) >= DAPI_DEVICE_TEXT_SIZE)
            return false;
        std::memcpy (out, text, std::strlen (text) + 1);
        return true;
    }

    // Gives 0 for a first part shorter than two bytes, so a missing value cannot be told from a
    // received 0.
    uint16_t firstValue (const dapi_msg* message)
    {
        return message->length_a >= 2 ? dapi_be16 (message->first) : 0;
    }

    // Decodes the information block of a device record. Only its first 8 bytes are required; the
    // fields behind them are checked one by one when their flag is set, so a short block without
    // those flags is still valid.
    aud_error readInfo (const dapi_msg* message, uint16_t offset, dapi_device_info* device)
    {
        const uint8_t* p = itemField (message, offset, 0, 8);
        if (p == nullptr)
            return AUD_ERR_INVALIDDATA;
        const uint16_t flags = dapi_be16 (p);
        device->info_flags = flags;
        if ((flags & 1) != 0 && ! copyText (message, dapi_be16 (p + 2), device->text))
            return AUD_ERR_INVALIDDATA;
        // Flag 2 goes with the offset word at 4 and flag 4 with the one at 6. Each offset leads to
        // an 8-byte item, copied to value1 or value2.
        for (const auto& value : { std::make_pair (2, 4), std::make_pair (4, 6) })
        {
            if ((flags & value.first) == 0)
                continue;
            const uint8_t* item = dapi_msg_bytes_at (message, dapi_be16 (p + value.second), 8);
            if (item == nullptr)
                return AUD_ERR_INVALIDDATA;
            std::memcpy (value.first == 2 ? device->value1 : device->value2, item, 8);
        }
        if ((flags & 8) != 0)
        {
            const uint8_t* address = itemField (message, offset, 8, 2);
            // The word at 8 is itself an offset, to a 6-byte item. The first lookup can give null
            // and has to be tested before the second reads through it.
            address = address == nullptr ? nullptr : dapi_msg_bytes_at (message, dapi_be16 (address), 6);
            if (address == nullptr)
                return AUD_ERR_INVALIDDATA;
            // The first word becomes the high half: 0x1234 and 0x5678 give 0x12345678. The third
            // word is the port.
            device->domain_node = ((uint32_t) dapi_be16 (address) << 16) | dapi_be16 (address + 2);
            device->domain_port = dapi_be16 (address + 4);
        }
        if ((flags & 0x10) != 0)
        {
            const uint8_t* small = itemField (message, offset, 11, 1);
            if (small == nullptr)
                return AUD_ERR_INVALIDDATA;
            // Only the low four bits count: 0xF2 gives 2, while 0x03 gives 255.
            device->small = (*small & 0x0F) <= 2 ? (uint8_t) (*small & 0x0F) : 255;
        }
        // Unlike the 8-byte items, these two values lie in the block itself, at 12 and 16, so no
        // further offset is followed.
        for (const auto& value : { std::make_pair (0x20, 12), std::make_pair (0x40, 16) })
        {
            if ((flags & value.first) == 0)
                continue;
            const uint8_t* item = itemField (message, offset, (size_t) value.second, 4);
            if (item == nullptr)
                return AUD_ERR_INVALIDDATA;
            (value.first == 0x20 ? device->value32a : device->value32b) = dapi_be32 (item);
        }
        return AUD_SUCCESS;
    }
}

// Reads a 12-byte service record. The type name is required; TXT data and port are optional and
// stay null and 0 without their flags.
aud_error dapi_service_record_read (const dapi_msg* message, uint16_t offset, dapi_device_service* service)
{
    if (message == nullptr || service == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const uint8_t* p = dapi_msg_bytes_at (message, offset, 12);
    if (p == nullptr)
        return AUD_ERR_INVALIDDATA;
    *service = {};
    const uint16_t flags = dapi_be16 (p);
    // The name is looked up only when flag 1 is set, since || stops at the first true operand.
    if ((flags & 1) == 0 || (service->type = dapi_msg_string_at (message, dapi_be16 (p + 2))) == nullptr)
        return AUD_ERR_INVALIDDATA;
    if ((flags & 2) != 0)
    {
        service->txt_length = dapi_be16 (p + 6);
        service->txt = dapi_msg_bytes_at (message, dapi_be16 (p + 4), service->txt_length);
        // An empty TXT may resolve to null; that is an error only when a length was announced.
        if (service->txt == nullptr && service->txt_length != 0)
            return AUD_ERR_INVALIDDATA;
    }
    if ((flags & 4) != 0)
        service->port = dapi_be16 (p + 8);
    return AUD_SUCCESS;
}

// Reads an 8-byte device record: the offset of the name, the flags, the offset of the information
// block and that of the service list. An error in a part that the flags announce fails the whole
// record.
aud_error dapi_device_record_read (const dapi_msg* message, uint16_t offset, dapi_device_info* device)
{
    if (message == nullptr || device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *device = {};
    const uint8_t* p = dapi_msg_bytes_at (message, offset, 8);
    if (p == nullptr || ! copyText (message, dapi_be16 (p), device->name))
        return AUD_ERR_INVALIDDATA;
    const uint16_t flags = dapi_be16 (p + 2);
    if ((flags & 1) != 0)
    {
        const aud_error result = readInfo (message, dapi_be16 (p + 4), device);
        if (result != AUD_SUCCESS)
            return result;
    }
    if ((flags & 2) != 0)
    {
        const uint16_t list = dapi_be16 (p + 6);
        const uint8_t* head = dapi_msg_bytes_at (message, list, 4);
        // The list is looked up twice, first its 4-byte head for the count, then the full length
        // which that count implies. For 3 services this is 4 + 2 * 3 = 10 bytes, so the loop can
        // index the offsets without further checks.
        const uint8_t* offsets = head == nullptr ? nullptr : dapi_msg_bytes_at (message, list, 4 + 2 * (size_t) dapi_be16 (head));
        if (offsets == nullptr)
            return AUD_ERR_INVALIDDATA;
        for (uint16_t i = 0; i < dapi_be16 (head); ++i)
        {
            dapi_device_service service {};
            const aud_error result = dapi_service_record_read (message, dapi_be16 (offsets + 4 + 2 * i), &service);
            if (result != AUD_SUCCESS)
                return result;
            struct Known { const char* type; uint32_t bit; dapi_device_service* slot; };
            // The first record of a known type wins, because its presence bit makes later ones
            // pass by. Services of other types must still be readable, but are not kept.
            for (const Known known : { Known { kArc, DAPI_SERVICE_ARC, &device->arc }, Known { kCmc, DAPI_SERVICE_CMC, &device->cmc },
                                       Known { kZiz, DAPI_SERVICE_ZIZ, &device->ziz } })
                if ((device->services & known.bit) == 0 && std::strcmp (service.type, known.type) == 0)
                {
                    *known.slot = service;
                    device->services |= known.bit;
                }
        }
    }
    return AUD_SUCCESS;
}

// Reads the fixed 24 bytes: identity at 0, value at 16, flags at 20 and the record offset at 22.
// The offset is handed on unresolved; the record readers check it when it is used.
aud_error dapi_device_body_read (const dapi_msg* message, uint16_t type, dapi_device_body* body)
{
    if (message == nullptr || body == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (message->type != type || message->length_b < 24 || message->second == nullptr)
        return AUD_ERR_INVALIDDATA;
    *body = {};
    body->value16 = firstValue (message);
    std::memcpy (body->identity, message->second, DAPI_DEVICE_IDENTITY_SIZE);
    body->value = dapi_be32 (message->second + 16);
    body->flags = dapi_be16 (message->second + 20);
    body->record_offset = dapi_be16 (message->second + 22);
    return AUD_SUCCESS;
}

// Each flag guards one string, and a string without its flag stays null. The strings are pointers
// into the message, not copies.
aud_error dapi_device_light_read (const dapi_msg* message, uint16_t offset, dapi_device_light* light)
{
    if (message == nullptr || light == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const uint8_t* p = dapi_msg_bytes_at (message, offset, 6);
    if (p == nullptr)
        return AUD_ERR_INVALIDDATA;
    *light = {};
    light->flags = dapi_be16 (p);
    if ((light->flags & 1) != 0 && (light->first = dapi_msg_string_at (message, dapi_be16 (p + 2))) == nullptr)
        return AUD_ERR_INVALIDDATA;
    if ((light->flags & 2) != 0 && (light->second = dapi_msg_string_at (message, dapi_be16 (p + 4))) == nullptr)
        return AUD_ERR_INVALIDDATA;
    return AUD_SUCCESS;
}

aud_error dapi_record_2003_read (const dapi_msg* message, dapi_record_2003* record)
{
    if (message == nullptr || record == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (message->type != 0x2003 || message->size < 24 || message->length_b < 8)
        return AUD_ERR_INVALIDDATA;
    *record = {};
    record->value16 = firstValue (message);
    record->a = dapi_be16 (message->second);
    record->b = dapi_be16 (message->second + 4);
    // The second part holds two pairs of a value and a string offset: a at 0 with its offset at 2,
    // b at 4 with its offset at 6.
    const uint16_t offsets[2] = { dapi_be16 (message->second + 2), dapi_be16 (message->second + 6) };
    const char** items[2] = { &record->a_item, &record->b_item };
    // Offset 0 stands for no string and leaves null; any other offset that does not resolve fails
    // the record.
    for (int i = 0; i < 2; ++i)
        if (offsets[i] != 0 && (*items[i] = dapi_msg_string_at (message, offsets[i])) == nullptr)
            return AUD_ERR_INVALIDDATA;
    return AUD_SUCCESS;
}

// Types 0x2011 and 0x2013 share this layout. The last byte read lies at 45, hence the minimum of
// 46 bytes for the second part.
aud_error dapi_record_2011_read (const dapi_msg* message, dapi_record_2011* record)
{
    if (message == nullptr || record == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if ((message->type != 0x2011 && message->type != 0x2013) || message->size < 60 || message->length_b < 46)
        return AUD_ERR_INVALIDDATA;
    const uint8_t* p = message->second;
    *record = {};
    record->value16 = firstValue (message);
    for (int i = 0; i < 3; ++i)
        record->words[i] = dapi_be16 (p + 2 * i);
    const uint16_t item = dapi_be16 (p + 6);
    if (item != 0 && (record->item = dapi_msg_string_at (message, item)) == nullptr)
        return AUD_ERR_INVALIDDATA;
    std::memcpy (record->address, p + 8, 16);
    record->pair[0] = dapi_be16 (p + 24);
    record->pair[1] = dapi_be16 (p + 26);
    std::memcpy (record->bytes, p + 28, 8);
    std::memcpy (&record->raw, p + 36, 4);
    record->flags = dapi_be32 (p + 40);
    // The bytes at 44 and 45 are present in either case, but are taken over only with their flag;
    // otherwise the fields stay 0.
    if ((record->flags & 1) != 0)
        record->first = p[44];
    if ((record->flags & 2) != 0)
        record->second = p[45];
    return AUD_SUCCESS;
}

// Writes the 32-byte body and puts the optional name and 8-byte value on the message heap. When
// one of these does not fit, the writer and the record's header words are put back, so no
// half-written query remains in the message.
aud_error dapi_msg_write_device_query (dapi_msg_out* message, const uint8_t* identity, uint32_t value,
                                       const char* name, const uint8_t* value8, const uint16_t* value16)
{
    if (identity == nullptr || (name != nullptr && std::strlen (name) >= DAPI_DEVICE_TEXT_SIZE))
        return AUD_ERR_INVALIDPARAMETER;
    if (dapi_msg_out_first (message) == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // The steps below move the writer on and change the record's words at 0 and 6, so these are
    // saved for the way back.
    const dapi_msg_writer saved = *message->writer;
    uint8_t* record = message->writer->buffer + message->offset;
    const uint16_t savedSize = dapi_be16 (record), savedB = dapi_be16 (record + 6);
    uint16_t nameOffset = 0, valueOffset = 0;
    // The body is reserved first and filled last: its offset fields are known only after the heap
    // items are placed, and by then nothing can fail any more.
    aud_error result = dapi_msg_set_body (message, 32);
    if (result == AUD_SUCCESS && name != nullptr)
        result = dapi_msg_heap_add_string (message, &nameOffset, name);
    if (result == AUD_SUCCESS && value8 != nullptr)
        result = dapi_msg_heap_add (message, &valueOffset, 8, value8);
    if (result != AUD_SUCCESS)
    {
        *message->writer = saved;
        dapi_put16 (record, savedSize);
        dapi_put16 (record + 6, savedB);
        return result;
    }
    uint8_t* body = dapi_msg_out_second (message);
    std::memcpy (body, identity, DAPI_DEVICE_IDENTITY_SIZE);
    dapi_put32 (body + 16, value);
    // Flag 2 goes with the name's offset at 24, flag 1 with the offset of the 8-byte value at 26,
    // and flag 4 with the 16-bit value stored directly at 30. A name and a 16-bit value together
    // give 2 | 4 = 6.
    uint16_t flags = 0;
    if (name != nullptr)
    {
        flags |= 2;
        dapi_put16 (body + 24, nameOffset);
    }
    if (value8 != nullptr)
    {
        flags |= 1;
        dapi_put16 (body + 26, valueOffset);
    }
    if (value16 != nullptr)
    {
        flags |= 4;
        dapi_put16 (body + 30, *value16);
    }
    dapi_put16 (body + 22, flags);
    return AUD_SUCCESS;
}

// The arguments are checked before the body is made, so a refused call leaves the message
// untouched. Without `flag0` any value is accepted.
aud_error dapi_msg_write_device_query_short (dapi_msg_out* message, const uint8_t* identity, uint32_t value, bool flag0)
{
    if (identity == nullptr || (flag0 && value != 1))
        return AUD_ERR_INVALIDPARAMETER;
    const aud_error result = dapi_msg_set_body (message, 28);
    if (result != AUD_SUCCESS)
        return result;
    uint8_t* body = dapi_msg_out_second (message);
    std::memcpy (body, identity, DAPI_DEVICE_IDENTITY_SIZE);
    dapi_put32 (body + 16, value);
    dapi_put16 (body + 22, flag0 ? 1 : 0);   // the word at 24 stays zero
    return AUD_SUCCESS;
}

aud_error dapi_msg_write_value32 (dapi_msg_out* message, uint32_t value)
{
    // The value is written only once its 4 bytes are reserved; on an error the second part is not
    // touched here.
    const aud_error result = dapi_msg_set_body (message, 4);
    if (result == AUD_SUCCESS)
        dapi_put32 (dapi_msg_out_second (message), value);
    return result;
}
