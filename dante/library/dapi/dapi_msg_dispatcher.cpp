/*
 * Carries message packets between one send callback and handlers chosen by destination port. For
 * output, dapi_msg_dispatcher_start_packet prepares a packet in the dispatcher's single buffer,
 * the caller appends records, and dapi_msg_dispatcher_send completes the source port and passes
 * the bytes on. Starting another packet overwrites the one before it, and both calls return
 * NOTINITIALISED until the buffer or the send callback is set. For input,
 * dapi_msg_dispatcher_receive checks the addresses, asks the lookup callback for a handler and
 * calls that handler record by record.
 */
#include "dante/library/dapi/dapi_msg_dispatcher.h"

#include <cstdlib>
#include <new>

aud_error dapi_msg_dispatcher_new (dapi_msg_dispatcher** dispatcher)
{
    if (dispatcher == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *dispatcher = static_cast<dapi_msg_dispatcher*> (std::calloc (1, sizeof (dapi_msg_dispatcher)));
    // The zeroed allocation leaves the buffer and the callbacks null, which the other functions
    // take as not set.
    return *dispatcher == nullptr ? AUD_ERR_NOMEMORY : AUD_SUCCESS;
}

void dapi_msg_dispatcher_delete (dapi_msg_dispatcher* dispatcher)
{
    // Only the dispatcher itself is released; the buffer, the contexts and the handlers stay with
    // their owners.
    std::free (dispatcher);
}

aud_error dapi_msg_dispatcher_set_own_port (dapi_msg_dispatcher* dispatcher, uint16_t port)
{
    if (dispatcher == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    dispatcher->own_port = port;
    return AUD_SUCCESS;
}

aud_error dapi_msg_dispatcher_set_buffer (dapi_msg_dispatcher* dispatcher, uint8_t* data, size_t size)
{
    if (dispatcher == nullptr || data == nullptr || size == 0)
        return AUD_ERR_INVALIDPARAMETER;
    // The pointer is kept, so the memory must stay valid while packets are built in it. Starting a
    // packet takes at least 24 bytes: 8 of header and 16 of addressing area.
    dispatcher->buffer = data;
    dispatcher->buffer_size = size;
    return AUD_SUCCESS;
}

aud_error dapi_msg_dispatcher_set_lookup (dapi_msg_dispatcher* dispatcher, dapi_msg_lookup_callback lookup, void* context, void* owner)
{
    if (dispatcher == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // A null lookup is allowed; the receiving side then finds no handler and answers NOTFOUND.
    dispatcher->lookup = lookup;
    dispatcher->lookup_context = context;
    dispatcher->lookup_owner = owner;
    return AUD_SUCCESS;
}

aud_error dapi_msg_dispatcher_set_send (dapi_msg_dispatcher* dispatcher, dapi_msg_send_callback send, void* owner)
{
    if (dispatcher == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    dispatcher->send = send;
    dispatcher->send_owner = owner;
    return AUD_SUCCESS;
}

aud_error dapi_msg_dispatcher_start_packet (dapi_msg_dispatcher* dispatcher, dapi_msg_writer* writer,
                                            const dapi_msg_addresses* request)
{
    if (dispatcher == nullptr || writer == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (dispatcher->buffer == nullptr)
        return AUD_ERR_NOTINITIALISED;
    aud_error result = dapi_msg_writer_init_addressed (writer, dispatcher->buffer, dispatcher->buffer_size, DAPI_MSG_ADDRESS_AREA);
    // Without a request the kind and the addresses are left to the caller, who must set at least a
    // destination before sending.
    if (result != AUD_SUCCESS || request == nullptr)
        return result;
    result = dapi_msg_set_kind (writer, DAPI_MSG_KIND_RESPONSE);
    // The request's addresses are swapped: a request from node 5, port 100 to node 7, port 200 is
    // answered to 5, port 100 from 7, port 200.
    if (result == AUD_SUCCESS)
        result = dapi_msg_set_destination (writer, request->source_node, request->source_port);
    if (result == AUD_SUCCESS)
        result = dapi_msg_set_source (writer, request->destination_node, request->destination_port);
    return result;
}

aud_error dapi_msg_dispatcher_send (dapi_msg_dispatcher* dispatcher, dapi_msg_writer* writer, uint16_t port)
{
    if (dispatcher == nullptr || writer == nullptr || writer->buffer == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (dispatcher->send == nullptr)
        return AUD_ERR_NOTINITIALISED;
    dapi_msg_addresses addresses {};
    aud_error result = dapi_msg_get_addresses (writer->buffer, writer->used, &addresses);
    if (result != AUD_SUCCESS)
        return result;
    // A request with no source port gets `port`, and one that names a different port is refused.
    // Other kinds go out with their addresses unchanged.
    if (addresses.kind == DAPI_MSG_KIND_REQUEST)
    {
        if (! addresses.has_source || addresses.source_port == 0)
        {
            // A node that is already set is kept; without a source sub-record it is 0, because
            // `addresses` started out zeroed.
            result = dapi_msg_set_source (writer, addresses.source_node, port);
            if (result != AUD_SUCCESS)
                return result;
        }
        else if (addresses.source_port != port)
            return AUD_ERR_INVALIDDATA;
    }
    return dispatcher->send (dispatcher->send_owner, writer->buffer, writer->used);
}

aud_error dapi_msg_dispatcher_receive (dapi_msg_dispatcher* dispatcher, const uint8_t* packet, size_t length)
{
    if (dispatcher == nullptr || packet == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    dapi_msg_addresses addresses {};
    // An own node of 0 turns off the comparison with the destination node, so any node other than
    // 0 is accepted here.
    aud_error result = dapi_msg_check_addresses (packet, length, 0, &addresses);
    if (result != AUD_SUCCESS)
        return result;
    if (addresses.destination_port == 0)
        return AUD_ERR_INVALIDDATA;
    // Packets for this port are accepted without a lookup, and no callback runs.
    if (addresses.destination_port == DAPI_MSG_OWN_PORT)
        return AUD_SUCCESS;
    dapi_msg_handler* handler = dispatcher->lookup == nullptr ? nullptr
                                : dispatcher->lookup (dispatcher->lookup_context, addresses.destination_port);
    if (handler == nullptr)
        return AUD_ERR_NOTFOUND;
    if (handler->callback == nullptr)
        return AUD_ERR_DONE;
    dapi_msg_reader reader {};
    result = dapi_msg_open (&reader, packet, length);
    // A packet with addresses but no records has nothing to deliver and counts as handled.
    if (result == AUD_ERR_NOTFOUND)
        return AUD_SUCCESS;
    if (result != AUD_SUCCESS)
        return result;
    size_t offset = reader.first;
    // Each record is delivered as soon as it has been checked, so an error in a later record is
    // returned after the earlier ones have reached the handler.
    for (;;)
    {
        dapi_msg message {};
        result = dapi_msg_read (&reader, offset, &message);
        if (result != AUD_SUCCESS)
            return result;
        // The message and the addresses are local to this call, so the callback must copy what it
        // wants to keep. The handler is used again for the next record and must not be deleted
        // from inside the callback.
        handler->callback (handler, handler->context, &addresses, &message);
        size_t next = 0;
        result = dapi_msg_next (&reader, offset, &next);
        if (result == AUD_ERR_NOTFOUND)
            return AUD_SUCCESS;
        if (result != AUD_SUCCESS)
            return result;
        offset = next;
    }
}

aud_error dapi_msg_handler_new (dapi_msg_dispatcher* dispatcher, uint16_t port, dapi_msg_handler** handler)
{
    if (dispatcher == nullptr || handler == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *handler = static_cast<dapi_msg_handler*> (std::calloc (1, sizeof (dapi_msg_handler)));
    if (*handler == nullptr)
        return AUD_ERR_NOMEMORY;
    (*handler)->dispatcher = dispatcher;
    (*handler)->port = port;
    // The new handler is not entered anywhere: packets reach it only if the lookup callback
    // returns it, and it has no callback yet.
    return AUD_SUCCESS;
}

void dapi_msg_handler_delete (dapi_msg_handler* handler)
{
    std::free (handler);
}

aud_error dapi_msg_handler_set_port (dapi_msg_handler* handler, uint16_t port)
{
    if (handler == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    handler->port = port;
    return AUD_SUCCESS;
}

aud_error dapi_msg_handler_set_callback (dapi_msg_handler* handler, dapi_msg_handler_callback callback, void* context)
{
    if (handler == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // A null callback is allowed; packets for this handler are then answered with DONE and not
    // delivered.
    handler->callback = callback;
    handler->context = context;
    return AUD_SUCCESS;
}
