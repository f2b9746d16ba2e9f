/*
 * Counts the uses of a service and makes its end wait until the count is back at zero. The lock,
 * the count and the ended flag sit in one state that the holds co-own, so it outlives the service
 * object where needed. The flag is never cleared, so once the end has begun the count can only
 * fall.
 */
#include "devices/frame/VServiceLife.h"

#include "core/VLog.h"

#include <chrono>
#include <condition_variable>

struct VServiceLife::State
{
    std::mutex lock;
    std::condition_variable released;
    int holds = 0;
    bool ended = false;
};

VServiceLife::VServiceLife()
    : state (std::make_shared<State>())
{
}

VServiceLife::~VServiceLife()
{
    VendAndWait();
}

void VServiceLife::VendAndWait() noexcept
{
    std::unique_lock<std::mutex> guard (state->lock);
    state->ended = true;
    const auto none = [this] { return state->holds == 0; };
    if (state->released.wait_for (guard, std::chrono::seconds (10), none))
        return;
    const int holds = state->holds;
    guard.unlock();
    VUtility::VlogMessageString (1, "VServiceLife->VendAndWait: a service waits for " + juce::String (holds)
                                        + " command(s) still using it");
    guard.lock();
    state->released.wait (guard, none);
}

VServiceLife::Hold::Hold (const std::shared_ptr<State>& given)
{
    if (given == nullptr)
        return;
    // Flag and count share one lock: either VendAndWait sees this hold, or the hold stays empty.
    const std::lock_guard<std::mutex> guard (given->lock);
    if (given->ended)
        return;
    ++given->holds;
    life = given;
}

VServiceLife::Hold::~Hold()
{
    vrelease();
}

VServiceLife::Hold& VServiceLife::Hold::operator= (Hold&& other) noexcept
{
    if (this != &other)
    {
        vrelease();
        life = std::move (other.life);
    }
    return *this;
}

void VServiceLife::Hold::vrelease() noexcept
{
    if (life == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> guard (life->lock);
        --life->holds;
    }
    // The waiter may already have destroyed its VServiceLife; this hold's own pointer keeps the
    // state alive for the call.
    life->released.notify_all();
    life.reset();
}
