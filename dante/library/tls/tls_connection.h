#pragma once

// One open framed connection of the domain TLS client, and what it reports to its
// owner. Only the client's .cpp files include this header (it pulls in asio).
//
// A connection reads frames one after another while it is open: a 12-byte header,
// checked by `tls_frame_header_check`, then the payload. Every frame it sends goes
// through its write queue and is written whole, one at a time, in order. A read or
// write failure, a wrong sync word or an oversized length ends the reading and is
// reported once to the owner, which decides to close.
//
// Threads: every operation except construction and `close` runs on the I/O thread
// (the owner posts `start` and `send` there). The owner calls `close` on its own thread
// only after the I/O loop has stopped; a closed connection reports nothing more.

#include "dante/library/tls/tls_frame.h"

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class connection_base;

/** What a connection reports to its owner (on the I/O thread). */
class connection_cb
{
public:
    virtual void on_connection_closed (std::shared_ptr<connection_base> connection, int reason) = 0;
    virtual void on_connection_opened (std::shared_ptr<connection_base> connection) = 0;
    virtual void on_message (std::shared_ptr<connection_base> connection, uint32_t type, std::vector<uint8_t> payload) = 0;
    virtual ~connection_cb() = default;
};

class connection_base : public std::enable_shared_from_this<connection_base>
{
public:
    using completion = std::function<void (const asio::error_code&, std::size_t)>;

    connection_base (std::weak_ptr<connection_cb> owner, uint32_t expected_sync);
    virtual ~connection_base() = default;

    /** The underlying TCP socket. */
    virtual asio::ip::tcp::socket& socket() = 0;
    /** Completes when the buffer is full. */
    virtual void async_read (asio::mutable_buffer buffer, completion handler) = 0;
    /** Completes when all of the buffer is written. */
    virtual void async_write (asio::const_buffer buffer, completion handler) = 0;

    /** Marks the connection open, tells the owner, starts reading and writing. */
    void start();

    /** Queues a whole frame and writes it when the connection is open (I/O thread). */
    void send (std::vector<uint8_t> frame);

    /** Marks the connection closed and closes its socket. */
    void close();

    bool is_open() const { return open; }
    asio::error_code last_error() const { return error; }

private:
    void read_header();
    void read_payload();
    void write_next();
    void report_closed (int reason);

    std::atomic<bool> open { false };
    int phase = 0;   // 0 reading a header, 1 reading a payload
    bool write_idle = true;
    uint32_t expected_sync;
    std::weak_ptr<connection_cb> owner;
    std::deque<std::vector<uint8_t>> write_queue;
    std::vector<uint8_t> writing;
    uint8_t header_buffer[TLS_FRAME_HEADER_SIZE] {};
    std::vector<uint8_t> payload;
    tls_frame_header header {};
    asio::error_code error;
};

/** A connection over a TLS stream whose handshake has completed. */
class tls_tcp_connection : public connection_base
{
public:
    using stream_type = asio::ssl::stream<asio::ip::tcp::socket>;

    tls_tcp_connection (std::unique_ptr<stream_type> stream, std::weak_ptr<connection_cb> owner,
                        uint32_t expected_sync = TLS_FRAME_SYNC_EXPECTED);
    /** Closes the socket when it is still open. */
    ~tls_tcp_connection() override;

    asio::ip::tcp::socket& socket() override;
    void async_read (asio::mutable_buffer buffer, completion handler) override;
    void async_write (asio::const_buffer buffer, completion handler) override;

private:
    std::unique_ptr<stream_type> stream;
};
