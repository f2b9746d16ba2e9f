#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/**
    A simulated Dante device's routing service for tests: a UDP socket on a loopback
    address (127.0.0.2 unless told otherwise) and a port the test chooses (0: a free
    one). It reads the routing requests sent to it and answers each from a table keyed
    by opcode, building its bytes with its own small encoder.

    An answer echoes the request's version and sequence number with the table's status
    (1 unless set) and body. It can instead be withheld (silent), held back until
    `VsendLate`, sent from a second port of the same address or from another loopback
    address, or replaced by raw bytes (garbage). A length field other than the true one
    can be given.

    Nothing runs in the background: `Vserve` waits a bounded time for requests and
    answers them on the caller's thread. The sockets close with the object.
*/
class VSimulatedDanteDevice
{
public:
    enum class Action
    {
        reply,        ///< answer at once
        silent,       ///< send nothing
        late,         ///< hold the answer until VsendLate
        otherPort,    ///< answer from a second port of the same address
        otherAddress, ///< answer from `otherAddress`
        garbage       ///< send `raw` instead of an answer
    };

    struct Answer
    {
        Action action = Action::reply;
        uint16_t status = 1;
        std::string body;
        std::string raw;
        int lengthField = -1;   ///< -1: the true length
        int version = -1;       ///< the answer's version field; -1: the request's
    };

    struct Request
    {
        std::string bytes;
        uint16_t version = 0, length = 0, sequence = 0, opcode = 0, status = 0;
        uint16_t sourcePort = 0;
    };

    explicit VSimulatedDanteDevice (const std::string& address = "127.0.0.2", uint16_t port = 0,
                                    const std::string& otherAddress = "127.0.0.3");
    ~VSimulatedDanteDevice();

    bool VisOpen() const { return socket >= 0; }
    uint16_t VgetPort() const { return port; }
    const std::string& VgetAddress() const { return address; }
    /** The network-order address, as the library's records hold it. */
    uint32_t VgetAddressValue() const;

    /** The standing answer to an opcode (opcodes without one are answered with status 1
        and no body). */
    void VsetAnswer (uint16_t opcode, const Answer& answer) { answers[opcode] = answer; }

    /** Waits up to `timeoutMs` for the first request and answers every request that has
        arrived by then; returns how many were read. */
    int Vserve (int timeoutMs);
    /** Sends the answers held back so far. */
    void VsendLate();
    /** Sends raw bytes to the last requester, from the device's own port. */
    void VsendRaw (const std::string& bytes);

    const std::vector<Request>& VgetRequests() const { return requests; }

    /** A routing message: the 10-byte header (length field `lengthField`, or the true
        length when -1) and the body. */
    static std::string Vencode (uint16_t version, uint16_t sequence, uint16_t opcode, uint16_t status,
                                const std::string& body = {}, int lengthField = -1);

private:
    int openSocket (const std::string& bindAddress, uint16_t bindPort);
    void sendFrom (int from, const std::string& bytes);

    std::string address, otherAddress;
    uint16_t port = 0;
    int socket = -1, secondSocket = -1, otherSocket = -1;
    std::map<uint16_t, Answer> answers;
    std::vector<Request> requests;
    std::vector<std::string> held;
    std::vector<uint8_t> lastPeer;   // sockaddr_in of the last requester
};
