/*
 * Checks a protocol description on its own: reading attributes and children from XML, linking
 * messages with tables, writing, copying and filling a parameter ID. Most tests load XML text
 * through a helper and then look at the resulting object or at the text it writes. One large
 * sample protocol, holding broken references and incomplete entries on purpose, serves several of
 * them. Links are checked by comparing pointers, since messages, fields and periodic entries refer
 * to objects of the same description.
 */
#include "VProtocolTestSupport.h"
#include "support/VLogCapture.h"
#include "support/VRegressionInputs.h"
#include "support/VSanitizerReports.h"
#include "support/VTestEnvironment.h"

#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericProtocolDescription.h"

namespace
{
// Text that does not parse gives a description in its default state, not null, so a typing error
// in a test's XML shows up as missing values.
std::unique_ptr<VGenericProtocolDescription> loadDescription (const juce::String& xml)
{
    auto description = std::make_unique<VGenericProtocolDescription>();
    if (auto element = VparseProtocolXml (xml))
        description->VloadXML (*element);
    return description;
}

std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    auto* data = static_cast<const uint8_t*> (block.getData());
    // An empty block yields an empty vector, since both ends of the range are then the same
    // pointer.
    return { data, data + block.getSize() };
}

/** The attributes part of what a description writes (up to the first ">"). */
juce::String writtenAttributes (const VGenericProtocolDescription& description)
{
    return VwrittenText (description).upToFirstOccurrenceOf (">", false, false);
}

// The process list names message 9, which does not exist, and omits message 4, which is incoming.
// Field 1 asks for string table 8 and one periodic entry for message 77, both absent. One key
// parameter has no ID and is dropped on load; another has type 0, which is kept but produces no
// attribute.
const char* const fullProtocol = R"(<DEFINITION REMOTE_PORT="5010" TRANSPORT="1" LOCAL_UDP_PORT="7" NEED_UDP_SERVER="TRUE" FRAME_TYPE="1"
        START_BYTES="02 " STOP_BYTES="03 " PROCESS_MESSAGE_ID_LIST="3 9" VP_SPECIAL_HANDLE="TRUE" FIXED_LENGTH="12" LENGTH_SIZE="2">
    <MSG ID="3" NAME="Reply" IN_OUT="1" LOOKUP_TABLE="1"><FIELD ID="0" WIDTH="1" FIELD_D_TYPE="30" STRING_LOOKUP_TABLE="7"/>
      <FIELD ID="1" FIELD_D_TYPE="30" STRING_LOOKUP_TABLE="8"/><PROCESS_PROXY KEY_FIELDS="0" VALUE_FIELD="1"/></MSG>
    <MSG ID="4" NAME="Other reply" IN_OUT="1"/>
    <MSG ID="5" NAME="Set"/>
    <UDP_PERIODIC_MESSAGE><OUT_MESSAGE MESSAGE_ID="5" PERIODIC_TIME="1000"/><ANY MESSAGE_ID="77"/></UDP_PERIODIC_MESSAGE>
    <KEY_PARAM_ID ID="0" PARAM_ID_D_TYPE="2" NAME="Zone" DEFAULT="300"/>
    <KEY_PARAM_ID PARAM_ID_D_TYPE="2" NAME="No ID"/>
    <KEY_PARAM_ID ID="1" PARAM_ID_D_TYPE="0" NAME="Unknown" DEFAULT="5"/>
    <KEY_PARAM_ID ID="2" PARAM_ID_D_TYPE="1" NAME="Bytes" DEFAULT="01  02"/>
    <DEVICE_PARAM_ID ID="0" PARAM_ID_D_TYPE="12" NAME="Unit" DEFAULT="A&lt;1"/>
    <VALUE_TABLE TABLE_ID="1"><ENTRY DSP="0" UI="0" DS="Off"/></VALUE_TABLE>
    <STRING_TO_INT_TABLE TABLE_ID="7"><ENTRY DSP_STR="MIC" DSP_INT="0"/></STRING_TO_INT_TABLE>
  </DEFINITION>)";
} // namespace

using VGenericProtocolDescriptionTest = VTempDataFolder;

TEST_F (VGenericProtocolDescriptionTest, AttributesReadWithTheirDefaultsAndByteLists)
{
    const auto empty = loadDescription ("<DEFINITION/>");
    EXPECT_EQ (empty->VgetTransport(), 0);
    EXPECT_EQ (empty->VgetRemotePort(), 0);
    EXPECT_EQ (empty->VgetFrameType(), 0);
    EXPECT_FALSE (empty->VisTCPKeepConnection());
    EXPECT_FALSE (empty->VneedsUDPServer());
    EXPECT_EQ (empty->VgetLengthStart(), 0);
    EXPECT_EQ (empty->VgetStartBytes().getSize(), 0u);
    EXPECT_TRUE (empty->VgetMessages().empty());

    struct Case { const char* startBytes; std::vector<uint8_t> bytes; };
    // Digits may be in either case, a 0x prefix is accepted and a run of spaces counts as one
    // separator.
    const Case cases[] = {
        { "0d 0a ", { 0x0D, 0x0A } },
        { "0x0D 0x0A", { 0x0D, 0x0A } },
        { "0D   0A", { 0x0D, 0x0A } },
        { "0102030405060708090a0b0c0d0e0f1", {} }, // 31 characters: ignored
        { "", {} },
    };
    for (const auto& c : cases)
    {
        const auto description = loadDescription ("<DEFINITION FRAME_TYPE=\"1\" START_BYTES=\"" + juce::String (c.startBytes) + "\"/>");
        EXPECT_EQ (bytesOf (description->VgetStartBytes()), c.bytes) << c.startBytes;
    }
}

// Loading stops at the bad value and keeps what was read before it. The port 23 stays, but the
// valid 02 in the same list is discarded with 1FF, and neither the stop bytes nor the children are
// read.
TEST_F (VGenericProtocolDescriptionTest, AByteAboveFFStopsTheLoadWithAnErrorLine)
{
    VLogCapture log;
    const auto description = loadDescription (R"(<DEFINITION REMOTE_PORT="23" START_BYTES="02 1FF" STOP_BYTES="03">
        <KEY_PARAM_ID ID="0" PARAM_ID_D_TYPE="2"/><MSG ID="1"/></DEFINITION>)");
    EXPECT_EQ (description->VgetRemotePort(), 23);
    EXPECT_EQ (description->VgetStartBytes().getSize(), 0u);
    EXPECT_EQ (description->VgetStopBytes().getSize(), 0u);
    EXPECT_TRUE (description->VgetKeyParameters().isEmpty());
    EXPECT_TRUE (description->VgetMessages().empty());
    EXPECT_EQ (log.count ("VGenericProtocolDescription->VloadXML: Invalid byte value in START_BYTES"), 1);
}

// The first entry with an ID wins and later ones are dropped. Message ID 0 and a value table
// without an ID, which reads as -1, are reported with the same "Duplicate" line although each
// occurs once.
TEST_F (VGenericProtocolDescriptionTest, ChildrenLoadLinkAndRejectDuplicates)
{
    VLogCapture log;
    const auto description = loadDescription (R"(<DEFINITION>
        <MSG ID="5" NAME="first"/><MSG ID="5" NAME="second"/><MSG ID="0"/>
        <VALUE_TABLE TABLE_ID="1"/><VALUE_TABLE TABLE_ID="1"/><VALUE_TABLE/>
        <STRING_TO_INT_TABLE TABLE_ID="2"/><STRING_TO_INT_TABLE TABLE_ID="2"/></DEFINITION>)");

    EXPECT_EQ (log.count ("VGenericProtocolDescription->VloadXML: Duplicate message ID :5"), 1);
    EXPECT_EQ (log.count ("VGenericProtocolDescription->VloadXML: Duplicate message ID :0"), 1);
    EXPECT_EQ (log.count ("VGenericProtocolDescription->VloadXML: Duplicate value lookup table ID :1"), 1);
    EXPECT_EQ (log.count ("VGenericProtocolDescription->VloadXML: Duplicate value lookup table ID :-1"), 1);
    EXPECT_EQ (log.count ("VGenericProtocolDescription->VloadXML: Duplicate string lookup table ID :2"), 1);
    ASSERT_NE (description->VfindMessage (5), nullptr);
    EXPECT_EQ (description->VfindMessage (5)->VgetName(), "first");

    const auto full = loadDescription (fullProtocol);
    auto* reply = full->VfindMessage (3);
    ASSERT_NE (reply, nullptr);
    // The string table is written after the message and still found; a missing one is none.
    EXPECT_EQ (reply->VgetFields()[0]->VgetStringTable(), full->VfindStringTable (7));
    EXPECT_EQ (reply->VgetFields()[1]->VgetStringTable(), nullptr);
    // Only message 3 remains: 9 has no definition, and 4 was not listed although it is incoming.
    EXPECT_EQ (full->VgetProcessMessages(), (juce::Array<VGenericMessageDefinition*> { reply }));
    EXPECT_EQ (full->VgetKeyParameters().size(), 3);
    ASSERT_EQ (full->VgetUDPPeriodicMessages().size(), 2);
    EXPECT_EQ (full->VgetUDPPeriodicMessages()[0]->VgetMessage(), full->VfindMessage (5));
    // A periodic entry whose message is absent stays in the list with a null message, so code that
    // walks the list has to check for it. The element name ANY shows that the tag of such a child
    // does not matter.
    EXPECT_EQ (full->VgetUDPPeriodicMessages()[1]->VgetMessage(), nullptr);
    EXPECT_EQ (full->VgetFixedLength(), 12);
}

TEST_F (VGenericProtocolDescriptionTest, WritesAttributesByTransportAndFraming)
{
    struct Case { const char* xml; const char* attributes; };
    // Which attributes are written depends on the transport and frame type, not on what was read.
    // Transport 1 writes the UDP ports and drops TCP_KEEP; transport 0 does the reverse. Frame
    // type 4 writes no byte lists, type 2 only the stop bytes, and type 1 both, even when one is
    // empty. TCP_KEEP in lower case is not taken as true.
    const Case cases[] = {
        { R"(<DEFINITION TRANSPORT="1" TCP_KEEP="TRUE" FRAME_TYPE="4" START_BYTES="02" STOP_BYTES="03"/>)",
          " REMOTE_PORT=\"0\" TRANSPORT=\"1\" LOCAL_UDP_PORT=\"0\" UDP_SERVER_PORT=\"0\" FRAME_TYPE=\"4\"" },
        { R"(<DEFINITION REMOTE_PORT="23" TCP_KEEP="TRUE" NEED_UDP_SERVER="TRUE" LOCAL_UDP_PORT="9" FRAME_TYPE="2" START_BYTES="02" STOP_BYTES="0d 0a"/>)",
          " REMOTE_PORT=\"23\" TRANSPORT=\"0\" TCP_KEEP=\"TRUE\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d 0a \"" },
        { R"(<DEFINITION TCP_KEEP="true" FRAME_TYPE="1" START_BYTES="02" VP_SPECIAL_HANDLE="TRUE"/>)",
          " REMOTE_PORT=\"0\" TRANSPORT=\"0\" FRAME_TYPE=\"1\" START_BYTES=\"02 \" STOP_BYTES=\"\" VP_SPECIAL_HANDLE=\"TRUE\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (writtenAttributes (*loadDescription (c.xml)), juce::String (c.attributes)) << c.xml;

    // The process list is written as every incoming message.
    EXPECT_TRUE (writtenAttributes (*loadDescription (fullProtocol)).contains (" PROCESS_MESSAGE_ID_LIST=\"3 4\""));
}

TEST_F (VGenericProtocolDescriptionTest, WritesChildrenInOrderAndReadsThemBack)
{
    const auto description = loadDescription (fullProtocol);
    const auto written = VwrittenText (*description);

    const char* inOrder[] = { "\n<UDP_PERIODIC_MESSAGE>\n<OUT_MESSAGE MESSAGE_ID=\"5\" PERIODIC_TIME=\"1000\"></OUT_MESSAGE>",
                              "\n<KEY_PARAM_ID ID=\"0\"", "\n<KEY_PARAM_ID ID=\"2\"",
                              "\n<DEVICE_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"12\" NAME=\"Unit\" DEFAULT=\"A&lt;1\"></DEVICE_PARAM_ID>",
                              "\n<VALUE_TABLE", "\n<STRING_TO_INT_TABLE", "\n<MSG ID=\"3\"", "\n<MSG ID=\"5\"" };
    int position = 0;
    for (auto* piece : inOrder)
    {
        // Each search begins where the previous piece was found, so a piece that occurs only
        // earlier in the text gives -1 and fails the check.
        const int found = written.indexOf (position, piece);
        EXPECT_GE (found, position) << piece;
        // A missing piece leaves the position where it was, so the remaining pieces are still
        // checked from a valid index.
        position = juce::jmax (position, found);
    }

    // The written text starts with the attributes and has no element name or end tag of its own,
    // so both are added here to make it parseable.
    auto element = VparseProtocolXml ("<DEFINITION" + written + "</DEFINITION>");
    VGenericProtocolDescription reloaded;
    reloaded.VloadXML (*element);
    EXPECT_EQ (VwrittenText (reloaded), written);

    VGenericProtocolDescription copy;
    copy.VcopyFrom (*description);
    EXPECT_EQ (VwrittenText (copy), written);
    EXPECT_EQ (copy.VgetFixedLength(), 12);
    // The links of the copy must lead to its own tables and messages. Pointers into the source
    // would dangle once the source is deleted.
    EXPECT_EQ (copy.VfindMessage (3)->VgetFields()[0]->VgetStringTable(), copy.VfindStringTable (7));
    EXPECT_EQ (copy.VgetUDPPeriodicMessages()[0]->VgetMessage(), copy.VfindMessage (5));
    // The copy keeps the process list as loaded, with message 3 alone, whereas the written text
    // lists 3 and 4.
    EXPECT_EQ (copy.VgetProcessMessages().size(), 1);

    // Different allowances let the write fail at different points, and each failure must reach the
    // caller.
    for (int allowed : { 0, 5, 12 })
    {
        VFailingStream failing (allowed);
        EXPECT_FALSE (description->VwriteXML (failing)) << allowed;
    }
}

TEST_F (VGenericProtocolDescriptionTest, StartBytesFromTextAndTheirCheck)
{
    VGenericProtocolDescription description;
    description.VsetStartBytes ("0x02 0X10");
    EXPECT_EQ (bytesOf (description.VgetStartBytes()), (std::vector<uint8_t> { 0x02, 0x10 }));
    // Empty text clears the bytes set before; it does not leave them in place.
    description.VsetStartBytes ("");
    EXPECT_EQ (description.VgetStartBytes().getSize(), 0u);

    juce::String message;
    EXPECT_TRUE (VGenericProtocolDescription::VvalidateHexByteText ("0x02 0X10", message));
    EXPECT_FALSE (VGenericProtocolDescription::VvalidateHexByteText ("02,10", message));
    EXPECT_EQ (message, "Value contains non hex data. Proper format shoudl be space separated Hex value \"FF FF FF\"");
}

TEST_F (VGenericProtocolDescriptionTest, ParameterDefinitionsFillKeyAndDeviceAttributes)
{
    const auto description = loadDescription (fullProtocol);
    VDSPGenericParameterID parameter;
    // The value 9 is put into both attribute lists beforehand to show that filling them replaces
    // old entries instead of adding to them.
    parameter.VaddKeyAttributeUInt8 (9);
    parameter.VgetDeviceKeyAttributes().VaddKeyAttributeUInt8 (9);

    description->VinitializeDSPKeyAttributes (&parameter);
    // A null parameter is accepted and does nothing.
    description->VinitializeDSPKeyAttributes (nullptr);

    ASSERT_EQ (parameter.VgetKeyAttributeCount(), 2);
    uint8_t zone = 0;
    EXPECT_TRUE (parameter.VgetKeyAttributeUInt8 (0, zone));
    // The default 300 is cut to eight bits: 300 - 256 = 44.
    EXPECT_EQ (zone, 44);
    const uint8_t* data = nullptr;
    int size = 0;
    // Index 1 holds the parameter with ID 2, because the one of unknown type adds nothing. In a
    // binary default the second of two spaces yields a zero byte, so "01  02" becomes 1, 0, 2,
    // unlike in START_BYTES.
    ASSERT_TRUE (parameter.VgetKeyAttributeBinary (1, data, size));
    EXPECT_EQ (std::vector<uint8_t> (data, data + size), (std::vector<uint8_t> { 1, 0, 2 }));

    const auto& device = parameter.VgetDeviceKeyAttributes();
    ASSERT_EQ (device.VgetEntryCount(), 1);
    juce::String unit;
    EXPECT_TRUE (device.VgetKeyAttributeString (0, unit));
    EXPECT_EQ (unit, "A<1");
}

// Calling memcpy with a null pointer is undefined behaviour even for zero bytes, and a description
// without byte lists can lead to that. The test therefore compares the sanitizer's report count
// before and after copying.
TEST_F (VGenericProtocolDescriptionTest, DescriptionWithoutByteListsCopiesWithoutMemcpyOfNull)
{
    const auto input = VRegressionInputs::Vread ("generic_description", "protocol_copy_null_memcpy.bin");
    ASSERT_GT (input.getSize(), 0u);
    auto description = loadDescription (input.toString());
    // These assertions make sure the stored input still loads as a description without start
    // bytes; otherwise the copies below would prove nothing.
    ASSERT_EQ (description->VgetRemotePort(), 1);
    ASSERT_TRUE (description->VgetStartBytes().isEmpty());

    const auto reportsBefore = VSanitizerReports::VgetUndefinedBehaviourCount();
    auto holdingBytes = loadDescription (fullProtocol);
    ASSERT_FALSE (holdingBytes->VgetStopBytes().isEmpty());
    VGenericProtocolDescription fresh;
    // One target is new and the other already holds bytes, so the copy has to work on empty lists
    // and also clear full ones.
    for (auto* copy : { &fresh, holdingBytes.get() })
    {
        copy->VcopyFrom (*description);
        EXPECT_TRUE (copy->VgetStartBytes().isEmpty());
        EXPECT_TRUE (copy->VgetStopBytes().isEmpty());
        EXPECT_EQ (VwrittenText (*copy), VwrittenText (*description));
    }
    fresh.VsetStopBytes ({});
    EXPECT_EQ (VSanitizerReports::VgetUndefinedBehaviourCount(), reportsBefore);
}
