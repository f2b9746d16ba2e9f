#pragma once

#include "net/VNetworkClock.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <map>
#include <deque>
#include <string>
#include <vector>

/**
    A simulated first-line device for tests: a TCP server on a loopback address and a
    free port that cuts what it receives into messages (0x1B ... 0x0D) and answers each
    from a table keyed by the command word. It builds its bytes with its own small
    encoder, never with the product's.

    Answers can be a reply, a busy reply, silence, a dropped or reset connection, or a
    reply split in two with a pause; unasked messages can be pushed to every open
    connection. The device can be bound without listening, so that connects are
    refused, and start listening later on the same port.

    Everything runs on one thread that serves all connections; it stops by itself when
    the object is deleted or after `lifetimeMs`.
*/
class VSimulatedMarwenDevice : private juce::Thread
{
public:
    enum class Action
    {
        reply,  ///< send `bytes` (after `delayMs`)
        split,  ///< pause `delayMs`, send `bytes` up to `splitAt`, pause again, send the rest
        silent, ///< send nothing
        drop,   ///< close the connection
        reset   ///< reset the connection (RST)
    };

    struct Response
    {
        Action action = Action::reply;
        std::string bytes;
        int delayMs = 0;
        size_t splitAt = 0;
    };

    struct Received
    {
        int connection;          ///< 1 for the first accepted connection, and so on
        std::string bytes;       ///< the whole message, 0x1B to 0x0D
        juce::int64 clockTime;   ///< the clock's time when it arrived
    };

    explicit VSimulatedMarwenDevice (const std::string& address = "127.0.0.1", int lifetimeMs = 60000);
    ~VSimulatedMarwenDevice() override;

    /** Binds to a free port without listening (connects are refused). */
    bool Vbind();
    /** Binds when needed, listens and starts serving. */
    bool Vlisten();
    /** Closes the listening socket; later connects are refused. Open connections stay. */
    void VstopListening();

    int VgetPort() const noexcept                 { return port; }
    juce::String VgetAddress() const              { return address; }

    /** Answer for every message with this command word ("Get", "KeepAlive"...). */
    void VsetResponse (const std::string& word, const Response& response);
    /** A one-time answer that goes before the standing one. */
    void VqueueResponse (const std::string& word, const Response& response);

    /** Sends bytes to every open connection, unasked. */
    void VpushToAll (const std::string& bytes);
    /** Resets every open connection. */
    void VresetAll();

    /** Time stamps received messages with this clock (default: the system clock). */
    void VsetClock (VNetworkClock* clock);

    std::vector<Received> VgetReceived() const;
    int VcountReceived (const std::string& word) const;
    int VgetAcceptedCount() const;
    int VgetOpenConnectionCount() const;

    /** Polls the condition every few milliseconds until it holds or the time is up. */
    static bool VwaitFor (const std::function<bool()>& condition, int timeoutMs);

    /** A message in the device format: 0x1B, word, ' ', segments, 0x0D. */
    static std::string Vframe (const std::string& word, const std::string& segments = {});

    /** The command word of a message, empty when it has none. */
    static std::string VgetWord (const std::string& message);

private:
    struct Connection
    {
        int fd;
        int number;
        std::string pending;
    };

    void run() override;
    void vserve (Connection& connection, const std::string& message);
    Response vresponseFor (const std::string& word);
    static void vsendAll (int fd, const std::string& bytes);
    static void vreset (int fd);

    const juce::String address;
    const int lifetimeMs;
    int listenFd = -1;
    int port = 0;
    VNetworkClock* clock = nullptr;

    mutable juce::CriticalSection lock;
    std::map<std::string, Response> standing;
    std::map<std::string, std::deque<Response>> queued;
    std::vector<Received> received;
    std::vector<Connection> connections;
    std::vector<std::string> pushes;
    bool resetRequested = false;
    bool stopListeningRequested = false;
    int accepted = 0;

    JUCE_DECLARE_NON_COPYABLE (VSimulatedMarwenDevice)
};
