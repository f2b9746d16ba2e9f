// The serial-over-IP adapters' datagrams: the settings block and the two message
// layouts read and written through their field views, against bytes written out by
// hand here.
#include "VProtocolTestSupport.h"
#include "support/VTestFiles.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include "core/VSystemSettings.h"
#include "model/identity/VIP232DeviceID.h"
#include "protocols/VIP232ConfigMessage.h"
#include "protocols/VIP232ConfigPayload.h"

namespace
{
/** An adapter whose every field differs from its neighbours' bytes. */
VIP232DeviceID::Ptr ip232Adapter()
{
    VIP232DeviceID::Ptr adapter (new VIP232DeviceID());
    const uint8_t mac[6] = { 0x00, 0x20, 0x4A, 0x01, 0x02, 0x03 };
    const uint8_t target[4] = { 192, 168, 1, 20 }, own[4] = { 192, 168, 1, 50 }, gateway[4] = { 192, 168, 1, 1 },
                  mask[4] = { 255, 255, 255, 0 };
    // The ID is the MAC read as one number with the first byte highest, so the two have to agree
    // for a round trip.
    adapter->VsetID (0x00204A010203ull);
    adapter->VsetMAC (mac);
    adapter->VsetTargetIP (target);
    adapter->VsetTargetPort (4001);
    adapter->VsetIPAddress (own);
    adapter->VsetGateway (gateway);
    adapter->VsetSubnetMask (mask);
    adapter->VsetDevicePort (5000);
    adapter->VsetMode (1);
    adapter->VsetBaudRate (115200);
    adapter->VsetSerialParameters (3);
    adapter->VsetAdapterID (0x1234);
    adapter->VsetIDType (2);
    // The high half of the byte is the major version and the low half the minor one, so 0x12 reads
    // as "1.2".
    adapter->VsetAdapterVersion (0x12);
    return adapter;
}

/** The adapter's 21-byte block: addresses first octet first, numbers LSB first. */
VBytes ip232Block()
{
    // Target address and port, own address and port, gateway, mode, rate, serial format. 4001 is
    // 0x0FA1 and goes out as A1 0F; 115200 is 0x01C200 and takes the three bytes 00 C2 01, right
    // before the format byte 03.
    return VhexBytes ("C0 A8 01 14  A1 0F  C0 A8 01 32  88 13  C0 A8 01 01  01  00 C2 01 03");
}

VBytes ip232Bytes (const uint8_t* data, int size)
{
    return VBytes (data, data + size);
}
} // namespace

using VIP232ConfigMessageTest = VTempDataFolder;

TEST_F (VIP232ConfigMessageTest, BothLayoutsPutEveryFieldWhereTheAdaptersExpectIt)
{
    auto adapter = ip232Adapter();
    const auto code = VasciiBytes (VSystemSettings::defaultIP232AccessCode);
    // Both layouts end with these seven bytes: the adapter ID 0x1234 low byte first, the ID type
    // and the subnet mask.
    const auto tail = VhexBytes ("34 12  02  FF FF FF 00");

    // Four bytes more than the layout needs: with an offset of 2, two zero bytes on either side
    // show that nothing is written outside the view.
    uint8_t write[VIP232ConfigMessage::writeSize + 4] {};
    VIP232ConfigMessage writeView;
    int offset = 2;
    ASSERT_TRUE (writeView.VbindWrite (write, (int) sizeof (write), offset));
    // A successful bind moves the offset past the bytes it took, so that further views could
    // follow in the same buffer.
    EXPECT_EQ (offset, 2 + VIP232ConfigMessage::writeSize);
    writeView.VsetFromDeviceID (adapter.get());
    EXPECT_EQ (ip232Bytes (write, (int) sizeof (write)),
               VhexBytes ("00 00") + VhexBytes ("00 20 4A 01 02 03") + code + ip232Block() + tail + VhexBytes ("00 00"));

    uint8_t announcement[VIP232ConfigMessage::announcementSize] {};
    VIP232ConfigMessage announcementView;
    offset = 0;
    // Here one version byte stands where the write layout has the six-byte access code, which
    // makes 35 bytes instead of 40.
    ASSERT_TRUE (announcementView.VbindAnnouncement (announcement, (int) sizeof (announcement), offset));
    announcementView.VsetFromDeviceID (adapter.get());
    EXPECT_EQ (ip232Bytes (announcement, (int) sizeof (announcement)),
               VhexBytes ("00 20 4A 01 02 03  12") + ip232Block() + tail);
}

TEST_F (VIP232ConfigMessageTest, AnAnnouncementReadsBackIntoEveryFieldOfAFreshIdentity)
{
    const auto bytes = VhexBytes ("00 11 22 33 44 55  12") + ip232Block() + VhexBytes ("34 12  02  FF FF FF 00");
    // The view binds to a buffer it could write to, so it works on a copy and the original stays
    // for the comparison at the end.
    auto received = bytes;
    VIP232ConfigMessage view;
    int offset = 0;
    ASSERT_TRUE (view.VbindAnnouncement (received.data(), (int) received.size(), offset));
    VIP232DeviceID::Ptr adapter (new VIP232DeviceID());
    view.VwriteToDeviceID (adapter.get());

    EXPECT_EQ (adapter->VgetID(), 0x001122334455ull);
    EXPECT_EQ (ip232Bytes (adapter->VgetMAC(), 6), VhexBytes ("00 11 22 33 44 55"));
    EXPECT_EQ (adapter->VgetVersion(), "1.2");
    EXPECT_EQ (adapter->VgetTargetIPText(), "192.168.1.20");
    EXPECT_EQ (adapter->VgetTargetPort(), 4001);
    EXPECT_EQ (adapter->VgetIPAddressText(), "192.168.1.50");
    EXPECT_EQ (adapter->VgetDevicePort(), 5000);
    EXPECT_EQ (ip232Bytes (adapter->VgetGateway(), 4), VhexBytes ("C0 A8 01 01"));
    EXPECT_EQ (adapter->VgetMode(), 1);
    EXPECT_EQ (adapter->VgetBaudRate(), 115200u);
    EXPECT_EQ (adapter->VgetSerialParameters(), 3);
    EXPECT_EQ (adapter->VgetAdapterID(), 0x1234);
    EXPECT_EQ (adapter->VgetIDType(), 2);
    EXPECT_EQ (adapter->VgetBroadcastText(), "192.168.1.255");
    EXPECT_EQ (received, bytes) << "reading leaves the datagram as it was";

    // Written back, the identity gives the same datagram.
    uint8_t again[VIP232ConfigMessage::announcementSize] {};
    offset = 0;
    // The same view is bound again, now to an empty buffer; from here on it no longer touches the
    // received bytes.
    view.VbindAnnouncement (again, (int) sizeof (again), offset);
    view.VsetFromDeviceID (adapter.get());
    EXPECT_EQ (ip232Bytes (again, (int) sizeof (again)), bytes);
}

TEST_F (VIP232ConfigMessageTest, ARateBeyondTwentyFourBitsKeepsTheSerialFormatByte)
{
    auto adapter = ip232Adapter();
    // The rate has only three bytes in the block. 9600 is 0x2580, stored as 80 25 00, and the bit
    // above them would land in the serial format byte if it were not cut off.
    adapter->VsetBaudRate (0x01000000u + 9600);
    uint8_t block[VIP232ConfigPayload::size] {};
    VIP232ConfigPayload view;
    int offset = 0;
    ASSERT_TRUE (view.Vbind (block, (int) sizeof (block), offset));
    view.VsetFromDeviceID (adapter.get());
    // Bytes 17 to 19 hold the rate and byte 20 the serial format, which must still be 3.
    EXPECT_EQ (ip232Bytes (block + 17, 4), VhexBytes ("80 25 00 03"));

    VIP232DeviceID::Ptr readBack (new VIP232DeviceID());
    view.VwriteToDeviceID (readBack.get());
    EXPECT_EQ (readBack->VgetBaudRate(), 9600u);
    EXPECT_EQ (readBack->VgetSerialParameters(), 3);
}

TEST_F (VIP232ConfigMessageTest, ViewsThatDoNotFitTheirBufferStayUnboundAndTouchNothing)
{
    struct Case
    {
        const char* what;
        int capacity;
        int offset;
    };
    // The second case has 43 bytes, of which 39 remain after the offset, one too few. The third
    // has room to spare and is refused for its negative offset alone.
    const Case cases[] = {
        { "one byte short", VIP232ConfigMessage::writeSize - 1, 0 },
        { "offset pushes it past the end", VIP232ConfigMessage::writeSize + 3, 4 },
        { "negative offset", VIP232ConfigMessage::writeSize + 8, -1 },
        { "no room at all", 0, 0 },
    };
    auto adapter = ip232Adapter();
    for (const auto& c : cases)
    {
        // At least one byte even for a capacity of 0, so that the view gets a real address and
        // only the stated capacity can refuse it. The filler EE shows up stray writes.
        std::vector<uint8_t> buffer ((size_t) juce::jmax (1, c.capacity), 0xEE);
        VIP232ConfigMessage view;
        int offset = c.offset;
        EXPECT_FALSE (view.VbindWrite (buffer.data(), c.capacity, offset)) << c.what;
        EXPECT_EQ (offset, c.offset) << c.what;
        EXPECT_FALSE (view.VisBound()) << c.what;
        // Both calls are made on the unbound view on purpose: they have to do nothing, so a caller
        // that missed the failed bind does no harm to the buffer.
        view.VsetFromDeviceID (adapter.get());
        view.VwriteToDeviceID (adapter.get());
        EXPECT_EQ (buffer, std::vector<uint8_t> (buffer.size(), 0xEE)) << c.what;
    }

    // The announcement is shorter: 35 bytes are enough for it, not for a write.
    uint8_t exact[VIP232ConfigMessage::announcementSize] {};
    VIP232ConfigMessage view;
    int offset = 0;
    EXPECT_FALSE (view.VbindWrite (exact, (int) sizeof (exact), offset));
    // The same view and offset can be used again, because the refused bind before left the offset
    // at 0.
    EXPECT_TRUE (view.VbindAnnouncement (exact, (int) sizeof (exact), offset));
    EXPECT_FALSE (view.VisWriteLayout());
}

TEST_F (VIP232ConfigMessageTest, OnlyExactlyThirtyFiveBytesReadAsAnAnnouncement)
{
    // The computer's own 40-byte probe and write loop back to the adapters' port: a
    // buffer of any length but 35 (from the offset on) is refused and the identity
    // it would have been read into keeps every field.
    struct Case
    {
        const char* what;
        int size;
        int offset;
        bool binds;
    };
    // The length has to match exactly, unlike for a write, which may be bound inside a larger
    // buffer. What counts is the size less the offset: 36 bytes from offset 1 are accepted, 35
    // from offset 1 are not.
    const Case cases[] = {
        { "an announcement", 35, 0, true },
        { "one byte short", 34, 0, false },
        { "one byte over", 36, 0, false },
        { "the probe or a configuration write", 40, 0, false },
        { "35 bytes left after the offset", 36, 1, true },
        { "34 bytes left after the offset", 35, 1, false },
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> buffer ((size_t) c.size, 0x5A);
        VIP232ConfigMessage view;
        int offset = c.offset;
        EXPECT_EQ (view.VbindAnnouncement (buffer.data(), c.size, offset), c.binds) << c.what;
        // A successful bind ends exactly at the end of the buffer, a refused one leaves the offset
        // where it was.
        EXPECT_EQ (offset, c.binds ? c.size : c.offset) << c.what;

        auto adapter = ip232Adapter();
        VIP232DeviceID::Ptr before (new VIP232DeviceID());
        // A snapshot from before the read, so that the comparison covers the whole identity and
        // not just the two texts checked after it.
        before->VcopyFrom (*adapter, false);
        view.VwriteToDeviceID (adapter.get());
        EXPECT_EQ (adapter->VisEqual (*before), ! c.binds) << c.what;
        EXPECT_EQ (adapter->VgetVersion(), c.binds ? "5.10" : "1.2") << c.what;
        EXPECT_EQ (adapter->VgetTargetIPText(), c.binds ? "90.90.90.90" : "192.168.1.20") << c.what;
    }
}

TEST_F (VIP232ConfigMessageTest, TheBlockReadFromAnAnnouncementWritesBackItsOwnBytes)
{
    // Bytes 7 to 27 of an announcement, read into an identity and written out again
    // through the block view alone; every field differs from its neighbours.
    const auto block = VhexBytes ("0A 01 02 03  34 12  0A 01 02 63  01 80  0A 01 02 FE  03  00 4B 00 1F");
    auto announcement = VhexBytes ("00 20 4A 09 08 07  21") + block + VhexBytes ("02 00  01  FF FF 00 00");
    VIP232ConfigMessage view;
    int offset = 0;
    ASSERT_TRUE (view.VbindAnnouncement (announcement.data(), (int) announcement.size(), offset));
    VIP232DeviceID::Ptr adapter (new VIP232DeviceID());
    view.VwriteToDeviceID (adapter.get());

    EXPECT_EQ (adapter->VgetTargetIPText(), "10.1.2.3");
    EXPECT_EQ (adapter->VgetTargetPort(), 0x1234);
    EXPECT_EQ (adapter->VgetIPAddressText(), "10.1.2.99");
    EXPECT_EQ (adapter->VgetDevicePort(), 0x8001);
    EXPECT_EQ (ip232Bytes (adapter->VgetGateway(), 4), VhexBytes ("0A 01 02 FE"));
    EXPECT_EQ (adapter->VgetMode(), 3);
    EXPECT_EQ (adapter->VgetBaudRate(), 19200u);
    EXPECT_EQ (adapter->VgetSerialParameters(), 31);
    EXPECT_EQ (adapter->VgetVersion(), "2.1");
    EXPECT_EQ (adapter->VgetBroadcastText(), "10.1.255.255") << "from the announced mask";

    uint8_t again[VIP232ConfigPayload::size] {};
    VIP232ConfigPayload blockView;
    offset = 0;
    // The block view works without a message around it, so the same 21 bytes can be checked apart
    // from the MAC, version and tail.
    ASSERT_TRUE (blockView.Vbind (again, (int) sizeof (again), offset));
    blockView.VsetFromDeviceID (adapter.get());
    EXPECT_EQ (ip232Bytes (again, (int) sizeof (again)), block);
}

TEST_F (VIP232ConfigMessageTest, TheAccessCodeIsASavedSettingThatRefusesTextsOfAnotherShape)
{
    VLogCapture log;
    // The settings are one shared object, so a code set here stays in force for later users until
    // it is set or loaded again.
    auto& settings = VSystemSettings::get();
    EXPECT_EQ (settings.VgetIP232AccessCode(), "888888");
    // Empty, too short, too long, a tab among six characters, and six characters of which the last
    // is not ASCII. The conversion from UTF-8 makes that last one a single character, so its
    // length alone would pass.
    for (const char* refused : { "", "12345", "1234567", "12\t456", "12345\xc3\xa9" })
    {
        EXPECT_FALSE (settings.VsetIP232AccessCode (juce::String::fromUTF8 (refused))) << refused;
        // A refused text must leave the earlier code in place, not clear it.
        EXPECT_EQ (settings.VgetIP232AccessCode(), "888888");
    }
    ASSERT_TRUE (settings.VsetIP232AccessCode ("AB12yz"));

    auto adapter = ip232Adapter();
    uint8_t write[VIP232ConfigMessage::writeSize] {};
    VIP232ConfigMessage view;
    int offset = 0;
    view.VbindWrite (write, (int) sizeof (write), offset);
    // The identity carries no access code; the view takes it from the settings when it fills a
    // write, so the code has to be set before this call.
    view.VsetFromDeviceID (adapter.get());
    // The code follows the six MAC bytes, so it fills bytes 6 to 11.
    EXPECT_EQ (ip232Bytes (write + 6, 6), VasciiBytes ("AB12yz"));

    // Saved and read back; a hand-edited value of another shape reads as the default.
    ASSERT_TRUE (settings.VsaveSettings());
    const auto file = settings.VgetSettingsFile();
    EXPECT_TRUE (file.loadFileAsString().contains ("IP232_ACCESS_CODE=\"AB12yz\""));
    // The file is changed behind the setter's back, so only the check made while loading can catch
    // the wrong length.
    ASSERT_TRUE (VTestFiles::VwriteText (file, file.loadFileAsString().replace ("AB12yz", "toolongcode")));
    // One bad value does not fail the whole load: it succeeds, logs the setting by name and puts
    // the default in place of the code still held in memory.
    ASSERT_TRUE (settings.VloadSettings());
    EXPECT_EQ (settings.VgetIP232AccessCode(), "888888");
    EXPECT_TRUE (log.text().contains ("IP232_ACCESS_CODE is not six printable characters"));
}
