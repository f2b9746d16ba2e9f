#pragma once

#include "net/VNetworkClock.h"
#include "peers/VPeerHandshake.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <map>
#include <deque>
#include <string>
#include <vector>

/**
    A simulated first-line device for tests: a TCP server on a loopback address and a
    free (or chosen) port that cuts what it receives into messages (0x1B ... 0x0D) and
    answers each from a table keyed by the command word. It builds its bytes with its
    own small encoder, never with the product's.

    Answers can be a reply, a busy reply, silence, a dropped or reset connection, or a
    reply split in two with a pause; unasked messages can be pushed to every open
    connection. The device can be bound without listening, so that connects are
    refused, and start listening later on the same port.

    Given an identity (`VsetIdentity`) it acts as a whole device: it answers "DevInfo"
    with its identity, the control connection's "KeepAlive" with its update port and
    status, keeps files ("UploadFile" pieces, "DownloadFile", "GetFileInfo" with the
    size and hash at "/CPU/File/Info/size" and "/CPU/File/Info/hash"), design blocks
    ("Upload", "ProjectGroup", "Download") and values ("Set", "SetStr", "Get",
    "GetStr"); a "Run" or "SetStr" of "/Dev/FirmwareRun" it keeps as a value and does
    not answer, as a device that goes to install its firmware. As a DSP device it keeps the design a load sends: the netlist and
    schematic information are plain values (none: an empty device), the presets are
    the "/Dev/Preset/<n>" blocks, whose headers make the "/Dev/PresetInfo" directory
    unless a block of that name was set, and "/Dev/PresetDelete" removes one. A second listening port takes update connections, where it answers
    nothing and can push updates. A UDP socket sends heartbeats and datagrams to the
    service's port, records what it receives and answers UDP tests addressed to it.
    Queued and standing answers still go first; `Action::builtin` asks for the device's
    own answer from the queue.

    Everything runs on one thread that serves all sockets; it stops by itself when the
    object is deleted or after `lifetimeMs`.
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
        reset,  ///< reset the connection (RST)
        builtin ///< the device's own answer (after `delayMs`)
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
        bool update = false;     ///< it came on an update connection
        size_t unreadAtReply = 0; ///< bytes already waiting on the connection when the answer went out
        bool wan = false;        ///< it came on a connection to the information port (`VlistenWan`)
    };

    /** What the device announces about itself. Ports of 0 stand for the device's own
        listening ports. */
    struct Identity
    {
        std::string mac = "00-11-22-33-44-55";
        std::string ip;          ///< empty: the device's address
        std::string gateway = "127.0.0.254";
        std::string subnet = "255.0.0.0";
        std::string dns;         ///< empty: the information answer carries none
        std::string model = "Test Model";
        std::string name = "Test Device";
        std::string version = "1.0.0";
        std::string serial = "SIM00001";
        int controlPort = 0;
        int updatePort = 0;
        int status = 0;
    };

    explicit VSimulatedMarwenDevice (const std::string& address = "127.0.0.1", int lifetimeMs = 60000);
    ~VSimulatedMarwenDevice() override;

    /** Binds to the port (0: a free one) without listening (connects are refused). */
    bool Vbind (int port = 0);
    /** Binds when needed, listens and starts serving. */
    bool Vlisten (int port = 0);
    /** Closes the listening socket; connects after the call returns are refused. Open
        connections stay. */
    void VstopListening();
    /** Listens on a second free port for update connections. */
    bool VlistenUpdates();
    /** Listens on a third free port that stands for the fixed port a device answers
        address-only information queries on; it is served like the control port, and
        what arrives there is marked `wan`. */
    bool VlistenWan();
    /** Binds a UDP socket to a free port of the device's address. */
    bool VopenUdp();

    int VgetPort() const noexcept                 { return port; }
    int VgetUpdatePort() const noexcept           { return updatePort; }
    int VgetUdpPort() const noexcept              { return udpPort; }
    int VgetWanPort() const noexcept              { return wanPort; }
    juce::String VgetAddress() const              { return address; }

    /** Acts as a whole device with this identity (see the class comment). */
    void VsetIdentity (const Identity& identity);
    Identity VgetIdentity() const;
    /** Where heartbeats and UDP answers go (the service's UDP server, on 127.0.0.1). */
    void VsetServicePort (int port);

    /** Answer for every message with this command word ("Get", "KeepAlive"...). */
    void VsetResponse (const std::string& word, const Response& response);
    /** A one-time answer that goes before the standing one. */
    void VqueueResponse (const std::string& word, const Response& response);

    /** Sends bytes to every open connection, unasked. */
    void VpushToAll (const std::string& bytes);
    /** Sends bytes to every open update connection, unasked. */
    void VpushUpdate (const std::string& bytes);
    /** Resets every open connection; each is reset when the call returns. */
    void VresetAll();

    /** Files, design blocks and values of the device's own answers. */
    void VsetFile (const std::string& path, const std::string& content);
    std::string VgetFile (const std::string& path) const;
    void VsetBlock (const std::string& target, const std::string& content);
    std::string VgetBlock (const std::string& target) const;
    void VsetValue (const std::string& target, const std::string& value);
    /** The value a "Set" or "SetStr" left (empty when none). */
    std::string VgetValue (const std::string& target) const;
    /** Fault switch: the file's byte at `position` is read back changed (every bit
        flipped) by "DownloadFile", while the file itself stays as uploaded. */
    void VsetFileReadFault (const std::string& path, size_t position);

    /** A heartbeat of the identity to the service's port, addressed to `destination`. */
    bool VsendHeartBeat (const std::string& destination = "00-00-00-00-00-00");
    /** The heartbeat datagram a device of that identity sends (its address, ports
        and status as given: nothing is filled in). */
    static std::string VheartBeatFrame (const Identity& identity, const std::string& destination = "00-00-00-00-00-00");
    /** The device's answer to a device-information request from `requester` (a MAC
        text), and to a keep-alive on its control connection (its identity as given:
        nothing is filled in). */
    static std::string VdeviceInfoFrame (const Identity& identity, const std::string& requester);
    static std::string VkeepAliveFrame (const Identity& identity);
    /** Any datagram to the service's port. */
    bool VsendDatagram (const std::string& bytes);
    /** Datagrams received on the UDP socket, in order. */
    std::vector<std::string> VgetDatagrams() const;

    /** Time stamps received messages with this clock (default: the system clock). */
    void VsetClock (VNetworkClock* clock);

    std::vector<Received> VgetReceived() const;
    /** Keeps at most this many bytes of each received message in `VgetReceived`
        (default: all). A long upload otherwise keeps every piece it carried. */
    void VsetRecordedMessageLimit (size_t bytes);
    int VcountReceived (const std::string& word) const;
    /** Messages left without an answer (a silent answer, none of the device's own, or
        a dropped or reset connection): a client waiting for one ends by its idle limit. */
    int VgetUnansweredCount() const;
    int VgetAcceptedCount() const;
    int VgetOpenConnectionCount() const;
    /** It holds just the two connections a PC keeps open to it: one to the control port
        that has carried a keep-alive, and one to the update port. A request's connection
        the PC has closed may still be open here for a while, and one just connected may
        not be accepted yet: counting before this holds can count either. */
    bool VholdsControlAndUpdate() const;

    /** Polls the condition every few milliseconds until it holds; false once the bound
        passes (`timeoutMs` raised to the test support's floor, support/VWaitBound.h). */
    static bool VwaitFor (const std::function<bool()>& condition, int timeoutMs);

    /** A message in the device format: 0x1B, word, ' ', segments, 0x0D. */
    static std::string Vframe (const std::string& word, const std::string& segments = {});
    /** One string-kind segment: path, ':', value, 0x00. */
    static std::string Vtext (const std::string& path, const std::string& value);
    /** A binary message with one segment carrying `value`, stuffed. */
    static std::string VbinaryFrame (const std::string& word, const std::string& path, const std::string& value);
    /** The byte stuffing of binary values (COBS with every byte XOR 0x0D) and its inverse;
        decoding gives false for a cut or malformed value. */
    static std::string Vencode (const std::string& raw);
    static bool Vdecode (const std::string& encoded, std::string& raw);
    static bool Vdecode (const char* encoded, size_t length, std::string& raw);

    /** The command word of a message, empty when it has none. */
    static std::string VgetWord (const std::string& message);

private:
    struct Connection
    {
        int fd;
        int number;
        std::string pending;
        bool update = false;
        bool wan = false;
        size_t searched = 0;   ///< bytes of `pending` already searched for a message end
    };

    void run() override;
    void vserve (Connection& connection, const std::string& message);
    Response vresponseFor (const std::string& word, bool update);
    std::string vbuiltinAnswer (const Connection& connection, const std::string& message);
    /** The "/Dev/PresetInfo" block of the preset blocks held; call with the lock held. */
    std::string vpresetDirectory() const;
    void vhandleDatagram (const std::string& datagram);
    bool vsendToService (const std::string& bytes);
    bool vlistenOn (int& fd, int& boundPort, int wantedPort);
    void vaccept (int fd, bool update, bool wan = false);
    static void vsendAll (int fd, const std::string& bytes);
    void vnoteUnanswered();
    static void vreset (int fd);

    const juce::String address;
    const int lifetimeMs;
    int listenFd = -1;
    int port = 0;
    int updateListenFd = -1;
    int updatePort = 0;
    int wanListenFd = -1;
    int wanPort = 0;
    int udpFd = -1;
    int udpPort = 0;
    VNetworkClock* clock = nullptr;

    mutable juce::CriticalSection lock;
    std::map<std::string, Response> standing;
    std::map<std::string, std::deque<Response>> queued;
    std::vector<Received> received;
    size_t recordedMessageLimit = std::string::npos;
    std::vector<Connection> connections;
    std::vector<std::string> pushes;
    std::vector<std::string> updatePushes;
    std::vector<std::string> datagrams;
    std::map<std::string, std::string> files, blocks, values;
    std::map<std::string, size_t> readFaults;
    Identity identity;
    bool actsAsDevice = false;
    int servicePort = 0;
    bool resetRequested = false;
    bool stopListeningRequested = false;
    VPeerHandshake handshake;
    int accepted = 0;
    int unanswered = 0;

    JUCE_DECLARE_NON_COPYABLE (VSimulatedMarwenDevice)
};
