#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    Fixed texts of the Dante layer: the default receive channel labels and the
    names of ConMon receive statuses, channel types and message types. Static data,
    safe from any thread.
*/
namespace VDanteNameTables
{
    /** Number of default receive channel labels (channel indexes 0 to 127). */
    constexpr int labelCount = 128;

    /** The default label of a channel index: "01" for 0 up to "128" for 127. The
        caller keeps the index within 0 to 127; an index outside gives an empty text. */
    const char* VgetDefaultChannelLabel (int channelIndex);
}

/** The name of a ConMon receive status; "Unknow RX Status" for any other value. */
const char* VgetRxStatusName (uint16_t status);

/** The name of a ConMon channel type; "Unknown Channel" for any other value. */
const char* VgetConMonChannelName (uint16_t type);

/** The name of a ConMon message type; "Unknown Message Type" for any other value. */
const char* VgetConMonMessageTypeName (uint16_t type);
