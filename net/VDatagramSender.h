#pragma once

#include <cstdint>

/**
    The sender of the datagram whose message the calling thread is handling now: a
    UDP server's processor sets it around each handler call, so that what a handler
    calls (a proxy manager's admission) learns where a message came from without a
    change of the handlers' signatures. 0 (unknown) on any other thread and for a
    message whose sender the server did not learn. Tests set it to hand a manager a
    datagram's sender without sockets.

    A per-thread value: nothing to lock, any thread.
*/
class VDatagramSender
{
public:
    /** The IPv4 address (first octet in the high byte) of the datagram being handled
        on this thread, or 0. */
    static uint32_t VgetAddress() noexcept;

    /** Sets the sender for the life of the scope; the one before comes back after it. */
    class Scope
    {
    public:
        explicit Scope (uint32_t address) noexcept;
        ~Scope();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        uint32_t previous;
    };
};
