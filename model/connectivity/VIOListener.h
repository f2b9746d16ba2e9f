#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VLink;

/**
    What the views of an IO point hear of the links created at or deleted from the
    point, and of the information text its owner gives it. Called on the message thread; a listener may remove itself during a call.
*/
class VIOListener
{
public:
    virtual ~VIOListener() = default;

    virtual void VIONewInputAndOutputSourceLinkCreatedHandler (VLink* link, uint16_t sourceID, int32_t sourceIndex,
                                                               uint16_t destinationID, int32_t destinationIndex) = 0;
    virtual void VIONewOutputSourceLinkCreatedHandler (VLink* link, uint16_t sourceID, int32_t sourceIndex,
                                                       uint16_t destinationID, int32_t destinationIndex) = 0;
    virtual void VIOInputAndOutputSourceLinkDeletedHandler (VLink* link) = 0;
    virtual void VIOOutputSourceLinkDeletedHandler (VLink* link) = 0;
    /** The point's information text (what the point's view shows beside it, such
        as a Dante receive channel's subscription) is cleared. Empty here. */
    virtual void VIOInformationClearedHandler() {}
    /** The point's information text becomes `text`. Empty here. */
    virtual void VIOInformationTextHandler (const juce::String& text) { juce::ignoreUnused (text); }
};
