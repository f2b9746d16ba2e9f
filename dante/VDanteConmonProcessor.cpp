/*
 * Sends control messages, queries and keepalive subscriptions to Dante devices through one ConMon
 * client, and chooses the network interface through a manager client. `VinitializeConmonService`
 * comes first: it makes both clients and the queue that brings calls from other threads to the
 * processing thread. A send reserves a slot in the request table, calls the library and writes the
 * returned handle into the slot; the result callbacks of `VDanteCommonProcessor` free the slot by
 * that handle, and the sweep deals with requests that got no answer. Interface names and refused
 * settings are shared between threads under `interfaceLock`.
 */
#include "dante/VDanteConmonProcessor.h"

#include "core/VLog.h"
#include "dante/VDanteCommonProcessor.h"
#include "dante/VDanteInstanceSlot.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_socket_set.h"
#include "dante/library/cmm/cmm_client.h"
#include "dante/library/conmon/conmon_client.h"
#include "dante/library/conmon/conmon_message.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/tls/EventQueue.h"

#include <array>
#include <cstdio>
#include <vector>

namespace
{
    /** A zeroed body buffer large enough for every control body. */
    using DanteConmonBody = std::array<uint8_t, CONMON_MAX_BODY_ADHOC>;

    /** The manager's interface names are UTF-16 without a length: up to the first 0. */
    juce::String danteConmonWideName (const uint16_t* name)
    {
        if (name == nullptr)
            return {};
        // The bound comes first in the test, so a name that fills the whole field without a 0 is
        // read to its end and no further. For 'e', 'n', '0', 0 the length is 3.
        size_t length = 0;
        while (length < (size_t) CMM_NAME_CHARS && name[length] != 0)
            ++length;
        return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name),
                             juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name + length));
    }

    // The way back, for searching the manager's options. The array starts zeroed, so nothing but
    // zeros follows the text. The size given is in bytes, twice CMM_NAME_CHARS, and a longer name
    // is cut to fit with its final 0.
    std::array<uint16_t, CMM_NAME_CHARS> danteConmonWideText (const juce::String& text)
    {
        std::array<uint16_t, CMM_NAME_CHARS> wide {};
        text.copyToUTF16 ((juce::CharPointer_UTF16::CharType*) wide.data(), sizeof (wide));
        return wide;
    }
}

VDanteConmonProcessor& VDanteConmonProcessor::VgetInstance()
{
    return VDanteInstanceSlot<VDanteConmonProcessor>::Vget();
}

VDanteConmonProcessor* VDanteConmonProcessor::VfindInstance()
{
    return VDanteInstanceSlot<VDanteConmonProcessor>::Vfind();
}

void VDanteConmonProcessor::VdeleteInstance()
{
    VDanteInstanceSlot<VDanteConmonProcessor>::Vdelete();
}

VDanteConmonProcessor::VDanteConmonProcessor() = default;

// The order matters: the queue's socket leaves the event loop first, because its handler holds
// this object and reads the queue. Only then is the queue destroyed, and the clients after it.
VDanteConmonProcessor::~VDanteConmonProcessor()
{
    if (handOver != nullptr && environment != nullptr)
        if (aud_event_loop* loop = aud_env_get_event_loop (dapi_env_get_aud_env (environment)))
            aud_socket_set_handler (loop, handOver->receive_socket(), AUD_SOCKET_LIST_READ, nullptr, nullptr, AUD_HANDLER_SET);
    handOver.reset();
    if (conmonClient != nullptr)
        conmon_client_delete (conmonClient);
    // The manager client owns a socket and a channel in the environment's loop: it
    // goes with the processor rather than being left behind.
    if (managerClient != nullptr)
        cmm_client_delete (managerClient);
}

// ----------------------------------------------------------------------------------
// Set-up

aud_error VDanteConmonProcessor::VinitializeConmonService (dapi_env* newEnvironment)
{
    // The calling thread counts as the library's thread from here on, so calls made during set-up
    // run directly. `VsetProcessingThreadRunning` passes that role on when the loop starts.
    environment = newEnvironment;
    libraryThread = std::this_thread::get_id();
    aud_event_loop* loop = environment != nullptr ? aud_env_get_event_loop (dapi_env_get_aud_env (environment)) : nullptr;
    // A second call keeps the queue it finds. Without an environment there is no loop to watch the
    // socket, so no queue is made.
    if (handOver == nullptr && loop != nullptr)
    {
        // A queue that cannot be made does not stop the set-up. `vhandOver` then returns false,
        // and calls run on the thread that makes them.
        try
        {
            handOver = std::make_unique<EventQueue>();
        }
        catch (const std::exception& e)
        {
            VUtility::VlogMessageString (1, juce::String ("VDanteConmonProcessor->VinitializeConmonService: No hand-over to the processing thread: ")
                                                + e.what());
        }
        // If the loop does not take the socket, nothing would wake it for posted work and that
        // work would wait for ever, so the queue is given up and calls run directly instead.
        if (handOver != nullptr
            && aud_socket_set_handler (loop, handOver->receive_socket(), AUD_SOCKET_LIST_READ, &VDanteConmonProcessor::vhandOverReady,
                                       this, AUD_HANDLER_SET) != AUD_SUCCESS)
            handOver.reset();
    }

    conmon_client_config* config = conmon_client_config_new ("Pelora Dante Console");
    if (config != nullptr)
    {
        // Port 0 means that none was set, and the address in the new configuration stays as the
        // library made it.
        if (serverPort != 0)
            aud_sockaddr_set_port (&config->server, serverPort);
        conmon_client_new (environment, config, &conmonClient);
        conmon_client_config_delete (config);
    }

    // Without a ConMon client the set-up still goes on to the manager. The returned result speaks
    // for the manager alone; how the connection went is reported later by
    // `VdanteConmonConnectHandler`.
    if (conmonClient != nullptr)
    {
        conmon_client_set_context (conmonClient, environment);
        // The limit is set before connecting, as the connect handler sends a burst of
        // registrations as soon as the connection stands.
        conmon_client_set_max_requests (conmonClient, (uint32_t) maxRequests);
        conmon_client_connect (conmonClient, VDanteCommonProcessor::VdanteConmonConnectHandler, nullptr);
    }

    managerClient = cmm_client_new (environment != nullptr ? dapi_env_get_aud_env (environment) : nullptr);
    if (managerClient == nullptr)
        return AUD_ERR_NOMEMORY;
    // The port and the event callback are set before registering, so that the registration goes to
    // the right server and the first events find their handler.
    if (managerPort != 0)
        cmm_client_set_server_port (managerClient, managerPort);
    cmm_client_init (managerClient, "Conmon Manager Client");
    cmm_client_set_context (managerClient, environment);
    cmm_client_set_event_callback (managerClient, VDanteCommonProcessor::VconmonManagerEventHandler);
    return cmm_client_register (managerClient);
}

// ----------------------------------------------------------------------------------
// Hand-over to the processing thread

void VDanteConmonProcessor::VsetProcessingThreadRunning (bool running)
{
    // Takes the id of the calling thread, so the processing thread must call this itself. With
    // false there is no owner, and calls from any thread run at once on their caller.
    libraryThread = running ? std::this_thread::get_id() : std::thread::id();
}

// True means that the work was posted and the caller must return; false means that the caller does
// the work itself. Callers post a call to their own method: when it runs on the owning thread this
// returns false, so the work is done there and not posted again.
bool VDanteConmonProcessor::vhandOver (std::function<void()> work)
{
    // Read once, so that both comparisons below judge the same owner even if the loop starts or
    // ends meanwhile.
    const auto owner = libraryThread.load();
    if (handOver == nullptr || owner == std::thread::id() || std::this_thread::get_id() == owner)
        return false;
    handOver->post (std::move (work));
    return true;
}

// Called by the event loop when the queue's socket can be read, and so on the thread that drives
// the library. The context is the processor given when the socket was registered.
void VDanteConmonProcessor::vhandOverReady (int, int, unsigned, void* context)
{
    auto* processor = static_cast<VDanteConmonProcessor*> (context);
    if (processor->handOver != nullptr)
        processor->handOver->process();
}

// Posted work carries a device's name instead of its pointer, since the device may be deleted
// before the work runs. Null means that it has gone and the request is dropped. `VhasInstance` is
// asked first so that a late request does not create the list anew.
VDanteProcessDevice* VDanteConmonProcessor::vfindDevice (const juce::String& name)
{
    auto* device = VDanteProcessDeviceList::VhasInstance() ? VDanteProcessDeviceList::VgetInstance().VgetProcessDevice (name)
                                                           : nullptr;
    if (device == nullptr)
        VUtility::VlogMessageString (2, "VDanteConmonProcessor: device gone before its request was sent: " + name);
    return device;
}

// ----------------------------------------------------------------------------------
// Control messages

void VDanteConmonProcessor::vsendConMonControlMessage (VDanteProcessDevice* device, const uint8_t* body, size_t size,
                                                       bool statisticsQuery)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteConmonProcessor->vsendConMonControlMessage: Null ProcessDevice. Abort!");
        return;
    }
    // The body lies on the caller's stack and is gone when the posted work runs, so its bytes are
    // copied. The name is copied for the same reason.
    if (vhandOver ([this, name = device->name, bytes = std::vector<uint8_t> (body, body + size), statisticsQuery] {
            if (auto* found = vfindDevice (name))
                vsendConMonControlMessage (found, bytes.data(), bytes.size(), statisticsQuery);
        }))
        return;
    // Tested after the hand-over, so that the flag is read on the thread where the result handler
    // sets it. Just the statistics poll is held back; other messages to the device still go out.
    if (statisticsQuery && device->statisticsUnsupported != 0)
        return;

    // The slot is taken before the sending: when the table is full nothing goes out, and no answer
    // can arrive that has no slot.
    const int slot = vaddOutstandingRequest (device, VDanteRequestKind::conMonRequest);
    if (slot < 0)
    {
        VUtility::VlogMessage (1, "VDanteConmonProcessor->vsendConMonControlMessage: Too many outstanding requests! Abort!");
        return;
    }

    // A request whose sending fails at once keeps its slot until the sweep frees it.
    conmon_client_request* request = nullptr;
    const aud_time timeout { 1, 3000000 };
    conmon_client_send_control_message (conmonClient, VDanteCommonProcessor::VdanteConmonSendMessageResultHandler,
                                        &request, device->name.toRawUTF8(), 0xFFFF, CONMON_VENDOR_ID_VIVOZEZI, body,
                                        size, &timeout);
    // The handle is known only after the call. That is early enough, because the result is
    // delivered by later socket processing on this same thread.
    requests.VsetRequestId (slot, (uintptr_t) request);
    // This mark lets the result handler tell a statistics query from a setting. Without a handle
    // it becomes 0, which is the same as no query in flight.
    if (statisticsQuery)
        device->statisticsRequestId = (uintptr_t) request;
}

// The pattern of the senders below: a zeroed body is initialised, the value is set, and the size
// is read from the finished body last. The same body without a value is the query, as in
// `VsendConMonEncodingQuery`.
void VDanteConmonProcessor::VsendConMonEncoding (VDanteProcessDevice* device, uint16_t encoding)
{
    DanteConmonBody body {};
    conmon_enc_control_init (body.data(), 0);
    conmon_enc_control_set_encoding (body.data(), encoding);
    vsendConMonControlMessage (device, body.data(), conmon_enc_control_get_size (body.data()));
}

void VDanteConmonProcessor::VsendConMonSampleRate (VDanteProcessDevice* device, uint32_t rate)
{
    DanteConmonBody body {};
    conmon_srate_control_init (body.data(), 0);
    conmon_srate_control_set_rate (body.data(), rate);
    vsendConMonControlMessage (device, body.data(), conmon_srate_control_get_size (body.data()));
}

// The clocking body can carry more than one setting. Here just the slave-only value is set, so the
// preferred master goes in a message of its own and changing one does not touch the other.
void VDanteConmonProcessor::VsendConMonSlaveOnly (VDanteProcessDevice* device, bool slaveOnly)
{
    DanteConmonBody body {};
    conmon_clocking_control_init (body.data(), 0);
    conmon_clocking_control_set_slave_only (body.data(), slaveOnly);
    vsendConMonControlMessage (device, body.data(), conmon_clocking_control_get_size (body.data()));
}

void VDanteConmonProcessor::VsendConMonPreferredMaster (VDanteProcessDevice* device, uint8_t preferredMaster)
{
    DanteConmonBody body {};
    conmon_clocking_control_init (body.data(), 0);
    conmon_clocking_control_set_preferred_master (body.data(), preferredMaster);
    vsendConMonControlMessage (device, body.data(), conmon_clocking_control_get_size (body.data()));
}

// Addresses come in as numbers in the machine's own byte order; the interface number is passed on
// unchanged.
void VDanteConmonProcessor::VsendConMonStaticInterface (VDanteProcessDevice* device, uint16_t interfaceNumber,
                                                        uint32_t address, uint32_t netmask, uint32_t dnsServer,
                                                        uint32_t gateway)
{
    DanteConmonBody body {};
    conmon_interface_control_init (body.data(), 0);
    // The body takes the addresses in network byte order. On a little-endian machine 0x01020304
    // becomes 0x04030201, which lies in memory as the bytes 01 02 03 04; on a big-endian machine
    // the value stays as it is.
    conmon_interface_control_set_static (body.data(), interfaceNumber, juce::ByteOrder::swapIfLittleEndian (address),
                                         juce::ByteOrder::swapIfLittleEndian (netmask),
                                         juce::ByteOrder::swapIfLittleEndian (dnsServer),
                                         juce::ByteOrder::swapIfLittleEndian (gateway));
    vsendConMonControlMessage (device, body.data(), conmon_interface_control_get_size (body.data()));
}

// Needs no addresses, as the device gets them by DHCP; the interface number says which of its
// interfaces is meant.
void VDanteConmonProcessor::VsendConMonDynamicInterface (VDanteProcessDevice* device, uint16_t interfaceNumber)
{
    DanteConmonBody body {};
    conmon_interface_control_init (body.data(), 0);
    conmon_interface_control_set_dhcp (body.data(), interfaceNumber);
    vsendConMonControlMessage (device, body.data(), conmon_interface_control_get_size (body.data()));
}

// Sent as an ordinary message, not as a statistics query: it goes out even after the poll was
// stopped as unsupported, and a refusal is kept for the setup screen.
void VDanteConmonProcessor::VsendConMonStatisticsClear (VDanteProcessDevice* device)
{
    DanteConmonBody body {};
    conmon_ifstats_query_init (body.data(), 0);
    conmon_ifstats_query_set_clear (body.data());
    vsendConMonControlMessage (device, body.data(), conmon_ifstats_query_get_size (body.data()));
}

// The same body as the clear request without the clear mark. The last argument makes it a
// statistics query, so it is skipped once the device is marked unsupported, and its id is
// remembered in the device.
void VDanteConmonProcessor::VsendConMonStatistics (VDanteProcessDevice* device)
{
    DanteConmonBody body {};
    conmon_ifstats_query_init (body.data(), 0);
    vsendConMonControlMessage (device, body.data(), conmon_ifstats_query_get_size (body.data()), true);
}

void VDanteConmonProcessor::VsendConMonEncodingQuery (VDanteProcessDevice* device)
{
    DanteConmonBody body {};
    conmon_enc_control_init (body.data(), 0);
    vsendConMonControlMessage (device, body.data(), conmon_enc_control_get_size (body.data()));
}

void VDanteConmonProcessor::VsendConMonSampleRateQuery (VDanteProcessDevice* device)
{
    DanteConmonBody body {};
    conmon_srate_control_init (body.data(), 0);
    vsendConMonControlMessage (device, body.data(), conmon_srate_control_get_size (body.data()));
}

// One query covers the clocking body as a whole, although slave-only and preferred master are set
// by separate messages.
void VDanteConmonProcessor::VsendConMonClockingQuery (VDanteProcessDevice* device)
{
    DanteConmonBody body {};
    conmon_clocking_control_init (body.data(), 0);
    vsendConMonControlMessage (device, body.data(), conmon_clocking_control_get_size (body.data()));
}

// Has no value to carry, so it goes out as a plain query with its own message type.
void VDanteConmonProcessor::VsendConMonIdentify (VDanteProcessDevice* device)
{
    VsendConMonQuery (device, 0x63);
}

// Initialised with `headerOnlyParameter` like the plain query, where the other control bodies pass
// 0.
void VDanteConmonProcessor::VsendConMonReset (VDanteProcessDevice* device)
{
    DanteConmonBody body {};
    conmon_sys_reset_init (body.data(), headerOnlyParameter);
    conmon_sys_reset_set_mode (body.data(), 0);
    vsendConMonControlMessage (device, body.data(), conmon_sys_reset_get_size (body.data()));
}

// The size does not depend on the message type, which is why the size call takes no body here.
void VDanteConmonProcessor::VsendConMonQuery (VDanteProcessDevice* device, uint16_t messageType)
{
    DanteConmonBody body {};
    conmon_query_init (body.data(), messageType, headerOnlyParameter);
    vsendConMonControlMessage (device, body.data(), conmon_query_get_size());
}

// Makes three independent requests, each with its own slot. If the table fills up after the first,
// the other two are logged and dropped while the first stays valid. From another thread they are
// posted one by one and keep this order.
void VDanteConmonProcessor::VqueryDeviceAdditionalInformation (VDanteProcessDevice* device)
{
    VsendConMonSampleRateQuery (device);
    VsendConMonEncodingQuery (device);
    VsendConMonClockingQuery (device);
}

// Asks for the keepalive messages of one device. The outcome reaches the listeners through
// `VdanteConmonKeepAliveResultHandler`.
void VDanteConmonProcessor::VregisterDeviceKeepAliveMessage (VDanteProcessDevice* device)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteConmonProcessor->VregisterDeviceKeepAliveMessage: Null ProcessDevice. Abort!");
        return;
    }
    if (vhandOver ([this, name = device->name] {
            if (auto* found = vfindDevice (name))
                VregisterDeviceKeepAliveMessage (found);
        }))
        return;
    // Logged after the hand-over, so a call from another thread leaves one line, written when the
    // request is really made.
    VUtility::VlogMessageString (4, "VDanteCommonProcessor->VregisterDeviceKeepAliveMessage: +++++++ Subscribing to remote dante host \""
                                        + device->name + "\"");

    // The kind is passed on by the sweep, so a listener can tell a keepalive request that timed
    // out from a control message.
    const int slot = vaddOutstandingRequest (device, VDanteRequestKind::conMonKeepAlive);
    if (slot < 0)
    {
        VUtility::VlogMessage (1, "VDanteConmonProcessor->VregisterDeviceKeepAliveMessage: Too many outstanding requests! Abort!");
        return;
    }

    conmon_client_request* request = nullptr;
    conmon_client_subscribe (conmonClient, VDanteCommonProcessor::VdanteConmonKeepAliveResultHandler, &request,
                             CONMON_CHANNEL_TYPE_KEEPALIVE, device->name.toRawUTF8());
    requests.VsetRequestId (slot, (uintptr_t) request);
}

// Mirrors the registration and shares its result handler and request kind, so an unsubscribe that
// times out looks to the listeners like a subscribe that did.
void VDanteConmonProcessor::VunRegisterDeviceKeepAliveMessage (VDanteProcessDevice* device)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteConmonProcessor->VunRegisterDeviceKeepAliveMessage: Null ProcessDevice. Abort!");
        return;
    }
    if (vhandOver ([this, name = device->name] {
            if (auto* found = vfindDevice (name))
                VunRegisterDeviceKeepAliveMessage (found);
        }))
        return;
    VUtility::VlogMessageString (4, "VDanteCommonProcessor->VunRegisterDeviceMessage: ------ Unsubscribe remote dante host \""
                                        + device->name + "\"");

    // Unsubscribing needs a free slot as well: with a full table the request is not sent and the
    // subscription stays.
    const int slot = vaddOutstandingRequest (device, VDanteRequestKind::conMonKeepAlive);
    if (slot < 0)
    {
        VUtility::VlogMessage (1, "VDanteConmonProcessor->VunRegisterDeviceMessage: Too many outstanding requests! Abort!");
        return;
    }

    conmon_client_request* request = nullptr;
    conmon_client_unsubscribe (conmonClient, VDanteCommonProcessor::VdanteConmonKeepAliveResultHandler, &request,
                               CONMON_CHANNEL_TYPE_KEEPALIVE, device->name.toRawUTF8());
    requests.VsetRequestId (slot, (uintptr_t) request);
}

// ----------------------------------------------------------------------------------
// Request table

int VDanteConmonProcessor::vaddOutstandingRequest (VDanteProcessDevice* device, int kind)
{
    // The count-down sets how long the request may stay unanswered before the sweep reports it. A
    // negative result means that no slot was free.
    return requests.Vreserve (device, kind, requestCountDown);
}

// Returns the device the request was made for and frees the slot in the same step. For an unknown
// id it logs and returns null, and the result handlers then add a line of their own.
VDanteProcessDevice* VDanteConmonProcessor::vclearOutstandingRequest (uintptr_t requestId)
{
    VDanteProcessDevice* device = nullptr;
    if (requests.Vclear (requestId, &device))
        return device;

    // Written in hexadecimal, as the id is a handle: 4660 reads 0x1234. The longest 64-bit value
    // needs 2 + 16 characters and the final 0, which is 19 of the 32.
    char text[32];
    std::snprintf (text, sizeof (text), "0x%lx", (unsigned long) requestId);
    VUtility::VlogMessageString (1, juce::String ("VDanteConmonProcessor::vclearOutstandingRequest: **** NOT FOUND ID:") + juce::String (text));
    return nullptr;
}

// To be called before a device is deleted: the table holds plain pointers, and a late answer or
// the next sweep would otherwise reach the deleted device.
void VDanteConmonProcessor::VclearOutstandingDeviceRequest (VDanteProcessDevice* device)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteConmonProcessor->VclearOutstandingDeviceRequest: Null ProcessDevice. Abort!");
        return;
    }
    requests.VclearDevice (device);
}

// Runs with the loop's periodic sweep, and is also what frees the slots of requests whose sending
// failed at once, since no result comes for those.
void VDanteConmonProcessor::vcheckRequestTimeOut()
{
    for (const auto& request : requests.Vsweep())
    {
        auto* device = request.device;
        const int kind = request.kind;
        // A statistics query that never got its answer is no longer in flight: left
        // marked, a later request given the same id and refused would read as the
        // statistics being unsupported and stop the poll for good.
        if (device != nullptr && device->statisticsRequestId == request.requestId)
            device->statisticsRequestId = 0;
        // The kind says what timed out. Nothing is sent again here; whether to retry is left to
        // the listeners.
        listeners.Vcall ([device, kind] (VDanteProcessorListener& l) { l.VdanteDeviceRequestTimeOutHandler (device, kind); });
    }
}

// ----------------------------------------------------------------------------------
// ConMon manager

void VDanteConmonProcessor::VsetConmonManagerInterface (int index)
{
    // The index is handed over, not the name, so it is resolved against the list as it stands when
    // the work runs.
    if (vhandOver ([this, index] { VsetConmonManagerInterface (index); }))
        return;
    if (managerClient == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteConmonProcessor::VsetConmonManagerInterface: cmm not initialize yet. Aborted!");
        return;
    }

    // A copy taken under the lock, so the range test and the lookup below see the same list. With
    // three names 0 to 2 are accepted; -1 and 3 are refused and the valid choices logged.
    const juce::StringArray names = VgetInterfaceNames();
    if (index < 0 || index >= names.size())
    {
        VUtility::VlogMessageString (1, "VDanteConmonProcessor::VsetConmonManagerInterface: invalid interface index : "
                                            + juce::String (index));
        for (int i = 0; i < names.size(); ++i)
            VUtility::VlogMessageString (1, "VDanteConmonProcessor::VsetConmonManagerInterface: interface index : "
                                                + juce::String (i) + " - name : " + names[i]);
        return;
    }

    const juce::String name = names[index];
    // Saves the manager a new configuration that would change nothing.
    if (name == VgetActiveInterface())
    {
        VUtility::VlogMessageString (1, "VDanteConmonProcessor::VsetConmonManagerInterface: interface name : " + name
                                            + " is already active. No need to set interface!");
        return;
    }

    // The options are read afresh from the manager, because the interface may have gone since the
    // names were stored. In that case the search finds nothing and the configuration is left
    // alone.
    const cmm_options* options = cmm_client_get_interface_options (managerClient);
    const auto wideName = danteConmonWideText (name);
    const cmm_interface* found = options != nullptr ? cmm_interfaces_find_by_name (options, wideName.data()) : nullptr;
    if (found == nullptr)
    {
        VUtility::VlogMessageString (1, "VDanteConmonProcessor::VsetConmonManagerInterface: Invalid Interface : " + name);
        return;
    }

    // The buffer is the client's own: it is filled in place and not freed here. Its interface list
    // is cleared first, so that the chosen interface replaces the old one instead of joining it.
    cmm_system_config* config = cmm_client_get_config_buffer (managerClient);
    cmm_config_clear_interfaces (config);
    cmm_config_add_interface (config, options, cmm_interface_get_mac (found));
    // A manager that handles more than one interface gets an empty entry after the chosen one;
    // with a maximum of 1, or without known capabilities, the single entry is sent.
    const cmm_capabilities* capabilities = cmm_client_get_capabilities (managerClient);
    if (capabilities != nullptr && cmm_capabilities_get_max_interfaces (capabilities) > 1)
        cmm_config_add_empty_interface (config);
    // Without the flag the configuration goes out without its interface list.
    config->flags = (uint16_t) (config->flags | CMM_CONFIG_HAS_INTERFACES);
    // `activeInterface` is not changed here. It follows when the manager reports its new state to
    // `VconmonManagerEventHandler`, so until then the getter returns the old name.
    cmm_client_set_system_config (managerClient, config);
}

juce::String VDanteConmonProcessor::VgetActiveInterface() const
{
    // The copy is made while the lock is held, so the caller keeps a whole name even if the
    // processing thread stores a new one right after.
    const juce::ScopedLock guard (interfaceLock);
    return activeInterface;
}

juce::StringArray VDanteConmonProcessor::VgetInterfaceNames() const
{
    const juce::ScopedLock guard (interfaceLock);
    return interfaceNames;
}

void VDanteConmonProcessor::VsetActiveInterface (const juce::String& name)
{
    const juce::ScopedLock guard (interfaceLock);
    activeInterface = name;
}

// Replaces the whole list, so an index taken from an earlier list may now mean another interface.
void VDanteConmonProcessor::VsetInterfaceNames (const juce::StringArray& names)
{
    const juce::ScopedLock guard (interfaceLock);
    interfaceNames = names;
}

juce::String VDanteConmonProcessor::VgetClockSyncStateName (uint16_t state)
{
    return conmon_clock_sync_state_to_string (state);
}

juce::String VDanteConmonProcessor::VgetClockPortStateName (uint16_t state)
{
    return conmon_clock_port_state_to_string (state);
}

// Makes the conversion at the top available to the manager's event handler. Names stored through
// it can be turned back for the search in `VsetConmonManagerInterface`.
juce::String VDanteConmonProcessor::VgetManagerInterfaceName (const uint16_t* name)
{
    return danteConmonWideName (name);
}

// ----------------------------------------------------------------------------------
// Refused control messages

juce::String VDanteConmonProcessor::VgetControlFailureText (aud_error result, const juce::String& errorText)
{
    // Two causes get a sentence of their own, as they tell the user where to look; any other code
    // falls to the general refusal. The library's error text stands in brackets in all three.
    switch (result)
    {
        case AUD_ERR_NOTSUPPORTED:
            return "Not done: the local Dante service cannot pass this setting or query on to the device (" + errorText + ").";
        case AUD_ERR_NOTFOUND:
            return "Not done: the local Dante service does not find the device on the network (" + errorText + ").";
        default:
            return "Not done: the local Dante service refused it (" + errorText + ").";
    }
}

// Keeps the latest refusal of each device by name, so it outlives the device object and can be
// read from another thread.
void VDanteConmonProcessor::VnoteControlFailure (const juce::String& deviceName, aud_error result, const juce::String& errorText)
{
    const juce::ScopedLock guard (interfaceLock);
    // Holds the table at 256 devices. A 257th name pushes out the entry that comes first in the
    // map's order, which need not be the oldest; a name already present is overwritten and pushes
    // out nothing.
    if (controlFailures.size() >= 256 && controlFailures.find (deviceName) == controlFailures.end())
        controlFailures.erase (controlFailures.begin());
    // Numbered across instances, so that a dialog never takes a new refusal for one it saw.
    static std::atomic<int> numbering { 0 };
    // The first refusal gets number 1. A second one for the same device replaces the text and gets
    // a higher number, so a reader can tell it from the first even when the text is the same.
    controlFailures[deviceName] = { ++numbering, VgetControlFailureText (result, errorText) };
}

VDanteConmonProcessor::VControlFailure VDanteConmonProcessor::VgetControlFailure (const juce::String& deviceName) const
{
    const juce::ScopedLock guard (interfaceLock);
    const auto found = controlFailures.find (deviceName);
    // Returns a copy, because the entry may be replaced or pushed out once the lock is released. A
    // device without a noted refusal gets a default `VControlFailure`, and the lookup adds no
    // entry for it.
    return found != controlFailures.end() ? found->second : VControlFailure {};
}
