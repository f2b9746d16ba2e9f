/*
 * Keeps a table of devices found over DNS-SD and reports when they come, go or get an address.
 * Data moves in stages: a browse reply makes an entry and starts a resolve, the resolve reply
 * fills in the TXT data and identity and starts an address query, and the query reply sets the
 * address. The caller polls the sockets from `VgetSockets`, hands a readable one to `Vprocess`,
 * which runs these reply callbacks, and calls `Vtick` so that failed browses start again.
 * Operations are first marked ended and released later by `vreapEnded`, because replies arrive
 * while their own operation is in use.
 */
#include "dante/services/VDanteDeviceDirectory.h"

#include <cstring>

namespace
{
    // The index is the service number used throughout: `Operation::service`, `browseFailed` and
    // the choice between `hasConmon` (0) and `hasRouting` (1).
    const char* const danteDirectoryTypes[2] = { "_netaudio-cmc._udp.", "_netaudio-arc._udp." };
    const char* const danteDirectoryDomain = "local.";

    bool danteDirectoryAllZero (const uint8_t* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    }
}

VDanteDeviceDirectory::VDanteDeviceDirectory (const dt_dns_service* service) : dns (service)
{
}

VDanteDeviceDirectory::~VDanteDeviceDirectory()
{
    // Cleared before `Vstop`, which would otherwise report every known device as gone to an owner
    // that may itself be going away.
    onPresence = nullptr;
    onAddress = nullptr;
    Vstop();
}

void VDanteDeviceDirectory::Vstart (uint32_t index)
{
    Vstop();
    interfaceIndex = index;
    running = true;
    vstartBrowse (0);
    vstartBrowse (1);
}

void VDanteDeviceDirectory::Vstop()
{
    running = false;
    for (auto& [ref, operation] : operations)
        vend (operation.get());
    vreapEnded();
    // The table is swapped out first, so a callback that calls `Vfind` already sees the directory
    // empty. Entries that were browsed but never resolved were not announced, so they are dropped
    // silently.
    std::map<std::string, VDanteKnownDevice> gone;
    gone.swap (devices);
    for (const auto& [name, device] : gone)
        if (device.VisKnown() && onPresence)
            onPresence (device, false);
    browseFailed[0] = browseFailed[1] = false;
    failedAt = -1;
}

// The set changes as replies start and end operations, so it has to be fetched again after
// `Vprocess` or `Vtick`.
std::vector<int> VDanteDeviceDirectory::VgetSockets() const
{
    std::vector<int> sockets;
    if (dns == nullptr)
        return sockets;
    for (const auto& [ref, operation] : operations)
        if (! operation->ended)
        {
            const int socket = dns->ref_socket (dns->context, ref);
            if (socket >= 0)
                sockets.push_back (socket);
        }
    return sockets;
}

void VDanteDeviceDirectory::Vprocess (int socket)
{
    if (dns == nullptr)
        return;
    // The reply may add operations to this map while the loop stands on an element. That is sound
    // because a `std::map` insertion leaves iterators valid and nothing is erased before
    // `vreapEnded` below.
    for (auto& [ref, operation] : operations)
        if (! operation->ended && dns->ref_socket (dns->context, ref) == socket)
        {
            const dt_dns_error error = dns->process_result (dns->context, ref);
            if (error != DT_DNS_OK && error != DT_DNS_ERR_UNKNOWN && operation->kind == Kind::browse)
            {
                browseFailed[operation->service] = true;
                vend (operation.get());
            }
            break;
        }
    vreapEnded();
}

void VDanteDeviceDirectory::Vtick (int64_t nowMs)
{
    if (! running || (! browseFailed[0] && ! browseFailed[1]))
        return;
    // The first tick after a failure only notes the time, since failures are recorded without a
    // clock. With failure noted at 5000, a tick at 5999 does nothing and one at 6000 restarts.
    // Both services share this time, so a browse that fails later restarts along with the first.
    if (failedAt < 0)
    {
        failedAt = nowMs;
        return;
    }
    if (nowMs - failedAt < restartIntervalMs)
        return;
    failedAt = -1;
    for (int service = 0; service < 2; ++service)
        if (browseFailed[service])
        {
            // Cleared before the call because `vstartBrowse` sets it again when the start fails,
            // which begins a new wait.
            browseFailed[service] = false;
            vstartBrowse (service);
        }
}

// An entry exists from the browse reply on, but is hidden here until one of its services has
// resolved. The pointer refers into the table and is valid only until the device is forgotten.
const VDanteKnownDevice* VDanteDeviceDirectory::Vfind (const std::string& name) const
{
    const auto found = devices.find (name);
    return found != devices.end() && found->second.VisKnown() ? &found->second : nullptr;
}

void VDanteDeviceDirectory::VmakeIdentity (VDanteKnownDevice& device)
{
    // An id of eight zero bytes counts as no id, even when the flag is set.
    const bool hasId = device.hasConmon && (device.conmon.flags & DT_DNSSD_CMC_ID) != 0
                       && ! danteDirectoryAllZero (device.conmon.id, 8);
    if (hasId)
    {
        std::memcpy (device.deviceId, device.conmon.id, 8);
        const uint8_t* id = device.conmon.id;
        // Id 02 11 22 FF FE 33 44 55 gives MAC 02:11:22:33:44:55, the two filler bytes being left
        // out.
        if (id[3] == 0xFF && id[4] == 0xFE)
        {
            std::memcpy (device.mac, id, 3);
            std::memcpy (device.mac + 3, id + 5, 3);
        }
        else
        {
            // Id 00 00 02 11 22 33 44 55 gives MAC 02:11:22:33:44:55.
            std::memcpy (device.mac, id + 2, 6);
        }
    }
    else
    {
        // FNV-1a of the name: stable across starts, a locally administered unicast MAC.
        uint64_t hash = 1469598103934665603ull;
        for (unsigned char c : device.name)
            hash = (hash ^ c) * 1099511628211ull;
        for (int i = 0; i < 6; ++i)
            device.mac[i] = (uint8_t) (hash >> (8 * i));
        // Clears the multicast bit and sets the locally administered one: 0xA5 becomes 0xA6.
        device.mac[0] = (uint8_t) ((device.mac[0] & 0xFC) | 0x02);
        const uint8_t* m = device.mac;
        const uint8_t made[8] = { m[0], m[1], m[2], 0xFF, 0xFE, m[3], m[4], m[5] };
        std::memcpy (device.deviceId, made, 8);
    }
    device.processId = device.hasConmon && (device.conmon.flags & DT_DNSSD_CMC_PROCESS) != 0 ? device.conmon.process : 0;
}

void VDanteDeviceDirectory::vstartBrowse (int service)
{
    if (dns == nullptr)
        return;
    // The heap object is the callback context, so its address must stay the same; moving the
    // `unique_ptr` into the map does not change it.
    auto operation = std::make_unique<Operation>();
    operation->owner = this;
    operation->kind = Kind::browse;
    operation->service = service;
    dt_dns_ref ref = nullptr;
    if (dns->browse (dns->context, &ref, 0, interfaceIndex, danteDirectoryTypes[service], danteDirectoryDomain,
                     vbrowseReply, operation.get()) != DT_DNS_OK || ref == nullptr)
    {
        browseFailed[service] = true;
        return;
    }
    operation->ref = ref;
    operations[ref] = std::move (operation);
}

// Ended operations are passed over, so a replacement can start before the old one is released.
VDanteDeviceDirectory::Operation* VDanteDeviceDirectory::vfindOperation (Kind kind, int service, const std::string& name)
{
    for (auto& [ref, operation] : operations)
        if (! operation->ended && operation->kind == kind && operation->service == service && operation->name == name)
            return operation.get();
    return nullptr;
}

// Only marks: this is called from within the operation's own reply and from loops over the map,
// where releasing it would pull it from under the caller.
void VDanteDeviceDirectory::vend (Operation* operation)
{
    if (operation != nullptr)
        operation->ended = true;
}

void VDanteDeviceDirectory::vreapEnded()
{
    for (auto it = operations.begin(); it != operations.end();)
    {
        if (it->second->ended)
        {
            // The reference ends before the erase frees the `Operation` that serves as its
            // callback context.
            if (dns != nullptr)
                dns->ref_end (dns->context, it->first);
            it = operations.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

// Withdraws one service from a device. The entry stays while the other service is resolved;
// otherwise its remaining operations end with it, and it is reported gone only if it had been
// known.
void VDanteDeviceDirectory::vforget (const std::string& name, int service)
{
    const auto found = devices.find (name);
    if (found == devices.end())
        return;
    vend (vfindOperation (Kind::resolve, service, name));
    VDanteKnownDevice& device = found->second;
    const bool wasKnown = device.VisKnown();
    (service == 0 ? device.hasConmon : device.hasRouting) = false;
    if (device.VisKnown())
        return;
    vend (vfindOperation (Kind::resolve, 1 - service, name));
    vend (vfindOperation (Kind::query, 0, name));
    // Copied because the erase destroys the entry, and the callback should run when the table no
    // longer holds it.
    const VDanteKnownDevice gone = device;
    devices.erase (found);
    if (wasKnown && onPresence)
        onPresence (gone, false);
}

void VDanteDeviceDirectory::vforgetAll (int service)
{
    // The names are copied first since `vforget` erases from the map.
    std::vector<std::string> names;
    for (const auto& [name, device] : devices)
        names.push_back (name);
    for (const auto& name : names)
        vforget (name, service);
}

void VDanteDeviceDirectory::vbrowseReply (dt_dns_ref, uint32_t flags, uint32_t index, dt_dns_error error,
                                          const char* name, const char*, const char*, void* context)
{
    auto* operation = static_cast<Operation*> (context);
    VDanteDeviceDirectory& self = *operation->owner;
    if (error != DT_DNS_OK)
    {
        self.browseFailed[operation->service] = true;
        self.vend (operation);
        self.vforgetAll (operation->service);
        return;
    }
    if (name == nullptr || std::strlen (name) > maxNameLength || name[0] == 0)
        return;
    const std::string device = name;
    if ((flags & DT_DNS_FLAG_ADD) == 0)
    {
        self.vforget (device, operation->service);
        return;
    }
    if (self.devices.find (device) == self.devices.end())
    {
        // Unresolved entries count towards the limit too, as they are made here.
        if (self.devices.size() >= maxDevices)
            return;
        self.devices[device].name = device;
    }
    // A repeated announcement keeps the running resolve, which is not ended after its first reply
    // and so can deliver later TXT changes.
    if (self.vfindOperation (Kind::resolve, operation->service, device) != nullptr)
        return;
    auto resolve = std::make_unique<Operation>();
    resolve->owner = &self;
    resolve->kind = Kind::resolve;
    resolve->service = operation->service;
    resolve->name = device;
    dt_dns_ref ref = nullptr;
    if (self.dns->resolve (self.dns->context, &ref, 0, index, name, danteDirectoryTypes[operation->service],
                           danteDirectoryDomain, vresolveReply, resolve.get()) != DT_DNS_OK || ref == nullptr)
        return;
    resolve->ref = ref;
    self.operations[ref] = std::move (resolve);
}

void VDanteDeviceDirectory::vresolveReply (dt_dns_ref, uint32_t, uint32_t index, dt_dns_error error, const char*,
                                           const char* host, uint16_t, uint16_t length, const uint8_t* txt, void* context)
{
    auto* operation = static_cast<Operation*> (context);
    VDanteDeviceDirectory& self = *operation->owner;
    const auto found = self.devices.find (operation->name);
    if (found == self.devices.end() || error != DT_DNS_OK)
        return;
    VDanteKnownDevice& device = found->second;
    const bool wasKnown = device.VisKnown();
    if (operation->service == 0)
    {
        dt_dnssd_parse_cmc_txt (&device.conmon, txt != nullptr ? txt : reinterpret_cast<const uint8_t*> (""),
                                txt != nullptr ? length : 0);
        device.hasConmon = true;
    }
    else
    {
        dt_dnssd_parse_arc_txt (&device.routing, txt != nullptr ? txt : reinterpret_cast<const uint8_t*> (""),
                                txt != nullptr ? length : 0);
        device.hasRouting = true;
    }
    // Done after each resolve: if routing resolves first, the identity is made from the name until
    // a ConMon record brings an id.
    VmakeIdentity (device);
    // One address query per device, on the host the first resolve names.
    if (host != nullptr && host[0] != 0 && std::strlen (host) < DT_DNS_MAX_NAME
        && self.vfindOperation (Kind::query, 0, device.name) == nullptr)
    {
        auto query = std::make_unique<Operation>();
        query->owner = &self;
        query->kind = Kind::query;
        query->name = device.name;
        dt_dns_ref ref = nullptr;
        if (self.dns->query_record (self.dns->context, &ref, DT_DNS_FLAG_LONG_LIVED, index, host, DT_DNS_TYPE_A,
                                    DT_DNS_CLASS_IN, vqueryReply, query.get()) == DT_DNS_OK && ref != nullptr)
        {
            query->ref = ref;
            self.operations[ref] = std::move (query);
        }
    }
    // Reported last, so the receiver gets a filled identity, and only on the step from unknown to
    // known; the second service or a TXT update does not report again.
    if (! wasKnown && self.onPresence)
        self.onPresence (device, true);
}

void VDanteDeviceDirectory::vqueryReply (dt_dns_ref, uint32_t flags, uint32_t, dt_dns_error error, const char*,
                                         uint16_t rrtype, uint16_t, uint16_t length, const void* rdata, uint32_t,
                                         void* context)
{
    auto* operation = static_cast<Operation*> (context);
    VDanteDeviceDirectory& self = *operation->owner;
    const auto found = self.devices.find (operation->name);
    if (found == self.devices.end() || error != DT_DNS_OK || rrtype != DT_DNS_TYPE_A || length != 4 || rdata == nullptr)
        return;
    VDanteKnownDevice& device = found->second;
    uint32_t address = 0;
    std::memcpy (&address, rdata, 4);
    if ((flags & DT_DNS_FLAG_ADD) == 0)
    {
        if (device.address == address)
            device.address = 0;
        return;
    }
    if (device.address == address)
        return;
    device.address = address;
    if (self.onAddress)
        self.onAddress (device);
}
