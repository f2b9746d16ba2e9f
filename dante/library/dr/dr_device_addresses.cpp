/*
 * Finds a device's IPv4 address in two DNS-SD steps driven by the event loop: a resolve yields a
 * host name and port, then a query for that host yields the address. A readable socket leads to
 * the processing function, which enters the DNS service; the reply callbacks run inside that call
 * and leave their results in the entry and in the list's shared error field. Once the call
 * returns, the processing function reads those fields to choose between waiting, starting the
 * query, finishing and failing. A finished address is then stored in the device before the device
 * is notified.
 */
#include "dante/library/dr/dr_device_addresses.h"

#include "dante/library/aud/aud_fd_list.h"
#include "dante/library/aud/aud_interface.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const DR_DEVICE_ARC_SERVICE_TYPE = "_netaudio-arc._udp.";

namespace
{
    const dt_dns_service* drAddressService()
    {
        return dt_dns_service_get();
    }

    // The way from an entry up to its device. The other helpers build on it, so an entry without
    // an owner yields null here rather than a crash in them.
    dr_device* drAddressDevice (const dr_device_address* entry)
    {
        return entry->owner != nullptr ? entry->owner->device : nullptr;
    }

    aud_log_t* drAddressLogger (const dr_device_address* entry)
    {
        const dr_device* device = drAddressDevice (entry);
        return device != nullptr && device->devices != nullptr ? aud_env_get_logger (device->devices->env) : nullptr;
    }

    // Falls back to an empty string so that the result can go straight to a %s in the log calls.
    const char* drAddressName (const dr_device_address* entry)
    {
        const dr_device* device = drAddressDevice (entry);
        return device != nullptr ? device->name : "";
    }

    const aud_interface* drAddressLoopback (const dr_device_address* entry)
    {
        const dr_device* device = drAddressDevice (entry);
        return device != nullptr ? dr_devices_get_loopback_interface (device->devices) : nullptr;
    }

    // Pointer distance from the start of the owner's array: the second entry gives 1. It holds
    // just for entries living inside that array, not for copies.
    uint32_t drAddressIndex (const dr_device_address* entry)
    {
        return (uint32_t) (entry - entry->owner->entries);
    }

    /** Ends the running operation: its socket is no longer watched and its reference is
        gone; a known address stays. */
    void drAddressEnd (dr_device_address* entry)
    {
        // Unwatch before ending the reference: the socket came from that reference, so the loop
        // must let go of it first. On an idle entry both steps are skipped.
        const dr_device* device = drAddressDevice (entry);
        if (entry->socket >= 0 && device != nullptr)
            dr_devices_set_socket_handler (device->devices, entry->socket, nullptr, nullptr);
        if (entry->ref != nullptr)
        {
            const dt_dns_service* service = drAddressService();
            service->ref_end (service->context, entry->ref);
        }
        // KNOWN, host_target, port and interface_index are left as they are. The change from
        // resolve to query relies on this: it ends the resolve and then still needs the host and
        // port it found.
        entry->flags &= ~(DR_ADDRESS_RESOLVING | DR_ADDRESS_QUERYING);
        entry->ref = nullptr;
        entry->socket = -1;
    }

    /** The entry's socket is readable: process it, and hand a new address to the device. */
    void drAddressSocketReady (int flags, aud_socket, unsigned list, void* context)
    {
        auto* entry = static_cast<dr_device_address*> (context);
        if (flags != 0 || list != AUD_SOCKET_LIST_READ)
            return;
        // Stays false when processing fails or is still waiting, so in those cases the device is
        // not touched.
        bool done = false;
        dr_device_address_process_socket (entry, &done);
        if (! done)
            return;
        // The operation has already been ended when done is true, so the entry is idle while the
        // device is called. The address goes in first, so that it is in place when the change is
        // announced.
        dr_device* device = drAddressDevice (entry);
        dr_device_set_address (device, drAddressIndex (entry), &entry->address);
        dr_device_address_changed (device);
    }

    // The loop keeps the raw entry pointer as its context, so the entry must stay at the same
    // place in memory until drAddressEnd removes the handler.
    aud_error drAddressWatch (dr_device_address* entry)
    {
        const dr_device* device = drAddressDevice (entry);
        return dr_devices_set_socket_handler (device->devices, entry->socket, drAddressSocketReady, entry);
    }

    /** A reply on an interface other than the entry's and loopback is not for it. */
    bool drAddressInterfaceAccepted (dr_device_address* entry, uint32_t interface_index)
    {
        // An entry started with 0 is tied to the first interface that gets here. After a reply on
        // interface 3, a later one on 5 is refused unless 5 is loopback. The choice also holds for
        // the query step, since nothing resets it between the two.
        if (entry->interface_index == 0)
        {
            entry->interface_index = interface_index;
            return true;
        }
        const aud_interface* loopback = drAddressLoopback (entry);
        return interface_index == entry->interface_index || (loopback != nullptr && interface_index == loopback->index);
    }
}

dr_device_addresses* dr_device_addresses_new (dr_device* device, uint32_t count)
{
    if (device == nullptr || count == 0 || count > DR_DEVICE_ADDRESSES_MAX)
        return nullptr;
    auto* addresses = static_cast<dr_device_addresses*> (std::calloc (1, sizeof (dr_device_addresses)));
    if (addresses == nullptr)
        return nullptr;
    addresses->device = device;
    addresses->count = count;
    // Covers the whole array, also the slot beyond a count of 1. The -1 is required: calloc leaves
    // 0, which is a valid descriptor and would pass the "socket >= 0" tests for a running
    // operation.
    for (dr_device_address& entry : addresses->entries)
    {
        entry.owner = addresses;
        entry.socket = -1;
    }
    return addresses;
}

// Known addresses survive closing and can still be read. A null list or a second call does
// nothing, as ended entries hold neither a socket nor a reference.
void dr_device_addresses_close (dr_device_addresses* addresses)
{
    if (addresses == nullptr)
        return;
    for (uint32_t i = 0; i < addresses->count; ++i)
        if (addresses->entries[i].socket >= 0 || addresses->entries[i].ref != nullptr)
            drAddressEnd (&addresses->entries[i]);
}

void dr_device_addresses_delete (dr_device_addresses* addresses)
{
    // The loop and the DNS service hold pointers to the entries as callback context, so running
    // operations must end before the memory is released.
    dr_device_addresses_close (addresses);
    std::free (addresses);
}

aud_error dr_device_addresses_resolve_address_at_index (dr_device_addresses* addresses, uint32_t index,
                                                        uint32_t interface_index)
{
    static const char* const function = "dr_device_addresses_resolve_address_at_index";
    if (addresses == nullptr || index >= addresses->count)
        return AUD_ERR_INVALIDPARAMETER;
    dr_device_address* entry = &addresses->entries[index];
    // An entry has room for one reference and one socket, so a running operation must end before
    // its fields are overwritten below.
    if (entry->socket >= 0 || entry->ref != nullptr)
        drAddressEnd (entry);
    // Leftovers would mislead the next pass: KNOWN would make the first reply look like a finished
    // address, a nonzero port would make the resolve callback drop it, and a host name would start
    // a query too early. Until the new answer arrives, the entry counts as unresolved.
    entry->flags &= ~DR_ADDRESS_KNOWN;
    entry->host_target[0] = 0;
    entry->port = 0;
    entry->interface_index = interface_index;
    const dt_dns_service* service = drAddressService();
    // The service is asked on interface 0, meaning any, even when a specific one was requested;
    // the choice is enforced on the replies by drAddressInterfaceAccepted.
    if (service->resolve (service->context, &entry->ref, 0, 0, addresses->device->name, DR_DEVICE_ARC_SERVICE_TYPE, "local",
                          device_address_resolve_callback, entry)
        != DT_DNS_OK)
    {
        entry->ref = nullptr;
        return AUD_ERR_DNSSDFAIL;
    }
    entry->socket = service->ref_socket (service->context, entry->ref);
    aud_log (drAddressLogger (entry), AUD_LOG_DEBUG, "%s: Resolving device '%s' on interface %d using socket %d\n",
             function, addresses->device->name, (int) interface_index, entry->socket);
    entry->flags |= DR_ADDRESS_RESOLVING;
    const aud_error watched = drAddressWatch (entry);
    if (watched != AUD_SUCCESS)
    {
        // Without a watch no reply would be noticed, so the started operation is undone and the
        // entry is idle again.
        drAddressEnd (entry);
        return watched;
    }
    return AUD_SUCCESS;
}

aud_error dr_device_addresses_set_address (dr_device_addresses* addresses, uint32_t index, const aud_address* address)
{
    if (addresses == nullptr || index >= addresses->count)
        return AUD_ERR_INVALIDPARAMETER;
    dr_device_address* entry = &addresses->entries[index];
    // Ending leaves the address field alone, so the caller may pass the entry's own address and
    // the copy below stores the same value.
    drAddressEnd (entry);
    if (address != nullptr)
    {
        entry->address = *address;
        entry->flags |= DR_ADDRESS_KNOWN;
    }
    else
    {
        entry->address = aud_address {};
        entry->flags &= ~DR_ADDRESS_KNOWN;
    }
    return AUD_SUCCESS;
}

// Counts entries with a known address, whether found by DNS-SD or set directly. With two entries
// and one known the result is 1; a null list gives 0.
uint32_t dr_device_addresses_count_resolved (const dr_device_addresses* addresses)
{
    uint32_t count = 0;
    for (uint32_t i = 0; addresses != nullptr && i < addresses->count; ++i)
        if ((addresses->entries[i].flags & DR_ADDRESS_KNOWN) != 0)
            ++count;
    return count;
}

const aud_address* dr_device_addresses_get (const dr_device_addresses* addresses, uint32_t index)
{
    if (addresses == nullptr || index >= addresses->count || (addresses->entries[index].flags & DR_ADDRESS_KNOWN) == 0)
        return nullptr;
    // Points into the list: it must not be used after the list is deleted, and its contents change
    // when the entry is set or resolved again.
    return &addresses->entries[index].address;
}

// Runs inside process_result and cannot return a failure, so it writes to the owner's error field,
// which dr_device_address_process_socket checks afterwards. Success leaves either a known loopback
// address or a host name and port for the query.
void device_address_resolve_callback (dt_dns_ref, uint32_t flags, uint32_t interface_index, dt_dns_error error,
                                      const char* fullname, const char* host_target, uint16_t port, uint16_t txt_length,
                                      const uint8_t* txt, void* context)
{
    static const char* const function = "device_address_resolve_callback";
    auto* entry = static_cast<dr_device_address*> (context);
    if (entry == nullptr || entry->owner == nullptr)
        return;
    aud_log_t* logger = drAddressLogger (entry);
    const char* name = fullname != nullptr ? fullname : "";
    // Tested before the interface check, so a failed reply cannot tie an open entry to its
    // interface.
    if (error != DT_DNS_OK)
    {
        aud_log (logger, AUD_LOG_ERROR, "%s: dnssd error resolving record '%s': %d\n", function, name, (int) error);
        entry->owner->error = AUD_ERR_DNSSDFAIL;
        return;
    }
    if (! drAddressInterfaceAccepted (entry, interface_index))
    {
        aud_log (logger, AUD_LOG_DEBUG, "%s: Resolved device '%s' on invalid interface index %u using socket %d\n", function,
                 drAddressName (entry), (unsigned) interface_index, entry->socket);
        return;
    }
    // One process_result call may deliver several replies. A nonzero port means a host has been
    // taken already, so the first one is kept.
    if (entry->port != 0)
        return;
    aud_log (logger, AUD_LOG_DEBUG, "%s: Resolved device '%s' using socket %d\n", function, drAddressName (entry),
             entry->socket);
    aud_log (logger, AUD_LOG_DEBUG, "%s: interface_index=%u flags=0x%08x fullname=%s hosttarget=%s port=%u)\n", function,
             (unsigned) interface_index, (unsigned) flags, name, host_target != nullptr ? host_target : "",
             (unsigned) port);
    const aud_interface* loopback = drAddressLoopback (entry);
    if (loopback != nullptr && interface_index == loopback->index)
    {
        aud_sockaddr_init (&entry->address, loopback->address.addr.sin_addr.s_addr, port);
        entry->flags |= DR_ADDRESS_KNOWN;
        entry->host_target[0] = 0;
        entry->port = 0;
    }
    else
    {
        // Names longer than the field are cut rather than refused: the query then fails
        // to find the host, which is reported as any unknown host is.
        aud_strlcpy (entry->host_target, host_target != nullptr ? host_target : "", sizeof (entry->host_target));
        // An A record carries no port, so it is kept here until the query callback combines it
        // with the address.
        entry->port = port;
    }
    dr_device* device = drAddressDevice (entry);
    // In safe mode the record's ARCP details are not extracted. Otherwise a failed extraction sets
    // the shared error, which ends the operation before the query is started.
    if (dt_dns_txt_contains_key (txt_length, txt, "safe"))
    {
        aud_log (logger, AUD_LOG_ERROR, "%s: txt record has 'safe' key, marking as being in safe mode\n", function);
        device->safe_mode = 1;
    }
    else if (dr_device_extract_arcp_info (device, txt, txt_length) != AUD_SUCCESS)
        entry->owner->error = AUD_ERR_DNSSDFAIL;
}

void device_address_query_callback (dt_dns_ref, uint32_t flags, uint32_t interface_index, dt_dns_error error,
                                    const char*, uint16_t, uint16_t, uint16_t rdlength, const void* rdata, uint32_t,
                                    void* context)
{
    static const char* const function = "device_address_query_callback";
    auto* entry = static_cast<dr_device_address*> (context);
    // Port 0 means no answer is awaited. Since the end of this function clears it, further replies
    // in the same pass are dropped and the first accepted address stands.
    if (entry == nullptr || entry->owner == nullptr || entry->port == 0)
        return;
    aud_log_t* logger = drAddressLogger (entry);
    if (error != DT_DNS_OK)
    {
        aud_log (logger, AUD_LOG_ERROR, "%s: dnssd error querying device %s: %d\n", function, drAddressName (entry),
                 (int) error);
        entry->owner->error = AUD_ERR_DNSSDFAIL;
        return;
    }
    if (! drAddressInterfaceAccepted (entry, interface_index))
    {
        aud_log (logger, AUD_LOG_DEBUG, "%s: Query result for %s on invalid interface %u\n", function, drAddressName (entry),
                 (unsigned) interface_index);
        return;
    }
    // A removal says the record went away: its data is the old address, not a new one.
    if ((flags & DT_DNS_FLAG_ADD) == 0)
    {
        aud_log (logger, AUD_LOG_DEBUG, "%s: address record of %s removed; still querying\n", function,
                 drAddressName (entry));
        return;
    }
    if (rdlength != 4 || rdata == nullptr)
    {
        aud_log (logger, AUD_LOG_ERROR, "%s: invalid rdlen querying device %s: %d\n", function, drAddressName (entry),
                 (int) rdlength);
        entry->owner->error = AUD_ERR_INVALIDDATA;
        return;
    }
    const auto* bytes = static_cast<const uint8_t*> (rdata);
    uint32_t value = 0;
    std::memcpy (&value, bytes, 4);
    aud_log (logger, AUD_LOG_DEBUG, "%s: queried device %s on interface %u using socket %d (flags=0x%08x host=%s)\n",
             function, drAddressName (entry), (unsigned) interface_index, entry->socket, (unsigned) flags,
             entry->host_target);
    aud_log (logger, AUD_LOG_DEBUG, "%s: address %u.%u.%u.%u\n", function, bytes[0], bytes[1], bytes[2], bytes[3]);
    aud_sockaddr_init (&entry->address, value, entry->port);
    // Clearing comes last, as the log line above needs the host name and the address needs the
    // port.
    entry->host_target[0] = 0;
    entry->flags |= DR_ADDRESS_KNOWN;
    entry->port = 0;
}

aud_error dr_device_address_process_socket (dr_device_address* entry, bool* done)
{
    static const char* const function = "dr_device_address_process_socket";
    if (entry == nullptr || entry->owner == nullptr || done == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *done = false;
    dr_device* device = drAddressDevice (entry);
    aud_log_t* logger = drAddressLogger (entry);
    if (entry->socket < 0 || entry->ref == nullptr)
        return AUD_ERR_INVALIDSTATE;

    // Never enter the DNS-SD service on a socket without data: it would block the loop.
    // The check polls, so that a socket of any number can be asked.
    aud_fd_list readable {};
    aud_fd_list_add (&readable, entry->socket);
    const int selected = aud_fd_lists_poll (&readable, nullptr, nullptr, 0);
    // Nothing is ended here: the operation and its watch go on, and a later readable event can
    // continue it.
    if (selected == 0)
    {
        std::fprintf (stderr, "%s(device=%s state=%d sdref=%p socket=%d): ERROR, about to read blocked mDNS socket (select returned %d)\n",
                      function, device->name, device->state, (void*) entry->ref, entry->socket, selected);
        return AUD_ERR_INVALIDSTATE;
    }
    if (selected < 0)
        std::fprintf (stderr, "%s(device=%s state=%d sdref=%p socket=%d): ERROR, about to read blocked mDNS socket (select returned %d errno=%d)\n",
                      function, device->name, device->state, (void*) entry->ref, entry->socket, selected, errno);

    aud_log (logger, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result starting!\n", function);
    // The field is shared by the list's entries and may hold an older failure. Clearing it first
    // means that a nonzero value after the call comes from this pass.
    entry->owner->error = AUD_SUCCESS;
    const dt_dns_service* service = drAddressService();
    const dt_dns_error dnsError = service->process_result (service->context, entry->ref);
    if (dnsError != DT_DNS_OK)
    {
        aud_log (logger, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, dns error=%d!\n", function, (int) dnsError);
        drAddressEnd (entry);
        return AUD_ERR_DNSSDFAIL;
    }
    // The service can succeed while a reply reports a failure, so both the return value and this
    // field must be checked.
    if (entry->owner->error != AUD_SUCCESS)
    {
        const aud_error error = entry->owner->error;
        aud_log (logger, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, library error=%d!\n", function, (int) error);
        drAddressEnd (entry);
        return error;
    }
    // The two step flags do not overlap, since drAddressEnd clears both before QUERYING is set.
    // KNOWN here means the query callback stored an address in this pass.
    if ((entry->flags & DR_ADDRESS_QUERYING) != 0)
    {
        if ((entry->flags & DR_ADDRESS_KNOWN) != 0)
        {
            aud_log (logger, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, queried an address\n", function);
            drAddressEnd (entry);
            *done = true;
        }
        else
            aud_log (logger, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, query still pending\n", function);
        return AUD_SUCCESS;
    }
    if ((entry->flags & DR_ADDRESS_RESOLVING) == 0)
        return AUD_ERR_INVALIDSTATE;
    // Known while still resolving means that the reply came over loopback, so the query step is
    // skipped.
    if ((entry->flags & DR_ADDRESS_KNOWN) != 0)
    {
        aud_log (logger, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, resolved an address\n", function);
        drAddressEnd (entry);
        *done = true;
        return AUD_SUCCESS;
    }
    // No usable reply has been taken yet, for instance because it came on another interface. The
    // resolve keeps running and done stays false.
    if (entry->host_target[0] == 0)
    {
        aud_log (logger, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, resolve still pending\n", function);
        return AUD_SUCCESS;
    }
    // The resolve has to end first because the query reuses the entry's reference and socket
    // fields.
    drAddressEnd (entry);
    aud_log (logger, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, resolve finished, time to query\n", function);
    if (service->query_record (service->context, &entry->ref, DT_DNS_FLAG_LONG_LIVED | DT_DNS_FLAG_MULTICAST, 0,
                               entry->host_target, DT_DNS_TYPE_A, DT_DNS_CLASS_IN, device_address_query_callback, entry)
        != DT_DNS_OK)
    {
        // A null reference marks the entry as idle, so a later close or restart does not try to
        // end an operation that did not start.
        entry->ref = nullptr;
        aud_log (logger, AUD_LOG_ERROR, "%s: Error querying device %s: %d\n", function, device->name, (int) AUD_ERR_DNSSDFAIL);
        return AUD_ERR_DNSSDFAIL;
    }
    entry->flags |= DR_ADDRESS_QUERYING;
    // The query has its own reference, so its socket must be fetched and watched anew; the same
    // handler then brings its replies back to this function, this time through the QUERYING
    // branch.
    entry->socket = service->ref_socket (service->context, entry->ref);
    aud_log (logger, AUD_LOG_DEBUG, "%s: Querying device %s using socket %d\n", function, device->name, entry->socket);
    const aud_error watched = drAddressWatch (entry);
    if (watched != AUD_SUCCESS)
    {
        drAddressEnd (entry);
        return watched;
    }
    return AUD_SUCCESS;
}
