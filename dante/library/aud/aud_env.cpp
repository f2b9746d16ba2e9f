/*
 * Makes and frees environments of two kinds. A private one is a heap block with an optional logger
 * and event loop, deleted by its owner. The shared one is a static object: sharedLock guards its
 * reference count, the first acquisition gives it a logger and the last release takes that logger
 * away. The getters and setters take no lock, so a caller must keep the environment alive while
 * using it.
 */
#include "dante/library/aud/aud_env.h"

#include "dante/library/aud/aud_platform.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{
    aud_env sharedEnv {};
    std::mutex sharedLock;

    // The loop goes before the logger: deleting a loop calls the deferred callbacks still waiting
    // in it, and the logger still exists while they run. A part that was not made is null and is
    // skipped.
    void deleteParts (aud_env* env)
    {
        if (env->loop != nullptr)
            aud_event_loop_delete (env->loop);
        env->loop = nullptr;
        if (env->logger != nullptr)
            aud_log_delete (env->logger);
        env->logger = nullptr;
    }
}

aud_error aud_env_new_private (uint32_t flags, aud_env** env)
{
    if (env == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* created = static_cast<aud_env*> (std::calloc (1, sizeof (aud_env)));
    if (created == nullptr)
        return AUD_ERR_NOMEMORY;
    // NO_RELEASE makes aud_env_release refuse this block. Each HAS flag is added only once its
    // part exists, so a request of 2 | 4 ends with flags 1 + 8 + 2 + 4 = 15.
    created->flags = AUD_ENV_PRIVATE | AUD_ENV_NO_RELEASE;
    created->refcount = 1;

    if ((flags & AUD_ENV_HAS_LOGGER) != 0)
    {
        if (aud_log_new (&created->logger) != AUD_SUCCESS)
        {
            std::free (created);
            return AUD_ERR_NOMEMORY;
        }
        created->flags |= AUD_ENV_HAS_LOGGER;
    }
    if ((flags & AUD_ENV_HAS_EVENT_LOOP) != 0)
    {
        if (aud_event_loop_new (&created->loop) != AUD_SUCCESS)
        {
            deleteParts (created);
            std::free (created);
            return AUD_ERR_NOMEMORY;
        }
        created->flags |= AUD_ENV_HAS_EVENT_LOOP;
    }
    *env = created;
    return AUD_SUCCESS;
}

aud_error aud_env_delete_private (aud_env* env)
{
    if (env == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Keeps the shared environment out: it is a static object that must not reach free, and
    // nothing here gives it the PRIVATE flag.
    if ((env->flags & AUD_ENV_PRIVATE) == 0)
        return AUD_ERR_INVALIDPARAMETER;
    deleteParts (env);
    std::free (env);
    return AUD_SUCCESS;
}

aud_error aud_env_acquire_shared (aud_env** holder)
{
    if (holder == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Held through the whole first-time setup, so a second thread cannot get the environment
    // before its logger is made.
    std::lock_guard<std::mutex> guard (sharedLock);
    if (sharedEnv.refcount == 0)
    {
        // The platform's answer does not stop the acquisition: sockets report their
        // own failures later.
        aud_platform_init();
        if (aud_log_new (&sharedEnv.logger) != AUD_SUCCESS)
        {
            // The count is still 0 here, so the next acquisition runs the setup again.
            sharedEnv.logger = nullptr;
            return AUD_ERR_NOMEMORY;
        }
        sharedEnv.flags |= AUD_ENV_HAS_LOGGER;
    }
    ++sharedEnv.refcount;
    *holder = &sharedEnv;
    return AUD_SUCCESS;
}

aud_error aud_env_release (aud_env* env)
{
    if (env == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if ((env->flags & AUD_ENV_NO_RELEASE) != 0)
    {
        std::fputs ("Error: This env cannot be cleaned up using aud_env_release!\n", stderr);
        std::fflush (stderr);
        return AUD_SUCCESS;
    }

    if (env != &sharedEnv)
    {
        if ((env->flags & AUD_ENV_PRIVATE) == 0)
            return AUD_ERR_INVALIDPARAMETER;
        if (env->user_data != nullptr && env->user_cleanup != nullptr)
            env->user_cleanup (env->user_data);
        env->user_data = nullptr;
        env->user_cleanup = nullptr;
        deleteParts (env);
        env->flags = 0;
        env->refcount = 0;
        std::free (env);
        return AUD_SUCCESS;
    }

    std::lock_guard<std::mutex> guard (sharedLock);
    // Without this check, one release too many would wrap the unsigned count from 0 to 0xFFFFFFFF.
    if (sharedEnv.refcount == 0)
        return AUD_ERR_INVALIDSTATE;
    if (--sharedEnv.refcount == 0)
    {
        // Undoes the first acquisition in reverse order, the logger before the platform. With two
        // holders, the first release only takes the count from 2 to 1.
        aud_log_delete (sharedEnv.logger);
        sharedEnv.logger = nullptr;
        sharedEnv.flags &= ~AUD_ENV_HAS_LOGGER;
        aud_platform_shutdown();
    }
    return AUD_SUCCESS;
}

aud_error aud_env_set_user_data (aud_env* env, void* user_data, aud_env_cleanup cleanup)
{
    if (env == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    env->user_data = user_data;
    env->user_cleanup = cleanup;
    return AUD_SUCCESS;
}

aud_log_t* aud_env_get_logger (const aud_env* env)
{
    return env != nullptr ? env->logger : nullptr;
}

aud_event_loop* aud_env_get_event_loop (const aud_env* env)
{
    return env != nullptr ? env->loop : nullptr;
}

aud_error aud_env_set_event_loop (aud_env* env, aud_event_loop* loop)
{
    if (env == nullptr || loop == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Overwriting the pointer would lose the loop that deleteParts has to delete.
    if (env->loop != nullptr)
        return AUD_ERR_INVALIDSTATE;
    env->loop = loop;
    env->flags |= AUD_ENV_HAS_EVENT_LOOP;
    return AUD_SUCCESS;
}

void aud_env_set_registry (aud_env* env, dapi_registry* registry)
{
    // Only the pointer is stored; deleteParts does not touch the registry, so it stays with its
    // owner.
    if (env != nullptr)
        env->registry = registry;
}

dapi_registry* aud_env_get_registry (const aud_env* env)
{
    return env != nullptr ? env->registry : nullptr;
}
