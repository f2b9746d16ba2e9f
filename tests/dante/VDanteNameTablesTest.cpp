/*
 * Checks the lookups that turn a channel index or a numeric code into display text, including the
 * text they fall back to for values without an entry.
 */
#include "dante/VDanteNameTables.h"

#include <gtest/gtest.h>

#include <string>

TEST (VDanteNameTablesTest, DefaultLabelsHaveAtLeastTwoDigits)
{
    // The index counts from 0 and the label from 1, so 8 gives "09" and 99 gives "100". The
    // indexes -1 and 128 fall just outside 0 to 127 and must give an empty string, since
    // EXPECT_STREQ treats a null pointer as different from "".
    const struct { int index; const char* label; } cases[] = {
        { 0, "01" }, { 8, "09" }, { 9, "10" }, { 59, "60" }, { 98, "99" }, { 99, "100" }, { 127, "128" },
        { -1, "" }, { 128, "" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ (VDanteNameTables::VgetDefaultChannelLabel (c.index), c.label) << c.index;
}

TEST (VDanteNameTablesTest, StatusChannelAndMessageNames)
{
    EXPECT_STREQ (VgetRxStatusName (0), "RX STATUS NONE");
    EXPECT_STREQ (VgetRxStatusName (259), "RX STATUS INVALID REPLY");
    EXPECT_STREQ (VgetRxStatusName (272), "RX STATUS NO CHANNEL");
    EXPECT_STREQ (VgetRxStatusName (3), "Unknow RX Status");

    EXPECT_STREQ (VgetConMonChannelName (0), "Control Channel");
    EXPECT_STREQ (VgetConMonChannelName (6), "Keepalive Channel");
    EXPECT_STREQ (VgetConMonChannelName (7), "Unknown Channel");

    EXPECT_STREQ (VgetConMonMessageTypeName (0x10), "TOPOLOGY_CHANGE");
    EXPECT_STREQ (VgetConMonMessageTypeName (0x63), "IDENTIFY_QUERY");
    EXPECT_STREQ (VgetConMonMessageTypeName (0x1004), "HAREMOTE_STATS_STATUS");
    EXPECT_STREQ (VgetConMonMessageTypeName (0x12), "Unknown Message Type");
    EXPECT_STREQ (VgetConMonMessageTypeName (0x1003), "Unknown Message Type");
}
