#pragma once
// Records carried in domain messages: devices with their information and DNS-SD
// services, the device bodies of look-up answers, the device query bodies, and the
// records of types 0x2003, 0x2011 and 0x2013.
//
// Readers check the record type and minimum size and resolve every heap offset through
// the container's checked access (INVALIDDATA when one does not resolve). Decoded texts
// are copied; TXT data and service type names point into the packet, which must outlive
// the decoded record.
#include "dante/library/dapi/dapi_msg.h"

constexpr size_t DAPI_DEVICE_TEXT_SIZE = 32;
constexpr size_t DAPI_DEVICE_IDENTITY_SIZE = 16;

/** Presence bits of the known services. */
constexpr uint32_t DAPI_SERVICE_ARC = 1;
constexpr uint32_t DAPI_SERVICE_CMC = 2;
constexpr uint32_t DAPI_SERVICE_ZIZ = 4;

struct dapi_device_service
{
    const char* type;
    const uint8_t* txt;
    uint16_t txt_length;
    uint16_t port;
};

struct dapi_device_info
{
    char name[DAPI_DEVICE_TEXT_SIZE];
    uint16_t info_flags;
    char text[DAPI_DEVICE_TEXT_SIZE];
    uint8_t value1[8];
    uint8_t value2[8];
    uint32_t domain_node;
    uint16_t domain_port;
    uint8_t small;               // 255 when announced above 2
    uint32_t value32a;
    uint32_t value32b;
    uint32_t services;           // presence bits
    dapi_device_service arc, cmc, ziz;
};

/** The second part of a device answer. */
struct dapi_device_body
{
    uint16_t value16;            // the first part's value
    uint8_t identity[DAPI_DEVICE_IDENTITY_SIZE];
    uint32_t value;
    uint16_t flags;              // bit 0 final answer, bit 1 device record, bit 2 light record
    uint16_t record_offset;
};

struct dapi_device_light
{
    uint16_t flags;
    const char* first;           // flag 1
    const char* second;          // flag 2
};

struct dapi_record_2003
{
    uint16_t value16;
    uint16_t a;
    const char* a_item;
    uint16_t b;
    const char* b_item;
};

struct dapi_record_2011
{
    uint16_t value16;
    uint16_t words[3];
    const char* item;            // the fourth word, resolved (null for offset 0)
    uint8_t address[16];
    uint16_t pair[2];
    uint8_t bytes[8];
    uint32_t raw;                // kept as received (network order)
    uint32_t flags;
    uint8_t first;               // flag 1
    uint8_t second;              // flag 2
};

aud_error dapi_device_body_read (const dapi_msg* message, uint16_t type, dapi_device_body* body);
/** Decodes the device record at `offset` (name required; information with flag 1,
    services with flag 2). */
aud_error dapi_device_record_read (const dapi_msg* message, uint16_t offset, dapi_device_info* device);
aud_error dapi_service_record_read (const dapi_msg* message, uint16_t offset, dapi_device_service* service);
aud_error dapi_device_light_read (const dapi_msg* message, uint16_t offset, dapi_device_light* light);
aud_error dapi_record_2003_read (const dapi_msg* message, dapi_record_2003* record);
aud_error dapi_record_2011_read (const dapi_msg* message, dapi_record_2011* record);

/** Device query bodies written as the second part. The 32-byte body: identity, value,
    and optionally a name (shorter than 32 characters), an 8-byte value and a 16-bit one. */
aud_error dapi_msg_write_device_query (dapi_msg_out* message, const uint8_t* identity, uint32_t value,
                                       const char* name, const uint8_t* value8, const uint16_t* value16);
/** The 28-byte body; `flag0` only with value 1 (INVALIDPARAMETER otherwise). */
aud_error dapi_msg_write_device_query_short (dapi_msg_out* message, const uint8_t* identity, uint32_t value, bool flag0);
aud_error dapi_msg_write_value32 (dapi_msg_out* message, uint32_t value);
