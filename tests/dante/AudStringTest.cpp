/*
 * Pins down the text helpers: bounded copies and joins, the rules for names and labels, text forms
 * of identifiers, wide character conversion and small scanners. The bounded copies return the
 * length the whole text would have needed, so a result at or above the buffer size tells the
 * caller that it was cut. Buffers are reused from one call to the next within a test, so some
 * checks rest on what the previous call left there, and their order matters.
 */
#include "dante/library/aud/aud_id.h"
#include "dante/library/aud/aud_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST (AudStringTest, BoundedCopiesAndComparison)
{
    char buffer[6];
    // Six bytes hold five characters and the terminator. The return value is the full source
    // length, and 8 >= 6 signals the cut.
    EXPECT_EQ (aud_strlcpy (buffer, "abcdefgh", sizeof (buffer)), 8u);
    EXPECT_STREQ (buffer, "abcde");
    // A null source counts as empty text and clears the buffer.
    EXPECT_EQ (aud_strlcpy (buffer, nullptr, sizeof (buffer)), 0u);
    EXPECT_STREQ (buffer, "");

    aud_strlcpy (buffer, "ab", sizeof (buffer));
    // 2 + 5 = 7 characters are needed, so "ab" is followed by just the "cde" that fits.
    EXPECT_EQ (aud_strlcat (buffer, "cdefg", sizeof (buffer)), 7u);
    EXPECT_STREQ (buffer, "abcde");
    char full[4] = { 'a', 'b', 'c', 'd' };   // no terminator within the size
    // An unterminated target counts as full: the result is its size, 4, without the source length
    // that BSD strlcat would add, and the last byte is not turned into a terminator.
    EXPECT_EQ (aud_strlcat (full, "x", sizeof (full)), 4u);
    EXPECT_EQ (full[3], 'd');

    char list[10] = "id=";
    // The null pointer ends the argument list, and the cast gives it the type a variadic call
    // cannot supply. The full text needs 3 + 2 + 1 + 6 = 12 characters, of which nine fit.
    EXPECT_EQ (aud_strlcat_list (list, sizeof (list), "12", ",", "345678", (const char*) nullptr), 12u);
    EXPECT_STREQ (list, "id=12,345");
    char unterminated[3] = { 'x', 'y', 'z' };
    // An unterminated target gives 0 here, unlike the 4 that aud_strlcat returned for the same
    // condition.
    EXPECT_EQ (aud_strlcat_list (unterminated, sizeof (unterminated), "a", (const char*) nullptr), 0u);

    const aud_wchar source[] = { u'a', u'b', u'c', 0 };
    aud_wchar wide[3];
    // The size counts elements, not bytes: three elements take two characters and the closing 0.
    EXPECT_EQ (aud_wcslcpy (wide, source, 3), 3u);
    EXPECT_EQ (wide[1], u'b');
    EXPECT_EQ (wide[2], 0);

    EXPECT_TRUE (aud_str_equal (nullptr, nullptr));
    EXPECT_TRUE (aud_str_equal ("a", "a"));
    EXPECT_FALSE (aud_str_equal ("a", nullptr));
    EXPECT_EQ (aud_strcasecmp ("Dante-Box", "dante-BOX"), 0);
    // Case has to be folded before the comparison; by raw codes 'a' (97) would sort after 'A' (65)
    // and reverse the result.
    EXPECT_LT (aud_strcasecmp ("abc", "ABD"), 0);
    EXPECT_GT (aud_strcasecmp ("abcd", "ABC"), 0);

    uint8_t a[16], b[16];
    std::memset (a, 0x10, 16);
    std::memset (b, 0x10, 16);
    EXPECT_EQ (aud_id_compare (a, b), 0);
    // The bytes compare as unsigned: 0xF0 is larger than 0x10, while as a signed byte it would be
    // negative.
    b[15] = 0xF0;
    EXPECT_EQ (aud_id_compare (a, b), -1);
    // The first differing byte decides, so byte 0 now outweighs the difference in byte 15.
    a[0] = 0x80;
    EXPECT_EQ (aud_id_compare (a, b), 1);
}

TEST (AudStringTest, HostnameLabelsAndDanteNames)
{
    const std::string label31 (31, 'a');
    struct Case { std::string label; bool valid; };
    // Letters, digits and inner hyphens pass, up to 31 characters. A hyphen at either end, an
    // underscore, a dot, empty text or a 32nd character is refused.
    const Case labels[] = {
        { label31, true }, { label31 + "b", false }, { "box-", false }, { "-box", false },
        { "a", true }, { "box-2", true }, { "", false }, { "box_2", false }, { "box.local", false },
    };
    for (const auto& c : labels)
        EXPECT_EQ (aud_hostname_label_is_valid (c.label.c_str()), c.valid) << c.label;
    EXPECT_FALSE (aud_hostname_label_is_valid (nullptr));

    // These labels are looser than hostname labels: a blank is allowed and the limit is 32
    // characters, but '@' and empty text are refused.
    EXPECT_TRUE (aud_label_is_valid ("Left Mic"));
    EXPECT_TRUE (aud_label_is_valid (std::string (32, 'x').c_str()));
    EXPECT_FALSE (aud_label_is_valid (std::string (33, 'x').c_str()));
    EXPECT_FALSE (aud_label_is_valid ("a@b"));
    EXPECT_FALSE (aud_label_is_valid (""));

    char name[AUD_NAME_LONG_SIZE];
    EXPECT_EQ (aud_name_copy (name, "Stage-Box"), AUD_SUCCESS);
    EXPECT_STREQ (name, "Stage-Box");
    // A forbidden character empties the target, so the valid name stored before it is gone.
    EXPECT_EQ (aud_name_copy (name, "bad.name"), AUD_ERR_INVALIDDATA);
    EXPECT_STREQ (name, "");
    // Too long a name is treated differently from a bad one: its first 31 characters are kept and
    // the error reports the cut.
    EXPECT_EQ (aud_name_copy (name, std::string (40, 'n').c_str()), AUD_ERR_TRUNCATED);
    EXPECT_EQ (std::string (name), std::string (31, 'n'));
    EXPECT_EQ (aud_name_copy (name, nullptr), AUD_SUCCESS);
    EXPECT_STREQ (name, "");

    std::strcpy (name, "keep");
    // Without flags the limit stays at 31 characters, and a failure does not touch the target.
    EXPECT_EQ (aud_name_copy_flags (name, std::string (35, 'n').c_str(), 0), AUD_ERR_TRUNCATED);
    EXPECT_STREQ (name, "keep");   // reported only
    // AUD_NAME_LONG moves the limit to 39 characters, so 35 pass. The 45 in the next call are cut
    // to 39 because AUD_NAME_TRUNCATE is set, and the cut is still reported as an error.
    EXPECT_EQ (aud_name_copy_flags (name, std::string (35, 'n').c_str(), AUD_NAME_LONG), AUD_SUCCESS);
    EXPECT_EQ (aud_name_copy_flags (name, std::string (45, 'n').c_str(), AUD_NAME_LONG | AUD_NAME_TRUNCATE), AUD_ERR_TRUNCATED);
    EXPECT_EQ (std::strlen (name), 39u);
    EXPECT_EQ (aud_name_copy_flags (name, "a=b", AUD_NAME_NO_CHECK), AUD_SUCCESS);
    EXPECT_STREQ (name, "a=b");
    EXPECT_EQ (aud_name_copy_flags (name, "a=b", 0), AUD_ERR_INVALIDDATA);
    // This text comes from the unchecked copy above; the refused call has not cleared it.
    EXPECT_STREQ (name, "a=b");
    EXPECT_EQ (aud_name_copy_flags (name, std::string (35, 'n').c_str(), AUD_NAME_CLEAR_ON_ERR), AUD_ERR_TRUNCATED);
    EXPECT_STREQ (name, "");

    char text40[AUD_TEXT40_SIZE];
    EXPECT_EQ (aud_text40_copy (text40, std::string (39, 't').c_str()), AUD_SUCCESS);
    EXPECT_EQ (aud_text40_copy (text40, std::string (40, 't').c_str()), AUD_ERR_TRUNCATED);
    EXPECT_EQ (std::strlen (text40), 39u);
    EXPECT_EQ (aud_text40_copy (text40, nullptr), AUD_SUCCESS);
    EXPECT_STREQ (text40, "");
}

TEST (AudStringTest, IdentifierTextForms)
{
    struct Case { uint8_t id[8]; const char* text; };
    // Plain name characters are written as they are; other ids become '_' and hex digits. Trailing
    // zero bytes are dropped, though an all-zero id keeps one as "_00". A zero between characters
    // forces hex and is kept, as in 61 00 62. An id that starts with '_' also goes to hex, or its
    // text would be read back as hex digits.
    const Case cases[] = {
        { { 'a', 'b', '-', 'c', 0, 0, 0, 0 }, "ab-c" },
        { { 'a', 'b', ' ', 'c', 0, 0, 0, 0 }, "_61622063" },
        { { 0, 0, 0, 0, 0, 0, 0, 0 }, "_00" },
        { { '_', 'x', 0, 0, 0, 0, 0, 0 }, "_5f78" },
        { { 'M', 'i', 'x', 'd', 'e', 's', 'k', '1' }, "Mixdesk1" },
        { { 0x00, 0x1d, 0xc1, 0xff, 0xfe, 0x01, 0x02, 0x03 }, "_001dc1fffe010203" },
        { { 'a', 0, 'b', 0, 0, 0, 0, 0 }, "_610062" },
    };
    for (const auto& c : cases)
    {
        char text[AUD_ID64_TEXT_SIZE];
        EXPECT_STREQ (aud_id64_to_text (c.id, text, sizeof (text)), c.text);
        uint8_t back[8];
        // Reading the text back has to restore the full eight bytes, including the zeros that were
        // dropped from it.
        ASSERT_EQ (aud_id64_from_text (back, text), 1) << c.text;
        EXPECT_EQ (std::memcmp (back, c.id, 8), 0) << c.text;
    }

    uint8_t id[8];
    EXPECT_EQ (aud_id64_from_text (id, "_0102"), 1);
    const uint8_t expected[8] = { 1, 2, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ (std::memcmp (id, expected, 8), 0);
    // Refused in turn: an odd number of digits, empty text, a marker without digits, a character
    // that is not hex, nine bytes of hex, and nine plain characters for an eight-byte id.
    const char* refused[] = { "_012", "", "_", "_0g", "_000102030405060708", "ninechars" };
    for (const char* text : refused)
        EXPECT_EQ (aud_id64_from_text (id, text), 0) << text;

    // Leading blanks and "0x" are skipped. This form does not pad: eight digits are refused below,
    // whereas aud_id64_from_text fills a short id with zeros.
    EXPECT_EQ (aud_id64_from_hex (id, "  0x001DC1FFFE010203"), AUD_SUCCESS);
    EXPECT_EQ (id[1], 0x1D);
    EXPECT_EQ (id[7], 0x03);
    EXPECT_EQ (aud_id64_from_hex (id, "001DC1FF"), AUD_ERR_INVALIDDATA);
    EXPECT_EQ (aud_id64_from_hex (nullptr, "00"), AUD_ERR_INVALIDPARAMETER);

    const aud_instance_id instance { { 0, 0x1d, 0xc1, 0xff, 0xfe, 1, 2, 3 }, 65535 };
    char text[AUD_INSTANCE_ID_TEXT_SIZE];
    // Sixteen hex digits, a colon and the decimal number: 22 characters here, plus the terminator.
    EXPECT_STREQ (aud_instance_id_to_text (&instance, text), "001dc1fffe010203:65535");
}

TEST (AudStringTest, WideAndMultibyteText)
{
    const aud_wchar eth[] = { u'e', u't', u'h', u'0', 0 };
    char narrow[8];
    EXPECT_EQ (aud_wide_to_mb (narrow, eth, sizeof (narrow)), 4u);
    EXPECT_STREQ (narrow, "eth0");
    EXPECT_EQ (aud_wide_to_mb (narrow, eth, 3), 4u);   // stops before what does not fit
    EXPECT_STREQ (narrow, "et");

    const aud_wchar broken[] = { u'a', 0xD800, u'b', 0 };   // half a surrogate pair converts to nothing
    // Conversion ends at the broken unit, so the 'b' behind it is lost too and the count is 1.
    EXPECT_EQ (aud_wide_to_mb (narrow, broken, sizeof (narrow)), 1u);
    EXPECT_STREQ (narrow, "a");

    aud_wchar wide[4];
    EXPECT_EQ (aud_mb_to_wide (wide, "lan", 4), 3u);
    EXPECT_EQ (wide[2], u'n');
    EXPECT_EQ (wide[3], 0);
    // Seven characters would be needed; three and the closing 0 fit in four elements.
    EXPECT_EQ (aud_mb_to_wide (wide, "network", 4), 7u);
    EXPECT_EQ (wide[2], u't');
    EXPECT_EQ (wide[3], 0);

    char ascii[32];
    aud_wide_name_to_ascii (eth, ascii, sizeof (ascii));
    EXPECT_STREQ (ascii, "eth0");
    const aud_wchar accented[] = { u'L', 0x00E4, u'n', 0 };
    aud_wide_name_to_ascii (accented, ascii, sizeof (ascii));
    // One character outside ASCII switches the whole name to four-digit hex groups, the plain
    // letters included.
    EXPECT_STREQ (ascii, "004c 00e4 006e");
    char small[8];
    aud_wide_name_to_ascii (accented, small, sizeof (small));
    // The cut goes by characters, not by groups: seven fit, so the second group breaks off in the
    // middle.
    EXPECT_STREQ (small, "004c 00");
}

TEST (AudStringTest, Scanners)
{
    EXPECT_STREQ (aud_str_prefix ("arcp_vers=2.8", "arcp_vers="), "2.8");
    EXPECT_EQ (aud_str_prefix ("arcp", "arcp_vers="), nullptr);

    // A writable array, because the scanner works on char* and the tokens are read from it as
    // terminated strings.
    char line[] = "  o=- 1234  5678 IN\tIP4 10.0.0.1 ";
    char* rest = nullptr;
    std::string tokens;
    // The first call starts at the line, the later ones where rest points. A run of blanks or tabs
    // is one gap, and the trailing blank gives null, not an empty token.
    for (char* token = aud_next_token (line, &rest); token != nullptr; token = aud_next_token (rest, &rest))
        tokens += std::string (token) + "|";
    EXPECT_EQ (tokens, "o=-|1234|5678|IN|IP4|10.0.0.1|");
    EXPECT_STREQ (aud_skip_white ("  \tx y"), "x y");
    EXPECT_STREQ (aud_skip_to_white ("abc def"), " def");
    EXPECT_EQ (aud_first_non_white ("   q"), 'q');
    EXPECT_EQ (aud_first_non_white ("   "), 0);

    struct HexCase { const char* text; size_t count; size_t result; uint8_t bytes[4]; };
    // The result counts the bytes produced. When the text runs out, a lone digit becomes the high
    // half, so "0a1" gives 0a 10, and the remaining bytes are zero but counted. A bad character
    // stops the reading, and the pair it spoils is dropped: "0a1z" gives 1.
    const HexCase hexCases[] = {
        { "0a1B2c3D", 4, 4, { 0x0a, 0x1b, 0x2c, 0x3d } },
        { "0a1", 4, 4, { 0x0a, 0x10, 0, 0 } },
        { "", 2, 2, { 0, 0 } },
        { "0aZZ", 4, 1, { 0x0a } },
        { "0a1z", 4, 1, { 0x0a } },
        { "0a1b2c3d4e", 2, 2, { 0x0a, 0x1b } },
    };
    for (const auto& c : hexCases)
    {
        // Filled with 0xEE, so a zero found later must have been written by the call.
        uint8_t out[4] = { 0xEE, 0xEE, 0xEE, 0xEE };
        EXPECT_EQ (aud_hex_to_bytes (c.text, out, c.count), c.result) << c.text;
        for (size_t i = 0; i < c.result; ++i)
            EXPECT_EQ (out[i], c.bytes[i]) << c.text << " byte " << i;
    }

    uint8_t mac[8] = {};
    EXPECT_EQ (aud_hex_sep_to_bytes ("00-1d-c1-FF-fe-01-02-03", mac, 8, '-'), 8u);
    EXPECT_EQ (mac[3], 0xFF);
    EXPECT_EQ (aud_hex_sep_to_bytes ("00:1d:c1", mac, 8, ':'), 3u);
    // The wrong separator ends the reading after the two bytes before it; in the next case "1x" is
    // not a whole byte, which leaves one.
    EXPECT_EQ (aud_hex_sep_to_bytes ("00-1d:c1", mac, 8, '-'), 2u);
    EXPECT_EQ (aud_hex_sep_to_bytes ("00-1x", mac, 8, '-'), 1u);
    EXPECT_EQ (aud_hex_sep_to_bytes ("00-11-22", mac, 2, '-'), 2u);

    aud_version version {};
    EXPECT_TRUE (aud_version_from_text ("4.2.17", &version));
    EXPECT_EQ (version.major, 4);
    EXPECT_EQ (version.minor, 2);
    EXPECT_EQ (version.bugfix, 17);
    EXPECT_TRUE (aud_version_from_text ("3", &version));
    EXPECT_EQ (version.major, 3);
    // The structure still held minor 2 from "4.2.17", so the 0 shows that missing parts are
    // cleared.
    EXPECT_EQ (version.minor, 0);
    EXPECT_FALSE (aud_version_from_text ("v1.0", &version));
    EXPECT_TRUE (aud_version_from_text ("99999999999999.1.1", &version));   // too large numbers are cut, never undefined
}
