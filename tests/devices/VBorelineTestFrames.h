#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/**
    The tests' own encoder of second-line frames, written from the wire layout
    alone: it shares no code with the classes under test, so a fault in their
    layout, lengths or checksum shows as a difference in bytes.
*/
namespace VBorelineTestFrames
{
using Bytes = std::vector<uint8_t>;

/** Payload bytes appended field by field (big-endian numbers, zero-padded texts). */
struct Payload
{
    Bytes bytes;

    Payload& u8 (uint32_t v)    { bytes.push_back ((uint8_t) v); return *this; }
    Payload& u16 (uint32_t v)   { return u8 (v >> 8).u8 (v); }
    Payload& u32 (uint32_t v)   { return u16 (v >> 16).u16 (v & 0xFFFF); }
    Payload& raw (const Bytes& b)                   { bytes.insert (bytes.end(), b.begin(), b.end()); return *this; }
    Payload& zeros (size_t n)                       { bytes.insert (bytes.end(), n, 0); return *this; }
    Payload& fill (size_t n, uint8_t value)         { bytes.insert (bytes.end(), n, value); return *this; }
    /** The text's bytes, cut to the width, then zeros up to it. */
    Payload& text (const std::string& s, size_t width)
    {
        const size_t n = s.size() < width ? s.size() : width;
        bytes.insert (bytes.end(), s.begin(), s.begin() + (long) n);
        return zeros (width - n);
    }
    Payload& address (uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return u8 (a).u8 (b).u8 (c).u8 (d); }
    /** A CPU header: command, preset number, sequence. */
    Payload& cpu (uint16_t command, uint16_t preset = 0, uint16_t sequence = 0) { return u16 (command).u16 (preset).u16 (sequence); }
};

/** The header fields the tests vary. */
struct Header
{
    uint8_t payloadType = 1;
    uint8_t linkType = 0;
    uint64_t source = 0;
    uint64_t destination = 0;
    uint8_t resultCode = 0;
};

inline void putID (Bytes& frame, size_t at, uint64_t id)
{
    for (int i = 0; i < 6; ++i)
        frame[at + (size_t) i] = (uint8_t) (id >> (8 * (5 - i)));
}

/** Sum of bytes 1 to `length` without byte 3, modulo 256. */
inline uint8_t checksum (const Bytes& frame, size_t length)
{
    unsigned sum = 0;
    for (size_t i = 1; i <= length; ++i)
        if (i != 3)
            sum += frame[i];
    return (uint8_t) sum;
}

/** A standard frame: L = 18 + payload, end byte at L + 1, L + 2 bytes. */
inline Bytes standard (const Header& h, const Bytes& payload)
{
    const size_t length = 18 + payload.size();
    Bytes frame (length + 2, 0);
    frame[0] = 0x04;
    frame[1] = (uint8_t) (length >> 8);
    frame[2] = (uint8_t) length;
    frame[4] = h.linkType;
    putID (frame, 5, h.source);
    putID (frame, 11, h.destination);
    frame[17] = h.payloadType;
    frame[18] = h.resultCode;
    if (! payload.empty())
        std::memcpy (frame.data() + 19, payload.data(), payload.size());
    frame[length + 1] = 0x05;
    frame[3] = checksum (frame, length);
    return frame;
}

inline Bytes standard (const Header& h, const Payload& payload) { return standard (h, payload.bytes); }

/** An extended frame: L = 0xFFFF, E = 18 + payload at 21-24 (over payload bytes
    2 to 5), end byte at E + 1. */
inline Bytes extended (const Header& h, const Bytes& payload)
{
    const size_t length = 18 + payload.size();
    Bytes frame (length + 2, 0);
    frame[0] = 0x04;
    frame[1] = 0xFF;
    frame[2] = 0xFF;
    frame[4] = h.linkType;
    putID (frame, 5, h.source);
    putID (frame, 11, h.destination);
    frame[17] = h.payloadType;
    frame[18] = h.resultCode;
    std::memcpy (frame.data() + 19, payload.data(), payload.size());
    for (int i = 0; i < 4; ++i)
        frame[21 + (size_t) i] = (uint8_t) (length >> (8 * (3 - i)));
    frame[length + 1] = 0x05;
    frame[3] = checksum (frame, length);
    return frame;
}

/** A device information record as a device sends it. */
inline Payload deviceInfoPayload (uint8_t dhcp, uint8_t firmwareUpgrade, uint8_t dante2Dhcp)
{
    Payload p;
    p.cpu (0x800E)
        .u8 (7).u8 (3)                      // analog board ID and version
        .text ("BX-800", 32).text ("2.4.1", 16).text ("pw12", 8)
        .zeros (56)                         // seven further password slots
        .raw ({ 0x00, 0x50, 0xC2, 0xA1, 0xB2, 0xC3 })
        .address (192, 168, 1, 20).address (192, 168, 1, 1).address (255, 255, 255, 0)
        .text ("Hall A", 32)
        .u8 (dhcp).u8 (12).u8 (0).u16 (0x1234).u8 (5).u8 (6).u8 (0xAA).u8 (0xBB)
        .address (10, 0, 0, 5).address (10, 0, 0, 1).address (255, 0, 0, 0).u8 (0)
        .address (10, 1, 0, 5).address (10, 1, 0, 1).address (255, 255, 0, 0).u8 (dante2Dhcp)
        .u8 (9).u8 (firmwareUpgrade)
        .zeros (823);
    return p;
}

/** A unit's device information frame as a unit announces itself: the record above
    with the unit's model, MAC (its ID), loopback address and name written into it,
    not upgrading. */
inline Bytes unitInfoFrame (uint64_t unitID, const std::string& model, const std::string& name,
                            std::array<uint8_t, 4> address = { 127, 0, 0, 2 })
{
    auto payload = deviceInfoPayload (1, 255, 0).bytes;
    const size_t modelAt = 8, macAt = 120, ipAt = 126, nameAt = 138;
    const auto put = [&payload] (size_t at, const std::string& text, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            payload[at + i] = i < text.size() ? (uint8_t) text[i] : 0;
    };
    put (modelAt, model, 32);
    put (nameAt, name, 32);
    for (int i = 0; i < 6; ++i)
        payload[macAt + (size_t) i] = (uint8_t) (unitID >> (8 * (5 - i)));
    // Whatever a proxy sends to the unit stays on loopback unless another address is given.
    for (size_t i = 0; i < 4; ++i)
        payload[ipAt + i] = address[i];
    Header h;
    h.source = unitID;
    h.linkType = 2;
    return standard (h, payload);
}

/** A unit's heartbeat with its state word. */
inline Bytes unitHeartbeatFrame (uint64_t unitID, uint16_t stateWord = 0)
{
    Header h;
    h.source = unitID;
    h.linkType = 2;
    return standard (h, Payload().cpu (0x8000, 0, stateWord));
}

/** Text of the bytes for failure messages: hex pairs. */
inline std::string hex (const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes)
    {
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}
} // namespace VBorelineTestFrames
