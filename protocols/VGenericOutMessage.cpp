/*
 * Reads and writes the message ID and timing of a message sent without a request, using -1 for a
 * value that is not set. The link to the message itself is not stored, so it must be set again
 * after loading.
 */
#include "protocols/VGenericOutMessage.h"

#include "core/VXmlEnvelope.h"
#include "protocols/VProtocolXml.h"

bool VGenericOutMessage::VloadXML (const juce::XmlElement& element)
{
    messageID = VProtocolXml::VgetInt (element, "MESSAGE_ID", -1);
    periodicTime = VProtocolXml::VgetInt (element, "PERIODIC_TIME", -1);
    sendGap = VProtocolXml::VgetInt (element, "MSG_SEND_GAP", -1);
    startOffset = VProtocolXml::VgetInt (element, "MSG_START_OFFSET", -1);
    return true;
}

bool VGenericOutMessage::VwriteXML (juce::OutputStream& stream) const
{
    // An unset value counts as success, so the chain goes on; VloadXML turns the missing attribute
    // back into -1.
    auto writeSet = [&stream] (const char* name, int value)
    { return value == -1 || VProtocolXml::VwriteInt (stream, name, value); };

    return VUtility::VwriteToStream (stream, "\n<OUT_MESSAGE")
        && writeSet ("MESSAGE_ID", messageID)
        && writeSet ("PERIODIC_TIME", periodicTime)
        && writeSet ("MSG_SEND_GAP", sendGap)
        && writeSet ("MSG_START_OFFSET", startOffset)
        && VUtility::VwriteToStream (stream, "></OUT_MESSAGE>");
}
