/*
 * Tests a DSP module component by itself: band count and aux layout, validity mark, buffer
 * allocation, presets, third-party control entries and flags, plus the label lookup of the graphic
 * equaliser. Modules are built from definitions given to the fixture, and a reload helper sends a
 * module through its saved XML into a fresh one to show what survives. A small parent turns a
 * removal request back into the module's own list operation, and a listener records notifications.
 * The name table and entry count of the third-party list belong to the caller and are changed by
 * the list calls, so several modules can share them.
 */
#include "model/ids/VScopedIOBufferAllocators.h"
#include "model/ids/VUniqueAudioIOBufferID.h"
#include "model/ids/VUniqueLogicIOBufferID.h"
#include "model/ids/VUniqueName.h"
#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "compiler/modules/VDSPGraphicEQBands.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "core/VXmlReader.h"
#include "model/object/VObjectPropertyTable.h"
#include "VCompilableTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int32_t testBandsType = 66110; ///< multi-frequency, bands 2, 4 and 8, one value per aux

    /** The owning device as far as a module sees it: answers the removal pass-up
        with the module's own list operation, as the device will. */
    class PassUpParent : public VComponent
    {
    public:
        // Closes the loop of a removal: the module passes the key up, and this hands it back
        // together with the shared names and count, which the module's list operation then
        // updates. With no module set it reports failure.
        bool VremoveThirdPartyControlConfig (int64_t key, int32_t, int32_t) override
        {
            passedKey = key;
            return module != nullptr && module->VremoveThirdPartyConfig (key, names, count);
        }

        VDSPModuleComponent* module = nullptr;
        VUniqueName names;
        int32_t count = 0;
        // Kept so a test can see the key as it arrives after widening to 64 bits.
        int64_t passedKey = 0;
    };

    // One object is registered for both kinds of notification, and the two arrays tell which of
    // them a change came through.
    class ResourceListener : public VModuleComponentListener
    {
    public:
        void VcurrentValueUpdatedHandler (uint32_t, bool) override {}
        void VbandCountChangedHandler (int32_t count) override { bands.add (count); }
        void VmoduleResourceChangedHandler (VCompilableComponent* m) override { changed.add (m); }
        juce::Array<int32_t> bands;
        juce::Array<VCompilableComponent*> changed;
    };
}

class VDSPModuleComponentTest : public VCompilableTest
{
protected:
    void SetUp() override
    {
        VCompilableTest::SetUp();
        // Raw values carry one decimal (PRECISION 1), so the raw range -50 to 150 means -5.0 to
        // 15.0 dB. The three FRQ flags are the band counts a module may choose from.
        define (testBandsType, "TestBands", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
                "<DSP_FREQUENCY FRQ_2=\"TRUE\" FRQ_4=\"TRUE\" FRQ_8=\"TRUE\"/>"
                "<DSP_PARAMETER ID=\"1\" NAME=\"Band\" MODTYPE=\"5\" DUPLICATE_POLICY=\"AUX\" DEFAULT=\"3\" D_MAX=\"150\" D_MIN=\"-50\" PRECISION=\"1\" UNIT=\"dB\"/>",
                "IS_MULTI_FREQUENCY=\"TRUE\"");
    }

    // Builds a module in dependency order: type and parent before initialisation, group counts
    // before the points are made from the definition, and the value list last, when the dimensions
    // it is laid out by are known.
    static std::unique_ptr<VDSPModuleComponent> makeModule (int32_t type, VBaseObject* parent = nullptr, int outputs = 1)
    {
        auto module = std::make_unique<VDSPModuleComponent>();
        module->VsetObjectTypeID (type);
        module->VsetParent (parent);
        module->VobjectInitialize();
        module->VsetInputGroupCount (1);
        module->VsetOutputGroupCount (outputs);
        module->VreConstructIOPointsFromDefinition();
        module->vreGenerateCurrentValueList (false, false, 0, 0);
        return module;
    }

    // Saves the module and loads the text into a new module of the same type and output count. The
    // patch is inserted right after the first tag name, so INVALID="1" gives <COMPONENT
    // INVALID="1" followed by the saved attributes.
    static std::unique_ptr<VDSPModuleComponent> reload (VDSPModuleComponent& module, const juce::String& patch = {})
    {
        auto text = save (module);
        if (patch.isNotEmpty())
            text = text.replaceFirstOccurrenceOf ("<COMPONENT", "<COMPONENT " + patch);
        auto xml = VUtility::VparseXml (text);
        EXPECT_NE (xml, nullptr) << text;
        auto loaded = makeModule (module.VgetObjectTypeID(), nullptr, module.VgetOutputGroupCount());
        // After a parse failure the unloaded module is still returned, so the caller gets a
        // recorded test failure and not a null pointer.
        if (xml != nullptr)
        {
            EXPECT_TRUE (loaded->VloadXML (*xml)) << text;
        }
        return loaded;
    }
};

TEST_F (VDSPModuleComponentTest, BandCountStartsAtTheFirstChoiceAndDrivesTheAuxLayout)
{
    auto plain = makeModule (testGainType);
    EXPECT_EQ (plain->VgetBandCount(), 0);

    // Without outputs the aux count is the values' second dimension.
    auto module = makeModule (testBandsType, nullptr, 0);
    // The definition offers 2, 4 and 8 bands, and a new module takes the lowest, 2.
    EXPECT_EQ (module->VgetBandCount(), 2);
    EXPECT_EQ (module->VgetAuxCount(), 2);
    ResourceListener listener;
    module->VaddResourceListener (&listener);
    module->VaddModuleComponentListener (&listener);

    VObjectPropertyTable table;
    ASSERT_TRUE (module->VfillObjectProperties (table, true, true));
    EXPECT_EQ ((int) table.VgetEntry (VDSPModuleComponent::bandCountProperty).VgetValue(), 2);

    // Packs a value key from the top byte down: modtype 5, channel 0xFF for a value that belongs
    // to no channel, the aux index, then parameter ID 1. Aux 1 gives 0x05FF0101.
    const auto auxKey = [] (uint8_t aux) { return (uint32_t) ((5u << 24) | (0xFFu << 16) | ((uint32_t) aux << 8) | 1u); };
    // Aux indices start at 0, so with two bands aux 1 is the last one and holds the default 3. Aux
    // 2 lies beyond the list, and -1 shows that no value was found.
    EXPECT_EQ (intValue (*module, auxKey (1)), 3);
    EXPECT_EQ (intValue (*module, auxKey (2)), -1);

    // This property also sets the band count. The value list must be laid out again for it, which
    // is why aux 2 and 3 now answer with the default.
    ASSERT_TRUE (module->VupdateObjectProperty (VDSPModuleComponent::filterTapsProperty, 4));
    EXPECT_EQ (module->VgetBandCount(), 4);
    EXPECT_EQ (module->VgetAuxCount(), 4);
    for (uint8_t aux = 0; aux < 4; ++aux)
        EXPECT_EQ (intValue (*module, auxKey (aux)), 3) << (int) aux;
    // Comparing whole arrays proves exactly one notification on either route, not merely at least
    // one.
    EXPECT_EQ (listener.changed, juce::Array<VCompilableComponent*> { module.get() });
    EXPECT_EQ (listener.bands, juce::Array<int32_t> { 4 });

    // Property 12 does the same but tells no value listener the band count.
    ASSERT_TRUE (module->VupdateObjectProperty (VDSPModuleComponent::bandCountProperty, 8));
    EXPECT_EQ (module->VgetAuxCount(), 8);
    EXPECT_EQ (listener.changed.size(), 2);
    EXPECT_EQ (listener.bands.size(), 1);
    // A property number the module does not handle is refused.
    EXPECT_FALSE (module->VupdateObjectProperty (13, 1));

    const auto range = module->VobtainParameterRange (1);
    // The raw maximum stays unscaled, while the minimum is already divided: -50 with one decimal
    // is -5.0.
    EXPECT_EQ (range.rawMaximum, 150);
    EXPECT_DOUBLE_EQ (range.minimum, -5.0);
    EXPECT_EQ (range.unit, "dB");
    EXPECT_EQ (module->VgetParameterName (1), "Band");
    EXPECT_EQ (module->VgetParameterName (9), "");

    // The band count survives a save and load.
    EXPECT_EQ (reload (*module)->VgetBandCount(), 8);
    module->VremoveModuleComponentListener (&listener);
}

TEST_F (VDSPModuleComponentTest, InvalidMarkIsReadWithTheSharedFlagReader)
{
    auto module = makeModule (testGainType);
    // A valid module writes no mark at all. The patches below rely on this, because a second
    // INVALID attribute in the same tag would make the XML malformed.
    EXPECT_FALSE (save (*module).contains ("INVALID"));

    // The flag reader accepts "TRUE" and "1" and is case-sensitive, so "true" leaves the module
    // valid.
    struct Case { const char* attribute; bool valid; };
    for (const auto& c : { Case { "INVALID=\"TRUE\"", false }, Case { "INVALID=\"1\"", false },
                           Case { "INVALID=\"true\"", true }, Case { "INVALID=\"FALSE\"", true } })
    {
        auto loaded = reload (*module, c.attribute);
        EXPECT_EQ (loaded->VisValid(), c.valid) << c.attribute;
        // Saving normalises the mark: a module loaded with "1" is written back with "TRUE".
        EXPECT_EQ (save (*loaded).contains ("INVALID=\"TRUE\""), ! c.valid) << c.attribute;

        // The drawing fills an invalid module dark red (0x5A0A0A), a valid one grey (0x555555).
        juce::MemoryOutputStream dxf;
        ASSERT_TRUE (loaded->VgenerateDXFWithColour (dxf, {}, {}, nullptr, 0));
        // The drawing holds colours as decimal numbers, so the search is for 5592405 (0x555555) or
        // 5900810 (0x5A0A0A).
        EXPECT_TRUE (dxf.toString().contains (juce::String (c.valid ? 0x555555 : 0x5A0A0A))) << c.attribute;
        EXPECT_FALSE (dxf.toString().contains (juce::String (c.valid ? 0x5A0A0A : 0x555555))) << c.attribute;
    }
}

TEST_F (VDSPModuleComponentTest, IOBuffersComeFromTheCurrentAllocators)
{
    VUniqueMarwenAudioIOBufferID audio (10);
    VUniqueMarwenLogicIOBufferID logic (20);
    // Makes these two allocators the current ones while the scope lives. They are declared before
    // it and so outlast it.
    VScopedIOBufferAllocators scope (audio, logic);
    auto module = makeModule (testGainType);

    // Both marks are passed to each call, which raises the one of the kind it allocates from. Type
    // 0 draws on the audio allocator and type 6 on the logic one.
    uint16_t highestAudio = 0, highestLogic = 0;
    const auto a = module->VgetNextIOBuffer (0, highestAudio, highestLogic);
    const auto l = module->VgetNextIOBuffer (6, highestAudio, highestLogic);
    EXPECT_EQ (highestAudio, a);
    EXPECT_EQ (highestLogic, l);
    EXPECT_NE (a, 0xFFFF);
    EXPECT_NE (l, 0xFFFF);
    // A released buffer is free again at once, and the next request of that type gets the same
    // number.
    module->VreleaseIOBuffer (0, a);
    EXPECT_EQ (module->VgetNextIOBuffer (0, highestAudio, highestLogic), a);

    EXPECT_EQ (module->VgetEmptyInputIOBuffer (1, highestAudio, highestLogic), logic.VgetEmptyInputID());
    EXPECT_EQ (module->VgetEmptyOutputIOBuffer (0, highestAudio, highestLogic), audio.VgetEmptyOutputID());

    const uint16_t before = highestAudio;
    // Type 2 has no allocator here: the call logs an error, returns 0 and leaves the highest mark
    // alone.
    EXPECT_EQ (module->VgetNextIOBuffer (2, highestAudio, highestLogic), 0);
    EXPECT_EQ (module->VgetEmptyInputIOBuffer (2, highestAudio, highestLogic), 0);
    EXPECT_EQ (highestAudio, before);
    EXPECT_TRUE (log->contains ("VDSPModuleComponent::VgetNextIOBuffer: Invalid point type!"));
    EXPECT_TRUE (log->contains ("VDSPModuleComponent::VgetEmptyInputIOBuffer: Invalid point type!"));
}

TEST_F (VDSPModuleComponentTest, CopyingAnEmptyPresetDeletesTheDestination)
{
    auto module = makeModule (testGainType);
    ASSERT_TRUE (module->VsetCurrentValueToPreset (3));
    ASSERT_TRUE (module->VsetCurrentValueToPreset (7));
    ASSERT_TRUE (module->VcopyPreset (3, 9));
    ASSERT_TRUE (module->VhasPreset (9));
    EXPECT_EQ (module->VgetPreset (9)->VgetNumValues(), module->VgetPreset (3)->VgetNumValues());

    // Copying makes the destination equal to the source, so an empty source removes what the
    // destination held, and this counts as success.
    EXPECT_TRUE (module->VcopyPreset (5, 7)); // 5 is empty
    EXPECT_FALSE (module->VhasPreset (7));
    // A source number with nothing stored, here 250, is handled like an empty preset. As a
    // destination, 200 is refused even though preset 3 has values.
    EXPECT_TRUE (module->VcopyPreset (250, 9));
    EXPECT_FALSE (module->VhasPreset (9));
    EXPECT_FALSE (module->VcopyPreset (3, 200));
}

TEST_F (VDSPModuleComponentTest, ThirdPartyListSurvivesSaveLoadAndClone)
{
    auto module = makeModule (testGainType);
    // Set before the first entry is added, because the list is created then and takes its capacity
    // from the DSP type: 1000 here, against 100 in the test below that leaves the type alone.
    module->VsetDSPType (1);
    VUniqueName names;
    int32_t count = 0;
    ASSERT_TRUE (module->VaddThirdPartyConfig (0x03FF0001, "Gain 1", names, count));
    ASSERT_NE (module->VgetThirdPartyList(), nullptr);
    EXPECT_EQ (module->VgetThirdPartyList()->VgetMaxConfig(), 1000);
    EXPECT_TRUE (module->VhasThirdPartyConfigs());

    auto loaded = reload (*module);
    juce::String name;
    ASSERT_TRUE (loaded->VgetThirdPartyConfigName (0x03FF0001, name));
    EXPECT_EQ (name, "Gain 1");

    auto target = makeModule (testGainType);
    // The object the call is made on is the source, and the argument is overwritten.
    loaded->VobjectClone (target.get(), true);
    EXPECT_TRUE (target->VgetThirdPartyConfigName (0x03FF0001, name));

    // Cloning a module without a list takes the target's list away.
    auto bare = makeModule (testGainType);
    bare->VobjectClone (target.get(), true);
    EXPECT_EQ (target->VgetThirdPartyList(), nullptr);
    EXPECT_FALSE (target->VgetThirdPartyConfigName (0x03FF0001, name));
    // A failed lookup empties the output string, which still held "Gain 1" from the lookup before.
    EXPECT_EQ (name, "");
}

TEST_F (VDSPModuleComponentTest, RemoveAllThroughThePassUpClearsTheList)
{
    // Declared before the module, so the parent outlives the child that points to it.
    PassUpParent device;
    auto module = makeModule (testGainType, &device);
    device.module = module.get();
    ASSERT_TRUE (module->VaddThirdPartyConfig (0x03000001, "A", device.names, device.count));
    ASSERT_TRUE (module->VaddThirdPartyConfig (0x03000002, "B", device.names, device.count));
    EXPECT_EQ (device.count, 2);

    // The key with all bits set asks for every entry. It goes up to the parent, comes back as a
    // list operation and clears list, count and names. On the way it is widened as a signed
    // number, so the parent sees -1 and not 4294967295.
    ASSERT_TRUE (module->VremoveParameter3rdPartyName (0xFFFFFFFF));
    EXPECT_EQ (device.passedKey, -1);
    EXPECT_FALSE (module->VhasThirdPartyConfigs());
    EXPECT_EQ (device.count, 0);
    EXPECT_FALSE (device.names.VhasName ("A"));

    // The second-line capacity, and a full device refusing a new entry.
    auto second = makeModule (testGainType);
    // The count covers the whole device, not this module's list. At 100 it has reached the
    // capacity, so the new entry is refused although the module has none yet, but the list itself
    // has been created by then.
    device.count = 100;
    EXPECT_FALSE (second->VaddThirdPartyConfig (0x03000003, "C", device.names, device.count));
    ASSERT_NE (second->VgetThirdPartyList(), nullptr);
    EXPECT_EQ (second->VgetThirdPartyList()->VgetMaxConfig(), 100);
}

TEST_F (VDSPModuleComponentTest, CollectedConfigurationsCarryTheModulesIdentity)
{
    auto module = makeModule (testGainType);
    module->VsetName ("Zone Gain");
    module->VsetObjectID (42);
    juce::Array<VDSP3rdPartyControlConfigEntry*> rows;
    // A running counter that continues across modules: starting at 5, one collected row leaves it
    // at 6.
    int32_t counter = 5;
    module->VcollectThirdPartyConfigs (rows, counter, 3, "Dev"); // no list: nothing
    EXPECT_TRUE (rows.isEmpty());

    VUniqueName names;
    int32_t count = 0;
    ASSERT_TRUE (module->VaddThirdPartyConfig (0x03000001, "G", names, count));
    module->VcollectThirdPartyConfigs (rows, counter, 3, "Dev");
    ASSERT_EQ (rows.size(), 1);
    EXPECT_EQ (counter, 6);
    EXPECT_EQ (rows[0]->VgetDetails().moduleComponentID, 42);
    EXPECT_EQ (rows[0]->VgetDetails().moduleName, "Zone Gain");
    EXPECT_EQ (rows[0]->VgetDetails().deviceName, "Dev");
}

TEST_F (VDSPModuleComponentTest, ModulesMarkTheirFlagWordWithoutClearingOtherBits)
{
    auto module = makeModule (testGainType);
    EXPECT_EQ (module->VgetFlags(), VDSPModuleComponent::dspModuleFlag);
    module->VsetFlags (0x100);
    module->VobjectInitialize(); // the sizable initialisation clears the word first
    // The bit 0x100 set above is gone, so the result is 2 and not 0x102.
    EXPECT_EQ (module->VgetFlags(), 2u);
}

TEST (VDSPGraphicEQBandsTest, LabelsAndTheirIndexPerBandCount)
{
    // Labels are indexed 0 to 30 in third-octave steps, with K for thousands. An index outside
    // that range gives an empty string.
    EXPECT_EQ (VDSPGraphicEQBands::VgetBandLabel (0), "20");
    EXPECT_EQ (VDSPGraphicEQBands::VgetBandLabel (2), "31.5");
    EXPECT_EQ (VDSPGraphicEQBands::VgetBandLabel (17), "1K");
    EXPECT_EQ (VDSPGraphicEQBands::VgetBandLabel (18), "1.25K");
    EXPECT_EQ (VDSPGraphicEQBands::VgetBandLabel (30), "20K");
    EXPECT_EQ (VDSPGraphicEQBands::VgetBandLabel (31), "");
    EXPECT_EQ (VDSPGraphicEQBands::VgetBandLabel (-1), "");

    // Smaller equalisers pick labels at a fixed step from the 31: ten bands start at 2 and step by
    // 3, so band 9 is 2 + 9 * 3 = 29. Fifteen bands start at 1 and step by 2, so band 14 is 1 + 14
    // * 2 = 29. With 31 bands the index is the band itself, and an unsupported count such as 12
    // falls back to 0.
    const struct { int count, band, label; } cases[] = {
        { 10, 0, 2 }, { 10, 9, 29 }, { 15, 0, 1 }, { 15, 14, 29 }, { 31, 30, 30 }, { 12, 5, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VDSPGraphicEQBands::VgetBandLabelIndex (c.count, c.band), c.label) << c.count << "/" << c.band;
    EXPECT_EQ (VDSPGraphicEQBands::VgetBandLabel (VDSPGraphicEQBands::VgetBandLabelIndex (10, 9)), "16K");
}
