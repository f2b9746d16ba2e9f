/*
 * Holds everything that defines one protocol and loads, writes, copies and clears it: connection
 * and framing settings, parameter definitions, lookup tables, messages and the lists of messages
 * to send. The maps own the tables and messages, while message fields, the process list and the
 * send lists are given plain pointers to them. Loading and copying therefore create the owned
 * objects first and link by ID afterwards: string tables, then messages, then the lists that refer
 * to messages. Clearing goes the opposite way.
 */
#include "protocols/VGenericProtocolDescription.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/params/VDeviceGenericParameterID.h"
#include "protocols/VDSPGenericParameterID.h"
#include "model/definitions/VProtocolValueText.h"
#include "protocols/VProtocolXml.h"

namespace
{
const juce::String logPrefix ("VGenericProtocolDescription->VloadXML: ");

/** Replaces every "0x" (any case) by a blank. */
juce::String withoutHexPrefixes (const juce::String& text)
{
    // A blank rather than nothing keeps neighbours apart: "0xFF0xFE" becomes " FF FE", two bytes
    // instead of one long number.
    return text.replace ("0x", " ", true);
}
} // namespace

//==============================================================================
bool VGenericProtocolDescription::vreadByteList (const juce::XmlElement& element, const char* name, juce::MemoryBlock& target)
{
    // Emptied first, so an ignored or refused list leaves no earlier bytes behind.
    target.reset();
    const auto text = element.getStringAttribute (name);
    // An overlong text is ignored without stopping the load. Ten two-digit bytes with single
    // blanks take 29 characters and pass; eleven take 32 and give an empty list.
    if (text.isEmpty() || text.length() > 30)
        return true;

    juce::MemoryBlock bytes;
    juce::StringArray pieces;
    pieces.addTokens (text, " ", {});
    pieces.removeEmptyStrings();
    for (const auto& piece : pieces)
    {
        uint64_t value = 0;
        // Characters that are not hex digits are skipped, so "0x1F" gives 31. A piece with no hex
        // digit at all still adds a zero byte.
        for (auto p = piece.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue (*p);
            // The cap keeps an overlong number large. Without it, a 1 followed by sixteen zeros
            // would be shifted out of the 64 bits, end as 0 and pass the test below.
            if (digit >= 0)
                value = juce::jmin ((uint64_t) 0xFFFFFFFFu, (value << 4) | (uint64_t) digit);
        }
        if (value > 0xFF)
        {
            // The rest of the element is not read; say so instead of ending silently.
            VUtility::VlogMessageString (1, logPrefix + "Invalid byte value in " + name + " :" + piece
                                                + ". Protocol loading stopped!");
            return false;
        }
        const auto byte = (uint8_t) value;
        bytes.append (&byte, 1);
    }
    // Filled only after every piece has passed, so the target never holds part of a list.
    VUtility::VcopyMemoryBlock (target, bytes);
    return true;
}

void VGenericProtocolDescription::vlinkStringTables (VGenericMessageDefinition& message) const
{
    for (auto* field : message.VgetFields())
    {
        const int tableID = field->VgetStringLookupTableID();
        // A negative ID means that the field uses no table. An ID that is not held also sets null,
        // which replaces whatever link the field had.
        field->VsetStringTable (tableID >= 0 ? VfindStringTable (tableID) : nullptr);
    }
}

void VGenericProtocolDescription::vloadOutMessages (const juce::XmlElement& element, const char* tag,
                                                    juce::OwnedArray<VGenericOutMessage>& list)
{
    for (auto* group : element.getChildIterator())
    {
        if (! VProtocolXml::VhasTag (*group, tag))
            continue;
        // Each child element of a matching group becomes an entry, whatever its own tag is.
        for (auto* child : group->getChildIterator())
        {
            auto* entry = list.add (new VGenericOutMessage());
            entry->VloadXML (*child);
            // An entry with an unknown message ID stays in the list and is given a null message.
            entry->VsetMessage (VfindMessage (entry->VgetMessageID()));
        }
    }
}

// Nothing is emptied here: loading into a filled description adds to its lists, and IDs already
// present are treated as duplicates. Call VclearDescription first when reusing an object.
void VGenericProtocolDescription::VloadXML (const juce::XmlElement& element)
{
    using namespace VProtocolXml;

    remotePort = VgetInt (element, "REMOTE_PORT", 0);
    localUDPPort = VgetInt (element, "LOCAL_UDP_PORT", 0);
    udpServerPort = VgetInt (element, "UDP_SERVER_PORT", 0);
    transport = VgetInt (element, "TRANSPORT", 0);
    needUDPServer = VgetFlag (element, "NEED_UDP_SERVER");
    tcpKeep = VgetFlag (element, "TCP_KEEP");
    frameType = VgetInt (element, "FRAME_TYPE", 0);
    specialHandling = VgetFlag (element, "VP_SPECIAL_HANDLE");

    // A refused byte list ends the load with the settings above in place but no parameters, tables
    // or messages. The method returns nothing, so the caller is not told.
    if (! vreadByteList (element, "START_BYTES", startBytes))
        return;
    if (! vreadByteList (element, "STOP_BYTES", stopBytes))
        return;

    fixedLength = VgetInt (element, "FIXED_LENGTH", 0);
    lengthSize = VgetInt (element, "LENGTH_SIZE", 0);
    lengthStart = VgetInt (element, "LENGTH_START", 0);

    auto loadParameters = [&element] (const char* tag, juce::OwnedArray<VDeviceParameterDefinition>& list)
    {
        for (auto* child : element.getChildIterator())
        {
            if (! VhasTag (*child, tag))
                continue;
            auto definition = std::make_unique<VDeviceParameterDefinition>();
            // A negative result drops the definition. The order of the elements matters, because
            // the key attributes are later created in the order of this list.
            if (definition->VloadXML (*child) >= 0)
                list.add (definition.release());
        }
    };
    loadParameters ("KEY_PARAM_ID", keyParameters);
    loadParameters ("DEVICE_PARAM_ID", deviceParameters);

    for (auto* child : element.getChildIterator())
    {
        if (! VhasTag (*child, "VALUE_TABLE"))
            continue;
        auto table = std::make_unique<VGenericValueTable>();
        table->VloadXML (*child);
        const int tableID = table->VgetTableID();
        // The first table with an ID is kept; a later one, or one with a negative ID, is dropped
        // after this log entry.
        if (tableID < 0 || valueTables.count (tableID) != 0)
            VUtility::VlogMessageString (1, logPrefix + "Duplicate value lookup table ID :" + juce::String (tableID));
        else
            valueTables[tableID] = std::move (table);
    }

    // The string tables have to be complete before the messages load, because each message's
    // fields are linked to them right after it is read.
    for (auto* child : element.getChildIterator())
    {
        if (! VhasTag (*child, "STRING_TO_INT_TABLE"))
            continue;
        auto table = std::make_unique<VGenericStringToValueTable>();
        table->VloadXML (*child);
        const int tableID = table->VgetTableID();
        if (tableID < 0 || stringTables.count (tableID) != 0)
            VUtility::VlogMessageString (1, logPrefix + "Duplicate string lookup table ID :" + juce::String (tableID));
        else
            stringTables[tableID] = std::move (table);
    }

    for (auto* child : element.getChildIterator())
    {
        if (! VhasTag (*child, "MSG"))
            continue;
        auto message = std::make_unique<VGenericMessageDefinition>();
        const int messageID = message->VloadXML (*child);
        // 0 is refused along with negative numbers because a message ID of 0 stands for no
        // message, as in VgetValueTableForMessages and VmayRead.
        if (messageID <= 0 || messages.count (messageID) != 0)
        {
            VUtility::VlogMessageString (1, logPrefix + "Duplicate message ID :" + juce::String (messageID));
            continue;
        }
        vlinkStringTables (*message);
        messages[messageID] = std::move (message);
    }

    // Needs the finished message map, and IDs it does not contain are left out.
    const auto processList = element.getStringAttribute ("PROCESS_MESSAGE_ID_LIST");
    if (processList.isNotEmpty())
    {
        juce::StringArray pieces;
        pieces.addTokens (processList, " \t\r\n", {});
        pieces.removeEmptyStrings();
        for (const auto& piece : pieces)
            if (auto* message = VfindMessage (VProtocolValueText::VparseInt32 (piece)))
                processMessages.add (message);
    }

    // These come last because each entry looks up its message in the map.
    vloadOutMessages (element, "TCP_START_MESSAGE", tcpStartMessages);
    vloadOutMessages (element, "TCP_PERIODIC_MESSAGE", tcpPeriodicMessages);
    vloadOutMessages (element, "UDP_PERIODIC_MESSAGE", udpPeriodicMessages);
}

//==============================================================================
bool VGenericProtocolDescription::VwriteXML (juce::OutputStream& stream) const
{
    using namespace VProtocolXml;

    // The list is rebuilt from the messages' own incoming flags, not from processMessages, so a
    // changed flag takes effect in the file without touching that list.
    juce::StringArray incoming;
    for (const auto& [messageID, message] : messages)
        if (message->VisIncoming())
            incoming.add (juce::String (messageID));

    // Any transport other than TCP is written as UDP. For TCP the two UDP ports are left out, and
    // the flag belonging to the other transport is passed as false.
    const bool udp = transport != V_TRANSPORT_TCP;
    // Byte lists are written only for frame types that use them: stop bytes for both types named
    // here, start bytes for V_START_STOP_BYTE alone. The ">" comes last, since child elements
    // follow.
    if (! (VwriteInt (stream, "REMOTE_PORT", remotePort)
           && VwriteInt (stream, "TRANSPORT", transport)
           && (! udp || VwriteInt (stream, "LOCAL_UDP_PORT", localUDPPort))
           && (! udp || VwriteInt (stream, "UDP_SERVER_PORT", udpServerPort))
           && VwriteFlag (stream, "NEED_UDP_SERVER", udp && needUDPServer)
           && VwriteFlag (stream, "TCP_KEEP", ! udp && tcpKeep)
           && VwriteInt (stream, "FRAME_TYPE", frameType)
           && (frameType != V_START_STOP_BYTE
               || VwriteAttribute (stream, "START_BYTES", VgetHexByteListText (startBytes)))
           && ((frameType != V_START_STOP_BYTE && frameType != V_STOP_BYTE_ONLY)
               || VwriteAttribute (stream, "STOP_BYTES", VgetHexByteListText (stopBytes)))
           && (incoming.isEmpty() || VwriteAttribute (stream, "PROCESS_MESSAGE_ID_LIST", incoming.joinIntoString (" ")))
           && VwriteFlag (stream, "VP_SPECIAL_HANDLE", specialHandling)
           && VUtility::VwriteToStream (stream, ">")))
        return false;

    // An empty list writes no group and counts as success.
    auto writeOutMessages = [&stream] (const char* tag, const juce::OwnedArray<VGenericOutMessage>& list)
    {
        if (list.isEmpty())
            return true;
        if (! VUtility::VwriteToStream (stream, "\n<" + juce::String (tag) + ">"))
            return false;
        for (auto* entry : list)
            if (! entry->VwriteXML (stream))
                return false;
        return VUtility::VwriteToStream (stream, "\n</" + juce::String (tag) + ">");
    };
    if (! (writeOutMessages ("TCP_START_MESSAGE", tcpStartMessages)
           && writeOutMessages ("TCP_PERIODIC_MESSAGE", tcpPeriodicMessages)
           && writeOutMessages ("UDP_PERIODIC_MESSAGE", udpPeriodicMessages)))
        return false;

    // The loader makes a separate pass for each tag, so the order of the groups is free, but the
    // order within a parameter group must be kept because it becomes the order of the key
    // attributes.
    for (auto* definition : keyParameters)
        if (! definition->VwriteXML (stream, "KEY_PARAM_ID"))
            return false;
    for (auto* definition : deviceParameters)
        if (! definition->VwriteXML (stream, "DEVICE_PARAM_ID"))
            return false;
    for (const auto& entry : valueTables)
        if (! entry.second->VwriteXML (stream))
            return false;
    for (const auto& entry : stringTables)
        if (! entry.second->VwriteXML (stream))
            return false;
    for (const auto& entry : messages)
        if (! entry.second->VwriteXML (stream))
            return false;
    return true;
}

void VGenericProtocolDescription::VcopyFrom (const VGenericProtocolDescription& other)
{
    // Without this test, copying onto itself would clear the source before reading it.
    if (&other == this)
        return;

    VclearDescription();
    transport = other.transport;
    remotePort = other.remotePort;
    localUDPPort = other.localUDPPort;
    tcpKeep = other.tcpKeep;
    needUDPServer = other.needUDPServer;
    udpServerPort = other.udpServerPort;
    frameType = other.frameType;
    VUtility::VcopyMemoryBlock (startBytes, other.startBytes);
    VUtility::VcopyMemoryBlock (stopBytes, other.stopBytes);
    fixedLength = other.fixedLength;
    lengthSize = other.lengthSize;
    lengthStart = other.lengthStart;
    specialHandling = other.specialHandling;

    for (auto* definition : other.keyParameters)
        definition->VcopyTo (keyParameters.add (new VDeviceParameterDefinition()));
    for (auto* definition : other.deviceParameters)
        definition->VcopyTo (deviceParameters.add (new VDeviceParameterDefinition()));
    for (const auto& [tableID, table] : other.valueTables)
        valueTables[tableID] = std::make_unique<VGenericValueTable> (*table);
    // The string tables are copied before the messages so that the links made below find them.
    for (const auto& [tableID, table] : other.stringTables)
        stringTables[tableID] = std::make_unique<VGenericStringToValueTable> (*table);
    for (const auto& [messageID, message] : other.messages)
    {
        auto copy = std::make_unique<VGenericMessageDefinition>();
        message->VcopyTo (copy.get());
        // The copied fields must use this object's tables; a link into the other description would
        // dangle once that one is cleared or destroyed.
        vlinkStringTables (*copy);
        messages[messageID] = std::move (copy);
    }
    // The other list points at the other description's messages, so each is looked up again by ID
    // among the copies.
    for (auto* message : other.processMessages)
        if (auto* own = VfindMessage (message->VgetMessageID()))
            processMessages.add (own);

    auto copyOutMessages = [this] (const juce::OwnedArray<VGenericOutMessage>& from, juce::OwnedArray<VGenericOutMessage>& to)
    {
        for (auto* entry : from)
        {
            auto* copy = to.add (new VGenericOutMessage (*entry));
            // Replaces any message pointer the copied entry brought along with the one owned here.
            copy->VsetMessage (VfindMessage (copy->VgetMessageID()));
        }
    };
    copyOutMessages (other.tcpStartMessages, tcpStartMessages);
    copyOutMessages (other.tcpPeriodicMessages, tcpPeriodicMessages);
    copyOutMessages (other.udpPeriodicMessages, udpPeriodicMessages);
}

void VGenericProtocolDescription::VclearDescription()
{
    // What refers to messages goes before the messages, and the messages go before the string
    // tables their fields refer to. Ports, frame settings and byte lists keep their values;
    // VcopyFrom overwrites them right after this call.
    processMessages.clear();
    tcpStartMessages.clear();
    tcpPeriodicMessages.clear();
    udpPeriodicMessages.clear();
    for (auto& entry : messages)
        entry.second->VclearMessage();
    messages.clear();
    valueTables.clear();
    stringTables.clear();
    keyParameters.clear();
    deviceParameters.clear();
}

//==============================================================================
VGenericMessageDefinition* VGenericProtocolDescription::VfindMessage (int messageID) const
{
    // The map keeps ownership, so a returned pointer is valid only until the description is
    // cleared or copied over.
    const auto found = messages.find (messageID);
    return found != messages.end() ? found->second.get() : nullptr;
}

const VGenericValueTable* VGenericProtocolDescription::VfindValueTable (int tableID) const
{
    const auto found = valueTables.find (tableID);
    return found != valueTables.end() ? found->second.get() : nullptr;
}

const VGenericStringToValueTable* VGenericProtocolDescription::VfindStringTable (int tableID) const
{
    const auto found = stringTables.find (tableID);
    return found != stringTables.end() ? found->second.get() : nullptr;
}

void VGenericProtocolDescription::VsetStartBytes (const juce::String& text)
{
    startBytes.reset();
    if (text.isEmpty())
        return;

    juce::StringArray pieces;
    // "0x02 0x10" turns into " 02  10"; removing the empty pieces leaves 02 and 10.
    pieces.addTokens (withoutHexPrefixes (text), " \t\r\n", {});
    pieces.removeEmptyStrings();
    // Exactly one byte is taken from each piece, so the bytes have to be separated by white space
    // or a 0x prefix.
    for (const auto& piece : pieces)
        startBytes.append (VProtocolValueText::VparseHexTokens (piece).getData(), 1);
}

bool VGenericProtocolDescription::VvalidateHexByteText (const juce::String& text, juce::String& message)
{
    const auto cleaned = withoutHexPrefixes (text);
    // Only the characters are checked, not how many digits form a byte. Empty text is refused, and
    // so are tabs, although VsetStartBytes would split at them. The message is set only on
    // failure.
    if (cleaned.isNotEmpty() && cleaned.containsOnly ("0123456789abcdefABCDEF "))
        return true;
    message = "Value contains non hex data. Proper format shoudl be space separated Hex value \"FF FF FF\"";
    return false;
}

void VGenericProtocolDescription::VinitializeDSPKeyAttributes (VDSPGenericParameterID* parameter) const
{
    if (parameter == nullptr)
        return;
    // Cleared first, so a repeated call rebuilds the attributes instead of doubling them; values
    // set earlier are lost.
    parameter->VclearKeyAttributes();
    for (auto* definition : keyParameters)
        definition->VappendKeyAttribute (parameter->VgetKeyAttributes());
    // The device attributes belong to the same parameter and are rebuilt with it, so one call
    // prepares both sets.
    VinitializeDeviceKeyAttributes (&parameter->VgetDeviceKeyAttributes());
}

void VGenericProtocolDescription::VinitializeDeviceKeyAttributes (VDeviceGenericParameterID* attributes) const
{
    if (attributes == nullptr)
        return;
    attributes->VclearKeyAttributes();
    for (auto* definition : deviceParameters)
        definition->VappendKeyAttribute (*attributes);
}
