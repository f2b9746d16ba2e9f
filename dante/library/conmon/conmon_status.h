#pragma once

// Result mappers of the ConMon client: the status word of a local ConMon response and
// the status and result words of a managed-domain answer, as library error codes.

#include "dante/library/aud/aud_error.h"

#include <cstdint>

aud_error conmon_local_status_to_error (uint16_t status);
aud_error conmon_domain_status_to_error (uint16_t status);
aud_error conmon_domain_result_to_error (uint16_t result);
