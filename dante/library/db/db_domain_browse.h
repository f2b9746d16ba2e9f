#pragma once

// The browse handle's domain browsers: inside a managed domain the domain manager, not
// DNS-SD or SAP, tells the handle which devices and which sessions exist. Each browser
// holds one subscription (to every device, or to every session) on a subscription
// service (db_domain_lookup.h) and writes what the updates say into the browse network,
// on network 0.
//
// States: 0 idle, 1 started and waiting for the domain to be managed, 2 subscribed. A
// device update with a media, ConMon or via part updates that kind of the device (an
// empty or missing part clears it; the TXT records are read as the ad-hoc browser reads
// them, port 0 accepted); a removed device clears every kind. A session update stores
// the session's SDP under key 1; an empty SDP removes it. The network-changed callback
// follows every update that changed something. Library thread only.

#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/db/db_domain_lookup.h"
#include "dante/library/db/db_network.h"

#include <cstdint>

constexpr int DB_DOMAIN_BROWSE_IDLE       = 0;
constexpr int DB_DOMAIN_BROWSE_WAITING    = 1;
constexpr int DB_DOMAIN_BROWSE_SUBSCRIBED = 2;

struct db_domain_browse
{
    aud_env* env;
    db_network* network;
    db_domain_lookup_client* service;   // not owned
    int state;
    uint32_t subscription;
    uint8_t identity[16];
    uint16_t networks;
    bool has_filter;
    uint32_t filter[2];
};

/** A browser of the service's kind over the network. INVALIDPARAMETER, NOMEMORY. */
aud_error db_domain_browse_new (aud_env* env, db_network* network, db_domain_lookup_client* service,
                                db_domain_browse** browser);
/** Stops (unsubscribing) and frees. */
void db_domain_browse_delete (db_domain_browse* browser);
/** Interface indexes the device subscription is limited to (null: none). */
void db_domain_browse_set_interface_filter (db_domain_browse* browser, const uint32_t* indexes);
/** Starts for the domain `identity` with the configuration's network count; subscribes
    at once when `managed`. The subscription's error is returned (the browser waits). */
aud_error db_domain_browse_start (db_domain_browse* browser, const uint8_t* identity, const db_browse_config* config,
                                  bool managed);
/** The domain mode changed: subscribes when managed, drops the subscription (and the
    devices or sessions) otherwise. Idle browsers ignore it. */
aud_error db_domain_browse_set_managed (db_domain_browse* browser, bool managed);
/** Unsubscribes and clears what the browser added; idle afterwards. */
void db_domain_browse_stop (db_domain_browse* browser);

/** What an update of a device does to the network (`changed` set when anything
    changed). */
aud_error db_domain_browse_device_updated (db_domain_browse* browser, const dapi_device_info* device, bool removed,
                                           bool* changed);
/** What an update of a session does to the network. */
aud_error db_domain_sdp_browse_sdp_updated (db_domain_browse* browser, const char* session, const char* sdp,
                                            bool* changed);
