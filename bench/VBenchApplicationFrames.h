#pragma once

// The datagrams the bench's second-line and serial-bridge units send, built by the
// tests' own encoder of second-line frames and by hand from the adapters' wire layout:
// never by the application's code.
#include "devices/VBorelineTestFrames.h"

#include <arpa/inet.h>
#include <cstdint>
#include <string>

namespace VBenchApplicationFrames
{
/** The second-line DSP model the units announce (a model of the built-in definitions). */
constexpr const char* secondLineModel = "BDP-1208";

/** A second-line unit's device-information record (command 0x800E, 1,050 bytes):
    its model, MAC (its ID), address and name written into the tests' record. */
inline VBorelineTestFrames::Bytes secondLineRecord (uint64_t unitID, const std::string& name, const std::string& address)
{
    auto payload = VBorelineTestFrames::deviceInfoPayload (1, 255, 0).bytes;
    const size_t modelAt = 8, macAt = 120, ipAt = 126, nameAt = 138;
    const auto put = [&payload] (size_t at, const std::string& text, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            payload[at + i] = i < text.size() ? (uint8_t) text[i] : 0;
    };
    put (modelAt, secondLineModel, 32);
    put (nameAt, name, 32);
    for (int i = 0; i < 6; ++i)
        payload[macAt + (size_t) i] = (uint8_t) (unitID >> (8 * (5 - i)));
    in_addr ip {};
    inet_pton (AF_INET, address.c_str(), &ip);
    const auto* octets = reinterpret_cast<const uint8_t*> (&ip.s_addr);
    for (size_t i = 0; i < 4; ++i)
        payload[ipAt + i] = octets[i];
    VBorelineTestFrames::Header header;
    header.source = unitID;
    header.linkType = 2;
    return VBorelineTestFrames::standard (header, payload);
}

/** True for the second line's device-information request (CPU command 0x000E). */
inline bool isSecondLineInfoRequest (const uint8_t* frame, size_t size)
{
    return size >= 21 && frame[0] == 0x04 && frame[17] == 1 && frame[19] == 0x00 && frame[20] == 0x0E;
}

/** A serial adapter's 35-byte announcement: its MAC (its ID), version 1.2, and
    settings naming its own address (addresses travel last octet first, numbers
    little-endian). */
inline std::string adapterAnnouncement (uint64_t adapterID, const std::string& address)
{
    std::string bytes;
    for (int i = 0; i < 6; ++i)
        bytes += (char) (uint8_t) (adapterID >> (8 * (5 - i)));
    bytes += (char) 0x12;
    in_addr ip {};
    inet_pton (AF_INET, address.c_str(), &ip);
    const auto* octets = reinterpret_cast<const uint8_t*> (&ip.s_addr);
    const auto reversed = [&bytes] (const uint8_t* dotted) { for (int i = 3; i >= 0; --i) bytes += (char) dotted[i]; };
    const auto port = [&bytes] (int value) { bytes += (char) (value & 0xFF); bytes += (char) ((value >> 8) & 0xFF); };
    const uint8_t target[4] = { 127, 0, 0, 1 }, gateway[4] = { 127, 0, 0, 254 }, mask[4] = { 255, 0, 0, 0 };
    reversed (target);
    port (4001);
    reversed (octets);
    port (5000);
    reversed (gateway);
    bytes += (char) 1;                                                  // mode
    bytes += std::string ("\x00\xC2\x01\x03", 4);                       // 115200 baud, parameters 3
    port (0x1234);                                                      // ID
    bytes += (char) 2;                                                  // ID type
    reversed (mask);
    return bytes;
}

/** The serial bridge's discovery datagram: the ten digits, four times. */
inline bool isAdapterDiscovery (const char* datagram, size_t size)
{
    return size == 40 && std::string (datagram, 10) == "0123456789";
}
} // namespace VBenchApplicationFrames
