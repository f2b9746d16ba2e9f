// The second-line service's device requests: tests, settings, information records,
// PC data, the design and firmware transfers, file loads and the preset directory.
#include "devices/boreline/VBorelineService.h"

#include "core/VLog.h"
#include "devices/frame/VCommandOutcome.h"
#include "devices/boreline/VBorelineCPUDataLoadMessage.h"
#include "devices/boreline/VBorelineCPUDeviceInfoMessage.h"
#include "devices/boreline/VBorelineCPUPCDataLoadMessage.h"
#include "devices/boreline/VBorelineCPUPresetInfoMessage.h"
#include "model/identity/VDeviceID.h"

namespace
{
// Command codes for the requests that send one message and take at most one reply. The multi-step
// transfers further down write their begin, data and end codes at the call instead, so a search
// for a code has to cover both places.
constexpr uint16_t requestTcpTest = 0x0036;
constexpr uint16_t requestEthernetSetup = 0x000C;
constexpr uint16_t requestPresetRecall = 0x0031;
constexpr uint16_t requestMute = 0x002A;
constexpr uint16_t requestFlash = 0x000D;
constexpr uint16_t requestPassword = 0x0003;
constexpr uint16_t requestName = 0x000B;
constexpr uint16_t requestFirmwareRun = 0x0029;
constexpr uint16_t requestSiteManagerReload = 0x0047;
constexpr uint16_t requestSiteManagerClear = 0x0048;
constexpr uint16_t requestNetlistRun = 0x0027;
constexpr uint16_t requestInitialize = 0x0050;
constexpr uint16_t requestReset = 0x0001;
constexpr uint16_t requestTimeZone = 0x004D;
constexpr uint16_t requestDNS = 0x004C;
constexpr uint16_t requestClockLoad = 0x0045;
constexpr uint16_t requestClockRead = 0x0046;
constexpr uint16_t requestPresetMask = 0x0010;
constexpr uint16_t requestSchematicInfoLoad = 0x001A;
constexpr uint16_t requestNetlistInfoLoad = 0x0012;
constexpr uint16_t requestSchematicInfo = 0x0019;
constexpr uint16_t requestNetlistInfo = 0x0011;
constexpr uint16_t requestFileInfo = 0x0043;
constexpr uint16_t requestAmbrelInfo = 0x004F;
constexpr uint16_t fileLoadDataCommand = 0x003F;
// Extra bytes given to the PC data buffer on top of the data itself, because the same buffer also
// carries the message's command and the name. A 1000-byte file gets a 1100-byte buffer.
constexpr uint32_t pcDataSlack = 100;

/** A CPU request of its class with its own buffer and the command loaded. */
template <class Message>
bool borelineRequestPrepare (Message& request, uint16_t command, uint16_t presetNumber = 0)
{
    // The buffer has to exist before a command can be written into it, so a failed initialisation
    // leaves the command unloaded. Callers drop this result; those that go on to vrequest depend
    // on its VisInitialised check to stop the send.
    if (! request.VinitializeMessage())
        return false;
    request.VloadCommand (command, presetNumber, 0);
    return true;
}
} // namespace

// Common path for a TCP request with one reply. It returns true only when both messages were
// initialised and the exchange succeeded, so callers read fields out of the reply only after a
// true result. The operation name is used for the log line alone.
bool VBorelineService::vrequest (const char* operation, const char* failureText, const VDeviceID* device,
                                 VBorelineMessage& request, VBorelineMessage& reply)
{
    // The short-circuit order matters: nothing is sent unless the request and the reply both have
    // their buffers. This is where an initialisation failure ignored by a caller is caught.
    if (request.VisInitialised() && reply.VisInitialised() && vtcpSendCommandAndGetReply (device, request, reply))
        return true;
    // A null failureText keeps the failure out of the log. Otherwise an uninitialised message and
    // a failed exchange log the same text, so the line alone does not tell which one happened.
    if (failureText != nullptr)
        VUtility::VlogMessageString (1, juce::String ("VBorelineService->") + operation + ": " + failureText);
    return false;
}

//==============================================================================
// Tests

bool VBorelineService::VperformUdpTest (const VDeviceID* device, const juce::String& interfaceAddress)
{
    VBorelineCPUCommandMessage request;
    borelineRequestPrepare (request, commandUDPTestRequest);
    // The lambda captures the local request and the parameters by reference, so vsendOverUDP has
    // to run it before returning. No reply is read here: true speaks for the sending, not for a
    // unit having answered.
    return vsendOverUDP ("VperformUdpTest",
                         [&] { return vudpSendBroadcastCommandToSpecificInterfaces (device, interfaceAddress, request); });
}

bool VBorelineService::VperformUdpTest (const VDeviceID* device)
{
    VBorelineCPUCommandMessage request;
    borelineRequestPrepare (request, commandUDPTestRequest);
    // Same test without an interface address: the device is passed to the call that goes out on
    // all interfaces, where the overload above broadcasts on the ones selected by
    // interfaceAddress.
    return vsendOverUDP ("VperformUdpTest", [&] { return vudpSendCommandToAllInterfaces (device, request); });
}

// Unlike the UDP tests, this one needs an answer to succeed. The null failure text means a unit
// that does not reply gives a plain false, with no line logged by vrequest.
bool VBorelineService::VperformTcpTest (const VDeviceID* device)
{
    VBorelineCPUCommandMessage request, reply;
    borelineRequestPrepare (request, requestTcpTest);
    reply.VinitializeMessage();
    return vrequest ("VperformTcpTest", nullptr, device, request, reply);
}

//==============================================================================
// Settings and commands

bool VBorelineService::VsendDeviceEthernetSetupRequest (const VDeviceID* device, const EthernetGroup (&groups)[3])
{
    VBorelineCPUEthernetInfoMessage request;
    VBorelineCPUCommandMessage reply;
    borelineRequestPrepare (request, requestEthernetSetup);
    reply.VinitializeMessage();
    // The loop bound comes from the payload class while the array length of three is fixed in the
    // signature, so the two must be changed together. All groups travel in one message, and the
    // unit gets them in a single exchange.
    for (int i = 0; i < VBorelineCPUEthernetInfoPayload::numGroups; ++i)
        request.VloadInterfaceGroup (i, groups[i].address, groups[i].gateway, groups[i].mask, groups[i].dhcp);
    return vrequest ("VsendDeviceEthernetSetupRequest", "Error sending IP setup message to device!", device, request, reply);
}

bool VBorelineService::VsendDevicePresetRecallRequest (const VDeviceID* device, uint16_t presetNumber)
{
    VBorelineCPUCommandMessage request, reply;
    // The preset number travels beside the command code rather than in a payload. Requests that
    // leave the argument out send 0 there.
    borelineRequestPrepare (request, requestPresetRecall, presetNumber);
    reply.VinitializeMessage();
    return vrequest ("VsendDevicePresetRecallRequest", "Error sending TCP preset recall message to device!", device, request,
                     reply);
}

// The on/off state becomes the action value, 1 or 0, of one command, so there is no separate code
// for unmuting. The helper builds and sends the message, and no failure text is supplied from
// here.
bool VBorelineService::VsendDeviceMuteRequest (const VDeviceID* device, bool on)
{
    return vtcpSendSimpleCPUActionCommandMessage (device, requestMute, on ? 1 : 0);
}

bool VBorelineService::VsendDeviceFlashRequest (const VDeviceID* device, bool on)
{
    return vtcpSendSimpleCPUActionCommandMessage (device, requestFlash, on ? 1 : 0);
}

bool VBorelineService::VsendDevicePasswordChangeRequest (const VDeviceID* device, const juce::String& password)
{
    VBorelineCPUPasswordMessage request;
    VBorelineCPUCommandMessage reply;
    borelineRequestPrepare (request, requestPassword);
    reply.VinitializeMessage();
    // Payload fields go in after the message is prepared and before vrequest sends it; loaded any
    // earlier, there would be no initialised buffer to hold them. The other setters follow the
    // same order.
    request.VloadPassword (password);
    return vrequest ("VsendDevicePasswordChangeRequest", "Error sending TCP password change message to device!", device,
                     request, reply);
}

bool VBorelineService::VsendDeviceNameChangeRequest (const VDeviceID* device, const juce::String& name)
{
    VBorelineCPUDeviceNameMessage request;
    VBorelineCPUCommandMessage reply;
    borelineRequestPrepare (request, requestName);
    reply.VinitializeMessage();
    request.VloadDeviceName (name);
    return vrequest ("VsendDeviceNameChangeRequest", "Error sending TCP name change message to device!", device, request, reply);
}

bool VBorelineService::VsendDeviceClearDataRequest (const VDeviceID* device)
{
    // No command code is given at this call, so the code that is sent is settled by the helper's
    // own declaration or body, not by the constants above.
    return vtcpSendSimpleCPUCommandMessage (device);
}

// This command is sent without waiting for a reply, so true means only that it went out. Whether
// the unit began the upgrade has to be found out some other way.
bool VBorelineService::VsendDeviceFirmwareUpgradeRunRequest (const VDeviceID* device)
{
    VBorelineCPUCommandMessage request;
    borelineRequestPrepare (request, requestFirmwareRun);
    // The null check comes first, so with no TCP client nothing is attempted and the same error is
    // logged as for a failed send.
    if (vgetTCPClient() == nullptr || ! vtcpSendCommandWithNoReply (device, request))
    {
        VUtility::VlogMessage (1, "VBorelineService->VsendDeviceFirmwareUpgradeRunRequest: Error sending firmware upgrade run command to device");
        return false;
    }
    return true;
}

bool VBorelineService::VsendDeviceSiteManagerConfigReloadRequest (const VDeviceID* device)
{
    VBorelineCPUCommandMessage request, reply;
    borelineRequestPrepare (request, requestSiteManagerReload);
    reply.VinitializeMessage();
    return vrequest ("VsendDeviceSiteManagerConfigReloadRequest", "Error sending Site Manager Config Reload command to device",
                     device, request, reply);
}

bool VBorelineService::VsendDeviceSiteManagerClearConfigRequest (const VDeviceID* device)
{
    VBorelineCPUCommandMessage request, reply;
    borelineRequestPrepare (request, requestSiteManagerClear);
    reply.VinitializeMessage();
    return vrequest ("VsendDeviceSiteManagerClearConfigRequest", "Error sending Site Manager Config clear command to device",
                     device, request, reply);
}

// Unlike the firmware run command, this one waits for the unit's reply, so true means that the
// exchange was completed.
bool VBorelineService::VsendDeviceNetlistRunRequest (const VDeviceID* device)
{
    VBorelineCPUCommandMessage request, reply;
    borelineRequestPrepare (request, requestNetlistRun);
    reply.VinitializeMessage();
    return vrequest ("VsendDeviceNetlistRunRequest", "Error sending netlist run command to device", device, request, reply);
}

bool VBorelineService::VsendDeviceInitializeRequest (const VDeviceID* device)
{
    // The action value is fixed at 1; this command is not offered with an off state as mute and
    // flash are.
    return vtcpSendSimpleCPUActionCommandMessage (device, requestInitialize, 1);
}

// Tries TCP first and then, if alsoByUDP is set, sends the same command as a datagram whatever TCP
// gave. The unnamed integer is not used. Besides the result, a VCommandNote records how far the
// command is known to have got.
bool VBorelineService::VsendRemoteResetRequest (const VDeviceID* device, int, bool alsoByUDP)
{
    VBorelineCPUCommandMessage request, reply;
    borelineRequestPrepare (request, requestReset);
    reply.VinitializeMessage();
    bool ok = vrequest ("VsendRemoteResetRequest", "Error sending TCP remote reset message to device!", device, request, reply);
    // Keeps the TCP outcome by itself, because ok also takes in a failed datagram and then no
    // longer says whether the unit replied.
    const bool acknowledged = ok;
    if (acknowledged)
        VCommandNote::VnoteAcknowledged();
    if (alsoByUDP)
    {
        VBorelineCPUCommandMessage datagram;
        borelineRequestPrepare (datagram, requestReset);
        // A missing UDP client counts as a failed send. That turns the result false even when the
        // unit has already acknowledged over TCP.
        if (vgetUDPClient() == nullptr || ! vudpSendCommandToAllInterfaces (device, datagram))
        {
            VUtility::VlogMessage (1, "VBorelineService->VsendRemoteResetRequest: Error sending UDP remote reset message to device!");
            ok = false;
        }
        else if (! acknowledged)
        {
            // The unit did not answer over TCP, but the datagram may still restart it.
            VCommandNote::VnoteSentUnconfirmed();
        }
    }
    // True needs every attempted route to succeed. With TCP unanswered and the datagram sent, the
    // result is false but the note says sent, unconfirmed; with TCP acknowledged and the datagram
    // failed, it is false and the note says acknowledged.
    return ok;
}

bool VBorelineService::VloadTimeZoneToDevice (const VDeviceID* device, const juce::String& timeZone, bool ntpOn)
{
    VBorelineCPUDeviceTimeZoneSetupMessage request;
    VBorelineCPUCommandMessage reply;
    borelineRequestPrepare (request, requestTimeZone);
    reply.VinitializeMessage();
    // The flag is written as 1 or 0, which matches VreadDeviceAmbrelInfo, where only the value 1
    // is read back as on.
    request.VloadTimeZone (ntpOn ? 1 : 0, timeZone);
    return vrequest ("VloadTimeZoneToDevice", "Error sending timeZone to device!", device, request, reply);
}

bool VBorelineService::VloadDNSIPToDevice (const VDeviceID* device, const uint8_t* address)
{
    VBorelineCPUDeviceDNSSetupMessage request;
    VBorelineCPUCommandMessage reply;
    borelineRequestPrepare (request, requestDNS);
    reply.VinitializeMessage();
    const uint8_t none[4] {};
    request.VloadDNSServer (address != nullptr ? address : none);
    return vrequest ("VloadDNSIPToDevice", "Error sending DNS ip to device!", device, request, reply);
}

bool VBorelineService::VloadRTClockToDevice (const VDeviceID* device, const juce::String& clockText)
{
    VBorelineCPURTCMessage request;
    VBorelineCPUCommandMessage reply;
    borelineRequestPrepare (request, requestClockLoad);
    reply.VinitializeMessage();
    request.VloadClock (clockText);
    return vrequest ("VloadRTClockToDevice", "Error sending Read Time Clock to device!", device, request, reply);
}

bool VBorelineService::VloadPresetMaskToDevice (const VDeviceID* device, const uint8_t* mask)
{
    VBorelineCPUPresetEnableMaskMessage request;
    VBorelineCPUCommandMessage reply;
    borelineRequestPrepare (request, requestPresetMask);
    reply.VinitializeMessage();
    // With a null mask the request is still sent, its mask field left as initialisation made it.
    // Callers that want nothing changed must not make the call.
    if (mask != nullptr)
        request.VloadPresetEnableMask (mask);
    return vrequest ("VloadPresetMaskToDevice", "Error writing Preset mask to device!", device, request, reply);
}

//==============================================================================
// Information records

bool VBorelineService::VloadSchematicInfoToDevice (const VDeviceID* device, uint32_t size, const juce::String& hash)
{
    // The information message class serves both directions: here it is the request carrying size
    // and hash, while in VsendSchematicInfoRequest it is the reply they are read from. A change to
    // its layout affects both.
    VBorelineCPUSchematicInfoMessage request;
    VBorelineCPUCommandMessage reply;
    borelineRequestPrepare (request, requestSchematicInfoLoad);
    reply.VinitializeMessage();
    request.VloadInfo (size, hash);
    return vrequest ("VloadSchematicInfoToDevice", "Error sending Schematic Info Load Request to device!", device, request, reply);
}

bool VBorelineService::VloadNetlistInfoToDevice (const VDeviceID* device, uint32_t size, const juce::String& hash)
{
    // Only the size and hash record is sent here; the netlist bytes themselves go through
    // VloadNetlistToDevice, and neither method calls the other.
    VBorelineCPUNetlistInfoMessage request;
    VBorelineCPUCommandMessage reply;
    borelineRequestPrepare (request, requestNetlistInfoLoad);
    reply.VinitializeMessage();
    request.VloadInfo (size, hash);
    return vrequest ("VloadNetlistInfoToDevice", "Error sending Netlist Info Load Request to device!", device, request, reply);
}

bool VBorelineService::VsendSchematicInfoRequest (const VDeviceID* device, uint32_t& size, juce::String& hash)
{
    VBorelineCPUCommandMessage request;
    VBorelineCPUSchematicInfoMessage reply;
    borelineRequestPrepare (request, requestSchematicInfo);
    reply.VinitializeMessage();
    // Leaving before VreadInfo keeps size and hash exactly as the caller passed them when the
    // exchange fails, so they hold the unit's values only after true.
    if (! vrequest ("VsendSchematicInfoRequest", "Error sending Schematic Info Request to device!", device, request, reply))
        return false;
    reply.VreadInfo (size, hash);
    return true;
}

bool VBorelineService::VsendNetlistInfoRequest (const VDeviceID* device, uint32_t& size, juce::String& hash)
{
    VBorelineCPUCommandMessage request;
    VBorelineCPUNetlistInfoMessage reply;
    borelineRequestPrepare (request, requestNetlistInfo);
    reply.VinitializeMessage();
    if (! vrequest ("VsendNetlistInfoRequest", "Error sending Netlist Info Request to device!", device, request, reply))
        return false;
    reply.VreadInfo (size, hash);
    return true;
}

// The outputs are in the order hash, size here, the reverse of the schematic and netlist requests
// and of VreadInfo. The types differ, so a mix-up does not compile.
bool VBorelineService::VreadFileInfoFromDevice (const VDeviceID* device, const juce::String& fileName, juce::String& hash,
                                                uint32_t& size)
{
    VBorelineCPUFileInfoReadMessage request;
    VBorelineCPUFileInfoMessage reply;
    borelineRequestPrepare (request, requestFileInfo);
    reply.VinitializeMessage();
    // The file name selects the record, so this request has its own message class instead of the
    // plain command message used by the other information requests.
    request.VloadFileName (fileName);
    if (! vrequest ("VreadFileInfoFromDevice", "Error sending File Info Request to device!", device, request, reply))
        return false;
    reply.VreadInfo (size, hash);
    return true;
}

bool VBorelineService::VreadDeviceRTClock (const VDeviceID* device, juce::String& clockText)
{
    VBorelineCPUCommandMessage request;
    VBorelineCPURTCMessage reply;
    borelineRequestPrepare (request, requestClockRead);
    reply.VinitializeMessage();
    if (! vrequest ("VreadDeviceRTClock", "Error sending read RTC Request to device!", device, request, reply))
        return false;
    // Assigned only after a good exchange; on failure the caller's text stays as it was.
    clockText = reply.VreadClock();
    return true;
}

// Gathers the DNS address, the time zone with its NTP flag and the further texts from a single
// reply. If the exchange fails, none of the outputs is touched.
bool VBorelineService::VreadDeviceAmbrelInfo (const VDeviceID* device, uint8_t* dns, juce::String& timeZone, bool& ntpOn,
                                              juce::StringArray& furtherTexts)
{
    VBorelineCPUCommandMessage request;
    VBorelineCPUDeviceAmbrelInfoMessage reply;
    borelineRequestPrepare (request, requestAmbrelInfo);
    reply.VinitializeMessage();
    if (! vrequest ("VreadDeviceAmbrelInfo", "Error sending read Ambrel Request to device!", device, request, reply))
        return false;
    // Passing null for dns skips the address, for callers that want only the other fields. Any
    // other pointer must have room for the address.
    if (dns != nullptr)
        reply.VreadDNSServer (dns);
    uint8_t ntp = 0;
    reply.VreadTimeZone (ntp, timeZone);
    // Only 1 counts as on: a unit reporting 0, or any other value such as 2, gives false.
    ntpOn = ntp == 1;
    // Emptied first so that text number i of the reply ends up at index i. Without this, reusing
    // an array would put the new texts behind the old ones.
    furtherTexts.clear();
    for (int i = 0; i < VBorelineCPUDeviceAmbrelInfoPayload::numFurtherTexts; ++i)
        furtherTexts.add (reply.VreadFurtherText (i));
    return true;
}

//==============================================================================
// PC data

bool VBorelineService::vloadPCData (const char* operation, const char* failureText, const VDeviceID* device,
                                    uint16_t command, const juce::String& name, const uint8_t* data, uint32_t size)
{
    // Built once up front because each failing step below logs this same text. A null data pointer
    // is accepted when size is 0, and the request then goes out with no data bytes.
    const juce::String failure = juce::String ("VBorelineService->") + operation + ": " + failureText;
    // The frame's length travels in 32 bits and the buffer is sized from the caller's
    // count: a count beyond the largest package is refused before anything is allocated.
    if (size > maximumPCDataSize || (data == nullptr && size > 0))
    {
        VUtility::VlogMessageString (1, failure);
        return false;
    }
    // The block is zero-filled and belongs to this method, while the request works inside it, so
    // it must live until the exchange is over. The allocation adds the slack in size_t, but the
    // length passed to VinitializeMessage is a 32-bit sum: maximumPCDataSize has to stay at least
    // 100 below 0xFFFFFFFF or that sum would wrap.
    juce::HeapBlock<uint8_t> buffer ((size_t) size + pcDataSlack, true);
    VBorelineCPUPCDataLoadMessage request;
    VBorelineCPUCommandMessage reply;
    reply.VinitializeMessage();
    if (! request.VinitializeMessage (buffer.get(), size + pcDataSlack))
    {
        VUtility::VlogMessageString (1, failure);
        return false;
    }
    request.VloadCommand (command, 0, 0);
    // Nothing is sent if the name and data could not be loaded. This path uses the extended
    // exchange instead of vrequest and therefore logs its own failures.
    if (! request.VloadData (name, data, size)
        || ! vtcpSendExtendedMessageCommandAndGetReply (device, request, reply))
    {
        VUtility::VlogMessageString (1, failure);
        return false;
    }
    return true;
}

bool VBorelineService::VloadPCPanelConfigToDevice (const VDeviceID* device, const juce::String& name, const uint8_t* data,
                                                   uint32_t size)
{
    // The three PC data loads share all their checks and differ only in command code and failure
    // text. The code is what tells the unit which kind of data has arrived.
    return vloadPCData ("VloadPCPanelConfigToDevice", "Error sending Panel Config Load Request to device!", device,
                        VBorelineCPUPCDataLoadMessage::commandPanelConfig, name, data, size);
}

bool VBorelineService::VloadPCImageFileToDevice (const VDeviceID* device, const juce::String& name, const uint8_t* data,
                                                 uint32_t size)
{
    return vloadPCData ("VloadPCImageFileToDevice", "Error sending Image Load Request to device!", device,
                        VBorelineCPUPCDataLoadMessage::commandPanelImage, name, data, size);
}

bool VBorelineService::VloadAndroidFirmwareToDevice (const VDeviceID* device, const juce::String& name, const uint8_t* data,
                                                     uint32_t size)
{
    // Firmware sent this way is one package in one exchange, held to maximumPCDataSize, whereas
    // VloadFirmwareToDevice sends its image as a segmented transfer.
    return vloadPCData ("VloadAndroidFirmwareToDevice", "Error sending Android Firmware upgrade Request to device!", device,
                        VBorelineCPUPCDataLoadMessage::commandAndroidFirmware, name, data, size);
}

//==============================================================================
// Transfers

bool VBorelineService::vtransfer (const VDeviceID* device, int sequenceType, uint16_t beginCommand, uint16_t dataCommand,
                                  uint16_t endCommand, uint16_t presetNumber, uint16_t segmentSize,
                                  VBorelineCPUDataLoadMessage& dataMessage, uint8_t* data, uint32_t size, bool readSizeFlag,
                                  int captionNumber)
{
    // Shared start of the segmented transfers. The caller supplies the message object, whose class
    // fits the kind of data, and an initialisation failure returns false before the unit is
    // contacted.
    if (! dataMessage.VinitializeMessage())
        return false;
    // The data command and preset number are put into the message here, while the begin and end
    // commands are passed separately. The preset number reaches the sequence only through this
    // message.
    dataMessage.VloadCommand (dataCommand, presetNumber, 0);
    // One pointer serves both directions: a load takes its bytes from data, and a read fills it,
    // so for reads it must have room for size bytes.
    return vtcpSendCommandSequenceAndGetReply (device, sequenceType, beginCommand, endCommand, 0, segmentSize, dataMessage,
                                               data, size, readSizeFlag, captionNumber);
}

bool VBorelineService::VloadNetlistToDevice (const VDeviceID* device, const uint8_t* data, uint32_t size)
{
    // The three codes are begin, data and end, in that order. The cast is needed because vtransfer
    // takes a writable pointer for the sake of reads; with sequenceLoad the bytes must be left
    // unmodified, as the caller handed them over as const.
    VBorelineCPUNetlistLoadMessage segment;
    return vtransfer (device, sequenceLoad, 0x0014, 0x0016, 0x0018, 0, 1024, segment, const_cast<uint8_t*> (data), size,
                      false, 257);
}

bool VBorelineService::VreadNetlistFromDevice (const VDeviceID* device, uint8_t* buffer, uint32_t size)
{
    VBorelineCPUNetlistLoadMessage segment;
    // Each netlist read code is one below its load counterpart, 0x0013 against 0x0014 and so on.
    // The caller must know the size beforehand and provide a buffer that large.
    return vtransfer (device, sequenceRead, 0x0013, 0x0015, 0x0017, 0, 1024, segment, buffer, size, false, 258);
}

bool VBorelineService::VloadSchematicToDevice (const VDeviceID* device, const uint8_t* data, uint32_t size)
{
    VBorelineCPUSchematicLoadMessage segment;
    // Schematics use 512-byte segments where the netlist uses 1024. The segment size is a property
    // of the kind of data, so it should not be copied from one transfer to another.
    return vtransfer (device, sequenceLoad, 0x001C, 0x001E, 0x0020, 0, 512, segment, const_cast<uint8_t*> (data), size,
                      false, 259);
}

bool VBorelineService::VreadSchematicFromDevice (const VDeviceID* device, uint8_t* buffer, uint32_t size)
{
    VBorelineCPUSchematicLoadMessage segment;
    return vtransfer (device, sequenceRead, 0x001B, 0x001D, 0x001F, 0, 512, segment, buffer, size, false, 260);
}

bool VBorelineService::VloadPresetToDevice (const VDeviceID* device, uint16_t presetNumber, const uint8_t* data, uint32_t size)
{
    VBorelineCPUPresetLoadMessage segment;
    // The preset number goes along in the data message; the other kinds of load pass 0 for it.
    return vtransfer (device, sequenceLoad, 0x002C, 0x002E, 0x0030, presetNumber, 512, segment, const_cast<uint8_t*> (data),
                      size, false, 261);
}

bool VBorelineService::VreadPresetFromDevice (const VDeviceID* device, uint16_t presetNumber, uint8_t* buffer, uint32_t size)
{
    VBorelineCPUPresetLoadMessage segment;
    return vtransfer (device, sequenceRead, 0x002B, 0x002D, 0x002F, presetNumber, 512, segment, buffer, size, false, 262);
}

// Reads the current values as if they were a preset: the command codes are those of
// VreadPresetFromDevice, with the reserved number currentValuePreset. There is no size parameter,
// so the buffer must hold currentValueSize bytes.
bool VBorelineService::VreadCurrentValuesFromDevice (const VDeviceID* device, uint8_t* buffer)
{
    VBorelineCPUPresetLoadMessage segment;
    return vtransfer (device, sequenceRead, 0x002B, 0x002D, 0x002F, currentValuePreset, 512, segment, buffer,
                      currentValueSize, false, 256);
}

bool VBorelineService::VloadPanelMiniToDevice (const VDeviceID* device, const uint8_t* data, uint32_t size)
{
    VBorelineCPUPanelMiniLoadMessage segment;
    // These codes do not rise in begin, data, end order: the data code 0x0033 lies below the begin
    // code 0x0039. They have to be taken as listed and not worked out from a neighbour.
    return vtransfer (device, sequenceLoad, 0x0039, 0x0033, 0x003B, 0, 1024, segment, const_cast<uint8_t*> (data), size,
                      false, 279);
}

bool VBorelineService::VreadPanelMiniFromDevice (const VDeviceID* device, uint8_t* buffer, uint32_t size)
{
    VBorelineCPUPanelMiniLoadMessage segment;
    // Here each read code is one above its load code, 0x003A against 0x0039, the opposite of
    // netlist, schematic and preset.
    return vtransfer (device, sequenceRead, 0x003A, 0x0034, 0x003C, 0, 1024, segment, buffer, size, false, 280);
}

bool VBorelineService::Vload3rdPartyConfigToDevice (const VDeviceID* device, const uint8_t* data, uint32_t size)
{
    VBorelineCPU3rdPartyConfigLoadMessage segment;
    return vtransfer (device, sequenceLoad, 0x0051, 0x0053, 0x0055, 0, 512, segment, const_cast<uint8_t*> (data), size,
                      false, 489);
}

bool VBorelineService::Vread3rdPartyConfigFromDevice (const VDeviceID* device, uint8_t* buffer, uint32_t size)
{
    VBorelineCPU3rdPartyConfigLoadMessage segment;
    // The read codes again lie one above the load codes, 0x0052 against 0x0051, with 512-byte
    // segments in both directions.
    return vtransfer (device, sequenceRead, 0x0052, 0x0054, 0x0056, 0, 512, segment, buffer, size, false, 488);
}

// The firmware transfers leave the segment size to the caller, unlike the other transfers here,
// which fix it at 512 or 1024.
bool VBorelineService::VloadFirmwareToDevice (const VDeviceID* device, const uint8_t* data, uint32_t size, uint16_t segmentSize)
{
    VBorelineCPUFirmwareLoadMessage segment;
    return vtransfer (device, sequenceLoad, 0x0022, 0x0024, 0x0025, 0, segmentSize, segment, const_cast<uint8_t*> (data),
                      size, false, 623);
}

bool VBorelineService::VloadZipFirmwareToDevice (const VDeviceID* device, const uint8_t* data, uint32_t size,
                                                 uint16_t segmentSize)
{
    VBorelineCPUZipFirmwareLoadMessage segment;
    // The command codes are the same as for the plain firmware load, so the two differ only in the
    // class of the segment message. Choosing the wrong method would not show in the codes sent.
    return vtransfer (device, sequenceLoad, 0x0022, 0x0024, 0x0025, 0, segmentSize, segment, const_cast<uint8_t*> (data),
                      size, false, 623);
}

bool VBorelineService::VreadFirmwareFromDevice (const VDeviceID* device, uint8_t* buffer, uint32_t size, uint16_t segmentSize)
{
    VBorelineCPUFirmwareLoadMessage segment;
    // Reading and loading firmware share the end code 0x0025; only the begin and data codes tell
    // the directions apart.
    return vtransfer (device, sequenceRead, 0x0021, 0x0023, 0x0025, 0, segmentSize, segment, buffer, size, false, 623);
}

bool VBorelineService::VreadZipFirmwareFromDevice (const VDeviceID* device, uint8_t* buffer, uint32_t size,
                                                   uint16_t segmentSize)
{
    VBorelineCPUZipFirmwareLoadMessage segment;
    // The one transfer that passes true for readSizeFlag. Its codes equal those of the plain
    // firmware read, so this flag and the message class are what set it apart.
    return vtransfer (device, sequenceRead, 0x0021, 0x0023, 0x0025, 0, segmentSize, segment, buffer, size, true, 623);
}

bool VBorelineService::VloadFileToDevice (const VDeviceID* device, const juce::String& fileName, const juce::String& digest,
                                          const uint8_t* data, uint32_t size)
{
    // File loads have a sequence call of their own, which takes the file name and digest as well,
    // so vtransfer is not used and its preparation is repeated here. It accepts const data, so no
    // cast is needed.
    VBorelineCPUFileLoadMessage segment;
    if (! segment.VinitializeMessage())
        return false;
    segment.VloadCommand (fileLoadDataCommand, 0, 0);
    return vtcpSendFileLoadCommandSequenceAndGetReply (device, 0, 0, 0, fileName, digest, 0, segment, data, size, 0);
}

//==============================================================================
// The preset directory

bool VBorelineService::VsendPresetInfoRequest (const VDeviceID* device, uint8_t* states, juce::String* texts,
                                               juce::String* hashes)
{
    // All three arrays are required, and a missing one ends the call before the unit is contacted,
    // without a log line.
    if (states == nullptr || texts == nullptr || hashes == nullptr)
        return false;
    // The directory is fetched in pages of numRecords presets. If a page held 10, first would run
    // 0, 10, 20 and on while below maxPresets. The caller's arrays must cover the whole directory,
    // not just one page.
    for (int first = 0; first < VBorelineCPUMultiPayloadMessage::maxPresets; first += VBorelineCPUMultiPayloadMessage::numRecords)
    {
        // Both messages are made anew for each page, so nothing left from the previous reply can
        // be taken for part of this one.
        VBorelineCPUPresetInfoMultiRequestMessage request;
        VBorelineCPUPresetInfoMultiResponseMessage reply;
        if (! request.VinitializeMessage() || ! reply.VinitializeMessage())
            return false;
        request.VloadMultiCommand (first);
        // The reply is unpacked only after a good exchange. The arrays are passed whole along with
        // first, which tells where this page belongs. If a later page fails, earlier ones may
        // already have been written, so the arrays count as complete only when the method returns
        // true.
        if (! vtcpSendCommandAndGetReply (device, request, reply)
            || ! reply.VreadPresetInfo (first, states, texts, hashes))
        {
            VUtility::VlogMessage (1, "VBorelineService->VsendPresetInfoRequest: Error sending Preset Info Request to device!");
            return false;
        }
    }
    return true;
}
