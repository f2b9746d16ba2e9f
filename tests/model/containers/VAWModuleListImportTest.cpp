// Building AW DSP modules from the module list a processor-platform device reports.
#include "VContainerTestDoubles.h"

#include "compiler/modules/VAWDSPModuleComponent.h"
#include "model/containers/VDocumentContainer.h"
#include "model/definitions/VAWDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A container ready for importing: the type ID is set before VobjectInitialize, and the name
// registry is created, so imported modules go through the same unique naming as other children.
class VAWListTestContainer : public VDocumentContainer
{
public:
    VAWListTestContainer()
    {
        VsetObjectTypeID (130002);
        VobjectInitialize();
        VcreateUniqueRegistries (true, false);
    }
};

// The length is passed along with the pointer, so the loader gets the bytes exactly as they stand,
// including those that are not valid UTF-8.
bool importList (VBaseContainer& container, const std::string& text)
{
    return container.VloadAWModuleListFromJSON (text.data(), text.size());
}

// Gives null both for an index past the end and for a child of another class, so a test can check
// one pointer for both. A negative index is not caught.
VAWDSPModuleComponent* moduleAt (VBaseContainer& container, int index)
{
    return index < container.VgetChildCount() ? dynamic_cast<VAWDSPModuleComponent*> (container.VgetChild (index)) : nullptr;
}

// The class IDs are hexadecimal in three spellings: with a leading zero, with 0x, and bare in
// lower case. 0809 is 2057, the low 16 bits of 0x10814 are 0814 or 2068, and 86b is 2155, matching
// the definitions made in SetUp.
const std::string threeModules = R"([
    {"mod_name": "Mix", "classID": "0809", "ctrlList": [{"ctrl_name": "numInputs", "size": "4"}, {"ctrl_name": "gain", "size": "1"}]},
    {"mod_name": "Route", "classID": "0x10814", "ctrlList": [{"ctrl_name": "numOutputs", "size": "2"}, {"ctrl_name": "numOutputs", "size": "0x0A"}]},
    {"mod_name": "Gain", "classID": "86b", "ctrlList": [{"ctrl_name": "other", "size": "8"}, {"size": "3"}, {"ctrl_name": "numChannels"}]}
])";
} // namespace

// The definition library is a single instance shared by the whole process. It is emptied before
// the three module types are defined and again afterwards, so no definition passes from one test
// to another.
class VAWModuleListImportTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        manager().VclearAllLibraries();
        define (2057, "AW_MIXER", "numInputs");
        define (2068, "AW_ROUTER", "numOutputs");
        define (2155, "AW_GAIN", "numChannels");
    }

    void TearDown() override
    {
        manager().VclearAllLibraries();
        log.reset();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    // Goes through the XML loader, which returns the ID it read. The ASSERT lines only leave this
    // function: after a failure SetUp goes on with the next definition, and the test is still
    // marked as failed.
    static void define (int32_t type, const juce::String& name, const juce::String& channelParameter)
    {
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (type) + "\" NAME=\"" + name
                                       + "\" CHANNEL_PARAM=\"" + channelParameter + "\"/>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VAWDSPModuleDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), type);
        // The library takes over ownership of the definition here.
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::awdspLibrary).vaddDefinition (std::move (definition)));
    }

    std::unique_ptr<VLogCapture> log;
};

TEST_F (VAWModuleListImportTest, ModulesArePlacedInOneColumnWithTypeAndChannelCount)
{
    VAWListTestContainer container;
    ASSERT_TRUE (importList (container, threeModules));
    ASSERT_EQ (container.VgetChildCount(), 3);

    struct Expected { const char* name; int32_t type; int y; int32_t channels; };
    const Expected expected[] = {
        { "Mix", 2057, 10, 4 },       // the control CHANNEL_PARAM names
        { "Route", 2068, 80, 10 },    // "0x10814": x skipped, low 16 bits; the last match counts
        { "Gain", 2155, 150, 0 },     // no complete control of that name
    };
    for (int i = 0; i < 3; ++i)
    {
        auto* module = moduleAt (container, i);
        ASSERT_NE (module, nullptr) << i;
        EXPECT_EQ (module->VgetName(), expected[i].name);
        EXPECT_EQ (module->VgetObjectTypeID(), expected[i].type) << i;
        // Modules are 60 high and 70 apart, which leaves a gap of 10: the tops are at 10, 80 and
        // 150.
        EXPECT_EQ (module->VgetBounds(), juce::Rectangle<int> (10, expected[i].y, 100, 60)) << i;
        EXPECT_EQ (module->VgetChannelCount(), expected[i].channels) << i;
    }

    // a second list is added after the modules already there, its column starting again at 10
    ASSERT_TRUE (importList (container, R"([{"mod_name": "More", "classID": "0x86B"}])"));
    ASSERT_EQ (container.VgetChildCount(), 4);
    EXPECT_EQ (moduleAt (container, 3)->VgetBounds().getY(), 10);
    // This module has no ctrlList at all, which gives a channel count of 0 and not an error.
    EXPECT_EQ (moduleAt (container, 3)->VgetChannelCount(), 0);
}

TEST_F (VAWModuleListImportTest, ALongListFitsTheDocumentOnceAtTheEnd)
{
    // The column grows past the drawing area's bottom from the eighth module on: a fit
    // per module walked every module, and reported each new height.
    VAWListTestContainer container;
    VRecordingListener listener;
    container.VaddContainerListener (&listener);
    std::string list = "[";
    for (int i = 0; i < 10; ++i)
        list += std::string (i > 0 ? ", " : "") + R"({"mod_name": "Gain", "classID": "86b"})";
    ASSERT_TRUE (importList (container, list + "]"));
    // The listener is declared after the container and so is destroyed before it. Removing it
    // keeps the container from holding a pointer to an object that is gone.
    container.VremoveContainerListener (&listener);

    EXPECT_EQ (container.VgetChildCount(), 10);
    // The listener also records other events, such as each added child, so only the size lines are
    // kept. Joining them makes a second size report show up in the comparison.
    juce::StringArray sizes;
    for (const auto& line : listener.ownLog)
        if (line.startsWith ("size "))
            sizes.add (line);
    // The tenth module starts at 10 + 9 * 70 = 640 and ends at 700; the added 200 gives a height
    // of 900.
    EXPECT_EQ (sizes.joinIntoString (", "), "size 700x900") << "the last module ends at 700, 200 above the area's bottom";
}

TEST_F (VAWModuleListImportTest, QuotedTextIsUnquotedBeforeParsing)
{
    VAWListTestContainer container;
    // The outer quotes and the backslashes are part of the text itself: the whole list arrives as
    // one quoted string.
    ASSERT_TRUE (importList (container, R"("[{\"mod_name\": \"Gain\", \"classID\": \"86B\", \"ctrlList\": [{\"ctrl_name\": \"numChannels\", \"size\": \"FFFFFFFF2\"}]}]")"));
    ASSERT_EQ (container.VgetChildCount(), 1);
    EXPECT_EQ (moduleAt (container, 0)->VgetName(), "Gain");
    // only the last eight hex digits count
    EXPECT_EQ (moduleAt (container, 0)->VgetChannelCount(), (int32_t) 0xFFFFFFF2u);
}

TEST_F (VAWModuleListImportTest, BadInputTable)
{
    struct Case { const char* label; std::string text; bool result; int children; };
    // Two kinds of bad element are told apart. One that is no object, or lacks mod_name or
    // classID, is skipped and the import still succeeds. One whose type is unknown or no AW module
    // ends the import with false: A, built before it, stays, and C after it is never reached.
    const Case cases[] = {
        { "not JSON", "[{\"mod_name\": ", false, 0 },
        { "empty text", "", false, 0 },
        { "empty array", "[]", true, 0 },
        { "object instead of array", R"({"mod_name": "Mix", "classID": "809"})", true, 0 },
        { "element without mod_name or classID", R"([{"classID": "809"}, {"mod_name": "A"}, 5, "x", {"mod_name": "B", "classID": "809"}])", true, 1 },
        { "type that is not an AW module", R"([{"mod_name": "A", "classID": "809"}, {"mod_name": "B", "classID": "90"}, {"mod_name": "C", "classID": "809"}])", false, 1 },
        { "unknown type", R"([{"mod_name": "A", "classID": "809"}, {"mod_name": "B", "classID": "FFF0"}])", false, 1 },
        { "controls that are not a list", R"([{"mod_name": "A", "classID": "809", "ctrlList": {"ctrl_name": "numInputs", "size": "4"}}])", true, 1 },
        { "quoted text that is not UTF-8", "\"[{\"mod_name\": \"A\xaf\xe1\", \"classID\": \"809\"}]\xff\"", false, 0 },
    };
    for (const auto& c : cases)
    {
        VAWListTestContainer container;
        EXPECT_EQ (importList (container, c.text), c.result) << c.label;
        EXPECT_EQ (container.VgetChildCount(), c.children) << c.label;
    }
    // A null pointer is refused even though the length claims four bytes.
    EXPECT_FALSE (VAWListTestContainer().VloadAWModuleListFromJSON (nullptr, 4));
}
