/*
 * Runs browse, resolve and record-query operations on the Avahi client library and offers them as
 * a dt_dns_service table. Avahi's thread copies events into the queue of their operation and
 * counts them on its eventfd. The library thread waits on that descriptor and calls
 * dtAvahiProcess, which hands one reply to the library's callback. Where both locks are needed,
 * the poll's lock is taken first and the mutex second; avahi_client_new runs without the mutex
 * because its state callback takes it. A failed client ends its operations with an error reply and
 * is replaced when the next operation starts.
 */
#include "dante/library/dt_dnssd/dt_dns_avahi.h"

#include "core/VLog.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

// A named namespace rather than an anonymous one: the public `dt_dns_avahi` holds these.
namespace dt_dns_avahi_detail
{
    /** One reply as Avahi's thread copied it; the library reads it on its own thread. */
    struct DtAvahiReply
    {
        // DT_DNS_FLAG_ADD for something new, 0 for a removal or a resolve; dtAvahiProcess adds
        // DT_DNS_FLAG_MORE as it takes the reply out.
        uint32_t flags = 0;
        uint32_t interfaceIndex = 0;
        dt_dns_error error = DT_DNS_OK;
        std::string name;                       // the instance (browse) or the full name (resolve)
        std::string domain;                     // browse
        std::string host;                       // resolve
        uint16_t port = 0;
        std::vector<uint8_t> data;              // TXT (resolve) or record data (query)
        uint16_t rrtype = 0, rrclass = 0;
    };

    // Selects which of the three Avahi objects and which of the three callbacks an operation uses;
    // the others stay null.
    enum class DtAvahiKind { browse, resolve, query };

    /** One running operation. The request fields never change after the start; the
        Avahi fields are touched only with the poll's lock held; the queue only with the
        layer's mutex held. The operation is deleted only with both held, so that an
        Avahi callback that found it (mutex) may use it while it holds the poll's lock.
        Avahi's callbacks find their operation by their object: an event of an object
        that no operation holds any more (a replaced client's) finds nothing. */
    struct DtAvahiOp
    {
        DtAvahiKind kind = DtAvahiKind::browse;
        AvahiIfIndex interfaceIndex = AVAHI_IF_UNSPEC;
        std::string name, type, domain;         // as given to Avahi
        std::string libraryType, libraryName;   // as the library gave them
        uint16_t rrtype = 0, rrclass = 0;
        AvahiLookupFlags lookupFlags = (AvahiLookupFlags) 0;
        dt_dns_browse_reply browseReply = nullptr;
        dt_dns_resolve_reply resolveReply = nullptr;
        dt_dns_query_reply queryReply = nullptr;
        void* context = nullptr;
        // An eventfd whose counter follows the number of queued replies, so it is readable while a
        // reply waits. No destructor closes it: whoever drops the operation has to.
        int fd = -1;

        // The client that made the object below. It is compared with the layer's client to tell
        // whether the object still exists, and is null when there is no object.
        AvahiClient* client = nullptr;
        AvahiServiceBrowser* browser = nullptr;
        AvahiServiceResolver* resolver = nullptr;
        AvahiRecordBrowser* records = nullptr;

        std::deque<DtAvahiReply> replies;
        size_t dropped = 0;
        bool failed = false;                    // its error reply is queued: no more follow
    };

    // State shared by all operations, grouped by what guards it. Its address is both the service's
    // context and the userdata of Avahi's callbacks, so it has to stay in place until Avahi's
    // thread has stopped.
    struct DtAvahiLayer
    {
        dt_dns_service service {};
        AvahiThreadedPoll* poll = nullptr;            // made, and its thread started, on first use

        // poll lock
        AvahiClient* client = nullptr;
        // Set in the state callback; the client stays allocated until dtAvahiEnsureClientLocked
        // replaces it for the next operation.
        bool clientFailed = false;

        // mutex
        std::mutex mutex;
        std::vector<std::unique_ptr<DtAvahiOp>> ops;
        bool running = false;
        // Limits the log to one line for each outage, and the line that the daemon runs again to
        // an outage that was logged.
        bool downLogged = false;
        std::vector<std::pair<int, std::string>> pendingLog;

        // library thread
        bool reconfirmLogged = false;
    };

    // The length of a TXT string is a single byte on the wire, so 255 is the longest that can be
    // written.
    constexpr uint8_t dtAvahiMaxEntry = 255;

    // The reference handed to the library is the operation's address. It is compared with the
    // listed operations before any use, so an unknown reference is refused rather than followed.
    dt_dns_ref dtAvahiRef (DtAvahiOp* op)
    {
        return reinterpret_cast<dt_dns_ref> (op);
    }

    DtAvahiLayer* dtAvahiLayer (void* context)
    {
        return static_cast<DtAvahiLayer*> (context);
    }

    /** The operation of a reference the layer still knows, or null (mutex held). */
    DtAvahiOp* dtAvahiFind (DtAvahiLayer* layer, dt_dns_ref ref)
    {
        for (const auto& op : layer->ops)
            if (dtAvahiRef (op.get()) == ref)
                return op.get();
        return nullptr;
    }

    /** The operation that holds an Avahi object, or null (poll lock and mutex held). */
    DtAvahiOp* dtAvahiFindObject (DtAvahiLayer* layer, const void* object)
    {
        // A null object must match nothing, since an operation leaves at least two of its three
        // pointers null.
        for (const auto& op : layer->ops)
            if (object != nullptr
                && (op->browser == object || op->resolver == object || op->records == object))
                return op.get();
        return nullptr;
    }

    /** Writes the lines Avahi's thread left, on the library thread. */
    void dtAvahiFlushLog (DtAvahiLayer* layer)
    {
        std::vector<std::pair<int, std::string>> lines;
        {
            std::lock_guard<std::mutex> hold (layer->mutex);
            lines.swap (layer->pendingLog);
        }
        for (const auto& line : lines)
            VUtility::VlogMessage (line.first, line.second.c_str());
    }

    /** Queues a reply and counts it on the eventfd (mutex held). */
    void dtAvahiPushLocked (DtAvahiOp* op, DtAvahiReply&& reply)
    {
        if (op->failed)
            return;
        // A reply beyond the limit is counted as dropped and not signalled, which keeps the
        // eventfd in step with the queue length.
        if (op->replies.size() >= DT_DNS_AVAHI_MAX_QUEUED)
        {
            ++op->dropped;
            return;
        }
        // A failed allocation counts as a dropped reply.
        try
        {
            op->replies.push_back (std::move (reply));
        }
        catch (...)
        {
            ++op->dropped;
            return;
        }
        // One count for each reply, written with the mutex still held so that a reader finds the
        // reply and its count together.
        const uint64_t one = 1;
        (void) ::write (op->fd, &one, sizeof (one));
    }

    /** The one error reply after which an operation answers no more (mutex held). */
    void dtAvahiFailLocked (DtAvahiOp* op, dt_dns_error error)
    {
        if (op->failed)
            return;
        DtAvahiReply reply;
        reply.error = error;
        // In a full queue the newest reply gives way to the error. The queue length stays the
        // same, so the eventfd needs no further count.
        if (op->replies.size() >= DT_DNS_AVAHI_MAX_QUEUED)
        {
            op->replies.back() = std::move (reply);  // the error must get through
            ++op->dropped;
        }
        else
            dtAvahiPushLocked (op, std::move (reply));
        // Set last, because dtAvahiPushLocked refuses a reply once it is set.
        op->failed = true;
    }

    // Finds the operation and queues the reply under one hold of the mutex; a reply whose object
    // no operation holds is discarded.
    void dtAvahiPush (DtAvahiLayer* layer, const void* object, DtAvahiReply&& reply)
    {
        std::lock_guard<std::mutex> hold (layer->mutex);
        if (DtAvahiOp* op = dtAvahiFindObject (layer, object))
            dtAvahiPushLocked (op, std::move (reply));
    }

    void dtAvahiFail (DtAvahiLayer* layer, const void* object, dt_dns_error error)
    {
        std::lock_guard<std::mutex> hold (layer->mutex);
        if (DtAvahiOp* op = dtAvahiFindObject (layer, object))
            dtAvahiFailLocked (op, error);
    }

    // The reverse of dtAvahiInterfaceIn: Avahi's negative "unspecified" becomes the library's 0,
    // and index 3 stays 3.
    uint32_t dtAvahiInterfaceOut (AvahiIfIndex index)
    {
        return index < 0 ? 0u : (uint32_t) index;
    }

    //==============================================================================
    // Client state (Avahi's thread, or the library thread inside avahi_client_new;
    // the poll's lock is held either way)

    void dtAvahiMarkDownLocked (DtAvahiLayer* layer, int avahiError)
    {
        layer->running = false;
        if (layer->downLogged)
            return;
        layer->downLogged = true;
        // AVAHI_OK would put a success text into the line, so it is shown as a missing daemon.
        const int shown = avahiError == AVAHI_OK ? AVAHI_ERR_NO_DAEMON : avahiError;
        try
        {
            // Queued rather than written, since this can run on Avahi's thread. If memory runs out
            // the line is lost, but the state still holds.
            layer->pendingLog.emplace_back (2, std::string ("DNS-SD: avahi-daemon not running (") + avahi_strerror (shown)
                                                   + "); Dante devices are not found until it runs");
        }
        catch (...)
        {
        }
    }

    // Tracks whether the daemon can be reached. It can run inside avahi_client_new, before
    // layer->client is assigned, so it works with the client it is given. It takes the mutex,
    // which the caller of avahi_client_new must therefore not hold.
    void dtAvahiClientState (AvahiClient* client, AvahiClientState state, void* userdata)
    {
        auto* layer = static_cast<DtAvahiLayer*> (userdata);
        std::lock_guard<std::mutex> hold (layer->mutex);
        switch (state)
        {
            // In all three states the daemon answers; registering and collision concern its own
            // host name and do not stop lookups.
            case AVAHI_CLIENT_S_RUNNING:
            case AVAHI_CLIENT_S_REGISTERING:
            case AVAHI_CLIENT_S_COLLISION:
                if (layer->downLogged)
                {
                    try
                    {
                        layer->pendingLog.emplace_back (3, "DNS-SD: avahi-daemon running");
                    }
                    catch (...)
                    {
                    }
                }
                layer->downLogged = false;
                layer->running = true;
                break;

            // A failed client does not recover and is marked for replacement. A connecting one,
            // which AVAHI_CLIENT_NO_FAIL allows, waits for the daemon and can reach the running
            // state by itself.
            case AVAHI_CLIENT_FAILURE:
            case AVAHI_CLIENT_CONNECTING:
            {
                const int error = state == AVAHI_CLIENT_FAILURE ? avahi_client_errno (client) : AVAHI_ERR_NO_DAEMON;
                if (state == AVAHI_CLIENT_FAILURE)
                    layer->clientFailed = true;     // the next operation makes a new client
                dtAvahiMarkDownLocked (layer, error);
                // Every operation of this client is over: its objects died with the
                // daemon. They are freed with the client.
                for (const auto& op : layer->ops)
                    if (op->client == client)
                        dtAvahiFailLocked (op.get(), DT_DNS_ERR_NOT_RUNNING);
                break;
            }
        }
    }

    //==============================================================================
    // Avahi's reply callbacks (Avahi's thread, poll lock held)

    void dtAvahiBrowseEvent (AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                             const char* name, const char*, const char* domain, AvahiLookupResultFlags, void* userdata);

    void dtAvahiResolveEvent (AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                              AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                              const char* hostName, const AvahiAddress*, uint16_t port, AvahiStringList* txt,
                              AvahiLookupResultFlags, void* userdata);

    void dtAvahiRecordEvent (AvahiRecordBrowser* browser, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                             const char*, uint16_t clazz, uint16_t type, const void* rdata, size_t size,
                             AvahiLookupResultFlags, void* userdata);

    /** Creates the operation's Avahi object on the layer's client (poll lock held);
        false with the client's error when Avahi refuses. */
    bool dtAvahiCreateObject (DtAvahiLayer* layer, DtAvahiOp* op, int* avahiError)
    {
        AvahiClient* client = layer->client;
        op->client = client;
        // Each call passes the layer, not the operation, as userdata; the callbacks find the
        // operation by the object. AVAHI_PROTO_INET limits the lookups to IPv4.
        switch (op->kind)
        {
            case DtAvahiKind::browse:
                op->browser = avahi_service_browser_new (client, op->interfaceIndex, AVAHI_PROTO_INET, op->type.c_str(),
                                                         op->domain.c_str(), op->lookupFlags, dtAvahiBrowseEvent,
                                                         layer);
                break;
            case DtAvahiKind::resolve:
                // AVAHI_LOOKUP_NO_ADDRESS leaves out the address lookup: the callback passes on
                // host name, port and TXT data.
                op->resolver = avahi_service_resolver_new (client, op->interfaceIndex, AVAHI_PROTO_INET, op->name.c_str(),
                                                           op->type.c_str(), op->domain.c_str(), AVAHI_PROTO_INET,
                                                           (AvahiLookupFlags) (op->lookupFlags | AVAHI_LOOKUP_NO_ADDRESS),
                                                           dtAvahiResolveEvent, layer);
                break;
            case DtAvahiKind::query:
                // Avahi takes the class before the type, the reverse of the library's order.
                op->records = avahi_record_browser_new (client, op->interfaceIndex, AVAHI_PROTO_INET, op->name.c_str(),
                                                        op->rrclass, op->rrtype, op->lookupFlags, dtAvahiRecordEvent,
                                                        layer);
                break;
        }
        if (op->browser != nullptr || op->resolver != nullptr || op->records != nullptr)
            return true;
        op->client = nullptr;
        *avahiError = avahi_client_errno (client);
        return false;
    }

    /** Frees the operation's Avahi object when it still belongs to the live client
        (poll lock held); the objects of a replaced client went with it. */
    void dtAvahiFreeObject (DtAvahiLayer* layer, DtAvahiOp* op)
    {
        if (op->client != nullptr && op->client == layer->client)
        {
            if (op->browser != nullptr)
                avahi_service_browser_free (op->browser);
            if (op->resolver != nullptr)
                avahi_service_resolver_free (op->resolver);
            if (op->records != nullptr)
                avahi_record_browser_free (op->records);
        }
        // Cleared in both cases: Avahi may give a later object the same address, and
        // dtAvahiFindObject must not match it here.
        op->browser = nullptr;
        op->resolver = nullptr;
        op->records = nullptr;
        op->client = nullptr;
    }

    void dtAvahiBrowseEvent (AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                             const char* name, const char*, const char* domain, AvahiLookupResultFlags, void* userdata)
    {
        auto* layer = static_cast<DtAvahiLayer*> (userdata);
        if (event == AVAHI_BROWSER_FAILURE)
        {
            dtAvahiFail (layer, browser, dt_dns_avahi_error (avahi_client_errno (avahi_service_browser_get_client (browser))));
            return;
        }
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;                                 // "all for now" and "cache exhausted"
        char libraryDomain[DT_DNS_MAX_NAME];
        // An instance name or domain that does not fit the library's buffers is skipped whole
        // rather than cut short.
        if (name == nullptr || std::strlen (name) >= DT_DNS_MAX_NAME
            || ! dt_dns_avahi_name_from_avahi (domain, libraryDomain, sizeof (libraryDomain)))
            return;
        // Copying the strings can throw, and no exception may pass into Avahi's C code.
        try
        {
            DtAvahiReply reply;
            reply.flags = event == AVAHI_BROWSER_NEW ? DT_DNS_FLAG_ADD : 0;
            reply.interfaceIndex = dtAvahiInterfaceOut (interface);
            reply.name = name;
            reply.domain = libraryDomain;
            dtAvahiPush (layer, browser, std::move (reply));
        }
        catch (...)
        {
        }
    }

    // Passes a resolved service on with its full name, host, port and TXT data in wire form. A
    // timeout makes a new resolver for the same operation, so the library is not told of it; other
    // failures end the operation.
    void dtAvahiResolveEvent (AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                              AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                              const char* hostName, const AvahiAddress*, uint16_t port, AvahiStringList* txt,
                              AvahiLookupResultFlags, void* userdata)
    {
        auto* layer = static_cast<DtAvahiLayer*> (userdata);
        if (event == AVAHI_RESOLVER_FAILURE)
        {
            // Client and error are read before the resolver is freed: the resolver gives access to
            // the client, and later Avahi calls can change the error.
            AvahiClient* client = avahi_service_resolver_get_client (resolver);
            const int error = avahi_client_errno (client);
            DtAvahiOp* op = nullptr;
            {
                // The mutex is held for the lookup alone. It is not recursive and is taken again
                // below to report a failure.
                std::lock_guard<std::mutex> hold (layer->mutex);
                op = dtAvahiFindObject (layer, resolver);
            }
            if (op == nullptr)
                return;
            // Avahi gives up on a service that does not answer within a few seconds; a
            // DNS-SD resolve waits until it is ended, so it starts again. The poll's
            // lock, held here, keeps the operation alive.
            if (error == AVAHI_ERR_TIMEOUT)
            {
                avahi_service_resolver_free (resolver);
                // The arguments are those of dtAvahiCreateObject, and the two calls have to stay
                // alike, or a resolve would change its meaning after a timeout.
                op->resolver = avahi_service_resolver_new (client, op->interfaceIndex, AVAHI_PROTO_INET, op->name.c_str(),
                                                           op->type.c_str(), op->domain.c_str(), AVAHI_PROTO_INET,
                                                           (AvahiLookupFlags) (op->lookupFlags | AVAHI_LOOKUP_NO_ADDRESS),
                                                           dtAvahiResolveEvent, layer);
                if (op->resolver != nullptr)
                    return;
                // The old resolver is gone and no new one exists, so the operation has no owner
                // left and ends with an error.
                op->client = nullptr;
                std::lock_guard<std::mutex> hold (layer->mutex);
                dtAvahiFailLocked (op, dt_dns_avahi_error (avahi_client_errno (client)));
                return;
            }
            std::lock_guard<std::mutex> hold (layer->mutex);
            dtAvahiFailLocked (op, dt_dns_avahi_error (error));
            return;
        }

        // Type and domain get their final dot first because dt_dns_construct_full_name is given
        // them in that form. If one part is missing or too long, the event is skipped.
        char fullType[DT_DNS_MAX_NAME], fullDomain[DT_DNS_MAX_NAME], fullName[DT_DNS_MAX_NAME], host[DT_DNS_MAX_NAME];
        if (name == nullptr || ! dt_dns_avahi_name_from_avahi (type, fullType, sizeof (fullType))
            || ! dt_dns_avahi_name_from_avahi (domain, fullDomain, sizeof (fullDomain))
            || dt_dns_construct_full_name (fullName, name, fullType, fullDomain) != DT_DNS_OK
            || ! dt_dns_avahi_name_from_avahi (hostName, host, sizeof (host)))
            return;
        try
        {
            DtAvahiReply reply;
            reply.interfaceIndex = dtAvahiInterfaceOut (interface);
            reply.name = fullName;
            reply.host = host;
            reply.port = port;
            // The buffer starts at the largest size allowed and shrinks to what was written:
            // strings of 3 and 5 bytes leave 1 + 3 + 1 + 5 = 10 bytes.
            reply.data.resize (DT_DNS_AVAHI_MAX_TXT);
            reply.data.resize (dt_dns_avahi_txt_to_wire (txt, reply.data.data(), reply.data.size()));
            dtAvahiPush (layer, resolver, std::move (reply));
        }
        catch (...)
        {
        }
    }

    void dtAvahiRecordEvent (AvahiRecordBrowser* browser, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                             const char*, uint16_t clazz, uint16_t type, const void* rdata, size_t size,
                             AvahiLookupResultFlags, void* userdata)
    {
        auto* layer = static_cast<DtAvahiLayer*> (userdata);
        if (event == AVAHI_BROWSER_FAILURE)
        {
            dtAvahiFail (layer, browser, dt_dns_avahi_error (avahi_client_errno (avahi_record_browser_get_client (browser))));
            return;
        }
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;
        // dtAvahiProcess passes the length on as 16 bits, so DT_DNS_AVAHI_MAX_RDATA must not
        // exceed 65535. Empty data with a null pointer is accepted.
        if (size > DT_DNS_AVAHI_MAX_RDATA || (size > 0 && rdata == nullptr))
            return;
        try
        {
            DtAvahiReply reply;
            reply.flags = event == AVAHI_BROWSER_NEW ? DT_DNS_FLAG_ADD : 0;
            reply.interfaceIndex = dtAvahiInterfaceOut (interface);
            reply.rrtype = type;
            reply.rrclass = clazz;
            const auto* bytes = static_cast<const uint8_t*> (rdata);
            reply.data.assign (bytes, bytes + size);
            dtAvahiPush (layer, browser, std::move (reply));
        }
        catch (...)
        {
        }
    }

    //==============================================================================
    // The service's operations (library thread)

    /** Makes the poll and a client when there is none or the last one failed (poll
        lock held once the poll runs). False when the poll cannot be made. */
    bool dtAvahiEnsureClientLocked (DtAvahiLayer* layer)
    {
        // A client that is still connecting counts as usable; it reaches the daemon by itself.
        if (layer->client != nullptr && ! layer->clientFailed)
            return true;
        if (layer->client != nullptr)
        {
            AvahiClient* dead = layer->client;
            {
                // The operations of the failed client stay in the list so that the library can
                // read their error reply. They lose their pointers first, because
                // avahi_client_free frees the objects behind them.
                std::lock_guard<std::mutex> hold (layer->mutex);
                for (const auto& op : layer->ops)
                    if (op->client == dead)
                    {
                        op->browser = nullptr;
                        op->resolver = nullptr;
                        op->records = nullptr;
                        op->client = nullptr;
                    }
            }
            layer->client = nullptr;
            avahi_client_free (dead);
        }
        // Reset before the new client is made, since its state callback can run inside the call
        // and set it again.
        layer->clientFailed = false;
        int error = AVAHI_OK;
        // AVAHI_CLIENT_NO_FAIL yields a client even while no daemon runs. The mutex is free at
        // this point, as dtAvahiClientState locks it during the call.
        layer->client = avahi_client_new (avahi_threaded_poll_get (layer->poll), AVAHI_CLIENT_NO_FAIL, dtAvahiClientState,
                                          layer, &error);
        // The pointer stays null, so the next operation tries again; meanwhile dtAvahiStart
        // reports the daemon as not running.
        if (layer->client == nullptr)
        {
            std::lock_guard<std::mutex> hold (layer->mutex);
            dtAvahiMarkDownLocked (layer, error);
        }
        return true;
    }

    /** Takes the poll's lock, making the poll, its thread and the client first when
        needed. False (no lock held) when the poll cannot be made. */
    bool dtAvahiLockPoll (DtAvahiLayer* layer)
    {
        // First use. On success both this branch and the one below return with the lock held, and
        // the caller has to release it.
        if (layer->poll == nullptr)
        {
            layer->poll = avahi_threaded_poll_new();
            if (layer->poll == nullptr)
                return false;
            dtAvahiEnsureClientLocked (layer);      // no thread yet: nothing to lock
            if (avahi_threaded_poll_start (layer->poll) < 0)
            {
                // The client hangs on the poll, so it is freed first. Both pointers are cleared,
                // and the next operation starts from scratch.
                if (layer->client != nullptr)
                    avahi_client_free (layer->client);
                layer->client = nullptr;
                avahi_threaded_poll_free (layer->poll);
                layer->poll = nullptr;
                return false;
            }
            avahi_threaded_poll_lock (layer->poll);
            return true;
        }
        // Locked before the client is looked at, because Avahi's thread can mark it as failed.
        avahi_threaded_poll_lock (layer->poll);
        dtAvahiEnsureClientLocked (layer);
        return true;
    }

    /** Takes an operation back from the list (mutex held). */
    std::unique_ptr<DtAvahiOp> dtAvahiTakeLocked (DtAvahiLayer* layer, const DtAvahiOp* op)
    {
        std::unique_ptr<DtAvahiOp> taken;
        for (auto it = layer->ops.begin(); it != layer->ops.end(); ++it)
            if (it->get() == op)
            {
                taken = std::move (*it);
                layer->ops.erase (it);
                break;
            }
        return taken;
    }

    // Common end of browse, resolve and query, called with the request fields filled in. The
    // operation is listed first and gets its Avahi object second, with the poll locked throughout
    // so that no event can come before the object is stored. A missing daemon is not an error
    // here: the operation starts and its first reply says so. Another failure undoes the start,
    // leaves the reference null and returns the error.
    dt_dns_error dtAvahiStart (DtAvahiLayer* layer, dt_dns_ref* ref, std::unique_ptr<DtAvahiOp> owned)
    {
        *ref = nullptr;
        DtAvahiOp* op = owned.get();
        // In semaphore mode a read takes 1 from the counter instead of all of it, so the
        // descriptor stays readable until the last reply is taken. Non-blocking mode keeps a read
        // on an empty counter from hanging.
        op->fd = ::eventfd (0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
        if (op->fd < 0)
            return DT_DNS_ERR_NO_MEMORY;
        if (! dtAvahiLockPoll (layer))
        {
            ::close (op->fd);
            return DT_DNS_ERR_NO_MEMORY;
        }
        dt_dns_error result = DT_DNS_OK;
        bool answered = false;
        {
            std::lock_guard<std::mutex> hold (layer->mutex);
            try
            {
                // If growing the list throws, `owned` still holds the operation, and `op` stays
                // valid for the close below.
                layer->ops.push_back (std::move (owned));
            }
            catch (...)
            {
                result = DT_DNS_ERR_NO_MEMORY;
            }
            if (result == DT_DNS_OK && (! layer->running || layer->client == nullptr))
            {
                // No daemon answers: the operation starts and reports it.
                dtAvahiFailLocked (op, DT_DNS_ERR_NOT_RUNNING);
                answered = true;
            }
        }
        int avahiError = AVAHI_OK;
        if (result == DT_DNS_OK && ! answered && ! dtAvahiCreateObject (layer, op, &avahiError))
        {
            std::lock_guard<std::mutex> hold (layer->mutex);
            const dt_dns_error mapped = dt_dns_avahi_error (avahiError);
            if (mapped == DT_DNS_ERR_NOT_RUNNING)
                dtAvahiFailLocked (op, mapped);    // the daemon went in between
            else
            {
                // A refused object must not be returned as success, even if the client names no
                // error.
                result = mapped == DT_DNS_OK ? DT_DNS_ERR_UNKNOWN : mapped;
                owned = dtAvahiTakeLocked (layer, op);
            }
        }
        avahi_threaded_poll_unlock (layer->poll);
        dtAvahiFlushLog (layer);
        if (result != DT_DNS_OK)
        {
            ::close (op->fd);
            return result;                          // `owned` frees the operation
        }
        *ref = dtAvahiRef (op);
        return DT_DNS_OK;
    }

    // Index 0 stands for every interface. Above INT_MAX the cast would turn negative: 4294967295
    // would become -1, which Avahi reads as unspecified, so *ok is false for such values.
    AvahiIfIndex dtAvahiInterfaceIn (uint32_t index, bool* ok)
    {
        *ok = index <= (uint32_t) INT_MAX;
        return index == 0 ? AVAHI_IF_UNSPEC : (AvahiIfIndex) index;
    }

    dt_dns_error dtAvahiBrowse (void* context, dt_dns_ref* ref, uint32_t, uint32_t interface_index, const char* type,
                                const char* domain, dt_dns_browse_reply reply, void* reply_context)
    {
        if (ref == nullptr)
            return DT_DNS_ERR_BAD_PARAMETER;
        *ref = nullptr;
        char avahiType[DT_DNS_MAX_NAME], avahiDomain[DT_DNS_MAX_NAME];
        bool indexOk = false;
        const AvahiIfIndex index = dtAvahiInterfaceIn (interface_index, &indexOk);
        // Names are converted and checked before anything is allocated. A null type fails in the
        // conversion, so the copies below get valid strings.
        if (reply == nullptr || ! indexOk || ! dt_dns_avahi_name_to_avahi (type, avahiType, sizeof (avahiType))
            || ! dt_dns_avahi_domain_to_avahi (domain, avahiDomain, sizeof (avahiDomain)))
            return DT_DNS_ERR_BAD_PARAMETER;
        std::unique_ptr<DtAvahiOp> op (new (std::nothrow) DtAvahiOp());
        if (op == nullptr)
            return DT_DNS_ERR_NO_MEMORY;
        try
        {
            op->kind = DtAvahiKind::browse;
            op->interfaceIndex = index;
            op->type = avahiType;
            op->domain = avahiDomain;
            // Kept beside the converted type because the callback gets the type as the library
            // wrote it, with any final dot it had.
            op->libraryType = type;
            op->browseReply = reply;
            op->context = reply_context;
        }
        catch (...)
        {
            return DT_DNS_ERR_NO_MEMORY;
        }
        return dtAvahiStart (dtAvahiLayer (context), ref, std::move (op));
    }

    dt_dns_error dtAvahiResolve (void* context, dt_dns_ref* ref, uint32_t, uint32_t interface_index, const char* name,
                                 const char* type, const char* domain, dt_dns_resolve_reply reply, void* reply_context)
    {
        if (ref == nullptr)
            return DT_DNS_ERR_BAD_PARAMETER;
        *ref = nullptr;
        char avahiType[DT_DNS_MAX_NAME], avahiDomain[DT_DNS_MAX_NAME];
        bool indexOk = false;
        const AvahiIfIndex index = dtAvahiInterfaceIn (interface_index, &indexOk);
        // The instance name is checked here by itself and goes to Avahi unchanged: it is a single
        // label, and a final dot would be part of it.
        if (reply == nullptr || name == nullptr || name[0] == 0 || std::strlen (name) >= DT_DNS_MAX_NAME || ! indexOk
            || ! dt_dns_avahi_name_to_avahi (type, avahiType, sizeof (avahiType))
            || ! dt_dns_avahi_domain_to_avahi (domain, avahiDomain, sizeof (avahiDomain)))
            return DT_DNS_ERR_BAD_PARAMETER;
        std::unique_ptr<DtAvahiOp> op (new (std::nothrow) DtAvahiOp());
        if (op == nullptr)
            return DT_DNS_ERR_NO_MEMORY;
        try
        {
            op->kind = DtAvahiKind::resolve;
            op->interfaceIndex = index;
            op->name = name;
            op->type = avahiType;
            op->domain = avahiDomain;
            op->resolveReply = reply;
            op->context = reply_context;
        }
        catch (...)
        {
            return DT_DNS_ERR_NO_MEMORY;
        }
        return dtAvahiStart (dtAvahiLayer (context), ref, std::move (op));
    }

    dt_dns_error dtAvahiQuery (void* context, dt_dns_ref* ref, uint32_t flags, uint32_t interface_index,
                               const char* fullname, uint16_t rrtype, uint16_t rrclass, dt_dns_query_reply reply,
                               void* reply_context)
    {
        if (ref == nullptr)
            return DT_DNS_ERR_BAD_PARAMETER;
        *ref = nullptr;
        char avahiName[DT_DNS_MAX_NAME];
        bool indexOk = false;
        const AvahiIfIndex index = dtAvahiInterfaceIn (interface_index, &indexOk);
        // The root name "." is empty without its dot and is refused here.
        if (reply == nullptr || ! indexOk || ! dt_dns_avahi_name_to_avahi (fullname, avahiName, sizeof (avahiName))
            || avahiName[0] == 0)
            return DT_DNS_ERR_BAD_PARAMETER;
        std::unique_ptr<DtAvahiOp> op (new (std::nothrow) DtAvahiOp());
        if (op == nullptr)
            return DT_DNS_ERR_NO_MEMORY;
        try
        {
            op->kind = DtAvahiKind::query;
            op->interfaceIndex = index;
            op->name = avahiName;
            // dtAvahiProcess returns this spelling to the callback, not the one converted for
            // Avahi.
            op->libraryName = fullname;
            op->rrtype = rrtype;
            op->rrclass = rrclass;
            // DT_DNS_FLAG_MULTICAST is the one flag taken over; without it Avahi chooses how to
            // look up.
            op->lookupFlags = (flags & DT_DNS_FLAG_MULTICAST) != 0 ? AVAHI_LOOKUP_USE_MULTICAST : (AvahiLookupFlags) 0;
            op->queryReply = reply;
            op->context = reply_context;
        }
        catch (...)
        {
            return DT_DNS_ERR_NO_MEMORY;
        }
        return dtAvahiStart (dtAvahiLayer (context), ref, std::move (op));
    }

    dt_dns_error dtAvahiReconfirm (void* context, uint32_t, uint32_t, const char*, uint16_t, uint16_t, uint16_t,
                                   const void*)
    {
        DtAvahiLayer* layer = dtAvahiLayer (context);
        if (! layer->reconfirmLogged)
        {
            layer->reconfirmLogged = true;
            VUtility::VlogMessage (4, "DNS-SD: Avahi cannot reconfirm records; stale advertisements go when their time "
                                      "to live runs out");
        }
        return DT_DNS_ERR_UNSUPPORTED;
    }

    // Delivers one queued reply. What the callback needs is copied under the mutex, and the
    // callback runs afterwards with no lock held. An unknown reference gives
    // DT_DNS_ERR_BAD_PARAMETER, and an empty queue returns at once.
    dt_dns_error dtAvahiProcess (void* context, dt_dns_ref ref)
    {
        DtAvahiLayer* layer = dtAvahiLayer (context);
        DtAvahiReply reply;
        DtAvahiKind kind = DtAvahiKind::browse;
        dt_dns_browse_reply browseReply = nullptr;
        dt_dns_resolve_reply resolveReply = nullptr;
        dt_dns_query_reply queryReply = nullptr;
        void* replyContext = nullptr;
        std::string libraryType, libraryName;
        size_t dropped = 0;
        {
            std::lock_guard<std::mutex> hold (layer->mutex);
            DtAvahiOp* op = dtAvahiFind (layer, ref);
            if (op == nullptr)
                return DT_DNS_ERR_BAD_PARAMETER;
            if (op->replies.empty())
                return DT_DNS_ERR_UNKNOWN;          // never block: nothing waits
            // Takes one count for the one reply removed: with 3 queued, counter and queue both go
            // to 2.
            uint64_t count = 0;
            (void) ::read (op->fd, &count, sizeof (count));
            reply = std::move (op->replies.front());
            op->replies.pop_front();
            if (! op->replies.empty())
                reply.flags |= DT_DNS_FLAG_MORE;
            // Reset as it is read, so each loss is logged once.
            dropped = std::exchange (op->dropped, 0);
            kind = op->kind;
            browseReply = op->browseReply;
            resolveReply = op->resolveReply;
            queryReply = op->queryReply;
            replyContext = op->context;
            try
            {
                libraryType = op->libraryType;
                libraryName = op->libraryName;
            }
            catch (...)
            {
                return DT_DNS_ERR_NO_MEMORY;
            }
        }
        dtAvahiFlushLog (layer);
        if (dropped > 0)
            VUtility::VlogMessageString (2, "DNS-SD: " + juce::String ((juce::uint64) dropped)
                                                + " replies dropped: more came than the library read");

        // The callback may end its own operation: only the copies are used from here.
        const char* replyName = reply.name.c_str();
        // With no lock held, the callback may start or end operations, which takes both locks.
        switch (kind)
        {
            case DtAvahiKind::browse:
                // An error reply has an empty domain; the callback then gets "local." instead.
                browseReply (ref, reply.flags, reply.interfaceIndex, reply.error, replyName, libraryType.c_str(),
                             reply.domain.empty() ? "local." : reply.domain.c_str(), replyContext);
                break;
            case DtAvahiKind::resolve:
                resolveReply (ref, reply.flags, reply.interfaceIndex, reply.error, replyName, reply.host.c_str(), reply.port,
                              (uint16_t) reply.data.size(), reply.data.data(), replyContext);
                break;
            case DtAvahiKind::query:
                // Avahi does not report time-to-live values.
                queryReply (ref, reply.flags, reply.interfaceIndex, reply.error, libraryName.c_str(), reply.rrtype,
                            reply.rrclass, (uint16_t) reply.data.size(), reply.data.data(), 0, replyContext);
                break;
        }
        return DT_DNS_OK;
    }

    // The descriptor stays the operation's own and is closed when the operation ends, so the
    // caller waits on it but must not close it. An unknown reference gives -1.
    int dtAvahiSocket (void* context, dt_dns_ref ref)
    {
        DtAvahiLayer* layer = dtAvahiLayer (context);
        std::lock_guard<std::mutex> hold (layer->mutex);
        const DtAvahiOp* op = dtAvahiFind (layer, ref);
        return op != nullptr ? op->fd : -1;
    }

    // Ends an operation in three steps: off the list under both locks, its Avahi object freed
    // under the poll's lock, then its descriptor closed. After the first step no lookup finds the
    // operation, and replies still queued are discarded. An unknown reference changes nothing.
    void dtAvahiEnd (void* context, dt_dns_ref ref)
    {
        DtAvahiLayer* layer = dtAvahiLayer (context);
        std::unique_ptr<DtAvahiOp> gone;
        if (layer->poll != nullptr)
            avahi_threaded_poll_lock (layer->poll);
        {
            std::lock_guard<std::mutex> hold (layer->mutex);
            for (auto it = layer->ops.begin(); it != layer->ops.end(); ++it)
                if (dtAvahiRef (it->get()) == ref)
                {
                    gone = std::move (*it);
                    layer->ops.erase (it);
                    break;
                }
        }
        if (gone != nullptr)
            dtAvahiFreeObject (layer, gone.get());
        if (layer->poll != nullptr)
            avahi_threaded_poll_unlock (layer->poll);
        if (gone != nullptr)
            ::close (gone->fd);
        dtAvahiFlushLog (layer);
    }
}

using namespace dt_dns_avahi_detail;

// Holds the layer by value, so the context pointer in its service table is valid as long as this
// object.
struct dt_dns_avahi
{
    DtAvahiLayer layer;
};

dt_dns_avahi* dt_dns_avahi_new()
{
    // Does not contact the daemon yet; the first operation makes the poll, its thread and the
    // client.
    auto* avahi = new (std::nothrow) dt_dns_avahi();
    if (avahi == nullptr)
        return nullptr;
    // The order has to match the members of dt_dns_service: the context first, then the entries.
    avahi->layer.service = { &avahi->layer,     dtAvahiBrowse,  dtAvahiResolve, dtAvahiQuery,
                             dtAvahiReconfirm,  dtAvahiProcess, dtAvahiSocket,  dtAvahiEnd };
    return avahi;
}

// Stops Avahi's thread before freeing what its callbacks use. Operations that still run are
// dropped without a reply, and their references are invalid from here on.
void dt_dns_avahi_delete (dt_dns_avahi* avahi)
{
    if (avahi == nullptr)
        return;
    DtAvahiLayer& layer = avahi->layer;
    if (layer.poll != nullptr)
    {
        // Called without the poll's lock: the call waits for the thread, which needs that lock to
        // finish.
        avahi_threaded_poll_stop (layer.poll);
        // Avahi's thread has ended: the client and its objects are freed without a lock.
        if (layer.client != nullptr)
            avahi_client_free (layer.client);
        layer.client = nullptr;
        // Freed after the client, which has its watches on this poll.
        avahi_threaded_poll_free (layer.poll);
        layer.poll = nullptr;
    }
    for (const auto& op : layer.ops)
        ::close (op->fd);
    layer.ops.clear();
    delete avahi;
}

const dt_dns_service* dt_dns_avahi_service (dt_dns_avahi* avahi)
{
    return avahi != nullptr ? &avahi->layer.service : nullptr;
}

// Gives the last state that Avahi reported. It is false until the first operation, since no client
// exists before that.
bool dt_dns_avahi_daemon_running (dt_dns_avahi* avahi)
{
    if (avahi == nullptr)
        return false;
    std::lock_guard<std::mutex> hold (avahi->layer.mutex);
    return avahi->layer.running;
}

//==============================================================================
size_t dt_dns_avahi_txt_to_wire (const AvahiStringList* list, uint8_t* out, size_t capacity)
{
    if (out == nullptr)
        return 0;
    // Empty strings and those above 255 bytes get no entry in the output and do not stop the rest.
    const auto usable = [] (const AvahiStringList* s) { return s->size > 0 && s->size <= dtAvahiMaxEntry; };

    // The client hands a resolved record's strings in wire order: written as listed,
    // until the next whole entry would not fit.
    size_t total = 0;
    for (const AvahiStringList* s = list; s != nullptr; s = s->next)
    {
        if (! usable (s))
            continue;
        // An entry goes in whole or not at all. With a capacity of 10, strings of 3 and 4 bytes
        // take 4 + 5 = 9; one more of 1 byte needs 2, so writing stops at 9.
        if (total + 1 + s->size > capacity)
            break;
        out[total] = (uint8_t) s->size;
        std::memcpy (out + total + 1, s->text, s->size);
        total += 1 + s->size;
    }
    return total;
}

// Copies a name without its final dot: "local." becomes "local". Returns false, with out empty,
// for a null name or one that does not fit; nothing is cut short.
bool dt_dns_avahi_name_to_avahi (const char* name, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = 0;
    if (name == nullptr)
        return false;
    size_t length = std::strlen (name);
    if (length > 0 && name[length - 1] == '.')
    {
        // The final dot goes unless a backslash escapes it ("a\." ends in a label's dot).
        size_t slashes = 0;
        // Two backslashes are one escaped backslash, so an even number leaves the dot unescaped:
        // "a\\." loses it, "a\." keeps it. The bound keeps the index from passing the start of the
        // name.
        while (slashes + 1 < length && name[length - 2 - slashes] == '\\')
            ++slashes;
        if (slashes % 2 == 0)
            --length;
    }
    if (length >= size)
        return false;
    std::memcpy (out, name, length);
    out[length] = 0;
    return true;
}

// A missing, empty or local domain becomes "local"; others lose their final dot.
bool dt_dns_avahi_domain_to_avahi (const char* domain, char* out, size_t size)
{
    if (domain == nullptr || domain[0] == 0 || std::strcmp (domain, "local.") == 0 || std::strcmp (domain, "local") == 0)
        domain = "local";
    return dt_dns_avahi_name_to_avahi (domain, out, size);
}

// Brings a name from Avahi into the library's form with a final dot. One that is already there is
// removed first, so "local" and "local." both give "local."; an empty name is refused.
bool dt_dns_avahi_name_from_avahi (const char* name, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = 0;
    if (name == nullptr || name[0] == 0)
        return false;
    char bare[DT_DNS_MAX_NAME];
    if (! dt_dns_avahi_name_to_avahi (name, bare, sizeof (bare)))
        return false;
    const size_t length = std::strlen (bare);
    // Room for the dot and the terminator: "local" needs 5 + 2 = 7 bytes.
    if (length + 2 > size)
        return false;
    std::memcpy (out, bare, length);
    out[length] = '.';
    out[length + 1] = 0;
    return true;
}

dt_dns_error dt_dns_avahi_error (int avahi_error)
{
    switch (avahi_error)
    {
        case AVAHI_OK:
            return DT_DNS_OK;
        case AVAHI_ERR_NO_MEMORY:
            return DT_DNS_ERR_NO_MEMORY;
        // These four mean that the daemon cannot be used. dtAvahiStart depends on the grouping: it
        // keeps an operation that gets DT_DNS_ERR_NOT_RUNNING and refuses one with another error.
        case AVAHI_ERR_DISCONNECTED:
        case AVAHI_ERR_NO_DAEMON:
        case AVAHI_ERR_DBUS_ERROR:
        case AVAHI_ERR_BAD_STATE:
            return DT_DNS_ERR_NOT_RUNNING;
        case AVAHI_ERR_NOT_FOUND:
        case AVAHI_ERR_DNS_NXDOMAIN:
            return DT_DNS_ERR_NO_SUCH_NAME;
        case AVAHI_ERR_NOT_SUPPORTED:
            return DT_DNS_ERR_UNSUPPORTED;
        case AVAHI_ERR_INVALID_HOST_NAME:
        case AVAHI_ERR_INVALID_DOMAIN_NAME:
        case AVAHI_ERR_INVALID_SERVICE_NAME:
        case AVAHI_ERR_INVALID_SERVICE_TYPE:
        case AVAHI_ERR_INVALID_INTERFACE:
        case AVAHI_ERR_INVALID_PROTOCOL:
        case AVAHI_ERR_INVALID_FLAGS:
        case AVAHI_ERR_INVALID_DNS_CLASS:
        case AVAHI_ERR_INVALID_DNS_TYPE:
        case AVAHI_ERR_INVALID_ARGUMENT:
        case AVAHI_ERR_INVALID_KEY:
        case AVAHI_ERR_INVALID_RECORD:
            return DT_DNS_ERR_BAD_PARAMETER;
        // An unlisted code is still a failure; DT_DNS_OK is returned for AVAHI_OK alone.
        default:
            return DT_DNS_ERR_UNKNOWN;
    }
}
