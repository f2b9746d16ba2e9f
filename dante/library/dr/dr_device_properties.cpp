// The properties of a routing device: which of its numbered properties it can read and
// write (learnt in the query sequence), the values of a fixed set of them (component 5,
// read with 0x1100 and the follow-up 0x3300), and the unicast performance setting.

#include "dante/library/dr/dr_device.h"

#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_error.h"

#include <cstring>

namespace
{
    // How an entry carries its value: bits16 sits in the entry's own 16-bit field, while for
    // bits32 and text that field is an offset to data placed after the entries.
    enum class DrPropertyWidth { bits16, bits32, text };

    struct DrPropertyRow
    {
        uint16_t number;
        DrPropertyWidth width;
    };

    // Row index = availability bit.
    constexpr DrPropertyRow drPropertyRows[DR_DEVICE_PROPERTY_COUNT] = {
        { 0x8204, DrPropertyWidth::bits32 }, { 0x8205, DrPropertyWidth::bits32 }, { 0x0210, DrPropertyWidth::bits16 },
        { 0x0211, DrPropertyWidth::bits16 }, { 0x8301, DrPropertyWidth::bits32 }, { 0x8302, DrPropertyWidth::bits32 },
        { 0x8306, DrPropertyWidth::bits32 }, { 0x8304, DrPropertyWidth::bits32 }, { 0x0310, DrPropertyWidth::bits16 },
        { 0x0311, DrPropertyWidth::bits16 }, { 0x0303, DrPropertyWidth::bits16 }, { 0x8021, DrPropertyWidth::text },
        { 0x00F0, DrPropertyWidth::bits16 }, { 0x0022, DrPropertyWidth::bits16 }, { 0x0201, DrPropertyWidth::bits16 },
        { 0x8060, DrPropertyWidth::bits32 }, { 0x0063, DrPropertyWidth::bits16 },
    };

    // The properties the read request lists, in order.
    constexpr uint16_t drPropertyQueryList[] = { 0x0201, 0x8204, 0x8205, 0x0210, 0x0211, 0x8301, 0x8302, 0x8306,
                                                 0x0310, 0x0311, 0x0303, 0x8021, 0x00F0, 0x8060, 0x0022, 0x0063 };

    // The number must be in drPropertyRows: an unknown one gives row -1 and would index before the
    // array.
    uint32_t& drPropertyValue (dr_device* device, uint16_t number)
    {
        return device->properties.values[dr_device_property_row (number)];
    }

    // The mask for the readable and writable words, for example 0x0211 is row 3 and gives 0x8. An
    // unknown number would shift by -1, so callers with numbers from a message check the row
    // first.
    uint32_t drPropertyBit (uint16_t number)
    {
        return 1u << dr_device_property_row (number);
    }

    // Bits 12 to 14 are ignored: 0x0001 and 0x1001 pass by their low twelve bits, 0x8112 passes by
    // its top bit, and 0x0022 fails.
    bool drPropertySuccess (uint16_t status)
    {
        return (status & 0x0FFF) == 1 || (status & 0x8000) != 0;
    }

    // Matches 0x0030 to 0x003F whatever the top four bits are; 0x0130 does not match. The read
    // handlers take it as an answer with zero values, not as an error.
    bool drPropertyNotSupported (uint16_t status)
    {
        return (status & 0x0FF0) == 0x0030;
    }

    /** A 32-bit value an answer entry's 16-bit field places in the heap; false when it
        does not resolve. */
    bool drPropertyRead32 (const dgcp_message* message, uint16_t offset, uint32_t* value)
    {
        // On failure the caller's value is left as it was, which dr_device_handle_properties
        // relies on to keep its zero.
        const uint8_t* at = dgcp_list_resolve_after_entries (message, offset, DGCP_ENTRY_PAIR, 2, 4);
        if (at == nullptr)
            return false;
        *value = dgcp_read32 (at);
        return true;
    }

    void drPropertyClearStale (dr_device* device)
    {
        // The change is raised only when the flag really goes from set to clear, so repeated reads
        // of a fresh component stay silent.
        if (device->stale[DR_DEVICE_COMPONENT_PROPERTIES] != 0)
        {
            device->stale[DR_DEVICE_COMPONENT_PROPERTIES] = 0;
            dr_device_raise_changes (device, DR_DEVICE_CHANGE_STALE);
        }
    }

    bool drPropertyAppend32 (dgcp_buffer* packet, uint16_t number, uint32_t value)
    {
        // The value goes into the heap and the entry holds its offset; offset 0 means the heap had
        // no room. A failure leaves the reserved entry taken, so the caller has to give up the
        // whole packet.
        uint8_t* entry = dgcp_list_next_reserved (packet, DGCP_ENTRY_PAIR);
        if (entry == nullptr)
            return false;
        uint8_t bytes[4];
        dgcp_write32 (bytes, value);
        const uint16_t offset = dgcp_heap_add (packet, 4, 2, bytes);
        if (offset == 0)
            return false;
        dgcp_write16 (entry, number);
        dgcp_write16 (entry + 2, offset);
        return true;
    }

    bool drPropertyAppend16 (dgcp_buffer* packet, uint16_t number, uint16_t value)
    {
        uint8_t* entry = dgcp_list_next_reserved (packet, DGCP_ENTRY_PAIR);
        if (entry == nullptr)
            return false;
        dgcp_write16 (entry, number);
        dgcp_write16 (entry + 2, value);
        return true;
    }

    /** What a property-set request wrote, kept in the request's batch bytes: byte 0 one
        bit per property of this order, bytes 1-2 the frames per packet, 3-6 the latency
        value. */
    constexpr uint16_t drPropertySetOrder[] = { 0x8205, 0x0211, 0x8301, 0x0310, 0x8304 };

    /** Sends a header-and-one-entry message under the request (answers not awaited). */
    aud_error drPropertySendApply (dr_device* device, dr_request* request, uint16_t opcode)
    {
        dgcp_buffer* packet = dr_device_begin_message (device, request, opcode);
        if (! dgcp_list_init (packet) || ! dgcp_list_append_value (packet, 1))
            return AUD_ERR_NOMEMORY;
        return dr_device_send (device, request);
    }
}

// The row serves both as the index into the value array and as the bit in the availability masks,
// so reordering the table changes both together. 0x0211 gives 3, and a number outside the table
// gives -1.
int dr_device_property_row (uint16_t property)
{
    for (unsigned row = 0; row < DR_DEVICE_PROPERTY_COUNT; ++row)
        if (drPropertyRows[row].number == property)
            return (int) row;
    return -1;
}

// Zero stands for a null or inactive device and also for a property the last answer left out, so a
// caller cannot tell these apart.
uint16_t dr_device_get_unicast_fpp (const dr_device* device)
{
    if (device == nullptr || device->state != DR_DEVICE_STATE_ACTIVE)
        return 0;
    return (uint16_t) device->properties.values[dr_device_property_row (0x0210)];
}

uint32_t dr_device_get_unicast_latency_ms (const dr_device* device)
{
    if (device == nullptr || device->state != DR_DEVICE_STATE_ACTIVE)
        return 0;
    // dr_device_set_unicast_performance_us multiplies its latency by 1000 before sending, so this
    // division undoes it: 250 is stored as 250000 and read back as 250. The remainder is dropped.
    return device->properties.values[dr_device_property_row (0x8205)] / 1000;
}

uint32_t dr_device_get_network_latency_ms (const dr_device* device)
{
    if (device == nullptr || device->state != DR_DEVICE_STATE_ACTIVE)
        return 0;
    return device->properties.values[dr_device_property_row (0x8306)] / 1000;
}

// On an error the request is neither cancelled nor completed here; the caller still holds it and
// must release its slot.
aud_error dr_device_send_property_query (dr_device* device, dr_request* request)
{
    dgcp_buffer* packet = dr_device_begin_message (device, request, 0x1100);
    constexpr size_t count = sizeof (drPropertyQueryList) / sizeof (drPropertyQueryList[0]);
    // The entries are reserved up front, 16 of them, because the appends below fill reserved
    // entries. The list covers the table except for 0x8304.
    if (! dgcp_list_reserve (packet, (uint8_t) count, DGCP_ENTRY_PAIR))
        return AUD_ERR_NOMEMORY;
    for (uint16_t number : drPropertyQueryList)
        if (! drPropertyAppend16 (packet, number, 0))
            return AUD_ERR_NOMEMORY;
    return dr_device_send (device, request);
}

// Each entry pairs a property number with flags: bit 0 readable, bit 1 writable. Flags 1 for
// 0x0211 sets bit 3 of the readable mask and clears bit 3 of the writable one.
void dr_device_handle_property_availability (dr_device* device, dr_request* request, const dgcp_message* message)
{
    const uint16_t status = dgcp_message_result (message);
    if (status != 1)
    {
        const aud_error error = dr_response_status_to_error (status);
        dr_device_set_state (device, DR_DEVICE_STATE_ERROR, error, "QueryCapabilities: Error handling PROP_AVAIL");
        dr_devices_complete_request (device->devices, request, error);
        return;
    }
    // Starting from the known masks keeps the bits of properties that the answer does not mention.
    uint32_t readable = device->properties.readable, writable = device->properties.writable;
    const unsigned count = dgcp_list_count (message);
    for (unsigned i = 0; i < count; ++i)
    {
        uint16_t number = 0, flags = 0;
        if (! dgcp_list_pair (message, i, &number, &flags))
            break;
        // Numbers outside the table are skipped before drPropertyBit, which has no bit for them.
        if (dr_device_property_row (number) < 0)
            continue;
        const uint32_t bit = drPropertyBit (number);
        readable = (flags & 1) != 0 ? (readable | bit) : (readable & ~bit);
        writable = (flags & 2) != 0 ? (writable | bit) : (writable & ~bit);
    }
    // The masks are learnt while the device is being queried. After that they must stay the same:
    // a different answer puts the device in the error state, since what was set up from the old
    // masks may no longer hold.
    if (device->state == DR_DEVICE_STATE_QUERYING)
    {
        device->properties.readable = readable;
        device->properties.writable = writable;
    }
    else if (readable != device->properties.readable || writable != device->properties.writable)
    {
        dr_device_set_state (device, DR_DEVICE_STATE_ERROR, DR_ERR_CAPABILITIES_CHANGED,
                             "QueryCapabilities: Error updating PROP_AVAIL");
        dr_devices_complete_request (device->devices, request, DR_ERR_CAPABILITIES_CHANGED);
        return;
    }
    // The same request carries the next query step, so it is not completed here.
    dr_device_query_next (device, request);
}

void dr_device_handle_properties (dr_device* device, dr_request* request, const dgcp_message* message)
{
    const uint16_t status = dgcp_message_result (message);
    // Values start at zero, so a property missing from the answer becomes 0 instead of keeping its
    // old value. The masks and extra words do not come from this answer and are copied over,
    // because the whole structure is replaced below.
    dr_device_properties fresh {};
    fresh.readable = device->properties.readable;
    fresh.writable = device->properties.writable;
    fresh.extra[0] = device->properties.extra[0];
    fresh.extra[1] = device->properties.extra[1];
    if (drPropertySuccess (status))
    {
        // Looked up by number for each row, so the order of the answer's entries does not matter
        // and unknown entries are passed over.
        for (unsigned row = 0; row < DR_DEVICE_PROPERTY_COUNT; ++row)
        {
            const int index = dgcp_list_find_pair (message, drPropertyRows[row].number);
            uint16_t number = 0, field = 0;
            if (index < 0 || ! dgcp_list_pair (message, (unsigned) index, &number, &field))
                continue;
            // The table's width decides how the field is read, since the entry itself does not
            // say. An offset that does not resolve leaves the zero, or the empty text, in place.
            if (drPropertyRows[row].width == DrPropertyWidth::bits16)
                fresh.values[row] = field;
            else if (drPropertyRows[row].width == DrPropertyWidth::bits32)
                drPropertyRead32 (message, field, &fresh.values[row]);
            else if (const char* text = dgcp_list_string_after_entries (message, field, DGCP_ENTRY_PAIR))
                aud_strlcpy (fresh.text, text, sizeof (fresh.text));
        }
    }
    else if (! drPropertyNotSupported (status) && (status & 0x0F00) == 0)
    {
        // An example that ends here is 0x0022. A not-supported status such as 0x0030 goes on below
        // with zero values instead.
        dr_devices_complete_request (device->devices, request, dr_response_status_to_error (status));
        return;
    }
    // Only values and text are compared, as the other members were copied from the device and
    // cannot differ.
    if (std::memcmp (fresh.values, device->properties.values, sizeof (fresh.values)) != 0
        || std::strcmp (fresh.text, device->properties.text) != 0)
    {
        device->properties = fresh;
        dr_device_raise_changes (device, DR_DEVICE_CHANGE_PROPERTIES);
    }
    // Below 0x2600 the read ends here. From 0x2600 on the request stays open for the 0x3300
    // follow-up, and dr_device_handle_property_extra clears the stale flag and completes it.
    if (device->protocol_version < 0x2600)
    {
        drPropertyClearStale (device);
        dr_devices_complete_request (device->devices, request, AUD_SUCCESS);
        return;
    }
    dr_device_begin_message (device, request, 0x3300);
    const aud_error result = dr_device_send (device, request);
    // Without a follow-up on its way no answer would arrive to complete the request, and its slot
    // would stay taken.
    if (result != AUD_SUCCESS)
        dr_devices_complete_request (device->devices, request, result);
}

// Second half of the property read: takes two 16-bit words and ends the request that
// dr_device_handle_properties kept open. A not-supported status counts as success with both words
// zero.
void dr_device_handle_property_extra (dr_device* device, dr_request* request, const dgcp_message* message)
{
    const uint16_t status = dgcp_message_result (message);
    uint16_t extra[2] = { 0, 0 };
    if (drPropertySuccess (status))
    {
        // The words are at bytes 14 to 15 and 16 to 17, so 18 bytes are the least that can be
        // read.
        if (message->length < 18)
        {
            dr_devices_complete_request (device->devices, request, AUD_ERR_INVALIDDATA);
            return;
        }
        extra[0] = dgcp_read16 (message->data + 14);
        extra[1] = dgcp_read16 (message->data + 16);
    }
    else if (! drPropertyNotSupported (status))
    {
        dr_devices_complete_request (device->devices, request, dr_response_status_to_error (status));
        return;
    }
    if (extra[0] != device->properties.extra[0] || extra[1] != device->properties.extra[1])
    {
        device->properties.extra[0] = extra[0];
        device->properties.extra[1] = extra[1];
        dr_device_raise_changes (device, DR_DEVICE_CHANGE_PROPERTIES);
    }
    // Cleared even when nothing changed: the flag says whether the values are up to date, not
    // whether they moved.
    drPropertyClearStale (device);
    dr_devices_complete_request (device->devices, request, AUD_SUCCESS);
}

// Sends one message with the latency and frames-per-packet properties the device can write, and
// leaves storing them to dr_device_handle_property_set. An error return means the handler is not
// called for this request; on success the caller gets the pending request through the optional out
// pointer.
aud_error dr_device_set_unicast_performance_us (dr_device* device, uint32_t latency_us, uint16_t fpp,
                                                dr_device_response_handler handler, dr_request** out)
{
    static const char* const function = "dr_device_set_unicast_performance_us";
    if (device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log (device->devices != nullptr ? aud_env_get_logger (device->devices->env) : nullptr, AUD_LOG_DEBUG,
             "%s(%s): setting unicast performance properties to: latency=%uus fpp=%u\n", function,
             dr_device_get_name (device) != nullptr ? dr_device_get_name (device) : "", latency_us, (unsigned) fpp);
    // Tested before a slot is taken, so this return has nothing to release.
    if (device->protocol_version < 0x2601)
        return AUD_ERR_VERSION;

    dr_request* request = nullptr;
    aud_error result = dr_devices_allocate_request (device->devices, device, handler, &request);
    if (result != AUD_SUCCESS)
        return result;
    dr_devices_set_request_code (device->devices, request, DR_DEVICE_REQUEST_OWN);
    dgcp_buffer* packet = dr_device_begin_message (device, request, 0x1101);
    // Allocation does not clear the batch bytes, so what the slot's last use left there is wiped
    // first.
    uint8_t* batch = dr_devices_get_batch_data (device->devices, request);
    std::memset (batch, 0, DR_REQUEST_BATCH_SIZE);
    uint8_t asked = 0;
    // Five is the most that can be added below: four writable properties and 0x8304.
    bool ok = dgcp_list_reserve (packet, 5, DGCP_ENTRY_PAIR);
    bool added = false;
    const uint32_t writable = device->properties.writable;
    const uint32_t latencyValue = latency_us * 1000;
    // Each bit in asked is the index in drPropertySetOrder, and the two must stay in step. With
    // only 0x0211 and 0x0310 writable and a router major of 3, asked ends as 2 + 8 = 10.
    if (ok && (writable & drPropertyBit (0x8205)) != 0)
        ok = drPropertyAppend32 (packet, 0x8205, latencyValue), added = true, asked |= 1;
    if (ok && (writable & drPropertyBit (0x0211)) != 0)
        ok = drPropertyAppend16 (packet, 0x0211, fpp), added = true, asked |= 2;
    if (ok && (writable & drPropertyBit (0x8301)) != 0)
        ok = drPropertyAppend32 (packet, 0x8301, latencyValue), added = true, asked |= 4;
    if (ok && (writable & drPropertyBit (0x0310)) != 0)
        ok = drPropertyAppend16 (packet, 0x0310, fpp), added = true, asked |= 8;
    // Below router major 3, 0x8304 is sent with 1000 whatever the writable mask says, so the
    // message is not empty. From 3 on, a device with none of the four writable has nothing to
    // send.
    if (ok && device->router_major < 3)
        ok = drPropertyAppend32 (packet, 0x8304, 1000), asked |= 16;
    else if (ok && ! added)
    {
        dr_devices_cancel_request (device->devices, request);
        return AUD_ERR_NOTSUPPORTED;
    }
    if (! ok)
    {
        dr_devices_cancel_request (device->devices, request);
        return AUD_ERR_NOMEMORY;
    }
    // The values sent stand for any the answer leaves out.
    batch[0] = asked;
    dgcp_write16 (batch + 1, fpp);
    dgcp_write32 (batch + 3, latencyValue);
    result = dr_device_send (device, request);
    if (result != AUD_SUCCESS)
    {
        // Cancelled, not completed, so the failure is reported once, by the return value.
        dr_devices_cancel_request (device->devices, request);
        return result;
    }
    if (out != nullptr)
        *out = request;
    return AUD_SUCCESS;
}

// Settles each property that was asked for: takes the answered value, or the sent one if the
// answer is silent, stores it, and then sends an apply message for each direction that changed.
// The first error is kept and handed to the single completion at the end; values stored by then
// stay stored.
void dr_device_handle_property_set (dr_device* device, dr_request* request, const dgcp_message* message)
{
    const uint8_t* batch = dr_devices_get_batch_data (device->devices, request);
    const uint8_t asked = batch[0];
    const uint16_t fpp = dgcp_read16 (batch + 1);
    const uint32_t latency = dgcp_read32 (batch + 3);
    aud_error error = AUD_SUCCESS;
    bool stale = false, changed = false, txChange = false, rxChange = false;
    const unsigned count = dgcp_list_count (message);

    for (unsigned i = 0; i < 5; ++i)
    {
        if ((asked & (1u << i)) == 0)
            continue;
        const uint16_t property = drPropertySetOrder[i];
        // For the five numbers in the order list the top bit marks a 32-bit value: 0x8205 is wide,
        // 0x0211 is not.
        const bool wide = (property & 0x8000) != 0;
        uint32_t value = property == 0x8304 ? 1000u : (wide ? latency : fpp);
        for (unsigned entry = 0; entry < count; ++entry)
        {
            uint16_t number = 0, field = 0;
            if (! dgcp_list_pair (message, entry, &number, &field))
                break;
            // An entry numbered 0 to 2 names a property in its value field. That counts as an
            // error for the property, and marks the component stale so that the real values are
            // known to be in doubt.
            if (number <= 2 && field == property)
            {
                if (error == AUD_SUCCESS)
                    error = AUD_ERR_INVALIDDATA;
                stale = true;
            }
            else if (number == property)
            {
                if (! wide)
                    value = field;
                else if (! drPropertyRead32 (message, field, &value))
                {
                    if (error == AUD_SUCCESS)
                        error = AUD_ERR_INVALIDDATA;
                    // Zero sends an unreadable value to the stale branch below, so the value sent
                    // is not stored in its place.
                    value = 0;
                }
            }
        }
        // 0x8205 is not stored from its own entry; it follows 0x8301 further down. The entry scan
        // above still had to run, to pick up an error for it.
        if (property == 0x8205)
            continue;
        if (value == 0)
        {
            stale = true;
            continue;
        }
        uint32_t& stored = drPropertyValue (device, property);
        if (stored != value)
        {
            stored = value;
            changed = true;
            if (property == 0x0211)
                txChange = true;
            else
                rxChange = true;
        }
        // Keeps 0x8205 equal to 0x8301. If 250000 is new for both, rxChange is set above and
        // txChange here, so both apply messages go out.
        if (property == 0x8301 && drPropertyValue (device, 0x8205) != value)
        {
            drPropertyValue (device, 0x8205) = value;
            changed = true;
            txChange = true;
        }
    }
    if (stale && device->stale[DR_DEVICE_COMPONENT_PROPERTIES] == 0)
    {
        device->stale[DR_DEVICE_COMPONENT_PROPERTIES] = 1;
        dr_device_raise_changes (device, DR_DEVICE_CHANGE_STALE);
    }
    if (changed)
        dr_device_raise_changes (device, DR_DEVICE_CHANGE_PROPERTIES);
    if (txChange)
    {
        // The stored values and the change events come first. A failed send does not stop the
        // other message or the completion; it only becomes the result if no earlier error is held.
        const aud_error sent = drPropertySendApply (device, request, 0x1F11);
        if (error == AUD_SUCCESS)
            error = sent;
    }
    if (rxChange)
    {
        const aud_error sent = drPropertySendApply (device, request, 0x3210);
        if (error == AUD_SUCCESS)
            error = sent;
    }
    dr_devices_complete_request (device->devices, request, error);
}
