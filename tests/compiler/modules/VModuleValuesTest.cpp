/*
 * Tests how a module's value list is built and kept, and how presets hold their values. Duplicate
 * policies with the channel and aux counts decide which keys a list gets; a layout change then
 * keeps, adds or prunes keys in the list and in the presets. Module tests build their modules
 * through VTestSchematic, while the preset tests work on a VModulePreset alone, feeding it XML or
 * keys. Results are checked through the ordered keys, the values, the saved text, listener calls
 * and the log. The copy buffer is one shared instance, so the module that copied last decides who
 * may paste.
 */
#include "VCompilableTestSupport.h"

#include "compiler/modules/VModuleParamCopyBuffer.h"
#include "texts/VTextTables.h"

namespace
{
/** The keys of the current-value list as "MT.C.A.P" texts, ascending. */
juce::StringArray keysOf (const VModulePreset& preset)
{
    juce::StringArray keys;
    // The keys are taken in the order the preset gives them and are not sorted here, so comparing
    // with an expected array checks the order as well as the contents.
    for (const auto key : preset.VgetKeys())
    {
        const auto a = VDSPValue::VaddressOfKey (key);
        keys.add (juce::String (a.VgetModuleType()) + "." + juce::String (a.VgetChannelID()) + "."
                  + juce::String (a.VgetAuxID()) + "." + juce::String (a.VgetParamID()));
    }
    return keys;
}

// A text that does not parse fails the expectation but still returns null. Callers dereference the
// result at once, so the text passed must be well-formed.
std::unique_ptr<juce::XmlElement> valuesXml (const juce::String& text)
{
    auto e = juce::parseXML (text);
    EXPECT_NE (e, nullptr) << text;
    return e;
}

// Records each call as the key in hex without leading zeros, with " bulk" after it for a bulk
// update: key 0x00FF0007 gives "ff0007", and a bulk call with key 0 gives "0 bulk".
struct ValuesRecordingListener : public VModuleComponentListener
{
    void VcurrentValueUpdatedHandler (uint32_t key, bool bulk) override
    {
        calls.add (juce::String::toHexString ((int) key) + (bulk ? " bulk" : ""));
        if (order != nullptr)
            order->add (this);
    }
    juce::StringArray calls;
    // Not owned. Several listeners can share one array to show the order in which they were
    // called; with null only the texts are recorded.
    juce::Array<ValuesRecordingListener*>* order = nullptr;
};

// A key packs module type, channel, aux and parameter from the high byte down. Channel 1 therefore
// gives 0x03010001, which sorts after all of channel 0's keys of the same module type.
const uint32_t valuesGain0 = VDSPValue::VmakeKey (3, 0, 0, 1);
const uint32_t valuesGain1 = VDSPValue::VmakeKey (3, 1, 0, 1);
const uint32_t valuesGain3 = VDSPValue::VmakeKey (3, 3, 0, 1);
} // namespace

using VModuleValuesTest = VCompilableTest;

//==============================================================================
TEST_F (VModuleValuesTest, EachDuplicatePolicyGivesItsCopies)
{
    VTestSchematic schematic;
    auto* gain = schematic.VaddModule (testGainType, "G", 4, 0);
    // Per channel 0..3 for gain, level and limit; one module-wide mute.
    EXPECT_EQ (keysOf (*gain->VgetCurrentValueList()),
               juce::StringArray ({ "3.0.0.1", "3.0.0.3", "3.0.0.4", "3.1.0.1", "3.1.0.3", "3.1.0.4", "3.2.0.1", "3.2.0.3",
                                    "3.2.0.4", "3.3.0.1", "3.3.0.3", "3.3.0.4", "3.255.0.2" }));
    // A value that nobody has set holds the default 5. The layout and reset tests below rely on
    // the same number.
    EXPECT_EQ (intValue (*gain, valuesGain3), 5);

    // Two channels by three aux positions, three per-aux values, three for channel 0.
    auto* mixer = schematic.VaddModule (testMixerType, "M", 2, 3);
    // Parameter 1 has one value for each channel and aux pair (2 x 3), parameter 2 one per aux
    // under channel 255, and parameter 3 one per aux on channel 0 only: 6 + 3 + 3 = 12 keys.
    EXPECT_EQ (keysOf (*mixer->VgetCurrentValueList()),
               juce::StringArray ({ "4.0.0.1", "4.0.0.3", "4.0.1.1", "4.0.1.3", "4.0.2.1", "4.0.2.3", "4.1.0.1", "4.1.1.1",
                                    "4.1.2.1", "4.255.0.2", "4.255.1.2", "4.255.2.2" }));
    EXPECT_EQ (mixer->VgetListLayout(), (std::array<int32_t, 3> { 2, 3, 3 }));

    // Without outputs the aux count is the second dimension.
    auto* noOutputs = schematic.VaddModule (testMixerType, "N", 1, 0);
    noOutputs->VsetAuxCount (2);
    noOutputs->vreGenerateCurrentValueList (false, false, 0, 0);
    // One channel by two aux positions gives 2 values for parameter 1, and the two per-aux
    // parameters give 2 each, 6 in all.
    EXPECT_EQ (noOutputs->VgetCurrentValueList()->VgetNumValues(), 2 + 2 + 2);
}

TEST_F (VModuleValuesTest, ChangingTheLayoutKeepsSurvivingValuesAndPrunesPresets)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 2, 0);
    ASSERT_TRUE (m->VsetCurrentValue (valuesGain1, 21));
    ASSERT_TRUE (m->VsetCurrentValueToPreset (0));
    // Preset 1 gets this single value on channel 1, whereas preset 0 is a copy of the whole list.
    ASSERT_TRUE (m->VsetPresetValueByAddress (1, 3, 1, 0, 1, 31));

    // Property 10 drives the channel count here. Growing from 2 to 4 must leave channel 1 at 21
    // and start the new channel 3 at the default 5.
    ASSERT_TRUE (m->VupdateObjectProperty (10, 4));
    EXPECT_EQ (m->VgetListLayout()[0], 4);
    EXPECT_EQ (intValue (*m, valuesGain1), 21);
    EXPECT_EQ (intValue (*m, valuesGain3), 5);
    // Two channels with three parameters each, plus the mute, make 7. The stored copy includes the
    // level values, and growing the module adds no channel 2 or 3 to it.
    EXPECT_EQ (m->VgetPreset (0)->VgetNumValues(), 2 * 3 + 1); // nothing of the presets went

    // Channel 3 gets its own value and goes into preset 2, so that shrinking has something to
    // prune both in the list and in a preset.
    ASSERT_TRUE (m->VsetCurrentValue (valuesGain3, 43));
    ASSERT_TRUE (m->VsetCurrentValueToPreset (2));
    ASSERT_TRUE (m->VupdateObjectProperty (10, 2));
    EXPECT_EQ (intValue (*m, valuesGain1), 21);
    EXPECT_FALSE (m->VgetCurrentValueList()->VhasValue (valuesGain3));
    // Preset 0 was stored with two channels and preset 2 with four. After shrinking, both must
    // hold channel 1 and neither channel 2 nor 3.
    for (const auto index : { 0, 2 })
    {
        EXPECT_FALSE (m->VpresetHasValue ((uint16_t) index, valuesGain3)) << index;
        EXPECT_FALSE (m->VpresetHasValue ((uint16_t) index, VDSPValue::VmakeKey (3, 2, 0, 1))) << index;
        EXPECT_TRUE (m->VpresetHasValue ((uint16_t) index, valuesGain1)) << index;
    }
    // The one value of preset 1 lies on a channel that survives, so pruning must not take it.
    EXPECT_TRUE (m->VpresetHasValue (1, valuesGain1));
}

TEST_F (VModuleValuesTest, RegeneratingWithTheSameLayoutAddsOnlyWhatIsMissing)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 2, 0);
    auto* list = m->VgetCurrentValueList();
    ASSERT_TRUE (m->VsetCurrentValue (valuesGain0, 77));
    // Leaves exactly one gap in the list. Regeneration must fill it with the default 5 and leave
    // the 77 on channel 0 alone.
    list->VremoveValue (valuesGain1);

    m->vreGenerateCurrentValueList (false, false, 0, 0);
    EXPECT_EQ (m->VgetCurrentValueList(), list); // kept, not rebuilt
    EXPECT_EQ (intValue (*m, valuesGain0), 77);
    EXPECT_EQ (intValue (*m, valuesGain1), 5);

    ValuesRecordingListener listener;
    m->VaddModuleComponentListener (&listener);
    m->VresetCurrentValues();
    EXPECT_EQ (intValue (*m, valuesGain0), 5);
    // A reset is announced by one bulk call with key 0, not by a call for each value, so a
    // listener has to reread what it shows when the bulk flag is set.
    EXPECT_EQ (listener.calls, juce::StringArray ("0 bulk"));
    // The listener is a local declared after the schematic, so it is destroyed first. Taking it
    // off here keeps the module from holding a pointer to a dead object.
    m->VremoveModuleComponentListener (&listener);
}

TEST_F (VModuleValuesTest, ValueAndPresetOperations)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 2, 0);
    juce::Array<ValuesRecordingListener*> order;
    ValuesRecordingListener first, second;
    // Both listeners append to the same array, which is declared before them and so outlives them.
    first.order = second.order = &order;
    m->VaddModuleComponentListener (&first);
    m->VaddModuleComponentListener (&second);
    // The repeated registration and the null one are deliberate: neither may lead to an additional
    // call, as the single entry per listener below shows.
    m->VaddModuleComponentListener (&second);
    m->VaddModuleComponentListener (nullptr);

    // Cleared first, so that the modified flag read further down comes from setting the value and
    // not from building the module.
    m->VsetModified (false);
    EXPECT_TRUE (m->VsetModuleWideValue (7, 1)); // a key the definition does not list is added
    // Read from the high byte down, the key is module type 0, channel 255, aux 0 and parameter 7.
    // Channel 255 marks a module-wide value, and the type is 0 here although the gain's own values
    // use 3.
    EXPECT_TRUE (m->VgetCurrentValueList()->VhasValue (0x00FF0007));
    EXPECT_EQ (second.calls, juce::StringArray ("ff0007"));
    EXPECT_EQ (first.calls, second.calls);
    EXPECT_EQ (order, juce::Array<ValuesRecordingListener*> (&second, &first)); // the last registered first, each once
    EXPECT_TRUE (m->VisModified());
    m->VremoveModuleComponentListener (&first);
    m->VremoveModuleComponentListener (&second);

    // Presets: invalid indexes are refused; an emptied preset goes.
    EXPECT_FALSE (m->VcopyCurrentValueToPreset (200, valuesGain0));
    // Index 0 is valid, so this refusal comes from the key, which the current list does not hold.
    EXPECT_FALSE (m->VcopyCurrentValueToPreset (0, 0x12345678));
    // The copy makes preset 9 with this one value, so removing that value empties the preset and
    // takes it away again.
    EXPECT_TRUE (m->VcopyCurrentValueToPreset (9, valuesGain0));
    EXPECT_TRUE (m->VremovePresetValue (9, valuesGain0));
    EXPECT_FALSE (m->VhasPreset (9));
    // This method returns nothing, so a refused index shows only in the log.
    m->vcreateEmptyPreset (200);
    EXPECT_EQ (log->count ("VCompilableComponent::vcreateEmptyPreset: Invalid Preset ID:200"), 1);
    // Deleting a preset that does not exist answers true, even for an index that cannot be stored.
    EXPECT_TRUE (m->VdeletePreset (250));

    // Applying a preset sets the keys the list holds and logs the others.
    ASSERT_TRUE (m->VsetPresetValueByAddress (5, 3, 0, 0, 1, 66));
    // Address parts 9, 9, 9, 9 make key 0x09090909. The preset accepts it without asking the
    // module's list; the mismatch shows only when the preset is applied.
    ASSERT_TRUE (m->VsetPresetValueByAddress (5, 9, 9, 9, 9, 1));
    // An unknown key is logged and skipped, the other values are still set, and the answer stays
    // true. Callers cannot tell from the result that a value was left out.
    EXPECT_TRUE (m->VapplyPresetToCurrentValues (5));
    EXPECT_EQ (intValue (*m, valuesGain0), 66);
    EXPECT_EQ (log->count ("VModulePreset::VapplyPreset: Error applying preset value key:09090909"), 1);

    // Limit values count the LIMIT parameter's ones.
    EXPECT_EQ (m->VcountLimitValues(), 0);
    // Parameter 4 is the limit. Setting it to 1 on a single channel raises the count from 0 to 1.
    m->VsetCurrentValue (VDSPValue::VmakeKey (3, 1, 0, 4), 1);
    EXPECT_EQ (m->VcountLimitValues(), 1);

    // The one-channel reset sets only that channel's NO_PRESET values.
    m->VsetCurrentValue (VDSPValue::VmakeKey (3, 1, 0, 3), 0);
    m->VsetCurrentValue (valuesGain1, 0);
    // Both values of channel 1 were set to 0 just before. The level, parameter 3, goes back to its
    // default 9, while the gain stays at 0 because presets do store it.
    m->VresetNonPresetChannelValuesAndNotify (1);
    EXPECT_EQ (intValue (*m, VDSPValue::VmakeKey (3, 1, 0, 3)), 9);
    EXPECT_EQ (intValue (*m, valuesGain1), 0);
}

TEST_F (VModuleValuesTest, NoPresetModulesStoreNothingAsPresets)
{
    // NO_PRESET stands on the module definition here, not on one parameter, so it covers the whole
    // module. The definition has to be in place before the schematic makes its module from it.
    define (testGainType, "TestGain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>", "NO_PRESET=\"TRUE\"");
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G");
    EXPECT_FALSE (m->VisPresetSupported());
    // True here does not mean that a preset now exists: for such a module the call succeeds
    // without storing anything.
    EXPECT_TRUE (m->VsetCurrentValueToPreset (0));
    EXPECT_FALSE (m->VhasPreset (0));
}

//==============================================================================
TEST_F (VModuleValuesTest, PresetXmlKeepsTypesAndTheFirstOfTwoEqualAddresses)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VModulePreset::objectTypeID, nullptr, nullptr));
    // Casting to a reference throws if the type ID gives another class, so the test stops there
    // instead of going on with a null pointer.
    auto& preset = dynamic_cast<VModulePreset&> (*object);
    ASSERT_TRUE (preset.VloadXML (*valuesXml ("<PRESET DEF_ID=\"230000\" ID=\"1000\">"
                                            "<DSP_V MT=\"1\" C=\"255\" A=\"0\" P=\"78\" VT=\"4\" V=\"\"></DSP_V>"
                                            "<DSP_V MT=\"1\" C=\"255\" A=\"0\" P=\"80\" V=\"3\"></DSP_V>"
                                            "<DSP_V MT=\"1\" C=\"255\" A=\"0\" P=\"80\" V=\"4\"></DSP_V>"
                                            "<DSP_V MT=\"1\" C=\"2\" A=\"1\" P=\"5\" VT=\"3\" V=\"a&amp;&quot;b\"></DSP_V>"
                                            "<DSP_V MT=\"1\" C=\"2\" A=\"1\" P=\"6\" VT=\"2\" V=\"-1.5\"></DSP_V>"
                                            "<DSP_V MT=\"1\" C=\"2\" A=\"1\" P=\"7\" VT=\"1\" V=\"TRUE\"></DSP_V>"
                                            "<OTHER/></PRESET>")));
    EXPECT_EQ (preset.VgetPresetID(), 1000);
    // Six DSP_V elements were read and the second one for parameter 80 was refused as a duplicate,
    // which leaves five. The refusal does not fail the load, and the OTHER element is ignored.
    EXPECT_EQ (preset.VgetNumValues(), 5);
    EXPECT_EQ (log->count ("VModulePreset::VaddValue: Error adding DSP value to preset"), 1);

    juce::var v;
    ASSERT_TRUE (preset.VgetValueByKeyParts (1, 255, 0, 80, v));
    EXPECT_EQ ((int) v, 3);
    EXPECT_EQ (preset.VfindValue (VDSPValue::VmakeKey (1, 255, 0, 78))->VgetDataType(), 4);

    const auto text = save (preset);
    // Values are written in ascending key order, so channel 2 comes before channel 255 although it
    // was read after it. A value that was read without VT is written without it too.
    EXPECT_EQ (text, "\n<PRESET DEF_ID=\"230000\" ID=\"1000\">"
                     "\n<DSP_V MT=\"1\" C=\"2\" A=\"1\" P=\"5\" VT=\"3\" V=\"a&amp;&quot;b\"></DSP_V>"
                     "\n<DSP_V MT=\"1\" C=\"2\" A=\"1\" P=\"6\" VT=\"2\" V=\"-1.5\"></DSP_V>"
                     "\n<DSP_V MT=\"1\" C=\"2\" A=\"1\" P=\"7\" VT=\"1\" V=\"TRUE\"></DSP_V>"
                     "\n<DSP_V MT=\"1\" C=\"255\" A=\"0\" P=\"78\" VT=\"4\" V=\"\"></DSP_V>"
                     "\n<DSP_V MT=\"1\" C=\"255\" A=\"0\" P=\"80\" V=\"3\"></DSP_V>"
                     "\n</PRESET>");

    // Loading the saved text into a new object and saving once more must give the same text, so
    // repeated saves do not change a file.
    std::unique_ptr<VBaseObject> again (VBaseObject::VcreateObject (VModulePreset::objectTypeID, nullptr, nullptr));
    ASSERT_TRUE (again->VloadXML (*valuesXml (text)));
    EXPECT_EQ (save (*again), text);
}

TEST_F (VModuleValuesTest, ValuesSetRemovedAndTakenInAnyOrderStayFoundByKeyInAscendingOrder)
{
    VModulePreset preset;
    const auto key = [] (int channel, int parameter) { return VDSPValue::VmakeKey (3, (uint8_t) channel, 0, (uint8_t) parameter); };
    // Each value encodes its own address as channel * 10 + parameter, for example 21 for channel
    // 2, parameter 1. A value found under the wrong key would show at once. The pairs are out of
    // order on purpose.
    for (const auto& [channel, parameter] : { std::pair (2, 1), std::pair (0, 4), std::pair (1, 1), std::pair (0, 1), std::pair (3, 9) })
        ASSERT_TRUE (preset.VsetValue (key (channel, parameter), channel * 10 + parameter));
    ASSERT_TRUE (preset.VsetValue (key (1, 1), 99)); // replaces, adds nothing
    // VsetValue replaces a value that is already there, but VaddValue refuses it. The 4 stored
    // under this key must survive the 5 offered here, which the table below checks.
    EXPECT_FALSE (preset.VaddValue (std::make_unique<VDSPValue> (VDSPValue::VaddressOfKey (key (0, 4)), 5)));
    EXPECT_EQ (keysOf (preset), juce::StringArray ({ "3.0.0.1", "3.0.0.4", "3.1.0.1", "3.2.0.1", "3.3.0.9" }));

    EXPECT_TRUE (preset.VremoveValue (key (1, 1)));
    EXPECT_FALSE (preset.VremoveValue (key (1, 1)));
    // Taking a value also removes it from the preset, so the second take of the same key gives
    // null.
    auto taken = preset.VtakeValueByKeyParts (3, 0, 0, 1);
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ ((int) taken->VgetValue(), 1);
    EXPECT_EQ (preset.VtakeValueByKeyParts (3, 0, 0, 1), nullptr);
    EXPECT_EQ (keysOf (preset), juce::StringArray ({ "3.0.0.4", "3.2.0.1", "3.3.0.9" }));

    struct Case { uint32_t key; bool held; int value; };
    // Covers keys still held, one that was taken, one that was never set, and key 0, which lies
    // below all the held ones.
    for (const auto& c : { Case { key (0, 4), true, 4 }, Case { key (2, 1), true, 21 }, Case { key (3, 9), true, 39 },
                           Case { key (0, 1), false, 0 }, Case { key (9, 9), false, 0 }, Case { 0, false, 0 } })
    {
        juce::var v;
        EXPECT_EQ (preset.VgetValue (c.key, v), c.held) << c.key;
        EXPECT_EQ (preset.VhasValue (c.key), c.held) << c.key;
        if (c.held)
        {
            EXPECT_EQ ((int) v, c.value) << c.key;
        }
    }

    // Both values are 0, unlike those in the preset, because only the keys count for the pruning.
    // Channel 2 is missing here and therefore goes.
    VModulePreset others;
    others.VsetValue (key (3, 9), 0);
    others.VsetValue (key (0, 4), 0);
    preset.VremoveKeysMissingFrom (others);
    EXPECT_EQ (keysOf (preset), juce::StringArray ({ "3.0.0.4", "3.3.0.9" }));
    // With the preset as its own argument nothing is missing, so both values must stay although
    // the list being pruned is also the one being searched.
    preset.VremoveKeysMissingFrom (preset);
    EXPECT_EQ (preset.VgetNumValues(), 2);
}

TEST_F (VModuleValuesTest, ValueElementsReadTheirAddressAndValueInEveryForm)
{
    juce::String many;
    for (int i = 0; i < 20; ++i)
        many << " X" << i << "=\"\"";
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VModulePreset::objectTypeID, nullptr, nullptr));
    auto& preset = dynamic_cast<VModulePreset&> (*object);
    ASSERT_TRUE (preset.VloadXML (*valuesXml ("<PRESET DEF_ID=\"230000\" ID=\"1\">"
        // the long form, named by its module definition, wins over the short one
        "<DSP_V MT=\"9\" MOD_DEF_NAME=\"Gain\" MOD_TYPE=\"2\" CHNL_ID=\"3\" AUX_ID=\"4\" PARAM_ID=\"5\" V=\"7\"/>"
        // an empty definition name leaves the short form
        "<DSP_V MOD_DEF_NAME=\"\" MOD_TYPE=\"2\" MT=\"6\" C=\"1\" A=\"1\" P=\"1\" V=\"8\"/>"
        // missing parts read as 0, large ones keep their low byte
        "<DSP_V P=\"9\" V=\"-2\"/>"
        "<DSP_V MT=\"257\" C=\" +3x\" A=\"0\" P=\"10\" V=\"1\"/>"
        // a type no value has keeps its text
        "<DSP_V MT=\"0\" C=\"0\" A=\"0\" P=\"11\" VT=\"7\" V=\"x\"/>"
        // more attributes than a value element has: read by name
        "<DSP_V MT=\"3\" C=\"0\" A=\"0\" P=\"12\" VT=\"2\" V=\"0.5\"" + many + "/>"
        "</PRESET>")));

    struct Expected { uint8_t mt, c, a, p; juce::var value; };
    // MT 257 is 0x101 and keeps its low byte, 1. The channel text " +3x" reads as 3: the space and
    // the sign are accepted and reading stops at the x.
    const Expected expected[] = { { 2, 3, 4, 5, 7 }, { 6, 1, 1, 1, 8 }, { 0, 0, 0, 9, -2 }, { 1, 3, 0, 10, 1 },
                                  { 0, 0, 0, 11, "x" }, { 3, 0, 0, 12, 0.5 } };
    EXPECT_EQ (preset.VgetNumValues(), (int) std::size (expected));
    for (const auto& e : expected)
    {
        juce::var v;
        ASSERT_TRUE (preset.VgetValueByKeyParts (e.mt, e.c, e.a, e.p, v)) << (int) e.mt << "." << (int) e.c << "." << (int) e.a << "." << (int) e.p;
        // Compared as text, so that the check is on the value and not on which kind of var holds
        // it.
        EXPECT_EQ (v.toString(), e.value.toString());
    }
    EXPECT_EQ (log->count ("VModulePreset::VloadXML: Unknown value type 7, value kept as text"), 1);
}

TEST_F (VModuleValuesTest, PresetIDsOutsideTheRangeAreRefused)
{
    VModulePreset preset;
    // IDs below 200 are accepted and so is 1000, while 200 is refused, so the rule is not a plain
    // upper limit.
    for (const auto id : { 199, 1000, 0 })
    {
        preset.VsetPresetID ((uint16_t) id);
        EXPECT_EQ (preset.VgetPresetID(), id);
    }
    preset.VsetPresetID (200);
    EXPECT_EQ (preset.VgetPresetID(), 0);
    EXPECT_EQ (log->count ("VModulePreset::VsetPresetID: Error Setting preset ID:200"), 1);
}

TEST_F (VModuleValuesTest, CopyPresetMakesTheValuesEqual)
{
    VModulePreset source, target;
    source.VsetValue (1, 10);
    source.VsetValue (2, juce::String ("x"));
    // Key 2 is in both presets, key 1 only in the source and key 3 only in the target. The copy
    // therefore has to replace one value, add one and remove one.
    target.VsetValue (2, 5);
    target.VsetValue (3, 7);
    target.VcopyPreset (source);
    EXPECT_EQ (target.VgetKeys(), juce::Array<uint32_t> (1u, 2u));
    // The target held the integer 5 under this key. The copy brings the source's data type along
    // with its text.
    EXPECT_EQ (target.VfindValue (2)->VgetDataType(), 3);
    // Nothing is listed in an empty preset, so pruning against it removes every value.
    target.VremoveKeysMissingFrom (VModulePreset());
    EXPECT_TRUE (target.VisEmpty());
}

//==============================================================================
TEST_F (VModuleValuesTest, PastingNeedsTheSameDefinitionAndLayout)
{
    VTestSchematic schematic;
    auto* a = schematic.VaddModule (testMixerType, "A", 2, 3);
    auto* same = schematic.VaddModule (testMixerType, "B", 2, 3);
    auto* otherOut = schematic.VaddModule (testMixerType, "C", 2, 2);
    auto* otherKind = schematic.VaddModule (testGainType, "D", 2, 3);

    // The last channel and last aux position of the 2 by 3 layout get a value other than the
    // default, so a correct paste can be recognised.
    ASSERT_TRUE (a->VsetCurrentValue (VDSPValue::VmakeKey (4, 1, 2, 1), 70));
    ASSERT_TRUE (a->VcopyParameters());
    EXPECT_TRUE (same->VcanPasteParameters());
    EXPECT_FALSE (otherOut->VcanPasteParameters());
    EXPECT_FALSE (otherKind->VcanPasteParameters());

    // The buffer writes into the list it is given, so the receiving module's current values are
    // the argument.
    VModuleParamCopyBuffer::VgetInstance().VapplyPreset (*same->VgetCurrentValueList());
    EXPECT_EQ (intValue (*same, VDSPValue::VmakeKey (4, 1, 2, 1)), 70);

    // This copy replaces what module A had put into the buffer. A then fails the layout check
    // against C's two outputs, although it was the previous source.
    ASSERT_TRUE (otherOut->VcopyParameters());
    EXPECT_FALSE (a->VcanPasteParameters());
    EXPECT_EQ (VModuleParamCopyBuffer::VgetInstance().VgetNumValues(), otherOut->VgetCurrentValueList()->VgetNumValues());
}

TEST_F (VModuleValuesTest, PresetValuesAreListedInTableOrder)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 2, 0);
    ASSERT_TRUE (m->VsetCurrentValueToPreset (0));
    juce::Array<VDSPValue*> list;
    m->VcollectPresetValues (0, list, "Preset A");
    // Gain and limit per channel; the NO_PRESET level stays out.
    juce::StringArray rows;
    // Each row joins list text, module name, channel, aux and parameter. The aux reads -1 for this
    // module although its keys carry aux 0, and the module-wide mute shows channel 255 and comes
    // last.
    for (auto* v : list)
        rows.add (v->VgetListText() + "/" + v->VgetModuleName() + "/" + juce::String (v->VgetShownChannel()) + "/"
                  + juce::String (v->VgetShownAux()) + "/" + v->VgetParameterName());
    EXPECT_EQ (rows, juce::StringArray ({ "Preset A/G/0/-1/Gain", "Preset A/G/0/-1/Limit", "Preset A/G/1/-1/Gain",
                                          "Preset A/G/1/-1/Limit", "Preset A/G/255/-1/Mute" }));
}
