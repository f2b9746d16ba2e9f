#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    IPv4 and MAC addresses as bytes (first octet first), 32-bit values (first octet
    in the high byte) and texts. MAC text is six upper-case hexadecimal pairs joined
    by '-'.
*/
namespace VUtility
{
    /** "192.168.1.20"; empty when `address` is null. */
    juce::String VgetIPAddressString (const uint8_t* address);
    /** The dotted text of a value with the first octet in the high byte. */
    juce::String VgetIPAddressString (uint32_t address);

    /** Exactly four decimal parts 0..255; the bytes are zeroed first and stay zero on failure. */
    bool VparseIPAddress (const juce::String& text, uint8_t* address);
    /** The same into a value with the first octet in the high byte (0 on failure). */
    bool VparseIPAddress (const juce::String& text, uint32_t& address);

    /** The address value, first octet in the high byte; 0 when the text is invalid. */
    uint32_t VgetIPAddressValue (const juce::String& text);

    /** "00-1A-2B-3C-4D-5E"; empty when `mac` is null. */
    juce::String VgetMACAddressString (const uint8_t* mac);
    /** The text of a 48-bit value with the first byte highest. */
    juce::String VgetMACAddressString (uint64_t mac);

    /** Six hex pairs at 0, 3, 6, 9, 12, 15 separated by ':' or '-'; zeroed on failure. */
    bool VparseMACAddress (const juce::String& text, uint8_t* mac);
    bool VparseMACAddress (const juce::String& text, uint64_t& mac);

    uint64_t VgetMACAddressValue (const uint8_t* mac);
    void VsetMACAddressBytes (uint64_t value, uint8_t* mac);
    uint32_t VgetIPAddressValue (const uint8_t* address);
    void VsetIPAddressBytes (uint32_t value, uint8_t* address);

    /** True when both addresses lie in the same subnet under the mask. */
    bool VisSameSubnet (uint32_t a, uint32_t b, uint32_t mask);

    /** True with the DHCP flag set. Otherwise false with message 351 when the
        address, gateway or mask is 0.0.0.0, false with message 352 when address AND
        mask differs from gateway AND mask, else true. */
    bool VcheckSameSubnet (const uint8_t* address, const uint8_t* gateway, const uint8_t* mask, bool dhcp, juce::String& error);
}
