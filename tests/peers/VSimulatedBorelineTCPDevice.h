#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

/**
    A simulated second-line device on TCP: a server on a loopback address and a free
    port that cuts what each connection sends into frames (start byte, 16-bit length,
    or the 32-bit length of an extended frame) and answers each frame.

    - By default every request gets a plain CPU answer: its command with bit 15 set,
      its preset number and sequence, and the next queued result code (0 when none is
      queued; 20 is busy).
    - A data command given to `VsetReadData` is answered with the segment whose
      number the request carries, out of the given bytes.
    - A responder replaces all of this for the frames it answers (empty: fall back).
    - It can cut answers short or stop answering (silent).

    It builds its answers itself, never with the product's code, and stops by itself
    when deleted or after `lifetimeMs`.
*/
class VSimulatedBorelineTCPDevice : private juce::Thread
{
public:
    using Bytes = std::vector<uint8_t>;
    using Responder = std::function<Bytes (const Bytes& request)>;

    explicit VSimulatedBorelineTCPDevice (const juce::String& address = "127.0.0.1", int lifetimeMs = 30000);
    ~VSimulatedBorelineTCPDevice() override;

    /** Listens on `wantedPort` of its address (0: a free one). */
    bool Vlisten (int wantedPort = 0);
    int VgetPort() const noexcept   { return port; }

    /** Result codes of the next default answers, in order. */
    void VqueueResults (const std::vector<uint8_t>& codes);
    /** Read requests with `dataCommand` get segments of `segmentSize` out of `data`;
        with `padLast` the last segment is filled up to the segment size with zeros. */
    void VsetReadData (uint16_t dataCommand, const Bytes& data, uint16_t segmentSize, bool padLast);
    void VsetResponder (Responder responder);
    /** Leaves this many bytes off the end of every answer. */
    void VsetAnswerCut (size_t bytes);
    /** No answer to anything. */
    void VsetSilent (bool silent);
    /** No answer to requests with this CPU command (a device that restarts on it). */
    void VsetUnanswered (uint16_t command);
    /** Every command is answered again (a device that answers even a restart request). */
    void VclearUnanswered();

    /** Every frame received, in order. */
    std::vector<Bytes> VgetRequests() const;
    /** The CPU commands of the frames received, in order. */
    std::vector<uint16_t> VgetCommands() const;

    /** A plain CPU answer frame (the tests' own encoder) to a request. */
    static Bytes VanswerTo (const Bytes& request, uint16_t command, uint8_t result, const Bytes& data = {});

private:
    struct Connection
    {
        int fd;
        Bytes held;
    };

    void run() override;
    Bytes vanswer (const Bytes& request);

    const juce::String address;
    const int lifetimeMs;
    int listenFd = -1;
    int port = 0;

    mutable juce::CriticalSection lock;
    std::vector<Connection> connections;
    std::vector<Bytes> requests;
    std::deque<uint8_t> results;
    struct ReadData
    {
        Bytes bytes;
        uint16_t segmentSize;
        bool padLast;
    };
    std::map<uint16_t, ReadData> readData;
    Responder responder;
    size_t answerCut = 0;
    bool silent = false;
    std::vector<uint16_t> unanswered;

    JUCE_DECLARE_NON_COPYABLE (VSimulatedBorelineTCPDevice)
};
