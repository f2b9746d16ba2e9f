#pragma once
// The message dispatcher of a library environment: sends packets written in its own
// buffer through the domain connection and hands each message of a received packet to
// the handler registered for the packet's destination port.
//
// A handler is one client's end of the dispatcher; its port is the client id. Port 1 is
// the dispatcher's own and its packets are ignored; port 0 and 0xFFFF are never valid
// destinations. Library thread only.
#include "dante/library/dapi/dapi_msg.h"

struct dapi_msg_handler;
struct dapi_msg_dispatcher;

/** The handler registered for a port, or null. */
using dapi_msg_lookup_callback = dapi_msg_handler* (*) (void* context, uint16_t port);
/** Hands a finished packet to the connection. */
using dapi_msg_send_callback = aud_error (*) (void* owner, const uint8_t* packet, size_t length);
/** Receives one message of a packet addressed to the handler's port. */
using dapi_msg_handler_callback = void (*) (dapi_msg_handler* handler, void* context,
                                            const dapi_msg_addresses* addresses, const dapi_msg* message);

constexpr uint16_t DAPI_MSG_OWN_PORT = 1;
constexpr size_t DAPI_MSG_BUFFER_SIZE = 1500;

struct dapi_msg_dispatcher
{
    dapi_msg_lookup_callback lookup;
    void* lookup_context;
    void* lookup_owner;
    dapi_msg_send_callback send;
    void* send_owner;
    uint16_t own_port;
    uint8_t* buffer;
    size_t buffer_size;
};

struct dapi_msg_handler
{
    dapi_msg_dispatcher* dispatcher;
    uint16_t port;
    void* context;
    dapi_msg_handler_callback callback;
};

aud_error dapi_msg_dispatcher_new (dapi_msg_dispatcher** dispatcher);
void dapi_msg_dispatcher_delete (dapi_msg_dispatcher* dispatcher);
aud_error dapi_msg_dispatcher_set_own_port (dapi_msg_dispatcher* dispatcher, uint16_t port);
/** INVALIDPARAMETER for no buffer. */
aud_error dapi_msg_dispatcher_set_buffer (dapi_msg_dispatcher* dispatcher, uint8_t* data, size_t size);
aud_error dapi_msg_dispatcher_set_lookup (dapi_msg_dispatcher* dispatcher, dapi_msg_lookup_callback lookup, void* context, void* owner);
aud_error dapi_msg_dispatcher_set_send (dapi_msg_dispatcher* dispatcher, dapi_msg_send_callback send, void* owner);
/** A packet in the dispatcher's buffer with a 16-byte addressing area. With a request's
    addresses it is a response (kind 3) to the request's source from the request's
    destination; otherwise the caller sets the destination. */
aud_error dapi_msg_dispatcher_start_packet (dapi_msg_dispatcher* dispatcher, dapi_msg_writer* writer,
                                            const dapi_msg_addresses* request);
/** NOTINITIALISED without a send callback; NOTFOUND without a destination; a request's
    source port 0 becomes `port`, another non-zero one is INVALIDDATA. */
aud_error dapi_msg_dispatcher_send (dapi_msg_dispatcher* dispatcher, dapi_msg_writer* writer, uint16_t port);
/** Checks the destination, ignores port 1 and hands every message, in order, to the
    handler of the destination port: NOTFOUND when none, DONE when it has no callback.
    A malformed record ends the pass with its error. */
aud_error dapi_msg_dispatcher_receive (dapi_msg_dispatcher* dispatcher, const uint8_t* packet, size_t length);

aud_error dapi_msg_handler_new (dapi_msg_dispatcher* dispatcher, uint16_t port, dapi_msg_handler** handler);
void dapi_msg_handler_delete (dapi_msg_handler* handler);
aud_error dapi_msg_handler_set_port (dapi_msg_handler* handler, uint16_t port);
aud_error dapi_msg_handler_set_callback (dapi_msg_handler* handler, dapi_msg_handler_callback callback, void* context);
