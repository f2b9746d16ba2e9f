/*
 * Checks how a Grenmoor control is identified and how a JSON control list turns into such
 * identifiers. Instance, module, handle and offset form a slash-separated path, and the 64-bit key
 * and 32-bit hash are string hashes of that path, computed apart from loading and copying. The
 * list tests pass JSON to VGrenmoorControlList, which can collect identifiers, visit them one by
 * one, or keep runs of values from which one identifier is derived by index. The size tests pin
 * the caps that bound the work a reply can cause.
 */
#include "core/VChecksum.h"
#include "model/params/VGrenmoorControlList.h"

#include "model/params/VParamTestSupport.h"
#include "support/VLogCapture.h"
#include "support/VRegressionInputs.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>
#include <map>

namespace
{
// A failed write is reported through EXPECT_TRUE, which does not stop the function, so the text
// written up to that point is still returned.
juce::String written (VDSPGrenmoorParameterID& id)
{
    VLimitedOutputStream stream;
    EXPECT_TRUE (id.VwriteXML (stream));
    return stream.text();
}
} // namespace

TEST (VDSPGrenmoorParameterIDTest, ControlPathAndKey)
{
    // The segments after the prefix are instance, module, handle and offset. The closing 1 is not
    // the instance: the loading test below has instance 0 and still ends in /0/1.
    EXPECT_EQ (VDSPGrenmoorParameterID::VbuildControlPath (1, "Gain1", "gain", 0), "/dspcName/1/Gain1/gain/0/1");

    VDSPGrenmoorParameterID id;
    id.VsetInstance (1);
    id.VsetModule ("Gain1");
    id.VsetHandle ("gain");
    EXPECT_EQ (id.VgetControlPath(), "/dspcName/1/Gain1/gain/0/1");
    EXPECT_EQ (id.VgetParameterKey(), VUtility::VgetStringHash64 ("/dspcName/1/Gain1/gain/0/1"));
    // Read after the key, because the hash stays 0 until a key has been computed, while
    // VgetParameterKey computes one on demand.
    EXPECT_EQ (id.VgetParameterHash(), VUtility::VgetStringHash32 ("/dspcName/1/Gain1/gain/0/1"));

    // A "/" inside a name is copied unchanged.
    id.VsetHandle ("a/b");
    EXPECT_EQ (id.VgetControlPath(), "/dspcName/1/Gain1/a/b/0/1");
}

TEST (VDSPGrenmoorParameterIDTest, LoadingLeavesThePathUntilKeyed)
{
    auto xml = VparseElement ("<GRENMOOR_CONTROL MOD=\"Eq\" HANDLE=\"freq\" MN=\"PEQ\" DEVICE_PHYSICAL_ID=\"99\"/>");
    VDSPGrenmoorParameterID id;
    ASSERT_TRUE (id.VloadXML (*xml));
    EXPECT_EQ (id.VgetInstance(), 0);
    EXPECT_EQ (id.VgetOffset(), 0);
    EXPECT_EQ (id.VgetDevicePhysicalID(), 99u);
    // Loading fills the fields but hashes nothing, so the hash is still 0 here.
    EXPECT_EQ (id.VgetParameterHash(), 0);
    id.VcomputeParameterKey();
    EXPECT_EQ (id.VgetParameterHash(), VUtility::VgetStringHash32 ("/dspcName/0/Eq/freq/0/1"));
    // INST and OFFSET are left out when they are 0, and the single-tag input comes back as a start
    // and an end tag.
    EXPECT_EQ (written (id), "\n<GRENMOOR_CONTROL MOD=\"Eq\" HANDLE=\"freq\" MN=\"PEQ\" DEVICE_PHYSICAL_ID=\"99\">\n</GRENMOOR_CONTROL>");
}

TEST (VDSPGrenmoorParameterIDTest, DeviceTextsAreEscapedAndSurviveARoundTrip)
{
    VDSPGrenmoorParameterID id;
    id.VsetInstance (2);
    id.VsetModule ("A&B");
    id.VsetHandle ("<x>");
    id.VsetOffset (3);
    const auto text = written (id);
    EXPECT_EQ (text, "\n<GRENMOOR_CONTROL INST=\"2\" MOD=\"A&amp;B\" HANDLE=\"&lt;x&gt;\" OFFSET=\"3\" MN=\"\">\n</GRENMOOR_CONTROL>");
    VDSPGrenmoorParameterID back;
    ASSERT_TRUE (back.VloadXML (*VparseElement (text)));
    // The key depends on the instance, module, handle and offset, so equal keys show that the
    // escaped texts and both numbers came back intact.
    EXPECT_EQ (back.VcomputeParameterKey(), id.VgetParameterKey());
}

TEST (VDSPGrenmoorParameterIDTest, ComparisonAndCopyIncludeTheInstance)
{
    VDSPGrenmoorParameterID a;
    a.VsetModuleDefinitionName ("ignored by this kind");
    a.VsetModule ("M");
    a.VsetHandle ("h");
    a.VsetInstance (4);
    a.VsetDescription ("one");

    VDSPGrenmoorParameterID b;
    b.VcopyFrom (&a);
    // The copy takes the fields but not the cached key. This must be checked before the next line,
    // whose VgetParameterKey call computes it.
    EXPECT_EQ (b.VgetCachedParameterKey(), VDSPParameterID::keyNotComputed);
    EXPECT_EQ (b.VgetParameterKey(), a.VgetParameterKey());
    EXPECT_EQ (b.VgetInstance(), 4);
    // No module names: never the same parameter, even with the same key.
    EXPECT_FALSE (b.VisSameParameter (&a));
    // Device comparison needs no module name; neither identifier was given a device, so their IDs
    // agree.
    EXPECT_TRUE (b.VisSameDevice (&a));
}

TEST (VGrenmoorControlListTest, EveryValueOfEveryControlBecomesAnIdentifier)
{
    // Sizes are hex texts or plain numbers: "10" gives 16 values and 1 gives one. A size of "0", a
    // missing size and a module without ctrlList give none.
    const juce::String json = R"([
        { "mod_name": "Gain1", "classID": "1a", "ID": "3",
          "ctrlList": [ { "ctrl_name": "gain", "handle": "7", "mask": "ff", "size": "10" },
                        { "ctrl_name": "mute", "size": 1 },
                        { "ctrl_name": "none", "size": "0" },
                        { "ctrl_name": "blank" } ] },
        { "mod_name": "NoControls" },
        { "mod_name": "Gain1", "ctrlList": [ { "ctrl_name": "mute", "size": "1" } ] }
    ])";
    juce::OwnedArray<VDSPGrenmoorParameterID> ids;
    ASSERT_TRUE (VGrenmoorControlList::VcollectParameterIDs (json, 0x0011223344556677ull, ids));
    ASSERT_EQ (ids.size(), 17); // 16 gain values and one mute (the repeated mute keeps its key)
    for (int offset = 0; offset < 16; ++offset)
    {
        const auto path = "/dspcName/0/Gain1/gain/" + juce::String (offset) + "/1";
        EXPECT_EQ (ids[offset]->VgetControlPath(), path);
        EXPECT_EQ (ids[offset]->VgetParameterKey(), VUtility::VgetStringHash64 (path));
        EXPECT_EQ (ids[offset]->VgetDevicePhysicalID(), 0x0011223344556677ull);
        EXPECT_EQ (ids[offset]->VgetDevicePermID(), 0);
    }
    EXPECT_EQ (ids[16]->VgetControlPath(), "/dspcName/0/Gain1/mute/0/1");

    int visits = 0;
    ASSERT_TRUE (VGrenmoorControlList::VderiveParameterIDs (json, 1, [&] (VDSPGrenmoorParameterID&)
                                                            { ++visits; }));
    // The visitor also sees the repeated mute, 16 + 1 + 1 = 18, whereas VcollectParameterIDs above
    // kept 17 because it drops a key it already holds.
    EXPECT_EQ (visits, 18);
}

TEST (VGrenmoorControlListTest, RepliesThatAreNotAListDeriveNothing)
{
    struct Case
    {
        int status;
        const char* body;
        bool ok;
    };
    // The result tells whether the reply could be read, not whether it held controls. Valid JSON
    // of another shape succeeds with no values, while a 404 fails even though its body is a valid
    // empty list.
    const Case cases[] = {
        {200, "{ \"mod_name\": \"x\" }", true},
        {200, "42", true},
        {200, "[ 1, \"two\", null ]", true},
        {200, "", false},
        {200, "not json", false},
        {404, "[]", false},
    };
    for (const auto& c : cases)
    {
        VGrenmoorControlList::Values values;
        EXPECT_EQ (VGrenmoorControlList::VprocessControlListReply (c.status, c.body, 1, values), c.ok) << c.body;
        EXPECT_EQ (values.VgetValueCount(), 0) << c.body;
        VDSPGrenmoorParameterID id;
        EXPECT_FALSE (values.VderiveIdentifier (0, id)) << c.body;
    }
}

TEST (VGrenmoorControlListTest, ControlSizeIsHexAndCapped)
{
    struct Case
    {
        const char* text;
        int count;
    };
    // "0x1F" is 1 * 16 + 15 = 31. Empty or non-hex text counts as 0, and twenty f digits, too many
    // for 64 bits, must end at the cap instead of wrapping round.
    const Case cases[] = {
        {"10", 16},
        {"0x1F", 31},
        {"", 0},
        {"zz", 0},
        {"ffffffffffffffffffff", VGrenmoorControlList::maxValuesPerControl},
    };
    for (const auto& c : cases)
        EXPECT_EQ (VGrenmoorControlList::VparseControlSize (c.text), c.count) << c.text;
}

// Adds nothing to VTempDataFolder; it gives the TEST_F below a fixture with its own suite name.
class VGrenmoorControlListReplyTest : public VTempDataFolder
{
};

TEST_F (VGrenmoorControlListReplyTest, AHugeReplyIsReadWithoutDerivingItsValuesAndStopsAtTheTotalCap)
{
    // Forty controls of size ffff: 2.6 million values from 1.4 KB of JSON.
    const auto reply = VRegressionInputs::Vread ("control_list_json", "control_list_2_6M_values.json");
    ASSERT_GT (reply.getSize(), 0u);

    // Has to exist before the reply is processed, or the message counted below would be missed.
    VLogCapture log (2);
    VGrenmoorControlList::Values values;
    ASSERT_TRUE (VGrenmoorControlList::VprocessControlListReply (200, reply.toString(), 7, values));
    EXPECT_EQ (values.VgetValueCount(), VGrenmoorControlList::maxValuesPerReply);
    EXPECT_EQ (log.count ("the rest are skipped"), 1);

    // Reading keeps the controls, not the values: controls are taken whole and in
    // order until the cap cuts one, and nothing after it is kept.
    const int perControl = 0xffff;
    // Integer division gives the index of the control that the cap cuts, and the remainder the
    // values it keeps. With a cap of 150000, say, that is control 2 with 18930 values, last offset
    // 18929. A cap that is an exact multiple of 65535 would leave no cut control and break these
    // formulas.
    const int lastControl = VGrenmoorControlList::maxValuesPerReply / perControl;
    const int lastOffset = VGrenmoorControlList::maxValuesPerReply % perControl - 1;
    ASSERT_EQ ((int) values.VgetRuns().size(), lastControl + 1);
    EXPECT_EQ (values.VgetRuns().back().count, lastOffset + 1);

    // One value derived on demand is the one a full pass derives at that place.
    struct Case
    {
        int index;
        juce::String path;
    };
    // The indexes sit on the edges of runs: 65534 is the last offset of c0, 65535 the first of c1,
    // and the last case is the final value before the cap.
    const Case cases[] = {
        {0, "/dspcName/0/M/c0/0/1"},
        {perControl - 1, "/dspcName/0/M/c0/" + juce::String (perControl - 1) + "/1"},
        {perControl, "/dspcName/0/M/c1/0/1"},
        {VGrenmoorControlList::maxValuesPerReply - 1, "/dspcName/0/M/c" + juce::String (lastControl) + "/" + juce::String (lastOffset) + "/1"},
    };
    std::map<int, int64_t> keysOfAPass;
    int visits = 0;
    values.VforEachIdentifier ([&] (VDSPGrenmoorParameterID& id)
                               {
        for (const auto& c : cases)
            if (c.index == visits)
                keysOfAPass[visits] = id.VgetParameterKey();
        // Counted after the comparison, so during each call visits is the index of the identifier
        // being handed over.
        ++visits; });
    EXPECT_EQ (visits, VGrenmoorControlList::maxValuesPerReply);
    for (const auto& c : cases)
    {
        VDSPGrenmoorParameterID id;
        ASSERT_TRUE (values.VderiveIdentifier (c.index, id)) << c.index;
        EXPECT_EQ (id.VgetControlPath(), c.path);
        EXPECT_EQ (id.VgetDevicePhysicalID(), 7u);
        EXPECT_EQ (id.VgetParameterKey(), keysOfAPass[c.index]) << c.index;
    }
    VDSPGrenmoorParameterID outside;
    // Valid indexes run from 0 to the value count minus 1, so the count itself and -1 are both
    // refused.
    EXPECT_FALSE (values.VderiveIdentifier (VGrenmoorControlList::maxValuesPerReply, outside));
    EXPECT_FALSE (values.VderiveIdentifier (-1, outside));
}
