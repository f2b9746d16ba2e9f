/*
 * Turns numeric Dante codes and channel indexes into fixed display text. The three code lookups
 * share one linear search over constant tables, and each passes its own fallback text for values
 * its table lacks. Default channel labels come from a separate table that is formatted on first
 * use. Every pointer handed out refers to a string literal or to static storage, so callers never
 * free it and may keep it.
 */
#include "dante/VDanteNameTables.h"

#include <array>
#include <cstdio>

namespace
{
    struct VDanteNameEntry
    {
        uint16_t value;
        const char* name;
    };

    // Built once: "01" .. "09", "10" .. "128".
    const std::array<std::array<char, 4>, VDanteNameTables::labelCount>& danteDefaultLabels()
    {
        // Initialisation of a function-local static runs once even when several threads make the
        // first call together, so the table needs no lock; it is const afterwards.
        static const auto labels = []
        {
            // Four chars hold the longest label, "128", and its terminating zero.
            std::array<std::array<char, 4>, VDanteNameTables::labelCount> table {};
            for (int i = 0; i < VDanteNameTables::labelCount; ++i)
                std::snprintf (table[(size_t) i].data(), table[(size_t) i].size(), "%02d", i + 1);
            return table;
        }();
        // Returned by reference because callers hand out pointers into the table; a copy would
        // leave them dangling.
        return labels;
    }

    // N is deduced from the table, so rows can be added without updating a count. The first
    // matching row wins, which makes a later row with the same value unreachable.
    template <size_t N>
    const char* danteNameLookup (const VDanteNameEntry (&table)[N], uint16_t value, const char* unknown)
    {
        for (const auto& entry : table)
            if (entry.value == value)
                return entry.name;
        return unknown;
    }

    // Values have gaps, so they are searched for and not used as indexes: 17 gives "RX STATUS
    // UNICAST", while 3 matches no row and gives the fallback. Values such as 257 need the full 16
    // bits; cut to 8 bits it would read as 1.
    const VDanteNameEntry danteRxStatusNames[] =
    {
        { 0,   "RX STATUS NONE" },
        { 1,   "RX STATUS PREPARING" },
        { 2,   "RX STATUS RESOLVED" },
        { 16,  "RX STATUS UNRESOLVED" },
        { 17,  "RX STATUS UNICAST" },
        { 18,  "RX STATUS MULTICAST" },
        { 257, "RX STATUS ERROR" },
        { 258, "RX STATUS NO CONNECTION" },
        { 259, "RX STATUS INVALID REPLY" },
        { 272, "RX STATUS NO CHANNEL" },
    };

    const VDanteNameEntry danteChannelTypeNames[] =
    {
        { 0, "Control Channel" },
        { 1, "Metering Channel" },
        { 2, "Status Channel" },
        { 3, "Broadcast Channel" },
        { 4, "Local Channel" },
        { 5, "Serial Channel" },
        { 6, "Keepalive Channel" },
    };

    // Row order does not affect the result. An unlisted value between two rows, such as 0x12, gets
    // the fallback text.
    const VDanteNameEntry danteMessageTypeNames[] =
    {
        { 0x10, "TOPOLOGY_CHANGE" },          { 0x11, "INTERFACE_STATUS" },
        { 0x13, "INTERFACE_QUERY" },          { 0x14, "SWITCH_VLAN_STATUS" },
        { 0x20, "CLOCKING_STATUS" },          { 0x21, "CLOCKING_CONTROL" },
        { 0x22, "MASTER_STATUS" },            { 0x23, "MASTER_QUERY" },
        { 0x24, "UNICAST_CLOCKING_STATUS" },  { 0x25, "UNICAST_CLOCKING_QUERY" },
        { 0x26, "NAME_ID_STATUS" },           { 0x27, "NAME_ID_CONTROL" },
        { 0x28, "PTP_LOGGING_STATUS" },       { 0x40, "IFSTATS_STATUS" },
        { 0x41, "IFSTATS_QUERY" },            { 0x50, "IGMP_VERS_STATUS" },
        { 0x51, "IGMP_VERS_CONTROL" },        { 0x60, "VERSIONS_STATUS" },
        { 0x61, "VERSIONS_QUERY" },           { 0x62, "IDENTIFY_STATUS" },
        { 0x63, "IDENTIFY_QUERY" },           { 0x70, "UPGRADE_STATUS" },
        { 0x73, "CONFIG_STATUS" },            { 0x78, "CLEAR_CONFIG_STATUS" },
        { 0x80, "SRATE_STATUS" },             { 0x82, "ENC_STATUS" },
        { 0x84, "SRATE_PULLUP_STATUS" },      { 0x86, "AUDIO_INTERFACE_STATUS" },
        { 0x90, "SYS_RESET" },                { 0x92, "SYS_RESET_STATUS" },
        { 0xA0, "EDK_BOARD_STATUS" },         { 0xA1, "EDK_BOARD_CONTROL" },
        { 0xB0, "ACCESS_STATUS" },            { 0xB1, "ACCESS_CONTROL" },
        { 0xC0, "MANF_VERSIONS_STATUS" },     { 0xC1, "MANF_VERSIONS_QUERY" },
        { 0xD0, "LED_STATUS" },               { 0xD1, "LED_QUERY" },
        { 0xE0, "METERING_STATUS" },          { 0xF0, "SERIAL_PORT_STATUS" },
        { 0xF1, "SERIAL_PORT_CONTROL" },      { 0x100, "ROUTING_READY" },
        { 0x101, "TX_CHANNEL_CHANGE" },       { 0x102, "RX_CHANNEL_CHANGE" },
        { 0x103, "TX_LABEL_CHANGE" },         { 0x104, "TX_FLOW_CHANGE" },
        { 0x105, "RX_FLOW_CHANGE" },          { 0x106, "PROPERTY_CHANGE" },
        { 0x108, "RX_FLOW_ERROR_CHANGE" },    { 0x10F, "ROUTING_READY_QUERY" },
        { 0x110, "RX_CHANNEL_RX_ERROR" },     { 0x112, "RX_ERROR_THRES_STATUS" },
        { 0x113, "RX_ERROR_THRES_CONTROL" },  { 0x120, "ROUTING_DEVICE_CHANGE" },
        { 0x130, "DANTE_READY" },             { 0x131, "DANTE_READY_QUERY" },
        { 0x1000, "HAREMOTE_STATUS" },        { 0x1004, "HAREMOTE_STATS_STATUS" },
    };
}

const char* VDanteNameTables::VgetDefaultChannelLabel (int channelIndex)
{
    // Tested before the cast to size_t, which would turn a negative index into a huge one. Index 0
    // gives "01" and 127 gives "128"; -1 and 128 give an empty string, not null.
    if (channelIndex < 0 || channelIndex >= labelCount)
        return "";
    return danteDefaultLabels()[(size_t) channelIndex].data();
}

const char* VgetRxStatusName (uint16_t status)
{
    return danteNameLookup (danteRxStatusNames, status, "Unknow RX Status");
}

const char* VgetConMonChannelName (uint16_t type)
{
    return danteNameLookup (danteChannelTypeNames, type, "Unknown Channel");
}

const char* VgetConMonMessageTypeName (uint16_t type)
{
    return danteNameLookup (danteMessageTypeNames, type, "Unknown Message Type");
}
