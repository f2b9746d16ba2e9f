// What a container knows of its children (names, bounds, links) it learns from the
// children's own classes: the system view's components, points and cables here.
#include "model/connectivity/VConnectivityTestDoubles.h"

#include "model/system/VSystemComponent.h"
#include "model/system/VSystemLink.h"

namespace
{
constexpr int32_t amplifierType = 70000;

class VContainerChildrenTest : public VConnectivityTest
{
protected:
    void SetUp() override
    {
        VConnectivityTest::SetUp();
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (amplifierType)
                                       + "\" NAME=\"Amp\"><IO G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\"/></DEFINITION>");
        auto definition = std::make_unique<VConnectivityObjectDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), amplifierType);
        VDefinitionLibraryManager::VgetInstance()
            .VgetLibrary (VDefinitionLibraryManager::systemComponentLibrary)
            .vaddDefinition (std::move (definition));
    }

    VSystemComponent* add (const juce::String& name)
    {
        auto* component = dynamic_cast<VSystemComponent*> (VBaseObject::VcreateObject (amplifierType, &document, nullptr));
        EXPECT_NE (component, nullptr);
        component->VsetName (name);
        EXPECT_TRUE (component->VreConstructIOPointsFromDefinition());
        document.VaddChild (component);
        return component;
    }

    VTestDocument document;
};
} // namespace

TEST_F (VContainerChildrenTest, ChildrenAreKnownByTheirOwnClassesWithoutAnyInstalledHook)
{
    // Named children: names stay unique and can be looked up by component ID.
    auto* a = add ("Amp");
    auto* b = add ("AMP");
    EXPECT_EQ (b->VgetName(), "AMP-1");
    EXPECT_EQ (document.VgetChildNameByCompID (b->VgetObjectID()), "AMP-1");

    // Sizable children: their bounds make the extent.
    a->VsetPosition (100, 200);
    a->VsetSize (50, 60);
    b->VsetPosition (10, 20);
    int right = 0, bottom = 0;
    document.VgetChildrenExtent (right, bottom);
    EXPECT_EQ (right, 150);
    EXPECT_EQ (bottom, 260);

    // Links: undo puts a deleted cable back through its points instead of deleting it.
    auto* cable = a->VgetOutputPoint (0)->VcreateNewOutputLink (a->VgetObjectID(), 0, b->VgetObjectID(), 0);
    ASSERT_NE (cable, nullptr);
    cable->VsetLinkTag (true, "Feed");
    EXPECT_FALSE (document.VcheckLinkTagName ("Feed", nullptr));
    EXPECT_TRUE (document.VcheckLinkTagName ("Feed", a->VgetOutputPoint (0)));

    a->VgetOutputPoint (0)->VdeleteOutputLink (cable);
    EXPECT_EQ (b->VgetInputPoint (0)->VgetInputLink(), nullptr);
    document.VperformUndoAction();
    EXPECT_EQ (b->VgetInputPoint (0)->VgetInputLink(), cable);
    ASSERT_EQ (a->VgetOutputPoint (0)->VgetOutputLinks().size(), 1);

    // A changed cable comes back to its state before the change.
    document.VbeginUndoGroup();
    document.VpushUndoBuffer (VUndoableContainer::undoModified, cable);
    cable->VsetLinkTag (true, "Other");
    document.VendUndoGroup();
    document.VperformUndoAction();
    EXPECT_EQ (cable->VgetTagName(), "Feed");

    // Removing a child detaches its cables; undo brings both back.
    document.VbeginUndoGroup();
    document.VremoveChild (b);
    document.VendUndoGroup();
    EXPECT_TRUE (a->VgetOutputPoint (0)->VgetOutputLinks().isEmpty());
    document.VperformUndoAction();
    EXPECT_EQ (b->VgetInputPoint (0)->VgetInputLink(), cable);
}

TEST_F (VContainerChildrenTest, LoadingReportsTheComponentWhoseLinksCannotBeReconnected)
{
    auto* a = add ("Broken");
    auto* b = add ("Fine");
    ASSERT_NE (a->VgetOutputPoint (0)->VcreateNewOutputLink (a->VgetObjectID(), 0, b->VgetObjectID(), 0), nullptr);
    const auto saved = save (document);
    ASSERT_TRUE (saved.contains (" DSTID=\"2\"")) << saved;

    auto xml = juce::parseXML ("<DOC" + saved.replace (" DSTID=\"2\"", " DSTID=\"2\" DSTIDX=\"7\"") + "</DOC>");
    ASSERT_NE (xml, nullptr);
    VTestDocument loaded;
    EXPECT_FALSE (loaded.VloadXML (*xml));
    EXPECT_EQ (loaded.VgetChildCount(), 2);
    EXPECT_EQ (errorsContaining ("VBaseContainer::VreConnectChildComponentLinks: Error connecting component ID:1 Component Name:Broken"), 1);
}
