// How long links live: when a link is deleted or dropped, no point list and no
// undo entry may still refer to it. Built from the system view's own component,
// point and cable classes in a document, as the editors use them.
#include "VConnectivityTestDoubles.h"

#include "model/system/VSystemComponent.h"
#include "model/system/VSystemIO.h"
#include "model/system/VSystemLink.h"

namespace
{
constexpr int32_t amplifierType = 70000;

/** System components with one audio input (input 0), one Ethernet in-out point
    (input 1) and one audio output (output 0). */
class VLinkLifetimeTest : public VConnectivityTest
{
protected:
    void SetUp() override
    {
        VConnectivityTest::SetUp();
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (amplifierType)
                                       + "\" NAME=\"Amp\"><IO G_0_T_4_IN=\"1\" G_0_T_9_INOUT=\"1\" G_0_T_4_OUT=\"1\"/></DEFINITION>");
        auto definition = std::make_unique<VConnectivityObjectDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), amplifierType);
        VDefinitionLibraryManager::VgetInstance()
            .VgetLibrary (VDefinitionLibraryManager::systemComponentLibrary)
            .vaddDefinition (std::move (definition));
    }

    static VSystemComponent* create (VDocumentContainer& document)
    {
        auto* component = dynamic_cast<VSystemComponent*> (VBaseObject::VcreateObject (amplifierType, &document, nullptr));
        EXPECT_NE (component, nullptr);
        return component;
    }

    static VSystemComponent* add (VDocumentContainer& document, const juce::String& name)
    {
        auto* component = create (document);
        component->VsetName (name);
        EXPECT_TRUE (component->VreConstructIOPointsFromDefinition());
        document.VaddChild (component);
        return component;
    }

    static VLink* wire (VSystemComponent* from, VSystemComponent* to, int input)
    {
        return from->VgetOutputPoint (0)->VcreateNewOutputLink (from->VgetObjectID(), 0, to->VgetObjectID(), input);
    }
};
} // namespace

TEST_F (VLinkLifetimeTest, DeletedLinkIsInNoPointsListWhateverItsBFlag)
{
    // An output wired into an in-out point: the link is not an in-out link (no `B`),
    // yet the in-out point holds it among the links that end there.
    {
        VTestDocument document;
        auto* a = add (document, "A");
        auto* b = add (document, "B");
        auto* inOut = b->VgetInputPoint (1);
        ASSERT_TRUE (inOut->VisInOut());
        auto* l = wire (a, b, 1);
        ASSERT_NE (l, nullptr);
        ASSERT_FALSE (l->VisInOut());
        ASSERT_TRUE (inOut->VgetInOutDestLinks().contains (l));

        a->VgetOutputPoint (0)->VdeleteOutputLink (l);
        EXPECT_TRUE (inOut->VgetInOutDestLinks().isEmpty());
        EXPECT_FALSE (inOut->VisConnected());

        document.VclearUndoBuffer();   // the link itself is gone now
        document.VremoveChild (b);
        EXPECT_EQ (document.VgetChildCount(), 1);
    }

    // A file whose cable says `B="1"` but runs from an output into a plain input.
    {
        VTestDocument document;
        auto* a = add (document, "A");
        auto* b = add (document, "B");
        ASSERT_NE (wire (a, b, 0), nullptr);
        const auto saved = save (document);
        ASSERT_TRUE (saved.contains ("<SA_LNK DEF_ID=\"290004\"")) << saved;
        auto xml = juce::parseXML ("<DOC" + saved.replace ("<SA_LNK DEF_ID=\"290004\"", "<SA_LNK DEF_ID=\"290004\" B=\"1\"")
                                   + "</DOC>");
        ASSERT_NE (xml, nullptr);

        VTestDocument loaded;
        ASSERT_TRUE (loaded.VloadXML (*xml));
        auto* source = dynamic_cast<VSystemComponent*> (loaded.VgetChild (0));
        auto* destination = dynamic_cast<VSystemComponent*> (loaded.VgetChild (1));
        ASSERT_NE (destination, nullptr);
        ASSERT_EQ (source->VgetOutputPoint (0)->VgetOutputLinks().size(), 1);
        auto* l = source->VgetOutputPoint (0)->VgetOutputLinks()[0];
        ASSERT_TRUE (l->VisInOut());
        ASSERT_EQ (destination->VgetInputPoint (0)->VgetInputLink(), l);

        source->VgetOutputPoint (0)->VdeleteOutputLink (l);
        EXPECT_EQ (destination->VgetInputPoint (0)->VgetInputLink(), nullptr);
        EXPECT_TRUE (source->VgetOutputPoint (0)->VgetOutputLinks().isEmpty());

        loaded.VclearUndoBuffer();
        EXPECT_FALSE (save (loaded).contains ("<SA_LNK"));
        loaded.VremoveChild (destination);
    }
}

TEST_F (VLinkLifetimeTest, DuplicateLinkDroppedAfterItsAdditionWasRecordedLeavesNoUndoEntry)
{
    // A component pasted from text that carries the same cable twice.
    juce::String element;
    {
        VTestDocument source;
        auto* a = add (source, "A");
        auto* b = add (source, "B");
        ASSERT_NE (wire (a, b, 0), nullptr);
        element = save (*a);
    }
    const auto cable = element.fromFirstOccurrenceOf ("<SA_LNK", true, false).upToFirstOccurrenceOf ("</SA_LNK>", true, false);
    ASSERT_TRUE (cable.isNotEmpty()) << element;
    auto xml = juce::parseXML (element.replace (cable, cable + cable));
    ASSERT_NE (xml, nullptr);

    // The paste is one editing step: the links the component brings are recorded
    // as they join their points, then the component itself.
    VTestDocument document;
    document.VbeginUndoGroup();
    auto* pasted = create (document);
    ASSERT_TRUE (pasted->VloadXML (*xml));
    document.VaddChild (pasted);
    document.VendUndoGroup();
    EXPECT_EQ (errorsContaining ("VIO::VremoveDuplicateOutputLinks: Detected duplicate links! Removing duplicates"), 1);
    EXPECT_EQ (pasted->VgetOutputPoint (0)->VgetOutputLinks().size(), 1);

    document.VperformUndoAction();
    EXPECT_EQ (document.VgetChildCount(), 0);
    EXPECT_TRUE (document.VisUndoBufferEmpty());
}
