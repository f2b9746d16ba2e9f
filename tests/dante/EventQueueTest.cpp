/*
 * Checks a queue of functions that can be posted from one thread and run by process() on another,
 * with a socket that turns readable while work waits. The posted lambdas write into locals of the
 * test, so what ran, and in which order, can be read back after a pass. Clearing or destroying the
 * queue has to drop waiting work unrun.
 */
#include "dante/library/tls/EventQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/select.h>
#include <thread>
#include <vector>

namespace
{
    // select() returns the number of ready sockets, so 1 means readable, while a timeout (0) and
    // an error (-1) both give false. Nothing is read here, so the wake-up is still pending for
    // process().
    bool readableWithin (aud_socket socket, int milliseconds)
    {
        fd_set set;
        FD_ZERO (&set);
        FD_SET (socket, &set);
        timeval timeout { 0, milliseconds * 1000 };
        return select (socket + 1, &set, nullptr, nullptr, &timeout) == 1;
    }
}

TEST (EventQueueTest, OnePassRunsEveryPostInOrder)
{
    EventQueue queue;
    std::vector<int> ran;
    for (int i = 1; i <= 3; ++i)
        queue.post ([&ran, i] { ran.push_back (i); });

    ASSERT_TRUE (readableWithin (queue.receive_socket(), 1000));
    queue.process();
    EXPECT_EQ (ran, (std::vector<int> { 1, 2, 3 }));

    // The wake-ups were drained with the work: nothing is left to wake the caller.
    EXPECT_FALSE (readableWithin (queue.receive_socket(), 20));
    queue.process();
    EXPECT_EQ (ran.size(), 3u);
}

TEST (EventQueueTest, ClearDropsQueuedWorkWithoutRunningIt)
{
    EventQueue queue;
    int ran = 0;
    // The queued lambda holds a second reference, so the count falls back to 1 only once that
    // lambda is destroyed, not merely skipped.
    auto witness = std::make_shared<int> (0);
    queue.post ([&ran, witness] { ++ran; });
    queue.post ([&ran] { ++ran; });

    queue.clear();
    EXPECT_EQ (witness.use_count(), 1) << "cleared functions are destroyed";
    queue.process();
    EXPECT_EQ (ran, 0);
    EXPECT_FALSE (readableWithin (queue.receive_socket(), 20));
}

TEST (EventQueueTest, WorkPostedByRunningWorkWaitsForTheNextPass)
{
    EventQueue queue;
    std::vector<std::string> ran;
    queue.post ([&] {
        ran.push_back ("first");
        queue.post ([&] { ran.push_back ("second"); });
    });

    queue.process();
    EXPECT_EQ (ran, (std::vector<std::string> { "first" }));
    ASSERT_TRUE (readableWithin (queue.receive_socket(), 1000)) << "the inner post woke the loop again";
    queue.process();
    EXPECT_EQ (ran, (std::vector<std::string> { "first", "second" }));
}

TEST (EventQueueTest, PostsFromAnotherThreadArriveInOrder)
{
    EventQueue queue;
    std::vector<int> ran;
    std::thread poster ([&] {
        for (int i = 0; i < 200; ++i)
            queue.post ([&ran, i] { ran.push_back (i); });
    });

    // The library thread runs passes while the other thread posts.
    for (int pass = 0; pass < 400 && ran.size() < 200; ++pass)
        if (readableWithin (queue.receive_socket(), 50))
            queue.process();
    // After the join no post can still be under way, so one last pass picks up whatever the loop
    // left behind.
    poster.join();
    queue.process();

    ASSERT_EQ (ran.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ (ran[(size_t) i], i);
}

TEST (EventQueueTest, DestructionDropsWorkWithoutRunningIt)
{
    int ran = 0;
    {
        EventQueue queue;
        queue.post ([&ran] { ++ran; });
    }
    EXPECT_EQ (ran, 0);
}
