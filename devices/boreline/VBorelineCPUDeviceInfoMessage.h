#pragma once

#include "devices/boreline/VBorelineCPUMessage.h"

class VDeviceID;

//==============================================================================
/**
    A second-line device's identity record (1030 bytes, frame 1050): the answer to
    the device-information request and what the PC broadcasts about itself. Texts are
    zero-padded fields, addresses 4 bytes in dotted order, DHCP flags 1 or 0 (any
    non-zero byte reads as on), FW_UPGRADE 1 or 255 (only 1 reads as set). The seven
    further password slots and the tail are written as zero and ignored when read.
*/
class VBorelineCPUDeviceInfoPayload : public VBorelineCPUPayload
{
public:
    VBorelineCPUDeviceInfoPayload();

    /** Fills the record from a second-line identity; false (nothing written) for
        another kind. */
    bool VloadDeviceInfo (const VDeviceID& record);
    /** Writes the record into a second-line identity and gives whether FW_UPGRADE
        is set; false and nothing changed for another kind. */
    bool VreadDeviceInfo (VDeviceID& record) const;
};

class VBorelineCPUDeviceInfoMessage : public VBorelineCPUFixedMessage<VBorelineCPUDeviceInfoPayload>
{
public:
    static constexpr uint16_t requestCommand = 0x000E;

    bool VloadDeviceInfo (const VDeviceID& record)   { return vforward (&VBorelineCPUDeviceInfoPayload::VloadDeviceInfo, record); }
    bool VreadDeviceInfo (VDeviceID& record) const   { return vforward (&VBorelineCPUDeviceInfoPayload::VreadDeviceInfo, record); }
};

//==============================================================================
/**
    The site-manager information (1030 bytes), the answer to 0x004F: the NTP switch
    at 25, the time-zone text (80 bytes) at 26, the DNS server at 106 and six further
    texts the application carries but does not use.
*/
class VBorelineCPUDeviceAmbrelInfoPayload : public VBorelineCPUPayload
{
public:
    static constexpr int numFurtherTexts = 6;

    VBorelineCPUDeviceAmbrelInfoPayload();
    void VreadDNSServer (uint8_t* address) const;
    void VreadTimeZone (uint8_t& ntpSwitch, juce::String& timeZone) const;
    /** Further text 0 to 5; empty beyond. */
    juce::String VreadFurtherText (int index) const;
};

class VBorelineCPUDeviceAmbrelInfoMessage : public VBorelineCPUFixedMessage<VBorelineCPUDeviceAmbrelInfoPayload>
{
public:
    void VreadDNSServer (uint8_t* address) const   { vforward (&VBorelineCPUDeviceAmbrelInfoPayload::VreadDNSServer, address); }
    void VreadTimeZone (uint8_t& ntpSwitch, juce::String& timeZone) const
    {
        vforward (&VBorelineCPUDeviceAmbrelInfoPayload::VreadTimeZone, ntpSwitch, timeZone);
    }
    juce::String VreadFurtherText (int index) const   { return vforward (&VBorelineCPUDeviceAmbrelInfoPayload::VreadFurtherText, index); }
};

//==============================================================================
/** The short device information (134 bytes); carried, its fields are not used. */
class VBorelineCPUShortDeviceInfoPayload : public VBorelineCPUPayload
{
public:
    VBorelineCPUShortDeviceInfoPayload();
};

class VBorelineCPUShortDeviceInfoMessage : public VBorelineCPUFixedMessage<VBorelineCPUShortDeviceInfoPayload> {};
