// Every row of the object-type table as the application has it once every folder
// registered its kinds: the IDs, the outcome, the class named, the view type, the
// flags, and the class of what the factory builds for the row's first ID.
// data/kind-rows.txt holds the list as it stood when every creator still lived in
// the table itself; registration must neither lose a creator nor change one.
#include "compiler/modules/VDSPCompilableComponent.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "compiler/points/VCompilableIO.h"
#include "compiler/points/VCompilableLink.h"
#include "model/connectivity/VConnectivityComponent.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/containers/VUndoableContainer.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/object/VBaseObject.h"
#include "model/object/VObjectFactory.h"
#include "model/object/VObjectTypeTable.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace
{
juce::String outcomeName (VObjectOutcome outcome)
{
    switch (outcome)
    {
        case VObjectOutcome::create:         return "create";
        case VObjectOutcome::notImplemented: return "notImplemented";
        case VObjectOutcome::refused:        return "refused";
        case VObjectOutcome::unknown:        break;
    }
    return "unknown";
}

juce::String classNameOf (const VBaseObject& object)
{
    int status = 0;
    std::unique_ptr<char, void (*) (void*)> name (abi::__cxa_demangle (typeid (object).name(), nullptr, nullptr, &status),
                                                  std::free);
    return status == 0 && name != nullptr ? juce::String (name.get()) : juce::String (typeid (object).name());
}

/** One line per row: "first-last outcome class view flags created". */
juce::StringArray describeRows()
{
    juce::StringArray lines;
    size_t numRows = 0;
    const auto* rows = VObjectTypeTable::VgetRows (numRows);
    for (size_t i = 0; i < numRows; ++i)
    {
        const auto& row = rows[i];
        juce::String created ("-");
        if (row.outcome == VObjectOutcome::create)
        {
            std::unique_ptr<VBaseObject> object (VObjectFactory::VcreateFromRow (row, row.first, nullptr, nullptr));
            if (object != nullptr)
                created = classNameOf (*object);
        }
        lines.add (juce::String (row.first) + "-" + juce::String (row.last) + " " + outcomeName (row.outcome) + " "
                   + (row.objectClass != nullptr ? juce::String (row.objectClass->name) : juce::String ("-")) + " "
                   + juce::String (row.viewTypeID) + " " + juce::String (row.flags) + " " + created);
    }
    return lines;
}
} // namespace

class VAllKindsTest : public VTempDataFolder {};

TEST_F (VAllKindsTest, EveryRowCreatesTheClassItCreatedBefore)
{
    const auto expectedFile = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/app/data/kind-rows.txt");
    juce::StringArray expected;
    expected.addLines (expectedFile.loadFileAsString());
    expected.removeEmptyStrings();
    ASSERT_FALSE (expected.isEmpty()) << expectedFile.getFullPathName();

    const auto actual = describeRows();
    for (int i = 0; i < juce::jmax (expected.size(), actual.size()); ++i)
        EXPECT_EQ (actual[i], expected[i]) << "row " << i;
}

TEST_F (VAllKindsTest, FamilyCastsAnswerAsDynamicCastsForEveryKind)
{
    // A class of a family marks its objects; a kind that forgot, or an object marked
    // for a class it is not of, would make the compile skip or misread it.
    size_t numRows = 0;
    const auto* rows = VObjectTypeTable::VgetRows (numRows);
    int members = 0, cards = 0, undoables = 0;
    for (size_t i = 0; i < numRows; ++i)
    {
        const auto& row = rows[i];
        if (row.outcome != VObjectOutcome::create)
            continue;
        std::unique_ptr<VBaseObject> object (VObjectFactory::VcreateFromRow (row, row.first, nullptr, nullptr));
        if (object == nullptr)
            continue;
        const VBaseObject* constant = object.get();
        SCOPED_TRACE (row.first);
        EXPECT_EQ (VfamilyCast<VCompilableComponent> (object.get()), dynamic_cast<VCompilableComponent*> (object.get()));
        EXPECT_EQ (VfamilyCast<VDSPCompilableComponent> (object.get()), dynamic_cast<VDSPCompilableComponent*> (object.get()));
        EXPECT_EQ (VfamilyCast<VCompilableIO> (object.get()), dynamic_cast<VCompilableIO*> (object.get()));
        EXPECT_EQ (VfamilyCast<const VCompilableLink> (constant), dynamic_cast<const VCompilableLink*> (constant));
        EXPECT_EQ (VfamilyCast<VDSPPhysicalIOCardComponent> (object.get()), dynamic_cast<VDSPPhysicalIOCardComponent*> (object.get()));
        cards += dynamic_cast<VDSPPhysicalIOCardComponent*> (object.get()) != nullptr ? 1 : 0;
        EXPECT_EQ (VfamilyCast<VComponent> (object.get()), dynamic_cast<VComponent*> (object.get()));
        EXPECT_EQ (VfamilyCast<VConnectivityComponent> (object.get()), dynamic_cast<VConnectivityComponent*> (object.get()));
        EXPECT_EQ (VfamilyCast<VIO> (object.get()), dynamic_cast<VIO*> (object.get()));
        EXPECT_EQ (VfamilyCast<const VLink> (constant), dynamic_cast<const VLink*> (constant));
        EXPECT_EQ (VfamilyCast<VUndoableContainer> (object.get()), dynamic_cast<VUndoableContainer*> (object.get()));
        undoables += dynamic_cast<VUndoableContainer*> (object.get()) != nullptr ? 1 : 0;
        members += dynamic_cast<VCompilableComponent*> (object.get()) != nullptr ? 1 : 0;
        members += dynamic_cast<VCompilableIO*> (object.get()) != nullptr ? 1 : 0;
        members += dynamic_cast<VCompilableLink*> (object.get()) != nullptr ? 1 : 0;
    }
    EXPECT_GT (members, 20) << "the table's modules, points and links were looked at";
    EXPECT_GT (cards, 5) << "the table's option cards were looked at";
    EXPECT_GT (undoables, 0) << "the table's undoable containers were looked at";
}

TEST_F (VAllKindsTest, ObjectsOfTypesNoLibraryHoldsAreNotLookedUp)
{
    // A kind that has no definition (a physical device, the project's preset list, an
    // object without a type) is not looked up in the libraries: the look-up could only
    // fail, and its warning would fill the log each time such an object is made.
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    if (definitions.VgetLibrary (VDefinitionLibraryManager::dspLibrary).VgetNumDefinitions() == 0)
        ASSERT_TRUE (definitions.VloadAllDefinitions());

    VLogCapture log (2);
    size_t numRows = 0;
    const auto* rows = VObjectTypeTable::VgetRows (numRows);
    int made = 0;
    for (size_t i = 0; i < numRows; ++i)
    {
        const auto& row = rows[i];
        if (row.outcome != VObjectOutcome::create)
            continue;
        std::unique_ptr<VBaseObject> object (VObjectFactory::VcreateFromRow (row, row.first, nullptr, nullptr));
        made += object != nullptr ? 1 : 0;
    }
    EXPECT_GT (made, 100);
    const auto lines = log.lines();
    int otherKinds = 0;
    for (const auto& line : lines)
    {
        if (! line.contains ("Definition ID not found: "))
            continue;
        const auto id = line.fromLastOccurrenceOf (": ", false, false).getIntValue();
        const bool withoutDefinition = (id >= 78100 && id <= 78105) || (id >= 300000 && id <= 320015) || id == 9999999;
        EXPECT_FALSE (withoutDefinition) << line;
        otherKinds += withoutDefinition ? 0 : 1;
    }
    // Kinds a library may define but the built-in ones do not are still looked up.
    EXPECT_GT (otherKinds, 0);

    // Asked for directly, an ID no library holds still warns.
    EXPECT_EQ (definitions.VgetDefinition (9999998), nullptr);
    EXPECT_EQ (log.count ("Definition ID not found: 9999998"), 1);
}
