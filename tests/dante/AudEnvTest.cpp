/*
 * Checks the lifetime rules of the two kinds of environment. A private one belongs to its creator
 * and ends with aud_env_delete_private; the shared one is counted, and the platform runs from the
 * first acquire until the last release. Flags tell which parts, such as logger and event loop, an
 * environment has. The closing checks cover a few platform queries that need no environment.
 */
#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_platform.h"

#include <gtest/gtest.h>

#include <string>

TEST (AudEnvTest, PrivateEnvironmentIsOnlyFreedByItsOwnDelete)
{
    aud_env* env = nullptr;
    EXPECT_EQ (aud_env_new_private (6, nullptr), AUD_ERR_INVALIDPARAMETER);
    ASSERT_EQ (aud_env_new_private (AUD_ENV_HAS_LOGGER | AUD_ENV_HAS_EVENT_LOOP, &env), AUD_SUCCESS);
    // Creation adds the PRIVATE and NO_RELEASE flags to the two the caller asked for.
    EXPECT_EQ (env->flags, AUD_ENV_PRIVATE | AUD_ENV_HAS_LOGGER | AUD_ENV_HAS_EVENT_LOOP | AUD_ENV_NO_RELEASE);
    EXPECT_EQ (env->refcount, 1u);
    ASSERT_NE (aud_env_get_logger (env), nullptr);
    ASSERT_NE (aud_env_get_event_loop (env), nullptr);

    testing::internal::CaptureStderr();
    // The refused release still returns AUD_SUCCESS; the message on stderr is the sign that
    // nothing was released.
    EXPECT_EQ (aud_env_release (env), AUD_SUCCESS);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "Error: This env cannot be cleaned up using aud_env_release!\n");
    EXPECT_NE (aud_env_get_logger (env), nullptr);   // left intact
    // A loop is already set, so setting one is refused, even the same one.
    EXPECT_EQ (aud_env_set_event_loop (env, aud_env_get_event_loop (env)), AUD_ERR_INVALIDSTATE);

    aud_env_set_registry (env, reinterpret_cast<dapi_registry*> (env));
    EXPECT_EQ (aud_env_get_registry (env), reinterpret_cast<dapi_registry*> (env));
    EXPECT_EQ (aud_env_delete_private (env), AUD_SUCCESS);

    ASSERT_EQ (aud_env_new_private (0, &env), AUD_SUCCESS);
    EXPECT_EQ (aud_env_get_logger (env), nullptr);
    EXPECT_EQ (aud_env_get_event_loop (env), nullptr);
    aud_event_loop* loop = nullptr;
    ASSERT_EQ (aud_event_loop_new (&loop), AUD_SUCCESS);
    EXPECT_EQ (aud_env_set_event_loop (env, loop), AUD_SUCCESS);   // owned by the environment from here
    EXPECT_EQ (aud_env_delete_private (env), AUD_SUCCESS);
}

TEST (AudEnvTest, SharedEnvironmentRunsThePlatformWhileReferenced)
{
    aud_env* first = nullptr;
    aud_env* second = nullptr;
    EXPECT_EQ (aud_env_acquire_shared (nullptr), AUD_ERR_INVALIDPARAMETER);
    ASSERT_EQ (aud_env_acquire_shared (&first), AUD_SUCCESS);
    ASSERT_EQ (aud_env_acquire_shared (&second), AUD_SUCCESS);
    EXPECT_EQ (first, second);
    EXPECT_EQ (first->refcount, 2u);
    EXPECT_NE (aud_env_get_logger (first), nullptr);
    // The shared environment has a logger but no event loop.
    EXPECT_EQ (first->flags, AUD_ENV_HAS_LOGGER);
    EXPECT_TRUE (aud_platform_is_running());
    EXPECT_TRUE (aud_platform_recvmsg_ready());

    EXPECT_EQ (aud_env_release (first), AUD_SUCCESS);
    EXPECT_TRUE (aud_platform_is_running());
    EXPECT_NE (aud_env_get_logger (second), nullptr);

    EXPECT_EQ (aud_env_release (second), AUD_SUCCESS);
    EXPECT_FALSE (aud_platform_is_running());
    // The object itself can still be read after the last release; its logger is gone and its flags
    // are cleared.
    EXPECT_EQ (aud_env_get_logger (second), nullptr);
    EXPECT_EQ (second->flags, 0u);
    EXPECT_EQ (aud_env_release (second), AUD_ERR_INVALIDSTATE);   // no reference left to drop

    EXPECT_EQ (aud_power_state_get(), AUD_POWER_STATE_AWAKE);
    uint32_t pid = 0;
    EXPECT_EQ (aud_get_process_id (&pid), AUD_SUCCESS);
    EXPECT_NE (pid, 0u);
    uint32_t major = 0, minor = 0;
    EXPECT_EQ (aud_os_version (&major, &minor), AUD_SUCCESS);
    EXPECT_GE (major, 3u);
}
