/*
 * Wraps a C++ TLS client object in plain functions on a handle, so that callers see result codes
 * and function pointers in place of exceptions and listener objects. Requests go from the handle
 * through `guarded` into the client. Reports come back from the client to the proxy, which passes
 * them to the handle's callbacks with the caller's context. The handle owns both client and proxy,
 * while the proxy points back at the handle, so the listener has to be detached before the handle
 * is freed.
 */
#include "dante/library/tls/tls_tcp_client.h"

#include "dante/library/tls/TlsTcpClient.h"

#include <asio/error.hpp>
#include <asio/system_error.hpp>

#include <cstdio>
#include <new>

namespace
{
    /** Forwards the client's reports to the handle's callbacks. */
    class EventListenerProxy : public ITlsTcpClientListener
    {
    public:
        explicit EventListenerProxy (tls_tcp_client* h) : handle (h) {}

        void on_state (int state) override;
        void on_data (uint32_t type, const std::vector<uint8_t>& payload) override;

    private:
        // Not owning: the handle owns this proxy, so the pointer holds good only while the handle
        // lives.
        tls_tcp_client* handle;
    };
}

struct tls_tcp_client
{
    std::shared_ptr<TlsTcpClient> client;
    std::shared_ptr<EventListenerProxy> proxy;
    // Handed back unchanged to both callbacks; it is neither read nor freed here.
    void* context = nullptr;
    tls_tcp_client_state_callback state_callback = nullptr;
    tls_tcp_client_data_callback data_callback = nullptr;
};

namespace
{
    void EventListenerProxy::on_state (int state)
    {
        int mapped = -1;
        switch (state)
        {
            case TlsTcpClient::stateIdle:       mapped = TLS_TCP_CLIENT_DISCONNECTED; break;
            case TlsTcpClient::stateConnecting: mapped = TLS_TCP_CLIENT_CONNECTING; break;
            case TlsTcpClient::stateConnected:  mapped = TLS_TCP_CLIENT_CONNECTED; break;
            // A state with no counterpart in the handle's three states is not reported at all.
            default: return;
        }
        // The handle is not touched after the callback returns, because the callback may have
        // deleted it.
        if (handle->state_callback != nullptr)
            handle->state_callback (handle, mapped, handle->context);
    }

    void EventListenerProxy::on_data (uint32_t type, const std::vector<uint8_t>& payload)
    {
        // The pointer is borrowed from the vector, so a callback that needs the bytes later must
        // copy them. An empty payload comes with length 0 and possibly a null pointer.
        if (handle->data_callback != nullptr)
            handle->data_callback (handle, type, payload.data(), payload.size(), handle->context);
    }

    template <typename Action>
    aud_error guarded (const char* failure, Action action)
    {
        try
        {
            action();
            return AUD_SUCCESS;
        }
        catch (const asio::system_error& e)
        {
            // Only system error numbers can be translated; the same number in another category
            // means something else, so those errors are printed and end as FAULT.
            if (e.code().category() == asio::system_category())
                return aud_error_from_system (e.code().value());
            std::fprintf (stderr, "%s%s\n", failure, e.what());
        }
        catch (const std::exception& e)
        {
            std::fprintf (stderr, "%s%s\n", failure, e.what());
        }
        return AUD_ERR_FAULT;
    }
}

aud_error tls_tcp_client_new (aud_env*, tls_tcp_client** client)
{
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* handle = new (std::nothrow) tls_tcp_client();
    if (handle == nullptr)
        return AUD_ERR_NOMEMORY;
    try
    {
        handle->client = std::make_shared<TlsTcpClient>();
        handle->proxy = std::make_shared<EventListenerProxy> (handle);
    }
    catch (const std::exception&)
    {
        delete handle;
        return AUD_ERR_NOMEMORY;
    }
    // Attached only once both objects exist. The caller's pointer is written last, so a failure
    // leaves it as it was.
    handle->client->set_listener (handle->proxy);
    *client = handle;
    return AUD_SUCCESS;
}

void tls_tcp_client_delete (tls_tcp_client** client)
{
    if (client == nullptr || *client == nullptr)
        return;
    tls_tcp_client* handle = *client;
    // Detaching comes first, so that nothing the client does while closing reaches a handle that
    // is going away. If a callback got here from `tls_tcp_client_process`, that call's own
    // reference keeps the client alive until its pass ends.
    handle->client->set_listener (nullptr);
    handle->client.reset();
    handle->proxy.reset();
    delete handle;
    *client = nullptr;
}

aud_error tls_tcp_client_init (tls_tcp_client* client, const char* ca)
{
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    return guarded ("Failed to initialise tls_tcp_client: ", [&] { client->client->init (ca != nullptr ? ca : ""); });
}

aud_error tls_tcp_client_set_pinned_public_key (tls_tcp_client* client, const char* pin)
{
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    return guarded ("Failed to set pinned public key for tls_tcp_client: ",
                    [&] { client->client->set_pinned_public_key (pin != nullptr ? pin : ""); });
}

void tls_tcp_client_connect (tls_tcp_client* client, const char* host, uint16_t port)
{
    if (client == nullptr || host == nullptr)
        return;
    guarded ("Failed to connect tls_tcp_client: ", [&] { client->client->connect (host, port); });
}

void tls_tcp_client_send (tls_tcp_client* client, uint32_t type, const uint8_t* data, size_t length)
{
    // Null data with length 0 is accepted and sends an empty frame.
    if (client == nullptr || (data == nullptr && length > 0))
        return;
    guarded ("Failed to send on tls_tcp_client: ", [&] { client->client->send (type, data, length); });
}

aud_error tls_tcp_client_get_endpoint (tls_tcp_client* client, int remote, aud_sockaddr* address)
{
    if (client == nullptr || address == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    return client->client->get_endpoint (remote != 0, address) ? AUD_SUCCESS : AUD_ERR_NOTCONN;
}

aud_error tls_tcp_client_add_fds (tls_tcp_client* client, aud_fd_list* sockets)
{
    if (client == nullptr || sockets == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const aud_socket socket = client->client->event_socket();
    if (socket == AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDSTATE;
    // Only the answer for a full list is turned into an error; any other answer of the list counts
    // as success.
    return aud_fd_list_add (sockets, socket) == AUD_ERR_RANGE ? AUD_ERR_NOBUFS : AUD_SUCCESS;
}

aud_error tls_tcp_client_process (tls_tcp_client* client)
{
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // A callback may delete the handle: hold the client for the pass.
    auto keep = client->client;
    // Uses `keep` and not `client`, which may be freed halfway through. A failure inside the pass
    // does not change the result.
    guarded ("Failed to process tls_tcp_client: ", [&] { keep->process(); });
    return AUD_SUCCESS;
}

void tls_tcp_client_set_context (tls_tcp_client* client, void* context)
{
    if (client != nullptr)
        client->context = context;
}

void tls_tcp_client_set_state_callback (tls_tcp_client* client, tls_tcp_client_state_callback callback)
{
    if (client != nullptr)
        client->state_callback = callback;
}

void tls_tcp_client_set_data_callback (tls_tcp_client* client, tls_tcp_client_data_callback callback)
{
    if (client != nullptr)
        client->data_callback = callback;
}
