/*
 * Checks the parsing of SAP headers and SDP session descriptions, and the object that holds a
 * parsed description together with its text. The first tests cut a packet into header and SDP
 * text; the next ones parse text into a session structure and compare its fields, with tables of
 * texts for the rules on line order and form. A recurring distinction is between input that is
 * refused with an error and input that is dropped while the parse still succeeds, so many cases
 * look at the fields as well as the result. The last test covers creating, copying, comparing and
 * deleting the objects.
 */
#include "dante/library/db/db_sdp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The reference description for several tests. Its lines end in CR LF while most other texts
    // here use a bare LF, so both forms are exercised.
    const std::string dbSdpAes67 =
        "v=0\r\n"
        "o=- 1311738121 1311738121 IN IP4 192.168.1.10\r\n"
        "s=Stage box\r\n"
        "c=IN IP4 239.69.1.1/32\r\n"
        "t=0 0\r\n"
        "m=audio 5004 RTP/AVP 97\r\n"
        "a=rtpmap:97 L24/48000/2\r\n"
        "a=ptime:1\r\n"
        "a=ts-refclk:ptp=IEEE1588-2008:00-1D-C1-FF-FE-12-34-56:0\r\n"
        "a=mediaclk:direct=0\r\n";

    // The session is not cleared here. Tests that pass the same object again therefore also check
    // that nothing of the previous parse remains.
    aud_error dbSdpParse (const std::string& text, db_sdp_session& session)
    {
        return db_sdp_parse (&session, text.data(), text.size());
    }

    // The first byte is passed raw, so a test can set any version and flag bits. The
    // authentication length counts 32-bit words: a value of 2 puts 8 filler bytes between the
    // source and the payload type.
    std::vector<uint8_t> dbSapPacket (uint8_t first, uint16_t hash, uint32_t source, const std::string& payload,
                                      const std::string& sdp, uint8_t auth_words = 0)
    {
        std::vector<uint8_t> p { first, auth_words, (uint8_t) (hash >> 8), (uint8_t) hash,
                                 (uint8_t) (source >> 24), (uint8_t) (source >> 16), (uint8_t) (source >> 8), (uint8_t) source };
        p.insert (p.end(), (size_t) auth_words * 4, 0xAA);
        p.insert (p.end(), payload.begin(), payload.end());
        p.push_back (0);
        p.insert (p.end(), sdp.begin(), sdp.end());
        return p;
    }
}

TEST (DbSap, HeaderGivesHashSourceDeletionAndTheSdpText)
{
    // Run without and with authentication data, as the payload type starts at byte 8 in one case
    // and at byte 16 in the other. The results must be the same.
    for (const uint8_t auth : { 0, 2 })
    {
        const auto packet = dbSapPacket (0x24, 0xBEEF, 0x0A000001, "application/sdp", dbSdpAes67, auth);
        db_sap_header header {};
        const char* sdp = nullptr;
        size_t length = 0;
        ASSERT_EQ (parse_sap_header (packet.data(), packet.size(), &header, &sdp, &length), AUD_SUCCESS);
        EXPECT_TRUE (header.deletion);
        EXPECT_EQ (header.hash, 0xBEEF);
        // The source address stays in network byte order in the header, hence the conversion
        // before comparing.
        EXPECT_EQ (ntohl (header.source), 0x0A000001u);
        EXPECT_EQ (std::string (sdp, length), dbSdpAes67);
    }
}

TEST (DbSap, BadHeadersAreRefusedWithoutReadingPastThePacket)
{
    struct Case { const char* what; std::vector<uint8_t> packet; aud_error expected; };
    // Version 2 shows as 0x40 because the version sits in the top three bits; 0x02 is the
    // encryption bit and 0x01 the compression bit. These three give "not supported", while a
    // packet with nothing after the fixed header gives "no data".
    const std::vector<Case> cases = {
        { "eight bytes", { 0x20, 0, 0x12, 0x34, 10, 0, 0, 1 }, AUD_ERR_NODATA },
        { "version 2", dbSapPacket (0x40, 1, 1, "application/sdp", "v=0\n"), AUD_ERR_NOTSUPPORTED },
        { "encrypted", dbSapPacket (0x22, 1, 1, "application/sdp", "v=0\n"), AUD_ERR_NOTSUPPORTED },
        { "compressed", dbSapPacket (0x21, 1, 1, "application/sdp", "v=0\n"), AUD_ERR_NOTSUPPORTED },
        { "zero hash", dbSapPacket (0x20, 0, 1, "application/sdp", "v=0\n"), AUD_ERR_INVALIDDATA },
        { "zero source", dbSapPacket (0x20, 1, 0, "application/sdp", "v=0\n"), AUD_ERR_INVALIDDATA },
        { "other payload", dbSapPacket (0x20, 1, 1, "application/xyz", "v=0\n"), AUD_ERR_INVALIDDATA },
        { "no SDP text", dbSapPacket (0x20, 1, 1, "application/sdp", ""), AUD_ERR_INVALIDDATA },
        { "authentication past the end", dbSapPacket (0x20, 1, 1, "", "", 200), AUD_ERR_INVALIDDATA },
    };
    for (const Case& c : cases)
    {
        // an exact-size heap copy lets the sanitizer build catch any read past the end
        std::vector<uint8_t> exact (c.packet);
        exact.shrink_to_fit();
        db_sap_header header {};
        const char* sdp = nullptr;
        size_t length = 0;
        // EXPECT and not ASSERT, so one wrong case does not hide the ones after it; the label
        // tells which one failed.
        EXPECT_EQ (parse_sap_header (exact.data(), exact.size(), &header, &sdp, &length), c.expected) << c.what;
    }
}

TEST (DbSdp, Aes67SessionIsParsedWhole)
{
    db_sdp_session s {};
    ASSERT_EQ (dbSdpParse (dbSdpAes67, s), AUD_SUCCESS);
    EXPECT_EQ (s.flags, 0xFu);
    EXPECT_EQ (s.session_id, 1311738121u);
    EXPECT_EQ (s.family, 2);
    EXPECT_EQ (ntohl (s.address), 0xC0A8010Au);
    EXPECT_STREQ (s.name, "Stage box");
    ASSERT_EQ (s.media_count, 1);
    const db_sdp_media& m = s.media[0];
    EXPECT_EQ (ntohl (m.address), 0xEF450101u);
    EXPECT_EQ (m.ttl, 32);
    EXPECT_EQ (m.address_count, 1);
    EXPECT_EQ (m.port, 5004);
    EXPECT_EQ (m.payload_type, 97);
    EXPECT_EQ (m.sample_size, 24);
    EXPECT_EQ (m.sample_rate, 48000u);
    EXPECT_EQ (m.channels, 2);
    // The packet time is written in milliseconds and kept in microseconds, so 1 becomes 1000.
    EXPECT_EQ (m.packet_time_us, 1000u);
    // The eight-byte clock identity is stored as six bytes: FF FE in the middle is taken out,
    // leaving 00 1D C1 and 12 34 56.
    const uint8_t grandmaster[6] = { 0x00, 0x1D, 0xC1, 0x12, 0x34, 0x56 };
    EXPECT_EQ (std::memcmp (m.grandmaster, grandmaster, 6), 0);
    EXPECT_STREQ (m.ptp_domain, "0");
    // Compared with the full mask because a plain non-zero test would pass with just one of the
    // four flags set.
    EXPECT_EQ (m.flags & (DB_SDP_MEDIA_RTPMAP | DB_SDP_MEDIA_PTIME | DB_SDP_MEDIA_REFCLK | DB_SDP_MEDIA_MEDIACLK),
               DB_SDP_MEDIA_RTPMAP | DB_SDP_MEDIA_PTIME | DB_SDP_MEDIA_REFCLK | DB_SDP_MEDIA_MEDIACLK);
}

TEST (DbSdp, LineOrderAndLineFormRules)
{
    // Version and origin only, so that each case decides for itself what comes next, including a
    // name that is missing or late.
    const std::string head = "v=0\no=- 1 2 IN IP4 10.0.0.1\n";
    struct Case { const char* what; std::string text; aud_error expected; };
    // Success in this table does not mean that a line was used: IPv6 origins, video media and a
    // name of 64 characters are dropped without an error. In the case with a second name, the
    // malformed media line after it shows that parsing really stopped there. The numeric cases
    // include a TTL of 256, one above the largest, and a port beyond 65535.
    const std::vector<Case> cases = {
        { "last line without line end", head + "s=x\nt=0 0", AUD_ERR_INVALIDDATA },
        { "connection before the name", head + "c=IN IP4 239.1.1.1\ns=x\nt=0 0\n", AUD_SUCCESS },
        { "second name after the time ends the parse", head + "s=x\nt=0 0\ns=again\nm=bad\n", AUD_SUCCESS },
        { "missing name", head + "t=0 0\n", AUD_ERR_INVALIDDATA },
        { "first line not the version", "o=- 1 2 IN IP4 10.0.0.1\nv=0\n", AUD_ERR_INVALIDDATA },
        { "version 1", "v=1\n", AUD_ERR_NOTSUPPORTED },
        { "line without a value", head + "s=\n", AUD_ERR_INVALIDDATA },
        { "line without '='", head + "s x\n", AUD_ERR_INVALIDDATA },
        { "origin with five fields", "v=0\no=- 1 2 IN IP4\ns=x\n", AUD_ERR_INVALIDDATA },
        { "origin over IPv6 is dropped", "v=0\no=- 1 2 IN IP6 ::1\ns=x\n", AUD_SUCCESS },
        { "origin id not a number", "v=0\no=- 1x 2 IN IP4 10.0.0.1\ns=x\n", AUD_ERR_INVALIDDATA },
        { "broadcast origin address", "v=0\no=- 1 2 IN IP4 255.255.255.255\ns=x\n", AUD_SUCCESS },
        { "connection TTL out of range", head + "s=x\nc=IN IP4 239.1.1.1/256\n", AUD_ERR_INVALIDDATA },
        { "time without a number", head + "s=x\nt=now\n", AUD_ERR_INVALIDDATA },
        { "media port out of range", head + "s=x\nt=0 0\nm=audio 70000 RTP/AVP 97\n", AUD_ERR_INVALIDDATA },
        { "video media is dropped", head + "s=x\nt=0 0\nm=video 5004 RTP/AVP 97\na=ptime:1\n", AUD_SUCCESS },
        { "media clock of another form", head + "s=x\nt=0 0\nm=audio 5004 RTP/AVP 97\na=mediaclk:sender\n", AUD_ERR_INVALIDDATA },
        { "short clock identity", head + "s=x\nt=0 0\nm=audio 1 RTP/AVP 97\na=ts-refclk:ptp=IEEE1588-2008:00-1D\n", AUD_ERR_INVALIDDATA },
        { "group inside a media description", head + "s=x\nt=0 0\nm=audio 1 RTP/AVP 97\na=group:DUP a b\n", AUD_ERR_INVALIDDATA },
        { "mid at session level", head + "s=x\nt=0 0\na=mid:a\n", AUD_ERR_INVALIDDATA },
        { "keywords without colon", head + "s=x\nt=0 0\na=keywds\n", AUD_ERR_INVALIDDATA },
        { "name of 64 characters is dropped", head + "s=" + std::string (64, 'n') + "\nt=0 0\n", AUD_SUCCESS },
    };
    for (const Case& c : cases)
    {
        // A new session for each case keeps one text from influencing the next.
        db_sdp_session s {};
        EXPECT_EQ (dbSdpParse (c.text, s), c.expected) << c.what;
    }

    // The result code cannot tell a dropped line from one that was used, so some of the accepted
    // texts are parsed again and their fields examined.
    db_sdp_session s {};
    ASSERT_EQ (dbSdpParse ("v=0\no=- 1 2 IN IP6 ::1\ns=x\n", s), AUD_SUCCESS);
    EXPECT_EQ (s.flags & DB_SDP_SESSION_ORIGIN, 0u);
    ASSERT_EQ (dbSdpParse (head + "s=x\nt=0 0\ns=again\n", s), AUD_SUCCESS);
    // The first name is kept; the second one ended the parse before it could overwrite it.
    EXPECT_STREQ (s.name, "x");
    ASSERT_EQ (dbSdpParse (head + "s=x\nt=0 0\nm=video 5004 RTP/AVP 97\na=ptime:1\n", s), AUD_SUCCESS);
    EXPECT_EQ (s.media_count, 0) << "the lines of a dropped media description are skipped";
    // The packet time belonged to the dropped video description. Had it been applied to the first
    // entry, this would read 1000.
    EXPECT_EQ (s.media[0].packet_time_us, 0u);
}

TEST (DbSdp, AttributesAndToleratedLines)
{
    // Ends with the time line, so text appended to it can start with session attributes or go
    // straight to a media description.
    const std::string head = "v=0\no=- 1 2 IN IP4 10.0.0.1\ns=x\nt=0 0\n";
    db_sdp_session s {};

    // two media descriptions without a group keep the first
    ASSERT_EQ (dbSdpParse (head + "m=audio 5004 RTP/AVP 97\nm=audio 5006 RTP/AVP 98\na=ptime:2\n", s), AUD_SUCCESS);
    EXPECT_EQ (s.media_count, 1);
    EXPECT_EQ (s.media[0].port, 5004);
    // The packet time of 2 follows the second description, which is not kept, so it must not end
    // up as 2000 in the first.
    EXPECT_EQ (s.media[0].packet_time_us, 0u);

    // an rtpmap without channel count is ignored; L20 is dropped; a second rtpmap too
    ASSERT_EQ (dbSdpParse (head + "m=audio 5004 RTP/AVP 97\na=rtpmap:97 L24/48000\n", s), AUD_SUCCESS);
    EXPECT_EQ (s.media[0].flags & DB_SDP_MEDIA_RTPMAP, 0u);
    ASSERT_EQ (dbSdpParse (head + "m=audio 5004 RTP/AVP 97\na=rtpmap:97 L20/48000/2\n", s), AUD_SUCCESS);
    // A dropped format leaves the sample size at 0 and does not fail the parse.
    EXPECT_EQ (s.media[0].sample_size, 0);
    ASSERT_EQ (dbSdpParse (head + "m=audio 1 RTP/AVP 97\na=rtpmap:97 L16/44100/8\na=rtpmap:97 L32/96000/4\n", s), AUD_SUCCESS);
    // The values are those of the first rtpmap, L16 with 8 channels, and not those of the L32 line
    // after it.
    EXPECT_EQ (s.media[0].sample_size, 16);
    EXPECT_EQ (s.media[0].channels, 8);

    // packet times in fractions of a millisecond, direction, keywords, domain prefixes
    for (const auto& [text, micro] : std::vector<std::pair<std::string, uint32_t>> { { "1", 1000 }, { "0.125", 125 }, { "0.25", 250 }, { "4.5", 4500 } })
    {
        ASSERT_EQ (dbSdpParse (head + "m=audio 1 RTP/AVP 97\na=ptime:" + text + "\n", s), AUD_SUCCESS);
        EXPECT_EQ (s.media[0].packet_time_us, micro) << text;
    }
    // Keyword, direction and clock are given before the media line, so reading the last two from
    // the media entry shows that session-level values are handed down. The domain is kept without
    // its "domain-nmbr=" prefix, and an unknown attribute does no harm.
    ASSERT_EQ (dbSdpParse ("v=0\no=- 1 2 IN IP4 10.0.0.1\ns=x\nt=0 0\na=keywds:Dan\na=recvonly\n"
                           "a=ts-refclk:ptp=IEEE1588-2008:00-1D-C1-FF-FE-12-34-56:domain-nmbr=7\n"
                           "m=audio 1 RTP/AVP 97\na=x-unknown:1\n", s), AUD_SUCCESS);
    EXPECT_TRUE (s.dante);
    EXPECT_EQ (s.media[0].direction, DB_SDP_DIRECTION_RECVONLY);
    EXPECT_STREQ (s.media[0].ptp_domain, "7");
    ASSERT_EQ (dbSdpParse (head + "a=keywds:Dantex\na=ts-refclk:ptp=IEEE1588-2008:00-1D-C1-00-00-12-34-56\n", s), AUD_SUCCESS);
    // "Dan" was recognised above but "Dantex" is not, so a matching start is not enough. The parse
    // before this one had set both this field and the clock flag, so they must also have been
    // reset.
    EXPECT_FALSE (s.dante);
    EXPECT_EQ (s.media[0].flags & DB_SDP_MEDIA_REFCLK, 0u) << "an identity without FF FE is not a PTP clock";
}

TEST (DbSdp, DuplicatedPairTakesSessionLevelSettingsIntoBothMedia)
{
    // The group line announces two ids and each of the first two descriptions claims one through
    // its mid line. The clock is given once, ahead of both. The third description has no mid and
    // carries a packet time that must not show up anywhere.
    const std::string text =
        "v=0\no=- 9 3 IN IP4 10.0.0.1\ns=pair\nt=0 0\n"
        "a=group:DUP primary secondary\n"
        "a=ts-refclk:ptp=IEEE1588-2008:00-1D-C1-FF-FE-12-34-56:0\n"
        "m=audio 5004 RTP/AVP 97\nc=IN IP4 239.1.1.1/16\na=mid:primary\n"
        "m=audio 5004 RTP/AVP 97\nc=IN IP4 239.2.2.2/16\na=mid:secondary\n"
        "m=audio 5008 RTP/AVP 97\na=ptime:1\n";
    db_sdp_session s {};
    ASSERT_EQ (dbSdpParse (text, s), AUD_SUCCESS);
    EXPECT_EQ (s.flags & DB_SDP_SESSION_GROUP, DB_SDP_SESSION_GROUP);
    EXPECT_EQ (s.group_count, 2);
    ASSERT_EQ (s.media_count, 2) << "a third description is beyond the group";
    // Goes over the whole array and not just the counted entries. A packet time of 0 in each shows
    // that the third description's 1000 did not leak in.
    for (const db_sdp_media& m : s.media)
    {
        EXPECT_EQ (m.flags & DB_SDP_MEDIA_REFCLK, DB_SDP_MEDIA_REFCLK);
        EXPECT_EQ (m.grandmaster[5], 0x56);
        EXPECT_EQ (m.packet_time_us, 0u);
    }
    EXPECT_EQ (ntohl (s.media[0].address), 0xEF010101u);
    EXPECT_EQ (ntohl (s.media[1].address), 0xEF020202u);
    EXPECT_EQ (s.media[0].flags & DB_SDP_MEDIA_MID_MATCHED, DB_SDP_MEDIA_MID_MATCHED);

    // A group of two ids followed by a single description, which carries the second id, is
    // refused.
    EXPECT_EQ (dbSdpParse ("v=0\no=- 9 3 IN IP4 10.0.0.1\ns=pair\nt=0 0\na=group:DUP a b\n"
                           "m=audio 1 RTP/AVP 97\na=mid:b\n", s), AUD_ERR_INVALIDDATA);
}

TEST (DbSdp, ObjectsCopyCompareAndRefuse)
{
    db_sdp* a = nullptr;
    EXPECT_EQ (db_sdp_new (nullptr, 3, &a), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (db_sdp_new ("v=0\n", 0, &a), AUD_ERR_INVALIDPARAMETER);
    // The text is one line without a line end, so creation fails in the parser and not on the
    // parameters. After all three refusals the output pointer is still null.
    EXPECT_EQ (db_sdp_new ("v=0", 3, &a), AUD_ERR_INVALIDDATA);
    EXPECT_EQ (a, nullptr);

    std::string text = dbSdpAes67;
    ASSERT_EQ (db_sdp_new (text.data(), text.size(), &a), AUD_SUCCESS);
    // Overwrites the caller's buffer after creation; the object must still start with 'v'.
    text[0] = 'x';
    EXPECT_EQ (a->text[0], 'v') << "the object keeps a copy";
    db_sdp* b = nullptr;
    ASSERT_EQ (db_sdp_new (dbSdpAes67.data(), dbSdpAes67.size(), &b), AUD_SUCCESS);
    EXPECT_EQ (db_sdp_compare (a, b), 0);
    EXPECT_TRUE (db_sdp_same_origin (a, b));
    db_sdp* c = nullptr;
    // The added line follows the media line and so sets the direction of that media entry. The
    // longer text sorts after the shorter one, and swapping the arguments swaps the sign.
    const std::string longer = dbSdpAes67 + "a=sendonly\n";
    ASSERT_EQ (db_sdp_new (longer.data(), longer.size(), &c), AUD_SUCCESS);
    EXPECT_LT (db_sdp_compare (a, c), 0);
    EXPECT_GT (db_sdp_compare (c, a), 0);
    EXPECT_EQ (db_sdp_get_session (c)->media[0].direction, DB_SDP_DIRECTION_SENDONLY);
    // Objects a and b compare equal but were created separately, so each needs its own delete.
    db_sdp_delete (a);
    db_sdp_delete (b);
    db_sdp_delete (c);
}
