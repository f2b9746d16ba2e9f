// The schematic's option cards, its configuration of the system and IO modules,
// the requests it passes to every module and its property rows.
#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VCompilableTestSupport.h"
#include "compiler/modules/VDSPIOModuleComponent.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "model/object/VObjectPropertyTable.h"

#include <gtest/gtest.h>

namespace
{
// SetUp defines a module under each of these numbers, and the tests pass the same numbers to
// create, fit and find the modules.
constexpr int32_t serialInCard = 65507, serialCompanion = 65506, analogInCard = 65527, analogOutCard = 65526;
constexpr int32_t actionTriggerCard = 65520, danteInCard = 65525, danteOutCard = 65524;
constexpr int32_t cardsCpuType = 1, cardsHardwareType = 2, cardsSystemType = 10, cardsGainType = 5;
constexpr int32_t audioInModule = 3;
} // namespace

// Gives each test a one-core schematic of type 1, the type that accepts cards, with its CPU,
// hardware and system modules in place and no card fitted.
class VSchematicCardsTest : public VCompilableTest
{
protected:
    void SetUp() override
    {
        VCompilableTest::SetUp();
        // The definitions must exist before any module is created from them. Cards that feed
        // signal in are marked as sources and have an output group, while their counterparts have
        // an input group.
        define (serialInCard, "SerialIn", "<IO G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        define (serialCompanion, "SerialOut", "<IO G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        define (analogInCard, "AnalogIn", "<IO G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        define (analogOutCard, "AnalogOut", "<IO G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        define (actionTriggerCard, "Triggers", "<IO G_1_T_1_OUT=\"1\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        define (danteInCard, "DanteIn", "<IO G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        define (danteOutCard, "DanteOut", "<IO G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        define (cardsCpuType, "CPU", "<IO G_1_T_1_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        define (cardsHardwareType, "HW", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>");
        define (cardsSystemType, "SYS", "<IO G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        // Gain carries a fixed cost of 10 MIPS and a parameter with default 5. The usage rows and
        // the preset test calculate with these two figures.
        define (cardsGainType, "Gain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
                "<DSP_MARWEN_MIPS MIPS_HARDCODE=\"TRUE\" MIPS_BASE=\"10\"/>"
                "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>");
        define (audioInModule, "AudioIn", "<IO G_1_T_0_OUT=\"1\" G_1_T_14_IN=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"/>",
                "IS_SIGNAL_SOURCE=\"TRUE\" IS_PHYSICAL_IO=\"TRUE\"");

        // A failed cast leaves the pointer null, and the ASSERT below then ends SetUp. Gtest skips
        // the test body after a fatal failure in SetUp.
        schematic.reset (dynamic_cast<VSchematicContainer*> (
            VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, nullptr, nullptr)));
        ASSERT_NE (schematic, nullptr);
        schematic->VsetDSPTypeAndCoreCount (1, 1);
        // The cards are tied to these modules when they are fitted, so the modules have to be set
        // before a test fits anything.
        schematic->VsetSystemModule (VSchematicContainer::cpuModuleID, make (cardsCpuType));
        schematic->VsetSystemModule (VSchematicContainer::hardwareModuleID, make (cardsHardwareType));
        schematic->VsetSystemModule (VSchematicContainer::systemModuleID, make (cardsSystemType));
    }

    void TearDown() override
    {
        schematic.reset();
        VCompilableTest::TearDown();
    }

    // Creates a module without a parent and hands its ownership to the caller. The result is null
    // if the type does not yield a compilable component.
    static std::unique_ptr<VDSPCompilableComponent> make (int32_t type)
    {
        return std::unique_ptr<VDSPCompilableComponent> (
            dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (type, nullptr, nullptr)));
    }

    // Finds cards by their class among the schematic's children. The pointers are borrowed, so a
    // list should not be kept across a call that fits or clears cards.
    juce::Array<VDSPPhysicalIOCardComponent*> cards() const
    {
        juce::Array<VDSPPhysicalIOCardComponent*> found;
        for (int i = 0; i < schematic->VgetChildCount(); ++i)
            if (auto* card = dynamic_cast<VDSPPhysicalIOCardComponent*> (schematic->VgetChild (i)))
                found.add (card);
        return found;
    }

    // Slot and type are both needed because an input card and its companion share one slot.
    // Answers null when no such card is fitted, which the tests use to prove that a card is gone.
    VDSPPhysicalIOCardComponent* cardIn (int32_t slot, int32_t type) const
    {
        for (auto* card : cards())
            if (card->VgetSlot() == slot && card->VgetObjectTypeID() == type)
                return card;
        return nullptr;
    }

    std::unique_ptr<VSchematicContainer> schematic;
};

// Fits a card that brings a companion, replaces it with one that brings none, then tries the slot
// limits and the emptying of a slot.
TEST_F (VSchematicCardsTest, FittingPlacesCardsInTheirColumnsWithCompanions)
{
    ASSERT_TRUE (schematic->VreplaceCardModuleToSchematic (serialInCard, 3, 4));
    auto* serial = cardIn (3, serialInCard);
    auto* companion = cardIn (3, serialCompanion);
    ASSERT_NE (serial, nullptr);
    ASSERT_NE (companion, nullptr);
    EXPECT_EQ (cards().size(), 2);
    // The first card of the input column lands at 10, 40. The companion shares its height, so a
    // pair reads as one row across the two columns.
    EXPECT_EQ (serial->VgetBounds().getPosition(), juce::Point<int> (10, 40));
    EXPECT_EQ (companion->VgetY(), 40);
    EXPECT_GT (companion->VgetX(), serial->VgetX()); // the output column, on the right
    // The relation is stored under a number that differs by direction: the input card points to
    // the hardware module under 1, its companion to the CPU module under 3.
    EXPECT_EQ (serial->VgetRelatedModule (1), schematic->VgetSystemModule (VSchematicContainer::hardwareModuleID));
    EXPECT_EQ (companion->VgetRelatedModule (3), schematic->VgetSystemModule (VSchematicContainer::cpuModuleID));

    // The same flag in the same slot takes the old place exactly.
    serial->VsetPosition (30, 300);
    // The new card is of another type but takes over the place 30, 300 of the old one, so a card
    // the user has moved stays put. The pointers serial and companion are not used after this
    // call.
    ASSERT_TRUE (schematic->VreplaceCardModuleToSchematic (analogInCard, 3, 4));
    auto* analog = cardIn (3, analogInCard);
    ASSERT_NE (analog, nullptr);
    EXPECT_EQ (analog->VgetBounds().getPosition(), juce::Point<int> (30, 300));
    EXPECT_EQ (cards().size(), 1); // the companion left with its slot

    struct Slot { int32_t slot; bool accepted; };
    // Slot 32 is tried with the trigger card and the other two slots with the analog output card.
    // Slot 0 is accepted, so it is a real slot and not a mark for none.
    for (const auto& s : { Slot { 25, false }, Slot { 32, true }, Slot { 0, true } })
        EXPECT_EQ (schematic->VreplaceCardModuleToSchematic (s.slot == 32 ? actionTriggerCard : analogOutCard, s.slot, 8),
                   s.accepted) << s.slot;
    // The network call has a range of its own: it refuses slot 32, which the plain call has just
    // accepted for the trigger card.
    EXPECT_FALSE (schematic->VreplaceNetworkCardModuleToSchematic (danteInCard, 32, 4));

    // Emptying a slot; an empty slot answers false.
    EXPECT_TRUE (schematic->VreplaceCardModuleToSchematic (VSchematicContainer::noCardDefinition, 3, 0));
    EXPECT_EQ (cardIn (3, analogInCard), nullptr);
    EXPECT_FALSE (schematic->VreplaceCardModuleToSchematic (VSchematicContainer::noCardDefinition, 3, 0));
}

// Slot 7 is filled before slot 2, so numbering by order of fitting would give the opposite result.
TEST_F (VSchematicCardsTest, CardsOfOneKindAreNumberedInSlotOrder)
{
    ASSERT_TRUE (schematic->VreplaceCardModuleToSchematic (analogInCard, 7, 4));
    ASSERT_TRUE (schematic->VreplaceCardModuleToSchematic (analogInCard, 2, 4));
    ASSERT_TRUE (schematic->VreplaceCardModuleToSchematic (analogOutCard, 5, 4));
    EXPECT_EQ (cardIn (2, analogInCard)->VgetTypeOrder(), 0);
    EXPECT_EQ (cardIn (7, analogInCard)->VgetTypeOrder(), 1);
    // Output cards are counted apart from input cards, so the card in slot 5 is number 0 although
    // an input card sits in a lower slot.
    EXPECT_EQ (cardIn (5, analogOutCard)->VgetTypeOrder(), 0);

    // Labels: the input card of the second group of four takes indices 4 to 7.
    schematic->VsetPhysicalIOCardModulePointLabel (4, 0, 5, "Mic 6");
    // Index 5 lies in the second group of four, which belongs to the input card with order 1, the
    // one in slot 7. Taking off the 4 points of the first card leaves 5 - 4 = 1, its second point.
    EXPECT_EQ (cardIn (7, analogInCard)->VgetOutputPoint (1)->VgetLabel(), "Mic 6");
    schematic->VsetPhysicalIOCardModulePointLabel (4, 0, 5, "   ");
    // A label of nothing but spaces clears the old one instead of being stored.
    EXPECT_EQ (cardIn (7, analogInCard)->VgetOutputPoint (1)->VgetLabel(), "");
}

TEST_F (VSchematicCardsTest, NetworkSlotsOnlyResizeAFittedCard)
{
    ASSERT_TRUE (schematic->VreplaceNetworkCardModuleToSchematic (danteInCard, 31, 4));
    ASSERT_NE (cardIn (31, danteInCard), nullptr);
    ASSERT_NE (cardIn (31, danteOutCard), nullptr);
    // Another card type is asked for, yet the Dante pair stays and only its size changes from 4 to
    // 8. Once a network slot is filled, the type argument no longer counts.
    ASSERT_TRUE (schematic->VreplaceNetworkCardModuleToSchematic (analogInCard, 31, 8));
    EXPECT_EQ (cards().size(), 2);
    EXPECT_EQ (cardIn (31, danteInCard)->VgetInputGroupCount(), 8);

    // Clearing every slot; a second-line schematic refuses each.
    EXPECT_TRUE (schematic->VclearAllCardModulesFromSchematic() == false);
    // The clear answers false even though it leaves no card behind, so its result cannot be read
    // as a failure to empty the slots.
    EXPECT_TRUE (cards().isEmpty());
    schematic->VsetDSPTypeAndCoreCount (0, 1);
    EXPECT_FALSE (schematic->VreplaceCardModuleToSchematic (analogInCard, 1, 4));
    // Drops what the refused fitting may have logged, so that the count below belongs to the clear
    // alone.
    log->clear();
    schematic->VclearAllCardModulesFromSchematic();
    // The clear does not stop at the first refusal: it visits each of its slots and logs one
    // message per slot, 28 in all.
    EXPECT_EQ (log->count ("VSchematicContainer::vclearCardModuleFromSchematic: Not supported for NON Marwen system. Abort!"), 28);
}

TEST_F (VSchematicCardsTest, ProcessorConfigurationReachesSystemAndIOModules)
{
    // The first figure becomes the hardware module's input count and the second the system
    // module's, while the CPU module ends up with 2.
    schematic->VsetIOModuleSizes (6, 3, 2, 2, 1);
    EXPECT_EQ (schematic->VgetSystemModule (VSchematicContainer::hardwareModuleID)->VgetInputGroupCount(), 6);
    EXPECT_EQ (schematic->VgetSystemModule (VSchematicContainer::systemModuleID)->VgetInputGroupCount(), 3);
    EXPECT_EQ (schematic->VgetSystemModule (VSchematicContainer::cpuModuleID)->VgetInputGroupCount(), 2);

    auto* io = dynamic_cast<VDSPIOModuleComponent*> (VBaseObject::VcreateObject (audioInModule, schematic.get(), nullptr));
    ASSERT_NE (io, nullptr);
    schematic->VaddChild (io);
    // For kind 4 the range names 8 inputs and 6 outputs. The module under test is a source, so it
    // takes the 8 and keeps no active physical output side of its own.
    schematic->VsetIOTypeRange (4, 8, 6);
    EXPECT_EQ (io->VgetActivePhysicalOutputCount(), 8); // a source takes the input count
    EXPECT_EQ (io->VgetActivePhysicalInputCount(), 0);

    VDSPCompilableComponent *first = nullptr, *hardware = nullptr, *system = nullptr, *cpu = nullptr;
    juce::String panel;
    schematic->VsetHardwarePanelName ("Panel");
    // The modules come back through reference arguments. The first is the IO module found among
    // the children, the others are the system modules set in SetUp.
    schematic->VgetSystemModules (first, hardware, system, cpu, panel);
    EXPECT_EQ (first, io);
    EXPECT_EQ (cpu, schematic->VgetSystemModule (VSchematicContainer::cpuModuleID));
    EXPECT_EQ (panel, "Panel");

    // Second-line labels go to the IO module of the kind and direction.
    io->VsetInputGroupCount (2);
    // The points are built from the group count, so they must be rebuilt after it changes. Without
    // this step there might be no second point for the label at index 1.
    io->VreConstructIOPointsFromDefinition();
    schematic->VsetIOModulePointLabel (4, 0, 1, "Lectern");
    EXPECT_EQ (io->VgetOutputPoint (1)->VgetLabel(), ""); // refused on the first line
    // The same label call is repeated with nothing changed but the type, which shows that the type
    // alone decided the refusal.
    schematic->VsetDSPTypeAndCoreCount (0, 1);
    schematic->VsetIOModulePointLabel (4, 0, 1, "Lectern");
    EXPECT_EQ (io->VgetOutputPoint (1)->VgetLabel(), "Lectern");
    schematic->VsetIOModulePointLabel (4, 1, 1, "Other"); // no output module of that kind
    EXPECT_EQ (io->VgetOutputPoint (1)->VgetLabel(), "Lectern");
}

// Sets a value for one module through the schematic, copies the preset, applies the copy and
// removes the original.
TEST_F (VSchematicCardsTest, PresetRequestsReachSystemModulesAndChildren)
{
    auto* gain = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (cardsGainType, schematic.get(), nullptr));
    ASSERT_NE (gain, nullptr);
    // Builds the module's current values first, so there is a value for the applied preset to
    // change.
    gain->vreGenerateCurrentValueList (false, false, 0, 0);
    schematic->VaddChild (gain);
    const auto id = gain->VgetObjectID();

    // Two refusals that must not create a preset: module 999 does not exist, and preset 200 is
    // outside the range although the module is right.
    EXPECT_FALSE (schematic->VsetModulePresetValue (4, 999, 3, 0, 0, 1, 9));
    EXPECT_FALSE (schematic->VsetModulePresetValue (200, id, 3, 0, 0, 1, 9));
    ASSERT_TRUE (schematic->VsetModulePresetValue (4, id, 3, 0, 0, 1, 9));
    EXPECT_TRUE (schematic->VhasPreset (4));
    ASSERT_TRUE (schematic->VcopyPreset (4, 6));
    EXPECT_TRUE (schematic->VapplyPreset (6));
    // The address is the parameter's type 3 in the top byte and its ID 1 in the lowest,
    // 0x03000001. The value 9 differs from the default 5, so it must come from the preset.
    EXPECT_EQ (intValue (*gain, (3u << 24) | 1u), 9);
    EXPECT_TRUE (schematic->VremovePreset (4));
    EXPECT_FALSE (schematic->VhasPreset (4));
    // The copy is independent: removing preset 4 leaves preset 6 in place.
    EXPECT_TRUE (schematic->VhasPreset (6));
}

TEST_F (VSchematicCardsTest, UsageRowsPerCoreAndTheSamplingRateEdit)
{
    auto* gain = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (cardsGainType, schematic.get(), nullptr));
    ASSERT_NE (gain, nullptr);
    schematic->VaddChild (gain);
    VSchematicContainer::MemoryBudgets memory {};
    // The last argument lists the sampling rates the processor allows, here the indices 0 and 1.
    schematic->VsetDSPResourceConfig (1000, memory, 0, 0, { 0, 1 });

    VObjectPropertyTable table;
    ASSERT_TRUE (schematic->VfillObjectProperties (table, true, true));
    // The row counts the line's fixed reserve of 150 MIPS as well as the module: 150 + 10 = 160 of
    // 1000, or 16 percent.
    EXPECT_DOUBLE_EQ ((double) table.VgetEntry (44).VgetValue(), 16.0);
    EXPECT_TRUE (table.VgetEntry (45).VgetValue().isVoid());
    EXPECT_TRUE (table.VgetEntry (210).VgetValue().isVoid());
    // The property is one above the rate's index, so index 0 reads as 1 here and setting 2 below
    // gives index 1.
    EXPECT_EQ ((int) table.VgetEntry (43).VgetValue(), 1);

    EXPECT_FALSE (schematic->VupdateObjectProperty (43, 1)); // the rate it has
    EXPECT_FALSE (schematic->VupdateObjectProperty (43, 9)); // no such rate
    EXPECT_TRUE (schematic->VupdateObjectProperty (43, 2));
    EXPECT_EQ (schematic->VgetSamplingRateIndex(), 1);
    // A change of rate alters the cost of the modules, so the edit must leave fresh usage figures
    // behind and not ones marked as stale.
    EXPECT_FALSE (schematic->VisUsageStale());
    EXPECT_TRUE (schematic->VisModified());
}
