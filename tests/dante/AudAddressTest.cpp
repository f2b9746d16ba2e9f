/*
 * Checks the address helpers of the aud library: IPv4 text to number and back, socket address
 * records with a port, lists of addresses, netmasks and name resolution. Expected addresses come
 * from the system's own inet_pton through addressOf, so the library's parser is not measured
 * against itself. Most results are compared as text, which makes the formatters part of nearly
 * every check. The tests also pin how a short buffer is treated, since that differs between
 * functions.
 */
#include "dante/library/aud/aud_address.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>
#include <sys/socket.h>

namespace
{
    // Returns the address in network byte order, as it is stored in in_addr. Text that inet_pton
    // rejects leaves the zero from the initialiser.
    uint32_t addressOf (const char* text)
    {
        in_addr a {};
        inet_pton (AF_INET, text, &a);
        return a.s_addr;
    }
}

TEST (AudAddressTest, DottedQuadParsing)
{
    struct Case { const char* text; aud_error result; uint32_t address; };
    const Case cases[] = {
        { "255.255.255.255", AUD_SUCCESS, 0xFFFFFFFFu },
        { "127.0.0.1",       AUD_SUCCESS, addressOf ("127.0.0.1") },
        { "10.0.0.256",      AUD_ERR_INVALIDPARAMETER, 0 },
        { "10.0.0",          AUD_ERR_INVALIDPARAMETER, 0 },
        { "",                AUD_ERR_INVALIDPARAMETER, 0 },
        { "host.local",      AUD_ERR_INVALIDPARAMETER, 0 },
    };
    for (const auto& c : cases)
    {
        uint32_t address = 0;
        EXPECT_EQ (aud_inet_aton (c.text, &address), c.result) << c.text;
        // After a refusal the output value is not examined, so callers should not rely on it.
        if (c.result == AUD_SUCCESS)
        {
            EXPECT_EQ (address, c.address) << c.text;
        }
    }
    EXPECT_EQ (aud_inet_aton (nullptr, nullptr), AUD_ERR_INVALIDPARAMETER);

    char text[16];
    EXPECT_STREQ (aud_inet_ntoa (addressOf ("192.168.1.200"), text, sizeof (text)), "192.168.1.200");
    // The text needs 13 characters and a terminator, so 8 bytes are too few. This function then
    // returns null instead of a shortened text, unlike aud_sockaddr_to_string at the end of the
    // next test.
    char small[8];
    EXPECT_EQ (aud_inet_ntoa (addressOf ("192.168.1.200"), small, sizeof (small)), nullptr);

    // IPv4 multicast covers first octets 224 to 239; the four addresses probe just inside and just
    // outside both ends.
    EXPECT_TRUE (aud_ipv4_is_multicast (addressOf ("224.0.0.232")));
    EXPECT_TRUE (aud_ipv4_is_multicast (addressOf ("239.255.255.255")));
    EXPECT_FALSE (aud_ipv4_is_multicast (addressOf ("240.0.0.1")));
    EXPECT_FALSE (aud_ipv4_is_multicast (addressOf ("223.255.255.255")));
}

TEST (AudAddressTest, SocketAddressRecords)
{
    aud_sockaddr a {};
    ASSERT_EQ (aud_sockaddr_from_string (&a, AF_INET, "127.0.0.1", 8900), AUD_SUCCESS);
    char text[AUD_SOCKADDR_STRING_SIZE];
    EXPECT_STREQ (aud_sockaddr_to_string (&a, text, sizeof (text)), "127.0.0.1:8900 (len=16)");
    EXPECT_STREQ (aud_sockaddr_addr_to_string (&a, text, sizeof (text)), "127.0.0.1");
    EXPECT_EQ (aud_sockaddr_get_port (&a), 8900);

    aud_sockaddr b = a;
    ASSERT_EQ (aud_sockaddr_set_port (&b, 4440), AUD_SUCCESS);
    EXPECT_TRUE (aud_sockaddr_equal (&a, &b));     // the port is not compared
    EXPECT_FALSE (aud_sockaddr_same (&a, &b));     // it is here
    // Padding bytes of the record must not count. With the port put back to 8900, b differs from a
    // in sin_zero alone and still compares as the same.
    b.addr.sin_zero[3] = 7;
    ASSERT_EQ (aud_sockaddr_set_port (&b, 8900), AUD_SUCCESS);
    EXPECT_TRUE (aud_sockaddr_same (&a, &b));

    // A cleared record has no address family. It equals nothing, not even itself, formats as empty
    // text, and cannot take a port until it is initialised again.
    aud_sockaddr_clear (&b);
    EXPECT_FALSE (aud_sockaddr_equal (&a, &b));
    EXPECT_FALSE (aud_sockaddr_same (&b, &b));
    EXPECT_EQ (aud_sockaddr_get_port (&b), 0);
    EXPECT_EQ (aud_sockaddr_set_port (&b, 1), AUD_ERR_AFNOSUPPORT);
    EXPECT_STREQ (aud_sockaddr_to_string (&b, text, sizeof (text)), "");

    EXPECT_EQ (aud_sockaddr_init_any (&b, 0, 1), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (aud_sockaddr_init_any (&b, AF_INET6, 1), AUD_ERR_NOTSUPPORTED);
    EXPECT_EQ (aud_sockaddr_from_string (&b, AF_INET, "1.2.3.999", 1), AUD_ERR_INVALIDPARAMETER);
    ASSERT_EQ (aud_sockaddr_init_any (&b, AF_INET, 5353), AUD_SUCCESS);
    EXPECT_STREQ (aud_sockaddr_to_string (&b, text, sizeof (text)), "0.0.0.0:5353 (len=16)");

    ASSERT_EQ (aud_sockaddr_from_string (&b, AF_INET, "224.0.0.232", 8702), AUD_SUCCESS);
    EXPECT_TRUE (aud_sockaddr_is_multicast (&b));
    EXPECT_FALSE (aud_sockaddr_is_multicast (&a));

    // A small buffer cuts the text and stays terminated.
    char tiny[6];
    EXPECT_STREQ (aud_sockaddr_to_string (&a, tiny, sizeof (tiny)), "127.0");
}

TEST (AudAddressTest, AddressListText)
{
    aud_address_list list {};
    char text[64];
    EXPECT_STREQ (aud_address_list_to_string (&list, text, sizeof (text)), "[]");
    list.count = 1;
    list.entries[0] = { addressOf ("10.0.0.2"), 4440 };
    EXPECT_STREQ (aud_address_list_to_string (&list, text, sizeof (text)), "[10.0.0.2:4440]");
    list.count = 2;
    list.entries[1] = { addressOf ("10.0.0.3"), 4440 };
    EXPECT_STREQ (aud_address_list_to_string (&list, text, sizeof (text)), "[10.0.0.2:4440,10.0.0.3:4440]");
    list.count = 40;   // a count beyond the entries reads only the entries
    EXPECT_STREQ (aud_address_list_to_string (&list, text, sizeof (text)), "[10.0.0.2:4440,10.0.0.3:4440]");
    // Twelve bytes leave room for eleven characters, so the text stops inside the port number and
    // the closing bracket is lost.
    char small[12];
    EXPECT_STREQ (aud_address_list_to_string (&list, small, sizeof (small)), "[10.0.0.2:4");
}

TEST (AudAddressTest, NetmaskFromPrefix)
{
    struct Case { unsigned prefix; const char* mask; };
    // Prefix 24 sets the top 24 bits. Prefix 0 is an edge because shifting a 32-bit value by 32 is
    // undefined in C++, and 33 is held at the full mask instead of being refused.
    const Case cases[] = { { 32, "255.255.255.255" }, { 0, "0.0.0.0" }, { 24, "255.255.255.0" }, { 1, "128.0.0.0" }, { 33, "255.255.255.255" } };
    for (const auto& c : cases)
    {
        char text[16];
        EXPECT_STREQ (aud_inet_ntoa (aud_netmask_from_prefix (c.prefix), text, sizeof (text)), c.mask) << c.prefix;
    }
}

TEST (AudAddressTest, ResolveNumericHostsAndServices)
{
    aud_sockaddr a {};
    ASSERT_EQ (aud_resolve_address (&a, AF_INET, "127.0.0.5", "4440"), AUD_SUCCESS);
    char text[AUD_SOCKADDR_STRING_SIZE];
    EXPECT_STREQ (aud_sockaddr_to_string (&a, text, sizeof (text)), "127.0.0.5:4440 (len=16)");

    // Family 0 leaves the choice of family open, and a null service is allowed; only the address
    // part is checked afterwards.
    ASSERT_EQ (aud_resolve_address (&a, 0, "127.0.0.6", nullptr), AUD_SUCCESS);
    EXPECT_STREQ (aud_sockaddr_addr_to_string (&a, text, sizeof (text)), "127.0.0.6");

    // Three different refusals: an unknown service name, a family the library does not handle, and
    // a missing host.
    EXPECT_EQ (aud_resolve_address (&a, AF_INET, "127.0.0.1", "no-such-service-name"), AUD_ERR_NOTFOUND);
    EXPECT_EQ (aud_resolve_address (&a, 12345, "127.0.0.1", "1"), AUD_ERR_NOTSUPPORTED);
    EXPECT_EQ (aud_resolve_address (&a, AF_INET, nullptr, "1"), AUD_ERR_INVALIDPARAMETER);
}
