/*
 * Translates between the manager protocol's message bodies and plain records, and maps its status
 * words to text and error codes. A body is a tree: a root array whose slots hold either small
 * values directly or offsets of strings, byte blocks and further arrays. Writers reserve an array
 * first, append what it refers to, then store the resulting offsets in its slots; readers follow
 * the same offsets from the root at offset 0. Nothing is kept between calls, and the first failing
 * step's error is returned to the caller unchanged.
 */
#include "dante/library/cmm/cmm_message.h"

#include <cstdio>
#include <cstring>

const char* cmm_system_status_name (uint16_t status)
{
    static const char* const names[] = { "Unknown", "Ready", "Changing", "Invalid Config", "Options Changed" };
    // The status is unsigned, so one comparison covers the whole range: 4 gives the last name, 5
    // and above give the question marks.
    return status < 5 ? names[status] : "???";
}

const char* cmm_status_name (uint16_t status)
{
    switch (status)
    {
        case 0x100: return "Invalid API";
        case 0x101: return "Invalid Data";
        case 0x102: return "Invalid State";
        case 0x103: return "System error";
        default:    return dgcp2_status_name (status);
    }
}

// 0x100 and 0x101 fall together here although their texts differ, so a caller that must tell them
// apart needs the raw status, not the error.
aud_error cmm_status_to_error (uint16_t status)
{
    switch (status)
    {
        case 0x100: case 0x101: return AUD_ERR_INVALIDDATA;
        case 0x102:             return AUD_ERR_INVALIDSTATE;
        case 0x103:             return AUD_ERR_SYSTEM;
        default:                return dgcp2_status_to_error (status);
    }
}

// ----------------------------------------------------------------------------------

aud_error cmm_register_body_write (dgcp2_packet* packet, const char* name, uint32_t process_id, bool flag)
{
    if (packet == nullptr || name == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    dgcp2_array root;
    uint16_t nameOffset = 0, idOffset = 0;
    // The root goes in before its contents because the receiving side starts from the first array
    // of the body. An error further down leaves a partly built body in the packet, so the packet
    // must not be sent after a failure.
    if (aud_error e = dgcp2_body_add_array (packet, 3, &root))
        return e;
    if (aud_error e = dgcp2_body_add_string (packet, name, &nameOffset))
        return e;
    if (aud_error e = dgcp2_body_add_u32 (packet, process_id, &idOffset))
        return e;
    // Slots 0 and 1 carry offsets, known only once the string and the number have been appended;
    // slot 2 carries the flag itself.
    dgcp2_array_set (&root, 0, nameOffset);
    dgcp2_array_set (&root, 1, idOffset);
    dgcp2_array_set (&root, 2, flag ? 1 : 0);
    return AUD_SUCCESS;
}

aud_error cmm_interfaces_write (dgcp2_packet* packet, uint16_t protocol, const cmm_interface* entries, uint16_t count,
                                uint16_t* offset)
{
    if (packet == nullptr || offset == nullptr || (entries == nullptr && count > 0))
        return AUD_ERR_INVALIDPARAMETER;
    // Must come before the list array is reserved, since the array is sized from the reduced
    // count. With protocol 0x1000 a count of 2 becomes 1, with 0x1001 it stays 2, and a count of 0
    // gives an empty list either way.
    if (protocol <= 0x1000 && count > 1)
        count = 1;
    dgcp2_array list;
    if (aud_error e = dgcp2_body_add_array (packet, count, &list))
        return e;
    for (uint16_t i = 0; i < count; ++i)
    {
        dgcp2_array pair;
        uint16_t nameOffset = 0, macOffset = 0;
        if (aud_error e = dgcp2_body_add_array (packet, 2, &pair))
            return e;
        if (aud_error e = dgcp2_body_add_wstring (packet, entries[i].name, CMM_NAME_CHARS, &nameOffset))
            return e;
        if (aud_error e = dgcp2_body_add_bytes (packet, CMM_MAC_SIZE, entries[i].mac, &macOffset))
            return e;
        dgcp2_array_set (&pair, 0, nameOffset);
        dgcp2_array_set (&pair, 1, macOffset);
        // The list slot points at the pair, and the pair points at the name and MAC, so a reader
        // takes two steps to reach either one.
        dgcp2_array_set (&list, i, pair.offset);
    }
    *offset = list.offset;
    return AUD_SUCCESS;
}

aud_error cmm_config_write (dgcp2_packet* packet, uint16_t protocol, const cmm_interface_list* list, uint16_t* offset)
{
    if (packet == nullptr || list == nullptr || offset == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    dgcp2_array root;
    uint16_t interfaces = 0;
    if (aud_error e = dgcp2_body_add_array (packet, 1, &root))
        return e;
    // The count comes from the caller's record, while the array behind it has two entries: a count
    // of 5 would otherwise make the writer read past its end.
    const uint16_t count = list->count > CMM_CONFIG_INTERFACES ? CMM_CONFIG_INTERFACES : list->count;
    if (aud_error e = cmm_interfaces_write (packet, protocol, list->interfaces, count, &interfaces))
        return e;
    dgcp2_array_set (&root, 0, interfaces);
    *offset = root.offset;
    return AUD_SUCCESS;
}

aud_error cmm_set_config_body_write (dgcp2_packet* packet, const cmm_system_config* config)
{
    if (packet == nullptr || config == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    dgcp2_array root;
    if (aud_error e = dgcp2_body_add_array (packet, 3, &root))
        return e;
    // The flags word is sent whole, which lets the receiver tell a lock value of false from a lock
    // that was not given; both leave slot 2 without a 1.
    dgcp2_array_set (&root, 0, config->flags);
    if ((config->flags & CMM_CONFIG_HAS_INTERFACES) != 0)
    {
        uint16_t offset = 0;
        // The protocol is taken from the packet's own header, so the header has to be set before
        // this body is written; it decides whether a second interface is included.
        if (aud_error e = cmm_config_write (packet, dgcp2_header_protocol (packet), &config->interfaces, &offset))
            return e;
        dgcp2_array_set (&root, 1, offset);
    }
    if ((config->flags & CMM_CONFIG_HAS_LOCK) != 0)
    {
        std::fprintf (stderr, "writing lock value %d\n", config->lock ? 1 : 0);
        dgcp2_array_set (&root, 2, config->lock ? 1 : 0);
    }
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------

aud_error cmm_capabilities_read (dgcp2_packet* packet, cmm_capabilities* capabilities)
{
    if (packet == nullptr || capabilities == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *capabilities = {};
    dgcp2_array root;
    if (aud_error e = dgcp2_body_get_array (packet, 0, &root))
        return e;
    if (root.count < 4)
        return AUD_ERR_NODATA;
    // The first two values keep only the low byte of their slot: 0x0123 is stored as 0x23.
    capabilities->value1 = (uint8_t) dgcp2_array_get (&root, 0);
    capabilities->value2 = (uint8_t) dgcp2_array_get (&root, 1);
    capabilities->value3 = dgcp2_array_get (&root, 2);
    capabilities->max_interfaces = dgcp2_array_get (&root, 3);
    return AUD_SUCCESS;
}

// The count stays 0 until every copied entry has decoded. If the third entry fails, the first two
// remain filled in but the count still says 0, so callers going by the count see an empty list.
// The array must have room for the full capacity, as all of it is zeroed first.
aud_error cmm_interfaces_read (dgcp2_packet* packet, uint16_t offset, cmm_interface* entries, uint16_t capacity,
                               uint16_t* count)
{
    if (packet == nullptr || entries == nullptr || count == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    std::memset (entries, 0, sizeof (cmm_interface) * capacity);
    *count = 0;
    dgcp2_array list;
    if (aud_error e = dgcp2_body_get_array (packet, offset, &list))
        return e;
    // A longer list is cut short without an error: 20 entries against a capacity of 16 yield the
    // first 16 and a count of 16.
    for (uint16_t i = 0; i < list.count && i < capacity; ++i)
    {
        dgcp2_array pair;
        if (aud_error e = dgcp2_body_get_array (packet, dgcp2_array_get (&list, i), &pair))
            return e;
        if (pair.count < 2)
            return AUD_ERR_NODATA;
        // Passed by pointer as the room available in characters, not bytes, and set afresh for
        // each entry so that one name's result cannot limit the next.
        size_t chars = CMM_NAME_CHARS;
        if (aud_error e = dgcp2_body_get_wstring (packet, dgcp2_array_get (&pair, 0), entries[i].name, &chars))
            return e;
        if (aud_error e = dgcp2_body_get_bytes (packet, dgcp2_array_get (&pair, 1), CMM_MAC_SIZE, entries[i].mac))
            return e;
    }
    *count = list.count < capacity ? list.count : capacity;
    return AUD_SUCCESS;
}

// Works like the interface reader, including the count that stays 0 on failure, but with three
// slots per entry: name offset, id offset and the flag value.
aud_error cmm_processes_read (dgcp2_packet* packet, uint16_t offset, cmm_process* entries, uint16_t capacity,
                              uint16_t* count)
{
    if (packet == nullptr || entries == nullptr || count == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    std::memset (entries, 0, sizeof (cmm_process) * capacity);
    *count = 0;
    dgcp2_array list;
    if (aud_error e = dgcp2_body_get_array (packet, offset, &list))
        return e;
    for (uint16_t i = 0; i < list.count && i < capacity; ++i)
    {
        dgcp2_array triple;
        if (aud_error e = dgcp2_body_get_array (packet, dgcp2_array_get (&list, i), &triple))
            return e;
        if (triple.count < 3)
            return AUD_ERR_NODATA;
        size_t size = CMM_NAME_CHARS;
        if (aud_error e = dgcp2_body_get_string (packet, dgcp2_array_get (&triple, 0), entries[i].name, &size))
            return e;
        if (aud_error e = dgcp2_body_get_u32 (packet, dgcp2_array_get (&triple, 1), &entries[i].id))
            return e;
        // Any nonzero slot value is stored as 1, so flags can be compared directly.
        entries[i].flag = dgcp2_array_get (&triple, 2) != 0 ? 1 : 0;
    }
    *count = list.count < capacity ? list.count : capacity;
    return AUD_SUCCESS;
}

aud_error cmm_options_read (dgcp2_packet* packet, cmm_options* options)
{
    if (packet == nullptr || options == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    std::memset (options, 0, sizeof (*options));
    dgcp2_array root;
    if (aud_error e = dgcp2_body_get_array (packet, 0, &root))
        return e;
    if (root.count < 1)
        return AUD_ERR_NODATA;
    return cmm_interfaces_read (packet, dgcp2_array_get (&root, 0), options->interfaces, CMM_OPTION_INTERFACES,
                                &options->count);
}

// Undoes the one-slot wrapper that the configuration writer puts around its interface array; the
// offset given must be that of the wrapper, not of the interfaces themselves.
aud_error cmm_interface_list_read (dgcp2_packet* packet, uint16_t offset, cmm_interface_list* list)
{
    if (packet == nullptr || list == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    std::memset (list, 0, sizeof (*list));
    dgcp2_array root;
    if (aud_error e = dgcp2_body_get_array (packet, offset, &root))
        return e;
    if (root.count < 1)
        return AUD_ERR_NODATA;
    return cmm_interfaces_read (packet, dgcp2_array_get (&root, 0), list->interfaces, CMM_CONFIG_INTERFACES, &list->count);
}

aud_error cmm_state_read (dgcp2_packet* packet, cmm_state* state)
{
    if (packet == nullptr || state == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    std::memset (state, 0, sizeof (*state));
    dgcp2_array root;
    if (aud_error e = dgcp2_body_get_array (packet, 0, &root))
        return e;
    // All five slots are required even when no configuration is pending; that case is shown by a
    // zero in slot 3, not by a shorter array.
    if (root.count < 5)
        return AUD_ERR_NODATA;
    state->system_status = dgcp2_array_get (&root, 0);
    size_t size = CMM_DEVICE_NAME_SIZE;
    if (aud_error e = dgcp2_body_get_string (packet, dgcp2_array_get (&root, 1), state->device_name, &size))
        return e;
    if (aud_error e = cmm_interface_list_read (packet, dgcp2_array_get (&root, 2), &state->current))
        return e;
    // Offset 0 is where the root itself lies, so it can serve as the mark for no pending
    // configuration. The pending list then keeps its zeroed count and the call still succeeds.
    if (const uint16_t pending = dgcp2_array_get (&root, 3))
        if (aud_error e = cmm_interface_list_read (packet, pending, &state->pending))
            return e;
    return cmm_processes_read (packet, dgcp2_array_get (&root, 4), state->processes, CMM_MAX_PROCESSES,
                               &state->num_processes);
}

// Returns -1, 0 or 1, and both lists must be non-null. The count decides first: one interface
// sorts before two whatever their names.
int cmm_interface_list_compare (const cmm_interface_list* a, const cmm_interface_list* b)
{
    if (a->count != b->count)
        return a->count < b->count ? -1 : 1;
    // The second bound keeps the loop inside the arrays if both counts exceed two; entries beyond
    // that are not compared.
    for (uint16_t i = 0; i < a->count && i < CMM_CONFIG_INTERFACES; ++i)
    {
        // All 64 characters count, including those after the terminator, so equal names with
        // different leftovers compare as different. Lists built by hand should be zeroed first, as
        // the readers do.
        for (int c = 0; c < CMM_NAME_CHARS; ++c)
            if (a->interfaces[i].name[c] != b->interfaces[i].name[c])
                return a->interfaces[i].name[c] < b->interfaces[i].name[c] ? -1 : 1;
        // Reached only when the names match. The sign is reduced to -1 or 1 because memcmp
        // promises no particular magnitude.
        if (const int m = std::memcmp (a->interfaces[i].mac, b->interfaces[i].mac, CMM_MAC_SIZE))
            return m < 0 ? -1 : 1;
    }
    return 0;
}
