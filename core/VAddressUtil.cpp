/*
 * Converts IPv4 and MAC addresses between text, byte arrays and integers, and compares addresses
 * under a subnet mask. The byte array is the hub: the integer overloads go through a local array
 * and leave the work to the byte overloads. The parsers fill a local copy and write the caller's
 * bytes once the whole text has passed, so a failed parse leaves zeros and not half an address.
 */
#include "core/VAddressUtil.h"

#include "texts/VTextTables.h"

namespace VUtility
{
juce::String VgetIPAddressString (const uint8_t* address)
{
    if (address == nullptr)
        return {};
    return juce::String (address[0]) + "." + juce::String (address[1]) + "."
         + juce::String (address[2]) + "." + juce::String (address[3]);
}

juce::String VgetIPAddressString (uint32_t address)
{
    uint8_t bytes[4];
    VsetIPAddressBytes (address, bytes);
    return VgetIPAddressString (bytes);
}

static bool isDecimalPart (const juce::String& part)
{
    // Six characters at most keep getIntValue far inside the int range. An empty part, as in
    // "1..2.3", fails here.
    if (part.isEmpty() || part.length() > 6)
        return false;
    for (int i = 0; i < part.length(); ++i)
    {
        const auto c = part[i];
        // A leading minus passes as part of a number, so "-5" is turned down by the 0 to 255 test
        // in VparseIPAddress.
        if (c == '-' && i == 0 && part.length() > 1)
            continue;
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool VparseIPAddress (const juce::String& text, uint8_t* address)
{
    if (address == nullptr)
        return false;
    std::fill (address, address + 4, (uint8_t) 0);

    juce::StringArray parts;
    parts.addTokens (text, ".", {});
    if (parts.size() != 4)
        return false;

    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
    {
        if (! isDecimalPart (parts[i]))
            return false;
        const int value = parts[i].getIntValue();
        if (value < 0 || value > 255)
            return false;
        bytes[i] = (uint8_t) value;
    }
    std::copy (bytes, bytes + 4, address);
    return true;
}

bool VparseIPAddress (const juce::String& text, uint32_t& address)
{
    uint8_t bytes[4];
    const bool ok = VparseIPAddress (text, bytes);
    // Valid after a failure too: the byte overload has zeroed the array by then, which gives 0.
    address = VgetIPAddressValue (bytes);
    return ok;
}

uint32_t VgetIPAddressValue (const juce::String& text)
{
    uint32_t value = 0;
    VparseIPAddress (text, value);
    return value;
}

juce::String VgetMACAddressString (const uint8_t* mac)
{
    if (mac == nullptr)
        return {};
    juce::String text;
    for (int i = 0; i < 6; ++i)
    {
        if (i > 0)
            text << "-";
        // Padding keeps each pair two digits wide (10 gives "0A"), which the fixed positions in
        // VparseMACAddress rely on.
        text << juce::String::toHexString ((int) mac[i]).paddedLeft ('0', 2).toUpperCase();
    }
    return text;
}

juce::String VgetMACAddressString (uint64_t mac)
{
    uint8_t bytes[6];
    VsetMACAddressBytes (mac, bytes);
    return VgetMACAddressString (bytes);
}

static int hexDigit (juce::juce_wchar c)
{
    if (c >= '0' && c <= '9') return (int) (c - '0');
    if (c >= 'a' && c <= 'f') return (int) (c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return (int) (c - 'A' + 10);
    return -1;
}

bool VparseMACAddress (const juce::String& text, uint8_t* mac)
{
    if (mac == nullptr)
        return false;
    std::fill (mac, mac + 6, (uint8_t) 0);
    if (text.length() < 17)
        return false;

    uint8_t bytes[6];
    for (int i = 0; i < 6; ++i)
    {
        const int hi = hexDigit (text[i * 3]);
        const int lo = hexDigit (text[i * 3 + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The last pair has no separator to test, and text after the 17th character is not looked
        // at.
        if (i < 5 && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-')
            return false;
        bytes[i] = (uint8_t) ((hi << 4) | lo);
    }
    std::copy (bytes, bytes + 6, mac);
    return true;
}

bool VparseMACAddress (const juce::String& text, uint64_t& mac)
{
    uint8_t bytes[6];
    const bool ok = VparseMACAddress (text, bytes);
    mac = VgetMACAddressValue (bytes);
    return ok;
}

uint64_t VgetMACAddressValue (const uint8_t* mac)
{
    uint64_t value = 0;
    for (int i = 0; i < 6; ++i)
        value = (value << 8) | mac[i];
    return value;
}

void VsetMACAddressBytes (uint64_t value, uint8_t* mac)
{
    for (int i = 5; i >= 0; --i)
    {
        mac[i] = (uint8_t) (value & 0xff);
        value >>= 8;
    }
}

uint32_t VgetIPAddressValue (const uint8_t* address)
{
    return ((uint32_t) address[0] << 24) | ((uint32_t) address[1] << 16) | ((uint32_t) address[2] << 8) | address[3];
}

void VsetIPAddressBytes (uint32_t value, uint8_t* address)
{
    address[0] = (uint8_t) (value >> 24);
    address[1] = (uint8_t) (value >> 16);
    address[2] = (uint8_t) (value >> 8);
    address[3] = (uint8_t) value;
}

bool VisSameSubnet (uint32_t a, uint32_t b, uint32_t mask)
{
    return (a & mask) == (b & mask);
}

bool VcheckSameSubnet (const uint8_t* address, const uint8_t* gateway, const uint8_t* mask, bool dhcp, juce::String& error)
{
    error.clear();
    if (dhcp)
        return true;
    // The null tests stand first, as VgetIPAddressValue reads through its pointer.
    if (address == nullptr || gateway == nullptr || mask == nullptr
        || VgetIPAddressValue (address) == 0 || VgetIPAddressValue (gateway) == 0 || VgetIPAddressValue (mask) == 0)
    {
        error = VgetMessageText (351);
        return false;
    }
    for (int i = 0; i < 4; ++i)
    {
        if ((address[i] & mask[i]) != (gateway[i] & mask[i]))
        {
            error = VgetMessageText (352);
            return false;
        }
    }
    return true;
}
} // namespace VUtility
