#pragma once

// The loopback stand-in of the DNS-SD service (dt_dns_service.h): this platform has no
// DNS-SD service of its own, so the library answers from services and hosts scripted
// into an in-memory registry. Nothing leaves the process.
//
// Each operation's socket is one end of a real socket pair: queuing a reply for the
// operation writes one byte to the other end, so the socket is readable exactly while
// replies wait and the event loop's select path runs as it does against a real service.
// Processing a reference reads one byte and runs the callback with the oldest reply;
// processing with nothing waiting answers DT_DNS_ERR_UNKNOWN without a callback.
//
// Scripting: standing entries (`add_service`, `add_host`) answer every operation that
// starts later and matches them; `push_browse`, `push_resolve` and `push_query` answer
// the operations already running. Library thread only.

#include "dante/library/dt_dnssd/dt_dns_service.h"

#include <cstdint>
#include <string>

struct dt_dns_loopback;

dt_dns_loopback* dt_dns_loopback_new();
/** Ends every operation still running and frees the registry. */
void dt_dns_loopback_delete (dt_dns_loopback* loopback);
/** The service that answers from this registry. */
const dt_dns_service* dt_dns_loopback_service (dt_dns_loopback* loopback);

/** A resolve answer for `name` of `type` ("_netaudio-arc._udp." and the like). */
struct dt_dns_loopback_resolve
{
    std::string name;
    std::string type;
    uint32_t interface_index = 0;
    std::string host_target;
    uint16_t port = 0;
    std::string txt;
    dt_dns_error error = DT_DNS_OK;
};

/** A browse answer: an advertisement of `type` added (DT_DNS_FLAG_ADD) or removed. */
struct dt_dns_loopback_browse
{
    std::string name;
    std::string type;
    uint32_t interface_index = 0;
    uint32_t flags = DT_DNS_FLAG_ADD;
    dt_dns_error error = DT_DNS_OK;
};

/** An A-record answer for a host (`rdata` of any length, 4 for an address). */
struct dt_dns_loopback_query
{
    std::string host;
    uint32_t interface_index = 0;
    std::string rdata;
    uint32_t flags = DT_DNS_FLAG_ADD;
    dt_dns_error error = DT_DNS_OK;
};

void dt_dns_loopback_add_service (dt_dns_loopback* loopback, const dt_dns_loopback_resolve& answer);
void dt_dns_loopback_add_host (dt_dns_loopback* loopback, const dt_dns_loopback_query& answer);
/** Queues the answer to every running operation that matches; how many took it. */
int dt_dns_loopback_push_browse (dt_dns_loopback* loopback, const dt_dns_loopback_browse& answer);
int dt_dns_loopback_push_resolve (dt_dns_loopback* loopback, const dt_dns_loopback_resolve& answer);
int dt_dns_loopback_push_query (dt_dns_loopback* loopback, const dt_dns_loopback_query& answer);
/** Makes the next operation start fail with the error. */
void dt_dns_loopback_fail_next_start (dt_dns_loopback* loopback, dt_dns_error error);

/** Operations running (references not yet ended), and how many were started. */
int dt_dns_loopback_live (const dt_dns_loopback* loopback);
int dt_dns_loopback_started (const dt_dns_loopback* loopback);
/** Record queries started with these flags last (0 before any). */
uint32_t dt_dns_loopback_last_query_flags (const dt_dns_loopback* loopback);
