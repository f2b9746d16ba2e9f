// Every built-in device definition that names a CHILD: a device newly placed from it
// gets its default child, made from the named template where its kind reads one.
#include "model/devices/VSecondLineUnits.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "model/connectivity/VConnectivityComponent.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/grenmoor/VGrenmoorBasedDevice.h"
#include "support/VLogCapture.h"

#include <gtest/gtest.h>

namespace
{
/** One definition naming a CHILD: the object types of the children its device starts
    with, in child order, and the name of the first when the device names it. */
struct DefaultChildCase
{
    int32_t definitionID;
    std::vector<int32_t> childTypes;
    const char* firstChildName;
};

constexpr int32_t childSchematic = 130005, childMiniPanel = 130008, childControlPage = 130020, childWallPage = 130023;
constexpr int32_t childWebServer = 130014, childThirdPartyList = 130016, childScheduler = 130017;

// The touch-screen controller (701012) and the site master (700070) name templates
// their kinds never read: both build their children in code.
const DefaultChildCase defaultChildCases[] = {
    { 200000, { childSchematic }, nullptr },
    { 200001, { childSchematic }, nullptr },
    { 200002, { childSchematic }, nullptr },
    { 200100, { childMiniPanel }, nullptr },
    { 700000, { childSchematic }, nullptr },
    { 700001, { childSchematic }, nullptr },
    { 700002, { childSchematic }, nullptr },
    { 700070, { childWebServer, childThirdPartyList, childScheduler }, nullptr },
    { 700110, { childMiniPanel }, nullptr },
    { 701008, { childSchematic }, nullptr },
    { 701009, { childSchematic }, nullptr },
    { 701012, { childControlPage }, "Page 1" },
    { 701021, { childWallPage }, nullptr },
    { 701023, { childSchematic }, nullptr },
    { 701025, { childSchematic }, nullptr },
    { 701026, { childWallPage }, nullptr },
    { 701028, { childSchematic }, nullptr },
    { 701030, { childSchematic }, nullptr },
    { 701500, { childSchematic }, nullptr },
};

/** The audio IO module of a type in a schematic; nullptr without one. */
const VDSPCompilableComponent* schematicAudioModule (const VSchematicContainer& schematic, int32_t type)
{
    for (auto* module : schematic.VgetDSPModules())
        if (module->VgetObjectTypeID() == type)
            return module;
    return nullptr;
}

/** The definition's CHILD and IO counts, whichever line's definition it is. */
struct ChildTemplate
{
    juce::String name;
    int inputs = 0, outputs = 0;
};

ChildTemplate childTemplateOf (const VObjectDefinition* definition)
{
    if (auto* first = dynamic_cast<const VMarwenDeviceDefinition*> (definition))
        return { first->VgetChildTemplate(), first->VgetNumIn(), first->VgetNumOut() };
    if (auto* second = dynamic_cast<const VBorelineDeviceDefinition*> (definition))
        return { second->VgetChildTemplate(), second->VgetNumIn(), second->VgetNumOut() };
    return {};
}
} // namespace

using VBuiltInDefaultChildTest = VSecondLineDeviceTest;

TEST_F (VBuiltInDefaultChildTest, EveryDefinitionNamingAChildIsCovered)
{
    // A definition that starts naming a template joins the table below.
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    juce::Array<int32_t> named;
    for (auto slot : { VDefinitionLibraryManager::marwenDeviceLibrary, VDefinitionLibraryManager::borelineDeviceLibrary })
        for (int id : manager.VgetLibrary (slot).VgetDefinitionIDList())
            if (childTemplateOf (manager.VgetDefinition (id)).name.isNotEmpty())
                named.addIfNotAlreadyThere (id);
    named.sort();

    juce::Array<int32_t> covered;
    for (const auto& c : defaultChildCases)
        covered.add (c.definitionID);
    EXPECT_EQ (named, covered);
}

TEST_F (VBuiltInDefaultChildTest, ANewDeviceGetsItsDefaultChild)
{
    for (const auto& c : defaultChildCases)
    {
        SCOPED_TRACE (c.definitionID);
        VLogCapture log (4);
        // As the palette places one: initialised, points built, in the project, then
        // its default child.
        auto* unit = dynamic_cast<VConnectivityComponent*> (VBaseObject::VcreateObject (c.definitionID, project.get(), nullptr));
        auto* device = dynamic_cast<VBaseDevice*> (unit);
        ASSERT_NE (device, nullptr);
        unit->VobjectInitialize();
        // The project editor builds no points for the processor platform, whose
        // definition is no module definition.
        if (dynamic_cast<VGrenmoorBasedDevice*> (unit) == nullptr)
            unit->VreConstructIOPointsFromDefinition();
        project->VaddChild (unit);
        EXPECT_TRUE (device->VcreateDefaultChild());
        EXPECT_FALSE (log.hasErrorLine()) << log.text();

        ASSERT_EQ (device->VgetChildCount(), (int) c.childTypes.size());
        for (int i = 0; i < device->VgetChildCount(); ++i)
            EXPECT_EQ (device->VgetChild (i)->VgetObjectTypeID(), c.childTypes[(size_t) i]) << i;
        if (c.firstChildName != nullptr)
        {
            auto* named = dynamic_cast<VNamedComponent*> (device->VgetChild (0));
            ASSERT_NE (named, nullptr);
            EXPECT_EQ (named->VgetName(), c.firstChildName);
        }

        // A schematic template has the unit's audio inputs and outputs.
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (device->VgetChild (0)))
        {
            const auto counts = childTemplateOf (unit->VgetDefinition());
            auto* in = schematicAudioModule (*schematic, 3);
            auto* out = schematicAudioModule (*schematic, 4);
            ASSERT_NE (in, nullptr);
            ASSERT_NE (out, nullptr);
            EXPECT_EQ (in->VgetOutputListSize(), counts.inputs);
            EXPECT_EQ (out->VgetInputListSize(), counts.outputs);
        }
    }
}
