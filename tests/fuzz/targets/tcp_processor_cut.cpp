// The cutting of the TCP server's processors, which turn a peer's byte stream into
// messages by protocol kind. The input:
//   byte 0     kind: 0 first-line (1), 1 control (4), 2 text line (5), 3 second-line frame
//   the rest   reads: a length byte, then that many bytes
// The reads are cut the way a processor cuts them, with a small maximum message size
// so that the limits are reached; every message, drop and close is checked.
#include "fuzz/VFuzzTarget.h"

#include "net/VTCPProcessor.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr int tcpCutFuzzMaximum = 600;

void checkTcpCutMessage (int kind, const VTCPProcessor::Cut& cut, const std::string& held)
{
    const int length = cut.frameLength;
    VFUZZ_CHECK (length >= 1 && length <= (int) held.size());
    const auto* bytes = reinterpret_cast<const uint8_t*> (held.data());
    switch (kind)
    {
        case 1:
            VFUZZ_CHECK (bytes[0] == 0x1B && bytes[length - 1] == 0x0D);
            VFUZZ_CHECK (std::memchr (bytes + 1, 0x0D, (size_t) (length - 2)) == nullptr || length == 2);
            VFUZZ_CHECK (cut.handedLength == length);
            break;
        case 4:
            VFUZZ_CHECK (length == (int) held.size() && cut.handedLength == length);
            break;
        case 5:
            VFUZZ_CHECK (bytes[0] != 0x0D && bytes[length - 1] == 0x0D);
            VFUZZ_CHECK (std::memchr (bytes, 0x0D, (size_t) (length - 1)) == nullptr);
            VFUZZ_CHECK (cut.handedLength == length);
            break;
        default:
            VFUZZ_CHECK (bytes[0] == 0x04 && bytes[length - 1] == 0x05);
            VFUZZ_CHECK (cut.handedLength == length - 2 && cut.handedLength <= tcpCutFuzzMaximum);
            break;
    }
}
} // namespace

VFUZZ_TARGET (tcp_processor_cut) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const int kinds[] = { 1, 4, 5, 2 };
    const int kind = kinds[data[0] % 4];
    const size_t ceiling = kind == 4 ? 1024 : (size_t) tcpCutFuzzMaximum + 2;

    std::string held;
    int scanned = 0;
    size_t at = 1;
    while (at < size)
    {
        const size_t length = std::min ((size_t) data[at], size - at - 1);
        const auto room = ceiling - held.size();
        held.append (reinterpret_cast<const char*> (data + at + 1), std::min (length, room));
        at += 1 + length;

        // Cut until more bytes are needed, as a processor does after each read.
        for (int steps = 0; ! held.empty(); ++steps)
        {
            VFUZZ_CHECK (steps <= (int) ceiling + 1);
            const auto cut = VTCPProcessor::VcutHeldBytes (kind, reinterpret_cast<const uint8_t*> (held.data()),
                                                           (int) held.size(), scanned, tcpCutFuzzMaximum);
            if (cut.kind == VTCPProcessor::Cut::needMore)
            {
                VFUZZ_CHECK (cut.wanted <= tcpCutFuzzMaximum + 2);
                if (held.size() >= ceiling)
                    return 0;   // a full buffer without a message closes the connection
                break;
            }
            if (cut.kind == VTCPProcessor::Cut::close)
                return 0;
            if (cut.kind == VTCPProcessor::Cut::discard)
            {
                VFUZZ_CHECK (cut.drop >= 1);
                held.erase (0, std::min ((size_t) cut.drop, held.size()));
            }
            else
            {
                checkTcpCutMessage (kind, cut, held);
                held.erase (0, (size_t) cut.frameLength);
            }
            scanned = 0;
        }
    }
    return 0;
}
