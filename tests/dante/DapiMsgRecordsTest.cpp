/*
 * Builds device and query packets in local buffers with the dapi_msg writer, then reads them back
 * through the record decoders. DeviceAnswer lays out one response whose second part points to a
 * device record, which points on to an information record and a list of services, by 16-bit
 * offsets counted from the start of the message record. Decoding follows the same chain: open the
 * packet, read the message, read the body, then follow record_offset to the device. The failure
 * test damages one heap field between building and reading, so the device read has to refuse it.
 */
#include "dante/library/dapi/dapi_msg.h"
#include "dante/library/dapi/dapi_msg_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    /** A device answer: body with a device record that has information and services. */
    struct DeviceAnswer
    {
        uint8_t buffer[1024];
        dapi_msg_writer writer {};
        dapi_msg_out out {};
        uint16_t nameOffset = 0, infoOffset = 0, serviceOffset[3] {};

        // Offsets from the heap count from the record start, so the record's own place in the
        // packet has to be added. Before dapi_msg_begin_response this would point into the packet
        // header.
        uint8_t* at (uint16_t offset) { return buffer + out.offset + offset; }

        DeviceAnswer (const char* name = "stage-box")
        {
            dapi_msg_writer_init (&writer, buffer, sizeof (buffer));
            dapi_msg_begin_response (&writer, &out, 0x2009, 42);
            // The body is reserved before any heap item because the heap starts where the second
            // part ends. Its 24 bytes are filled last, once the offset of the device record is
            // known.
            dapi_msg_set_body (&out, 24);
            uint16_t text = 0, value = 0, address = 0, list = 0, device = 0, types[3] {}, txt = 0;
            dapi_msg_heap_add_string (&out, &nameOffset, name);
            dapi_msg_heap_add_string (&out, &text, "rack 3");
            const uint8_t eight[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
            dapi_msg_heap_add (&out, &value, 8, eight);
            const uint8_t where[6] = { 0x0A, 0, 0, 7, 0x12, 0x34 };
            dapi_msg_heap_add (&out, &address, 6, where);
            dapi_msg_heap_alloc (&out, &infoOffset, 20);
            dapi_put16 (at (infoOffset), 1 | 2 | 8 | 0x10 | 0x20);
            dapi_put16 (at (infoOffset) + 2, text);
            dapi_put16 (at (infoOffset) + 4, value);
            dapi_put16 (at (infoOffset) + 8, address);
            // The low three bits of 0x37 are 7, and the decoder is expected to report a value
            // above 2 as 255 in device.small.
            at (infoOffset)[11] = 0x37;   // low bits 7: above 2
            dapi_put32 (at (infoOffset) + 12, 0xCAFEF00D);
            const char* names[3] = { "_other._udp", "_netaudio-cmc._udp", "_netaudio-arc._udp" };
            dapi_msg_heap_add (&out, &txt, 5, "txt=1");
            // The unknown type comes first to show that it does not end the walk over the list.
            // Ports follow the index (4440, CMC 4441, ARC 4442), so mixed-up services show as a
            // wrong port.
            for (int i = 0; i < 3; ++i)
            {
                dapi_msg_heap_add_string (&out, &types[i], names[i]);
                dapi_msg_heap_alloc (&out, &serviceOffset[i], 12);
                dapi_put16 (at (serviceOffset[i]), 1 | 2 | 4);
                dapi_put16 (at (serviceOffset[i]) + 2, types[i]);
                dapi_put16 (at (serviceOffset[i]) + 4, txt);
                dapi_put16 (at (serviceOffset[i]) + 6, 5);
                dapi_put16 (at (serviceOffset[i]) + 8, (uint16_t) (4440 + i));
            }
            dapi_msg_heap_alloc (&out, &list, 10);
            dapi_put16 (at (list), 3);
            for (int i = 0; i < 3; ++i)
                dapi_put16 (at (list) + 4 + 2 * i, serviceOffset[i]);
            dapi_msg_heap_alloc (&out, &device, 8);
            dapi_put16 (at (device), nameOffset);
            dapi_put16 (at (device) + 2, 1 | 2);
            dapi_put16 (at (device) + 4, infoOffset);
            dapi_put16 (at (device) + 6, list);
            uint8_t* body = dapi_msg_out_second (&out);
            std::memset (body, 0xAB, 16);
            dapi_put32 (body + 16, 9);
            dapi_put16 (body + 20, 1 | 2);
            dapi_put16 (body + 22, device);
        }

        // Returns the opening error if there is one, otherwise the result of reading the first
        // message. The decoded message refers to bytes in buffer, so it is good for as long as
        // this object lives.
        aud_error read (dapi_msg* message)
        {
            dapi_msg_reader reader {};
            const aud_error opened = dapi_msg_open (&reader, buffer, dapi_msg_writer_length (&writer));
            return opened != AUD_SUCCESS ? opened : dapi_msg_read (&reader, 0, message);
        }
    };
}

TEST (DapiMsgRecords, DecodesADeviceWithInformationAndKnownServices)
{
    DeviceAnswer answer;
    dapi_msg message {};
    ASSERT_EQ (answer.read (&message), AUD_SUCCESS);
    dapi_device_body body {};
    ASSERT_EQ (dapi_device_body_read (&message, 0x2009, &body), AUD_SUCCESS);
    EXPECT_EQ (body.value16, 42);
    EXPECT_EQ (body.flags, 3);
    EXPECT_EQ (dapi_device_body_read (&message, 0x200A, &body), AUD_ERR_INVALIDDATA) << "another type";

    dapi_device_info device {};
    ASSERT_EQ (dapi_device_record_read (&message, body.record_offset, &device), AUD_SUCCESS);
    EXPECT_STREQ (device.name, "stage-box");
    EXPECT_STREQ (device.text, "rack 3");
    EXPECT_EQ (device.value1[7], 8);
    EXPECT_EQ (device.domain_node, 0x0A000007u);
    EXPECT_EQ (device.domain_port, 0x1234);
    EXPECT_EQ (device.small, 255);
    EXPECT_EQ (device.value32a, 0xCAFEF00Du);
    EXPECT_EQ (device.services, DAPI_SERVICE_ARC | DAPI_SERVICE_CMC);
    EXPECT_EQ (device.arc.port, 4442);
    EXPECT_EQ (device.cmc.port, 4441);
    ASSERT_EQ (device.cmc.txt_length, 5);
    EXPECT_EQ (std::memcmp (device.cmc.txt, "txt=1", 5), 0);
}

TEST (DapiMsgRecords, RefusesOffsetsThatDoNotResolve)
{
    // spoil edits the finished packet in place. Offset 8 in the last row lands in the first part,
    // right after the 8-byte record header, while 0xFFF0 lies far beyond the 1024-byte buffer.
    struct Case { const char* name; void (*spoil) (DeviceAnswer&); };
    const Case cases[] = {
        { "name of 32 characters or more", [] (DeviceAnswer& a) { a.at (a.nameOffset)[31] = 'x'; } },
        { "information text offset past the record", [] (DeviceAnswer& a) { dapi_put16 (a.at (a.infoOffset) + 2, 0xFFF0); } },
        { "service TXT longer than the record", [] (DeviceAnswer& a) { dapi_put16 (a.at (a.serviceOffset[1]) + 6, 0x7FFF); } },
        { "service without a type", [] (DeviceAnswer& a) { dapi_put16 (a.at (a.serviceOffset[2]), 4); } },
        { "address offset into the first part", [] (DeviceAnswer& a) { dapi_put16 (a.at (a.infoOffset) + 8, 8); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The name has 31 characters, so its terminator sits at index 31. Overwriting that byte
        // lets the string run on to 32 characters or more; a shorter name would still end earlier.
        DeviceAnswer answer ("a name of exactly thirty-one ch");
        c.spoil (answer);
        dapi_msg message {};
        ASSERT_EQ (answer.read (&message), AUD_SUCCESS);
        dapi_device_body body {};
        ASSERT_EQ (dapi_device_body_read (&message, 0x2009, &body), AUD_SUCCESS);
        dapi_device_info device {};
        EXPECT_EQ (dapi_device_record_read (&message, body.record_offset, &device), AUD_ERR_INVALIDDATA);
    }
}

TEST (DapiMsgRecords, QueryBodiesRoundTrip)
{
    uint8_t buffer[256];
    dapi_msg_writer writer {};
    dapi_msg_writer_init (&writer, buffer, sizeof (buffer));
    dapi_msg_out out {};
    ASSERT_EQ (dapi_msg_begin_request (&writer, &out, 0x2008, 3), AUD_SUCCESS);
    uint8_t identity[16];
    std::memset (identity, 0x5A, sizeof (identity));
    const uint16_t small = 77;
    // The refused call must leave the record usable, because the next line writes a query into the
    // same one. The temporary string lives until the call returns.
    EXPECT_EQ (dapi_msg_write_device_query (&out, identity, 5, std::string (32, 'n').c_str(), nullptr, nullptr), AUD_ERR_INVALIDPARAMETER);
    ASSERT_EQ (dapi_msg_write_device_query (&out, identity, 5, "console", nullptr, &small), AUD_SUCCESS);

    dapi_msg_reader reader {};
    ASSERT_EQ (dapi_msg_open (&reader, buffer, dapi_msg_writer_length (&writer)), AUD_SUCCESS);
    dapi_msg message {};
    ASSERT_EQ (dapi_msg_read (&reader, 0, &message), AUD_SUCCESS);
    ASSERT_EQ (message.length_b, 32);
    // Bits 2 and 4 stand for the two optional arguments that were given, the name at offset 24 and
    // the number at offset 30; the null argument sets no bit.
    EXPECT_EQ (dapi_be16 (message.second + 22), 2 | 4);
    EXPECT_STREQ (dapi_msg_string_at (&message, dapi_be16 (message.second + 24)), "console");
    EXPECT_EQ (dapi_be16 (message.second + 30), 77);

    dapi_msg_out second {};
    ASSERT_EQ (dapi_msg_begin_request (&writer, &second, 0x2008, 4), AUD_SUCCESS);
    EXPECT_EQ (dapi_msg_write_device_query_short (&second, identity, 2, true), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (dapi_msg_write_device_query_short (&second, identity, 1, true), AUD_SUCCESS);
}
