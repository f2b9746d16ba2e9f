#pragma once

// Domain-manager discovery records and their teardown.
//
// A URL discovery object drives one `ddm_discovery`, which looks for domain managers by
// multicast DNS (an mDNS browse on a DNS-SD context) and through a UDP discovery object
// of its own (a socket with a read handler, a timer and a table of registrations). How
// discovery starts, what it sends and how it reports managers are not part of this
// system: the constructors below only assemble the records (tests build them), and the
// teardown stops and frees them in order.
//
// The DNS-SD context is reached through `ddm_dnssd_ops`, so the browse can be stopped
// and its context freed by whichever DNS-SD layer made them.
//
// Library thread only.

#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_socket.h"

#include <cstdint>

struct aud_env;
struct aud_event_loop;
struct aud_timer;

constexpr int DDM_DISCOVERY_RUNNING = 1;
constexpr int DDM_DISCOVERY_STOPPED = 3;

/** What the mDNS browse needs of its DNS-SD layer. */
struct ddm_dnssd_ops
{
    /** Stops the browse and frees it. */
    aud_error (*stop_browse) (void* context, void* browse);
    /** Frees the DNS-SD context. */
    aud_error (*delete_context) (void* context);
};

struct ddm_mdns_browse
{
    const ddm_dnssd_ops* ops;
    void* dnssd_context;
    void* browse;
    int state;
};

/** One 16-byte registration: the registering handle first. */
struct ddm_udp_registration
{
    void* handle;
    void* context;
};

struct ddm_udp_discovery
{
    aud_event_loop* loop;
    aud_timer* timer;
    aud_socket socket;
    ddm_udp_registration* registrations;
    uint32_t capacity;
};

struct ddm_discovery
{
    aud_env* env;
    ddm_udp_discovery* udp;
    void* udp_handle;
    int state;
    aud_timer* timer;
    ddm_mdns_browse* mdns;
};

struct ddm_client_url_discovery
{
    aud_env* env;
    ddm_discovery* discovery;
    bool stopping;
};

// ----------------------------------------------------------------------------------
// Assembly

/** Takes over an open UDP socket, watches it for reading (datagrams are read and
    dropped until a discovery protocol is added) and makes an idle timer and a table of
    `capacity` registrations. */
aud_error ddm_udp_discovery_new (aud_env* env, aud_socket socket, uint32_t capacity, ddm_udp_discovery** udp);

/** Puts a handle into the first free registration; NOBUFS when the table is full. */
aud_error ddm_udp_discovery_register (ddm_udp_discovery* udp, void* handle, void* context);

/** A browse running on a DNS-SD context (state 1). */
aud_error ddm_mdns_browse_new (const ddm_dnssd_ops* ops, void* dnssd_context, void* browse, ddm_mdns_browse** mdns);

/** A running discovery over both objects (it takes them over and registers itself with
    the UDP object). */
aud_error ddm_discovery_new (aud_env* env, ddm_udp_discovery* udp, ddm_mdns_browse* mdns, ddm_discovery** discovery);

aud_error ddm_client_url_discovery_new (aud_env* env, ddm_discovery* discovery, ddm_client_url_discovery** url);

// ----------------------------------------------------------------------------------
// Teardown

/** Logs "Stopping discovery" and "DDM DNS discovery complete" (info), cancels the timer,
    clears the UDP registration, stops the mDNS browse; state 3. Always succeeds. */
aud_error ddm_discovery_stop (ddm_discovery* discovery);

/** Stops, deletes the UDP object (its handler, socket, timer and table) and the mDNS
    browse (its DNS-SD context), then frees the discovery. When the DNS-SD context
    cannot be freed, logs "Unable to delete mDNS discovery" (error), returns the error
    and keeps the discovery (a second delete tries again without touching what is
    gone). */
aud_error ddm_discovery_delete (ddm_discovery* discovery);

/** Marks the object stopping, stops and deletes its discovery (logging "Unable to stop
    URL discovery" or "Unable to delete DDM discovery" and keeping the object when that
    fails), then frees it. */
aud_error ddm_client_url_discovery_delete (ddm_client_url_discovery* url);
