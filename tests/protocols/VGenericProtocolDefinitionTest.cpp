/*
 * Checks how generic protocol definitions and the library that holds them load, save, copy, export
 * and name protocols. The free helpers build a small definition, save one to text and cut a
 * message out of a datagram as the description's framing would. The tests reach the library
 * through the manager of the fixture, so definitions loaded or added through library() are the
 * ones the manager's name, ID and save calls work on. Round trips are judged by comparing saved
 * text with saved text.
 */
#include "VProtocolTestSupport.h"
#include "model/definitions/VDefinitionTestSupport.h"
#include "support/VLogCapture.h"
#include "support/VTempFileCheck.h"

#include "core/VAppDataFolder.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericProtocolDefinition.h"
#include "protocols/VGenericProtocolDefinitionLibrary.h"
#include "protocols/VProtocolKinds.h"

namespace
{
// Loads a definition with one incoming message (IN_OUT 1) from text. The name goes into the
// attribute unescaped, so it must not hold a double quote, which would end the attribute early.
std::unique_ptr<VObjectDefinition> makeProtocol (int id, const juce::String& name, bool custom)
{
    auto protocol = std::make_unique<VGenericProtocolDefinition>();
    protocol->VloadXML (VparseProtocolXml ("<DEFINITION ID=\"" + juce::String (id) + "\" NAME=\"" + name
                                           + "\" TRANSPORT=\"1\"><MSG ID=\"1\" IN_OUT=\"1\"/></DEFINITION>").get());
    // Set after the load because the XML above has no CUSTOM attribute to read it from.
    protocol->VsetCustom (custom);
    return protocol;
}

/** The first message that the transport's reader of the description's framing cuts
    from one datagram: IP framing takes the datagram, stop framing the bytes up to the
    first byte of the stop sequence, start-stop framing from the start sequence to there. */
juce::MemoryBlock firstFramedMessage (const VGenericProtocolDescription& description, const juce::MemoryBlock& datagram)
{
    // Gives the index of the first match, or -1. An empty sequence matches nowhere, because the
    // loop condition fails before the first comparison. Adding the size to i, rather than
    // subtracting it from the datagram size, keeps the unsigned comparison right when the datagram
    // is shorter than the sequence.
    auto find = [&datagram] (const juce::MemoryBlock& sequence) -> int
    {
        const auto* bytes = static_cast<const uint8_t*> (datagram.getData());
        for (size_t i = 0; sequence.getSize() > 0 && i + sequence.getSize() <= datagram.getSize(); ++i)
            if (memcmp (bytes + i, sequence.getData(), sequence.getSize()) == 0)
                return (int) i;
        return -1;
    };
    // Searched from the start of the datagram whatever the frame type, so with start-stop framing
    // the match may lie before the start sequence.
    const int stop = find (description.VgetStopBytes());
    switch (description.VgetFrameType())
    {
        case VGenericProtocolDescription::V_USE_IP_FRAME:
            return datagram;
        case VGenericProtocolDescription::V_STOP_BYTE_ONLY:
            // The index of the stop byte plus one is the length: a stop byte at index 4 gives a
            // message of 5 bytes.
            return stop < 0 ? juce::MemoryBlock() : juce::MemoryBlock (datagram.getData(), (size_t) stop + 1);
        case VGenericProtocolDescription::V_START_STOP_BYTE:
        {
            const int start = find (description.VgetStartBytes());
            // The second test also covers a missing stop sequence, since -1 is below any valid
            // start index.
            if (start < 0 || stop < start)
                return {};
            return juce::MemoryBlock (static_cast<const char*> (datagram.getData()) + start, (size_t) (stop - start + 1));
        }
        default:
            return {};
    }
}

// A failed save marks the test as failed but does not end it, so the caller still gets whatever
// text was written.
juce::String saved (const VObjectDefinition& definition)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (definition.VsaveXML (out));
    return out.toString();
}
} // namespace

class VGenericProtocolDefinitionTest : public VDefinitionTest
{
protected:
    // The static cast holds only while the fixture's manager was built with the protocol library
    // installed. The first test confirms this with a dynamic cast; a manager built without a
    // creator must not be reached this way.
    static VGenericProtocolDefinitionLibrary& library()
    {
        return static_cast<VGenericProtocolDefinitionLibrary&> (manager().VgetGenericProtocolLibrary());
    }
};

TEST_F (VGenericProtocolDefinitionTest, TheManagerHoldsTheInstalledLibraryAndRefusesProtocolsWithoutOne)
{
    EXPECT_NE (dynamic_cast<VGenericProtocolDefinitionLibrary*> (&manager().VgetGenericProtocolLibrary()), nullptr);

    // A manager built before any library is installed loads no protocol, and says so.
    VDefinitionLibraryManager::VsetProtocolLibraryCreator (nullptr);
    // Capture starts before the manager is built, because the expected line is logged during
    // construction.
    VLogCapture log;
    auto bare = std::make_unique<VDefinitionLibraryManager>();
    // Puts the creator back for managers built later. The bare manager already exists and keeps
    // the library it was given, which the casts below show for both cases. Without this call the
    // cleared creator would stay in place for whatever is built next.
    VregisterProtocolKinds();
    EXPECT_TRUE (log.contains ("VDefinitionLibraryManager: No generic protocol library installed."));
    auto& stand = bare->VgetGenericProtocolLibrary();
    EXPECT_EQ (dynamic_cast<VGenericProtocolDefinitionLibrary*> (&stand), nullptr);
    stand.VloadLibraryXML ("PeloraGenericProtocolConf_xml");
    EXPECT_TRUE (stand.VgetDefinitionIDList().isEmpty());
    EXPECT_FALSE (stand.VupdateCustomGenericProtocolXML());
    // The refused save must not leave a user file behind either.
    EXPECT_FALSE (VGenericProtocolDefinitionLibrary::VgetUserFile().exists());

    // Managers built once it is installed hold it again.
    VDefinitionLibraryManager again;
    EXPECT_NE (dynamic_cast<VGenericProtocolDefinitionLibrary*> (&again.VgetGenericProtocolLibrary()), nullptr);
}

TEST_F (VGenericProtocolDefinitionTest, BuiltInProtocolsLoadWithTheirRecords)
{
    ASSERT_TRUE (library().VloadLibraryXML ("PeloraGenericProtocolConf_xml"));
    const auto ids = library().VgetDefinitionIDList();
    ASSERT_GE (ids.size(), 2);
    for (int id : ids)
        EXPECT_GE (id, VGenericProtocolDefinition::firstProtocolID);

    // The cast gives null both for an unknown ID and for a definition of another type, so the two
    // assertions that follow cover both.
    auto* textProtocol = dynamic_cast<VGenericProtocolDefinition*> (library().VgetDefinitionByID (2000000));
    auto* binary = dynamic_cast<VGenericProtocolDefinition*> (library().VgetDefinitionByID (2000001));
    ASSERT_NE (textProtocol, nullptr);
    ASSERT_NE (binary, nullptr);
    EXPECT_FALSE (textProtocol->VisCustom());

    const auto& tcp = textProtocol->VgetProtocolDescription();
    EXPECT_EQ (tcp.VgetTransport(), VGenericProtocolDescription::V_TRANSPORT_TCP);
    EXPECT_EQ (tcp.VgetProcessMessages().size(), 2);
    EXPECT_NE (tcp.VfindMessage (6)->VgetFields()[2]->VgetStringTable(), nullptr);
    // Message 1 is asked first and names table 1, so the read messages 2 and 3 do not matter; the
    // 0 stands for no write reply.
    EXPECT_EQ (textProtocol->VgetValueTableForMessages (1, 0, 2, 3), tcp.VfindValueTable (1));

    const auto& udp = binary->VgetProtocolDescription();
    EXPECT_EQ (udp.VgetTransport(), VGenericProtocolDescription::V_TRANSPORT_UDP);
    EXPECT_EQ (udp.VgetFrameType(), VGenericProtocolDescription::V_USE_IP_FRAME);
    EXPECT_EQ (udp.VfindMessage (13)->VgetProcessProxies().size(), 2);
    EXPECT_EQ (udp.VfindMessage (14)->VgetProxyFields().size(), 1);
    // The periodic entry is linked to the message object itself, hence the comparison of pointers
    // rather than IDs.
    EXPECT_EQ (udp.VgetUDPPeriodicMessages()[0]->VgetMessage(), udp.VfindMessage (11));

    VDSPGenericParameterID parameter;
    binary->VinitializeDSPKeyAttributes (&parameter);
    EXPECT_EQ (parameter.VgetKeyAttributeCount(), 2);
    EXPECT_EQ (parameter.VgetDeviceKeyAttributes().VgetEntryCount(), 1);

    // Each protocol writes back what it read.
    for (auto* protocol : { textProtocol, binary })
    {
        const auto text = saved (*protocol);
        VGenericProtocolDefinition reloaded;
        reloaded.VloadXML (VparseProtocolXml (text).get());
        // Both sides are saved text. The source may order its attributes differently or leave out
        // defaults, so comparing with it directly would be too strict.
        EXPECT_EQ (saved (reloaded), text);
    }
}

// Runs the replies through the framing that the loaded description asks for. Cutting at the first
// 0x03 would shorten each of them: the first would end after 5 of its 8 bytes, the second after 7
// of 8 and the third after 5 of 6.
TEST_F (VGenericProtocolDefinitionTest, BinaryRepliesHoldingTheEndByteAreFramedWhole)
{
    ASSERT_TRUE (library().VloadLibraryXML ("PeloraGenericProtocolConf_xml"));
    auto* binary = dynamic_cast<VGenericProtocolDefinition*> (library().VgetDefinitionByID (2000001));
    ASSERT_NE (binary, nullptr);
    const auto& description = binary->VgetProtocolDescription();
    ASSERT_EQ (description.VgetTransport(), VGenericProtocolDescription::V_TRANSPORT_UDP);

    // STX, unit, command, zone, value, checksum, ETX: 0x03 as a value byte or as the
    // checksum (the sum of 01 12 01 EF 00 is 0x103) must not end the reply early.
    const std::vector<std::vector<uint8_t>> replies = {
        { 0x02, 0x01, 0x12, 0x01, 0x03, 0x00, 0x17, 0x03 }, // level reply, value 3
        { 0x02, 0x01, 0x12, 0x01, 0xEF, 0x00, 0x03, 0x03 }, // level reply, checksum 0x03
        { 0x02, 0x01, 0x13, 0x01, 0x03, 0x03 },             // status reply, value 3
    };
    for (const auto& reply : replies)
    {
        const juce::MemoryBlock datagram (reply.data(), reply.size());
        const auto framed = firstFramedMessage (description, datagram);
        // Compared as hex text so that a failure prints the bytes of both sides.
        EXPECT_EQ (juce::String::toHexString (framed.getData(), (int) framed.getSize()),
                   juce::String::toHexString (reply.data(), (int) reply.size()));
    }
}

// The lookup asks the write message first, then read, write reply and read reply, and returns the
// first table that exists. Message 1 names none (-1) and message 4 names table 9, which is not
// defined.
TEST_F (VGenericProtocolDefinitionTest, ValueTableOfTheFirstMessageThatNamesOne)
{
    VGenericProtocolDefinition protocol;
    protocol.VloadXML (VparseProtocolXml (R"(<DEFINITION ID="2000100" NAME="T">
        <VALUE_TABLE TABLE_ID="2"/><VALUE_TABLE TABLE_ID="3"/>
        <MSG ID="1" LOOKUP_TABLE="-1"/><MSG ID="2" LOOKUP_TABLE="2"/><MSG ID="3" LOOKUP_TABLE="3"/>
        <MSG ID="4" LOOKUP_TABLE="9"/><MSG ID="5" LOOKUP_TABLE="3"/></DEFINITION>)").get());
    const auto& description = protocol.VgetProtocolDescription();

    struct Case { int write, writeReply, read, readReply; int table; };
    // In the first case message 1 has no table, so read message 2 gives table 2 although write
    // reply 3 names table 3. IDs 7 to 10 match no message and give null, just as 0 does.
    const Case cases[] = {
        { 1, 3, 2, 0, 2 },   // read message before write reply
        { 4, 0, 0, 3, 3 },   // a missing table counts as none
        { 0, 0, 0, 0, -1 },
        { 7, 8, 9, 10, -1 },
        { 1, 1, 1, 5, 3 },   // read reply last
    };
    for (const auto& c : cases)
    {
        auto* table = protocol.VgetValueTableForMessages (c.write, c.writeReply, c.read, c.readReply);
        EXPECT_EQ (table, c.table < 0 ? nullptr : description.VfindValueTable (c.table)) << c.write;
    }

    juce::Array<int> ids;
    juce::StringArray names;
    protocol.VgetMessageIDAndNameLists (ids, names);
    EXPECT_EQ (ids, (juce::Array<int> { 1, 2, 3, 4, 5 }));
}

TEST_F (VGenericProtocolDefinitionTest, SavesTheWholeElementAndCopiesTheDescription)
{
    auto protocol = makeProtocol (2500003, "Mine<1>", true);
    // The process list "1" was not in the input: it is written from the incoming messages. The
    // angle brackets in the name come out escaped, and the UDP port attributes appear because the
    // transport is 1.
    EXPECT_EQ (saved (*protocol),
               "\n<DEFINITION ID=\"2500003\" NAME=\"Mine&lt;1&gt;\" DESC=\"\" CAT1=\"\" CAT2=\"\" MANUFACTURER=\"\" OEM=\"\" REGION=\"\""
               " CUSTOM=\"TRUE\" REMOTE_PORT=\"0\" TRANSPORT=\"1\" LOCAL_UDP_PORT=\"0\" UDP_SERVER_PORT=\"0\" FRAME_TYPE=\"0\""
               " PROCESS_MESSAGE_ID_LIST=\"1\">\n<MSG ID=\"1\" NAME=\"\" DESC=\"\" IN_OUT=\"1\">\n</MSG>\n</DEFINITION>");

    VGenericProtocolDefinition copy;
    protocol->VcopyTo (&copy);
    EXPECT_TRUE (copy.VisCustom());
    EXPECT_EQ (saved (copy), saved (*protocol));
}

// The largest ID is a maximum, not the last one read: 2500007 comes before 2500004 and still sets
// the next ID to 2500008. The third entry has a higher ID but CUSTOM in lower case, and it does
// not count.
TEST_F (VGenericProtocolDefinitionTest, CustomIDsRaiseTheLargestUserProtocolID)
{
    EXPECT_EQ (manager().VgetLargestCustomProtocolID() + 1, 2500001);

    const auto document = VlibraryDocument (R"(<DEFINITION ID="2500007" NAME="A" CUSTOM="TRUE"/>
        <DEFINITION ID="2500004" NAME="B" CUSTOM="TRUE"/><DEFINITION ID="2600000" NAME="C" CUSTOM="true"/>)");
    ASSERT_TRUE (library().VloadLibraryText (document, "test"));
    EXPECT_EQ (manager().VgetLargestCustomProtocolID() + 1, 2500008);

    // The "used" check respects case while the "registered" check ignores it. The next free name
    // follows the second, so "a" clashes with "A" and becomes "a-1".
    EXPECT_TRUE (manager().VisGenericProtocolNameUsed ("A"));
    EXPECT_FALSE (manager().VisGenericProtocolNameUsed ("a"));
    EXPECT_TRUE (manager().VisGenericProtocolNameRegistered ("a"));
    EXPECT_EQ (manager().VgetNextGenericProtocolName ("a"), "a-1");

    auto replacement = makeProtocol (2500004, "A", true);
    // The name "A" still belongs to protocol 2500007, so the replacement is refused. On refusal
    // the caller keeps ownership, which is why the pointer must not be null afterwards.
    EXPECT_FALSE (manager().VreplaceGenericProtocolDefinition (2500004, replacement));
    EXPECT_NE (replacement, nullptr);

    EXPECT_TRUE (manager().VremoveGenericProtocolDefinition (2500007));
    EXPECT_FALSE (manager().VisGenericProtocolNameRegistered ("A"));
}

TEST_F (VGenericProtocolDefinitionTest, UserFileHoldsCustomProtocolsOnlyAndIsReplacedWhole)
{
    const auto file = VGenericProtocolDefinitionLibrary::VgetUserFile();
    EXPECT_EQ (file.getFileName(), "CustomGenericProtocolConf.xml");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "ConfigXML");

    // With no user protocol: the envelope and an empty library.
    ASSERT_TRUE (manager().VupdateCustomGenericProtocolXML());
    auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    ASSERT_NE (root->getChildByName ("LIBRARY"), nullptr);
    EXPECT_EQ (root->getChildByName ("LIBRARY")->getNumChildElements(), 0);
    EXPECT_EQ (root->getChildByName ("PELORA_HEADER")->getIntAttribute ("XML_TYPE"), 4);

    // Built-in protocols are loaded so that the list read from the file can show they are left
    // out. The custom ones are added in reverse order, and the file has them by ascending ID.
    ASSERT_TRUE (library().VloadLibraryXML ("PeloraGenericProtocolConf_xml"));
    library().vaddDefinition (makeProtocol (2500002, "Second", true));
    library().vaddDefinition (makeProtocol (2500001, "First", true));
    ASSERT_TRUE (manager().VupdateCustomGenericProtocolXML());
    EXPECT_TRUE (VfindLeftoverTempFiles (file).isEmpty());

    root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    juce::StringArray written;
    for (auto* definition : root->getChildByName ("LIBRARY")->getChildIterator())
        written.add (definition->getStringAttribute ("ID"));
    EXPECT_EQ (written, (juce::StringArray { "2500001", "2500002" }));

    // Read back at start-up: both user protocols come back, custom.
    manager().VclearAllLibraries();
    ASSERT_TRUE (library().VloadLibraryConfigFile (VGenericProtocolDefinitionLibrary::userFileName));
    auto* first = dynamic_cast<VGenericProtocolDefinition*> (library().VgetDefinitionByID (2500001));
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->VisCustom());
    EXPECT_EQ (manager().VgetLargestCustomProtocolID(), 2500002);

    // A temporary file that cannot be created leaves the old file as it was (here its
    // name would be longer than the folder allows).
    VLogCapture log;
    // The name has 248 + 4 = 252 characters, just within the 255 that common file systems allow.
    // The target can thus be created, while a longer temporary name beside it cannot.
    const auto longTarget = file.getSiblingFile (juce::String::repeatedString ("p", 248) + ".xml");
    ASSERT_TRUE (longTarget.appendText ("old protocols"));
    library().vaddDefinition (makeProtocol (2500009, "Third", true));
    EXPECT_FALSE (library().VupdateCustomGenericProtocolXML (longTarget));
    EXPECT_EQ (longTarget.loadFileAsString(), "old protocols");
    EXPECT_EQ (log.count ("VGenericProtocolDefinitionLibrary::VupdateCustomGenericProtocolXML: Error creating temp file"), 1);
}

TEST_F (VGenericProtocolDefinitionTest, ExportsProtocolsIntoALibraryDocument)
{
    VLogCapture log;
    ASSERT_TRUE (library().VloadLibraryXML ("PeloraGenericProtocolConf_xml"));

    juce::MemoryOutputStream out;
    EXPECT_FALSE (library().VexportGenericProtocolXMLHeader (nullptr));
    // Header, entries and footer have to be written in this order to form one document. The
    // unknown ID 1234 is refused midway, and the parse below shows that this does not spoil the
    // output.
    EXPECT_TRUE (library().VexportGenericProtocolXMLHeader (&out));
    EXPECT_TRUE (library().VexportGenericProtocolXML (&out, 2000001));
    EXPECT_FALSE (library().VexportGenericProtocolXML (&out, 1234));
    EXPECT_TRUE (library().VexportGenericProtocolXMLFooter (&out));

    auto root = juce::parseXML (out.toString());
    ASSERT_NE (root, nullptr);
    auto* only = root->getChildByName ("LIBRARY")->getChildByName ("DEFINITION");
    ASSERT_NE (only, nullptr);
    EXPECT_EQ (only->getIntAttribute ("ID"), 2000001);

    VFailingStream failing (2);
    EXPECT_FALSE (library().VexportGenericProtocolXML (&failing, 2000000));
    // The capture has run since the start of the test, so a count of one also shows that the
    // unknown ID did not log a write error.
    EXPECT_EQ (log.count ("VGenericProtocolDefinitionLibrary::VexportGenericProtocolXML: Error writing protocol XML"), 1);
}
