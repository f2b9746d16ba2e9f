#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/library/dapi/dapi_env.h"

#include "net/VNetTestSupport.h"
#include "support/VDescriptorFillers.h"
#include "support/VSkipUnlessCI.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

TEST (VDanteBrowseProcessorTest, QueuesKeepOrderAndDelayedActionsAreDueInAHundredMilliseconds)
{
    auto clock = std::make_shared<VManualClock> (5000);
    VDanteBrowseProcessor queues;
    queues.VsetClock (clock);
    VDanteProcessDevice a, b;

    queues.VqueueDelayedDeviceAction (&a, VDanteBrowseProcessor::capabilityQuery);
    clock->Vadvance (30);
    queues.VqueueDelayedDeviceAction (&b, VDanteBrowseProcessor::openRoutingDevice);
    const auto delayed = queues.VgetDelayedQueue();
    ASSERT_EQ (delayed.size(), 2u);
    EXPECT_EQ (delayed[0].device, &a);
    EXPECT_EQ (delayed[0].dueTime, 5100);
    EXPECT_EQ (delayed[0].action, 0);
    EXPECT_EQ (delayed[1].dueTime, 5130);
    EXPECT_EQ (delayed[1].action, 1);

    queues.VqueuePing (&a);
    queues.VqueuePing (&b);
    queues.VqueuePing (&a);
    queues.VremoveFromPingQueue (&a);
    EXPECT_EQ (queues.VgetPingQueue(), (std::vector<VDanteProcessDevice*> { &b }));

    queues.VqueueConMonQuery (&a, 0xC1);
    queues.VqueueKeepAliveRegistration (&a);
    queues.VqueueKeepAliveRegistration (&b);
    ASSERT_EQ (queues.VgetConMonQueryQueue().size(), 1u);
    EXPECT_EQ (queues.VgetConMonQueryQueue()[0].messageType, 0xC1);

    // A forgotten device leaves every queue, so no entry outlives it.
    queues.VremoveFromAllQueues (&a);
    EXPECT_EQ (queues.VgetDelayedQueue().size(), 1u);
    EXPECT_TRUE (queues.VgetConMonQueryQueue().empty());
    EXPECT_EQ (queues.VgetKeepAliveQueue(), (std::vector<VDanteProcessDevice*> { &b }));
    EXPECT_EQ (queues.VgetPingQueue(), (std::vector<VDanteProcessDevice*> { &b }));
}

// The loop's wait at descriptors far past the system's FD_SETSIZE, as a site of
// thousands of connections hands them out: a readable, hung-up or writable socket is
// ready and its handler runs; a watched descriptor that is no longer open runs nothing
// and loses its handler, as at an ordinary descriptor.
TEST (VDanteBrowseProcessorTest, TheLoopWatchesASocketWhateverItsDescriptor)
{
    enum Event { data, hangUp, writable, closed };
    struct Row
    {
        const char* name;
        int lowest;
        Event event;
        aud_error result;
        int calls;
    };
    const Row rows[] = {
        { "data at an ordinary descriptor", 0, data, AUD_SUCCESS, 1 },
        { "a closed ordinary descriptor", 0, closed, AUD_SUCCESS, 0 },
        { "data past FD_SETSIZE", 1100, data, AUD_SUCCESS, 1 },
        { "a hang-up past FD_SETSIZE", 1100, hangUp, AUD_SUCCESS, 1 },
        { "a writable socket past FD_SETSIZE", 1100, writable, AUD_SUCCESS, 1 },
        { "a closed descriptor past FD_SETSIZE", 1100, closed, AUD_SUCCESS, 0 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        VDescriptorFillers fillers (row.lowest);
        if (! fillers.VisValid())
            VSKIP_UNLESS_CI (fillers.VgetProblem());

        dapi_env* env = nullptr;
        ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
        aud_event_loop* loop = aud_env_get_event_loop (dapi_env_get_aud_env (env));
        int pair[2] = { -1, -1 };
        ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        EXPECT_GE (pair[0], row.lowest);

        int calls = 0;
        const unsigned list = row.event == writable ? AUD_SOCKET_LIST_WRITE : AUD_SOCKET_LIST_READ;
        ASSERT_EQ (aud_socket_set_handler (loop, pair[0], list, [] (int, aud_socket socket, unsigned list, void* context) {
            char byte = 0;
            if (list == AUD_SOCKET_LIST_READ)
                EXPECT_GE (::read (socket, &byte, 1), 0);
            ++*static_cast<int*> (context);
        }, &calls, AUD_HANDLER_SET), AUD_SUCCESS);

        if (row.event == data)
            ASSERT_EQ (::write (pair[1], "x", 1), 1);
        if (row.event == hangUp)
            ::close (std::exchange (pair[1], -1));
        const int watched = pair[0];
        // The capture opens a file: before the close, so that it cannot take the
        // closed descriptor's number.
        testing::internal::CaptureStderr();
        if (row.event == closed)
            ::close (std::exchange (pair[0], -1));

        aud_fdsets sets;
        bool waited = false;
        EXPECT_EQ (VDanteBrowseProcessor::VprocessSocketStep (dapi_env_get_runtime (env), sets, &waited), row.result);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE (waited) << "the socket is in the sets";
        EXPECT_EQ (calls, row.calls);
        EXPECT_EQ (aud_socket_set_find (aud_event_loop_get_socket_set (loop), watched, list) != nullptr, row.event != closed);

        aud_socket_set_clear (aud_event_loop_get_socket_set (loop));
        for (const int end : pair)
            if (end >= 0)
                ::close (end);
        EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
    }
}

// A descriptor closed behind the library's back, among live sockets: the wait names it,
// the turn logs it once and drops its handler, and the live socket's handler, the due
// timer and the deferred call all run, in this turn and the next.
TEST (VDanteBrowseProcessorTest, AClosedDescriptorAmongLiveOnesStopsNothing)
{
    dapi_env* env = nullptr;
    ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
    aud_runtime* runtime = dapi_env_get_runtime (env);
    aud_event_loop* loop = aud_env_get_event_loop (dapi_env_get_aud_env (env));
    int live[2] = { -1, -1 }, stale[2] = { -1, -1 };
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, live), 0);
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stale), 0);
    // The stale end is moved to a number far above what the process holds, so that no
    // file opened later (the log capture's) takes it once it is closed.
    const int high = ::fcntl (stale[0], F_DUPFD_CLOEXEC, 900);
    ASSERT_GE (high, 900);
    ::close (stale[0]);
    stale[0] = high;

    int liveCalls = 0, staleCalls = 0;
    const auto reader = [] (int, aud_socket socket, unsigned, void* context) {
        char byte = 0;
        EXPECT_GE (::read (socket, &byte, 1), 0);
        ++*static_cast<int*> (context);
    };
    // The stale socket is watched first, in both lists, so that it comes before the
    // live one in the wait.
    ASSERT_EQ (aud_socket_set_handler (loop, stale[0], AUD_SOCKET_LIST_READ, reader, &staleCalls, AUD_HANDLER_SET), AUD_SUCCESS);
    ASSERT_EQ (aud_socket_set_handler (loop, stale[0], AUD_SOCKET_LIST_WRITE, reader, &staleCalls, AUD_HANDLER_SET), AUD_SUCCESS);
    ASSERT_EQ (aud_socket_set_handler (loop, live[0], AUD_SOCKET_LIST_READ, reader, &liveCalls, AUD_HANDLER_SET), AUD_SUCCESS);
    const int staleDescriptor = stale[0];
    ::close (std::exchange (stale[0], -1));

    int fired = 0, deferred = 0;
    const aud_time past { 0, 0 };
    ASSERT_EQ (aud_timer_schedule (aud_event_loop_get_timer_queue (loop), [] (aud_timer*, void* context) {
        ++*static_cast<int*> (context);
    }, &past, nullptr, &fired, nullptr), AUD_SUCCESS);
    ASSERT_EQ (aud_deferred_call_add (loop, [] (int cancelled, aud_event_loop*, uint32_t, void* context) {
        if (cancelled == 0)
            ++*static_cast<int*> (context);
    }, &deferred, nullptr), AUD_SUCCESS);

    for (int turn = 0; turn < 2; ++turn)
    {
        SCOPED_TRACE (turn);
        ASSERT_EQ (::write (live[1], "x", 1), 1);
        aud_fdsets sets;
        bool waited = false;
        testing::internal::CaptureStderr();
        EXPECT_EQ (VDanteBrowseProcessor::VprocessSocketStep (runtime, sets, &waited), AUD_SUCCESS);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE (waited);
        EXPECT_EQ (liveCalls, turn + 1) << "the live socket's handler runs";
        EXPECT_EQ (staleCalls, 0);
        EXPECT_EQ (fired, 1) << "the due timer fired in the first turn";
        EXPECT_EQ (deferred, 1) << "the deferred call ran in the first turn";
        const std::string line = "socket " + std::to_string (staleDescriptor) + " is not an open descriptor";
        size_t lines = 0;
        for (size_t at = err.find (line); at != std::string::npos; at = err.find (line, at + 1))
            ++lines;
        EXPECT_EQ (lines, turn == 0 ? 1u : 0u) << err;
        EXPECT_EQ (aud_socket_set_find (aud_event_loop_get_socket_set (loop), staleDescriptor, AUD_SOCKET_LIST_READ), nullptr);
        EXPECT_EQ (aud_socket_set_find (aud_event_loop_get_socket_set (loop), staleDescriptor, AUD_SOCKET_LIST_WRITE), nullptr);
    }

    aud_socket_set_clear (aud_event_loop_get_socket_set (loop));
    for (const int end : { live[0], live[1], stale[1] })
        ::close (end);
    EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
}
