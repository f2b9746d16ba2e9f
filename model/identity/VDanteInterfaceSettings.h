#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    The network settings of one Dante interface as the processor identities carry
    them (`DANTE_MAC_k`, `DANTE_IP_k`, `DANTE_GATEWAY_k`, `DANTE_SUBNET_k`,
    `DANTE_DHCP_k`). The second product line reports no MAC: its identity reads and
    writes the record without it.
*/
struct VDanteInterfaceSettings
{
    uint8_t mac[6] {};
    uint8_t ipAddress[4] {};
    uint8_t gateway[4] {};
    uint8_t subnetMask[4] {};
    uint8_t dhcp = 1;

    bool VgetDHCP() const noexcept { return dhcp != 0; }

    /** Writes the attributes with the interface number k as suffix; false at the first failed write. */
    bool VwriteXMLAttributes (juce::OutputStream& stream, int k, bool withMac) const;

    /** Reads them back: invalid or absent addresses give zero bytes, an absent DHCP gives 0. */
    void VloadXMLAttributes (const juce::XmlElement& element, int k, bool withMac);

    bool VisEqual (const VDanteInterfaceSettings& other, bool withMac) const noexcept;
};
