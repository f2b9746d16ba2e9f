#pragma once

#include <cstdint>

class VLink;

/**
    What the views of an IO point hear of the links created at or deleted from the
    point. Called on the message thread; a listener may remove itself during a call.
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
    /** Never called by the points; implementations leave it empty. */
    virtual void VIOReservedHandlerA() {}
    /** Never called by the points; implementations leave it empty. */
    virtual void VIOReservedHandlerB() {}
};
