#pragma once

#include <cstdint>

struct conmon_client;
struct conmon_client_request;
struct conmon_subscription;
struct cmm_client;
struct cmm_client_event;
using aud_error = uint32_t;

/**
    The callbacks the two ConMon clients of `VDanteConmonProcessor` call: the
    connection to the local ConMon server and the channel registrations it makes,
    the results of control messages and keepalive subscriptions, the local server's
    name, domain and network changes, remote keepalive changes and the ConMon
    manager's events. They write the log, free the processor's request slots and
    tell its listeners.

    All run on the Dante processing thread, inside the library's socket processing.
    A request's id is its library handle.
*/
struct VDanteCommonProcessor
{
    static void VdanteConmonConnectHandler (conmon_client* client, conmon_client_request* request, aud_error result);
    static void VdanteConmonStatusRegisterResultHandler (conmon_client* client, conmon_client_request* request, aud_error result);
    static void VdanteConmonBroadcastRegisterResultHandler (conmon_client* client, conmon_client_request* request, aud_error result);
    static void VdanteConmonKeepaliveRegisterResultHandler (conmon_client* client, conmon_client_request* request, aud_error result);
    static void VdanteConmonGlobalRegisterResultHandler (conmon_client* client, conmon_client_request* request, aud_error result);
    static void VdanteConmonSendMessageResultHandler (conmon_client* client, conmon_client_request* request, aud_error result);
    static void VdanteConmonKeepAliveResultHandler (conmon_client* client, conmon_client_request* request, aud_error result);
    static void VdanteConmonNetworkChangedHandler (conmon_client* client);
    static void VdanteConmonDeviceNameChangedHandler (conmon_client* client);
    static void VdanteConmonDnsDomainNameChangedHandler (conmon_client* client);
    static void KeepAliveHandler (conmon_client* client, unsigned count, const conmon_subscription* const* records);
    static void VconmonManagerEventHandler (cmm_client* client, const cmm_client_event* event);
};
