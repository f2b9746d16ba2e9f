#pragma once

// The DNS-SD service (dt_dns_service.h) over the Avahi client library: what the
// application installs at start-up so that the Dante library finds the devices that
// avahi-daemon sees on the local networks. The loopback stand-in (dt_dns_loopback.h)
// stays for unit tests.
//
// How the library's operations map onto Avahi:
// - browse: a service browser; resolve: a service resolver that looks up no address
//   (the library asks for the host's A record itself); record query: a record browser
//   (the A and PTR queries the library makes); reconfirm: Avahi has none, so it answers
//   DT_DNS_ERR_UNSUPPORTED (logged once at debug level).
// - Every operation asks for IPv4 only, so a service is reported once per interface
//   even where IPv6 is on. Interface 0 is "any" (AVAHI_IF_UNSPEC) both ways; domains
//   "local" and "local." (and none) are Avahi's "local"; types go in as the library
//   gives them and come back with their final dot; full names are escaped as DNS-SD
//   full names are; TXT records are handed on as wire-format bytes in the order they
//   travel on the wire.
//
// Threads: one Avahi client runs on Avahi's threaded poll. Its callbacks only copy each
// reply (texts, TXT bytes, record data, bounded below) into the queue of its operation
// and count it on the operation's eventfd, which is the operation's socket
// (`ref_socket`): readable exactly while replies wait. `process_result` pops one reply
// and runs the library's reply callback on the calling (library) thread; no library code
// runs on Avahi's thread. `ref_end` frees the Avahi object under the poll's lock and
// drops what is still queued. A resolve that Avahi gives up on after its own time-out is
// started again, so that a resolve waits as long as the library lets it.
//
// The daemon: the client is made on the first operation and waits for the daemon when
// there is none. While no daemon answers, a new operation starts and gets one error
// reply (DT_DNS_ERR_NOT_RUNNING), and the application log gets one warning line
// "DNS-SD: avahi-daemon not running (<Avahi's error text>) ..." per outage. A daemon that
// goes away ends every running operation with that error reply; the next operation makes
// a new client, which finds the daemon again once it is back. Log lines are written on
// the library thread.
//
// Bounds on what comes from the network: at most DT_DNS_AVAHI_MAX_QUEUED replies wait per
// operation (later ones are dropped and counted in the log); TXT records keep at most
// DT_DNS_AVAHI_MAX_TXT bytes of whole entries; record data and names beyond their caps
// drop the reply.

#include "dante/library/dt_dnssd/dt_dns_service.h"

#include <cstddef>
#include <cstdint>

struct AvahiStringList;
struct dt_dns_avahi;

constexpr size_t DT_DNS_AVAHI_MAX_QUEUED = 256;
/** The largest mDNS message Avahi handles: no TXT record or record data is longer. */
constexpr size_t DT_DNS_AVAHI_MAX_TXT = 9000;
constexpr size_t DT_DNS_AVAHI_MAX_RDATA = 9000;

/** A layer with no client yet (nothing runs until the first operation); null when out
    of memory. */
dt_dns_avahi* dt_dns_avahi_new();
/** Stops Avahi's thread and frees the client with every operation left. The library
    must have ended its operations (and stopped using the service) first. */
void dt_dns_avahi_delete (dt_dns_avahi* avahi);
/** The service to install with `dt_dns_service_set`. */
const dt_dns_service* dt_dns_avahi_service (dt_dns_avahi* avahi);
/** True while the client is connected to a running daemon (any thread). */
bool dt_dns_avahi_daemon_running (dt_dns_avahi* avahi);

//==============================================================================
// Conversions between Avahi's forms and the library's (no client needed).

/** Writes the entries of an Avahi string list as TXT wire bytes into `out` and answers
    how many bytes it wrote. The list of a resolver's reply holds the record's strings
    in the order they travel, and they are written in that order. Empty strings and
    strings longer than 255 bytes cannot stand in a TXT record and are left out; when the
    rest does not fit in `capacity` bytes, whole entries at the end of the record are
    left out. */
size_t dt_dns_avahi_txt_to_wire (const AvahiStringList* list, uint8_t* out, size_t capacity);

/** A name, type or host as the library gives it ("_netaudio-arc._udp.", "a.local.") in
    Avahi's form: without its final dot (an escaped "\." stays). False (and `out` empty)
    for null or when it does not fit in `size` bytes. */
bool dt_dns_avahi_name_to_avahi (const char* name, char* out, size_t size);
/** A domain for Avahi: null, "", "local" and "local." give "local"; others lose their
    final dot. False when it does not fit. */
bool dt_dns_avahi_domain_to_avahi (const char* domain, char* out, size_t size);
/** A name from Avahi ("a.local", "local") in the library's form, with a final dot. False
    (and `out` empty) for null, empty or when it does not fit. */
bool dt_dns_avahi_name_from_avahi (const char* name, char* out, size_t size);
/** The library's error for an Avahi error code (AVAHI_OK gives DT_DNS_OK). */
dt_dns_error dt_dns_avahi_error (int avahi_error);
