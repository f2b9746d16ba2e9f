// The receive side of the serial recovery exchange: what a board sends arrives on a
// pseudo-terminal in segments, and the recovery steps search it for their patterns.
// The exchange's receive buffer must always hold the last bytes received (at most its
// size, the oldest dropped first) minus what the searches consumed, as a plain model
// of it says: a search finds exactly what the model finds and consumes the same.
//
// Input: records, each starting with one byte whose low two bits choose
//   0  a segment: a repeat count (low three bits + 1) and a length byte, then that
//      many bytes, sent that many times;
//   1  a search for a pattern of the input: a length byte (1 to 16), then the bytes;
//   2  a search the recovery steps make, chosen by the next byte (prompts, block
//      acknowledgements, boot answers);
//   3  the buffer forgotten.
#include "fuzz/VFuzzTarget.h"

#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/boreline/VMarwenSerialExchange.h"
#include "model/identity/VMarwenDeviceID.h"
#include "net/VNetworkClock.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{
/** A pseudo-terminal whose terminal side the exchange opens as its port. */
struct SerialLine
{
    SerialLine()
    {
        master = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master < 0 || ::grantpt (master) != 0 || ::unlockpt (master) != 0 || ::ptsname_r (master, name, sizeof (name)) != 0)
            return;
        path = name;
        held = ::open (name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t {};
        if (held >= 0 && ::tcgetattr (held, &t) == 0)
        {
            ::cfmakeraw (&t);
            ::tcsetattr (held, TCSANOW, &t);
        }
    }
    ~SerialLine()
    {
        if (held >= 0)
            ::close (held);
        if (master >= 0)
            ::close (master);
    }
    bool Vsend (const std::vector<uint8_t>& bytes) const
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            const auto n = ::write (master, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0)
                return false;
            sent += (size_t) n;
        }
        return true;
    }

    int master = -1, held = -1;
    juce::String path;
};

/** What the receive buffer must hold. */
struct ReceiveModel
{
    void Vappend (const std::vector<uint8_t>& bytes)
    {
        held.insert (held.end(), bytes.begin(), bytes.end());
        if (held.size() > (size_t) VMarwenSerialExchange::receiveBufferSize)
            held.erase (held.begin(), held.end() - VMarwenSerialExchange::receiveBufferSize);
    }
    bool VfindAndConsume (const std::vector<uint8_t>& pattern)
    {
        if (pattern.empty() || pattern.size() > held.size())
            return false;
        const auto found = std::search (held.begin(), held.end(), pattern.begin(), pattern.end());
        if (found == held.end())
            return false;
        held.erase (held.begin(), found + (std::ptrdiff_t) pattern.size());
        return true;
    }
    std::vector<uint8_t> held;
};

bool sameAsModel (const VMarwenSerialExchange& exchange, const ReceiveModel& model)
{
    return exchange.VgetReceivedCount() == (int) model.held.size()
           && (model.held.empty() || std::memcmp (exchange.VgetReceivedData(), model.held.data(), model.held.size()) == 0);
}

const std::vector<std::vector<uint8_t>> recoveryPatterns = {
    { 'P', 'r', 'e', 's', 's', ' ' }, { 0x03, 0x03 }, { 0x06, 0x02, 0x03 }, { 0x09, 0x04, 0x07 }, { 0x08, 0x02, 0x09 },
    { 0x0C, 0x06, 0x09 }, { 0x01, 0x02, 0x03, 0x04 }, { 0x02, 0x03, 0x04 }, { 0x20, 0x50 }, { 0xBF, 0x0D, 0x00, 0x00 },
    { 0x05, 0x08, 0x01 }, { 0x03 },
};

/** The line and the exchange, opened once: opening and closing a port takes the
    streams' threads a poll interval each. Every input starts with both drained, and
    ends with every byte it sent received, so no input sees another's bytes. JUCE
    deletes the rig when it shuts down, while its message manager still stands. */
struct SerialRig : juce::DeletedAtShutdown
{
    SerialLine line;
    VMarwenDeviceProxy proxy { new VMarwenDeviceID() };
    VMarwenSerialExchange exchange { proxy, line.path, VNetworkClock::VgetSystemClock() };
    bool open = ! line.path.isEmpty() && line.held >= 0 && exchange.VreopenSerialPort (115200);
};

SerialRig& serialRig()
{
    static auto* rig = new SerialRig();
    return *rig;
}
} // namespace

VFUZZ_TARGET (serial_recovery_exchange) (const uint8_t* data, size_t size)
{
    auto& rig = serialRig();
    if (! rig.open)
        return 0;
    auto& line = rig.line;
    auto& exchange = rig.exchange;
    exchange.Vdrain();

    ReceiveModel model;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    for (int steps = 0; at < size && steps < 64; ++steps)
    {
        const uint8_t op = next();
        switch (op & 3)
        {
            case 0:
            {
                const int repeats = (next() & 7) + 1;
                const size_t length = juce::jmin ((size_t) next(), size - at);
                std::vector<uint8_t> segment;
                for (int r = 0; r < repeats; ++r)
                    segment.insert (segment.end(), data + at, data + at + length);
                at += length;
                if (segment.empty() || ! line.Vsend (segment))
                    break;
                model.Vappend (segment);
                // The port's reader thread delivers the segment in its own time.
                const auto limit = juce::Time::getMillisecondCounter() + 10000;
                exchange.Vreceive();
                while (! sameAsModel (exchange, model) && juce::Time::getMillisecondCounter() < limit)
                {
                    juce::Thread::sleep (1);
                    exchange.Vreceive();
                }
                VFUZZ_CHECK (sameAsModel (exchange, model));
                break;
            }
            case 1:
            case 2:
            {
                std::vector<uint8_t> pattern;
                if ((op & 3) == 1)
                {
                    const size_t length = juce::jmin ((size_t) (next() & 15) + 1, size - at);
                    pattern.assign (data + at, data + at + length);
                    at += length;
                }
                else
                {
                    pattern = recoveryPatterns[next() % recoveryPatterns.size()];
                }
                const bool found = exchange.VfindAndConsumePattern (pattern.data(), (int) pattern.size());
                VFUZZ_CHECK (found == model.VfindAndConsume (pattern));
                break;
            }
            case 3:
                if ((op & 4) != 0)
                {
                    const bool acknowledged = exchange.VfindBlockAcknowledgement();
                    const bool expected = model.VfindAndConsume ({ 0x06, 0x02, 0x03 }) || model.VfindAndConsume ({ 0x06, 0x03 })
                                          || model.VfindAndConsume ({ 0x02, 0x03 }) || model.VfindAndConsume ({ 0x06, 0x02 });
                    VFUZZ_CHECK (acknowledged == expected);
                }
                else
                {
                    exchange.VclearReceived();
                    model.held.clear();
                }
                break;
        }
        VFUZZ_CHECK (sameAsModel (exchange, model));
        VFUZZ_CHECK (exchange.VhasReceived() == ! model.held.empty());
    }
    return 0;
}
