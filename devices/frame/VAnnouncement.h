#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    One announcement of a device as its family hands it to its proxy manager: a
    heartbeat, a datagram that carries the device's whole record, the answer to an
    information request, or a request about to be made. Plain values: the sender
    travels with the record, never beside it.
*/
struct VAnnouncement
{
    enum class Kind
    {
        heartbeat,  ///< a heartbeat: booked, and what it wants decided
        record,     ///< a datagram carrying the device's whole record
        answer,     ///< the device answered an information request from `sender` (the connection's peer)
        request,    ///< an information request about to go to `carried.ipAddress`
        open,       ///< the device's connections are about to be opened at `sender`, where it answered
        unanswered  ///< an information request to `sender` got no answer of the device (`answeredBy`: another ID's)
    };

    /** What the datagram carried: the network settings it names. */
    struct Carried
    {
        juce::String model, ipAddress, gateway, subnetMask;
        bool dhcp = false;
        /** The control port a heartbeat names (0: none named). */
        int controlPort = 0;
    };

    Kind kind = Kind::heartbeat;
    uint64_t deviceID = 0;
    /** The IPv4 address (first octet in the high byte) the datagram came from, or the
        peer that answered; 0 when unknown. */
    uint32_t sender = 0;
    /** The manager's clock in milliseconds; its manager sets it. */
    int64_t now = 0;
    Carried carried;
    /** What the family knows of the ID's live connection: the address and port it is
        held at and the time its keepalive was last answered (0: none known), with the
        time these were read and the keepalive's period, both on the clock of
        `keepAliveAnsweredAt` (the connection's, which need not be the manager's). */
    /** An unanswered request: the ID that answered in the device's place (0: none). */
    uint64_t answeredBy = 0;
    /** An answer: the serial number it carried (empty: none read). */
    juce::String serial;
    uint32_t heldAt = 0;
    int heldPort = 0;
    int64_t keepAliveAnsweredAt = 0;
    int64_t heldReadAt = 0;
    int keepAlivePeriodMs = 0;
};

/**
    What the frame decided for one announcement. Listeners of one announcement are
    combined: any `skip` skips it, any want is wanted.
*/
struct VAnnouncementVerdict
{
    /** Nothing more is done with it: a duplicate heartbeat, a record refused a place,
        an answer not taken, a request not to be made. */
    bool skip = false;
    /** A proxy known only from the datagram is made (or, for a record, the known one
        updated) from what it carried. */
    bool makeHeardOnly = false;
    /** The device is asked for its information. */
    bool askInformation = false;
    /** The device is asked at this address now, whatever the announcement named and
        whether or not a connection is held there (its anchor, which brings it back),
        also when the announcement is skipped; 0: as the announcement names. */
    uint32_t askAt = 0;
    /** Asked at `askAt` (the device's anchor, about another address), the device is
        asked over its connection held there too, at once: a keep-alive on it. */
    bool askHeld = false;
    /** An answer refused for want of a place (the family's total, an address's
        share): the device is asked again only after a back-off. */
    bool refusedPlace = false;
    /** An answer taken from the anchor of a device confirmed in an earlier run: a
        site's own unit, whose connections open ahead of any other's. */
    bool unitAtAnchor = false;
    /** An answer refused because its address is in conflict with the ID's anchor: the
        address did answer (it is not asked while the conflict stands, and is not
        backed off for it, so that the user's choice of it is asked at once). */
    bool conflict = false;
    /** The device's rank among its family's confirmed devices (the one confirmed first
        the lowest; 0: not confirmed): its back-offs at an address are its own. */
    uint64_t rank = 0;
    /** A heartbeat of a confirmed device whose proxy went offline (it was silent for its
        offline time): it starts with no back-off at the address it names. */
    bool afterSilence = false;

    void Vcombine (const VAnnouncementVerdict& other) noexcept
    {
        skip = skip || other.skip;
        makeHeardOnly = makeHeardOnly || other.makeHeardOnly;
        askInformation = askInformation || other.askInformation;
        if (askAt == 0)
            askAt = other.askAt;
        askHeld = askHeld || other.askHeld;
        refusedPlace = refusedPlace || other.refusedPlace;
        unitAtAnchor = unitAtAnchor || other.unitAtAnchor;
        conflict = conflict || other.conflict;
        if (rank == 0)
            rank = other.rank;
        afterSilence = afterSilence || other.afterSilence;
    }
};
