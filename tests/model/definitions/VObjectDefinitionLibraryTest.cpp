/*
 * Checks the base definition object and the library that indexes definitions by ID and by name.
 * The tests go from reading and writing attributes, through adding, removing and replacing
 * entries, to loading whole documents from text, a resource or a config file. The library takes
 * ownership by unique_ptr and hands out raw pointers, which the tests compare to see which entry a
 * lookup reaches. IDs are unique, while a name may repeat and stays with its first entry. Refusals
 * are checked by return value and by log text.
 */
#include "VDefinitionTestSupport.h"
#include "support/VTestFiles.h"

#include "support/VRegressionInput.h"
#include "support/VTimeBound.h"

#include "core/VXmlEnvelope.h"

namespace
{
using Library = VTypedDefinitionLibrary<VObjectDefinition>;

// Sets ID and name directly, without XML, so the library tests do not depend on the parser. The
// caller owns the result until a library accepts it.
std::unique_ptr<VObjectDefinition> makeObjectDefinition (int id, const juce::String& name)
{
    auto definition = std::make_unique<VObjectDefinition>();
    definition->VsetDefinitionID (id);
    definition->VsetName (name);
    return definition;
}
} // namespace

using VObjectDefinitionLibraryTest = VDefinitionTest;

TEST_F (VObjectDefinitionLibraryTest, BaseDefinitionReadsItsAttributesAndRefusesAMissingID)
{
    VLogCapture log (4);
    struct Case { const char* xml; int id; bool hidden; const char* name; };
    // " +34abc" yields 34: the leading space and plus are passed over and reading ends at the
    // first non-digit. "x5" yields 0, which counts as a missing ID. The refused cases keep an
    // empty name, so the ID is settled before the name is stored.
    const Case cases[] = {
        { "<DEFINITION ID=\"12\" NAME=\"A\" DESC=\"d\" CAT1=\"c1\" CAT2=\"c2\" HIDDEN=\"TRUE\"/>", 12, true, "A" },
        { "<DEFINITION ID=\" +34abc\" NAME=\"B\" HIDDEN=\"true\"/>", 34, false, "B" },
        { "<DEFINITION NAME=\"C\"/>", 0, false, "" },
        { "<DEFINITION ID=\"0\" NAME=\"D\"/>", 0, false, "" },
        { "<DEFINITION ID=\"x5\" NAME=\"E\"/>", 0, false, "" },
    };
    for (auto& c : cases)
    {
        VObjectDefinition definition;
        auto element = VparseTestXml (c.xml);
        EXPECT_EQ (definition.VloadXML (element.get()), c.id) << c.xml;
        EXPECT_EQ (definition.VisHidden(), c.hidden) << c.xml;
        EXPECT_EQ (definition.VgetName(), juce::String (c.name)) << c.xml;
    }
    // An absent ID, "0" and "x5" take the same refusal path, each logging once.
    EXPECT_EQ (log.count ("VObjectDeifnition->VloadXML: Cannot find definition ID. Definition Skipped!"), 3);

    VObjectDefinition definition;
    EXPECT_EQ (definition.VloadXML (nullptr), 0);
    EXPECT_TRUE (log.contains ("VObjectDeifnition->VloadXML: XML element is null. Definition Skipped!"));
}

TEST_F (VObjectDefinitionLibraryTest, SaveWritesFiveEscapedAttributesAndNeverHidden)
{
    VObjectDefinition definition;
    auto element = VparseTestXml ("<DEFINITION ID=\"7\" NAME=\"a&amp;b\" DESC=\"&lt;x&gt;\" CAT1=\"q&quot;\" HIDDEN=\"TRUE\"/>");
    ASSERT_EQ (definition.VloadXML (element.get()), 7);

    juce::MemoryOutputStream out;
    EXPECT_TRUE (definition.VsaveXML (out));
    // Only attributes are written, starting with a space, so the caller must supply the element
    // around them. The name is parsed to a&b and escaped again on saving, and CAT2, absent from
    // the source, is written empty. Since HIDDEN is left out, that state does not survive a save
    // and reload.
    EXPECT_EQ (out.toString(), " ID=\"7\" NAME=\"a&amp;b\" DESC=\"&lt;x&gt;\" CAT1=\"q&quot;\" CAT2=\"\"");

    // Copy carries hidden but not the deleted mark; custom marking shows it again.
    definition.VmarkDeleted();
    VObjectDefinition copy;
    definition.VcopyTo (&copy);
    EXPECT_TRUE (copy.VisHidden());
    EXPECT_FALSE (copy.VisDeleted());
    copy.VmarkCustomDefined();
    EXPECT_FALSE (copy.VisHidden());
    // Custom marking also overwrites both categories, replacing the copied q" and the empty second
    // one.
    EXPECT_EQ (copy.VgetCategory1(), "Custom Defined");
    EXPECT_EQ (copy.VgetCategory2(), "Others");
}

TEST_F (VObjectDefinitionLibraryTest, DuplicateIDIsRefusedAndDuplicateNameIsReachableByIDOnly)
{
    VLogCapture log (4);
    Library library ("VTestLibrary");
    auto owned = makeObjectDefinition (1, "Name");
    // Taken before the move, because owned is null afterwards. It lets the later lookups be
    // checked for the very same object.
    auto* first = owned.get();
    EXPECT_TRUE (library.vaddDefinition (std::move (owned)));
    EXPECT_FALSE (library.vaddDefinition (makeObjectDefinition (1, "Other")));
    EXPECT_TRUE (log.contains ("VObjectDefinitionLibrary::vaddDefinition: try to add in duplicate definition id=1"));
    EXPECT_EQ (library.VgetDefinitionByID (1), first);
    EXPECT_EQ (library.VgetNumDefinitions(), 1);

    // A repeated name is accepted yet still logged, so a message in the log does not mean the add
    // failed. Compare the repeated ID above, which is refused.
    EXPECT_TRUE (library.vaddDefinition (makeObjectDefinition (2, "Name")));
    EXPECT_TRUE (log.contains ("VObjectDefinitionLibrary::vaddDefinition: try to add in duplicate definition name=Name"));
    EXPECT_EQ (library.VgetDefinitionByName ("Name"), first);
    ASSERT_NE (library.VgetDefinitionByID (2), nullptr);
    EXPECT_EQ (library.VgetDefinitionByID (2)->VgetName(), "Name");

    // Names compare case-sensitively.
    EXPECT_TRUE (library.vaddDefinition (makeObjectDefinition (3, "name")));
    EXPECT_EQ (library.VgetDefinitionByName ("name")->VgetDefinitionID(), 3);

    EXPECT_FALSE (library.vaddDefinition (nullptr));
    EXPECT_TRUE (log.contains ("VObjectDefinitionLibrary::vaddDefinition: Null definition to add, skipping"));
}

TEST_F (VObjectDefinitionLibraryTest, RemovedDefinitionsStayUsableUntilClear)
{
    Library library ("VTestLibrary");
    library.vaddDefinition (makeObjectDefinition (5, "Five"));
    library.vaddDefinition (makeObjectDefinition (7, "Seven"));
    auto* five = library.VgetDefinitionByID (5);

    EXPECT_TRUE (library.VremoveDefinitionByID (5));
    // A second removal finds nothing, as the ID index no longer holds the entry even though the
    // object still exists.
    EXPECT_FALSE (library.VremoveDefinitionByID (5));
    EXPECT_EQ (library.VgetDefinitionByID (5), nullptr);
    EXPECT_EQ (library.VgetDefinitionByName ("Five"), nullptr);
    // Removal moves the object to a retired list instead of destroying it, so pointers handed out
    // earlier stay valid. They end with VclearLibrary, after which five must not be used.
    EXPECT_EQ (five->VgetName(), "Five");
    EXPECT_EQ (library.VgetNumRetiredDefinitions(), 1);

    library.VclearLibrary();
    EXPECT_EQ (library.VgetNumDefinitions(), 0);
    EXPECT_EQ (library.VgetNumRetiredDefinitions(), 0);
    // Clearing empties the indexes too, so the same ID and name can be added again.
    EXPECT_TRUE (library.vaddDefinition (makeObjectDefinition (5, "Five")));
}

TEST_F (VObjectDefinitionLibraryTest, ReplaceRefusesANameOwnedByAnotherID)
{
    struct Case { const char* newName; bool accepted; };
    // "Seven" belongs to ID 7 and is refused. "Five" is the replaced entry's own name, so it is no
    // clash, and "Fresh" is unused.
    const Case cases[] = { { "Seven", false }, { "Five", true }, { "Fresh", true } };
    for (auto& c : cases)
    {
        // A new library for each case keeps one replacement from changing the names the next one
        // meets.
        Library library ("VTestLibrary");
        library.vaddDefinition (makeObjectDefinition (5, "Five"));
        library.vaddDefinition (makeObjectDefinition (7, "Seven"));

        auto replacement = makeObjectDefinition (5, c.newName);
        // Passed without std::move: the library empties the pointer when it accepts, and after a
        // refusal the caller still owns the definition.
        EXPECT_EQ (library.VreplaceDefinition (5, replacement), c.accepted) << c.newName;
        EXPECT_EQ (replacement == nullptr, c.accepted) << "ownership moves only on success";
        EXPECT_EQ (library.VgetDefinitionByID (5)->VgetName(), juce::String (c.accepted ? c.newName : "Five"));
        EXPECT_EQ (library.VgetDefinitionByName ("Seven")->VgetDefinitionID(), 7);
    }
}

TEST_F (VObjectDefinitionLibraryTest, DocumentWalkStopsAtTheFirstRefusedDefinition)
{
    VLogCapture log (4);
    Library library ("VTestLibrary");
    // The walk loads 1, passes over OTHER without stopping, accepts the lower-case library tag and
    // loads 2. The definition without an ID then ends everything, so neither 3 in the same library
    // nor 4 in the next one is loaded.
    const juce::String text = "<pelora><PELORA_HEADER XML_TYPE=\"4\"/>"
                              "<LIBRARY><DEFINITION ID=\"1\" NAME=\"a\"/><OTHER ID=\"9\"/></LIBRARY>"
                              "<library><DEFINITION ID=\"2\" NAME=\"b\"/><definition NAME=\"no id\"/><DEFINITION ID=\"3\"/></library>"
                              "<LIBRARY><DEFINITION ID=\"4\"/></LIBRARY></pelora>";
    EXPECT_FALSE (library.VloadLibraryText (text, "test"));
    // A failed load is not rolled back: what was added before the refusal stays.
    EXPECT_EQ (library.VgetDefinitionIDList().size(), 2);
    EXPECT_NE (library.VgetDefinitionByID (1), nullptr);
    EXPECT_NE (library.VgetDefinitionByID (2), nullptr);
    EXPECT_EQ (library.VgetDefinitionByID (3), nullptr);
    EXPECT_EQ (library.VgetDefinitionByID (4), nullptr);
    EXPECT_EQ (library.VgetDefinitionByID (9), nullptr);
    // One refusal leaves two messages, the definition's own and one that starts with the name
    // given to the library's constructor.
    EXPECT_TRUE (log.contains ("VObjectDeifnition->VloadXML: Cannot find definition ID. Definition Skipped!"));
    EXPECT_TRUE (log.contains ("VTestLibrary->vloadComponentDefinition: Invalid definition detected!! Skipping definition!"));
}

TEST_F (VObjectDefinitionLibraryTest, ResourceAndFileLoadsReportTheirProblems)
{
    VLogCapture log (4);
    Library library ("VTestLibrary");

    // A LIBRARY below an OTHER root is not picked up. Finding no definitions is not a failure, so
    // the result is true and the log names the source, whereas an unknown resource below returns
    // false.
    EXPECT_TRUE (library.VloadLibraryText ("<OTHER><LIBRARY><DEFINITION ID=\"1\"/></LIBRARY></OTHER>", "Res_xml"));
    EXPECT_EQ (library.VgetNumDefinitions(), 0);
    EXPECT_TRUE (log.contains ("VObjectDeifnitionLibrary->VloadLibraryXML: Empty library, no definition foundRes_xml"));

    EXPECT_FALSE (library.VloadLibraryXML ("NoSuchResource_xml"));
    EXPECT_TRUE (log.contains ("VObjectDeifnitionLibrary->VloadLibraryXML: Cannot Parse XML from resource:NoSuchResource_xml *** Error : "));

    // Files: missing is fine, a wrong type refuses silently, a good one loads.
    EXPECT_TRUE (library.VloadLibraryConfigFile ("Missing.xml"));
    EXPECT_TRUE (log.contains ("VObjectDefinitionLibrary->VloadLibraryConfigFile: Config file not found. Skipping config file : Missing.xml"));

    auto folder = VAppDataFolder::VgetDataFolder().getChildFile ("ConfigXML");
    folder.createDirectory();
    auto writeLibrary = [&] (const juce::String& name, int type)
    {
        // The writes are chained with &&, so the first one that fails skips the rest and its false
        // reaches the ASSERT.
        return VUtility::VwriteFileThroughTemp (folder.getChildFile (name), [type] (juce::OutputStream& out)
        {
            return VUtility::VwriteXMLHeader (out, type)
                && VUtility::VwriteToStream (out, "<LIBRARY><DEFINITION ID=\"42\" NAME=\"x\"/></LIBRARY>")
                && VUtility::VwriteXMLFooter (out);
        });
    };
    // The two files differ only in the header type, so that alone explains why one is refused and
    // the other loads.
    ASSERT_TRUE (writeLibrary ("Type3.xml", 3));
    ASSERT_TRUE (writeLibrary ("Type4.xml", 4));
    // Earlier steps have already logged, and the check for an empty log must see nothing but the
    // Type3 load.
    log.clear();
    EXPECT_FALSE (library.VloadLibraryConfigFile ("Type3.xml"));
    EXPECT_EQ (log.text(), juce::String());
    EXPECT_EQ (library.VgetNumDefinitions(), 0);
    // A full path works as well as the bare name used above, which is looked up in the ConfigXML
    // folder.
    EXPECT_TRUE (library.VloadLibraryConfigFile (folder.getChildFile ("Type4.xml").getFullPathName()));
    EXPECT_NE (library.VgetDefinitionByID (42), nullptr);
}

TEST_F (VObjectDefinitionLibraryTest, InstructionFollowedByTextIsRefusedNotLoopedOn)
{
    // First byte: the library slot; the rest: the library text.
    const auto input = VregressionBytes ("definition_library", "deflib_pi_then_text_hang.bin");
    // At least two bytes are needed, one for the slot and one of text. With none, bytes[0] would
    // be out of range and the size minus 1 would wrap round.
    ASSERT_GT (input.getSize(), 1u);
    const auto* bytes = static_cast<const char*> (input.getData());
    // The cast to uint8_t keeps bytes above 127 from turning negative where char is signed, and
    // the modulo then maps any byte to a slot from 0 to numLibrarySlots - 1.
    auto& library = manager().VgetLibrary ((VDefinitionLibraryManager::LibrarySlot) ((uint8_t) bytes[0] % VDefinitionLibraryManager::numLibrarySlots));
    // The length is passed explicitly because the raw bytes need not end in a zero.
    const auto text = juce::String::fromUTF8 (bytes + 1, (int) input.getSize() - 1);

    auto file = VAppDataFolder::VgetDataFolder().getChildFile ("ConfigXML").getChildFile ("Fuzzed.xml");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (VTestFiles::Vwrite (file, bytes + 1, input.getSize() - 1));

    VLogCapture log;
    // The time bound covers both routes, text and file, because an endless loop would never reach
    // an assertion. The lambda works on the locals by reference.
    VrunWithinTimeBound ("the definition library loads", [&]
    {
        EXPECT_FALSE (library.VloadLibraryText (text, "fuzzed"));
        EXPECT_FALSE (library.VloadLibraryConfigFile (file.getFullPathName()));
    });
    // Holds only if the manager's library was empty before the loads, as it is not cleared here.
    EXPECT_EQ (library.VgetNumDefinitions(), 0);
    // Both routes report byte 8, counted from the start of the text without the slot byte, since
    // both were given the data from bytes + 1 on.
    EXPECT_TRUE (log.contains ("Cannot Parse XML from resource:fuzzed *** Error : processing instruction at byte 8"));
    EXPECT_TRUE (log.contains ("VUtility::VparseXml: Refused " + file.getFullPathName() + ": processing instruction at byte 8"));
}
