#pragma once

// Hands work from a network thread to the thread that drives the library's event loop.
//
// The network thread posts function objects; each post also sends a 4-byte wake-up
// datagram to a loopback socket that the library thread watches like any other socket.
// When that socket is readable, the library thread calls `process`, which runs every
// function queued so far, in the order posted. A wake-up carries no information: one
// readable event may run many functions, and a pass may find nothing to run.
//
// Threads: `post` from any thread; `process`, `clear`, `receive_socket` and destruction
// on the library thread. The lock is held only while appending or swapping the queue,
// so a running function may post again; that work runs on the next pass.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_socket.h"

#include <deque>
#include <functional>
#include <mutex>

class EventQueue
{
public:
    using Function = std::function<void()>;

    /** Opens the receive socket (non-blocking, bound to 127.0.0.1 on a port the system
        picks) and the send socket. Throws std::runtime_error with the library's text
        of the error when a socket cannot be made. */
    EventQueue();

    /** Closes both sockets; functions still queued are destroyed without running. */
    ~EventQueue();

    /** Appends the function and sends the wake-up datagram; answers the send's result
        (callers may ignore it: a lost wake-up only delays the work to the next one). */
    aud_error post (Function function);

    /** Drains the wake-ups, takes the whole queue and runs it front to back. */
    void process();

    /** Drains the wake-ups and destroys the queued functions without running them. */
    void clear();

    /** The socket to watch for reading. */
    aud_socket receive_socket() const { return receiveSocket; }

    /** The wake-up datagram's value. */
    static constexpr uint32_t wakeUpValue = 0xFFFFFFFFu;

private:
    void drain();
    std::deque<Function> take();

    aud_socket receiveSocket = AUD_SOCKET_INVALID;
    aud_socket sendSocket = AUD_SOCKET_INVALID;
    aud_sockaddr destination {};
    std::mutex lock;
    std::deque<Function> queue;

    EventQueue (const EventQueue&) = delete;
    EventQueue& operator= (const EventQueue&) = delete;
};
