#include "model/devices/VDeviceTestSupport.h"

#include "model/definitions/VConnectivityObjectDefinition.h"
#include "model/system/VSystemIO.h"
#include "model/system/VSystemLink.h"

namespace
{
// Keeps the recorded order, so a test can compare one kind of command exactly while ignoring the
// others that the same run sent.
juce::StringArray withPrefix (const juce::StringArray& commands, const juce::String& prefix)
{
    juce::StringArray result;
    for (const auto& c : commands)
        if (c.startsWith (prefix))
            result.add (c);
    return result;
}
} // namespace

/**
    A Dante unit in a document: two Audio outputs on its master card before four
    network-audio outputs of its Dante card (four network-audio inputs likewise),
    bound to a Dante-capable physical device with 8 transmit and 8 receive channels.
*/
class VDanteChannelSyncTest : public VDeviceTest
{
protected:
    void SetUp() override
    {
        VDeviceTest::SetUp();
        // The counts of 8 exceed the four network-audio points on either side, so the tests also
        // see what happens to channels that no point stands for.
        unit.danteProxy = true;
        unit.danteOutputs = 8;
        unit.danteInputs = 8;
        // The device is attached by ID alone, so the unit goes into the lookup before the attach
        // call below.
        lookup.Vadd (unit);
        device = VmakeDevice (VTestDevices::danteDevice, &document);
        ASSERT_NE (device, nullptr);
        device->VsetName ("Desk");
        // The network-audio points belong to the option card, so the card is set before a test
        // looks for them.
        ASSERT_TRUE (device->VsetDanteOptionCard (600142));
        ASSERT_TRUE (device->VattachPhysicalDevice (unit.deviceID));
    }

    /** The network-audio points with their list positions. */
    static juce::Array<int> positions (VMarwenBaseDevice& d, bool inputs)
    {
        // The place of an entry in the result is the Dante channel, and its value is the index in
        // the device's point list. Two audio outputs followed by four network-audio outputs would
        // give 2, 3, 4, 5, so channel 0 is list position 2.
        juce::Array<int> result;
        const int count = inputs ? d.VgetInputListSize() : d.VgetOutputListSize();
        for (int i = 0; i < count; ++i)
            if (dynamic_cast<VSystemNetworkAudioIO*> (inputs ? d.VgetInputPoint (i) : d.VgetOutputPoint (i)) != nullptr)
                result.add (i);
        return result;
    }

    // Takes a zero-based channel number, not a list position. A channel beyond the points makes
    // the array answer 0, and as output 0 is not a network-audio point, the cast then gives
    // nullptr.
    VSystemNetworkAudioIO* output (VMarwenBaseDevice& d, int k)
    {
        return dynamic_cast<VSystemNetworkAudioIO*> (d.VgetOutputPoint (positions (d, false)[k]));
    }

    VSystemNetworkAudioIO* input (VMarwenBaseDevice& d, int k)
    {
        return dynamic_cast<VSystemNetworkAudioIO*> (d.VgetInputPoint (positions (d, true)[k]));
    }

    // Runs the design generation and hands back its result. It also checks on every call that the
    // Dante work adds nothing to the message and puts no unit on the loading list, whether or not
    // Dante is skipped.
    bool generate (bool skipDante)
    {
        juce::Array<VPhysicalDeviceFace*> loading;
        juce::String message { "untouched" };
        const bool result = device->VgenerateDeviceDesignFiles (loading, false, skipDante, message);
        EXPECT_EQ (message, "untouched");
        EXPECT_TRUE (loading.isEmpty());
        return result;
    }

    VTestDocument document;
    VTestPhysicalDevice unit { 0xD001 };
    V3rdPartyDevice* device = nullptr;
};

TEST_F (VDanteChannelSyncTest, NetworkAudioPointsStandForTheDanteChannelsInListOrder)
{
    // Non-network-audio points come first and do not count.
    ASSERT_EQ (positions (*device, false).size(), 4);
    ASSERT_EQ (positions (*device, true).size(), 4);
    // A position above 0 proves that channel number and list position differ, which the other
    // tests rely on when they convert between them.
    EXPECT_GT (positions (*device, false)[0], 0);
    EXPECT_EQ (device->VgetOutputPoint (0)->VgetPointType(), 4);
}

TEST_F (VDanteChannelSyncTest, TransmitLabelsFollowThePointsAndSurplusChannelsAreCleared)
{
    output (*device, 2)->VsetLabel ("Lectern");
    // Channel 1 already carries its point's text: nothing is sent for it.
    unit.transmitNames.set (1, output (*device, 1)->VgetDisplayLabel());

    ASSERT_TRUE (generate (false));
    // Of eight channels, 0, 2 and 3 get their point's text, 1 is skipped because its name already
    // matches, and 4 to 7 have no point and get an empty label, hence the trailing space in the
    // text.
    EXPECT_EQ (withPrefix (unit.commands, "label"),
               juce::StringArray ("label 0 " + output (*device, 0)->VgetDisplayLabel(), "label 2 Lectern",
                                  "label 3 " + output (*device, 3)->VgetDisplayLabel(), "label 4 ", "label 5 ", "label 6 ",
                                  "label 7 "));
}

TEST_F (VDanteChannelSyncTest, ReceiveChannelsSubscribeToTheCabledTransmitterChannelFirst)
{
    // This second unit plays the transmitter. Its Dante name differs from the name of the device
    // bound to it, so the test can tell which of the two a subscription uses.
    VTestPhysicalDevice stageUnit (0xD002);
    stageUnit.dantePhysical = true;
    stageUnit.danteName = "Stage";
    lookup.Vadd (stageUnit);
    auto* stage = VmakeDevice (VTestDevices::danteDevice, &document);
    ASSERT_TRUE (stage->VsetDanteOptionCard (600142));
    stage->VsetName ("Stage box");
    ASSERT_TRUE (stage->VattachPhysicalDevice (stageUnit.deviceID));
    output (*stage, 2)->VsetLabel ("Out 3");

    input (*device, 1)->VsetLabel ("From stage");
    // Cables are made with object IDs and list positions, so both channel numbers are converted
    // first: transmitter channel 2 goes to receive channel 1.
    auto* cable = output (*stage, 2)->VcreateNewOutputLink (stage->VgetObjectID(), positions (*stage, false)[2],
                                                            device->VgetObjectID(), positions (*device, true)[1]);
    ASSERT_NE (cable, nullptr);
    ASSERT_NE (dynamic_cast<VSystemNetworkAudioLink*> (cable), nullptr);
    // Receive channel 0 already bears its point's text, so only its "clear" is expected below,
    // with no "rxname" before it.
    unit.receiveNames.set (0, input (*device, 0)->VgetDisplayLabel());

    ASSERT_TRUE (generate (false));
    // The transmit labels are sent first and end with the empty label of channel 7. Cutting the
    // joined text after it, separator included, leaves just the receive commands.
    const auto receive = unit.commands.joinIntoString ("|").fromFirstOccurrenceOf ("label 7 |", false, false);
    // For a channel with a point, a needed rename comes before the subscription: cabled channel 1
    // connects to "Out 3@Stage", while uncabled 2 and 3 are renamed and then cleared. Channels 4
    // to 7 have no point, so they are cleared without a rename.
    EXPECT_EQ (receive, juce::StringArray ("clear 0", "rxname 1 From stage", "connect 1 Out 3@Stage",
                                           "rxname 2 " + input (*device, 2)->VgetDisplayLabel(), "clear 2",
                                           "rxname 3 " + input (*device, 3)->VgetDisplayLabel(), "clear 3",
                                           "clear 4", "clear 5", "clear 6", "clear 7")
                            .joinIntoString ("|"));

    // The point answers the transmitter's Dante name and the source point's label.
    juce::String deviceName, channelName;
    input (*device, 1)->VgetConnectedDanteSource (deviceName, channelName);
    EXPECT_EQ (deviceName, "Stage");
    EXPECT_EQ (channelName, "Out 3");
    input (*device, 2)->VgetConnectedDanteSource (deviceName, channelName);
    EXPECT_EQ (deviceName, "");
    EXPECT_EQ (channelName, "");
}

TEST_F (VDanteChannelSyncTest, SkippingDanteOrLackingItSendsNothing)
{
    // Without this change an empty command list could merely mean that there was nothing new to
    // send.
    output (*device, 0)->VsetLabel ("Changed");
    ASSERT_TRUE (generate (true));
    EXPECT_TRUE (unit.commands.isEmpty());

    VTestPhysicalDevice plain (0xD003);
    lookup.Vadd (plain);
    ASSERT_TRUE (device->VattachPhysicalDevice (plain.deviceID));
    plain.danteOutputs = 8; // reported, but no Dante proxy
    ASSERT_TRUE (generate (false));
    int32_t attention = -1;
    juce::String message;
    // Muting a unit without a Dante proxy counts as success and leaves the unit untouched.
    EXPECT_TRUE (device->VmuteDanteTransmitChannels (attention, message));
    EXPECT_TRUE (plain.commands.isEmpty());
}

TEST_F (VDanteChannelSyncTest, TransmitChannelsAreMutedAndUnmutedAsAGroup)
{
    int32_t attention = -1;
    juce::String message { "untouched" };
    EXPECT_TRUE (device->VmuteDanteTransmitChannels (attention, message));
    EXPECT_TRUE (device->VunmuteDanteTransmitChannels (attention, message));
    // Only the four channels that have points are switched, although the unit reports eight.
    EXPECT_EQ (unit.commands, juce::StringArray ({ "mute 0 on", "mute 1 on", "mute 2 on", "mute 3 on",
                                                   "mute 0 off", "mute 1 off", "mute 2 off", "mute 3 off" }));
    EXPECT_EQ (attention, -1);
    EXPECT_EQ (message, "untouched");
}

TEST_F (VDanteChannelSyncTest, ReadBackTakesTheChannelLabelOrItsName)
{
    unit.danteInputs = 3;
    unit.danteOutputs = 3;
    // Names are supplied for four channels while the unit reports three, so "Tx 3" and "Rx 3" are
    // there to be read but must not reach the last points.
    for (int k = 0; k < 4; ++k)
    {
        unit.transmitNames.set (k, "Tx " + juce::String (k));
        unit.receiveNames.set (k, "Rx " + juce::String (k));
    }
    // Channel 1 now has both a label and the name "Tx 1", and the label must win.
    unit.transmitLabels.set (1, "Lectern");
    const auto lastOutput = output (*device, 3)->VgetDisplayLabel();
    const auto lastInput = input (*device, 3)->VgetDisplayLabel();

    int32_t receiveCount = -1, transmitCount = -1;
    device->VupdateDanteIONamesFromPhysicalDevice (receiveCount, transmitCount);
    EXPECT_EQ (receiveCount, 3);
    EXPECT_EQ (transmitCount, 3);
    EXPECT_EQ (output (*device, 0)->VgetDisplayLabel(), "Tx 0");
    EXPECT_EQ (output (*device, 1)->VgetDisplayLabel(), "Lectern");
    EXPECT_EQ (output (*device, 2)->VgetDisplayLabel(), "Tx 2");
    EXPECT_EQ (output (*device, 3)->VgetDisplayLabel(), lastOutput); // beyond the reported count
    EXPECT_EQ (input (*device, 2)->VgetDisplayLabel(), "Rx 2");
    EXPECT_EQ (input (*device, 3)->VgetDisplayLabel(), lastInput);
}

TEST_F (VDanteChannelSyncTest, ReadBackFromADeviceWithoutDanteWarnsAndLeavesTheCounts)
{
    VTestPhysicalDevice plain (0xD004);
    lookup.Vadd (plain);
    ASSERT_TRUE (device->VattachPhysicalDevice (plain.deviceID));
    // The value -1 cannot be a real count, so finding it afterwards shows that the call wrote
    // neither number.
    int32_t receiveCount = -1, transmitCount = -1;
    device->VupdateDanteIONamesFromPhysicalDevice (receiveCount, transmitCount);
    EXPECT_EQ (receiveCount, -1);
    EXPECT_EQ (transmitCount, -1);
    EXPECT_TRUE (log->contains ("VMarwenBaseDevice::VupdateDanteIONamesFromPhysicalDevice: NON Dante device called. Ignored"));
}

TEST_F (VDanteChannelSyncTest, LabelsByPositionTakeTheLabelOrElseTheName)
{
    juce::StringArray names, labels;
    for (int i = 0; i < 8; ++i)
    {
        names.add ("N" + juce::String (i));
        labels.add (i == 1 ? "L1" : "");
    }
    // These entries go by position in the whole point list, not by Dante channel, so entry 0 lands
    // on an output that is not network audio. An empty label falls back to the name at the same
    // index.
    device->VapplyOutputPointLabels (names, labels);
    EXPECT_EQ (device->VgetOutputPoint (0)->VgetDisplayLabel(), "N0");
    EXPECT_EQ (device->VgetOutputPoint (1)->VgetDisplayLabel(), "L1");
    device->VapplyInputPointLabels (names);
    EXPECT_EQ (device->VgetInputPoint (1)->VgetDisplayLabel(), "N1");
}

TEST_F (VDanteChannelSyncTest, NetworkLogicCablesAnswerTheSourceDeviceAndAuxValue)
{
    // A network-logic card on a control-mapped unit as the source device.
    auto* source = VmakeDevice (VTestDevices::controlDevice, &document);
    ASSERT_NE (source, nullptr);
    // The ID needs 40 bits, so an answer cut to 32 bits on its way through the cable would fail
    // the comparison.
    VTestPhysicalDevice sourceUnit (0xABCDEF0123ull);
    lookup.Vadd (sourceUnit);
    ASSERT_TRUE (source->VattachPhysicalDevice (sourceUnit.deviceID));

    auto* sink = VmakeDevice (VTestDevices::controlDevice, &document);
    // Gives the list position of the first network-logic point on the chosen side, or -1 when the
    // device has none.
    auto find = [] (VMarwenBaseDevice& d, bool inputs) -> int
    {
        const int count = inputs ? d.VgetInputListSize() : d.VgetOutputListSize();
        for (int i = 0; i < count; ++i)
            if (dynamic_cast<VSystemNetworkLogicIO*> (inputs ? d.VgetInputPoint (i) : d.VgetOutputPoint (i)) != nullptr)
                return i;
        return -1;
    };
    const int from = find (*source, false), to = find (*sink, true);
    ASSERT_GE (from, 0);
    ASSERT_GE (to, 0);
    source->VgetOutputPoint (from)->VsetAuxValue (42);
    ASSERT_NE (source->VgetOutputPoint (from)->VcreateNewOutputLink (source->VgetObjectID(), from, sink->VgetObjectID(), to),
               nullptr);

    auto* point = dynamic_cast<VSystemNetworkLogicIO*> (sink->VgetInputPoint (to));
    uint64_t id = 1;
    int32_t aux = 1;
    point->VgetConnectedSourceDevice (id, aux);
    EXPECT_EQ (id, 0xABCDEF0123ull);
    EXPECT_EQ (aux, 42);

    // Uncabled: 0 and 0.
    auto* other = dynamic_cast<VSystemNetworkLogicIO*> (sink->VgetInputPoint (to + 1));
    ASSERT_NE (other, nullptr);
    // Both variables still hold the previous answer, so the zeros must be written by this call.
    other->VgetConnectedSourceDevice (id, aux);
    EXPECT_EQ (id, 0u);
    EXPECT_EQ (aux, 0);

    // Cabled from a system component, which is not a device: 0 and 0, two empty texts.
    auto definition = juce::parseXML (R"(<DEFINITION ID="70000" NAME="Patch"><IO G_0_T_3_OUT="1" G_0_T_2_OUT="1"/></DEFINITION>)");
    auto systemDefinition = std::make_unique<VConnectivityObjectDefinition>();
    ASSERT_EQ (systemDefinition->VloadXML (definition.get()), 70000);
    // The library takes ownership of the definition and must hold it before an object of ID 70000
    // can be created from it.
    manager().VgetLibrary (VDefinitionLibraryManager::systemComponentLibrary).vaddDefinition (std::move (systemDefinition));
    auto* patch = dynamic_cast<VConnectivityComponent*> (VBaseObject::VcreateObject (70000, &document, nullptr));
    ASSERT_NE (patch, nullptr);
    ASSERT_TRUE (patch->VreConstructIOPointsFromDefinition());
    document.VaddChild (patch);
    for (int i = 0; i < patch->VgetOutputListSize(); ++i)
    {
        auto* out = patch->VgetOutputPoint (i);
        // The patch has one output of each type: type 3 goes to the still uncabled network-logic
        // input, the other to the device's first network-audio input.
        const int target = out->VgetPointType() == 3 ? to + 1 : positions (*device, true)[0];
        auto* destination = out->VgetPointType() == 3 ? (VMarwenBaseDevice*) sink : device;
        ASSERT_NE (out->VcreateNewOutputLink (patch->VgetObjectID(), i, destination->VgetObjectID(), target), nullptr);
    }
    aux = 1;
    other->VgetConnectedSourceDevice (id, aux);
    EXPECT_EQ (id, 0u);
    EXPECT_EQ (aux, 0);
    // The cable does exist, so the zeros above come from the kind of source and not from a missing
    // link. The same check follows for the audio input.
    ASSERT_NE (other->VgetInputLink(), nullptr);

    juce::String deviceName { "x" }, channelName { "x" };
    input (*device, 0)->VgetConnectedDanteSource (deviceName, channelName);
    ASSERT_NE (input (*device, 0)->VgetInputLink(), nullptr);
    EXPECT_EQ (deviceName, "");
    EXPECT_EQ (channelName, "");
}
