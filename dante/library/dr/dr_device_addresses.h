#pragma once

// The address resolution of a routing device opened by name: one entry per network the
// device is reached on (at most 2), each resolving the device's routing service
// ("_netaudio-arc._udp") over DNS-SD (dt_dns_service.h) and then querying the host's A
// record for its IPv4 address. Each running operation's socket is watched on the
// routing context's event loop; when an entry's address becomes known the device is
// given it and told through its deferred address-change call (RESOLVING to RESOLVED).
//
// A reply on the loopback interface is the device on this PC: its address is the
// loopback address with the reply's port, and no query is needed. A reply on an
// interface other than the entry's (or loopback) is ignored, and so is an address
// record's removal (the query goes on until an address is added). A reference never outlives
// its operation: an error, a finished step, a restart and closing all end it and stop
// watching its socket.
//
// Library thread only, like the device.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_socket.h"
#include "dante/library/dt_dnssd/dt_dns_service.h"

#include <cstdint>

struct dr_device;
struct dr_device_addresses;

constexpr uint32_t DR_ADDRESS_KNOWN     = 1;
constexpr uint32_t DR_ADDRESS_RESOLVING = 2;
constexpr uint32_t DR_ADDRESS_QUERYING  = 4;
constexpr uint32_t DR_DEVICE_ADDRESSES_MAX = 2;
/** The routing service's DNS-SD type. */
extern const char* const DR_DEVICE_ARC_SERVICE_TYPE;

struct dr_device_address
{
    dr_device_addresses* owner;
    uint32_t flags;                    // DR_ADDRESS_*
    uint32_t interface_index;          // 0: any, adopted from the first answer
    dt_dns_ref ref;                    // the running operation, null when none
    aud_socket socket;                 // -1 when none
    char host_target[DT_DNS_MAX_NAME];
    uint16_t port;                     // host order; 0 while no query is outstanding
    aud_address address;
};

struct dr_device_addresses
{
    dr_device* device;
    uint32_t count;
    dr_device_address entries[DR_DEVICE_ADDRESSES_MAX];
    aud_error error;                   // set by the reply callbacks, 0 when none
};

/** A list of `count` (1 or 2) idle entries. Null on failure. */
dr_device_addresses* dr_device_addresses_new (dr_device* device, uint32_t count);
/** Ends every running operation. */
void dr_device_addresses_close (dr_device_addresses* addresses);
void dr_device_addresses_delete (dr_device_addresses* addresses);

/** (Re)starts resolving entry `index` for an interface (0: any). DNSSDFAIL when the
    resolution cannot start, INVALIDPARAMETER for a bad index. */
aud_error dr_device_addresses_resolve_address_at_index (dr_device_addresses* addresses, uint32_t index,
                                                        uint32_t interface_index);
/** Ends the entry's operation and stores a known address, or clears it (null). */
aud_error dr_device_addresses_set_address (dr_device_addresses* addresses, uint32_t index, const aud_address* address);
uint32_t dr_device_addresses_count_resolved (const dr_device_addresses* addresses);
/** The address of a resolved entry, else null. */
const aud_address* dr_device_addresses_get (const dr_device_addresses* addresses, uint32_t index);

/** Processes the entry's readable socket; `done` is set when its address became known.
    INVALIDSTATE (nothing processed, a line on standard error) when the socket has no
    data; DNSSDFAIL or a callback's error (the operation ended) on failure. */
aud_error dr_device_address_process_socket (dr_device_address* entry, bool* done);

/** The DNS-SD reply callbacks (context: the entry). */
void device_address_resolve_callback (dt_dns_ref ref, uint32_t flags, uint32_t interface_index, dt_dns_error error,
                                      const char* fullname, const char* host_target, uint16_t port,
                                      uint16_t txt_length, const uint8_t* txt, void* context);
void device_address_query_callback (dt_dns_ref ref, uint32_t flags, uint32_t interface_index, dt_dns_error error,
                                    const char* fullname, uint16_t rrtype, uint16_t rrclass, uint16_t rdlength,
                                    const void* rdata, uint32_t ttl, void* context);
