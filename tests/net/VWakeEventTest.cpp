// The wake of a sleeping network thread: wakes and drains from any thread never
// reach a descriptor the event did not open, whatever its owner does meanwhile.
#include "net/VNetTestSupport.h"

#include "net/VWakeEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A wake that read the descriptor just before a stop closed it wrote into whatever
// the process opened next under that number (a device's socket). The descriptor is
// now the event's for its whole life: a stop and the next start keep it, so no other
// open gets its number, and a socket opened meanwhile receives no byte.
TEST (VWakeEventTest, AStopWhileOtherThreadsWakeAndDrainLeavesTheDescriptorToNoOtherOpen)
{
    VWakeEvent wake;
    const int handle = wake.VgetHandle();
    ASSERT_GE (handle, 0);

    std::atomic<bool> done { false };
    std::atomic<int64_t> calls { 0 };
    std::vector<std::thread> users;
    for (int i = 0; i < 4; ++i)
        users.emplace_back ([&, i]
                            {
                                while (! done)
                                {
                                    if (i == 0)
                                        wake.Vdrain();
                                    else
                                        wake.Vwake();
                                    ++calls;
                                }
                            });

    for (int round = 0; round < 200 && ! HasFailure(); ++round)
    {
        wake.Vclose();
        // Sockets take the lowest free numbers: the event's would come before any
        // higher one had the stop let it go.
        std::vector<int> opened;
        while (opened.size() < 64 && (opened.empty() || opened.back() < handle))
        {
            int pair[2] = { -1, -1 };
            ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
            opened.insert (opened.end(), { pair[0], pair[1] });
        }
        const auto before = calls.load();
        EXPECT_TRUE (VwaitUntil ([&] { return calls.load() >= before + 100; }));
        for (const int fd : opened)
        {
            EXPECT_NE (fd, handle) << "round " << round;
            char byte = 0;
            EXPECT_EQ (::recv (fd, &byte, 1, MSG_DONTWAIT), -1) << "round " << round << ": a wake reached socket " << fd;
        }
        for (const int fd : opened)
            ::close (fd);
        wake.Vopen();
        EXPECT_EQ (wake.VgetHandle(), handle);
    }
    done = true;
    for (auto& user : users)
        user.join();
}

// Wakes given while stopped, or before the stop, do not end the next start's first
// wait; a wake after the start does.
TEST (VWakeEventTest, ANewStartBeginsWithoutTheWakesOfTheOldOne)
{
    VWakeEvent wake;
    auto pending = [&wake]
    {
        pollfd readable { wake.VgetHandle(), POLLIN, 0 };
        return ::poll (&readable, 1, 0) == 1;
    };
    wake.Vwake();
    ASSERT_TRUE (pending());
    wake.Vclose();
    EXPECT_FALSE (pending());
    wake.Vwake();
    EXPECT_FALSE (pending()) << "a wake while stopped";
    wake.Vopen();
    EXPECT_FALSE (pending());
    wake.Vwake();
    EXPECT_TRUE (pending());
    wake.Vdrain();
    EXPECT_FALSE (pending());
}
