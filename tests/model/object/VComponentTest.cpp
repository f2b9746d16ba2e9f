// The component base: its attributes, the modified flag along the parent chain,
// change and destroyed listeners, services passed up to a device or the project,
// properties, clone and the bill-of-materials base.
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VObjectDefinition.h"
#include "model/object/VComponent.h"
#include "model/object/VObjectPropertyTable.h"

#include "model/object/VFailingOutputStream.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// The type and parent are stored before VobjectInitialize runs, the same order the factory keeps
// when it creates an object. The parent is a raw pointer that the result does not own, so tests
// declare parents before children and let the children be destroyed first.
std::unique_ptr<VComponent> makeComponent (int32_t typeID, VBaseObject* parent = nullptr)
{
    auto component = std::make_unique<VComponent>();
    component->VsetObjectTypeID (typeID);
    component->VsetParent (parent);
    component->VobjectInitialize();
    return component;
}

juce::String save (VComponent& component)
{
    VFailingOutputStream out;
    // A non-fatal check is needed here because the ASSERT macros only compile in functions that
    // return void. The text returned has no element name: it starts with the space before the
    // first attribute and ends with the ">" that closes the start tag.
    EXPECT_TRUE (component.VsaveXML (out, 1, nullptr, nullptr));
    return out.VgetText();
}

// JUCE delivers change messages asynchronously and merges those still pending, so the count is
// only meaningful after the message loop has run.
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** A device: answers the owner question and the third-party services itself. */
class VTestDevice : public VComponent
{
public:
    // Answering with its own ID ends the search for the owner here instead of passing it further
    // up the cached parents.
    int32_t VgetOwnerDeviceID() override { return VgetObjectID(); }
    bool VisThirdPartyControlNameFree (int32_t deviceObjectID, const juce::String& name) override
    {
        // Remembers the ID as received, so a test can tell that the question arrived here with its
        // argument unchanged. It starts at -1 because 0 is one of the IDs asked about.
        askedDevice = deviceObjectID;
        return name == "free";
    }
    // 17 differs from the 0 a component without a parent answers, so seeing it proves that the
    // device replied.
    int32_t VgetThirdPartyControlIDCounter (int32_t) override { return 17; }
    int32_t askedDevice = -1;
};

/** The project: ends the chain. */
class VTestProject : public VComponent
{
public:
    bool VcheckDeviceAddressConflict (const juce::String& address, juce::String& message) override
    {
        // The message is filled before the address is compared, so the caller gets it on a false
        // answer too.
        message = "used: " + address;
        return address == "10.0.0.1";
    }
};

/** A point whose component is its parent, as IO points and links answer it. */
class VTestPoint : public VComponent
{
public:
    // The cast gives null when there is no parent or when the parent is not a component.
    VComponent* VgetParentComponent() override { return dynamic_cast<VComponent*> (VgetParent()); }
};

/** A component with an editable row that follows the read-only rule. */
class VTestNamed : public VComponent
{
public:
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override
    {
        VComponent::VfillObjectProperties (table, allowEdit, allowEdit2);
        // Both instances write the same text, so filling one table from two of them leaves the
        // values equal and only the read-only state can differ.
        table.VsetPropertyValue (1, VisReadOnlyRow (allowEdit, allowEdit2), "name");
        return true;
    }
};
} // namespace

/** A control-panel definition with its own Marwen-only flag. */
class VTestControlDefinition : public VObjectDefinition
{
public:
    // Returns false because a component without a matching definition reports true; only a lookup
    // that really reached this class can give false.
    bool VisMarwenOnly() const noexcept { return false; }
};

/** Each test starts and ends with empty definition libraries. */
class VComponentTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // The manager is a single instance shared by the whole test process, so definitions left
        // by an earlier test would otherwise be found here.
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
    }
    void TearDown() override
    {
        // The libraries are emptied before the base class tears down, the reverse of the order in
        // SetUp.
        VDefinitionLibraryManager::VgetInstance().VclearAllLibraries();
        VTempDataFolder::TearDown();
    }

    // Takes ownership of the definition and hands it to the system component library. The ID is
    // the one a component must carry as its type ID to find it. The name, such as "D66000",
    // differs from the description, so a test can tell which of the two was shown.
    static void addDefinition (std::unique_ptr<VObjectDefinition> definition, int id, const char* description)
    {
        definition->VsetDefinitionID (id);
        definition->VsetName ("D" + juce::String (id));
        definition->VsetDescription (description);
        VDefinitionLibraryManager::VgetInstance()
            .VgetLibrary (VDefinitionLibraryManager::systemComponentLibrary)
            .vaddDefinition (std::move (definition));
    }
};

TEST_F (VComponentTest, DefinitionFollowsTheTypeID)
{
    addDefinition (std::make_unique<VObjectDefinition>(), 66000, "Generic <component>");
    addDefinition (std::make_unique<VTestControlDefinition>(), 112000, "Dial");

    auto component = makeComponent (66000);
    ASSERT_NE (component->VgetDefinition(), nullptr);
    EXPECT_EQ (component->VgetDefinitionDescription(), "Generic <component>");
    // The definition exists but is a plain VObjectDefinition, not the type asked for, so the
    // answer falls back to true exactly as if there were none.
    EXPECT_TRUE (component->VisMarwenOnly<VTestControlDefinition>());   // not a control definition

    VObjectPropertyTable table;
    component->VfillObjectProperties (table, true, true);
    EXPECT_EQ (table.VgetEntry (2).VgetValue().toString(), "Generic <component>");

    // No definition was added for 70000, so the copy starts with a null definition and an empty
    // description, which makes the effect of the clone below visible.
    auto copy = makeComponent (70000);
    EXPECT_EQ (copy->VgetDefinition(), nullptr);
    EXPECT_EQ (copy->VgetDefinitionDescription(), "");
    EXPECT_TRUE (copy->VisMarwenOnly<VTestControlDefinition>());
    component->VobjectClone (copy.get(), false);
    // The pointers are compared, not the texts: after cloning, both components refer to the same
    // definition object.
    EXPECT_EQ (copy->VgetDefinition(), component->VgetDefinition());

    // Changing the type looks the definition up again without another initialisation. A cached
    // pointer to the former one would still say "Generic <component>".
    component->VsetObjectTypeID (112000);
    EXPECT_EQ (component->VgetDefinitionDescription(), "Dial");
    EXPECT_FALSE (component->VisMarwenOnly<VTestControlDefinition>());

    // A type without a definition must reset the pointer to null rather than keep the previous
    // match.
    component->VsetObjectTypeID (5);
    EXPECT_EQ (component->VgetDefinition(), nullptr);
}

TEST_F (VComponentTest, AttributesAreWrittenInOrderAndReadBack)
{
    auto fresh = makeComponent (66000);
    // Attributes still at their defaults are left out, so a fresh component writes its type ID and
    // nothing more.
    EXPECT_EQ (save (*fresh), " DEF_ID=\"66000\">");

    auto component = makeComponent (70000);
    component->VsetObjectID (5);
    // Zero is a real display order and must be written; the unset value is -1. The object ID works
    // differently, with 0 as its unset value.
    component->VsetDisplayOrder (0);
    component->VsetNonEditable (true);
    component->VsetModel ("M<1>");
    component->VsetManufacturer ("A&B \"q\"");
    const auto text = save (*component);
    // The whole string is compared, which pins the attribute order as well as the escaping of
    // angle brackets, ampersands and quotes in the values.
    EXPECT_EQ (text, " DEF_ID=\"70000\" COMP_ID=\"5\" DISPLAY_ORDER=\"0\" NON_EDITABLE=\"TRUE\" O_MODEL=\"M&lt;1&gt;\""
                     " O_MANUFACTURER=\"A&amp;B &quot;q&quot;\">");

    auto back = makeComponent (70000);
    // Turns the fragment into a complete element by putting "<C" in front and replacing the final
    // ">" with "/>". Cutting at the last ">" is enough because those inside values are written as
    // "&gt;".
    ASSERT_TRUE (back->VloadXML (*juce::parseXML ("<C" + text.upToLastOccurrenceOf (">", false, false) + "/>")));
    EXPECT_EQ (save (*back), text);
    EXPECT_FALSE (back->VisModified());    // loading does not mark the component

    struct Case { const char* element; uint16_t id; int32_t order; bool editable; };
    // Only the exact text "TRUE" locks a component; "true" leaves it editable. Object IDs are kept
    // in 16 bits, so 70000 becomes 70000 - 65536 = 4464, and text that is not a number reads as 0.
    // A missing display order stays -1.
    const Case cases[] = {
        { "<C NON_EDITABLE=\"true\"/>", 0, -1, true },
        { "<C COMP_ID=\"70000\" DISPLAY_ORDER=\"-1\"/>", 4464, -1, true },
        { "<C COMP_ID=\"x\" DISPLAY_ORDER=\"3\" NON_EDITABLE=\"TRUE\"/>", 0, 3, false },
    };
    for (const auto& c : cases)
    {
        auto loaded = makeComponent (70000);
        loaded->VloadXML (*juce::parseXML (c.element));
        EXPECT_EQ (loaded->VgetObjectID(), c.id) << c.element;
        EXPECT_EQ (loaded->VgetDisplayOrder(), c.order) << c.element;
        EXPECT_EQ (loaded->VisEditable(), c.editable) << c.element;
    }

    // The component set up above writes six attributes and the closing bracket. Letting 0 to 6
    // writes through makes the stream refuse at a different point each time, and a refusal at any
    // of them must make the save return false. A result taken only from the last write would pass
    // some of these, but not if later writes were accepted.
    for (int accepted = 0; accepted < 7; ++accepted)
    {
        VFailingOutputStream failing (accepted);
        EXPECT_FALSE (component->VsaveXML (failing, 1, nullptr, nullptr)) << accepted;
    }
}

TEST_F (VComponentTest, ModifiedFlagClimbsUntilAnAncestorAlreadyHasIt)
{
    auto project = makeComponent (130001);
    auto device = makeComponent (700700, project.get());
    auto point = makeComponent (80000, device.get());

    // Only the point is marked; the device and the project get the flag from the climb through
    // their parents.
    point->VsetModified (true);
    EXPECT_TRUE (point->VisModified() && device->VisModified() && project->VisModified());

    point->VsetModified (false);
    EXPECT_FALSE (point->VisModified() || device->VisModified() || project->VisModified());

    // The device is already marked: the climb stops there and the project stays clear.
    device->VsetModifiedFlag (true);
    // The climb relies on a marked ancestor having marked parents already. Setting the device's
    // flag directly breaks that rule on purpose, which shows that the climb looks no further than
    // the first marked ancestor.
    point->VsetModified (true);
    EXPECT_TRUE (point->VisModified());
    EXPECT_FALSE (project->VisModified());

    // Clearing stops at the first ancestor already clear.
    project->VsetModifiedFlag (true);
    // Leaves point set, device clear and project set. Clearing the point finds the device already
    // clear and stops, so the project keeps its flag.
    device->VsetModifiedFlag (false);
    point->VsetModified (false);
    EXPECT_TRUE (project->VisModified());

    // The subtree operation leaves the parents alone.
    project->VsetModifiedFlag (false);
    // All three flags are clear at this point, so a flag on the device or project afterwards could
    // only have come from a climb.
    EXPECT_TRUE (point->VsetModifiedWithChildren (true));
    EXPECT_FALSE (device->VisModified() || project->VisModified());
}

TEST_F (VComponentTest, ChangeMessagesGoToListenersEvenWhenTheFlagStaysSet)
{
    auto parent = makeComponent (130001);
    auto child = makeComponent (66000, parent.get());
    ChangeCounter childViews, parentViews;
    child->addChangeListener (&childViews);
    parent->addChangeListener (&parentViews);

    child->VsetModified (true);
    // Waits for up to two seconds, since the messages are only delivered while the loop runs. One
    // change gives one message to the child's views and one to the parent's.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return childViews.count == 1 && parentViews.count == 1; }, 2000));

    child->VsetModified (true);    // already set: a message again, the parent is not called
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return childViews.count == 2; }, 2000));
    // The absence of a message cannot be waited for, so the loop runs a little longer to give a
    // stray parent message time to arrive before the count is checked.
    VTestEnvironment::VrunMessageLoop (30);
    EXPECT_EQ (parentViews.count, 1);

    // A watched broadcaster's change marks the component and reaches its views, not its parents.
    child->VsetModifiedFlag (false);
    parent->VsetModifiedFlag (false);
    juce::ChangeBroadcaster proxy;
    proxy.addChangeListener (child.get());
    // Sent synchronously, so the child has handled it by the next line and its flag can be checked
    // without running the loop. The child's own message to its views is still asynchronous.
    proxy.sendSynchronousChangeMessage();
    EXPECT_TRUE (child->VisModified());
    EXPECT_FALSE (parent->VisModified());
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return childViews.count == 3; }, 2000));
    // The broadcasters hold plain pointers to their listeners. The counters are destroyed before
    // the components, so they have to be taken off first.
    proxy.removeChangeListener (child.get());
    child->removeChangeListener (&childViews);
    parent->removeChangeListener (&parentViews);
}

TEST_F (VComponentTest, DestroyedListenersAreToldLastFirstAndMayLeaveDuringTheCall)
{
    // Logs its name when told and, if it was given an owner, removes itself from that component's
    // list while the list is being walked.
    struct Listener : public VComponentDestroyedListener
    {
        Listener (juce::StringArray& log, const char* name, VComponent* leaveFrom) : calls (log), id (name), owner (leaveFrom) {}
        void VcomponentDestroyed (VComponent* component) override
        {
            calls.add (id);
            if (owner != nullptr)
                owner->VremoveDestroyedListener (this);
            EXPECT_NE (component, nullptr);
        }
        juce::StringArray& calls;
        const char* id;
        VComponent* owner;
    };

    juce::StringArray calls;
    auto component = makeComponent (66000);
    // Here b and c leave during the call and a stays. The raw component pointer they keep is still
    // usable then, because the call comes from within the component's destruction.
    Listener a (calls, "a", nullptr), b (calls, "b", component.get()), c (calls, "c", component.get());
    component->VaddDestroyedListener (&a);
    component->VaddDestroyedListener (&b);
    component->VaddDestroyedListener (&b);   // once only
    component->VaddDestroyedListener (&c);
    component.reset();
    // Going from last to first lets a listener remove itself without moving those still to be
    // told. Going forwards, the departure of b would shift c into its place and c could be
    // skipped. The single "b" shows that the second registration was ignored.
    EXPECT_EQ (calls, (juce::StringArray { "c", "b", "a" }));
}

TEST_F (VComponentTest, ServicesArePassedUpToWhoeverAnswersThem)
{
    auto project = std::make_unique<VTestProject>();
    project->VobjectInitialize();
    auto device = std::make_unique<VTestDevice>();
    device->VsetParent (project.get());
    device->VsetObjectID (12);
    device->VobjectInitialize();
    auto module = makeComponent (1, device.get());
    auto point = std::make_unique<VTestPoint>();
    point->VsetParent (module.get());
    point->VobjectInitialize();
    // The owner question follows the cached parent components, not the plain parents, so the
    // module's is set explicitly. The point supplies its own through its override.
    module->VsetParentComponent (device.get());

    // The module has no answer itself and passes the question to the device, with device ID 0
    // unchanged.
    EXPECT_TRUE (module->VisThirdPartyControlNameFree (0, "free"));
    EXPECT_EQ (device->askedDevice, 0);
    EXPECT_EQ (point->VgetThirdPartyControlIDCounter (0), 17);
    juce::String message;
    // The device does not override this service, so the question goes from point to module to
    // device and on to the project. The message comes back through the reference.
    EXPECT_TRUE (point->VcheckDeviceAddressConflict ("10.0.0.1", message));
    EXPECT_EQ (message, "used: 10.0.0.1");

    // The owning device through the cached parent components.
    EXPECT_EQ (point->VgetCachedParentComponent(), module.get());
    EXPECT_EQ (point->VgetOwnerDeviceID(), 12);
    // The project has no parent component to ask and is no device, so the answer is 0, meaning no
    // owning device.
    EXPECT_EQ (project->VgetOwnerDeviceID(), 0);
    EXPECT_EQ (point->VgetProjectContainer<VTestProject>(), project.get());
    // The search by type begins with the object itself, so a project finds itself without having a
    // parent.
    EXPECT_EQ (project->VgetProjectContainer<VTestProject>(), project.get());

    // Without a parent the defaults answer.
    auto loose = makeComponent (66000);
    juce::String refusal;
    EXPECT_FALSE (loose->VisThirdPartyControlNameFree (1, "free"));
    EXPECT_EQ (loose->VgetThirdPartyControlIDCounter (1), 0);
    EXPECT_FALSE (loose->VaddThirdPartyControlConfig (nullptr, 1, 2, refusal));
    EXPECT_FALSE (loose->VremoveThirdPartyControlConfig (-1, 1, 2));
    EXPECT_FALSE (loose->VcheckDeviceAddressConflict ("10.0.0.1", message));
    EXPECT_FALSE (loose->VvalidateIOLabelChange (false, nullptr, nullptr, "L", refusal));
    EXPECT_FALSE (loose->VapplyIOLabelChange (false, nullptr, nullptr, "L", 0));
    // Unlike the other label services, publishing succeeds by default: with nobody to tell, there
    // is nothing to refuse.
    EXPECT_TRUE (loose->VpublishIOLabelChange (false, nullptr, nullptr, "L"));
    EXPECT_EQ (loose->VgetProjectContainer<VTestProject>(), nullptr);
}

TEST_F (VComponentTest, ModelAndManufacturerEditsAndTheReadOnlyRule)
{
    auto component = makeComponent (66000);
    struct Case { int number; const char* value; bool changed; };
    // The cases run in order on one component, so each depends on the values stored before it.
    // Number 42 is the model and 20 the manufacturer. Setting an equal value reports no change,
    // "x1" after "X1" does count because case matters, and numbers 1 and 3 are not handled here.
    const Case cases[] = {
        { 42, "X1", true }, { 42, "X1", false }, { 42, "x1", true },
        { 20, "", false }, { 20, "Maker", true }, { 1, "name", false }, { 3, "5", false },
    };
    for (const auto& c : cases)
    {
        // Cleared before each case so that the flag shows the effect of this edit alone.
        component->VsetModifiedFlag (false);
        EXPECT_EQ (component->VupdateObjectProperty (c.number, c.value), c.changed) << c.number << " " << c.value;
        EXPECT_EQ (component->VisModified(), c.changed) << c.number << " " << c.value;
    }
    EXPECT_EQ (component->VgetModel(), "x1");
    EXPECT_EQ (component->VgetManufacturer(), "Maker");

    VObjectPropertyTable table;
    component->VfillObjectProperties (table, true, true);
    // No definition is loaded in this test, and the row then shows "Unknown" although the
    // description itself would be empty.
    EXPECT_EQ (table.VgetEntry (2).VgetValue().toString(), "Unknown");
    EXPECT_TRUE (table.VgetEntry (2).VisReadOnly());

    // An editable and a non-editable component selected together: the row is read-only.
    VTestNamed editable, locked;
    editable.VobjectInitialize();
    locked.VobjectInitialize();
    locked.VsetNonEditable (true);
    table.VclearAll();
    editable.VfillObjectProperties (table, true, true);
    EXPECT_FALSE (table.VgetEntry (1).VisReadOnly());
    // Filling the same table again merges the second component into the existing row. One locked
    // component is enough to make the row read-only, even though the values agree.
    locked.VfillObjectProperties (table, true, true);
    EXPECT_TRUE (table.VgetEntry (1).VisReadOnly());
    EXPECT_TRUE (table.VgetEntry (1).VisMultiple() && table.VgetEntry (1).VisEqual());

    table.VclearAll();
    // An editable component still gets a read-only row when the second permission is false, so
    // both permissions are needed.
    editable.VfillObjectProperties (table, true, false);
    EXPECT_TRUE (table.VgetEntry (1).VisReadOnly());
}

TEST_F (VComponentTest, CloneCopiesTheComponentPartOnlyIntoComponents)
{
    VLogCapture log (4);
    auto source = makeComponent (66000);
    source->VsetObjectID (9);
    source->VsetModel ("M");
    source->VsetNonEditable (true);
    // Set so that the check below proves the flag stays behind: a clone takes over the ID, model
    // and lock, but starts unmodified.
    source->VsetModifiedFlag (true);

    auto target = makeComponent (66000);
    source->VobjectClone (target.get(), false);
    EXPECT_EQ (target->VgetModel(), "M");
    EXPECT_FALSE (target->VisEditable());
    EXPECT_FALSE (target->VisModified());
    EXPECT_EQ (target->VgetObjectID(), 9);

    VBaseObject plain;
    // The base part is copied before the target is found not to be a component, so the ID arrives
    // although an error is logged.
    source->VobjectClone (&plain, false);
    EXPECT_EQ (plain.VgetObjectID(), 9);
    EXPECT_EQ (log.errors(), juce::StringArray ("VComponent::VobjectClone: Invalid object type!"));
}

TEST_F (VComponentTest, BillOfMaterialsCountsAndAppends)
{
    VLogCapture log (4);
    auto component = makeComponent (66000);
    juce::OwnedArray<VBOMData> list;
    int32_t items = 0, cables = 0;
    // Starts as true to show that a null row actively resets it to false.
    bool added = true;

    component->VfillBOMList (nullptr, true, added, list, true, items, cables);
    EXPECT_FALSE (added);
    EXPECT_EQ (items + cables, 0);
    EXPECT_EQ (log.errors(), juce::StringArray ("VComponent::VfillBOMList: null bomData"));

    // Once added, the row belongs to the owning list, which deletes it; the pointer is used
    // afterwards only for reading.
    auto* row = new VBOMData();
    added = false;
    component->VfillBOMList (row, true, added, list, true, items, cables);
    EXPECT_TRUE (added);
    ASSERT_EQ (list.size(), 1);
    EXPECT_EQ (row->itemNumber, 1);
    EXPECT_EQ (row->cableNumber, 0);

    VBOMData given;
    added = false;
    // With both flags false the row is not appended, which matters here because it lives on the
    // stack and the owning list would delete it. The cable counter goes from 0 to 1 while items
    // stays at 1, and the row receives both counters.
    component->VfillBOMList (&given, false, added, list, false, items, cables);
    EXPECT_FALSE (added);
    EXPECT_EQ (list.size(), 1);
    EXPECT_EQ (given.itemNumber, 1);
    EXPECT_EQ (given.cableNumber, 1);
}

TEST_F (VComponentTest, ViewsAndUnhandledActions)
{
    VLogCapture log (4);
    auto component = makeComponent (66000);
    EXPECT_EQ (component->VcreateGUIObject<VComponent> (nullptr), nullptr);   // no view type: the factory is not asked
    EXPECT_TRUE (log.errors().isEmpty());

    component->VsetGUIObjectTypeID (6000000);
    EXPECT_EQ (component->VcreateGUIObject<VComponent> (nullptr), nullptr);
    // The factory does not know 6000000 and logs two lines for such an ID, one for the unknown ID
    // and one from the not-implemented path it then takes.
    EXPECT_EQ (log.errors().size(), 2);

    log.clear();
    component->actionListenerCallback ("R1");
    EXPECT_EQ (log.errors(), juce::StringArray ("VComponent::actionListenerCallback: Unhandled Action:R1"));
}
