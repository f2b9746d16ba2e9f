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

    Beside the answer table it can keep channels of its own (`VsetTxChannels`,
    `VsetRxChannels`, `VsetLabels`): it then answers the channel queries (0x2000, 0x3000)
    from the range asked, at most `VsetPageSize` channels an answer with the partial
    status 0x8112 while more remain, the labels query (0x2010) for the ids asked, and
    takes subscriptions (0x3010, 0x3014) and label changes (0x2011) into its state. One-off
    answers queued with `VqueueAnswer` go before the standing ones.

    `Body` builds list bodies with an offset heap (offsets count from the start of the
    message), for channel, label and flow answers of both receive layouts.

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

    /** A list body: `count` entries of `entrySize` bytes, then the heap. */
    class Body
    {
    public:
        Body (size_t entrySize, size_t count);
        void Vset16 (size_t entry, size_t at, uint16_t value);
        void Vset8 (size_t entry, size_t at, uint8_t value);
        /** Puts bytes in the heap at a message offset aligned to `align`; the offset. */
        uint16_t Vheap (const std::string& bytes, size_t align = 1);
        uint16_t VheapString (const std::string& text) { return Vheap (text + std::string (1, '\0')); }
        /** The message offset the heap will reach next (before alignment). */
        size_t VnextOffset() const { return 12 + entries.size() + heap.size(); }
        std::string Vbuild() const;

    private:
        size_t entrySize, count;
        std::string entries, heap;
    };

    struct TxChannel
    {
        uint16_t id = 0;
        uint16_t flags = 0;                  ///< the answer's flags word
        std::string name;
        uint32_t rate = 48000;
        std::vector<uint16_t> encodings { 24 };
    };

    struct RxChannel
    {
        uint16_t id = 0;
        uint16_t flags = 0;
        std::string name;
        std::string subscribedChannel, subscribedDevice;
        uint8_t status = 0;
        uint8_t networkMask = 0, networkBits = 0;
        uint32_t rate = 48000;
        int value = -1;                      ///< the extra block's value; -1: none
    };

    struct Label
    {
        uint16_t id = 0, channel = 0;
        std::string name;
    };

    /** A format record: rate, no native words, the encodings, then native, PCM and
        widths. */
    static std::string VformatRecord (uint32_t rate, const std::vector<uint16_t>& encodings);
    static std::string VtxChannelsBody (const std::vector<TxChannel>& channels);
    static std::string VrxChannelsBody (const std::vector<RxChannel>& channels);
    static std::string VlabelsBody (const std::vector<Label>& labels);
    /** An address record of family 2 (address in network order). */
    static std::string VaddressRecord (uint32_t address, uint16_t port, uint8_t family = 2);

    void VsetTxChannels (const std::vector<TxChannel>& channels) { txChannels = channels; }
    void VsetRxChannels (const std::vector<RxChannel>& channels) { rxChannels = channels; }
    void VsetLabels (const std::vector<Label>& labels_) { labels = labels_; keepLabels = true; }
    void VsetPageSize (size_t size) { pageSize = size; }
    const std::vector<RxChannel>& VgetRxChannels() const { return rxChannels; }
    const std::vector<Label>& VgetLabels() const { return labels; }
    void VqueueAnswer (uint16_t opcode, const Answer& answer) { queued[opcode].push_back (answer); }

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
    /** An answer from the device's own state, when it keeps one for the request. */
    bool answerFromState (const Request& request, Answer& answer);
    void sendFrom (int from, const std::string& bytes);

    std::string address, otherAddress;
    uint16_t port = 0;
    int socket = -1, secondSocket = -1, otherSocket = -1;
    std::map<uint16_t, Answer> answers;
    std::map<uint16_t, std::vector<Answer>> queued;
    std::vector<TxChannel> txChannels;
    std::vector<RxChannel> rxChannels;
    std::vector<Label> labels;
    bool keepLabels = false;
    size_t pageSize = 64;
    std::vector<Request> requests;
    std::vector<std::string> held;
    std::vector<uint8_t> lastPeer;   // sockaddr_in of the last requester
};
