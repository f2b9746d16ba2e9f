/*
 * Checks how network adapters are listed, looked up, matched against selectors and classified. The
 * listing and lookup tests construct a VAdapterFixture before their first library call and then
 * expect a fixed set of adapters. The classification test passes plain values and needs no
 * adapters. The last test has no fixture, so it asserts only what holds for a machine's own
 * loopback adapter, and it also follows the listing's log output through a private environment.
 */
#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_interface.h"

#include "support/VAdapterFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // The name field holds wide characters, so it is converted to narrow text before it can be
    // compared with a literal.
    std::string nameOf (const aud_interface& e)
    {
        char text[AUD_INTERFACE_NAME_LENGTH];
        aud_wide_to_mb (text, e.name, sizeof (text));
        return text;
    }

    std::string addressText (const aud_address& a)
    {
        char text[AUD_SOCKADDR_STRING_SIZE];
        return aud_sockaddr_addr_to_string (&a, text, sizeof (text));
    }

    // Copies the entries into a vector so that the C array, which the caller must free, can be
    // released at once. The pointer and count start at null and 0, which gives an empty vector if
    // the call leaves them untouched.
    std::vector<aud_interface> listAll()
    {
        aud_interface* list = nullptr;
        uint32_t count = 0;
        EXPECT_EQ (aud_interface_list (&list, &count), AUD_SUCCESS);
        std::vector<aud_interface> result (list, list + count);
        std::free (list);
        return result;
    }
}

TEST (AudInterfaceTest, FixtureAdaptersAreClassifiedAndSortedByTypeThenIndex)
{
    VAdapterFixture fixture;
    const auto list = listAll();
    // This must stop the test on a mismatch, because the loop below uses the same index for the
    // seven expected rows.
    ASSERT_EQ (list.size(), 7u);

    struct Row { const char* name; uint32_t index; uint32_t type; };
    // Type decides first and index second: lo has index 1 yet follows eth1 with index 4, because
    // ordinary adapters come before loopback ones.
    const Row expected[] = {
        { "eth0", 2, AUD_INTERFACE_ORDINARY },
        { "eth1", 4, AUD_INTERFACE_ORDINARY },
        { "lo", 1, AUD_INTERFACE_LOOPBACK },
        { "wlan0", 3, AUD_INTERFACE_WIRELESS },
        { "vbr0", 5, AUD_INTERFACE_VIRTUAL },
        { "fw0", 6, AUD_INTERFACE_FIREWIRE },
        { "bnep0", 7, AUD_INTERFACE_BLUETOOTH },   // a Bluetooth device is virtual too; Bluetooth wins
    };
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (nameOf (list[i]), expected[i].name) << i;
        EXPECT_EQ (list[i].index, expected[i].index) << i;
        EXPECT_EQ (list[i].type, expected[i].type) << i;
        EXPECT_EQ (list[i].pktinfo_index, list[i].index);
        EXPECT_STREQ (list[i].adapter_name, expected[i].name);
        EXPECT_STREQ (list[i].dns_suffix, "studio.lan");
        EXPECT_EQ (addressText (list[i].dns_server), "192.168.1.1");
    }

    const aud_interface& eth0 = list[0];
    EXPECT_EQ (addressText (eth0.address), "192.168.1.20");
    EXPECT_EQ (addressText (eth0.netmask), "255.255.255.0");
    EXPECT_EQ (addressText (eth0.gateway), "192.168.1.1");
    EXPECT_EQ (eth0.link_speed, 1000u);
    EXPECT_EQ (eth0.up, 1u);
    EXPECT_EQ (eth0.multicast, 1u);
    EXPECT_EQ (eth0.physical_address[0], 0x00);
    EXPECT_EQ (eth0.physical_address[5], 0x5e);

    // Positions follow the table above: 1 is eth1, 2 is lo, 3 is wlan0 and 5 is fw0.
    EXPECT_EQ (list[1].up, 0u);
    EXPECT_EQ (list[1].address.addr.sin_family, 0);   // no address
    EXPECT_EQ (list[2].loopback, 1u);
    EXPECT_EQ (list[2].multicast, 0u);
    EXPECT_EQ (addressText (list[3].netmask), "255.255.255.255");   // a /32 prefix
    EXPECT_EQ (addressText (list[5].netmask), "0.0.0.0");           // a /0 prefix
    EXPECT_EQ (addressText (list[3].gateway), "");
}

TEST (AudInterfaceTest, LookupsByIndexNameAndLoopback)
{
    VAdapterFixture fixture;
    aud_interface found {};
    EXPECT_EQ (aud_interface_find_by_index (&found, 3), AUD_SUCCESS);
    EXPECT_EQ (nameOf (found), "wlan0");
    // With a null result the lookup still reports whether the index exists, whereas the loopback
    // lookup below refuses null.
    EXPECT_EQ (aud_interface_find_by_index (nullptr, 3), AUD_SUCCESS);
    EXPECT_EQ (aud_interface_find_by_index (&found, 99), AUD_ERR_NOTFOUND);

    EXPECT_EQ (aud_interface_get_loopback (nullptr), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (aud_interface_get_loopback (&found), AUD_SUCCESS);
    EXPECT_EQ (addressText (found.address), "127.0.0.1");

    // On input, flags says which field identifies the adapter. After the match a found selector
    // has flags 3 and its other field filled in: index 6 gains the name fw0, and eth1 gains index
    // 4.
    aud_interface_selector selectors[3] {};
    selectors[0].flags = AUD_INTERFACE_SELECT_BY_INDEX;
    selectors[0].index = 6;
    selectors[1].flags = AUD_INTERFACE_SELECT_BY_NAME;
    aud_mb_to_wide (selectors[1].name, "eth1", AUD_INTERFACE_NAME_LENGTH);
    selectors[2].flags = AUD_INTERFACE_SELECT_BY_NAME;
    aud_mb_to_wide (selectors[2].name, "eth9", AUD_INTERFACE_NAME_LENGTH);
    // The second argument points one past the last selector. The call succeeds even though eth9
    // matches nothing; that shows only in its flags, which become 0.
    ASSERT_EQ (aud_interface_match (selectors, selectors + 3), AUD_SUCCESS);
    EXPECT_EQ (selectors[0].flags, 3u);
    char text[AUD_INTERFACE_NAME_LENGTH];
    aud_wide_to_mb (text, selectors[0].name, sizeof (text));
    EXPECT_STREQ (text, "fw0");
    EXPECT_EQ (selectors[1].flags, 3u);
    EXPECT_EQ (selectors[1].index, 4u);
    EXPECT_EQ (selectors[2].flags, 0u);
    EXPECT_EQ (aud_interface_match (nullptr, nullptr), AUD_ERR_INVALIDPARAMETER);
}

TEST (AudInterfaceTest, ClassificationRules)
{
    struct Case { bool loopback; int linkType; const char* devType; bool isVirtual; uint32_t type; };
    // The rows pin down precedence as well as single rules. Link type 772 gives loopback although
    // the adapter is virtual, and "bluetooth" wins over virtual, while "bridge" falls through to
    // it. A null device type counts like an empty one.
    const Case cases[] = {
        { true, 1, "", false, AUD_INTERFACE_LOOPBACK },
        { false, 772, "", true, AUD_INTERFACE_LOOPBACK },
        { false, 1, "wlan", false, AUD_INTERFACE_WIRELESS },
        { false, 24, "", false, AUD_INTERFACE_FIREWIRE },
        { false, 1, "bluetooth", true, AUD_INTERFACE_BLUETOOTH },
        { false, 1, "bridge", true, AUD_INTERFACE_VIRTUAL },
        { false, 1, "", false, AUD_INTERFACE_ORDINARY },
        { false, 1, nullptr, false, AUD_INTERFACE_ORDINARY },
    };
    for (const auto& c : cases)
        EXPECT_EQ (aud_interface_classify (c.loopback, c.linkType, c.devType, c.isVirtual), c.type) << c.linkType << " " << (c.devType ? c.devType : "-");
}

TEST (AudInterfaceTest, TheRealPCListsItsLoopbackAdapter)
{
    aud_interface loopback {};
    ASSERT_EQ (aud_interface_get_loopback (&loopback), AUD_SUCCESS);
    EXPECT_EQ (loopback.type, AUD_INTERFACE_LOOPBACK);
    EXPECT_EQ (addressText (loopback.address), "127.0.0.1");
    // Linux numbers interfaces from 1, so 0 would mean the index was never filled in.
    EXPECT_NE (loopback.index, 0u);

    // With an environment the listing logs each adapter at Debug level.
    aud_env* env = nullptr;
    ASSERT_EQ (aud_env_new_private (AUD_ENV_HAS_LOGGER, &env), AUD_SUCCESS);
    std::vector<std::string> lines;
    // The callback sink has to be opened up to Debug, or the per-adapter lines would be dropped
    // before reaching it.
    aud_log_set_level (env->logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_DEBUG);
    env->logger->callback_context = &lines;
    // A lambda used as a plain function pointer cannot capture, so it reaches the vector through
    // the logger's callback_context.
    aud_log_set_callback (env->logger, [] (aud_log_t* logger, const char*, unsigned, const char* text, size_t length)
    {
        static_cast<std::vector<std::string>*> (logger->callback_context)->emplace_back (text, length);
    }, &lines);
    aud_interface* list = nullptr;
    uint32_t count = 0;
    ASSERT_EQ (aud_interface_list_with_env (env, &list, &count), AUD_SUCCESS);
    EXPECT_EQ (lines.size(), count);
    ASSERT_FALSE (lines.empty());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ (lines[0].rfind ("aud_interface_list_with_env: UP=", 0), 0u);
    std::free (list);
    // The environment goes while lines still exists, since its logger holds a pointer to that
    // vector.
    aud_env_delete_private (env);
    EXPECT_EQ (aud_interface_list (nullptr, &count), AUD_ERR_INVALIDPARAMETER);
}
