#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
    The PC's interface-choosing service as a peer on 127.0.0.1 (UDP, a free port),
    speaking the local control protocol (20-byte big-endian header, offset-addressed
    body) in its own encoding. It answers register (opcode 1) with capabilities,
    keepalives (opcode 0) with an empty response and SET_CONFIG (0x110) with its state,
    and sends options (0x100) and state (0x101) events to the last client it heard. It
    can fall silent. Every datagram it receives is kept for the test to read. Its thread
    waits in 20 ms steps and stops by itself after 30 s, or when the peer is destroyed.

    The static encoders build bodies and whole messages for tests and fuzz seeds.
*/
class VSimulatedConMonManager
{
public:
    struct Interface
    {
        std::u16string name;
        uint8_t mac[6] = {};
    };

    struct Process
    {
        std::string name;
        uint32_t id = 0;
        bool flag = false;
    };

    struct State
    {
        uint16_t systemStatus = 1;
        std::string deviceName = "pc-device";
        std::vector<Interface> current;
        std::vector<Interface> pending;
        bool hasPending = false;
        std::vector<Process> processes;
    };

    VSimulatedConMonManager();
    ~VSimulatedConMonManager();

    uint16_t Vport() const { return port; }

    void VsetSilent (bool silent) { std::lock_guard<std::mutex> guard (lock); isSilent = silent; }
    void VsetState (const State& value) { std::lock_guard<std::mutex> guard (lock); state = value; }
    /** Status word of the SET_CONFIG answer (1 by default). */
    void VsetConfigStatus (uint16_t status) { std::lock_guard<std::mutex> guard (lock); configStatus = status; }

    std::vector<std::vector<uint8_t>> Vreceived() const;
    /** Waits until at least `count` datagrams arrived; false once the bound passes
        (`timeoutMs` raised to the test support's floor, support/VWaitBound.h). */
    bool VwaitForReceived (size_t count, int timeoutMs = 2000) const;

    /** Events to the last client heard (false when none was heard yet). */
    bool VsendOptions (const std::vector<Interface>& interfaces);
    bool VsendState();
    /** Any datagram to the last client heard. */
    bool VsendRaw (const std::vector<uint8_t>& datagram);

    // Encoders
    static std::vector<uint8_t> Vmessage (uint16_t seqnum, uint16_t opcode, uint16_t status, uint16_t clientPort,
                                          const std::vector<uint8_t>& body);
    static std::vector<uint8_t> VcapabilitiesBody (uint8_t a, uint8_t b, uint16_t c, uint16_t interfaces);
    static std::vector<uint8_t> VoptionsBody (const std::vector<Interface>& interfaces);
    static std::vector<uint8_t> VstateBody (const State& state);
    static Interface Vinterface (const std::string& name, uint8_t lastMacByte);

private:
    void run();
    void answer (const std::vector<uint8_t>& request);
    bool sendToClient (const std::vector<uint8_t>& datagram);

    int socketFd = -1;
    uint16_t port = 0;
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::vector<std::vector<uint8_t>> received;
    uint8_t clientAddress[16] = {};
    bool haveClient = false;
    bool isSilent = false;
    bool stopping = false;
    uint16_t configStatus = 1;
    uint16_t eventSeqnum = 0;
    State state;
    std::thread thread;
};
