#pragma once

#include <juce_core/juce_core.h>

class VGenericMessageDefinition;

/**
    One message the system sends by itself: on a new TCP connection (start list) or
    periodically, with its timing in milliseconds (-1 = not set). The linked message
    is owned by the same protocol description and set by it after loading.
*/
class VGenericOutMessage
{
public:
    VGenericOutMessage() = default;

    /** Reads the four attributes (each -1 when absent); always true. */
    bool VloadXML (const juce::XmlElement& element);
    /** The `OUT_MESSAGE` element with every attribute that is not -1. */
    bool VwriteXML (juce::OutputStream& stream) const;

    const VGenericMessageDefinition* VgetMessage() const noexcept { return message; }
    void VsetMessage (const VGenericMessageDefinition* linked) noexcept { message = linked; }

    int VgetMessageID() const noexcept { return messageID; }
    void VsetMessageID (int newID) noexcept { messageID = newID; }
    int VgetPeriodicTime() const noexcept { return periodicTime; }
    void VsetPeriodicTime (int ms) noexcept { periodicTime = ms; }
    int VgetStartOffset() const noexcept { return startOffset; }
    void VsetStartOffset (int ms) noexcept { startOffset = ms; }
    int VgetSendGap() const noexcept { return sendGap; }
    void VsetSendGap (int ms) noexcept { sendGap = ms; }

private:
    const VGenericMessageDefinition* message = nullptr;
    int messageID = -1;
    int periodicTime = -1;
    int startOffset = -1;
    int sendGap = -1;

    JUCE_LEAK_DETECTOR (VGenericOutMessage)
};
