#pragma once

// The lowest layer of a library environment: the platform start-up, an optional logger
// and an optional event loop.
//
// There is one process-wide shared environment, reference-counted: the first
// acquisition starts the platform and makes its logger, the last release deletes the
// logger and shuts the platform down. Each library environment also owns a private one
// (made by `aud_env_new_private`, freed only by `aud_env_delete_private`).

#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"

#include <cstdint>

struct dapi_registry;

/** Flags of an environment. */
constexpr uint32_t AUD_ENV_PRIVATE        = 1;
constexpr uint32_t AUD_ENV_HAS_LOGGER     = 2;
constexpr uint32_t AUD_ENV_HAS_EVENT_LOOP = 4;
constexpr uint32_t AUD_ENV_NO_RELEASE     = 8;

using aud_env_cleanup = void (*) (void* user_data);

struct aud_env
{
    void* user_data;
    aud_env_cleanup user_cleanup;
    aud_log_t* logger;
    aud_event_loop* loop;
    uint32_t refcount;
    uint32_t flags;
    dapi_registry* registry;   // the domain-client registry of the owning library environment
};

/** A private environment; `flags` 2 asks for a logger, 4 for an event loop (the library
    environment asks for both). NOMEMORY when any part cannot be made. */
aud_error aud_env_new_private (uint32_t flags, aud_env** env);

/** Deletes a private environment with its logger and event loop. */
aud_error aud_env_delete_private (aud_env* env);

/** Takes a reference on the shared environment (starting the platform and making its
    logger on the first one) and stores it in `holder`. */
aud_error aud_env_acquire_shared (aud_env** holder);

/** For an environment that must not be released this way, prints "Error: This env
    cannot be cleaned up using aud_env_release!" to standard error and does nothing else;
    frees a private one; drops a reference on the shared one (the last shuts the platform
    down). */
aud_error aud_env_release (aud_env* env);

aud_error aud_env_set_user_data (aud_env* env, void* user_data, aud_env_cleanup cleanup);

aud_log_t* aud_env_get_logger (const aud_env* env);
aud_event_loop* aud_env_get_event_loop (const aud_env* env);

/** Hands the environment an event loop it owns from then on (INVALIDSTATE when it has
    one). */
aud_error aud_env_set_event_loop (aud_env* env, aud_event_loop* loop);

void aud_env_set_registry (aud_env* env, dapi_registry* registry);
dapi_registry* aud_env_get_registry (const aud_env* env);
