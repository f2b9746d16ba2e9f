/*
 * Listens for SAP announcements on a UDP socket and mirrors the sessions they describe as SDP
 * nodes of the browse network. A datagram goes from the socket handler through receiving and
 * parsing to a table of entries, and from there into the tree. An entry is found by packet hash to
 * recognise a repeat, by session id and address to recognise another version, and by name to reach
 * its node. One timer, set for the oldest entry, drives expiry. With no event loop there is
 * neither handler nor timer, and the caller has to run the processing and expiry calls itself.
 */
#include "dante/library/db/db_sap_browse.h"

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_interface.h"
#include "dante/library/aud/aud_socket_set.h"
#include "dante/library/aud/aud_timer.h"
#include "dante/library/db/db_sdp.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    constexpr const char* dbSapTag = "db_sap_browse";

    void dbSapNetworkChanged (db_sap_browse* b)
    {
        if (b->network->network_changed != nullptr)
            b->network->network_changed (b->network->context);
    }

    // The entry pointers these lookups return point into one array, so they hold only until the
    // next erase or growth of the table.
    db_sap_entry* dbSapFindHash (db_sap_browse* b, uint16_t hash)
    {
        for (size_t i = 0; i < b->num_entries; ++i)
            if (b->entries[i].hash == hash)
                return &b->entries[i];
        return nullptr;
    }

    // Session id and address together identify a session whatever its version, so a changed
    // announcement with a new hash still finds its entry.
    db_sap_entry* dbSapFindOrigin (db_sap_browse* b, const db_sdp_session* s)
    {
        for (size_t i = 0; i < b->num_entries; ++i)
            if (b->entries[i].session_id == s->session_id && b->entries[i].address == s->address)
                return &b->entries[i];
        return nullptr;
    }

    db_sap_entry* dbSapFindName (db_sap_browse* b, const char* name)
    {
        for (size_t i = 0; i < b->num_entries; ++i)
            if (std::strcmp (b->entries[i].name, name) == 0)
                return &b->entries[i];
        return nullptr;
    }

    // Closes the gap and keeps the order: erasing index 1 of 5 entries moves 3 down. The pointer
    // passed in then refers to the following entry, or to an unused slot when it was the last.
    void dbSapEraseEntry (db_sap_browse* b, db_sap_entry* entry)
    {
        const size_t at = (size_t) (entry - b->entries);
        std::memmove (b->entries + at, b->entries + at + 1, (b->num_entries - at - 1) * sizeof (db_sap_entry));
        --b->num_entries;
    }

    /** Removes the entry and its node; true when the network changed. */
    bool dbSapRemoveEntry (db_sap_browse* b, db_sap_entry* entry)
    {
        bool changed = false;
        char name[DB_NAME_SIZE];
        // The name is copied first, because the erase overwrites the entry's slot and the tree
        // still needs the name to find the node.
        std::memcpy (name, entry->name, sizeof (name));
        dbSapEraseEntry (b, entry);
        db_network_remove_sdp (b->network, 0, 0, name, &changed);
        return changed;
    }

    // Sets the one-shot timer to the smallest `added` plus the expiry time, so entries added at
    // 100 s and 160 s are first checked at 100 s plus DB_SAP_EXPIRY_SECONDS. An empty table
    // cancels it.
    void dbSapArmTimer (db_sap_browse* b)
    {
        if (b->timer == nullptr)
            return;
        if (b->num_entries == 0)
        {
            aud_timer_cancel (b->timer);
            return;
        }
        aud_time earliest = b->entries[0].added;
        for (size_t i = 1; i < b->num_entries; ++i)
            if (aud_time_compare (b->entries[i].added, earliest) < 0)
                earliest = b->entries[i].added;
        const aud_time expiry { DB_SAP_EXPIRY_SECONDS, 0 };
        aud_time_add (&earliest, &expiry);
        aud_timer_set_oneshot (b->timer, &earliest, nullptr);
    }

    void dbSapTimerFired (aud_timer*, void* context)
    {
        aud_time now {};
        if (aud_time_now (&now) == AUD_SUCCESS)
            db_sap_browse_check_expiry (static_cast<db_sap_browse*> (context), &now);
    }

    void dbSapSocketReady (int, aud_socket, unsigned, void* context)
    {
        db_sap_browse_process (static_cast<db_sap_browse*> (context));
    }
}

aud_error db_sap_browse_new (aud_event_loop* loop, aud_log_t* log, db_network* network, db_sap_browse** out)
{
    if (network == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Zeroed memory gives an empty table with a null array, which the later realloc accepts as a
    // first allocation.
    auto* b = static_cast<db_sap_browse*> (std::calloc (1, sizeof (db_sap_browse)));
    if (b == nullptr)
        return AUD_ERR_NOMEMORY;
    b->loop = loop;
    b->log = log;
    b->network = network;
    // Zero is a valid descriptor, so -1 marks the closed state that the other calls test for.
    b->socket = -1;
    b->port = DB_SAP_PORT;
    if (loop != nullptr)
    {
        const aud_error e = aud_timer_new (aud_event_loop_get_timer_queue (loop), dbSapTimerFired, b, &b->timer);
        if (e != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (log, AUD_LOG_ERROR, "%s: Error initialising timer : %s (%d)", dbSapTag,
                     aud_error_to_string (e, text), (int) e);
            std::free (b);
            return e;
        }
    }
    *out = b;
    return AUD_SUCCESS;
}

// Returns the browser to its closed state, so it can be opened again; it also cleans up after a
// failed open. The entry array is kept for reuse, and nodes already in the tree are not touched.
void db_sap_browse_stop (db_sap_browse* b)
{
    if (b == nullptr)
        return;
    if (b->socket != -1)
    {
        // The handler is taken off before the close, as the loop would otherwise keep watching a
        // descriptor number that the system may give to another socket.
        if (b->loop != nullptr)
            aud_socket_set_handler (b->loop, b->socket, AUD_SOCKET_LIST_READ, nullptr, nullptr, AUD_HANDLER_SET);
        aud_socket_close (&b->socket);
        b->socket = -1;
    }
    if (b->timer != nullptr)
        aud_timer_cancel (b->timer);
    b->num_entries = 0;
}

void db_sap_browse_delete (db_sap_browse* b)
{
    if (b == nullptr)
        return;
    // Stopping comes first because the socket handler and the timer both carry `b` as their
    // context.
    db_sap_browse_stop (b);
    if (b->timer != nullptr)
        aud_timer_free (b->timer);
    std::free (b->entries);
    std::free (b);
}

// Takes effect at the next open, which is where the port is bound.
void db_sap_browse_set_port (db_sap_browse* b, uint16_t port)
{
    if (b != nullptr)
        b->port = port;
}

// Opens, binds, joins the group and then registers the handler. From the bind onwards a failure
// goes through the stop call, so the socket is closed and a new attempt is not refused with
// INVALIDSTATE. A null group skips the join.
aud_error db_sap_browse_open (db_sap_browse* b, uint32_t interface_index, const char* group)
{
    if (b == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->socket != -1)
        return AUD_ERR_INVALIDSTATE;
    aud_error e = aud_socket_open_udp (&b->socket, AF_INET);
    if (e != AUD_SUCCESS)
    {
        aud_log (b->log, AUD_LOG_ERROR, "%s: failed to create aes67 udp socket", dbSapTag);
        b->socket = -1;
        return e;
    }
    // Both options let other SAP listeners on this host share the port, and they must be set
    // before the bind to have effect. Failure is only logged, since the bind can still succeed
    // when nobody else holds the port.
    if (aud_socket_set_reuse_addr (b->socket, true) != AUD_SUCCESS)
        aud_log (b->log, AUD_LOG_WARNING, "%s: failed to setopt for reusing aes67 sap address : erronum (%d)", dbSapTag, errno);
    if (aud_socket_set_reuse_port (b->socket, true) != AUD_SUCCESS)
        aud_log (b->log, AUD_LOG_WARNING, "%s: failed to setopt for reusing aes67 sap port : erronum (%d)", dbSapTag, errno);

    aud_sockaddr any {};
    aud_sockaddr_init_any (&any, AF_INET, b->port);
    e = aud_socket_bind (b->socket, &any);
    if (e != AUD_SUCCESS)
    {
        aud_log (b->log, AUD_LOG_ERROR, "%s: failed to listen bind() for aes67", dbSapTag);
        db_sap_browse_stop (b);
        return e;
    }

    if (group != nullptr)
    {
        // Index 0 (network 0's interface not known yet, the default configuration)
        // joins on the interface the system routes the group to.
        aud_interface record {};
        // The lookup just confirms that the interface exists; the join below uses the index, not
        // the record.
        e = interface_index != 0 ? aud_interface_find_by_index (&record, interface_index) : AUD_SUCCESS;
        if (e != AUD_SUCCESS)
        {
            aud_log (b->log, AUD_LOG_ERROR, "%s: failed to get active interface index : %d", dbSapTag, (int) interface_index);
            db_sap_browse_stop (b);
            return e;
        }
        aud_sockaddr group_address {};
        e = aud_sockaddr_from_string (&group_address, AF_INET, group, 0);
        if (e == AUD_SUCCESS)
            e = aud_socket_join_group (b->socket, &group_address, interface_index);
        if (e != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (b->log, AUD_LOG_ERROR, "%s: failed to add membership to interface index %d, %s (%d)", dbSapTag,
                     (int) interface_index, aud_error_to_string (e, text), (int) e);
            db_sap_browse_stop (b);
            return e;
        }
    }

    if (b->loop != nullptr)
    {
        e = aud_socket_set_handler (b->loop, b->socket, AUD_SOCKET_LIST_READ, dbSapSocketReady, b, AUD_HANDLER_SET);
        if (e != AUD_SUCCESS)
        {
            db_sap_browse_stop (b);
            return e;
        }
        aud_time now {};
        // Covers entries made from packets handed in before the open: old ones go and the timer is
        // armed for the rest.
        if (aud_time_now (&now) == AUD_SUCCESS)
            db_sap_browse_check_expiry (b, &now);
    }
    return AUD_SUCCESS;
}

// Asks the socket rather than returning the configured port, so it also gives the number the
// system picked when port 0 was set. The result is in host byte order, and 0 means not open or not
// known.
uint16_t db_sap_browse_get_bound_port (const db_sap_browse* b)
{
    if (b == nullptr || b->socket == -1)
        return 0;
    aud_sockaddr name {};
    if (aud_socket_get_name (b->socket, &name) != AUD_SUCCESS)
        return 0;
    return ntohs (name.addr.sin_port);
}

aud_error db_sap_browse_process (db_sap_browse* b)
{
    if (b == nullptr || b->socket == -1)
        return AUD_ERR_INVALIDSTATE;
    uint8_t datagram[DB_SAP_MAX_DATAGRAM];
    // Capacity on the way in, received size on the way out. One call takes one datagram.
    size_t length = sizeof (datagram);
    aud_sockaddr from {};
    const aud_error e = aud_socket_recvfrom (b->socket, datagram, &length, &from);
    if (e != AUD_SUCCESS)
    {
        aud_log (b->log, AUD_LOG_ERROR, "%s: failed to get aes67 socket data - errno - %d", dbSapTag, errno);
        return e;
    }
    return db_sap_browse_handle_packet (b, datagram, length);
}

// Can be called without a socket. It sorts a packet into a deletion or an announcement, first by
// hash and then, once the SDP is parsed, by origin. Until the tree takes `sdp`, each way out has
// to free it.
aud_error db_sap_browse_handle_packet (db_sap_browse* b, const uint8_t* packet, size_t length)
{
    if (b == nullptr || packet == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (length > DB_SAP_MAX_DATAGRAM)
        length = DB_SAP_MAX_DATAGRAM;

    db_sap_header header {};
    const char* text = nullptr;
    size_t text_length = 0;
    aud_error e = parse_sap_header (packet, length, &header, &text, &text_length);
    db_sap_entry* by_hash = e == AUD_SUCCESS ? dbSapFindHash (b, header.hash) : nullptr;
    bool changed = false;
    // A deletion with a known hash needs no SDP parsing. The timer is not re-armed here: at worst
    // it fires early, finds nothing to expire and is set again by the expiry check.
    if (e == AUD_SUCCESS && header.deletion && by_hash != nullptr)
    {
        if (dbSapRemoveEntry (b, by_hash))
            dbSapNetworkChanged (b);
        return AUD_SUCCESS;
    }
    if (e == AUD_SUCCESS && by_hash != nullptr)
        return AUD_SUCCESS;             // an announcement already heard
    db_sdp* sdp = nullptr;
    if (e == AUD_SUCCESS)
        e = db_sdp_new (text, text_length, &sdp);
    if (e != AUD_SUCCESS)
    {
        aud_log (b->log, AUD_LOG_WARNING, "%s: failed to parse SAP + SDP packet", dbSapTag);
        return e;
    }

    const db_sdp_session* session = db_sdp_get_session (sdp);
    if (header.deletion)
    {
        db_sap_entry* entry = dbSapFindOrigin (b, session);
        // A deletion for an older version than the held one is ignored: with version 5 held, a
        // deletion of 4 changes nothing, while 5 or 6 removes the entry.
        if (entry != nullptr && entry->version <= session->session_version)
            changed = dbSapRemoveEntry (b, entry);
        db_sdp_delete (sdp);
    }
    else
    {
        db_sap_entry* held = dbSapFindOrigin (b, session);
        // Only a higher version replaces a held session: with 5 held, an announcement of 5 is
        // dropped and 6 goes on.
        if (held != nullptr && held->version >= session->session_version)
        {
            db_sdp_delete (sdp);
            return AUD_SUCCESS;
        }
        db_sap_entry entry {};
        aud_time_now (&entry.added);
        entry.hash = header.hash;
        entry.session_id = session->session_id;
        entry.address = session->address;
        entry.version = session->session_version;
        if (held != nullptr)
        {
            // A new version keeps the first name so that it updates the same node: a session first
            // heard with hash 0x1a2b stays "1a2b" when its next version has hash 0x3c4d. An
            // entry's name may therefore differ from its current hash. The name must be copied
            // before the erase.
            std::memcpy (entry.name, held->name, sizeof (entry.name));
            dbSapEraseEntry (b, held);
        }
        else
        {
            std::snprintf (entry.name, sizeof (entry.name), "%x", (unsigned) header.hash);
            // The name is free only when no live session of another origin kept it
            // through a version change; taking it would replace that session's node.
            db_sap_entry* holder = dbSapFindName (b, entry.name);
            if (holder != nullptr)
            {
                if (! holder->name_clash_logged)
                {
                    // The flag sits in the holder's entry, so repeated announcements of the
                    // refused session log one warning and not one each time.
                    holder->name_clash_logged = true;
                    aud_log (b->log, AUD_LOG_WARNING,
                             "%s: Ignoring session %llu of another origin: its name \"%s\" is held by session %llu\n",
                             dbSapTag, (unsigned long long) session->session_id, entry.name,
                             (unsigned long long) holder->session_id);
                }
                db_sdp_delete (sdp);
                return AUD_SUCCESS;
            }
        }
        // Replacing a version has just freed a slot, so growth happens only for a new session.
        // Capacity goes 8, 16, 32; if realloc fails, the old array is still valid and stays in
        // use.
        if (b->num_entries == b->max_entries)
        {
            const size_t wanted = b->max_entries == 0 ? 8 : b->max_entries * 2;
            auto* grown = static_cast<db_sap_entry*> (std::realloc (b->entries, wanted * sizeof (db_sap_entry)));
            if (grown == nullptr)
            {
                db_sdp_delete (sdp);
                return AUD_ERR_NOMEMORY;
            }
            b->entries = grown;
            b->max_entries = wanted;
        }
        b->entries[b->num_entries++] = entry;
        // The tree owns `sdp` from here on, even on failure, so it must not be freed or read
        // below, nor `session` with it.
        e = db_network_update_sdp (b->network, 0, 0, entry.name, sdp, &changed);
        if (e != AUD_SUCCESS)
        {
            aud_log (b->log, AUD_LOG_WARNING, "%s: Error adding sdp \"%s\" to tree\n", dbSapTag, entry.name);
            // The entry added above is the last one, and it is taken out again when the tree
            // refuses the session.
            dbSapEraseEntry (b, &b->entries[b->num_entries - 1]);
        }
        dbSapArmTimer (b);
    }
    if (changed)
        dbSapNetworkChanged (b);
    return e;
}

void db_sap_browse_check_expiry (db_sap_browse* b, const aud_time* now)
{
    if (b == nullptr || now == nullptr)
        return;
    bool changed = false;
    // The index stays put after a removal, because the next entry has moved into the freed slot.
    for (size_t i = 0; i < b->num_entries;)
    {
        const aud_time age = aud_time_sub (*now, b->entries[i].added);
        // The removal has to stand left of the ||. On the right it would be skipped once `changed`
        // is true, and the loop would never get past that entry.
        if (age.seconds >= DB_SAP_EXPIRY_SECONDS)
            changed = dbSapRemoveEntry (b, &b->entries[i]) || changed;
        else
            ++i;
    }
    // The timer fires once per setting, so it is set again here for the oldest entry left. The
    // network callback comes last, once for all removals together.
    dbSapArmTimer (b);
    if (changed)
        dbSapNetworkChanged (b);
}
