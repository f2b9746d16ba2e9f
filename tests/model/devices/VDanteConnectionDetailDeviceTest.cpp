/*
 * Checks that the detail device turns Dante status calls into coded events for its connection
 * listeners, and a refresh into a call to its detail listeners. The recording listeners of a test
 * write to one shared journal, so a single array comparison covers the text, the number and the
 * order of the calls. The device is given plain pointers to listeners that are declared after it
 * and so destroyed before it; the tests therefore take them off again before they end.
 */
#include "model/devices/VDanteDeviceSupport.h"

#include "model/devices/dante/VDanteConnectionDetailDevice.h"

#include <functional>

namespace
{
/** Records every event as "in <code> <channel>" or "out <code> <channel>", and can
    remove itself (or another listener) from the device during a call. */
struct VRecordingConnectionListener : VDanteConnectionListener,
                                      VDanteDetailListener
{
    explicit VRecordingConnectionListener (juce::StringArray& journal, const juce::String& name)
        : calls (journal), listenerName (name) {}

    void VdanteConnectionInputModifiedHandler (int32_t code, VBaseDevice* device, int32_t channel) override
    {
        record ("in", code, device, channel);
    }
    void VdanteConnectionOutputModifiedHandler (int32_t code, VBaseDevice* device, int32_t channel) override
    {
        record ("out", code, device, channel);
    }
    void VdanteDetailModifiedHandler() override
    {
        // A detail event carries neither code nor device, so `lastDevice` keeps its earlier value.
        calls.add (listenerName + " details");
        if (onCall)
            onCall();
    }

    void record (const char* side, int32_t code, VBaseDevice* device, int32_t channel)
    {
        lastDevice = device;
        // The entry is written before `onCall` runs, so a listener that removes itself there still
        // shows up in the journal.
        calls.add (listenerName + " " + side + " " + juce::String (code) + " " + juce::String (channel));
        if (onCall)
            onCall();
    }

    // A reference, so the journal must outlive the listener; sharing it between listeners is what
    // makes their order visible.
    juce::StringArray& calls;
    juce::String listenerName;
    VBaseDevice* lastDevice = nullptr;
    // Tested before each call, because calling an empty `std::function` throws.
    std::function<void()> onCall;
};
} // namespace

TEST_F (VDanteDeviceTest, DetailDeviceRelaysEveryChannelEventWithItsCode)
{
    auto device = VmakeDanteDevice<VDanteConnectionDetailDevice> (VDanteConnectionDetailDevice::objectTypeID);
    ASSERT_NE (device, nullptr);
    EXPECT_FALSE (device->VisEditable());
    EXPECT_EQ (device->VgetNetworkViewGUIObjectID(), 410007);
    juce::StringArray calls;
    VRecordingConnectionListener listener (calls, "L");
    device->VaddDanteConnectionListener (&listener);
    // Neither the repeated listener nor the null one may count. A second entry for the same
    // listener would double each line expected below.
    device->VaddDanteConnectionListener (&listener);
    device->VaddDanteConnectionListener (nullptr);
    EXPECT_EQ (device->VgetDanteConnectionListenerCount(), 1);

    // The receive-name slot ("A"/"I") gives 0/4, the subscription slot ("D"/"K") 3/6.
    using Call = std::function<void (VPhysicalDanteDeviceStatusListener&, int32_t flag)>;
    const struct
    {
        Call call;
        // Expected journal text without the listener's name: a mute change on channel 5 gives "in
        // 1 5" with flag 0 and "in 5 5" with flag 1. The sample rate calls take no flag, so both
        // of their columns are equal.
        const char* noFlag;
        const char* flag;
    } cases[] = {
        { [] (auto& l, int32_t f) { l.VdanteReceiveChannelConnectionChanged (f, 5, "x"); }, "in 0 5", "in 4 5" },
        { [] (auto& l, int32_t f) { l.VdanteReceiveChannelMuteChanged (f, 5, true); }, "in 1 5", "in 5 5" },
        { [] (auto& l, int32_t) { l.VdanteReceiveChannelSampleRateChanged (5, 48000); }, "in 2 5", "in 2 5" },
        { [] (auto& l, int32_t f) { l.VdanteReceiveChannelSubscriptionChanged (f, 5, "Ch1@A"); }, "in 3 5", "in 6 5" },
        { [] (auto& l, int32_t f) { l.VdanteTransmitChannelNameChanged (f, 9, "x"); }, "out 7 9", "out 12 9" },
        { [] (auto& l, int32_t f) { l.VdanteTransmitChannelLabelChanged (f, 9, "x"); }, "out 8 9", "out 13 9" },
        { [] (auto& l, int32_t f) { l.VdanteTransmitChannelMuteChanged (f, 9, true); }, "out 9 9", "out 14 9" },
        { [] (auto& l, int32_t) { l.VdanteTransmitChannelSampleRateChanged (9, 96000); }, "out 10 9", "out 10 9" },
        { [] (auto& l, int32_t f) { l.VdanteTransmitChannelEnableChanged (f, 9, true); }, "out 11 9", "out 15 9" },
    };
    for (const auto& c : cases)
    {
        for (int32_t flag : { 0, 1 })
        {
            calls.clear();
            c.call (*device, flag);
            // Comparing the whole array also proves that one call makes exactly one event.
            EXPECT_EQ (calls, juce::StringArray ("L " + juce::String (flag != 0 ? c.flag : c.noFlag)));
        }
    }
    EXPECT_EQ (listener.lastDevice, static_cast<VBaseDevice*> (device.get()));

    // The other operations tell nobody; the Dante name becomes the component's.
    calls.clear();
    device->VdanteDeviceInfoChanged ("Stage Left", "Vendor", "Model");
    device->VdanteOnlineChanged (nullptr, true);
    device->VdanteInterfaceSpeedChanged (0, false, 1000);
    EXPECT_TRUE (calls.isEmpty());
    EXPECT_EQ (device->VgetName(), "Stage Left");

    // Removing a listener that is not there changes nothing.
    VRecordingConnectionListener stranger (calls, "S");
    device->VremoveDanteConnectionListener (&stranger);
    // Flag 1 turns code 7 into 12, here for channel 2. The registered listener must still hear it,
    // and the stranger must add no line.
    device->VdanteTransmitChannelNameChanged (1, 2, "x");
    EXPECT_EQ (calls, juce::StringArray ("L out 12 2"));
    device->VremoveDanteConnectionListener (&listener);
}

TEST_F (VDanteDeviceTest, DetailListenersAreToldNewestFirstAndMayLeaveDuringTheCall)
{
    auto device = VmakeDanteDevice<VDanteConnectionDetailDevice> (VDanteConnectionDetailDevice::objectTypeID);
    ASSERT_NE (device, nullptr);
    juce::StringArray calls;
    // Registered in the order A, B, C, so newest first means C, B, A.
    VRecordingConnectionListener first (calls, "A"), second (calls, "B"), third (calls, "C");
    for (auto* l : { &first, &second, &third })
    {
        device->VaddDanteConnectionListener (l);
        device->VaddDanteDetailListener (l);
    }

    // The newest removes itself and the oldest: the middle one is still told, once.
    third.onCall = [&]
    {
        // Runs while the device is telling C: its list shrinks from A, B, C to just B, and A
        // leaves before its turn has come.
        device->VremoveDanteConnectionListener (&third);
        device->VremoveDanteConnectionListener (&first);
        // The detail list is cut down to B as well, which the order expected after the refresh
        // builds on.
        device->VremoveDanteDetailListener (&third);
        device->VremoveDanteDetailListener (&first);
    };
    device->VdanteReceiveChannelSubscriptionChanged (0, 1, "Ch1@A");
    EXPECT_EQ (calls, juce::StringArray ({ "C in 3 1", "B in 3 1" }));

    calls.clear();
    // Without this the refresh would run the removals again.
    third.onCall = nullptr;
    // Adding again makes a listener the newest: the list is now B, C, A, told as A, C, B.
    device->VaddDanteDetailListener (&third);
    device->VaddDanteDetailListener (&first);
    device->VdanteDeviceRefresh();
    EXPECT_EQ (calls, juce::StringArray ({ "A details", "C details", "B details" }));
    // C and A came back as detail listeners, not as connection listeners, so B is the one left
    // here.
    EXPECT_EQ (device->VgetDanteConnectionListenerCount(), 1);

    // A clone copies the Dante name, not the listeners.
    device->VsetDanteDeviceName ("Stage Box");
    auto copy = VmakeDanteDevice<VDanteConnectionDetailDevice> (VDanteConnectionDetailDevice::objectTypeID);
    device->VobjectClone (copy.get(), false);
    EXPECT_EQ (copy->VgetStoredDanteDeviceName(), "Stage Box");
    EXPECT_EQ (copy->VgetDanteConnectionListenerCount(), 0);
    // Some of these have already left one list; removing them again is harmless, and no pointer to
    // a local listener stays behind.
    for (auto* l : { &first, &second, &third })
    {
        device->VremoveDanteConnectionListener (l);
        device->VremoveDanteDetailListener (l);
    }
}
