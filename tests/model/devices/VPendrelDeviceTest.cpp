// The wall controllers in a project: the page from the template, passwords, the
// device element with its logo, clone and compile.
#include "model/devices/VFirstLineControlUnits.h"

#include "model/object/VModelLogCapture.h"
#include "model/object/VObjectPropertyTable.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"
#include "ui/editors/VMiniControlPanelEditor.h"

#include <gtest/gtest.h>

using namespace VSecondLineTesting;

namespace
{
std::unique_ptr<VPendrelDevice> loadWallDevice (const juce::String& text, VPendrelDevice* into = nullptr)
{
    std::unique_ptr<VPendrelDevice> made;
    if (into == nullptr)
    {
        made.reset (dynamic_cast<VPendrelDevice*> (VBaseObject::VcreateObject (701021, nullptr, nullptr)));
        into = made.get();
    }
    auto element = juce::parseXML (text);
    EXPECT_TRUE (into != nullptr && element != nullptr && into->VloadXML (*element)) << text;
    return made;
}

juce::String wallSaveText (VBaseObject& object)
{
    juce::MemoryOutputStream stream;
    EXPECT_TRUE (object.VsaveXML (stream, 1, nullptr, nullptr));
    return stream.toString();
}

juce::String wallDriverList (const juce::Array<int32_t>& values)
{
    juce::StringArray parts;
    for (auto v : values)
        parts.add (juce::String (v));
    return parts.joinIntoString (" ");
}
} // namespace

class VPendrelDeviceTest : public VFirstLineControlTest
{
};

//==============================================================================
// Both wall definitions make a device of 200 x 800 holding the wall page of the
// built-in template.
TEST_F (VPendrelDeviceTest, ANewWallControllerHoldsTheTemplatePage)
{
    for (auto type : { wallControllerType, wallPanelType })
    {
        SCOPED_TRACE (type);
        auto* device = newDevice<VPendrelDevice> (type, "Hall");
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (dynamic_cast<VQDPDorinDevice*> (device) != nullptr, type == wallPanelType);
        EXPECT_EQ (device->VgetContainerWidth(), 200);
        EXPECT_EQ (device->VgetContainerHeight(), 800);
        ASSERT_EQ (device->VgetChildCount(), 1);
        auto* page = dynamic_cast<PendrelPanelContainer*> (device->VgetChild (0));
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->VgetName(), "Wall Panel");
        EXPECT_EQ (device->VgetWallPages().size(), 1);

        EXPECT_EQ (device->VcreateObjectEditorForChild (nullptr, device), nullptr);
    }
}

// The device names its page to the factory as a child object; the wall editor must
// still be handed the page itself.
TEST_F (VPendrelDeviceTest, TheWallEditorShowsTheDevicesPage)
{
    auto* device = newDevice<VPendrelDevice> (wallControllerType, "Hall");
    ASSERT_NE (device, nullptr);
    auto* page = dynamic_cast<PendrelPanelContainer*> (device->VgetChild (0));
    ASSERT_NE (page, nullptr);

    int kind = -1;
    juce::Array<VBaseObject*> editors;
    ASSERT_TRUE (device->VcreateObjectEditor (nullptr, kind, editors));
    ASSERT_EQ (editors.size(), 1);
    std::unique_ptr<VBaseObject> all (editors[0]);
    std::unique_ptr<VBaseObject> one (device->VcreateObjectEditorForChild (nullptr, page));
    for (auto* made : { all.get(), one.get() })
    {
        auto* editor = dynamic_cast<PendrelControlPanelEditor*> (made);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->VgetContainer(), static_cast<VBaseContainer*> (page));
    }
}

// A definition without `CHILD` (here a touch-panel definition) leaves the device
// without a page, with the error line; so does a device whose first child is no
// wall page when its editors are asked for.
TEST_F (VPendrelDeviceTest, WithoutATemplateThereIsNoPageAndNoEditor)
{
    VModelLogCapture log;
    VPendrelDevice device;
    device.VsetObjectTypeID (touchDeviceType);
    device.VobjectInitialize();
    EXPECT_FALSE (device.VcreateDefaultChild());
    EXPECT_EQ (device.VgetChildCount(), 0);
    EXPECT_TRUE (log.VgetErrors().contains ("VPendrelDevice::VcreateDefaultChild: Error creating child Pendrel panel"))
        << log.VgetErrors().joinIntoString ("\n");

    int kind = -1;
    juce::Array<VBaseObject*> editors;
    EXPECT_FALSE (device.VcreateObjectEditor (nullptr, kind, editors));
    EXPECT_EQ (kind, 0);
    EXPECT_TRUE (editors.isEmpty());
    EXPECT_TRUE (log.VgetErrors().contains ("VPendrelDevice::VcreateObjectEditor: Not able to obtain Pendrel panel for device"));
}

// The property display takes empty text or exactly four decimal digits for both
// passwords; anything else shows message 424 and keeps the old value.
TEST_F (VPendrelDeviceTest, PasswordsAreEmptyOrFourDecimalDigits)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    const Case cases[] = { { "", true },       { "0000", true }, { "1234", true },
                           { "123", false },   { "12345", false }, { "12a4", false }, { " 123", false } };

    auto* device = newDevice<VPendrelDevice> (wallControllerType, "Hall");
    ASSERT_NE (device, nullptr);
    for (auto row : { VPendrelDevice::passwordRow, VPendrelDevice::controlPasswordRow })
    {
        auto current = [device, row] { return row == VPendrelDevice::passwordRow ? device->VgetPassword() : device->VgetControlPassword(); };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (row) + " \"" + c.text + "\"");
            ASSERT_TRUE (device->VupdateObjectProperty (row, "9876"));
            device->VsetModified (false);
            VScriptedPromptService::Guard prompts;
            if (! c.accepted)
                prompts.service.VqueueAlertAnswer (0);
            EXPECT_EQ (device->VupdateObjectProperty (row, juce::String (c.text)), c.accepted);
            EXPECT_EQ (current(), c.accepted ? juce::String (c.text) : juce::String ("9876"));
            EXPECT_EQ (device->VisModified(), c.accepted);
            ASSERT_EQ (prompts.service.prompts.size(), c.accepted ? 0u : 1u);
            if (! c.accepted)
            {
                EXPECT_EQ (prompts.service.prompts[0].text, "Password must be 4 numeric digits.");
            }
        }
    }

    VObjectPropertyTable table;
    ASSERT_TRUE (device->VfillObjectProperties (table, true, true));
    EXPECT_EQ (table.VgetEntry (VPendrelDevice::controlPasswordRow).VgetValue().toString(), "9876");
    EXPECT_FALSE (device->VupdateObjectProperty (999, "1"));
}

// The element: passwords escaped, the logo name, the logo bytes in the memory-block
// base-64 form (none for an empty logo), the drivers; loading twice leaves exactly
// what the element lists, a malformed driver loads as 0, and the wall-panel model
// writes the same element.
TEST_F (VPendrelDeviceTest, TheDeviceElementCarriesPasswordsLogoAndDrivers)
{
    auto* device = newDevice<VPendrelDevice> (wallPanelType, "Hall");
    ASSERT_NE (device, nullptr);
    auto text = wallSaveText (*device);
    EXPECT_TRUE (text.startsWith ("\n<PENDREL_DEVICE DEF_ID=\"701026\"")) << text.substring (0, 80);
    EXPECT_TRUE (text.endsWith ("\n</PENDREL_DEVICE>"));
    for (const char* absent : { "PASSWORD", "LOGO", "INSTALLED_DRIVERS" })
        EXPECT_FALSE (text.contains (absent)) << absent;

    const uint8_t dark = 0xFF;
    device->VsetLogoData (juce::MemoryBlock (&dark, 1));
    device->VsetLogo ("a<b>.png");
    ASSERT_TRUE (device->VupdateObjectProperty (VPendrelDevice::controlPasswordRow, "0042"));
    text = wallSaveText (*device);
    EXPECT_TRUE (text.contains (" CTRL_PASSWORD=\"0042\" LOGO=\"a&lt;b&gt;.png\" LOGO_DATA=\"1.+C\"")) << text;

    const juce::String element = "<PENDREL_DEVICE DEF_ID=\"701021\" PASSWORD=\"1&amp;2\" LOGO=\"l.png\""
                                 " INSTALLED_DRIVERS=\"4500002 x&#9;4500001\"/>";
    auto loaded = loadWallDevice (element);
    ASSERT_NE (loaded, nullptr);
    loadWallDevice (element, loaded.get());
    EXPECT_EQ (loaded->VgetPassword(), "1&2");
    EXPECT_EQ (loaded->VgetLogo(), "l.png");
    EXPECT_EQ (wallDriverList (loaded->VgetInstalledDriverList()), "4500002 0 4500001");
    EXPECT_TRUE (wallSaveText (*loaded).contains (" INSTALLED_DRIVERS=\"4500002 0 4500001\""));
}

// A whole 112 x 112 logo survives a save and load; stored text that is not of the
// form, or whose count its characters cannot fill, keeps the logo the device had
// and says why in the log.
TEST_F (VPendrelDeviceTest, TheLogoRoundTripsAndForgedLogoDataIsRefused)
{
    juce::MemoryBlock logo (1568);
    for (size_t i = 0; i < logo.getSize(); ++i)
        logo[i] = (char) (i * 37 + 11);
    auto source = loadWallDevice ("<PENDREL_DEVICE DEF_ID=\"701021\"/>");
    ASSERT_NE (source, nullptr);
    source->VsetLogoData (logo);
    auto copy = loadWallDevice (wallSaveText (*source).trim());
    ASSERT_NE (copy, nullptr);
    int32_t size = 0;
    auto* data = copy->VgetLogoData (size);
    ASSERT_EQ (size, 1568);
    EXPECT_EQ (juce::MemoryBlock (data, (size_t) size), logo);

    VModelLogCapture log;
    for (const char* forged : { "AAAA", "999999999999.AB", "-1.AB", "" })
    {
        SCOPED_TRACE (forged);
        auto element = juce::parseXML ("<PENDREL_DEVICE DEF_ID=\"701021\"/>");
        element->setAttribute ("LOGO_DATA", forged);
        ASSERT_TRUE (copy->VloadXML (*element));
        copy->VgetLogoData (size);
        EXPECT_EQ (size, 1568);
    }
    EXPECT_GE (log.count ("VPendrelDevice::VloadXMLAttribute: LOGO_DATA ignored"), 4);

    // No stored logo at all is an empty logo.
    loadWallDevice ("<PENDREL_DEVICE DEF_ID=\"701021\"/>", copy.get());
    EXPECT_EQ (copy->VgetLogoData (size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST_F (VPendrelDeviceTest, ACloneTakesPasswordsAndLogoButNotTheDrivers)
{
    auto source = loadWallDevice ("<PENDREL_DEVICE DEF_ID=\"701021\" PASSWORD=\"1111\" CTRL_PASSWORD=\"2222\" LOGO=\"l.png\""
                                  " LOGO_DATA=\"1.+C\" INSTALLED_DRIVERS=\"4500001\"/>");
    auto copy = loadWallDevice ("<PENDREL_DEVICE DEF_ID=\"701021\"/>");
    ASSERT_NE (source, nullptr);
    ASSERT_NE (copy, nullptr);
    source->VobjectClone (copy.get(), true);
    EXPECT_EQ (copy->VgetPassword() + copy->VgetControlPassword() + copy->VgetLogo(), "11112222l.png");
    int32_t size = 0;
    auto* data = static_cast<const uint8_t*> (copy->VgetLogoData (size));
    ASSERT_EQ (size, 1);
    EXPECT_EQ (data[0], 0xFF);
    EXPECT_TRUE (copy->VgetInstalledDriverList().isEmpty());
}

// Only a wall-controller unit makes the device ready; an unmapped device, or one
// bound to a unit of another kind, compiles (true) with attention 1 and nothing
// else touched. A ready compile rebuilds the drivers from the page.
TEST_F (VPendrelDeviceTest, OnlyAWallControllerUnitMakesTheCompileReady)
{
    units.add<VPendrelPhysicalDevice, VPendrelDeviceProxy, VMarwenDeviceID> (unitID, "Wall unit", true);
    units.add<VQuenbyPhysicalDevice, VQuenbyDeviceProxy, VMarwenDeviceID> (5678, "Touch unit", true);
    auto* device = newDevice<VPendrelDevice> (wallControllerType, "Hall");
    ASSERT_NE (device, nullptr);
    addProtocolControl (device->VgetChild (0), true, 4500002);
    addProtocolControl (device->VgetChild (0), true, 4500001);
    addProtocolControl (device->VgetChild (0), true, 4500002);

    auto r = compile (*device);
    EXPECT_TRUE (r.result);
    EXPECT_FALSE (r.ready);
    EXPECT_EQ (r.attention, 1);
    EXPECT_EQ (r.state, -1);
    EXPECT_TRUE (device->VgetInstalledDriverList().isEmpty());

    ASSERT_TRUE (device->VattachPhysicalDevice (5678));
    r = compile (*device);
    EXPECT_TRUE (r.result);
    EXPECT_FALSE (r.ready);
    EXPECT_EQ (r.attention, 1);

    // The panels refuse the maps of a unit of another kind themselves.
    VDeviceMaps maps;
    int32_t attention = 0;
    juce::String message;
    EXPECT_FALSE (device->VupdatePanelControls (maps, attention, message));
    EXPECT_EQ (message, "Device \"Hall\" is NOT mapped to a physical device Yet. please map device to a physical device.\n");

    ASSERT_TRUE (device->VattachPhysicalDevice (unitID));
    r = compile (*device);
    ASSERT_TRUE (r.result) << r.message;
    EXPECT_TRUE (r.ready);
    EXPECT_TRUE (r.online);
    EXPECT_EQ (r.mapped, "Wall unit");
    EXPECT_EQ (r.state, 0);
    EXPECT_EQ (r.attention, 0);
    EXPECT_EQ (wallDriverList (device->VgetInstalledDriverList()), "4500002 4500001");
}

// Controls whose Lua-driven device moved to another driver follow it; the others
// keep their driver.
TEST_F (VPendrelDeviceTest, ControlsFollowADeviceMovedToAnotherDriver)
{
    auto* device = newDevice<VPendrelDevice> (wallControllerType, "Hall");
    ASSERT_NE (device, nullptr);
    auto* moved = addProtocolControl (device->VgetChild (0), true, 4500001);
    auto* kept = addProtocolControl (device->VgetChild (0), true, 4500002);
    ASSERT_NE (moved, nullptr);
    ASSERT_NE (kept, nullptr);
    moved->VgetFirstParameterID()->VsetDevicePermID (7);
    kept->VgetFirstParameterID()->VsetDevicePermID (8);

    device->VremapGenericParameterDevices ({ { 7, 4500009 } });
    juce::Array<int32_t> drivers;
    device->VcollectLuaDriverIDs (drivers);
    EXPECT_EQ (wallDriverList (drivers), "4500009 4500002");
}
