#include "support/VLogCapture.h"
#include "support/VNamedPipe.h"
#include "support/VTestFiles.h"
#include "support/VRegressionInput.h"
#include "support/VTestEnvironment.h"
#include "support/VTimeBound.h"

#include "core/VDSPDesignInfo.h"
#include "core/VDeviceFirmwareInfo.h"
#include "core/VFileUtil.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
juce::MemoryBlock blockOf (const std::string& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}
} // namespace

class VXmlReaderTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VSystemSettings::get().VprepareApplicationFolders ("Marwen (Razoz)", "t");
        data = VSystemSettings::get().VgetApplicationDataFolder();
    }
    void TearDown() override
    {
        VDeviceFirmwareInfo::Vclear();
        VDSPDesignInfo::Vclear();
        VTempDataFolder::TearDown();
    }
    juce::File data;
};

TEST_F (VXmlReaderTest, RefusesWhatTheParserCannotTakeAndParsesTheRest)
{
    struct Case { std::string bytes; const char* refusal; const char* rootTag; };
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA NAME=\"Zone \xC3\xA9\"/>", nullptr, "PELORA" },
        { "\xEF\xBB\xBF<A/>", nullptr, "A" },
        { " \r\n<?xml version=\"1.0\"?><A><!-- a note --><B/></A>", nullptr, "A" },
        { std::string ("<A/>\0<?pi x?>", 13), nullptr, "A" },                  // the text ends at its zero byte
        { "<A B=\"1\xC1\x84\"/>", "not valid UTF-8 at byte 7", nullptr },
        { "<A>\xED\xA0\x80</A>", "not valid UTF-8 at byte 3", nullptr },
        { "<A>\xE2\x82</A>", "not valid UTF-8 at byte 3", nullptr },
        { "<PELORA><?pi x?>text</PELORA>", "processing instruction at byte 8", nullptr },
        { "<?pi?><A/>", "processing instruction at byte 0", nullptr },
        { "<?xml-stylesheet href=\"s\"?><A/>", "processing instruction at byte 0", nullptr },
        { "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><A/>", "processing instruction at byte 21", nullptr },
        { "<?xml version=\"1.0\"", "unterminated XML declaration", nullptr },
        { "<!DOCTYPE A [<!ENTITY e \"x\">]><A>&e;</A>", "document type declaration at byte 0", nullptr },
        // what could hide how deep elements nest
        { "<A B='x/>' C=\"&amp;&LT;&#60;&#x3C;\"><![CDATA[<<]]>&quot;&apos;&gt;</A>", nullptr, "A" },
        { "<A><B>&</B>;</A>", "unknown entity at byte 6", nullptr },
        { "<A>&#12</A>;</A>", "unknown entity at byte 3", nullptr },
        { "<A B=\"<\"/>", "'<' in an attribute value at byte 6", nullptr },
        { "<A <!-- x -->/>", "'<' inside a tag at byte 3", nullptr },
        // the parser reads the rest of a tag it cannot parse as text: a reference cut
        // short there made it step over the end of its text
        { "<A><B\x12&#xF", "unknown entity at byte 6", nullptr },
        // a character reference the parser would store as ill-formed UTF-8, or read
        // only in part
        { "<A B=\"&#xCFFFFFFF;\"/>", "unknown entity at byte 6", nullptr },
        { "<A>&#xD800;</A>", "unknown entity at byte 3", nullptr },
        { "<A>&#1114112;</A>", "unknown entity at byte 3", nullptr },
        { "<A>&#x000000041;</A>", "unknown entity at byte 3", nullptr },
        { "<A>&#0000000000065;</A>", "unknown entity at byte 3", nullptr },
        { "<A B=\"&#x10FFFF;&#x0000041;&#000000000065;\"/>", nullptr, "A" },
        // what a check finds after long runs of text, names and values, and at the end
        { "<A B=\"" + std::string (40, 'v') + "\" C='" + std::string (40, 'w') + "&bogus;'/>", "unknown entity at byte 91", nullptr },
        { "<A>" + std::string (40, 't') + "<B C=\"" + std::string (20, 'v') + "<\"/></A>", "'<' in an attribute value at byte 69", nullptr },
        { "<A" + std::string (40, ' ') + "<B/>", "'<' inside a tag at byte 42", nullptr },
        { "<A>" + std::string (40, 't') + "</A><?", "processing instruction at byte 47", nullptr },
        { "<A><!--" + std::string (40, '-') + "<?pi?>--></A>", "processing instruction at byte 47", nullptr },
        // '?' and '!' elsewhere than after a '<': in values, texts and comments
        { "<A B=\"?\" C='!DOCTYPE'>?!<!-- ! -->?<?pi?></A>", "processing instruction at byte 35", nullptr },
        { "<A B=\"?!\">!DOCTYPE <!-- ! --><!DOCTYPE A></A>", "document type declaration at byte 29", nullptr },
        { "<A B=\"a?b\" C='<!'/>", "'<' in an attribute value at byte 14", nullptr },
        { "<A>" + std::string (40, 't') + "<![CDATA[&bogus;<<]]>" + std::string (40, 'u') + "</A>", nullptr, "A" },
    };
    for (const auto& c : cases)
    {
        VLogCapture log;
        juce::String reason;
        auto root = VUtility::VparseXml (blockOf (c.bytes), &reason);
        if (c.rootTag != nullptr)
        {
            ASSERT_NE (root, nullptr) << c.bytes << ": " << reason;
            EXPECT_EQ (root->getTagName(), c.rootTag);
            EXPECT_TRUE (reason.isEmpty());
            EXPECT_FALSE (log.hasErrorLine());
        }
        else
        {
            EXPECT_EQ (root, nullptr) << c.bytes;
            EXPECT_EQ (reason, c.refusal) << c.bytes;
            EXPECT_TRUE (log.contains (juce::String ("VUtility::VparseXml: Refused XML text: ") + c.refusal)) << log.text();
        }
    }

    // Malformed XML is no refusal: the parser's message comes back, nothing is logged.
    VLogCapture log;
    juce::String reason;
    EXPECT_EQ (VUtility::VparseXml (juce::String ("<A><B></A>"), &reason), nullptr);
    EXPECT_TRUE (reason.isNotEmpty());
    EXPECT_FALSE (log.hasErrorLine());
}

TEST_F (VXmlReaderTest, DeepNestingIsRefusedBeforeItOverflowsTheStack)
{
    const auto nested = [] (int depth, const char* open, const char* close)
    {
        juce::MemoryOutputStream out;
        for (int i = 0; i < depth; ++i)
            out << open;
        for (int i = 0; i < depth; ++i)
            out << close;
        return out.getMemoryBlock();
    };
    juce::String reason;
    EXPECT_NE (VUtility::VparseXml (nested ((int) VUtility::maxXmlDepth, "<a>", "</a>"), &reason), nullptr) << reason;
    EXPECT_NE (VUtility::VparseXml (nested (1, "<r>", "</r>").toString().replace ("</r>", juce::String::repeatedString ("<b x='1'/><c></c>", 5000) + "</r>")), nullptr);

    // 300 000 levels: the parser alone recursed until the stack overflowed
    VrunWithinTimeBound ("the deep document", [&]
    {
        EXPECT_EQ (VUtility::VparseXml (nested (300000, "<a>", "</a>"), &reason), nullptr);
    });
    EXPECT_EQ (reason, "elements nested deeper than 1000 at byte 3000");
}

TEST_F (VXmlReaderTest, TextsAreReadAsTheSavedDocumentReadsThem)
{
    // Each child of the root as "<tag>" or its text; the document must read back the same
    // once written as JUCE writes it.
    struct Case { const char* bytes; const char* children; };
    const Case cases[] = {
        { "<A><![CDATA[x<y]]>z</A>", "x<yz" },                                   // CDATA and the text after it
        { "<A><![CDATA[p]]><![CDATA[q]]><B/>r<!-- note -->s</A>", "pq|<B>|rs" },
        { "<A><![CDATA[ \n ]]><B/><![CDATA[]]></A>", "<B>" },                   // white space only, empty
        { "<A>a&#13;&#10;b&#13;c</A>", "a\nb\nc" },                              // written raw, read as line feeds
        { "<A>&#13;&#10;<![CDATA[ y\r]]></A>", " y\n" },
        // the first character of text after long white space, a comment and elements
        { "<A>\r\n  <B/>\r\n\t<!-- c -->\r\n <C/>x\r\ny</A>", "<B>|<C>|x\ny" },
        { "<A>\n <B/>\n &amp;\n</A>", "<B>|\n &\n" },
    };
    const auto childrenOf = [] (const juce::XmlElement& root)
    {
        juce::StringArray children;
        for (auto* child : root.getChildIterator())
            children.add (child->isTextElement() ? child->getText() : "<" + child->getTagName() + ">");
        return children.joinIntoString ("|");
    };
    for (const auto& c : cases)
    {
        auto root = VUtility::VparseXml (blockOf (c.bytes));
        ASSERT_NE (root, nullptr) << c.bytes;
        EXPECT_EQ (childrenOf (*root), juce::String (c.children)) << c.bytes;
        auto reread = VUtility::VparseXml (root->toString());
        ASSERT_NE (reread, nullptr) << c.bytes;
        EXPECT_TRUE (reread->isEquivalentTo (root.get(), false)) << c.bytes << "\n" << root->toString();
    }

    // Many sections in a row make one text.
    const auto many = "<A>" + juce::String::repeatedString ("<![CDATA[x]]>", 20000) + "</A>";
    auto root = VUtility::VparseXml (many);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (childrenOf (*root), juce::String::repeatedString ("x", 20000));
}

TEST_F (VXmlReaderTest, TextBuiltFromIllFormedBytesIsCheckedAsStored)
{
    const char bytes[] = "<A B=\"x\xC0\xAF\"/>";
    const auto text = juce::String::fromUTF8 (bytes, (int) sizeof (bytes) - 1);
    juce::String reason;
    EXPECT_EQ (VUtility::VparseXml (text, &reason), nullptr);
    EXPECT_EQ (reason, "not valid UTF-8 at byte 7");
}

TEST_F (VXmlReaderTest, FileAboveTheLimitIsRefusedUnread)
{
    VLogCapture log;
    const auto big = configRoot().getChildFile ("big.xml");
    {
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
        out.writeText ("<A>", false, false, nullptr);
        ASSERT_TRUE (out.setPosition ((juce::int64) VUtility::maxXmlBytes)); // sparse: no real bytes
        out.writeText ("</A>", false, false, nullptr);
    }
    juce::String reason;
    EXPECT_EQ (VUtility::VparseXmlFile (big, &reason), nullptr);
    EXPECT_TRUE (reason.startsWith ("larger than 268435456 bytes"));
    EXPECT_TRUE (log.contains ("VUtility::VparseXml: Refused " + big.getFullPathName() + ": larger than"));
    big.deleteFile();

    EXPECT_EQ (VUtility::VparseXmlFile (configRoot().getChildFile ("missing.xml"), &reason), nullptr);
    EXPECT_EQ (reason, "file not found");
}

// A named pipe chosen as a file is refused before it is opened: the open would wait
// for a writer for ever. Every reader of a whole file the user picks goes through
// these.
TEST_F (VXmlReaderTest, ANamedPipeIsRefusedUnopenedByTheFileReaders)
{
    VLogCapture log;
    VNamedPipe pipe (configRoot().getChildFile ("pipe.xml"));
    ASSERT_TRUE (pipe.VisMade());
    EXPECT_FALSE (VUtility::VisRegularFile (pipe.VgetFile()));

    juce::String reason;
    EXPECT_EQ (VUtility::VparseXmlFile (pipe.VgetFile(), &reason), nullptr);
    EXPECT_EQ (reason, "not a regular file");
    EXPECT_TRUE (log.contains ("VUtility::VparseXml: Refused " + pipe.VgetFile().getFullPathName() + ": not a regular file"));
    EXPECT_EQ (VUtility::VreadXMLFileHeader (pipe.VgetFile()), 0);

    juce::MemoryBlock block;
    juce::String error;
    EXPECT_FALSE (VUtility::VreadFileBlock (pipe.VgetFile(), block, error));
    EXPECT_EQ (error, "Not a regular file: " + pipe.VgetFile().getFullPathName());
    EXPECT_FALSE (VUtility::VreadCoefficientFile (pipe.VgetFile(), 8, block, error));
    EXPECT_FALSE (pipe.VwasOpenedForReading());

    // A link to a plain file is read as the file.
    const auto plain = configRoot().getChildFile ("plain.xml");
    ASSERT_TRUE (VTestFiles::VwriteText (plain, "<A/>"));
    const auto link = configRoot().getChildFile ("link.xml");
    ASSERT_TRUE (plain.createSymbolicLink (link, true));
    EXPECT_TRUE (VUtility::VisRegularFile (link));
    EXPECT_NE (VUtility::VparseXmlFile (link), nullptr);
}

// The fuzzed files, fed to every reader of the core's own files: each must come back
// with its "cannot read" answer, a log line naming the refusal, and no hang or
// over-read.
TEST_F (VXmlReaderTest, OverreadAndEndlessLoopFilesAreRefusedByEveryCoreReader)
{
    struct Input { const char* name; const char* refusal; };
    const Input inputs[] = {
        { "xml_pi_ff_overread.xml", "not valid UTF-8 at byte 4" },
        { "xml_pi_then_text_hang.xml", "processing instruction at byte 8" },
    };
    for (const auto& input : inputs)
    {
        const auto hostile = VregressionBytes ("xml_parse", input.name);
        ASSERT_GT (hostile.getSize(), 0u) << input.name;

        VLogCapture log;
        const auto place = [&] (const juce::String& name)
        {
            auto file = data.getChildFile (name);
            EXPECT_TRUE (VTestFiles::Vwrite (file, hostile.getData(), hostile.getSize()));
            return file;
        };
        const auto settings = VSystemSettings::get().VgetSettingsFile();
        settings.getParentDirectory().createDirectory();
        VTestFiles::Vwrite (settings, hostile.getData(), hostile.getSize());
        const auto firmware = place ("FirmwareVersion.xml");
        const auto designs = place ("DSPTemplateList.xml");
        const auto driver = place ("LuaDriver.xml");

        VrunWithinTimeBound (input.name, [&]
        {
            EXPECT_FALSE (VSystemSettings::get().VloadSettings());
            EXPECT_FALSE (VDeviceFirmwareInfo::VloadFirmwareListFromFile (firmware));
            EXPECT_FALSE (VDSPDesignInfo::VloadDesignListFromFile (designs));
            EXPECT_EQ (VUtility::VreadXMLFileHeader (driver), 0);
            juce::String luaVersion = "x";
            EXPECT_EQ (VUtility::VreadLuaDriverFileHeader (driver, luaVersion), 0);
        });

        EXPECT_TRUE (log.contains ("Cannot parse Settings.xml. Using defaults."));
        EXPECT_TRUE (log.contains ("VDeviceFirmwareInfo::VloadFirmwareListFromFile: Cannot parse file"));
        EXPECT_TRUE (log.contains ("VDSPDesignInfo::VloadDesignListFromFile: Cannot parse file"));
        for (const auto& file : { settings, firmware, designs, driver })
            EXPECT_TRUE (log.contains ("VUtility::VparseXml: Refused " + file.getFullPathName() + ": " + input.refusal)) << log.text();
    }
}

TEST_F (VXmlReaderTest, NoSystemFileHandsXmlToTheParserPastTheCheckedReader)
{
    const juce::File root (PELORA_SOURCE_DIR);
    juce::StringArray offenders;
    int scanned = 0;
    for (const auto& top : root.findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = top.getFileName();
        // tests, benchmarks and tools read XML they wrote themselves
        if (name.startsWith ("build") || name.startsWith (".") || name == "tests" || name == "bench" || name == "tools")
            continue;
        for (const auto& entry : juce::RangedDirectoryIterator (top, true, "*.cpp;*.h;*.c", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            const auto relative = file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
            if (relative.startsWith ("core/VXmlReader."))
                continue;
            ++scanned;
            juce::StringArray lines;
            lines.addLines (file.loadFileAsString());
            for (int i = 0; i < lines.size(); ++i)
            {
                const auto code = lines[i].upToFirstOccurrenceOf ("//", false, false);
                if (code.contains ("XmlDocument") || code.contains ("parseXML"))
                    offenders.add (relative + ":" + juce::String (i + 1) + ": " + lines[i].trim());
            }
        }
    }
    EXPECT_GT (scanned, 100) << "the sources were not found under " << root.getFullPathName();
    EXPECT_TRUE (offenders.isEmpty()) << offenders.joinIntoString ("\n");
}

namespace
{
/** What a read of the file gives: the document as text (each placeholder replaced by
    its piece), or the reason it was refused, and the log lines it wrote. */
struct PiecesReadOutcome
{
    juce::String document, reason;
    juce::StringArray logLines;
    int pieces = 0;
    bool failedPiece = false;
};

PiecesReadOutcome readWhole (const juce::File& file)
{
    PiecesReadOutcome outcome;
    VLogCapture log;
    auto root = VUtility::VparseXmlFile (file, &outcome.reason);
    if (root != nullptr)
        outcome.document = root->toString();
    outcome.logLines = log.lines();
    return outcome;
}

PiecesReadOutcome readInPieces (const juce::File& file, size_t minimumBytes = 0)
{
    PiecesReadOutcome outcome;
    VLogCapture log;
    VUtility::VXmlPieces::Cut cut;
    cut.parentTag = "P";
    cut.accepts = [] (const juce::String& tag) { return tag != "KEEP"; };
    cut.minimumBytes = minimumBytes;
    auto reader = VUtility::VXmlPieces::Vread (file, cut, &outcome.reason);
    if (reader != nullptr)
    {
        outcome.pieces = reader->VgetNumPieces();
        if (auto* parent = reader->VgetDocument()->getChildByName ("P"))
            for (auto* child = parent->getFirstChildElement(); child != nullptr;)
            {
                auto* next = child->getNextElement();
                bool failed = false;
                if (auto whole = reader->VtakePiece (*child, failed))
                    parent->replaceChildElement (child, whole.release());
                outcome.failedPiece = outcome.failedPiece || failed;
                child = next;
            }
        outcome.document = reader->VgetDocument()->toString();
    }
    outcome.logLines = log.lines();
    return outcome;
}
} // namespace

TEST_F (VXmlReaderTest, AReadInPiecesGivesWhatTheWholeReadGives)
{
    // pieces: the children of P cut where the walk is sure of the markup; 0 where the
    // file goes the whole way.
    struct Case { std::string bytes; int pieces; };
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R><H/><P A=\"1\">\n<C X=\"a&gt;b\" Y='q\"'><D/>text &amp; more</C>\n"
          "<E/><C Z=\"2\"><!-- a note --></C><KEEP><D/></KEEP>\n</P><P><C/></P></R>\n", 2 },
        // what looks like markup and is none
        { "<R><P><C><!-- <C> </C> <DEVICE --><D/></C><C2 V=\"x>y\" W='/C>'><D/></C2></P></R>", 2 },
        { "<R><P><C><![CDATA[<DEVICE </C> ]]>after</C><C2><D>\r\n x \r</D></C2></P></R>", 2 },
        { "<R>\n<!-- before --><P>\n<C>\n</C>\n</P>\n</R>\n<!-- after -->\n", 1 },
        // the parent's own markup and what sits around the pieces stays as it was
        { "<R><P>lead<C/>between<C><D/></C>tail</P><Q/></R>", 1 },
        // what the walk is not sure of goes the whole way, and reads as before
        { "\xEF\xBB\xBF<R><P><C><D/></C></P></R>", 0 },
        { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R><P><C><D/></C></P></R>", 0 },
        { "<R><P><C><D></E></C></P></R>", 0 },                         // an end tag naming another element
        { "<R><P><C><D b=x></D></C></P></R>", 0 },                     // a value without quotes
        { "<R><P><C><D\x0B" "b=\"1\"/></C></P></R>", 0 },              // white space the walk does not know
        { "<R><P><C a=\"1\"b=\"2\"><D/></C></P></R>", 0 },             // attributes run together
        { "<R><P><C><D\xC3\xA9/></C></P></R>", 0 },                    // a name beyond ASCII
        { "<R><P><C><!X></C></P></R>", 0 },
        { "<R><P><C/></P></R>trailing text", 0 },
        { "<R><P><C><D/></C></P></R><S/>", 0 },
        { "text<R><P><C><D/></C></P></R>", 0 },
        // broken files: refused or failing as before
        { "<R><P><C><D/></C>", 0 },
        { "<R><P><C><D/>", 0 },
        { "<R><P><C><!-- </C></P></R>", 0 },
        { "<R><P><C><![CDATA[ </C></P></R>", 0 },
        { "<!DOCTYPE R [<!ENTITY e \"x\">]><R><P><C>&e;</C></P></R>", 0 },
        { "<R><P><C>&bogus;</C></P></R>", 0 },
        { "<R><P><C a=\"<\"/></P></R>", 0 },
        { "<R><?pi x?><P><C/></P></R>", 0 },
    };
    const auto file = data.getChildFile ("pieces.xml");
    for (const auto& c : cases)
    {
        ASSERT_TRUE (VTestFiles::Vwrite (file, c.bytes.data(), c.bytes.size()));
        const auto whole = readWhole (file);
        const auto pieces = readInPieces (file);
        EXPECT_EQ (pieces.document, whole.document) << c.bytes;
        EXPECT_EQ (pieces.reason, whole.reason) << c.bytes;
        EXPECT_EQ (pieces.logLines, whole.logLines) << c.bytes;
        EXPECT_EQ (pieces.pieces, c.pieces) << c.bytes;
        EXPECT_FALSE (pieces.failedPiece) << c.bytes;
    }
}

TEST_F (VXmlReaderTest, OnlyChildrenOfTheAskedSizeAreReadInPieces)
{
    const std::string big = "<C>" + std::string (200, ' ') + "<D/></C>";
    const std::string bytes = "<R><P>" + big + "<C><D/></C>" + big + "</P></R>";
    const auto file = data.getChildFile ("sizes.xml");
    ASSERT_TRUE (VTestFiles::Vwrite (file, bytes.data(), bytes.size()));
    const auto whole = readWhole (file);
    for (const auto& [minimum, expected] : { std::pair<size_t, int> { 0, 3 }, { big.size(), 2 }, { big.size() + 1, 0 } })
    {
        const auto pieces = readInPieces (file, minimum);
        EXPECT_EQ (pieces.pieces, expected) << minimum;
        EXPECT_EQ (pieces.document, whole.document) << minimum;
    }
}
