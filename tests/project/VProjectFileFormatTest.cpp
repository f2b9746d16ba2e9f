// The bytes of a project file: what this program wrote before loads and saves again
// unchanged, and a project built now saves exactly as it always has. The files in
// data/ were written by the program; only the header's application version is set
// aside when comparing.
#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "model/connectivity/VIO.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "core/VXmlReader.h"
#include "project/VProjectContainer.h"
#include "support/VLogCapture.h"
#include "support/VScriptedLanguage.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestFiles.h"
#include "support/VTestEnvironment.h"

namespace
{
constexpr int32_t formatGainType = 1, formatMixerType = 2, formatDSPDeviceType = 701008;

juce::File formatDataFile (const char* name)
{
    return juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/project/data").getChildFile (name);
}

/** The file's text with the header's application version blanked. */
juce::String withoutAppVersion (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    const juce::String key ("XML_APP_VERSION=\"");
    const auto start = text.indexOf (key);
    const auto end = start < 0 ? -1 : text.indexOfChar (start + key.length(), '"');
    return end < 0 ? text : text.substring (0, start + key.length()) + text.substring (end);
}

std::unique_ptr<VProjectContainer> formatNewProject()
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (object.get());
    if (project == nullptr)
        return {};
    object.release();
    return std::unique_ptr<VProjectContainer> (project);
}

VDSPCompilableComponent* formatAddModule (VSchematicContainer& schematic, int32_t type, const juce::String& name,
                                          int inputs, int outputs)
{
    auto* module = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (type, &schematic, nullptr));
    if (module == nullptr)
        return nullptr;
    module->VsetName (name);
    module->VsetInputGroupCount (inputs);
    module->VsetOutputGroupCount (outputs);
    module->VreConstructIOPointsFromDefinition();
    module->vreGenerateCurrentValueList (false, false, 0, 0);
    schematic.VaddChild (module);
    return module;
}

bool formatLink (VDSPCompilableComponent* from, int output, VDSPCompilableComponent* to, int input)
{
    auto* point = from->VgetOutputPoint (output);
    return point != nullptr && point->VcreateNewOutputLink (from->VgetObjectID(), output, to->VgetObjectID(), input) != nullptr;
}

/** A project with texts that need escaping, a DSP device whose schematic holds a mixer
    feeding two chains of gains, and values in three presets (negative, zero, large). */
std::unique_ptr<VProjectContainer> formatBuildProject()
{
    auto project = formatNewProject();
    if (project == nullptr)
        return {};
    project->VsetName ("Hall & \"Foyer\" <A>");
    if (auto* presets = project->VgetPresetContainer())
        for (int number = 1; number <= 3; ++number)
            presets->VaddProjectPresetData (number, "Scene " + juce::String (number) + (number == 2 ? " 'late'" : ""), false);

    auto* device = dynamic_cast<VMarwenDSPDevice*> (VBaseObject::VcreateObject (formatDSPDeviceType, project.get(), nullptr));
    if (device == nullptr)
        return {};
    device->VobjectInitialize();
    device->VreConstructIOPointsFromDefinition();
    device->VsetName (juce::String::fromUTF8 ("DSP \xc3\xa9t\xc3\xa9 <1>"));
    project->VaddChild (device);
    auto* schematic = dynamic_cast<VSchematicContainer*> (VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, device, nullptr));
    if (schematic == nullptr)
        return {};
    device->VaddChild (schematic);
    device->VapplyDefinitionToSchematics();

    auto* mixer = formatAddModule (*schematic, formatMixerType, "Mix & match", 2, 2);
    if (mixer == nullptr)
        return {};
    for (int chain = 0; chain < 2; ++chain)
    {
        auto* previous = mixer;
        int output = chain;
        for (int step = 0; step < 2; ++step)
        {
            auto* gain = formatAddModule (*schematic, formatGainType, "G" + juce::String (chain) + "_" + juce::String (step), 1, 1);
            if (gain == nullptr || ! formatLink (previous, output, gain, 0))
                return {};
            for (uint16_t preset = 1; preset <= 3; ++preset)
                gain->VsetPresetValueByAddress (preset, 0, 0, 0, 0, chain == 0 ? -100 * (preset + step) : 2000000000);
            gain->VsetPresetValueByAddress (3, 0, 0, 0, 1, step);
            previous = gain;
            output = 0;
        }
    }
    return project;
}

class VProjectFileFormatTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        auto& definitions = VDefinitionLibraryManager::VgetInstance();
        definitions.VclearAllLibraries();
        ASSERT_TRUE (definitions.VloadAllDefinitions());
        folder = configRoot().getChildFile ("projects");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        prompts.reset();
        VTempDataFolder::TearDown();
    }

    /** Loads the file into a new project and saves it under `name`. */
    juce::File loadAndSave (const juce::File& file, const juce::String& name)
    {
        auto project = formatNewProject();
        juce::String message;
        EXPECT_TRUE (project != nullptr && project->VloadProjectXML (file, message)) << file.getFileName() << ": " << message;
        const auto saved = folder.getChildFile (name);
        EXPECT_TRUE (project != nullptr && project->VsaveProjectXML (saved));
        return saved;
    }

    std::unique_ptr<VScriptedPromptService::Guard> prompts;
    juce::File folder;
};
} // namespace

TEST_F (VProjectFileFormatTest, ABuiltProjectSavesAsItAlwaysHas)
{
    auto project = formatBuildProject();
    ASSERT_NE (project, nullptr);
    const auto fresh = folder.getChildFile ("fresh.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (fresh));
    EXPECT_EQ (withoutAppVersion (fresh), withoutAppVersion (formatDataFile ("format-fresh.pjxml")))
        << "written to " << fresh.getFullPathName();
}

TEST_F (VProjectFileFormatTest, AFileSavedBeforeLoadsAndSavesByteForByte)
{
    // The first load of a freshly built project settles its channel-offset marks;
    // from then on a load and a save give back the very bytes read.
    const auto fromFresh = loadAndSave (formatDataFile ("format-fresh.pjxml"), "from-fresh.pjxml");
    EXPECT_EQ (withoutAppVersion (fromFresh), withoutAppVersion (formatDataFile ("format-loaded.pjxml")))
        << "written to " << fromFresh.getFullPathName();

    const auto again = loadAndSave (formatDataFile ("format-loaded.pjxml"), "again.pjxml");
    EXPECT_EQ (withoutAppVersion (again), withoutAppVersion (formatDataFile ("format-loaded.pjxml")))
        << "written to " << again.getFullPathName();
}

TEST_F (VProjectFileFormatTest, ALargeFileLoadsAsASmallOneAndItsElementsAreFreedBehindIt)
{
    // Padding past a megabyte sends the parsed elements to be freed on a worker; the
    // project built from them is the same, and loads follow each other safely.
    auto text = formatDataFile ("format-loaded.pjxml").loadFileAsString();
    const juce::String padding ("\n<!-- " + juce::String::repeatedString ("padding ", 140000) + "-->");
    text = text.replace ("\n</PELORA>", padding + "\n</PELORA>");
    const auto large = folder.getChildFile ("large.pjxml");
    const auto bytes = text.toStdString();
    ASSERT_TRUE (VTestFiles::Vwrite (large, bytes.data(), bytes.size()));
    ASSERT_GT (large.getSize(), 1 << 20);

    for (int i = 0; i < 2; ++i)
    {
        const auto saved = loadAndSave (large, "large-saved-" + juce::String (i) + ".pjxml");
        EXPECT_EQ (withoutAppVersion (saved), withoutAppVersion (formatDataFile ("format-loaded.pjxml")));
    }
}

namespace
{
/** What a load of the file gives: whether it loaded, its message, the project's bytes
    and the log lines written. */
struct FormatLoadOutcome
{
    bool loaded = false;
    juce::String message, saved;
    juce::StringArray logLines;
};

FormatLoadOutcome formatLoad (const juce::File& file, const VProjectContainer::LoadOptions& options)
{
    FormatLoadOutcome outcome;
    auto project = formatNewProject();
    if (project == nullptr)
        return outcome;
    project->VsetLoadOptions (options);
    VLogCapture log;
    outcome.loaded = project->VloadProjectXML (file, outcome.message);
    outcome.logLines = log.lines();
    if (outcome.loaded)
    {
        juce::MemoryOutputStream out;
        project->VsaveXML (out, 1, nullptr, nullptr);
        outcome.saved = out.toUTF8();
    }
    return outcome;
}

/** How many devices a read of the file cuts when every device may be cut. */
int formatPieceCount (const juce::File& file)
{
    VUtility::VXmlPieces::Cut cut;
    cut.parentTag = "PROJECT";
    cut.accepts = [] (const juce::String&) { return true; };
    cut.minimumBytes = 0;
    auto reader = VUtility::VXmlPieces::Vread (file, cut);
    return reader != nullptr ? reader->VgetNumPieces() : -1;
}
} // namespace

TEST_F (VProjectFileFormatTest, ADeviceAtATimeLoadGivesWhatTheWholeLoadGives)
{
    juce::Array<juce::File> wellFormed { formatDataFile ("format-fresh.pjxml"), formatDataFile ("format-loaded.pjxml"),
                                         formatDataFile ("families/families.pjxml") };
    auto built = formatBuildProject();
    ASSERT_NE (built, nullptr);
    const auto builtFile = folder.getChildFile ("built.pjxml");
    ASSERT_TRUE (built->VsaveProjectXML (builtFile));
    wellFormed.add (builtFile);

    // The same file broken in the ways a cut could go wrong on.
    const auto text = formatDataFile ("format-loaded.pjxml").loadFileAsString().toStdString();
    auto variant = [&] (const char* name, const std::string& bytes)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (VTestFiles::Vwrite (file, bytes.data(), bytes.size()));
        return file;
    };
    auto replaced = [&text] (const std::string& from, const std::string& to)
    {
        auto copy = text;
        const auto at = copy.find (from);
        return at == std::string::npos ? std::string() : copy.replace (at, from.size(), to);
    };
    const std::string device = "<MARWEN_DSP_DEVICE ";
    juce::Array<juce::File> others {
        variant ("truncated.pjxml", text.substr (0, text.size() / 2)),
        variant ("unbalanced.pjxml", replaced ("</COMPONENT>", "</COMPONENTS>")),
        variant ("comment.pjxml", replaced (device, "<!-- " + device + "DEF_ID=\"701008\"> --> " + device)),
        variant ("cdata.pjxml", replaced ("<COMPONENT ", "<![CDATA[" + device + "]]><COMPONENT ")),
        variant ("greater.pjxml", replaced ("NAME=\"Mix &amp; match\"", "NAME=\"Mix > match\" NOTE='</MARWEN_DSP_DEVICE>'")),
        variant ("bom.pjxml", "\xEF\xBB\xBF" + text),
        variant ("doctype.pjxml", replaced ("<PELORA>", "<!DOCTYPE PELORA><PELORA>")),
        variant ("endless.pjxml", replaced ("</PROJECT>", "")),
    };

    // The seeds of the project fuzz targets: some are cut, some go the whole way.
    const auto fuzzCorpus = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/fuzz/corpus");
    for (const char* target : { "project_file", "project_devices" })
        others.addArray (fuzzCorpus.getChildFile (target).findChildFiles (juce::File::findFiles, false, "*.pjxml"));

    for (const auto& file : wellFormed)
        EXPECT_GT (formatPieceCount (file), 0) << file.getFileName() << " is not cut";

    VProjectContainer::LoadOptions whole, everyDevice;
    whole.piecewise = false;
    everyDevice.minimumPieceBytes = 0;
    auto all = wellFormed;
    all.addArray (others);
    for (const auto& file : all)
    {
        const auto expected = formatLoad (file, whole);
        const auto cut = formatLoad (file, everyDevice);
        EXPECT_EQ (cut.loaded, expected.loaded) << file.getFileName();
        EXPECT_EQ (cut.message, expected.message) << file.getFileName();
        EXPECT_EQ (cut.saved, expected.saved) << file.getFileName();
        EXPECT_EQ (cut.logLines, expected.logLines) << file.getFileName();
    }

    // With the default size a device padded past it is cut, and loads as before.
    const auto padded = variant ("padded.pjxml", replaced ("<SCHEMATIC ", "<!-- " + std::string (100000, 'p') + " --><SCHEMATIC "));
    const auto defaults = formatLoad (padded, {});
    EXPECT_TRUE (defaults.loaded);
    EXPECT_EQ (defaults.saved, formatLoad (formatDataFile ("format-loaded.pjxml"), whole).saved);
}

// A project file is read by the program, not by people: with every text of the tables
// in Simplified Chinese, a project built and a file loaded save the bytes an English
// run saves.
TEST_F (VProjectFileFormatTest, InChineseAProjectSavesTheBytesOfAnEnglishRun)
{
    VScriptedLanguage chinese (1);
    ASSERT_NE (VUtility::VgetCaptionText (696), VUtility::VgetEnglishCaptionText (696)) << "the language is in effect";

    auto project = formatBuildProject();
    ASSERT_NE (project, nullptr);
    const auto fresh = folder.getChildFile ("fresh-zh.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (fresh));
    EXPECT_EQ (withoutAppVersion (fresh), withoutAppVersion (formatDataFile ("format-fresh.pjxml")));

    const auto again = loadAndSave (formatDataFile ("format-loaded.pjxml"), "again-zh.pjxml");
    EXPECT_EQ (withoutAppVersion (again), withoutAppVersion (formatDataFile ("format-loaded.pjxml")));
}
