#pragma once

// The managed part of the ConMon client: inside a managed Dante domain it registers,
// subscribes and sends control messages through the domain manager, over the message
// channel of the client's domain client. Nothing in this system logs in to a domain
// manager, so in the application the part stays idle; it is complete and reached in
// tests through the domain handler's state.
//
// Control messages go to devices by their domain address, found with a look-up by name
// in the part's own device subscription service (db_domain_lookup.h). A message to a
// device not yet found waits in a queue with a deadline (now plus the caller's time-out,
// 2 s when it is 0) and leaves when the look-up resolves; one whose deadline passes
// completes with NOTFOUND. Messages to one device share its look-up. A deferred pass
// (scheduled by look-up updates and by the two timers) sends what can go and completes
// what timed out; the domain query repeats every 2 s until it is answered.
//
// Domain messages (all records of dapi_msg.h; requests carry the request's sequence
// number as their first part, responses the answered sequence number and a status):
//   0x2002 sent      second part: a 12-byte sub-header (16-bit total length of the
//                    ConMon message, 16-bit channel type, 8 zero bytes), then the
//                    ConMon head and body;
//   0x2003/0x2007    received: second part channel type, offset of the sender's name,
//                    length and offset of the ConMon message; a request whose first
//                    part's second word has bit 0 set asks for an answer;
//   0x2010 sent      register flag, channel type, index, metering port, the domain
//                    identifier, the vendor-broadcast group (network order, or 0);
//   0x2011 sent      channel type, subscribe flag, metering port, offset of the name,
//                    the domain identifier, the PC's address on the manager connection;
//   0x2011 answer / 0x2013 request: the subscription record (dapi_record_2011): channel
//                    type, status, value, the name, the domain identifier, the sender's
//                    process id and port, its device id, its address;
//   0x2012 sent      the 16-byte domain identifier;
//   0x2009..0x200B   the device subscription service's.
// A domain message that cannot be parsed changes nothing. Owned by its client; library
// thread only.

#include "dante/library/aud/aud_timer.h"
#include "dante/library/conmon/conmon_client.h"
#include "dante/library/dapi/dapi_msg.h"

struct db_domain_lookup_client;
struct dapi_msg_handler;

constexpr uint16_t CONMON_DOMAIN_CONTROL      = 0x2002;
constexpr uint16_t CONMON_DOMAIN_MESSAGE      = 0x2003;
constexpr uint16_t CONMON_DOMAIN_MESSAGE_ALT  = 0x2007;
constexpr uint16_t CONMON_DOMAIN_REGISTER     = 0x2010;
constexpr uint16_t CONMON_DOMAIN_SUBSCRIBE    = 0x2011;
constexpr uint16_t CONMON_DOMAIN_QUERY        = 0x2012;
constexpr uint16_t CONMON_DOMAIN_SUBSCRIPTION = 0x2013;

/** The look-up of one target device. */
struct conmon_managed_lookup
{
    conmon_managed_lookup* next;
    char name[CONMON_LOCAL_NAME_SIZE];
    uint32_t subscription;      // its id in the service, 0 when none
    bool waiting;               // no answer yet
    uint32_t node;              // the device's domain address; 0: not resolved
    uint16_t port;
};

/** A control message waiting for its look-up. */
struct conmon_managed_queued
{
    conmon_managed_queued* next;
    conmon_managed_lookup* lookup;
    conmon_client_request* request;
    aud_time deadline;
    size_t length;              // head and body
    uint8_t message[CONMON_MESSAGE_HEAD_SIZE + CONMON_MAX_BODY_MANAGED];
};

struct conmon_client_managed
{
    aud_env* env;
    conmon_client* client;
    dapi_msg_handler* channel;          // the domain client's; null without one
    db_domain_lookup_client* service;
    conmon_managed_lookup* lookups;
    conmon_managed_queued* queue;
    aud_timer* lookup_timer;
    aud_timer* query_timer;
    uint32_t deferred;                  // scheduled deferred pass, 0 when none
    uint16_t pending_query;             // sequence number of the unanswered domain query
    uint16_t next_request;
    uint16_t next_head;
};

aud_error conmon_client_managed_new (conmon_client* client, conmon_client_managed** part);
void conmon_client_managed_delete (conmon_client_managed* part);
/** Sends the domain query and repeats it every 2 s until it is answered (only while the
    client is in a managed domain). */
void conmon_client_managed_start (conmon_client_managed* part);
/** Completes every queued message with NOTFOUND, forgets every look-up, ends the
    service's subscriptions and stops the timers and the deferred pass. */
void conmon_client_managed_stop (conmon_client_managed* part);
/** Subscribes again for every look-up without a subscription (true), or cancels every
    look-up's subscription (false), which drops it and completes its messages with
    NOTFOUND. */
void conmon_client_managed_resume_lookups (conmon_client_managed* part, bool resume);
aud_error conmon_client_managed_register_monitoring_messages (conmon_client_managed* part, conmon_client_response_fn callback,
                                                              conmon_client_request** handle, conmon_channel_type type,
                                                              int index, uint16_t metering_port, bool register_flag);
aud_error conmon_client_managed_subscribe (conmon_client_managed* part, conmon_client_response_fn callback,
                                           conmon_client_request** handle, conmon_channel_type type, const char* name,
                                           uint16_t metering_port, bool subscribe_flag);
aud_error conmon_client_managed_send_control_message (conmon_client_managed* part, conmon_client_response_fn callback,
                                                      conmon_client_request** handle, const char* name, uint16_t word,
                                                      const uint8_t* vendor_id, const uint8_t* body, size_t body_size,
                                                      const aud_time* timeout);
/** One message of the domain client's channel. */
void conmon_client_managed_on_message (conmon_client_managed* part, const dapi_msg_addresses* addresses,
                                       const dapi_msg* message);
/** The deferred pass (tests call it directly when no event loop runs). */
void conmon_client_managed_process (conmon_client_managed* part);
