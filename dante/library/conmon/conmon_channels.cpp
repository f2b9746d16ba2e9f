/*
 * Receives ConMon datagrams on per-type UDP channels and passes each accepted, non-duplicate
 * message to the channel's handler. A set is built first, then each wanted channel is given its
 * mode and sockets, and after that the set's transmit multicast sockets are opened, because that
 * step looks at the modes already chosen. Incoming data arrives through the event loop or a
 * polling call, is read in a bounded loop, checked and matched to a network, then filtered by
 * destination and sequence before delivery. The channels share the set's network and interface
 * tables, which are read afresh on every update and lookup, so a change there takes effect in the
 * sockets only once an update is run.
 */
#include "dante/library/conmon/conmon_channels.h"

#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_socket_set.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

namespace
{
    // Both values go to aud_seen_cache_new. Each channel gets a cache of its own, so duplicates
    // are matched within a channel and not across channels.
    constexpr uint32_t cmcSeenEntries = 32;
    constexpr int32_t cmcSeenWindowSeconds = 2;

    aud_log_t* cmcLog (const conmon_channels* set) { return set != nullptr ? aud_env_get_logger (set->env) : nullptr; }
    aud_log_t* cmcLog (const conmon_channel* channel) { return cmcLog (channel->set); }
    const char* cmcName (const conmon_channel* channel) { return conmon_channel_type_to_string (channel->type); }

    bool cmcMulticast (const conmon_channel* channel) { return channel->mode == CONMON_CHANNEL_MODE_REMOTE_MULTICAST; }

    // The per-network arrays hold CONMON_MAX_NETWORKS entries, so a larger count in the table is
    // cut to that size and a missing table counts as no networks. Loops over networks take their
    // bound from here to stay inside those arrays.
    unsigned cmcNetworkCount (const conmon_channels* set)
    {
        if (set->networks == nullptr)
            return 0;
        return set->networks->count < CONMON_MAX_NETWORKS ? set->networks->count : CONMON_MAX_NETWORKS;
    }

    // The address stays in network byte order, so it compares directly with a channel's joined
    // entries; only the log lines convert it with ntohl.
    uint32_t cmcInterfaceAddress (const aud_interface& record) { return record.address.addr.sin_addr.s_addr; }

    // Needs channel->set and its env to be alive still, because the event loop is looked up
    // through them. Sockets that were not opened are skipped, so it also serves to clean up after
    // a half-finished initialisation.
    void cmcCloseSockets (conmon_channel* channel)
    {
        aud_event_loop* loop = aud_env_get_event_loop (channel->set->env);
        for (aud_socket& socket : channel->sockets)
        {
            if (! aud_socket_is_valid (socket))
                continue;
            // The handler is removed before the close: the system may give the same descriptor
            // number to another socket, and a handler left behind would then fire for it with this
            // channel as context.
            if (loop != nullptr)
                aud_socket_set_handler (loop, socket, AUD_SOCKET_LIST_READ, nullptr, nullptr, AUD_HANDLER_SET);
            aud_socket_close (&socket);
        }
        // Closing a socket ends its group memberships, so the record is cleared too. Otherwise a
        // later update would take the old address as still joined and skip the join on a new
        // socket.
        for (uint32_t& joined : channel->joined)
            joined = 0;
    }

    // The event loop's read callback, with the channel as its context. A non-zero flags value
    // reads nothing, and the result of the read is dropped because failures are logged where they
    // happen.
    void cmcReadable (int flags, aud_socket socket, unsigned, void* context)
    {
        if (flags == 0)
            conmon_channel_process_socket (static_cast<conmon_channel*> (context), socket);
    }

    /** Steps 2 to 9 (and 10 for the alternate socket) of one socket; the error of a
        step that must succeed. */
    aud_error cmcOpenSocket (conmon_channel* channel, int which, uint16_t port)
    {
        static const char* const fn = "conmon_channel_initialise_sockets";
        aud_log_t* log = cmcLog (channel);
        const char* part = which == 0 ? "normal" : "alternate";
        char text[AUD_ERROR_STRING_SIZE];
        // A reference into the channel, so an opened socket is recorded at once and the caller can
        // close it if a later step fails.
        aud_socket& socket = channel->sockets[which];
        aud_error e = aud_socket_open_udp (&socket, AF_INET);
        if (e != AUD_SUCCESS)
        {
            aud_log (log, AUD_LOG_ERROR, "%s(%s/%s): Error initialising socket: %s\n", fn, cmcName (channel), part,
                     aud_error_to_string (e, text));
            return e;
        }
        // The normal socket of a unicast channel goes without address re-use: with it, another UDP
        // socket that also sets the option could bind the same port and take datagrams meant for
        // this one. A failure here is logged and does not stop the set-up.
        if (which == 1 || channel->mode != CONMON_CHANNEL_MODE_REMOTE_ANYCAST)
        {
            aud_log (log, AUD_LOG_DEBUG, "%s(%s/%s): socket is %d, setting socket re-use\n", fn, cmcName (channel), part, socket);
            e = aud_socket_set_reuse_addr (socket, true);
            if (e != AUD_SUCCESS)
                aud_log (log, AUD_LOG_ERROR, "%s(%s/%s): Error enabling address re-use: %s\n", fn, cmcName (channel), part,
                         aud_error_to_string (e, text));
        }
        // Port re-use lets several sockets share the group's port where the platform supports it.
        // Lack of support gets only a notice, and other errors are logged, but the bind is tried
        // in either case. Both re-use options have to be set before the bind to have effect on it.
        if (which == 0 && cmcMulticast (channel))
        {
            e = aud_socket_set_reuse_port (socket, true);
            if (e == AUD_ERR_NOTSUPPORTED)
                aud_log (log, AUD_LOG_NOTICE, "%s(%s/%s): Can't enable port re-use, continuing anyway: %s\n", fn,
                         cmcName (channel), part, aud_error_to_string (e, text));
            else if (e != AUD_SUCCESS)
                aud_log (log, AUD_LOG_ERROR, "%s(%s/%s): Error enabling port re-use: %s\n", fn, cmcName (channel), part,
                         aud_error_to_string (e, text));
        }
        aud_sockaddr any {};
        aud_sockaddr_init_any (&any, AF_INET, port);
        aud_log (log, AUD_LOG_DEBUG, "%s(%s/%s): binding to address 0x%08x:%u\n", fn, cmcName (channel), part, 0u,
                 (unsigned) port);
        // Port 0 lets the system choose a free port; the unicast initialiser reads the chosen one
        // back afterwards. Binding to any address also means that unicast and multicast datagrams
        // can both arrive, which is why conmon_channel_process_message checks the destination.
        e = aud_socket_bind (socket, &any);
        if (e != AUD_SUCCESS)
        {
            char where[AUD_SOCKADDR_STRING_SIZE];
            aud_log (log, AUD_LOG_ERROR, "%s(%s/%s): Error binding to %s: %s\n", fn, cmcName (channel), part,
                     aud_sockaddr_to_string (&any, where, sizeof (where)), aud_error_to_string (e, text));
            return e;
        }
        // Must succeed: cmcReceive drops a datagram that comes without its destination address and
        // arrival interface, so a socket without this information would deliver nothing.
        e = aud_socket_set_pktinfo (socket, true);
        if (e != AUD_SUCCESS)
        {
            aud_log (log, AUD_LOG_ERROR, "%s(%s/%s): Error enabling recv destination: %s\n", fn, cmcName (channel), part,
                     aud_error_to_string (e, text));
            return e;
        }
        if (which == 0 && cmcMulticast (channel))
        {
            // Loopback follows the ignore-own flag: a set that keeps its own messages
            // (the ConMon client's) does not hear its own multicast at all.
            const bool loop = channel->set->ignore_own;
            aud_log (log, AUD_LOG_NOTICE, "%s(%s/%s): %s multicast loopback\n", fn, cmcName (channel), part,
                     loop ? "enabling" : "disabling");
            // A failure only warns, since e is overwritten by the steps that follow.
            e = aud_socket_set_multicast_loop (socket, loop);
            if (e != AUD_SUCCESS)
                aud_log (log, AUD_LOG_WARNING, "%s(%s/%s): Error %s multicast loopback: %s\n", fn, cmcName (channel), part,
                         loop ? "enabling" : "disabling", aud_error_to_string (e, text));
        }
        // The loop keeps a plain pointer to the channel, so the handler must be removed before the
        // channel is freed. Without an event loop nothing is registered, and the owner has to call
        // conmon_channels_process to get messages.
        if (aud_event_loop* loop = aud_env_get_event_loop (channel->set->env))
        {
            e = aud_socket_set_handler (loop, socket, AUD_SOCKET_LIST_READ, cmcReadable, channel, AUD_HANDLER_SET);
            if (e != AUD_SUCCESS)
            {
                aud_log (log, AUD_LOG_ERROR, "%s(%s/%s): Error adding socket to event loop: %s\n", fn, cmcName (channel),
                         part, aud_error_to_string (e, text));
                return e;
            }
        }
        // The read loop goes on until aud_socket_recvmsg reports AUD_ERR_TIMEDOUT, so a socket
        // that waited on an empty queue could hold up the thread. A failure is therefore returned
        // and ends the initialisation.
        e = aud_socket_set_blocking (socket, false);
        if (e != AUD_SUCCESS)
            aud_log (log, AUD_LOG_ERROR, "%s(%s/%s): Error making socket non-blocking: %s\n", fn, cmcName (channel), part,
                     aud_error_to_string (e, text));
        return e;
    }

    aud_error cmcInitialiseSockets (conmon_channel* channel)
    {
        static const char* const fn = "conmon_channel_initialise_sockets";
        aud_log (cmcLog (channel), AUD_LOG_DEBUG, "%s(%s): creating socket\n", fn, cmcName (channel));
        // The alternate port, when set, is the one the normal socket binds. A multicast channel
        // with port 0 and alternate_port 5000 binds 5000 on sockets[0]; a unicast channel with
        // port 6000 and alternate_port 0 binds 6000 there.
        const uint16_t normalPort = channel->alternate_port != 0 ? channel->alternate_port : channel->port;
        aud_error e = cmcOpenSocket (channel, 0, normalPort);
        // A second socket is wanted only when both ports are set and differ; it then binds
        // channel->port while the normal socket holds the alternate one.
        const bool alternate = channel->port != 0 && channel->alternate_port != 0 && channel->port != channel->alternate_port;
        if (e == AUD_SUCCESS && alternate)
            e = cmcOpenSocket (channel, 1, channel->port);
        // Closes whatever was opened, so a failure of the second socket does not leave the first
        // one open and registered.
        if (e != AUD_SUCCESS)
        {
            cmcCloseSockets (channel);
            return e;
        }
        aud_log (cmcLog (channel), AUD_LOG_DEBUG, "%s(%s): finished\n", fn, cmcName (channel));
        // Makes the first group joins of a multicast channel. Join errors are only logged there,
        // so initialisation succeeds even while each link is down, and later updates join when a
        // link comes up.
        conmon_channel_update_sockets (channel);
        return AUD_SUCCESS;
    }

    /** Steps 3 to 6 of receiving, then the message's processing. */
    void cmcReceive (conmon_channel* channel, size_t length, const aud_recvmsg_info& info)
    {
        static const char* const fn = "conmon_channel_handle_message";
        aud_log_t* log = cmcLog (channel);
        conmon_channels* set = channel->set;
        // Checked before the buffer is viewed as a head, because the fields read below would
        // otherwise come from bytes left by an earlier datagram.
        if (length < CONMON_MESSAGE_HEAD_SIZE)
        {
            aud_log (log, AUD_LOG_ERROR, "%s(%s) receved invalid message: size %u < conmon message head size %d\n", fn,
                     cmcName (channel), (unsigned) length, (int) CONMON_MESSAGE_HEAD_SIZE);
            return;
        }
        const auto* head = reinterpret_cast<const conmon_message_head*> (channel->buffer);
        // The length in the head must match the datagram exactly, so both cut messages and those
        // with trailing bytes are dropped.
        if (length != conmon_message_get_length (head))
        {
            aud_log (log, AUD_LOG_ERROR, "%s(%s) receved invalid message: size %u != expected size %d\n", fn,
                     cmcName (channel), (unsigned) length, (int) conmon_message_get_length (head));
            return;
        }
        // A message counts as our own only when process id and device id both match, so another
        // process on the same device is still heard. Until a server id is set nothing is filtered
        // here.
        if (set->ignore_own && set->has_server_id)
        {
            conmon_source_id source {};
            conmon_message_get_source_id (head, &source);
            if (source.process_id == set->server_id.process_id
                && std::memcmp (source.device_id, set->server_id.device_id, sizeof (source.device_id)) == 0)
            {
                aud_log (log, AUD_LOG_DEBUG, "%s(%s) recv'ed message from self, ignoring\n", fn, cmcName (channel));
                return;
            }
        }
        // Names the first missing item in the order source, destination, interface. Each is needed
        // further on: the source for the duplicate check, the destination for the unicast or
        // multicast test, the interface for the network lookup.
        const char* missing = (info.flags & AUD_RECVMSG_SOURCE) == 0      ? "from"
                              : (info.flags & AUD_RECVMSG_LOCAL) == 0     ? "to"
                              : (info.flags & AUD_RECVMSG_INTERFACE) == 0 ? "index"
                                                                          : nullptr;
        if (missing != nullptr)
        {
            aud_log (log, AUD_LOG_ERROR, "%s(%s) error recving message: no '%s' information\n", fn, cmcName (channel), missing);
            return;
        }
        // With mapping off, each message is attributed to network 0.
        int network = 0;
        if (set->map_networks)
        {
            // -1 stands for not found, and each lookup below runs only while it holds, so the
            // first match wins. With interface indexes 2 and 3 in the table, a datagram that
            // arrived on 3 belongs to network 1.
            network = -1;
            const unsigned count = cmcNetworkCount (set);
            for (unsigned n = 0; n < count && network < 0; ++n)
                if (set->networks->networks[n].interface_index == info.interface_index)
                    network = (int) n;
            // Second try, for an interface whose packet information carries a different index from
            // the one in the network table. A pktinfo_index of 0 means none is known and is never
            // matched.
            for (unsigned n = 0; n < count && network < 0 && set->interfaces != nullptr; ++n)
                if (set->interfaces[n].pktinfo_index != 0 && set->interfaces[n].pktinfo_index == info.interface_index)
                {
                    network = (int) n;
                    aud_log (log, AUD_LOG_DEBUG, "%s(%s) inferring network %u from index %u and pktinfo_index %u\n", fn,
                             cmcName (channel), n, (unsigned) info.interface_index, (unsigned) set->interfaces[n].pktinfo_index);
                }
            // Messages from the same host can arrive on the loopback interface, which is not
            // matched by the lookups above unless a table lists it. Only unicast channels accept
            // them this way; on a multicast channel the same index ends in the error below.
            if (network < 0 && channel->mode == CONMON_CHANNEL_MODE_REMOTE_ANYCAST && channel->loopback.index != 0
                && channel->loopback.index == info.interface_index)
            {
                network = 0;
                aud_log (log, AUD_LOG_INFO, "%s(%s): mapping localhost index %d to network id 0\n", fn, cmcName (channel),
                         (int) info.interface_index);
            }
            if (network < 0)
            {
                aud_log (log, AUD_LOG_ERROR, "%s(%s): error finding network id for interface index %d\n", fn,
                         cmcName (channel), (int) info.interface_index);
                return;
            }
        }
        // Tested only after the read, so a disabled channel still empties its sockets and no
        // backlog is delivered when it is enabled again. Messages dropped here do not enter the
        // duplicate filter.
        if (! channel->enabled)
            return;
        conmon_channel_process_message (channel, channel->buffer, length, &info.source, &info.local, (unsigned) network);
    }

    // Chooses the outgoing interface of each transmit socket, once per opened socket. A network
    // whose link is down, that has no address or whose call fails keeps its flag false and is
    // tried again at the next update.
    void cmcUpdateTxSockets (conmon_channels* set)
    {
        static const char* const fn = "conmon_channels_update_tx_multicast_sockets";
        aud_log_t* log = cmcLog (set);
        aud_log (log, AUD_LOG_DEBUG, "%s: starting\n", fn);
        for (unsigned n = 0; n < cmcNetworkCount (set); ++n)
        {
            if (! aud_socket_is_valid (set->tx_sockets[n]))
                continue;
            if (set->tx_interface_set[n])
            {
                aud_log (log, AUD_LOG_DEBUG, "%s: Already set multicast interface for network %d\n", fn, (int) n);
                continue;
            }
            const aud_interface& record = set->interfaces[n];
            if (cmcInterfaceAddress (record) != 0 && record.up != 0)
            {
                const aud_error e = aud_socket_set_multicast_if (set->tx_sockets[n], record.index);
                if (e == AUD_SUCCESS)
                {
                    aud_log (log, AUD_LOG_DEBUG, "%s: Set multicast interface for tx multicast socket on network %d\n", fn, (int) n);
                    set->tx_interface_set[n] = true;
                }
                else
                {
                    char text[AUD_ERROR_STRING_SIZE];
                    aud_log (log, AUD_LOG_WARNING, "%s: Unable to set multicast interface for tx multicast socket on network %d: %s\n",
                             fn, (int) n, aud_error_to_string (e, text));
                }
            }
            else
                aud_log (log, AUD_LOG_DEBUG, "%s: Not setting multicast interface for network %d: no address or link down\n", fn,
                         (int) n);
        }
    }
}

// ----------------------------------------------------------------------------------
// The set

aud_error conmon_channels_new (aud_env* env, const conmon_networks* networks, const aud_interface* interfaces,
                               uint32_t mask, bool ignore_own, conmon_channels** set)
{
    if (set == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // The zeroed memory supplies the remaining defaults: channels start in
    // CONMON_CHANNEL_MODE_NONE, with no handler, no joined address and no server id.
    auto* s = static_cast<conmon_channels*> (std::calloc (1, sizeof (conmon_channels)));
    if (s == nullptr)
        return AUD_ERR_NOMEMORY;
    // The tables are kept as pointers and not copied, so they must outlive the set. That is also
    // how updates see changes the owner makes to them.
    s->env = env;
    s->networks = networks;
    s->interfaces = interfaces;
    s->ignore_own = ignore_own;
    s->map_networks = true;
    // Zero is a valid descriptor on POSIX systems, so zeroed sockets have to be marked invalid.
    // This comes before the channel loop because a failure there calls conmon_channels_delete,
    // which looks at these entries.
    for (aud_socket& socket : s->tx_sockets)
        socket = AUD_SOCKET_INVALID;
    for (int type = 0; type < CONMON_NUM_CHANNEL_TYPES; ++type)
    {
        // Bit n of the mask asks for channel type n: 0xA2 has bits 1, 5 and 7 set and so asks for
        // types 1, 5 and 7. Types left out keep a null entry, which the loops over channels skip.
        if ((mask & (1u << type)) == 0)
            continue;
        auto* channel = static_cast<conmon_channel*> (std::calloc (1, sizeof (conmon_channel)));
        // The new channel is not in the set yet, so it is freed here, while conmon_channels_delete
        // frees those already stored. When the first allocation fails, the cache is not created
        // and free gets a null pointer, which is allowed.
        if (channel == nullptr || aud_seen_cache_new (cmcSeenEntries, cmcSeenWindowSeconds, &channel->seen) != AUD_SUCCESS)
        {
            std::free (channel);
            conmon_channels_delete (s);
            return AUD_ERR_NOMEMORY;
        }
        channel->set = s;
        channel->type = (conmon_channel_type) type;
        channel->enabled = true;
        channel->reads_per_event = CONMON_CHANNEL_DEFAULT_READS;
        for (aud_socket& socket : channel->sockets)
            socket = AUD_SOCKET_INVALID;
        s->channels[type] = channel;
    }
    *set = s;
    return AUD_SUCCESS;
}

// Accepts null and partly built sets. The set itself is freed last because cmcCloseSockets reaches
// the event loop through it. Must not be called from a message handler, since the read loop uses
// the channel again after the handler returns.
void conmon_channels_delete (conmon_channels* set)
{
    if (set == nullptr)
        return;
    conmon_channels_close_tx_sockets (set);
    for (conmon_channel* channel : set->channels)
    {
        if (channel == nullptr)
            continue;
        cmcCloseSockets (channel);
        aud_seen_cache_delete (channel->seen);
        std::free (channel);
    }
    std::free (set);
}

aud_error conmon_channels_initialise (conmon_channels* set)
{
    static const char* const fn = "conmon_channels_initialise";
    if (set == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Worked out from the current modes, so multicast channels must be initialised before this
    // call; a channel given its mode later is not counted until the next one.
    set->tx_multicast_needed = false;
    for (const conmon_channel* channel : set->channels)
        if (channel != nullptr && cmcMulticast (channel))
            set->tx_multicast_needed = true;
    if (! set->tx_multicast_needed)
        return AUD_SUCCESS;
    for (unsigned n = 0; n < cmcNetworkCount (set); ++n)
    {
        // Sockets already open are kept, so a repeated call opens only those that are missing, for
        // example after the table gained a network.
        if (aud_socket_is_valid (set->tx_sockets[n]))
            continue;
        set->tx_interface_set[n] = false;
        const aud_error e = aud_socket_open_udp (&set->tx_sockets[n], AF_INET);
        if (e != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (cmcLog (set), AUD_LOG_ERROR, "%s: Error initialising tx multicast socket on interface %d: %s\n", fn,
                     (int) n, aud_error_to_string (e, text));
            // All or nothing: one failed socket closes those of the other networks too.
            conmon_channels_close_tx_sockets (set);
            return e;
        }
    }
    cmcUpdateTxSockets (set);
    return AUD_SUCCESS;
}

// To be called after the network table or the interface records change; nothing here watches them.
// Channels that were never given a mode are passed over.
aud_error conmon_channels_update (conmon_channels* set)
{
    if (set == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    cmcUpdateTxSockets (set);
    for (conmon_channel* channel : set->channels)
        if (channel != nullptr && channel->mode != CONMON_CHANNEL_MODE_NONE)
            conmon_channel_update_sockets (channel);
    return AUD_SUCCESS;
}

aud_error conmon_channels_process (conmon_channels* set)
{
    if (set == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    for (conmon_channel* channel : set->channels)
        if (channel != nullptr)
            for (aud_socket socket : channel->sockets)
                if (aud_socket_is_valid (socket))
                {
                    // The first error ends the pass, so the sockets after it wait for the next
                    // call. An empty socket is not an error.
                    const aud_error e = conmon_channel_process_socket (channel, socket);
                    if (e != AUD_SUCCESS)
                        return e;
                }
    return AUD_SUCCESS;
}

// A null id turns the filter for our own messages off again; otherwise the id is copied, so the
// caller need not keep it.
void conmon_channels_set_server_id (conmon_channels* set, const conmon_source_id* id)
{
    set->has_server_id = id != nullptr;
    if (id != nullptr)
        set->server_id = *id;
    else
        std::memset (&set->server_id, 0, sizeof (set->server_id));
}

void conmon_channels_set_map_networks (conmon_channels* set, bool map_networks) { set->map_networks = map_networks; }

// A type that the set's mask left out has no channel, and the call then does nothing.
void conmon_channels_set_enabled (conmon_channels* set, conmon_channel_type type, bool enabled)
{
    if (conmon_channel* channel = conmon_channels_get (set, type))
        channel->enabled = enabled;
}

void conmon_channels_close_tx_sockets (conmon_channels* set)
{
    if (set == nullptr)
        return;
    // Runs over the whole array and not the table's current count, so sockets of networks that
    // have since left the table are closed as well. Clearing the flag makes a reopened socket get
    // its interface set anew.
    for (int n = 0; n < CONMON_MAX_NETWORKS; ++n)
    {
        if (aud_socket_is_valid (set->tx_sockets[n]))
            aud_socket_close (&set->tx_sockets[n]);
        set->tx_interface_set[n] = false;
    }
}

conmon_channel* conmon_channels_get (conmon_channels* set, conmon_channel_type type)
{
    return set != nullptr && type < CONMON_NUM_CHANNEL_TYPES ? set->channels[type] : nullptr;
}

// ----------------------------------------------------------------------------------
// One channel

aud_error conmon_channel_initialise_remote_unicast (conmon_channel* channel, uint16_t port)
{
    static const char* const fn = "conmon_channel_initialise_remote_unicast";
    if (channel == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log_t* log = cmcLog (channel);
    aud_log (log, AUD_LOG_DEBUG, "%s (%s): initialising channel as REMOTE_ANYCAST\n", fn, cmcName (channel));
    // Set before the sockets are opened, because cmcOpenSocket picks the socket options by mode.
    channel->mode = CONMON_CHANNEL_MODE_REMOTE_ANYCAST;
    channel->port = port;
    channel->alternate_port = 0;
    // cmcReceive compares arrival interfaces with this record to accept messages from the same
    // host; without it the channel is not opened.
    aud_error e = aud_interface_get_loopback (&channel->loopback);
    if (e == AUD_SUCCESS)
        e = cmcInitialiseSockets (channel);
    if (e != AUD_SUCCESS)
        return e;
    // When port 0 was asked for, this is where the port chosen by the system becomes known. It
    // must come before the address list below, which advertises it.
    aud_sockaddr bound {};
    if (aud_socket_get_name (channel->sockets[0], &bound) == AUD_SUCCESS)
        channel->port = aud_sockaddr_get_port (&bound);
    channel->addresses = aud_address_list {};
    const conmon_channels* set = channel->set;
    // Entry n and bit n of valid_mask both stand for network n. With two networks and bound port
    // 40000 the list has count 2, mask 0x3 and port 40000 in both entries.
    channel->addresses.count = (uint16_t) cmcNetworkCount (set);
    for (unsigned n = 0; n < cmcNetworkCount (set); ++n)
    {
        channel->addresses.entries[n].address = set->networks->networks[n].values[1];
        channel->addresses.entries[n].port = channel->port;
        channel->addresses.valid_mask |= (uint16_t) (1u << n);
    }
    char text[128];
    aud_log (log, AUD_LOG_DEBUG, "%s(%s): unicast channel addresses are %s\n", fn, cmcName (channel),
             aud_address_list_to_string (&channel->addresses, text, sizeof (text)));
    conmon_channel_update_sockets (channel);
    return AUD_SUCCESS;
}

// The group's port is kept in alternate_port and port stays 0, so cmcInitialiseSockets opens the
// normal socket alone and binds it to the group's port. The group address must be filled in before
// that call, which already tries to join it. The cleared address list has no valid bits, so
// updates leave it empty.
aud_error conmon_channel_initialise_remote_multicast (conmon_channel* channel, uint16_t port, uint32_t group)
{
    static const char* const fn = "conmon_channel_initialise_remote_multicast";
    if (channel == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log (cmcLog (channel), AUD_LOG_DEBUG, "%s(%s): initialising channel as REMOTE_MULTICAST\n", fn, cmcName (channel));
    channel->mode = CONMON_CHANNEL_MODE_REMOTE_MULTICAST;
    channel->addresses = aud_address_list {};
    channel->port = 0;
    channel->alternate_port = port;
    aud_sockaddr_init (&channel->group, group, port);
    return cmcInitialiseSockets (channel);
}

// With a null handler messages are still read, checked and entered in the duplicate filter, then
// dropped; setting a handler later does not bring them back.
void conmon_channel_set_handler (conmon_channel* channel, conmon_channel_handler handler, void* context)
{
    if (channel == nullptr)
        return;
    channel->handler = handler;
    channel->context = context;
}

void conmon_channel_set_max_reads (conmon_channel* channel, uint16_t reads)
{
    if (channel != nullptr)
        channel->reads_per_event = reads == 0 ? CONMON_CHANNEL_DEFAULT_READS : reads;
}

uint16_t conmon_channel_get_port (const conmon_channel* channel)
{
    if (channel == nullptr || ! aud_socket_is_valid (channel->sockets[0]))
        return 0;
    // A multicast channel holds its bound port in alternate_port, as its port field is 0.
    return channel->mode == CONMON_CHANNEL_MODE_REMOTE_MULTICAST ? channel->alternate_port : channel->port;
}

void conmon_channel_update_sockets (conmon_channel* channel)
{
    static const char* const fn = "conmon_channel_update_sockets";
    if (channel == nullptr)
        return;
    const conmon_channels* set = channel->set;
    // Only entries the unicast initialiser marked valid are refreshed, and only their address; the
    // port stays the one bound.
    for (unsigned n = 0; n < cmcNetworkCount (set); ++n)
        if ((channel->addresses.valid_mask & (1u << n)) != 0)
            channel->addresses.entries[n].address = set->networks->networks[n].values[1];
    if (! cmcMulticast (channel) || ! aud_socket_is_valid (channel->sockets[0]) || set->interfaces == nullptr)
        return;
    aud_log_t* log = cmcLog (channel);
    char text[AUD_ERROR_STRING_SIZE];
    for (unsigned n = 0; n < cmcNetworkCount (set); ++n)
    {
        const aud_interface& record = set->interfaces[n];
        const bool up = record.up != 0;
        const uint32_t address = cmcInterfaceAddress (record);
        // Holds the address that was in use at the last successful join, or 0. Comparing it with
        // the current record shows whether membership must be dropped, added or left alone.
        uint32_t& joined = channel->joined[n];
        aud_log (log, AUD_LOG_INFO, "%s(%s/%d): link=%s iface=0x%08x join=0x%08x \n", fn, cmcName (channel), (int) n,
                 up ? "up" : "down", (unsigned) ntohl (address), (unsigned) ntohl (joined));
        if ((! up || address != joined) && joined != 0)
        {
            const aud_error e = aud_socket_leave_group (channel->sockets[0], &channel->group, record.index);
            if (e == AUD_SUCCESS)
                aud_log (log, AUD_LOG_INFO, "%s(%s/%d): dropped multicast membership\n", fn, cmcName (channel), (int) n);
            else
                aud_log (log, AUD_LOG_ERROR, "%s(%s/%d): Error dropping membership: %s\n", fn, cmcName (channel), (int) n,
                         aud_error_to_string (e, text));
            // Cleared even when leaving failed, so that a later join is not held back.
            joined = 0;
        }
        // An unchanged address makes this false, so repeated updates do not join twice. After a
        // failed join the entry stays 0 and the next update tries again.
        if (up && address != 0 && address != joined)
        {
            const aud_error e = aud_socket_join_group (channel->sockets[0], &channel->group, record.index);
            if (e == AUD_SUCCESS)
            {
                aud_log (log, AUD_LOG_INFO, "%s(%s/%d): Added multicast membership\n", fn, cmcName (channel), (int) n);
                joined = address;
            }
            else
                aud_log (log, AUD_LOG_ERROR, "%s(%s/%d): Error adding multicast membership: %s\n", fn, cmcName (channel),
                         (int) n, aud_error_to_string (e, text));
        }
    }
}

aud_error conmon_channel_process_socket (conmon_channel* channel, aud_socket socket)
{
    static const char* const fn = "conmon_channel_handle_message";
    if (channel == nullptr || ! aud_socket_is_valid (socket))
        return AUD_ERR_INVALIDPARAMETER;
    aud_log_t* log = cmcLog (channel);
    // The limit keeps one busy socket from holding the thread; what is left waits for the next
    // event or call. Dropped and cut datagrams count towards it too.
    for (uint16_t i = 0; i < channel->reads_per_event; ++i)
    {
        aud_log (log, AUD_LOG_DEBUG, "\n");
        aud_log (log, AUD_LOG_DEBUG, "-------------------------------------------------------\n");
        aud_log (log, AUD_LOG_DEBUG, "%s(%s): starting\n", fn, cmcName (channel));
        // Flags and length are set anew for each datagram, because the receive call reports its
        // results through the same variables.
        aud_recvmsg_info info {};
        info.flags = AUD_RECVMSG_SOURCE | AUD_RECVMSG_LOCAL | AUD_RECVMSG_INTERFACE;
        size_t length = sizeof (channel->buffer);
        const aud_error e = aud_socket_recvmsg (socket, channel->buffer, &length, &info);
        // Nothing is waiting any more, which is the normal end of a pass.
        if (e == AUD_ERR_TIMEDOUT)
            return AUD_SUCCESS;
        if (e != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (log, AUD_LOG_ERROR, "%s(%s) error recving message: %s\n", fn, cmcName (channel), aud_error_to_string (e, text));
            // A cut datagram is gone; anything else stops this pass.
            if (e == AUD_ERR_MSGSIZE)
                continue;
            return e;
        }
        cmcReceive (channel, length, info);
    }
    return AUD_SUCCESS;
}

aud_error conmon_channel_process_message (conmon_channel* channel, const uint8_t* data, size_t length,
                                          const aud_sockaddr* from, const aud_sockaddr* to, unsigned network)
{
    static const char* const fn = "conmon_channel_process_message";
    if (channel == nullptr || data == nullptr || to == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const auto* head = reinterpret_cast<const conmon_message_head*> (data);
    // cmcReceive has made these checks already; they are repeated because this function can also
    // be called directly with other data.
    if (length < CONMON_MESSAGE_HEAD_SIZE || length != conmon_message_get_length (head))
        return AUD_ERR_INVALIDDATA;
    aud_log_t* log = cmcLog (channel);
    // Every datagram passes here: the addresses are written out only when the line
    // will be logged.
    if (log != nullptr && log->level >= AUD_LOG_DEBUG)
    {
        char fromText[AUD_SOCKADDR_STRING_SIZE] = "", toText[AUD_SOCKADDR_STRING_SIZE] = "";
        if (from != nullptr)
            aud_sockaddr_to_string (from, fromText, sizeof (fromText));
        aud_sockaddr_to_string (to, toText, sizeof (toText));
        aud_log (log, AUD_LOG_DEBUG, "%s(%s): got a message (length=%lu from=%s to=%s network_id=%d)\n", fn,
                 cmcName (channel), (unsigned long) length, fromText, toText, (int) network);
    }
    // A multicast channel takes only multicast destinations and a unicast channel only unicast
    // ones. A mismatch returns success, so one stray datagram does not look like a failure to the
    // caller.
    const bool toMulticast = aud_sockaddr_is_multicast (to);
    if (cmcMulticast (channel) && ! toMulticast)
    {
        aud_log (log, AUD_LOG_DEBUG, "%s(%s): ignoring unexpected unicast message\n", fn, cmcName (channel));
        return AUD_SUCCESS;
    }
    if (channel->mode == CONMON_CHANNEL_MODE_REMOTE_ANYCAST && toMulticast)
    {
        aud_log (log, AUD_LOG_DEBUG, "%s(%s): ignoring unexpected multicast message\n", fn, cmcName (channel));
        return AUD_SUCCESS;
    }
    conmon_source_id id {};
    conmon_message_get_source_id (head, &id);
    aud_seen_source source {};
    // Copies as many bytes as the cache's id holds, so device_id must be at least that long.
    std::memcpy (source.id, id.device_id, sizeof (source.id));
    source.process = id.process_id;
    aud_time now {};
    aud_time_now (&now);
    // Zero means the message was seen before. If a sender's message with sequence 100 is heard a
    // second time while the cache still remembers it, the second copy ends here with success and
    // the handler is not called.
    if (aud_seen_cache_check (channel->seen, conmon_message_get_sequence (head), &source, network, from, &now) == 0)
    {
        aud_log (log, AUD_LOG_DEBUG, "%s(%s): finished (duplicate message)\n", fn, cmcName (channel));
        return AUD_SUCCESS;
    }
    aud_log (log, AUD_LOG_DEBUG, "%s(%s): finished (new message)\n", fn, cmcName (channel));
    if (channel->handler != nullptr)
        channel->handler (channel, head, data + CONMON_MESSAGE_HEAD_SIZE, channel->context);
    return AUD_SUCCESS;
}
