// The bytes of a project file: what this program wrote before loads and saves again
// unchanged, and a project built now saves exactly as it always has. The files in
// data/ were written by the program; only the header's application version is set
// aside when comparing.
#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "model/connectivity/VIO.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "project/VProjectContainer.h"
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
