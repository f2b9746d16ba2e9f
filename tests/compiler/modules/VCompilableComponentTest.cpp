/*
 * Checks how modules in a schematic are ordered, given signal buffers, guarded against loops, and
 * saved with their presets. VTestCompileRun stands in for the compiler: it resets the modules,
 * works out hop counts from the starting modules, and serves them one at a time. Hop counts come
 * first because a module accepts a buffer only when served with its own count. The buffers handed
 * out then show which were released and reused. The later tests leave the compile run aside and
 * pass modules through XML, cloning and preset edits.
 */
#include "VCompilableTestSupport.h"

namespace
{
/** The compiler's part of one run on a schematic: reset every module, hop counts
    from the modules without connected input, then the modules served in rising
    hop-count order with the given allocators current. */
class VTestCompileRun
{
public:
    // The scope takes both allocators, and members are built in the order they are declared, so
    // audio and logic must stay declared above it. The modules are reset here because hop counts
    // and buffers from an earlier run would otherwise carry over.
    explicit VTestCompileRun (VTestSchematic& s) : schematic (s), scope (audio, logic)
    {
        for (auto* m : modules())
            EXPECT_TRUE (m->VinitializeCompileState());
    }

    juce::Array<VTestCompilable*> modules() const
    {
        juce::Array<VTestCompilable*> result;
        // Modules come in child order. Children of another type fail the cast and are passed over.
        for (int i = 0; i < schematic.VgetChildCount(); ++i)
            if (auto* m = dynamic_cast<VTestCompilable*> (schematic.VgetChild (i)))
                result.add (m);
        return result;
    }

    void calculateHopCounts()
    {
        // Counting starts where nothing feeds a module, and VcalculateHopCount carries on to the
        // modules downstream. A module fed only from within a loop is not a starting point.
        for (auto* m : modules())
            if (m->VisSourceModule() || m->VhasNoConnectedInput())
                m->VcalculateHopCount();
    }

    void serve (VTestCompilable* m)
    {
        // The ready flag has to be set first, or VassignIOBuffer refuses the module. Passing the
        // module's own hop count makes this its turn, since another count is ignored.
        m->VsetReadyForAssignment (true);
        m->VassignIOBuffer (m->VgetHopCount(), highestAudio, highestLogic);
    }

    VTestSchematic& schematic;
    VUniqueBorelineAudioIOBufferID audio { 0, 0, 0 };   // empty in 0, empty out 1, general from 2
    VUniqueBorelineLogicIOBufferID logic { 0, 0, 0 };
    // Keeps the two allocators above current for as long as the run lives. Being declared after
    // them, it is also destroyed before them.
    VScopedIOBufferAllocators scope;
    // Raised by VassignIOBuffer to the highest buffer number handed out so far.
    uint16_t highestAudio = 0, highestLogic = 0;
};

// The index must name an existing point, as the pointer is used without a check.
VCompilableIO& in (VCompilableComponent* m, int i)  { return *m->VgetCompilableInput (i); }
VCompilableIO& out (VCompilableComponent* m, int i) { return *m->VgetCompilableOutput (i); }

std::unique_ptr<juce::XmlElement> element (const juce::String& text)
{
    auto e = juce::parseXML (text);
    // EXPECT is used because ASSERT needs a function returning void. A null result therefore still
    // reaches the caller.
    EXPECT_NE (e, nullptr) << text;
    return e;
}

// Builds a preset holding a single value, at the address that gainOfChannel0 below stands for: MT
// 3, C 0, A 0, P 1.
juce::String preset (int id, int gain)
{
    return "<PRESET DEF_ID=\"230000\" ID=\"" + juce::String (id) + "\"><DSP_V MT=\"3\" C=\"0\" A=\"0\" P=\"1\" V=\""
         + juce::String (gain) + "\"></DSP_V></PRESET>";
}

// The arguments are in the order MT, channel, aux and parameter.
const uint32_t gainOfChannel0 = VDSPValue::VmakeKey (3, 0, 0, 1);
} // namespace

using VCompilableComponentTest = VCompilableTest;

//==============================================================================
TEST_F (VCompilableComponentTest, HopCountIsOneMoreThanTheLargestInputWhicheverSourceStarts)
{
    VTestSchematic schematic;
    auto* s1 = schematic.VaddModule (testSourceType, "S1", 0, 0);
    auto* s2 = schematic.VaddModule (testSourceType, "S2", 0, 0);
    auto* a = schematic.VaddModule (testGainType, "A");
    auto* b = schematic.VaddModule (testGainType, "B", 2);
    auto* lone = schematic.VaddModule (testGainType, "Lone");
    // S1 feeds A and A feeds B's first input, while S2 feeds B's second input directly, so B is
    // reached by paths of different length.
    ASSERT_TRUE (VTestSchematic::link (s1, 0, a, 0));
    ASSERT_TRUE (VTestSchematic::link (a, 0, b, 0));
    ASSERT_TRUE (VTestSchematic::link (s2, 0, b, 1));

    VTestCompileRun run (schematic);
    // From the first source alone B cannot finish: its second input is not known yet.
    EXPECT_FALSE (s1->VcalculateHopCount());
    EXPECT_EQ (a->VgetHopCount(), 2);
    EXPECT_EQ (b->VgetHopCount(), -1);
    EXPECT_FALSE (b->VisHopCountComplete());

    EXPECT_TRUE (s2->VcalculateHopCount());
    // B takes the larger of its inputs plus one: max(2, 1) + 1 = 3. This way it is served after
    // both modules that feed it.
    EXPECT_EQ (b->VgetHopCount(), 3);
    EXPECT_EQ (in (b, 0).VgetHopCount(), 2);
    EXPECT_EQ (in (b, 1).VgetHopCount(), 1);
    // The first chain completes when asked again.
    EXPECT_TRUE (s1->VcalculateHopCount());
    EXPECT_TRUE (a->VisHopCountComplete());

    // Without any connected input a module starts at 1.
    EXPECT_TRUE (lone->VhasNoConnectedInput());
    EXPECT_TRUE (lone->VcalculateHopCount());
    EXPECT_EQ (lone->VgetHopCount(), 1);
}

TEST_F (VCompilableComponentTest, ModuleFedTwiceByOneOutputIsAskedOncePerCall)
{
    VTestSchematic schematic;
    auto* s = schematic.VaddModule (testSourceType, "S", 0, 0);
    auto* b = schematic.VaddModule (testGainType, "B", 2);
    ASSERT_TRUE (VTestSchematic::link (s, 0, b, 0));
    ASSERT_TRUE (VTestSchematic::link (s, 0, b, 1));

    VTestCompileRun run (schematic);
    EXPECT_TRUE (s->VcalculateHopCount());
    // Both inputs hang on the same output, yet B is asked once, and both inputs still receive the
    // count.
    EXPECT_EQ (b->hopQuestions, 1);
    EXPECT_EQ (b->VgetHopCount(), 2);
    EXPECT_EQ (in (b, 0).VgetHopCount(), 1);
    EXPECT_EQ (in (b, 1).VgetHopCount(), 1);
}

TEST_F (VCompilableComponentTest, BufferReturnsWhenItsLastReaderIsServedAndIsNeverTheReadersOwnOutput)
{
    VTestSchematic schematic;
    auto* s = schematic.VaddModule (testSourceType, "S", 0, 0);
    auto* a = schematic.VaddModule (testGainType, "A");
    auto* b = schematic.VaddModule (testGainType, "B");
    // C has a second input that stays unconnected, and nothing reads its output. These two points
    // are the ones checked against the fixed empty buffers.
    auto* c = schematic.VaddModule (testGainType, "C", 2);
    ASSERT_TRUE (VTestSchematic::link (s, 0, a, 0));
    ASSERT_TRUE (VTestSchematic::link (a, 0, b, 0));
    ASSERT_TRUE (VTestSchematic::link (b, 0, c, 0));

    VTestCompileRun run (schematic);
    run.calculateHopCounts();
    ASSERT_EQ (s->VgetHopCount(), 1);
    ASSERT_EQ (a->VgetHopCount(), 2);
    ASSERT_EQ (b->VgetHopCount(), 3);
    ASSERT_EQ (c->VgetHopCount(), 4);

    // Serving with another hop count changes nothing.
    a->VsetReadyForAssignment (true);
    a->VassignIOBuffer (1, run.highestAudio, run.highestLogic);
    // 0xFFFF marks a point without a buffer. A is ready, but its turn is hop count 2 and not 1.
    EXPECT_EQ (out (a, 0).VgetIOBuffer(), 0xFFFF);

    run.serve (s);
    const auto sBuffer = out (s, 0).VgetIOBuffer();
    // Numbers 0 and 1 are the fixed empty buffers, so 2 is the first one to hand out. The reading
    // input gets the same number at once.
    EXPECT_EQ (sBuffer, 2);
    EXPECT_EQ (in (a, 0).VgetIOBuffer(), sBuffer);
    EXPECT_TRUE (s->released.isEmpty());

    run.serve (a);
    // A must get its output while it still holds its input. If buffer 2 were released before that,
    // A would write over the signal it is reading.
    EXPECT_NE (out (a, 0).VgetIOBuffer(), sBuffer);
    // The release is recorded at S, whose output owned the buffer, although it was serving A that
    // set it off.
    EXPECT_EQ (s->released, juce::Array<uint16_t> (sBuffer));

    run.serve (b);
    // Buffer 2 became free after A was served, so B writes into it while reading buffer 3.
    EXPECT_EQ (out (b, 0).VgetIOBuffer(), sBuffer); // reused by a later module

    run.serve (c);
    // Unconnected points hold the fixed empty buffers and never give them back.
    EXPECT_EQ (in (c, 1).VgetIOBuffer(), run.audio.VgetEmptyInputID());
    EXPECT_EQ (out (c, 0).VgetIOBuffer(), run.audio.VgetEmptyOutputID());
    EXPECT_FALSE (c->released.contains (run.audio.VgetEmptyInputID()));
    EXPECT_FALSE (c->released.contains (run.audio.VgetEmptyOutputID()));
    // Two general buffers, 2 and 3, are enough for the chain however they alternate.
    EXPECT_EQ (run.highestAudio, 3);
}

TEST_F (VCompilableComponentTest, OutputWithTwoReadersKeepsItsBufferUntilBothAreServed)
{
    VTestSchematic schematic;
    auto* s = schematic.VaddModule (testSourceType, "S", 0, 0);
    auto* a = schematic.VaddModule (testGainType, "A");
    auto* b = schematic.VaddModule (testGainType, "B");
    ASSERT_TRUE (VTestSchematic::link (s, 0, a, 0));
    ASSERT_TRUE (VTestSchematic::link (s, 0, b, 0));

    VTestCompileRun run (schematic);
    run.calculateHopCounts();
    run.serve (s);
    // A is done with the buffer, but B has yet to read it. Releasing it now would let another
    // module overwrite B's input.
    run.serve (a);
    EXPECT_TRUE (s->released.isEmpty());
    run.serve (b);
    EXPECT_EQ (s->released, juce::Array<uint16_t> (out (s, 0).VgetIOBuffer()));
}

TEST_F (VCompilableComponentTest, ALoopReadFromAFileReleasesWithoutGoingRoundForEver)
{
    // The editor refuses links that close a loop, a file may hold them. A feeds B and
    // B feeds A, and each output also has a reader that is never served, so neither
    // output is ever all released: each release asked the other module again, for ever.
    VTestSchematic schematic;
    auto* a = schematic.VaddModule (testGainType, "A");
    auto* b = schematic.VaddModule (testGainType, "B");
    auto* c = schematic.VaddModule (testGainType, "C");
    auto* d = schematic.VaddModule (testGainType, "D");
    ASSERT_TRUE (VTestSchematic::link (a, 0, b, 0));
    ASSERT_TRUE (VTestSchematic::link (b, 0, a, 0));
    ASSERT_TRUE (VTestSchematic::link (a, 0, c, 0));
    ASSERT_TRUE (VTestSchematic::link (b, 0, d, 0));

    VTestCompileRun run (schematic);
    // Called directly, without hop counts, because a closed loop has no starting module to count
    // from. The call returning at all is the main point.
    a->VreleaseCompletedIOBuffers();
    EXPECT_TRUE (a->released.isEmpty());
    // C and D have not been served, so both outputs still have a reader waiting and their buffers
    // must stay.
    EXPECT_TRUE (b->released.isEmpty());
    // An empty count shows that the loop itself was recognised. Stopping at the depth limit would
    // also end the call, but only after a thousand needless steps.
    EXPECT_EQ (log->count ("chained deeper"), 0) << "the loop was left at once, not at the nesting bound";
}

TEST_F (VCompilableComponentTest, AChainDeeperThanTheReleaseBoundKeepsItsBuffersInsteadOfOverflowingTheStack)
{
    VTestSchematic schematic;
    juce::Array<VTestCompilable*> chain;
    // 1002 modules in a row go just past the limit of 1000.
    for (int i = 0; i < 1002; ++i)
    {
        chain.add (schematic.VaddModule (testGainType, "M" + juce::String (i)));
        if (i > 0)
            ASSERT_TRUE (VTestSchematic::link (chain[i - 1], 0, chain[i], 0));
    }
    VTestCompileRun run (schematic);
    // Release works upstream from a module to those feeding it, so starting at the last one gives
    // the longest possible descent.
    chain.getLast()->VreleaseCompletedIOBuffers();
    EXPECT_EQ (log->count ("VCompilableComponent::VreleaseCompletedIOBuffers: Modules chained deeper than 1000, buffers kept."), 1);
}

TEST_F (VCompilableComponentTest, ServingAModuleTheCompilerDidNotPlaceIsRefused)
{
    VTestSchematic schematic;
    auto* s = schematic.VaddModule (testSourceType, "S", 0, 0);
    VTestCompileRun run (schematic);
    run.calculateHopCounts();
    // The hop count is right for a source, so the missing ready flag is the one reason for the
    // refusal.
    s->VassignIOBuffer (1, run.highestAudio, run.highestLogic);
    EXPECT_EQ (out (s, 0).VgetIOBuffer(), 0xFFFF);
    EXPECT_EQ (log->count ("VCompilableComponent::VassignIOBuffer: Module not ready for assignment"), 1);
}

TEST_F (VCompilableComponentTest, LinksThatCloseASignalLoopAreRefused)
{
    VTestSchematic schematic;
    auto* a = schematic.VaddModule (testGainType, "A");
    auto* b = schematic.VaddModule (testGainType, "B");
    auto* c = schematic.VaddModule (testGainType, "C");
    ASSERT_TRUE (VTestSchematic::link (a, 0, b, 0));
    ASSERT_TRUE (VTestSchematic::link (b, 0, c, 0));

    // A new link X -> Y asks Y with origin X.
    EXPECT_FALSE (a->VcheckFeedbackLoop (a, 1, VCompilableComponent::VgetNewFeedbackPassStamp()));   // A -> A
    // The stamp marks modules already visited in one check, which keeps the search from going over
    // them twice.
    const auto stamp = VCompilableComponent::VgetNewFeedbackPassStamp();
    EXPECT_FALSE (a->VcheckFeedbackLoop (c, 1, stamp));                                              // C -> A
    // Every module of that run is marked: asking again with the stamp visits none.
    EXPECT_TRUE (a->VcheckFeedbackLoop (c, 1, stamp));
    EXPECT_TRUE (c->VcheckFeedbackLoop (a, 1, VCompilableComponent::VgetNewFeedbackPassStamp()));  // A -> C
    // A second link in the same direction as an existing one closes no loop, so it is allowed.
    EXPECT_TRUE (b->VcheckFeedbackLoop (a, 1, VCompilableComponent::VgetNewFeedbackPassStamp()));  // A -> B again
}

//==============================================================================
TEST_F (VCompilableComponentTest, PresetsLoadByIDAndAnInvalidIDFailsTheLoad)
{
    VTestSchematic schematic;
    std::unique_ptr<VTestCompilable> m (schematic.VcreateModule (testGainType));
    // ID 3 appears twice and ID 1000 once. The later of two equal IDs wins, giving 22, and 1000 is
    // the module's current value list, not a numbered preset.
    ASSERT_TRUE (m->VloadXML (*element ("<COMPONENT DEF_ID=\"66101\" NUM_IN=\"1\" DSP_TYPE=\"1\">" + preset (3, 11)
                                        + preset (1000, 44) + preset (3, 22) + "</COMPONENT>")));
    juce::var v;
    ASSERT_TRUE (m->VgetPreset (3)->VgetValue (gainOfChannel0, v));
    EXPECT_EQ ((int) v, 22);
    EXPECT_EQ (intValue (*m, gainOfChannel0), 44);
    EXPECT_EQ (m->VgetCurrentValueList()->VgetPresetID(), 1000);
    EXPECT_EQ (m->VgetListLayout(), (std::array<int32_t, 3> { 1, 1, 4 }));

    std::unique_ptr<VTestCompilable> bad (schematic.VcreateModule (testGainType));
    EXPECT_FALSE (bad->VloadXML (*element ("<COMPONENT DEF_ID=\"66101\">" + preset (5, 1) + preset (250, 1) + "</COMPONENT>")));
    EXPECT_EQ (log->count ("VCompilableComponent->VloadXML: Invalid Preset id:250"), 1);
    // Loading stops with failure at ID 250, but preset 5, read before it, stays in the module. A
    // caller cannot take a failed load to mean an unchanged module.
    EXPECT_TRUE (bad->VhasPreset (5));
}

TEST_F (VCompilableComponentTest, OldSecondLineFilesKeepTheirCurrentValuesInPreset70)
{
    struct Case { int dspType; bool isList; };
    // With DSP type 0 the stored preset 70 is taken as the current values; with type 1 it is an
    // ordinary preset.
    for (const auto& c : { Case { 0, true }, Case { 1, false } })
    {
        SCOPED_TRACE (c.dspType);
        VTestSchematic schematic;
        std::unique_ptr<VTestCompilable> m (schematic.VcreateModule (testGainType));
        ASSERT_TRUE (m->VloadXML (*element ("<COMPONENT DEF_ID=\"66101\" NUM_IN=\"1\" DSP_TYPE=\"" + juce::String (c.dspType)
                                            + "\">" + preset (70, 33) + "</COMPONENT>")));
        // When the list is moved to the current values it does not remain behind as preset 70, and
        // its ID becomes 1000.
        EXPECT_EQ (m->VhasPreset (70), ! c.isList);
        EXPECT_EQ (m->VgetCurrentValueList()->VgetPresetID(), 1000);
        // Without a stored list the module builds one from its definition's defaults.
        EXPECT_EQ (intValue (*m, gainOfChannel0), c.isList ? 33 : 5);
    }
}

TEST_F (VCompilableComponentTest, SaveLoadAndCloneKeepValuesPresetsAndDSPType)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 2);
    m->VsetDSPType (1);
    ASSERT_TRUE (m->VsetCurrentValue (gainOfChannel0, 12));
    ASSERT_TRUE (m->VsetCurrentValueToPreset (4));
    // Preset 199 has not been made before, so setting a value creates it. The address is MT 3,
    // channel 1, aux 0, parameter 1, with the value 8.
    ASSERT_TRUE (m->VsetPresetValueByAddress (199, 3, 1, 0, 1, 8));

    const auto text = save (*m);
    EXPECT_TRUE (text.contains (" DSP_TYPE=\"1\""));
    // Saving with 0 as the second argument leaves the presets out, including the current values.
    EXPECT_FALSE (save (*m, 0).contains ("<PRESET"));

    std::unique_ptr<VTestCompilable> loaded (schematic.VcreateModule (testGainType));
    ASSERT_TRUE (loaded->VloadXML (*element (text)));
    // Comparing the whole saved text also catches fields that have no check of their own here.
    EXPECT_EQ (save (*loaded), text);
    EXPECT_EQ (loaded->VgetDSPType(), 1);

    std::unique_ptr<VTestCompilable> clone (schematic.VcreateModule (testGainType));
    m->VobjectClone (clone.get(), true);
    EXPECT_EQ (intValue (*clone, gainOfChannel0), 12);
    EXPECT_TRUE (clone->VhasPreset (4));
    EXPECT_TRUE (clone->VpresetHasValue (199, VDSPValue::VmakeKey (3, 1, 0, 1)));
    EXPECT_EQ (clone->VgetDSPType(), 1);
    // The copy is its own: changing it leaves the original alone.
    clone->VsetCurrentValue (gainOfChannel0, 99);
    EXPECT_EQ (intValue (*m, gainOfChannel0), 12);
}

TEST_F (VCompilableComponentTest, PresetsMadeInAnyOrderAreFoundByIndexAndSavedAscending)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 1);
    // Made out of order, one replaced, one removed and made again: each index keeps
    // its own values.
    for (const int index : { 150, 3, 0, 199, 77, 3 })
        ASSERT_TRUE (m->VsetPresetValueByAddress ((uint16_t) index, 3, 0, 0, 1, index + 1000));
    ASSERT_TRUE (m->VremovePreset (77));
    EXPECT_FALSE (m->VhasPreset (77));
    // Preset 150 exists with a value by now, and creating it empty replaces that content.
    m->vcreateEmptyPreset (150);
    EXPECT_TRUE (m->VgetPreset (150)->VisEmpty());
    // Made again with 7 instead of 1077, so an old value surviving the removal would be noticed.
    ASSERT_TRUE (m->VsetPresetValueByAddress (77, 3, 0, 0, 1, 7));
    EXPECT_FALSE (m->VhasPreset (1));
    // 199 is the highest index, so 200 gives null just as a missing preset does.
    EXPECT_EQ (m->VgetPreset (200), nullptr);

    struct Case { uint16_t index; int value; };
    for (const auto& c : { Case { 0, 1000 }, Case { 3, 1003 }, Case { 77, 7 }, Case { 199, 1199 } })
    {
        SCOPED_TRACE (c.index);
        juce::var v;
        ASSERT_NE (m->VgetPreset (c.index), nullptr);
        EXPECT_EQ (m->VgetPreset (c.index)->VgetPresetID(), c.index);
        ASSERT_TRUE (m->VgetPreset (c.index)->VgetValue (gainOfChannel0, v));
        EXPECT_EQ ((int) v, c.value);
    }

    const auto text = save (*m);
    juce::Array<int> savedIDs;
    const auto saved = element (text);
    for (auto* child : saved->getChildWithTagNameIterator ("PRESET"))
        savedIDs.add (child->getIntAttribute ("ID"));
    // The current values come first as 1000, then the presets in rising order whatever order they
    // were made in. Preset 150 is saved although it is empty.
    EXPECT_EQ (savedIDs, juce::Array<int> ({ 1000, 0, 3, 77, 150, 199 }));

    std::unique_ptr<VTestCompilable> loaded (schematic.VcreateModule (testGainType));
    ASSERT_TRUE (loaded->VloadXML (*element (text)));
    EXPECT_EQ (save (*loaded), text);
}

TEST_F (VCompilableComponentTest, EditingAttributesOfAnUnknownClassFailTheLoad)
{
    VTestSchematic schematic;
    std::unique_ptr<VTestCompilable> m (schematic.VcreateModule (testGainType));
    // The element names no class, so no attributes object can be made. The load reports failure
    // and the pointer stays null.
    EXPECT_FALSE (m->VloadXML (*element ("<COMPONENT DEF_ID=\"66101\"><EDIT_ATTR/></COMPONENT>")));
    EXPECT_EQ (m->VgetEditingAttributes(), nullptr);
    EXPECT_EQ (log->count ("VCompilableComponent->VloadXML: Error loading Editing Attriubte!"), 1);
}
