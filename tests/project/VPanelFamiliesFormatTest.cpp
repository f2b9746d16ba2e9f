// The bytes every control kind writes for every kind of parameter it can be bound
// to: a project holding one control of each kind per parameter family saves exactly
// as the files in data/families/, and the web export of the same controls writes
// exactly the page, the object list and the server's parameter list kept there. The
// files were written by the program; with PELORA_WRITE_GOLDEN set the test writes
// them again instead of comparing.
#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlPanelContainer.h"
#include "core/VSystemSettings.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"

#include <gtest/gtest.h>

namespace
{
/** Every control kind, by the object type that makes it. */
constexpr int32_t familiesControlTypes[] = { 112000, 112003, 112005, 112006, 112010, 112012, 112015, 113000,
                                             113001, 113003, 113004, 113005, 116004, 116005, 116006 };

/** One control element per parameter family: the attributes of the control and its
    parameter child. */
const char* const familiesElements[] = {
    // Processor DSP parameter (gain of channel 2, module 3, on device 0x4D)
    "<COMPONENT SHOW_UNIT=\"TRUE\" MAX=\"6000\" STEP=\"100\">"
    "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"GAIN___0\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"0\" C=\"1\" A=\"0\" P=\"0\"/>"
    "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"GAIN___0\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"0\" C=\"2\" A=\"0\" P=\"0\"/></COMPONENT>",
    // Third-party raw command
    "<COMPONENT THIRD_PARTY=\"TRUE\" MAX=\"100\" MIN=\"0\" STEP=\"5\" NET_DELAY=\"250\">"
    "<THIRD_PARTY_CONTROL IP=\"10.0.0.5\" PORT=\"4001\" TRANSPORT=\"0\" DSP_MIN=\"0\" DSP_MAX=\"255\" DSP_DECIMAL=\"1\""
    " DSP_UNIT=\"%\" VALUE_FORMAT=\"1\" READ_ENABLE=\"TRUE\" PERIODIC_READ=\"TRUE\"/></COMPONENT>",
    // Generic protocol
    "<COMPONENT GENERIC=\"TRUE\" MAX=\"10\" MIN=\"-10\" CTRL_DESC=\"Level &amp; trim\">"
    "<GENERIC_CONTROL IP=\"10.0.0.6\" PROTOCOL=\"2000000\" DEVICE_PERM_ID=\"4\" DSP_MIN=\"0\" DSP_MAX=\"200\""
    " DSP_DECIMAL=\"2\" DSP_UNIT=\"dB\" READ_MSG_ID=\"1\"/></COMPONENT>",
    // Lua driver
    "<COMPONENT LUA_DRIVER=\"TRUE\" MAX=\"50\" MIN=\"0\" ALWAYS_ONLINE=\"TRUE\">"
    "<GENERIC_CONTROL PROTOCOL=\"4000001\" DEVICE_PERM_ID=\"5\" DSP_MIN=\"0\" DSP_MAX=\"50\" DSP_UNIT=\"Hz\"/></COMPONENT>",
    // Processor platform
    "<COMPONENT GRENMOOR=\"TRUE\" NON_CONTROLLABLE=\"TRUE\">"
    "<GRENMOOR_CONTROL INST=\"1\" MOD=\"Gain1\" HANDLE=\"gain\" MN=\"AW_GAIN\" DEVICE_PHYSICAL_ID=\"99\"/></COMPONENT>",
};

juce::File familiesGolden (const char* name)
{
    return juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/project/data/families").getChildFile (name);
}

juce::String familiesText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

/** The text with the project header's application version blanked. */
juce::String familiesWithoutAppVersion (const juce::String& text)
{
    const juce::String key ("XML_APP_VERSION=\"");
    const auto start = text.indexOf (key);
    const auto end = start < 0 ? -1 : text.indexOfChar (start + key.length(), '"');
    return end < 0 ? text : text.substring (0, start + key.length()) + text.substring (end);
}

class VPanelFamiliesFormatTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        auto& definitions = VDefinitionLibraryManager::VgetInstance();
        definitions.VclearAllLibraries();
        ASSERT_TRUE (definitions.VloadAllDefinitions());
    }

    void TearDown() override
    {
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        prompts.reset();
        VTempDataFolder::TearDown();
    }

    /** One control of every kind for every family on the page, in rows by family. */
    static void fillPage (VControlPanelContainer& page)
    {
        int row = 0;
        for (const auto* text : familiesElements)
        {
            int column = 0;
            for (const auto type : familiesControlTypes)
            {
                auto* object = VBaseObject::VcreateObject (type, &page, nullptr);
                auto* control = dynamic_cast<VControlBaseComponent*> (object);
                ASSERT_NE (control, nullptr) << type;
                control->VobjectInitialize();
                const auto element = juce::parseXML (text);
                ASSERT_NE (element, nullptr);
                EXPECT_TRUE (control->VloadXML (*element)) << type << " " << text;
                control->VsetPosition (10 + 70 * column++, 10 + 50 * row);
                control->VsetSize (60, 40);
                page.VaddChild (control);
            }
            ++row;
        }
    }

    /** Compares with the kept file, or writes it when asked to. */
    static void expectGolden (const juce::String& written, const char* name)
    {
        const auto golden = familiesGolden (name);
        if (juce::SystemStats::getEnvironmentVariable ("PELORA_WRITE_GOLDEN", {}).isNotEmpty())
        {
            ASSERT_TRUE (golden.getParentDirectory().createDirectory());
            ASSERT_TRUE (VTestFiles::VwriteText (golden, written, nullptr));
            return;
        }
        EXPECT_EQ (written, familiesText (golden)) << name;
    }

    std::unique_ptr<VScriptedPromptService::Guard> prompts;
};
} // namespace

TEST_F (VPanelFamiliesFormatTest, AProjectWithEveryControlOfEveryFamilySavesAsItAlwaysHas)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (object.get());
    ASSERT_NE (project, nullptr);
    project->VsetName ("Families");
    auto* page = dynamic_cast<VControlPanelContainer*> (VBaseObject::VcreateObject (130003, project, nullptr));
    ASSERT_NE (page, nullptr);
    page->VsetName ("Every control");
    project->VaddChild (page);
    fillPage (*page);
    ASSERT_EQ (page->VgetChildCount(), (int) (std::size (familiesControlTypes) * std::size (familiesElements)));

    const auto saved = configRoot().getChildFile ("families.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (saved));
    expectGolden (familiesWithoutAppVersion (familiesText (saved)), "families.pjxml");
}

TEST_F (VPanelFamiliesFormatTest, TheWebExportOfEveryControlOfEveryFamilyIsAsItAlwaysWas)
{
    auto page = std::unique_ptr<VControlPanelWebContainer> (
        dynamic_cast<VControlPanelWebContainer*> (VBaseObject::VcreateObject (130015, nullptr, nullptr)));
    ASSERT_NE (page, nullptr);
    page->VsetName ("Families");
    fillPage (*page);

    VWebPageMap map;
    int32_t index = 0;
    ASSERT_TRUE (page->VgenerateContainerWebFiles (map, index));
    juce::MemoryOutputStream list;
    for (int i = 0; i < page->VgetChildCount(); ++i)
    {
        auto* item = dynamic_cast<VSizableComponent*> (page->VgetChild (i));
        ASSERT_NE (item, nullptr);
        ASSERT_TRUE (item->VgenerateWebServerConfig (list, &map, nullptr));
    }

    const auto web = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("web");
    expectGolden (familiesText (web.getChildFile ("Families.html")), "Families.html");
    expectGolden (familiesText (web.getChildFile ("javascript").getChildFile ("VObjectList_0.js")), "VObjectList_0.js");
    expectGolden (list.toString(), "webserver.conf");
}
