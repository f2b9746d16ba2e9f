/*
 * Drives the framed protocol over an abstract byte stream with two independent loops. The read
 * loop alternates between `read_header` and `read_payload`, each started from the other's
 * completion; the write loop takes frames from the queue one at a time. Handlers check `open`
 * first, so after `close` they end quietly. `tls_tcp_connection` supplies the actual reads and
 * writes on a TLS stream.
 */
#include "dante/library/tls/tls_connection.h"

#include <cstdio>

connection_base::connection_base (std::weak_ptr<connection_cb> o, uint32_t sync)
    : expected_sync (sync), owner (std::move (o))
{
}

void connection_base::start()
{
    // `read_header` returns at once unless this is set. The owner is told before reading starts,
    // so it hears of the opening ahead of the first message.
    open = true;
    if (auto o = owner.lock())
        o->on_connection_opened (shared_from_this());
    read_header();
    write_next();
}

void connection_base::close()
{
    // Cleared before the socket closes, so the operations this aborts report no failure.
    open = false;
    asio::error_code ignored;
    socket().close (ignored);
}

void connection_base::report_closed (int reason)
{
    if (auto o = owner.lock())
        o->on_connection_closed (shared_from_this(), reason);
}

void connection_base::read_header()
{
    if (! open)
        return;
    phase = 0;
    // The pending read refers to member buffers, so the handler's copy of `self` keeps the
    // connection alive until it completes.
    auto self = shared_from_this();
    async_read (asio::buffer (header_buffer), [this, self] (const asio::error_code& ec, std::size_t) {
        if (! open)
            return;
        if (ec)
        {
            error = ec;
            report_closed (TLS_CLOSE_HEADER_READ);
            return;
        }
        const int verdict = tls_frame_header_check (header_buffer, expected_sync, &header);
        if (verdict == TLS_CLOSE_BAD_SYNC)
        {
            std::fprintf (stderr, "Bad Sync String (expected=%u, received=%u).\n", (unsigned) expected_sync, (unsigned) header.sync);
            report_closed (TLS_CLOSE_BAD_SYNC);
            return;
        }
        if (verdict != TLS_FRAME_HEADER_OK)
        {
            // An oversized length is refused before anything is allocated for it.
            error = asio::error::message_size;
            report_closed (verdict);
            return;
        }
        read_payload();
    });
}

void connection_base::read_payload()
{
    phase = 1;
    // The header check has already capped the length at 1 MiB. A length of 0 leaves an empty
    // buffer, and the owner receives an empty payload.
    payload.assign (header.length, 0);
    auto self = shared_from_this();
    async_read (asio::buffer (payload), [this, self] (const asio::error_code& ec, std::size_t) {
        if (! open)
            return;
        if (ec)
        {
            error = ec;
            report_closed (TLS_CLOSE_PAYLOAD_READ);
            return;
        }
        std::vector<uint8_t> message;
        message.swap (payload);
        if (auto o = owner.lock())
            o->on_message (self, header.type, std::move (message));
        // Starting the next read last means one read is pending at a time, which lets the header
        // and payload members be reused.
        read_header();
    });
}

void connection_base::send (std::vector<uint8_t> frame)
{
    if (! open)
        return;
    write_queue.push_back (std::move (frame));
    write_next();
}

void connection_base::write_next()
{
    if (! open || ! write_idle || write_queue.empty())
        return;
    // asio does not copy the bytes, so the frame stays in this member until its write completes.
    // With A, B and C queued, the completion of A starts B; after an error `write_idle` stays
    // false and nothing more is sent.
    writing = std::move (write_queue.front());
    write_queue.pop_front();
    write_idle = false;
    auto self = shared_from_this();
    async_write (asio::buffer (writing), [this, self] (const asio::error_code& ec, std::size_t) {
        if (! open)
            return;
        if (ec)
        {
            error = ec;
            report_closed (TLS_CLOSE_WRITE);
            return;
        }
        write_idle = true;
        write_next();
    });
}

//==============================================================================
tls_tcp_connection::tls_tcp_connection (std::unique_ptr<stream_type> s, std::weak_ptr<connection_cb> o, uint32_t sync)
    : connection_base (std::move (o), sync), stream (std::move (s))
{
}

tls_tcp_connection::~tls_tcp_connection()
{
    asio::error_code ignored;
    if (stream != nullptr && stream->next_layer().is_open())
        stream->next_layer().close (ignored);
}

asio::ip::tcp::socket& tls_tcp_connection::socket()
{
    return stream->next_layer();
}

void tls_tcp_connection::async_read (asio::mutable_buffer buffer, completion handler)
{
    asio::async_read (*stream, buffer, std::move (handler));
}

void tls_tcp_connection::async_write (asio::const_buffer buffer, completion handler)
{
    asio::async_write (*stream, buffer, std::move (handler));
}
