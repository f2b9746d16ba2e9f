#include "VDefinitionTestSupport.h"

namespace
{
using Manager = VDefinitionLibraryManager;

void addPlain (Manager::LibrarySlot slot, int id, const juce::String& name)
{
    auto definition = std::make_unique<VObjectDefinition>();
    definition->VsetDefinitionID (id);
    definition->VsetName (name);
    Manager::VgetInstance().VgetLibrary (slot).vaddDefinition (std::move (definition));
}

Manager::LibrarySlot slotOf (const VObjectDefinition* definition)
{
    auto& manager = Manager::VgetInstance();
    for (int slot = 0; slot < Manager::numLibrarySlots; ++slot)
    {
        auto& library = manager.VgetLibrary ((Manager::LibrarySlot) slot);
        for (auto id : library.VgetDefinitionIDList())
            if (library.VgetDefinitionByID (id) == definition)
                return (Manager::LibrarySlot) slot;
    }
    return Manager::numLibrarySlots;
}
} // namespace

using VDefinitionLibraryManagerTest = VDefinitionTest;

TEST_F (VDefinitionLibraryManagerTest, SearchOrdersChooseTheLibraryThatHoldsAnIDOrName)
{
    VLogCapture log;
    addPlain (Manager::marwenDeviceLibrary, 100, "Shared");
    addPlain (Manager::dspLibrary, 100, "Shared");
    addPlain (Manager::ctlLibrary, 200, "CtlAw");
    addPlain (Manager::awdspLibrary, 200, "CtlAw");
    addPlain (Manager::ioBoardLibrary, 300, "Board");
    addPlain (Manager::genericProtocolLibrary, 300, "Board");
    addPlain (Manager::luaDriverLibrary, 400, "Lua");

    struct Case { int id; Manager::LibrarySlot byID; const char* name; Manager::LibrarySlot byName; };
    const Case cases[] = {
        { 100, Manager::dspLibrary, "Shared", Manager::dspLibrary },
        { 200, Manager::ctlLibrary, "CtlAw", Manager::awdspLibrary },
        { 300, Manager::ioBoardLibrary, "Board", Manager::ioBoardLibrary },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (slotOf (manager().VgetDefinition (c.id)), c.byID) << c.id;
        EXPECT_EQ (slotOf (manager().VgetDefinition (juce::String (c.name))), c.byName) << c.name;
    }

    EXPECT_EQ (manager().VgetDefinition (400), nullptr);
    EXPECT_TRUE (log.contains ("VDefinitionLibraryManager->VgetDefinition: Definition ID not found: 400"));
    EXPECT_EQ (manager().VgetDefinition (juce::String ("Lua")), nullptr);
    EXPECT_TRUE (log.contains ("VDefinitionLibraryManager->VgetDefinition: Definition Name not found: Lua"));
}

TEST_F (VDefinitionLibraryManagerTest, IDListsByKindNumber)
{
    addPlain (Manager::awdspLibrary, 11, "a");
    addPlain (Manager::ioLibrary, 12, "b");
    EXPECT_EQ (manager().VgetDefinitionIDListForType (17), juce::Array<int> { 11 });
    EXPECT_EQ (manager().VgetDefinitionIDListForType (0), juce::Array<int> { 12 });
    for (int kind : { 18, 19, -1 })
        EXPECT_TRUE (manager().VgetDefinitionIDListForType (kind).isEmpty()) << kind;
}
