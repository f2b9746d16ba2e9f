#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
    The PC's local control-and-monitoring service as a peer on 127.0.0.1 (UDP, a free
    port): it answers Connect, Disconnect, keepalives, Register, Deregister, Subscribe,
    Unsubscribe and Send Message in its own encoding (little-endian local messages), and
    sends events to the last client it heard: Networks Changed, Dante Device Name
    Changed, Named Channel Messages carrying a simulated device's status bodies, and
    Subscriptions Changed.

    Fault switches: answer late, with another opcode, with an error status, or not at
    all. Every datagram it receives is kept for the test to read. Its thread waits in
    20 ms steps and stops by itself after 30 s, or when the peer is destroyed.
*/
class VSimulatedConMonServer
{
public:
    enum class Answer
    {
        normal,
        silent,        // no answer
        wrongOpcode,   // the right sequence number with another opcode
        errorStatus    // status 7 ("Invalid data")
    };

    struct Network
    {
        uint32_t interfaceIndex = 1;
        uint8_t mac[6] = { 0x00, 0x1D, 0xC1, 0x00, 0x00, 0x01 };
        uint32_t address = 0x0100007F;   // 127.0.0.1 as stored (network order)
    };

    /** `version` is the protocol version it speaks (0x1503 by default). */
    explicit VSimulatedConMonServer (uint16_t version = 0x1503);
    ~VSimulatedConMonServer();

    uint16_t Vport() const { return port; }

    // Behaviour (set before the client talks to it)
    void VsetAnswer (Answer answer) { std::lock_guard<std::mutex> guard (lock); mode = answer; }
    void VsetDelayMs (int delay) { std::lock_guard<std::mutex> guard (lock); delayMs = delay; }
    void VsetDeviceName (const std::string& name) { std::lock_guard<std::mutex> guard (lock); deviceName = name; }
    void VsetNetworks (std::vector<Network> list) { std::lock_guard<std::mutex> guard (lock); networks = std::move (list); }

    static const uint8_t deviceId[8];
    static constexpr uint16_t processId = 0x1234;

    /** Every datagram received so far. */
    std::vector<std::vector<uint8_t>> Vreceived() const;
    /** Waits until at least `count` datagrams arrived; false once the bound passes,
        `timeoutMs` raised to the test support's floor (support/VWaitBound.h). */
    bool VwaitForReceived (size_t count, int timeoutMs = 2000) const;
    /** Whether `count` datagrams arrived within exactly `ms`: a window that shows
        nothing came, not a wait for something that comes. */
    bool VreceivedWithin (size_t count, int ms) const;

    // Events (to the last client heard; false when none was heard yet)
    bool VsendRaw (const std::vector<uint8_t>& datagram);
    bool VsendNetworksChanged();
    bool VsendNameChanged (const std::string& name);
    /** A Named Channel Message of `sender` (a ConMon message: head and body). */
    bool VsendNamedChannelMessage (uint16_t channelType, uint16_t index, const std::string& sender,
                                   const uint8_t senderId[8], uint16_t senderProcess, const std::vector<uint8_t>& body);
    struct Subscription
    {
        uint16_t channelType = 2;
        std::string name;
        bool withSource = true;
        uint8_t deviceId[8] = {};
        uint16_t processId = 0;
        uint16_t status = 1;
    };
    bool VsendSubscriptionsChanged (const std::vector<Subscription>& records);

    // Encoders of this peer (used by its events and by tests)
    std::vector<uint8_t> VencodeHeader (uint16_t opcode, uint16_t sequence, uint16_t status, size_t length) const;
    std::vector<uint8_t> VencodeConnectResponse (uint16_t sequence) const;
    std::vector<uint8_t> VencodeSubscriptionsChanged (const std::vector<Subscription>& records) const;
    std::vector<uint8_t> VencodeNamedChannelMessage (uint16_t channelType, uint16_t index, const std::string& sender,
                                                     const uint8_t senderId[8], uint16_t senderProcess,
                                                     const std::vector<uint8_t>& body) const;

    /** Status bodies of a simulated device (big-endian). */
    static std::vector<uint8_t> VsrateStatusBody (uint32_t current, const std::vector<uint32_t>& rates);
    static std::vector<uint8_t> VclockingStatusBody (uint16_t syncState, const std::vector<uint16_t>& portStates);
    static std::vector<uint8_t> VmanfVersionsBody (uint16_t version, const std::string& manufacturer,
                                                   const std::string& productType, uint32_t productVersion);

private:
    void run();
    void answer (const std::vector<uint8_t>& request);
    bool sendToClient (const std::vector<uint8_t>& datagram);

    uint16_t version;
    int socketFd = -1;
    uint16_t port = 0;
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::vector<std::vector<uint8_t>> received;
    bool haveClient = false;
    uint8_t clientAddress[16] = {};
    Answer mode = Answer::normal;
    int delayMs = 0;
    std::string deviceName = "Pelora-PC";
    std::vector<Network> networks { Network {} };
    bool stopping = false;
    std::thread thread;
};
