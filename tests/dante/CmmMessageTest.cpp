/*
 * Checks how manager message bodies are written and read, without any connection. Bodies written
 * by the library are compared byte by byte or read back with its own readers. Bodies to be read
 * come from the simulated manager or are typed in by hand, and pass through cmmReceived, which
 * turns them into a packet. The cases centre on limits: entries beyond a fixed table are cut off,
 * and bodies with too few entries must give an error.
 */
#include "dante/library/cmm/cmm_message.h"

#include "peers/VSimulatedConMonManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    using Manager = VSimulatedConMonManager;

    dgcp2_packet cmmReceived (const std::vector<uint8_t>& body)
    {
        // The bytes are a whole message, header included, so they are copied to the start of raw
        // and replace what dgcp2_packet_init put there. The copy takes its length from the
        // message, so a test body must fit into raw together with its header.
        const std::vector<uint8_t> bytes = Manager::Vmessage (1, 0x101, 2, 0, body);
        dgcp2_packet packet;
        dgcp2_packet_init (&packet, 2);
        std::memcpy (packet.raw, bytes.data(), bytes.size());
        return packet;
    }

    // Reads up to the first zero unit, so entry.name must be terminated.
    std::u16string cmmName (const cmm_interface& entry) { return std::u16string ((const char16_t*) entry.name); }

    cmm_interface cmmEntry (const char* name, uint8_t last)
    {
        // Zeroed first because the loop stops before the end of the string: the zero already in
        // place terminates the name.
        cmm_interface entry {};
        for (int i = 0; name[i] != 0; ++i)
            entry.name[i] = (uint16_t) name[i];
        const uint8_t mac[6] = { 0x02, 0, 0, 0, 0, last };
        std::memcpy (entry.mac, mac, 6);
        return entry;
    }
}

TEST (CmmMessageTest, RegisterBodyIsARootArrayOfNameProcessIdAndFlag)
{
    dgcp2_packet packet;
    dgcp2_packet_init (&packet, 2);
    dgcp2_header_init (&packet, CMM_PROTOCOL, CMM_OPCODE_REGISTER);
    ASSERT_EQ (AUD_SUCCESS, cmm_register_body_write (&packet, "Conmon Manager Client", 0x01020304, false));
    const uint8_t* body = dgcp2_body (&packet);
    // 3 entries: name at 8, the process id aligned after the 22-byte name, flag 0.
    const uint8_t root[8] = { 0, 3, 0, 8, 0, 32, 0, 0 };
    EXPECT_EQ (0, std::memcmp (body, root, 8));
    EXPECT_STREQ ("Conmon Manager Client", (const char*) body + 8);
    // The process id is written in big-endian order.
    EXPECT_EQ (0, std::memcmp (body + 32, "\x01\x02\x03\x04", 4));
    // The name takes 21 characters and a terminator, so it ends at 8 + 22 = 30. The id moves up to
    // 32, the next multiple of four, and ends at 36.
    EXPECT_EQ (36, dgcp2_body_length (&packet));
}

TEST (CmmMessageTest, SetConfigRoundTripsThroughTheConfigurationReader)
{
    cmm_system_config config {};
    config.flags = CMM_CONFIG_HAS_INTERFACES | CMM_CONFIG_HAS_LOCK;
    config.lock = true;
    config.interfaces.count = 2;
    config.interfaces.interfaces[0] = cmmEntry ("eth0", 1);
    config.interfaces.interfaces[1] = cmmEntry ("wlan1", 2);

    dgcp2_packet packet;
    dgcp2_packet_init (&packet, 2);
    dgcp2_header_init (&packet, CMM_PROTOCOL, CMM_OPCODE_SET_CONFIG);
    ASSERT_EQ (AUD_SUCCESS, cmm_set_config_body_write (&packet, &config));

    dgcp2_array root;
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_get_array (&packet, 0, &root));
    ASSERT_EQ (3, root.count);
    // Entry 0 holds both flags together and entry 2 the lock. Entry 1 is the position of the
    // interface list and is handed to the list reader below.
    EXPECT_EQ (3, dgcp2_array_get (&root, 0));
    EXPECT_EQ (1, dgcp2_array_get (&root, 2));
    cmm_interface_list back;
    ASSERT_EQ (AUD_SUCCESS, cmm_interface_list_read (&packet, dgcp2_array_get (&root, 1), &back));
    EXPECT_EQ (0, cmm_interface_list_compare (&back, &config.interfaces));

    // Without flags: both entries 0.
    dgcp2_packet bare;
    dgcp2_packet_init (&bare, 2);
    dgcp2_header_init (&bare, CMM_PROTOCOL, CMM_OPCODE_SET_CONFIG);
    // Only the flags are cleared. The two interfaces and the lock are still set in config, so the
    // zeros show that the writer goes by the flags and not by the contents.
    config.flags = 0;
    ASSERT_EQ (AUD_SUCCESS, cmm_set_config_body_write (&bare, &config));
    ASSERT_EQ (AUD_SUCCESS, dgcp2_body_get_array (&bare, 0, &root));
    EXPECT_EQ (0, dgcp2_array_get (&root, 1));
    EXPECT_EQ (0, dgcp2_array_get (&root, 2));
}

TEST (CmmMessageTest, OptionsKeepAtMostSixteenInterfaces)
{
    std::vector<Manager::Interface> offered;
    // Twenty are offered and the first sixteen kept, so the last one read is number 15, in its
    // name as well as in its address.
    for (int i = 0; i < 20; ++i)
        offered.push_back (Manager::Vinterface ("if" + std::to_string (i), (uint8_t) i));
    dgcp2_packet packet = cmmReceived (Manager::VoptionsBody (offered));
    cmm_options options;
    ASSERT_EQ (AUD_SUCCESS, cmm_options_read (&packet, &options));
    EXPECT_EQ (16, options.count);
    EXPECT_EQ (u"if15", cmmName (options.interfaces[15]));
    EXPECT_EQ (15, options.interfaces[15].mac[5]);

    // A root array with a count of 0 is reported as missing data, not as an empty list.
    dgcp2_packet empty = cmmReceived ({ 0, 0 });
    EXPECT_EQ (AUD_ERR_NODATA, cmm_options_read (&empty, &options));
}

TEST (CmmMessageTest, StateReadsConfigurationsAndProcesses)
{
    Manager::State state;
    state.systemStatus = 2;
    // The reader keeps 31 characters and a terminator, which cuts this name after "thirt".
    state.deviceName = "a-device-name-longer-than-thirty-one";
    // Three interfaces are sent, but a configuration in the state keeps the first two.
    state.current = { Manager::Vinterface ("eth0", 1), Manager::Vinterface ("eth1", 2), Manager::Vinterface ("eth2", 3) };
    // Eighteen processes are two more than the reader keeps, and only number 1 carries the flag,
    // so a flag read from a neighbouring entry would show.
    for (uint32_t i = 0; i < 18; ++i)
        state.processes.push_back ({ "proc" + std::to_string (i), 100 + i, i == 1 });
    dgcp2_packet packet = cmmReceived (Manager::VstateBody (state));

    cmm_state read;
    ASSERT_EQ (AUD_SUCCESS, cmm_state_read (&packet, &read));
    EXPECT_EQ (2, read.system_status);
    EXPECT_STREQ ("a-device-name-longer-than-thirt", read.device_name);
    EXPECT_EQ (2, read.current.count);
    EXPECT_EQ (u"eth1", cmmName (read.current.interfaces[1]));
    EXPECT_EQ (0, read.pending.count);
    EXPECT_EQ (16, read.num_processes);
    EXPECT_STREQ ("proc1", read.processes[1].name);
    EXPECT_EQ (101u, read.processes[1].id);
    EXPECT_EQ (1u, read.processes[1].flag);
    EXPECT_EQ (0u, read.processes[2].flag);

    state.hasPending = true;
    state.pending = { Manager::Vinterface ("eth9", 9) };
    dgcp2_packet withPending = cmmReceived (Manager::VstateBody (state));
    ASSERT_EQ (AUD_SUCCESS, cmm_state_read (&withPending, &read));
    EXPECT_EQ (1, read.pending.count);
    EXPECT_EQ (9, read.pending.interfaces[0].mac[5]);

    // The four announced entries are all present, so this body is not cut off. It fails because a
    // state needs more than four.
    dgcp2_packet shortRoot = cmmReceived ({ 0, 4, 0, 1, 0, 0, 0, 0, 0, 0 });
    EXPECT_EQ (AUD_ERR_NODATA, cmm_state_read (&shortRoot, &read));
}

TEST (CmmMessageTest, CapabilitiesNeedFourEntries)
{
    dgcp2_packet packet = cmmReceived (Manager::VcapabilitiesBody (7, 8, 0x0900, 2));
    cmm_capabilities capabilities;
    ASSERT_EQ (AUD_SUCCESS, cmm_capabilities_read (&packet, &capabilities));
    EXPECT_EQ (7, capabilities.value1);
    EXPECT_EQ (8, capabilities.value2);
    EXPECT_EQ (0x0900, capabilities.value3);
    EXPECT_EQ (2u, capabilities.max_interfaces);

    // Three entries that are all there count as missing data, whereas a count of 4 with a single
    // entry behind it, as in the next body, counts as invalid data.
    dgcp2_packet three = cmmReceived ({ 0, 3, 0, 1, 0, 2, 0, 3 });
    EXPECT_EQ (AUD_ERR_NODATA, cmm_capabilities_read (&three, &capabilities));
    dgcp2_packet cut = cmmReceived ({ 0, 4, 0, 1 });
    EXPECT_EQ (AUD_ERR_INVALIDDATA, cmm_capabilities_read (&cut, &capabilities));
    dgcp2_packet none = cmmReceived ({});
    EXPECT_NE (AUD_SUCCESS, cmm_capabilities_read (&none, &capabilities));
}

TEST (CmmMessageTest, ManagerStatusNamesAndErrors)
{
    EXPECT_STREQ ("System error", cmm_status_name (0x103));
    EXPECT_EQ (AUD_ERR_SYSTEM, cmm_status_to_error (0x103));
    EXPECT_STREQ ("Invalid State", cmm_status_name (0x102));
    EXPECT_EQ (AUD_ERR_INVALIDSTATE, cmm_status_to_error (0x102));
    EXPECT_EQ (AUD_ERR_INVALIDDATA, cmm_status_to_error (0x100));
    EXPECT_STREQ ("Not connected", cmm_status_name (0x81));
    EXPECT_EQ (AUD_ERR_NOTCONN, cmm_status_to_error (0x81));
    // An unknown code gives a placeholder text and not null: one question mark for a manager
    // status, three for a system status.
    EXPECT_STREQ ("?", cmm_status_name (0x55));
    EXPECT_STREQ ("Options Changed", cmm_system_status_name (4));
    EXPECT_STREQ ("???", cmm_system_status_name (5));
}
