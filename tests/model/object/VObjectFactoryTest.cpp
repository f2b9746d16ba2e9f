// The object factory: its refusals and their exact log lines, the creation
// sequence, and the object-type table checked as data.
#include "model/object/VBaseObject.h"
#include "model/object/VObjectFactory.h"
#include "model/object/VObjectTypeTable.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// These three helpers repeat the factory's log texts word for word. Tests compare whole lines, so
// a change of wording in the factory has to be made here too.
juce::String unknownLine (int id)  { return "VBaseObject->VcreateObject: Unknown object ID " + juce::String (id); }
juce::String notYetLine (int id)   { return "VBaseObject->VcreateObject: Not Yet Implemented object ID " + juce::String (id); }
juce::String processorLine (int id) { return "VBaseObject->VcreateObject: Should not instantiate DSP Processor Object object ID " + juce::String (id); }

/** Records what the factory had set when initialisation ran. */
class VProbeObject : public VBaseObject
{
public:
    // The context is only borrowed and kept for comparison; null means that none was handed over.
    explicit VProbeObject (int* context = nullptr) : receivedContext (context) {}

    void VobjectInitialize() override
    {
        // The base initialisation runs first, so the values recorded below are those that remain
        // after it has reset what it resets.
        VBaseObject::VobjectInitialize();
        parentAtInitialise = VgetParent();
        typeAtInitialise = VgetObjectTypeID();
        // Counting, rather than setting a flag, also reveals an object that is initialised twice.
        ++initialiseCalls;
    }

    int* receivedContext;
    VBaseObject* parentAtInitialise = nullptr;
    int32_t typeAtInitialise = 0;
    int initialiseCalls = 0;
};

// Pairs the class name with a creator that passes the context on as an int pointer, matching the
// probe's constructor. It lets the tests build rows of their own without touching the real table.
const VObjectClass probeClass { "VProbeObject", VnewObjectWithContext<VProbeObject, int> };
} // namespace

class VObjectFactoryTest : public VTempDataFolder {};

TEST_F (VObjectFactoryTest, RefusedIDsReturnNothingAndLogTheirLines)
{
    struct Case { int32_t id; juce::StringArray lines; };
    // An ID without a row logs the unknown line and then the not-implemented line. An ID listed as
    // not implemented logs only the latter, and a processor ID logs its own line first. The order
    // within each list matters. 949999 is the last unknown ID before the range that starts at
    // 950000.
    const Case cases[] = {
        { 6000000, { unknownLine (6000000), notYetLine (6000000) } },
        { 9999999, { unknownLine (9999999), notYetLine (9999999) } },
        { -1, { unknownLine (-1), notYetLine (-1) } },
        { 900000, { unknownLine (900000), notYetLine (900000) } },
        { 949999, { unknownLine (949999), notYetLine (949999) } },
        { 0, { notYetLine (0) } },
        { 2000000, { notYetLine (2000000) } },
        { 240040, { notYetLine (240040) } },
        { 610005, { processorLine (610005), notYetLine (610005) } },
        { 610017, { processorLine (610017), notYetLine (610017) } },
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the lines of earlier IDs out of the comparison.
        VLogCapture log (4);
        EXPECT_EQ (VBaseObject::VcreateObject (c.id, nullptr, nullptr), nullptr) << c.id;
        EXPECT_EQ (log.errors(), c.lines) << c.id;
    }
}

TEST_F (VObjectFactoryTest, ClassesNotYetBuiltTakeTheNotImplementedPath)
{
    size_t numRows = 0;
    const auto* rows = VObjectTypeTable::VgetRows (numRows);
    for (size_t i = 0; i < numRows; ++i)
    {
        // The outcome is tested first because rows that create nothing have a null class, which
        // must not be dereferenced. What is left is a row that names a class but has no creator
        // function.
        if (rows[i].outcome != VObjectOutcome::create || rows[i].objectClass->create != nullptr)
            continue;
        VLogCapture log (4);
        // Although the row says create, the missing creator must lead to a null result and the
        // single not-implemented line, not to a call through a null pointer.
        EXPECT_EQ (VBaseObject::VcreateObject (rows[i].last, nullptr, nullptr), nullptr);
        EXPECT_EQ (log.errors(), juce::StringArray (notYetLine (rows[i].last))) << rows[i].objectClass->name;
        // One such row is enough, since they all differ only in ID and name.
        return;
    }
    // Reached only when no row lacks a creator. Skipping makes it visible that nothing was
    // checked, where a pass would hide it.
    GTEST_SKIP() << "every class of the table is built";
}

TEST_F (VObjectFactoryTest, CreationStoresTypeAndParentBeforeInitialisingAndTheViewAfter)
{
    // Declared before the created objects, so it outlives the raw parent pointer they hold.
    VBaseObject parent;
    int context = 0;
    // A hand-made row covering the single ID 66000, with the flag that asks for the context to be
    // handed to the constructor.
    const VObjectTypeRow withContext { 66000, 66000, VObjectOutcome::create, &probeClass, 501000,
                                       VObjectTypeRow::withContext };
    std::unique_ptr<VBaseObject> object (VObjectFactory::VcreateFromRow (withContext, 66000, &parent, &context));
    auto* probe = dynamic_cast<VProbeObject*> (object.get());
    ASSERT_NE (probe, nullptr);
    // These values were recorded during initialisation, so they prove that parent and type were
    // stored beforehand. Reading them from the finished object would not show the order.
    EXPECT_EQ (probe->parentAtInitialise, &parent);
    EXPECT_EQ (probe->typeAtInitialise, 66000);
    EXPECT_EQ (probe->initialiseCalls, 1);
    EXPECT_EQ (probe->VgetGUIObjectTypeID(), 501000);   // stored after initialisation reset it
    EXPECT_EQ (probe->VgetDisplayOrder(), -1);
    EXPECT_EQ (probe->receivedContext, &context);

    // The same class without the context flag. The caller still passes a context below, but the
    // row decides, so the constructor must receive null.
    const VObjectTypeRow withoutContext { 90000, 90000, VObjectOutcome::create, &probeClass, 9999999, VObjectTypeRow::noFlags };
    std::unique_ptr<VBaseObject> plain (VObjectFactory::VcreateFromRow (withoutContext, 90000, nullptr, &context));
    EXPECT_EQ (dynamic_cast<VProbeObject*> (plain.get())->receivedContext, nullptr);
    EXPECT_EQ (plain->VgetGUIObjectTypeID(), 9999999);
}

//==============================================================================
TEST (VObjectTypeTableTest, RowsAreSortedDisjointAndComplete)
{
    size_t numRows = 0;
    const auto* rows = VObjectTypeTable::VgetRows (numRows);
    // Stops at an empty table, for which the loop below would check nothing.
    ASSERT_GT (numRows, 0u);

    int created = 0, notImplemented = 0, refused = 0;
    for (size_t i = 0; i < numRows; ++i)
    {
        const auto& row = rows[i];
        EXPECT_LE (row.first, row.last);
        if (i > 0)
        {
            // Each range must begin after the previous one ends, which proves both the order and
            // the absence of overlaps in one comparison. Gaps are allowed, and an ID inside one,
            // such as 37, is unknown.
            EXPECT_GT (row.first, rows[i - 1].last) << row.first;
        }

        switch (row.outcome)
        {
            case VObjectOutcome::create:
                ++created;
                // Fatal, unlike the checks around it, because the class name is read through this
                // pointer next.
                ASSERT_NE (row.objectClass, nullptr) << row.first;
                // Every class name starts with "V" but the wall-controller page's and its editor's.
                EXPECT_TRUE (juce::String (row.objectClass->name).startsWith ("V")
                             || juce::String (row.objectClass->name) == "PendrelPanelContainer"
                             || juce::String (row.objectClass->name) == "PendrelControlPanelEditor")
                    << row.first;
                // A view is either 9999999 or an ID from 400000 to 501324, both ends included.
                EXPECT_TRUE (row.viewTypeID == 9999999 || (row.viewTypeID >= 400000 && row.viewTypeID <= 501324)) << row.first;
                break;
            case VObjectOutcome::notImplemented: ++notImplemented; EXPECT_EQ (row.objectClass, nullptr); break;
            case VObjectOutcome::refused:        ++refused; EXPECT_EQ (row.objectClass, nullptr); break;
            // Unknown is the answer for an ID that no row covers, so a row carrying that outcome
            // would be a mistake in the table.
            case VObjectOutcome::unknown:        ADD_FAILURE() << "an unknown row at " << row.first; break;
        }
    }
    // Exact counts, so adding or implementing one of these rows means changing the number here.
    // The created rows have only a lower bound and can grow freely.
    EXPECT_EQ (notImplemented, 15);
    EXPECT_EQ (refused, 1);
    EXPECT_GT (created, 450);
}

TEST (VObjectTypeTableTest, OutcomesViewsContextAndRegistriesOfSampleIDs)
{
    // Separate bits, so a case can combine them: names | ids is 6 and expects both registries but
    // no context.
    enum { context = 1, names = 2, ids = 4 };
    struct Case { int32_t id; const char* className; int32_t view; int flags; };
    // Several pairs probe neighbours and the ends of ranges: 137 and 138 share a class and view,
    // while 950000 and 1999999 must give the same class, as must 4000000 and 5999999.
    const Case cases[] = {
        { 1, "VDSPCompilableComponent", 500000, 0 },
        { 137, "VDSPCompilableComponent", 500002, 0 },
        { 138, "VDSPCompilableComponent", 500002, 0 },
        { 65532, "VSystemComponent", 501000, 0 },
        { 80001, "VCompilableIO", 500101, 0 },
        { 80003, "VCompilableIO", 500150, 0 },
        { 90003, "VCompilableLink", 500250, 0 },
        { 130001, "VProjectContainer", 9999999, names | ids },
        { 130003, "VControlPanelPCContainer", 9999999, 0 },
        { 130005, "VSchematicContainer", 9999999, names | ids },
        { 130012, "VBorelineTouchDevice", 400004, context | names },
        { 280020, "VSystemUSBIO", 501116, 0 },
        { 300016, "VGrenmoorDSPDeviceProxy", 9999999, context },
        { 310004, "VDSPGrenmoorProxy", 9999999, 0 },
        { 320006, "VBorelineSMPhysicalDevice", 400005, context },
        { 320011, "VQuenbyPhysicalDevice", 400009, context },
        { 400014, "VMarwenDSPDeviceGUIComponent", 9999999, context },
        { 601098, "VDeviceIOCard", 9999999, context },
        { 700700, "VMarwenDSPDevice", 400008, context },
        { 701008, "VMarwenDSPDevice", 400008, context | names },
        { 702000, "VDanteConnectionDetailDevice", 420001, context },
        { 800800, "VCTLULUA___CComponent", 500004, 0 },
        { 900001, "VDanteDevice", 400007, context },
        { 950000, "VDanteDevice", 400007, context },
        { 1999999, "VDanteDevice", 400007, context },
        { 4000000, "VDanteLuaDevice", 400007, context },
        { 5999999, "VDanteLuaDevice", 400007, context },
    };
    for (const auto& c : cases)
    {
        const auto* row = VObjectTypeTable::VfindRow (c.id);
        // Fatal, since the checks below read through the row, which is null for an ID that none
        // covers.
        ASSERT_NE (row, nullptr) << c.id;
        ASSERT_EQ (row->outcome, VObjectOutcome::create) << c.id;
        EXPECT_STREQ (row->objectClass->name, c.className) << c.id;
        EXPECT_EQ (row->viewTypeID, c.view) << c.id;
        // Each flag is compared in both directions, so a flag the case does not list fails just
        // like one that is missing.
        EXPECT_EQ (row->VtakesContext(), (c.flags & context) != 0) << c.id;
        EXPECT_EQ (row->VhasNameRegistry(), (c.flags & names) != 0) << c.id;
        EXPECT_EQ (row->VhasIDAllocator(), (c.flags & ids) != 0) << c.id;
    }

    struct OutcomeCase { int32_t id; VObjectOutcome outcome; };
    // Together with the samples above, these fix the borders: 2000000 to 3999999 is not
    // implemented at either end, and 6000000 is unknown right after 5999999. The smallest and
    // largest 32-bit values check that the lookup copes with the extremes of its argument.
    const OutcomeCase outcomes[] = {
        { 0, VObjectOutcome::notImplemented }, { 2000000, VObjectOutcome::notImplemented },
        { 3999999, VObjectOutcome::notImplemented }, { 230002, VObjectOutcome::notImplemented },
        { 610000, VObjectOutcome::refused }, { 6000000, VObjectOutcome::unknown }, { -7, VObjectOutcome::unknown },
        { 2, VObjectOutcome::create }, { 3, VObjectOutcome::create }, { 37, VObjectOutcome::unknown },
        { 900000, VObjectOutcome::unknown }, { 900007, VObjectOutcome::unknown }, { 9999999, VObjectOutcome::unknown },
        { std::numeric_limits<int32_t>::min(), VObjectOutcome::unknown },
        { std::numeric_limits<int32_t>::max(), VObjectOutcome::unknown },
    };
    // Asks for the outcome directly instead of the row, because several of these IDs have no row
    // to read it from.
    for (const auto& c : outcomes)
        EXPECT_EQ (VObjectTypeTable::VgetOutcome (c.id), c.outcome) << c.id;
}
