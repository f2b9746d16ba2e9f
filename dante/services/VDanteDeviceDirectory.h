#pragma once

#include "dante/library/dt_dnssd/dt_dns_service.h"
#include "dante/library/dt_dnssd/dt_dnssd.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** What DNS-SD says of one Dante device. */
struct VDanteKnownDevice
{
    std::string name;
    bool hasConmon = false;            ///< "_netaudio-cmc._udp" resolved
    bool hasRouting = false;           ///< "_netaudio-arc._udp" resolved
    dt_dnssd_cmc_txt conmon {};
    dt_dnssd_arc_txt routing {};
    uint32_t address = 0;              ///< IPv4 of its host, network order; 0 while unknown
    uint8_t deviceId[8] {};            ///< TXT "id", or made from the name
    uint16_t processId = 0;            ///< TXT "process", else 0
    uint8_t mac[6] {};                 ///< from the id, or made from the name

    bool VisKnown() const { return hasConmon || hasRouting; }
};

/**
    The Dante devices that DNS-SD reports, as the local ConMon server needs them: it
    browses "_netaudio-cmc._udp" and "_netaudio-arc._udp" on one interface (0 = any),
    resolves each service for its TXT record and host, and follows the host's IPv4
    address with a long-lived A query.

    It works through a DNS-SD service of its own (dt_dns_service.h: the layer over the
    Avahi client in the application, the loopback stand-in in tests), on the thread that
    calls it only. Names longer than 31 characters are ignored and at most `maxDevices`
    devices are kept. A browse that ends with an error (the daemon went) forgets every
    device it reported and is started again by `Vtick`, once a second.

    The device identity: TXT "id" (16 hex digits) and "process" of the ConMon service.
    The interface MAC the server reports is the id's MAC when the id is in the EUI-64
    form (bytes 3 and 4 are FF FE), else its last six bytes; a device without an id gets
    a locally administered MAC made from its name, and an id made from that MAC.
*/
class VDanteDeviceDirectory
{
public:
    static constexpr size_t maxDevices = 256;
    static constexpr size_t maxNameLength = 31;
    static constexpr int restartIntervalMs = 1000;

    explicit VDanteDeviceDirectory (const dt_dns_service* service);
    ~VDanteDeviceDirectory();

    /** (Re)starts the browses on that interface, forgetting every device. */
    void Vstart (uint32_t interfaceIndex);
    /** Ends every operation and forgets every device (each reported gone). */
    void Vstop();

    /** The sockets of the running operations. */
    std::vector<int> VgetSockets() const;
    /** Processes one reply of the operation whose socket is readable. */
    void Vprocess (int socket);
    /** Starts failed browses again once `restartIntervalMs` passed since they failed. */
    void Vtick (int64_t nowMs);

    const VDanteKnownDevice* Vfind (const std::string& name) const;
    size_t VgetNumberOfDevices() const { return devices.size(); }

    /** A device became known (true) or went (false). */
    std::function<void (const VDanteKnownDevice& device, bool present)> onPresence;
    /** A device's address became known or changed. */
    std::function<void (const VDanteKnownDevice& device)> onAddress;

    /** The MAC and id the server reports for a device of that name and TXT id. */
    static void VmakeIdentity (VDanteKnownDevice& device);

private:
    enum class Kind { browse, resolve, query };
    struct Operation
    {
        VDanteDeviceDirectory* owner = nullptr;
        Kind kind = Kind::browse;
        int service = 0;                 ///< 0 ConMon, 1 routing
        std::string name;
        dt_dns_ref ref = nullptr;
        bool ended = false;
    };

    const dt_dns_service* dns;
    uint32_t interfaceIndex = 0;
    std::map<dt_dns_ref, std::unique_ptr<Operation>> operations;
    std::map<std::string, VDanteKnownDevice> devices;
    bool browseFailed[2] = { false, false };
    int64_t failedAt = -1;
    bool running = false;

    void vstartBrowse (int service);
    Operation* vfindOperation (Kind kind, int service, const std::string& name);
    void vend (Operation* operation);
    void vreapEnded();
    void vforget (const std::string& name, int service);
    void vforgetAll (int service);

    static void vbrowseReply (dt_dns_ref, uint32_t flags, uint32_t index, dt_dns_error error, const char* name,
                              const char* type, const char* domain, void* context);
    static void vresolveReply (dt_dns_ref, uint32_t flags, uint32_t index, dt_dns_error error, const char* fullname,
                               const char* host, uint16_t port, uint16_t length, const uint8_t* txt, void* context);
    static void vqueryReply (dt_dns_ref, uint32_t flags, uint32_t index, dt_dns_error error, const char* fullname,
                             uint16_t rrtype, uint16_t rrclass, uint16_t length, const void* rdata, uint32_t ttl,
                             void* context);
};
