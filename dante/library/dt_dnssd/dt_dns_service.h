#pragma once

// The DNS-SD service the Dante library reaches: one small interface of our own with the
// operations the library needs (browse, resolve, record query, reconfirm, process a
// reply, the socket of an operation, end an operation) and three plain helpers (full
// service names and TXT-record look-ups).
//
// Each running operation has a reference (`dt_dns_ref`) with a socket that becomes
// readable when a reply is waiting; processing the reference reads one reply and runs
// the operation's reply callback on the calling thread. Ending the reference (`ref_end`)
// stops the operation and closes its socket; no callback runs afterwards.
//
// The service in use is process-wide: `dt_dns_service_get` answers the one set with
// `dt_dns_service_set`, else the loopback stand-in (dt_dns_loopback.h), which answers
// from services and hosts scripted into it and serves the unit tests. The application
// installs the layer over the Avahi client (dt_dns_avahi.h) at start-up. Library
// thread only, like the rest of the library.

#include <cstddef>
#include <cstdint>

using dt_dns_error = int32_t;
constexpr dt_dns_error DT_DNS_OK                = 0;
constexpr dt_dns_error DT_DNS_ERR_UNKNOWN       = -1;
constexpr dt_dns_error DT_DNS_ERR_NO_SUCH_NAME  = -2;
constexpr dt_dns_error DT_DNS_ERR_BAD_PARAMETER = -3;
constexpr dt_dns_error DT_DNS_ERR_UNSUPPORTED   = -4;
constexpr dt_dns_error DT_DNS_ERR_NO_MEMORY     = -5;
/** The system's DNS-SD service (a daemon) does not answer. */
constexpr dt_dns_error DT_DNS_ERR_NOT_RUNNING   = -6;

/** Reply flags: an answer added (else removed), more answers follow at once. */
constexpr uint32_t DT_DNS_FLAG_ADD       = 0x2;
constexpr uint32_t DT_DNS_FLAG_MORE      = 0x1;
/** Query flags: a long-lived query, forced multicast. */
constexpr uint32_t DT_DNS_FLAG_LONG_LIVED = 0x100;
constexpr uint32_t DT_DNS_FLAG_MULTICAST  = 0x400;

constexpr uint16_t DT_DNS_TYPE_A   = 1;
constexpr uint16_t DT_DNS_TYPE_PTR = 12;
constexpr uint16_t DT_DNS_CLASS_IN = 1;
/** Room for a full service name and its terminator. */
constexpr size_t DT_DNS_MAX_NAME = 1009;

struct dt_dns_op;
using dt_dns_ref = dt_dns_op*;

using dt_dns_browse_reply = void (*) (dt_dns_ref ref, uint32_t flags, uint32_t interface_index, dt_dns_error error,
                                      const char* name, const char* type, const char* domain, void* context);
/** `port` in host order. */
using dt_dns_resolve_reply = void (*) (dt_dns_ref ref, uint32_t flags, uint32_t interface_index, dt_dns_error error,
                                       const char* fullname, const char* host_target, uint16_t port,
                                       uint16_t txt_length, const uint8_t* txt, void* context);
using dt_dns_query_reply = void (*) (dt_dns_ref ref, uint32_t flags, uint32_t interface_index, dt_dns_error error,
                                     const char* fullname, uint16_t rrtype, uint16_t rrclass, uint16_t rdlength,
                                     const void* rdata, uint32_t ttl, void* context);

struct dt_dns_service
{
    void* context;
    dt_dns_error (*browse) (void* context, dt_dns_ref* ref, uint32_t flags, uint32_t interface_index, const char* type,
                            const char* domain, dt_dns_browse_reply reply, void* reply_context);
    dt_dns_error (*resolve) (void* context, dt_dns_ref* ref, uint32_t flags, uint32_t interface_index, const char* name,
                             const char* type, const char* domain, dt_dns_resolve_reply reply, void* reply_context);
    dt_dns_error (*query_record) (void* context, dt_dns_ref* ref, uint32_t flags, uint32_t interface_index,
                                 const char* fullname, uint16_t rrtype, uint16_t rrclass, dt_dns_query_reply reply,
                                 void* reply_context);
    dt_dns_error (*reconfirm_record) (void* context, uint32_t flags, uint32_t interface_index, const char* fullname,
                                      uint16_t rrtype, uint16_t rrclass, uint16_t rdlength, const void* rdata);
    dt_dns_error (*process_result) (void* context, dt_dns_ref ref);
    int (*ref_socket) (void* context, dt_dns_ref ref);
    void (*ref_end) (void* context, dt_dns_ref ref);
};

/** The service in use (never null). */
const dt_dns_service* dt_dns_service_get();
/** Sets the service in use; null goes back to the loopback stand-in. */
void dt_dns_service_set (const dt_dns_service* service);

/** "name.type.domain." with '.' and '\' in the name escaped; DT_DNS_ERR_BAD_PARAMETER
    when a part is missing or the result does not fit in DT_DNS_MAX_NAME bytes. */
dt_dns_error dt_dns_construct_full_name (char* out, const char* name, const char* type, const char* domain);
/** 1 when a TXT record holds the key (with or without a value), else 0. */
int dt_dns_txt_contains_key (uint16_t length, const uint8_t* txt, const char* key);
/** The value of a key and its length; null when the key is missing or has no '='. An
    entry that runs past the record ends the look-up. */
const uint8_t* dt_dns_txt_get_value_ptr (uint16_t length, const uint8_t* txt, const char* key, uint8_t* value_length);
