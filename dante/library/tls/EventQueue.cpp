/*
 * Pairs a locked deque of function objects with two UDP sockets on the loopback interface, one
 * sending to the other, so that queued work shows up as a readable socket. `post` appends first
 * and sends second, while `process` and `clear` empty the socket first and take the queue second.
 * Together these orders keep a pass from swallowing the wake-up of a function it did not take.
 */
#include "dante/library/tls/EventQueue.h"

#include "dante/library/aud/aud_error.h"

#include <arpa/inet.h>
#include <stdexcept>
#include <sys/socket.h>

namespace
{
    [[noreturn]] void fail (aud_error error)
    {
        char text[AUD_ERROR_STRING_SIZE];
        throw std::runtime_error (aud_error_to_string (error, text));
    }
}

EventQueue::EventQueue()
{
    aud_error error = aud_socket_open_udp (&receiveSocket, AF_INET);
    if (error == AUD_SUCCESS)
        error = aud_socket_set_blocking (receiveSocket, false);
    aud_sockaddr loopback {};
    if (error == AUD_SUCCESS)
        error = aud_sockaddr_init (&loopback, htonl (INADDR_LOOPBACK), 0);
    if (error == AUD_SUCCESS)
        error = aud_socket_bind (receiveSocket, &loopback);
    if (error == AUD_SUCCESS)
        error = aud_socket_open_udp (&sendSocket, AF_INET);
    // A full send buffer means wake-ups are already on their way: never wait for room.
    if (error == AUD_SUCCESS)
        error = aud_socket_set_blocking (sendSocket, false);
    aud_sockaddr bound {};
    // The bind asked for port 0, so the port the system chose is known only by reading the name
    // back.
    if (error == AUD_SUCCESS)
        error = aud_socket_get_name (receiveSocket, &bound);
    if (error == AUD_SUCCESS)
        error = aud_sockaddr_init (&destination, htonl (INADDR_LOOPBACK), aud_sockaddr_get_port (&bound));

    if (error != AUD_SUCCESS)
    {
        // A constructor that throws never reaches the destructor, so both sockets are closed by
        // hand.
        aud_socket_close (&receiveSocket);
        aud_socket_close (&sendSocket);
        fail (error);
    }
}

EventQueue::~EventQueue()
{
    aud_socket_close (&receiveSocket);
    aud_socket_close (&sendSocket);
    take();
}

aud_error EventQueue::post (Function function)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        queue.push_back (std::move (function));
    }
    const uint32_t wakeUp = wakeUpValue;
    size_t length = sizeof (wakeUp);
    return aud_socket_sendto (sendSocket, &wakeUp, &length, &destination);
}

void EventQueue::drain()
{
    uint32_t wakeUp = 0;
    for (;;)
    {
        size_t length = sizeof (wakeUp);
        // The non-blocking receive fails once no datagram is left, which is the normal way out of
        // the loop.
        if (aud_socket_recv (receiveSocket, &wakeUp, &length) != AUD_SUCCESS || length == 0)
            break;
    }
}

std::deque<EventQueue::Function> EventQueue::take()
{
    std::deque<Function> taken;
    std::lock_guard<std::mutex> guard (lock);
    // The swap keeps the lock short: `clear` destroys the functions after it is released.
    taken.swap (queue);
    return taken;
}

void EventQueue::process()
{
    drain();
    // Nothing of this object is touched after the swap: a function may delete the
    // queue's owner, and with it the queue.
    auto taken = take();
    while (! taken.empty())
    {
        Function function = std::move (taken.front());
        taken.pop_front();
        if (function)
            function();
    }
}

void EventQueue::clear()
{
    drain();
    take();
}
