#pragma once

#include "core/VMemoryUtil.h"
#include "model/definitions/VDeviceParameterDefinition.h"
#include "protocols/VGenericMessageDefinition.h"
#include "protocols/VGenericOutMessage.h"
#include "protocols/VGenericStringToValueTable.h"
#include "protocols/VGenericValueTable.h"

#include <map>
#include <memory>

class VDeviceGenericParameterID;
class VDSPGenericParameterID;

/**
    A user-defined device protocol in memory: how the device is reached (TCP or UDP
    and ports), how received bytes are cut into messages (framing, start and stop
    bytes), which parameters identify a control object and a device, the value and
    text tables, the messages, and what is sent on connection and periodically.

    Its XML form is the attributes and children of its protocol definition's
    `DEFINITION` element. Owned by that definition, loaded once at start-up and then
    only read, also by the protocol service's threads, so it needs no lock.
*/
class VGenericProtocolDescription
{
public:
    enum Transport { V_TRANSPORT_TCP = 0, V_TRANSPORT_UDP = 1 };

    enum FrameType
    {
        V_FRAME_TYPE_NONE = 0,
        V_START_STOP_BYTE = 1,
        V_STOP_BYTE_ONLY = 2,
        V_FIXED_LENGTH = 3,
        V_USE_IP_FRAME = 4,
        V_LENGTH_IN_MESSAGE = 5,
        V_LENGTH_IN_MESSAGE_WITH_START_STOP = 6
    };

    VGenericProtocolDescription() = default;
    ~VGenericProtocolDescription() { VclearDescription(); }

    //==============================================================================
    /** Adds what the element holds (see the source for the order and the checks). */
    void VloadXML (const juce::XmlElement& element);
    /** The attributes, ">" and the children, onto a stream whose element start the
        caller wrote; false at the first failed write. */
    bool VwriteXML (juce::OutputStream& stream) const;
    /** Makes this a deep copy of the other (links re-pointed into this copy). */
    void VcopyFrom (const VGenericProtocolDescription& other);
    /** Deletes every message, table, parameter definition and start or periodic
        entry; transport and framing settings stay. */
    void VclearDescription();

    //==============================================================================
    /** The message with that ID, or null. */
    VGenericMessageDefinition* VfindMessage (int messageID) const;
    const VGenericValueTable* VfindValueTable (int tableID) const;
    const VGenericStringToValueTable* VfindStringTable (int tableID) const;

    /** Start bytes from a text of hex bytes ("0x" prefixes allowed); empty text: none. */
    void VsetStartBytes (const juce::String& text);
    /** Accepts a non-empty text of hex digits and blanks ("0x" prefixes allowed). */
    static bool VvalidateHexByteText (const juce::String& text, juce::String& message);

    /** Fills the identifier's key attributes from the key parameter definitions and
        its device attributes from the device parameter definitions. The key is not
        computed here. Nothing for null. */
    void VinitializeDSPKeyAttributes (VDSPGenericParameterID* parameter) const;
    /** Fills a device attribute list from the device parameter definitions. */
    void VinitializeDeviceKeyAttributes (VDeviceGenericParameterID* attributes) const;

    //==============================================================================
    int VgetTransport() const noexcept { return transport; }
    void VsetTransport (int newTransport) noexcept { transport = newTransport; }
    int VgetRemotePort() const noexcept { return remotePort; }
    void VsetRemotePort (int port) noexcept { remotePort = port; }
    int VgetLocalUDPPort() const noexcept { return localUDPPort; }
    void VsetLocalUDPPort (int port) noexcept { localUDPPort = port; }
    bool VisTCPKeepConnection() const noexcept { return tcpKeep; }
    void VsetTCPKeepConnection (bool keep) noexcept { tcpKeep = keep; }
    bool VneedsUDPServer() const noexcept { return needUDPServer; }
    void VsetNeedUDPServer (bool need) noexcept { needUDPServer = need; }
    int VgetUDPServerPort() const noexcept { return udpServerPort; }
    void VsetUDPServerPort (int port) noexcept { udpServerPort = port; }
    int VgetFrameType() const noexcept { return frameType; }
    void VsetFrameType (int type) noexcept { frameType = type; }
    const juce::MemoryBlock& VgetStartBytes() const noexcept { return startBytes; }
    const juce::MemoryBlock& VgetStopBytes() const noexcept { return stopBytes; }
    void VsetStopBytes (const juce::MemoryBlock& bytes) { VUtility::VcopyMemoryBlock (stopBytes, bytes); }
    int VgetFixedLength() const noexcept { return fixedLength; }
    int VgetLengthSize() const noexcept { return lengthSize; }
    int VgetLengthStart() const noexcept { return lengthStart; }
    bool VisSpecialHandling() const noexcept { return specialHandling; }

    const juce::OwnedArray<VDeviceParameterDefinition>& VgetKeyParameters() const noexcept { return keyParameters; }
    const juce::OwnedArray<VDeviceParameterDefinition>& VgetDeviceParameters() const noexcept { return deviceParameters; }
    const std::map<int, std::unique_ptr<VGenericMessageDefinition>>& VgetMessages() const noexcept { return messages; }
    const juce::Array<VGenericMessageDefinition*>& VgetProcessMessages() const noexcept { return processMessages; }
    const juce::OwnedArray<VGenericOutMessage>& VgetTCPStartMessages() const noexcept { return tcpStartMessages; }
    const juce::OwnedArray<VGenericOutMessage>& VgetTCPPeriodicMessages() const noexcept { return tcpPeriodicMessages; }
    const juce::OwnedArray<VGenericOutMessage>& VgetUDPPeriodicMessages() const noexcept { return udpPeriodicMessages; }
    const std::map<int, std::unique_ptr<VGenericValueTable>>& VgetValueTables() const noexcept { return valueTables; }
    const std::map<int, std::unique_ptr<VGenericStringToValueTable>>& VgetStringTables() const noexcept { return stringTables; }

private:
    int transport = V_TRANSPORT_TCP;
    int remotePort = 0;
    int localUDPPort = 0;
    bool tcpKeep = true;
    bool needUDPServer = false;
    int udpServerPort = 0;
    int frameType = V_USE_IP_FRAME;
    juce::MemoryBlock startBytes;
    juce::MemoryBlock stopBytes;
    int fixedLength = 0;
    int lengthSize = 0;
    int lengthStart = -1;
    juce::OwnedArray<VDeviceParameterDefinition> keyParameters;
    juce::OwnedArray<VDeviceParameterDefinition> deviceParameters;
    std::map<int, std::unique_ptr<VGenericMessageDefinition>> messages;
    juce::Array<VGenericMessageDefinition*> processMessages;
    juce::OwnedArray<VGenericOutMessage> tcpStartMessages;
    juce::OwnedArray<VGenericOutMessage> tcpPeriodicMessages;
    juce::OwnedArray<VGenericOutMessage> udpPeriodicMessages;
    std::map<int, std::unique_ptr<VGenericValueTable>> valueTables;
    std::map<int, std::unique_ptr<VGenericStringToValueTable>> stringTables;
    bool specialHandling = false;

    bool vreadByteList (const juce::XmlElement& element, const char* name, juce::MemoryBlock& target);
    void vlinkStringTables (VGenericMessageDefinition& message) const;
    void vloadOutMessages (const juce::XmlElement& element, const char* tag, juce::OwnedArray<VGenericOutMessage>& list);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGenericProtocolDescription)
};
