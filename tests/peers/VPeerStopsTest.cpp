// A simulated peer that a test stops, closes or resets has done so when the call
// returns: a connect or send made right after it sees the stop, however the peer's own
// thread was scheduled. Each stop runs many times in a row, each time with a fresh peer,
// so a stop that only asks the peer's thread to act later is caught even when it wins
// the race most of the time.

#include "peers/VFakeHttpServer.h"
#include "peers/VSimulatedMarwenDevice.h"
#include "peers/VSimulatedProtocolDevice.h"
#include "peers/VSimulatedSerialDevice.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>

namespace
{
/** A TCP connection from 127.0.0.1 to the port; -1 with `error` set when refused. */
int connectTo (int port, int& error)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons ((uint16_t) port);
    inet_pton (AF_INET, "127.0.0.1", &target.sin_addr);
    if (::connect (fd, (sockaddr*) &target, sizeof (target)) == 0)
        return fd;
    error = errno;
    ::close (fd);
    return -1;
}

/** What a connect right after the stop found: "" when it was refused. */
std::string refused (int port)
{
    int error = 0;
    const int fd = connectTo (port, error);
    if (fd >= 0)
    {
        ::close (fd);
        return "a connect after the stop was accepted";
    }
    return error == ECONNREFUSED ? "" : std::string ("the connect failed otherwise: ") + std::strerror (error);
}

/** What a read right after the stop found on an open connection: "" when the peer's
    end was closed (an end of stream) or reset, as `wanted` says. */
std::string ended (int fd, int wanted)
{
    char byte = 0;
    const auto count = ::recv (fd, &byte, 1, MSG_DONTWAIT);
    const int error = errno;
    ::close (fd);
    if (wanted == 0 && count == 0)
        return "";
    if (wanted != 0 && count < 0 && error == wanted)
        return "";
    if (count < 0 && (error == EAGAIN || error == EWOULDBLOCK))
        return "the connection was still open after the stop";
    return count < 0 ? std::string ("the read failed otherwise: ") + std::strerror (error)
                     : "the read found a byte or an end where a reset was due";
}

/** A serial peer that notes every pass its thread makes once the test says its stop
    has returned. */
class VWatchedSerialDevice : public VSimulatedSerialDevice
{
public:
    VWatchedSerialDevice() { Vstart(); }
    std::atomic<bool> stopReturned { false };
    std::atomic<int> passesAfterStop { 0 };

protected:
    void vidle() override { note(); }
    void vreceived (const uint8_t*, size_t) override { note(); }

private:
    void note()
    {
        if (stopReturned.load())
            ++passesAfterStop;
    }
};

struct StopCase
{
    const char* stop;
    /** One round with a fresh peer: "" when the stop held, else what was seen. */
    std::function<std::string()> round;
};

const StopCase stopCases[] = {
    { "VSimulatedMarwenDevice::VstopListening refuses the next connect",
      [] {
          VSimulatedMarwenDevice unit;
          if (! unit.Vlisten())
              return std::string ("the unit cannot listen");
          unit.VstopListening();
          return refused (unit.VgetPort());
      } },
    { "VSimulatedMarwenDevice::VresetAll has reset an open connection",
      [] {
          VSimulatedMarwenDevice unit;
          if (! unit.Vlisten())
              return std::string ("the unit cannot listen");
          int error = 0;
          const int fd = connectTo (unit.VgetPort(), error);
          if (fd < 0)
              return std::string ("cannot connect: ") + std::strerror (error);
          if (! VSimulatedMarwenDevice::VwaitFor ([&] { return unit.VgetOpenConnectionCount() == 1; }, 10000))
          {
              ::close (fd);
              return std::string ("the unit did not take the connection");
          }
          unit.VresetAll();
          return ended (fd, ECONNRESET);
      } },
    { "VSimulatedProtocolDevice::VcloseAll has closed an open connection",
      [] {
          VSimulatedProtocolDevice device;
          if (! device.Vlisten())
              return std::string ("the device cannot listen");
          int error = 0;
          const int fd = connectTo (device.VgetPort(), error);
          if (fd < 0)
              return std::string ("cannot connect: ") + std::strerror (error);
          if (! VSimulatedProtocolDevice::VwaitFor ([&] { return device.VgetOpenConnectionCount() == 1; }, 10000))
          {
              ::close (fd);
              return std::string ("the device did not take the connection");
          }
          device.VcloseAll();
          return ended (fd, 0);
      } },
    { "VFakeHttpServer::Vstop refuses the next connect",
      [] {
          VFakeHttpServer server;
          server.Vstop();
          return refused (server.Vport());
      } },
    { "VSimulatedSerialDevice::Vstop leaves its thread no further pass",
      [] {
          VWatchedSerialDevice line;
          if (! line.VisReady())
              return std::string ("no pseudo-terminal");
          const int port = ::open (line.VgetPortPath().toRawUTF8(), O_RDWR | O_NOCTTY | O_CLOEXEC);
          line.Vstop();
          line.stopReturned = true;
          if (port >= 0)
          {
              const char byte = 'x';
              (void) ::write (port, &byte, 1);
              ::close (port);
          }
          line.Vstop();   // a thread still running now ends before the count is read
          return line.passesAfterStop.load() == 0 ? std::string() : std::string ("its thread ran on after the stop");
      } },
};
} // namespace

TEST (VPeerStopsTest, AStoppedPeerIsStoppedWhenTheCallReturns)
{
    constexpr int rounds = 100;
    for (const auto& c : stopCases)
    {
        int held = 0;
        std::string first;
        for (int round = 0; round < rounds; ++round)
        {
            const auto seen = c.round();
            if (seen.empty())
                ++held;
            else if (first.empty())
                first = seen;
        }
        EXPECT_EQ (held, rounds) << c.stop << ": " << first;
    }
}
