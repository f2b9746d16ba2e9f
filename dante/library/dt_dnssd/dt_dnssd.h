#pragma once

// The library's own layer over the DNS-SD service (dt_dns_service.h):
//
// - handlers that tie an operation's socket into the event loop, with completion
//   callbacks kept in chunks of 32 for operations of a shared connection;
// - TXT-record iteration and the parsers of the routing ("_netaudio-arc"), control and
//   monitoring ("_netaudio-cmc") and Ziz TXT records;
// - hosts and their IPv4 addresses per interface, reference counted, with listeners
//   and releases deferred while a host's own notification runs;
// - the reply of a single host-address query.
//
// TXT data comes from the network: every entry is read within the record (an entry
// running past it ends the iteration) and every value within its entry. A key that is
// missing or does not parse leaves its presence flag clear; callers test the flags.
//
// Library thread only: reply callbacks run inside `dt_dnssd_process_result`.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_socket.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/dt_dnssd/dt_dns_service.h"

#include <cstddef>
#include <cstdint>

struct aud_event_loop;

// ----------------------------------------------------------------------------------
// Context and handlers

constexpr unsigned DT_DNSSD_CHUNK_SIZE = 32;
/** Results of the completion-callback registry. */
constexpr int DT_DNSSD_NO_MEMORY = -255;
constexpr int DT_DNSSD_NOT_REGISTERED = -246;

struct dt_dnssd_handler;
struct dt_dnssd_host;
using dt_dnssd_completion = void (*) (dt_dnssd_handler* handler, void* context);

struct dt_dnssd_node
{
    dt_dnssd_completion callback;
    void* context;
    dt_dnssd_handler* handler;
};

struct dt_dnssd_chunk
{
    unsigned count;
    dt_dnssd_node nodes[DT_DNSSD_CHUNK_SIZE];
    dt_dnssd_chunk* next;
};

struct dt_dnssd_context
{
    aud_event_loop* loop;
    aud_log_t* log;
    dt_dnssd_chunk* chains[2];          // completion callbacks of shared operations
    dt_dnssd_host* hosts;               // the hosts being followed
};

struct dt_dnssd_handler
{
    dt_dnssd_context* context;
    dt_dns_ref ref;
    aud_socket socket;                  // -1 on a shared connection or when none
    bool shared;
    dt_dnssd_completion callback;       // for a handler of its own
    void* callback_context;
};

dt_dnssd_context* dt_dnssd_context_new (aud_event_loop* loop, aud_log_t* log);
/** Frees the chunks; hosts still followed are released. */
void dt_dnssd_context_delete (dt_dnssd_context* context);

/** Processes one reply of the reference (its callback runs now). */
dt_dns_error dt_dnssd_process_result (dt_dns_ref ref);
/** Stops watching the handler's socket. Success at once on a shared connection,
    INVALIDSTATE without a context; a failure is logged. */
aud_error dt_dnssd_remove_handler (dt_dnssd_handler* handler);
/** Registers a completion callback: on a shared connection one entry (once per callback
    and context, chunks of 32), else the handler's own. 0 or DT_DNSSD_NO_MEMORY. */
int dt_dnssd_register_completion (dt_dnssd_handler* handler, dt_dnssd_completion callback, void* context);
/** Clears the matching entry (DT_DNSSD_NOT_REGISTERED when none); with a null callback
    and context every entry of the handler. */
int dt_dnssd_unregister_completion (dt_dnssd_handler* handler, dt_dnssd_completion callback, void* context);
/** Runs the completion callbacks registered for the handler. */
void dt_dnssd_run_completions (dt_dnssd_handler* handler);
/** Unregisters the handler's callbacks, stops watching its socket, ends its reference
    and clears it. */
void dt_dnssd_handler_reset (dt_dnssd_handler* handler);
/** A cleared handler of the context (socket -1), owned by the caller; null on failure. */
dt_dnssd_handler* dt_dnssd_handler_new (dt_dnssd_context* context);
/** Resets and frees a handler made by `dt_dnssd_handler_new`; a null handler is logged. */
void dt_dnssd_stop_processing (dt_dnssd_handler* handler);

// ----------------------------------------------------------------------------------
// TXT records

constexpr int DT_DNSSD_TXT_OVERRUN = -3;
constexpr size_t DT_DNSSD_TXT_TEXT_SIZE = 255;   // up to 254 characters

struct dt_dnssd_txt_iterator
{
    const uint8_t* at;
    size_t left;
};

struct dt_dnssd_txt_entry
{
    char text[256];                     // the key, then (when present) '=' and the value
    size_t key_length;
    bool has_value;
};

void dt_dnssd_txt_begin (dt_dnssd_txt_iterator* iterator, const uint8_t* txt, size_t length);
/** The next entry's length; 0 at the end or at an empty entry; -3 when it runs past the
    record. */
int dt_dnssd_txt_next (dt_dnssd_txt_iterator* iterator, dt_dnssd_txt_entry* entry);
/** The value after '=', null when the entry has none. */
const char* dt_dnssd_txt_value (const dt_dnssd_txt_entry* entry, size_t* length);

struct dt_dnssd_arc_txt
{
    uint32_t flags;
    aud_version arcp_vers, arcp_min, router_vers;
    char router_info[DT_DNSSD_TXT_TEXT_SIZE];
    uint8_t mf[8], model[8];
    char router_debug[DT_DNSSD_TXT_TEXT_SIZE];
};
constexpr uint32_t DT_DNSSD_ARC_ARCP_VERS    = 0x1;
constexpr uint32_t DT_DNSSD_ARC_ARCP_MIN     = 0x2;
constexpr uint32_t DT_DNSSD_ARC_ROUTER_VERS  = 0x4;
constexpr uint32_t DT_DNSSD_ARC_ROUTER_INFO  = 0x8;
constexpr uint32_t DT_DNSSD_ARC_MF           = 0x10;
constexpr uint32_t DT_DNSSD_ARC_MODEL        = 0x20;
constexpr uint32_t DT_DNSSD_ARC_ROUTER_DEBUG = 0x40;

struct dt_dnssd_cmc_txt
{
    uint32_t flags;
    aud_version cmcp_vers, cmcp_min;
    uint8_t id[8];
    uint16_t process;
    uint8_t vid[8];
    uint32_t vba;                       // network order
    uint8_t mf[8], model[8];
    aud_version server_vers;
    uint32_t channels;
};
constexpr uint32_t DT_DNSSD_CMC_CMCP_VERS   = 0x1;
constexpr uint32_t DT_DNSSD_CMC_CMCP_MIN    = 0x2;
constexpr uint32_t DT_DNSSD_CMC_ID          = 0x4;
constexpr uint32_t DT_DNSSD_CMC_PROCESS     = 0x8;
constexpr uint32_t DT_DNSSD_CMC_VID         = 0x10;
constexpr uint32_t DT_DNSSD_CMC_VBA         = 0x20;
constexpr uint32_t DT_DNSSD_CMC_MF          = 0x40;
constexpr uint32_t DT_DNSSD_CMC_MODEL       = 0x80;
constexpr uint32_t DT_DNSSD_CMC_SERVER_VERS = 0x100;
constexpr uint32_t DT_DNSSD_CMC_CHANNELS    = 0x200;

/** Clear the record and fill it from every entry; INVALIDPARAMETER for null. */
aud_error dt_dnssd_parse_arc_txt (dt_dnssd_arc_txt* record, const uint8_t* txt, size_t length);
aud_error dt_dnssd_parse_cmc_txt (dt_dnssd_cmc_txt* record, const uint8_t* txt, size_t length);

struct dt_dnssd_instance_id
{
    uint8_t id[8];
    uint32_t process;
};

/** Reads "id" (16 hexadecimal digits), "process", "vers_min" and "vers_curr"; each
    failure is logged on `log` and gives INVALIDDATA. */
aud_error parse_ziz_txt_record (aud_log_t* log, const char* device_name, const uint8_t* txt, size_t length,
                                dt_dnssd_instance_id* instance, aud_version* minimum, aud_version* current);

// ----------------------------------------------------------------------------------
// Hosts and their addresses

/** Host change flags and address listener events. */
constexpr uint32_t DT_DNSSD_HOST_ADDRESS_REMOVED = 1;
constexpr uint32_t DT_DNSSD_HOST_ADDRESS_ADDED   = 2;
constexpr int DT_DNSSD_ADDR_EVENT_ADDED   = 1;
constexpr int DT_DNSSD_ADDR_EVENT_REMOVED = 2;

struct dt_dnssd_host_addr;
using dt_dnssd_addr_listener = void (*) (dt_dnssd_host_addr* address, int event, void* context);
using dt_dnssd_host_callback = void (*) (dt_dnssd_host* host, uint32_t changes, void* context);

struct dt_dnssd_listener
{
    dt_dnssd_addr_listener callback;
    void* context;
    dt_dnssd_listener* next;
};

struct dt_dnssd_host_addr
{
    dt_dnssd_host_addr* next;
    uint32_t references;
    dt_dnssd_host* host;
    uint32_t interfaces;                // bit i: seen on interface i
    uint32_t interface_count;
    aud_address address;                // port 0
    dt_dnssd_listener* listeners;
    bool in_callback;
};

struct dt_dnssd_host
{
    dt_dnssd_context* context;
    char name[DT_DNS_MAX_NAME];
    uint32_t references;
    uint32_t flags;                     // bit 0 notifying, bit 1 released while notifying
    dt_dnssd_handler query;
    dt_dnssd_host_addr* addresses;
    dt_dnssd_listener* listeners;
    dt_dnssd_host* next;
    dt_dnssd_host_callback callback;    // the pending notification
    void* callback_context;
    uint32_t changes;
};

/** A host followed by name (reference 1) on the context's list; its long-lived address
    query starts at once. Null on failure. */
dt_dnssd_host* dt_dnssd_host_new (dt_dnssd_context* context, const char* name, dt_dnssd_host_callback callback,
                                  void* callback_context);
void dt_dnssd_host_retain (dt_dnssd_host* host);
void dt_dnssd_host_release (dt_dnssd_host* host);
/** Adds a listener of the host's address events. */
bool dt_dnssd_host_add_listener (dt_dnssd_host* host, dt_dnssd_addr_listener callback, void* context);
bool dt_dnssd_host_addr_add_listener (dt_dnssd_host_addr* address, dt_dnssd_addr_listener callback, void* context);
/** The record of an IPv4 address (network order), or null. */
dt_dnssd_host_addr* dt_dnssd_host_find_addr (const dt_dnssd_host* host, uint32_t address);
void dt_dnssd_host_addr_retain (dt_dnssd_host_addr* address, uint32_t interface_index);
void dt_dnssd_host_addr_release (dt_dnssd_host_addr* address);
/** The reply of a host's A-record query (context: the host). */
void host_addr_callback (dt_dns_ref ref, uint32_t flags, uint32_t interface_index, dt_dns_error error,
                         const char* fullname, uint16_t rrtype, uint16_t rrclass, uint16_t rdlength, const void* rdata,
                         uint32_t ttl, void* context);
/** Delivers the host's pending notification (completion callback of its query). */
void notify_done_cb (dt_dnssd_handler* handler, void* context);

// ----------------------------------------------------------------------------------
// A single host-address query

constexpr int DT_DNSSD_QUERY_PENDING = 1;
constexpr int DT_DNSSD_QUERY_DONE    = 2;
constexpr int DT_DNSSD_QUERY_FAILED  = 3;

struct dt_dnssd_ghbn_query
{
    aud_log_t* log;
    int state;
    dt_dns_error error;
    uint16_t expected;                  // bytes the answer must have
    uint8_t data[16];
};

void ghbn_query_reply (dt_dns_ref ref, uint32_t flags, uint32_t interface_index, dt_dns_error error,
                       const char* fullname, uint16_t rrtype, uint16_t rrclass, uint16_t rdlength, const void* rdata,
                       uint32_t ttl, void* context);
