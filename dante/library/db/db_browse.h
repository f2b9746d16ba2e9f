#pragma once

// The browse handle: owns the browse network and the browsers that fill it. Outside a
// managed domain (and in one whose flags ask for it) these are the ad-hoc browser
// (DNS-SD on the local networks, db_adhoc_browse.h) and the SAP browser (session
// announcements, db_sap_browse.h).
//
// Inside a managed domain (and as its flags ask) the domain device browser and the
// domain session browser (db_domain_browse.h) take the devices and sessions from the
// domain manager instead, over the registration's message channel; they subscribe while
// the domain mode is managed and drop their subscriptions while it is not.
//
// The handle registers with the environment's domain-client registry and configures
// itself for the domain the registry reports when it starts; when the domain, its
// state word or its value changes it stops its browsers, configures again and
// restarts. Without a domain (identifier all 0xFF) ad-hoc and SAP browsing run.
//
// Callbacks receive the handle (its context pointer is set with
// `db_browse_set_context`) and run on the thread that drives the environment's
// runtime; they must not stop or delete the handle. Library thread only.

#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/library/db/db_network.h"

#include <cstddef>
#include <cstdint>

struct dapi_env;
struct dapi_client;
struct db_adhoc_browse;
struct db_sap_browse;
struct db_domain_browse;
struct db_domain_lookup_client;
struct db_browse;

constexpr size_t DB_DOMAIN_ID_SIZE = 16;

/** Domain flags: which browsers run in the configured domain. */
constexpr uint32_t DB_DOMAIN_FLAG_ADHOC = 1;
constexpr uint32_t DB_DOMAIN_FLAG_DOMAIN_DEVICES = 2;
constexpr uint32_t DB_DOMAIN_FLAG_SAP = 4;
constexpr uint32_t DB_DOMAIN_FLAG_DOMAIN_SESSIONS = 8;

using db_browse_node_changed_fn = void (*) (db_browse* browse, const db_node* node, db_node_change change);
using db_browse_network_changed_fn = void (*) (db_browse* browse);
using db_browse_sockets_changed_fn = void (*) (db_browse* browse);
/** Called with 0 before and 1 after the handle follows a domain change. */
using db_browse_domain_changed_fn = void (*) (db_browse* browse, int phase);

struct db_browse
{
    aud_env* env;
    aud_runtime* runtime;                   // null: the owner watches the sockets
    bool started;
    uint8_t domain_id[DB_DOMAIN_ID_SIZE];
    uint32_t domain_flags;
    bool enabled;
    dapi_client* registration;              // null without a registry
    bool registration_active;
    db_browse_config config;
    bool config_set;
    uint32_t types;
    db_network* network;
    unsigned num_dnssd_types;
    bool domain_left;
    db_adhoc_browse* adhoc;
    db_sap_browse* sap;
    db_domain_lookup_client* device_subscriptions;    // with a registry
    db_domain_lookup_client* session_subscriptions;
    db_domain_browse* domain_devices;
    db_domain_browse* domain_sessions;
    void* context;
    db_browse_node_changed_fn node_changed;
    db_browse_network_changed_fn network_changed;
    db_browse_sockets_changed_fn sockets_changed;
    db_browse_domain_changed_fn domain_changed;
    uint16_t sap_port;                      // DB_SAP_PORT unless a test changes it
    bool sap_join;                          // join `sap_group` (tests may leave it)
    char sap_group[16];
};

/** INVALIDPARAMETER for a null environment or no types; INVALIDDATA unless the
    environment has a platform environment and a registry of support level 1 or 2. */
aud_error db_browse_new (dapi_env* env, uint32_t types, db_browse** out);
/** Stops and frees the handle with its browsers, network and registration. */
void db_browse_delete (db_browse* browse);

/** INVALIDSTATE while started. Copies the configuration (null: the defaults) and
    starts the browsers of the current domain. */
aud_error db_browse_start_config (db_browse* browse, const db_browse_config* config);
/** Clears the network without callbacks and stops every browser. */
aud_error db_browse_stop (db_browse* browse);

/** Stores the domain and makes the browsers its flags ask for (not started). Not
    enabled: no browsers. A failing ad-hoc browser fails the whole; a failing SAP
    browser is logged and left out. */
aud_error db_browse_configure_domain (db_browse* browse, const uint8_t* domain_id, uint32_t flags, bool enabled);

/** Starts again the ad-hoc browses that an error reply ended (a DNS-SD daemon that went
    away and came back); the owner calls it about once a second. `restarted` (when
    given) counts them. Success with nothing to do, or without an ad-hoc browser. */
aud_error db_browse_restart_failed (db_browse* browse, unsigned* restarted);
/** NOTSUPPORTED when the environment's runtime watches the sockets; otherwise adds the
    SAP socket and the ad-hoc browser's sockets to `sets`. */
aud_error db_browse_get_fdset (db_browse* browse, aud_fdsets* sets);

void db_browse_set_context (db_browse* browse, void* context);
void* db_browse_get_context (const db_browse* browse);
void db_browse_set_node_changed_callback (db_browse* browse, db_browse_node_changed_fn callback);
void db_browse_set_network_changed_callback (db_browse* browse, db_browse_network_changed_fn callback);
void db_browse_set_sockets_changed_callback (db_browse* browse, db_browse_sockets_changed_fn callback);
void db_browse_set_domain_changed_callback (db_browse* browse, db_browse_domain_changed_fn callback);

db_network* db_browse_get_network (const db_browse* browse);

/** Where the SAP browser listens, for tests: `port` (0: any free port) and the group it
    joins (null: none). Takes effect when the SAP browser is next opened. */
void db_browse_set_sap_endpoint (db_browse* browse, uint16_t port, const char* group);
/** The port the SAP browser is bound to, 0 when it is not open. */
uint16_t db_browse_get_sap_port (const db_browse* browse);
