// The configuration entries of the Dante base object against a routing device
// simulated on loopback; no processing thread runs, so each entry's work runs at once.
#include "VDanteRoutingRig.h"

#include "devices/dante/VDanteConfigurationFace.h"
#include "support/VLogCapture.h"

#include <functional>

// Drives the base object's configuration entries and checks two outcomes: the requests that reach
// the simulated peer and the lines written to the log. Most of the set-up comes from the rig,
// whose device list already holds StageB. A test that needs a working routing connection calls
// bringUp first, then an entry, then answered or the peer's Vserve, and only then reads the
// recorded requests. The log capture is created before the entries run, so that their lines land
// in it.
class VDanteConfigurationEntriesTest : public VDanteRoutingRig
{
protected:
    VDanteBase& base() { return VDanteBase::VgetInstance(); }

    /** The text of the last request of that opcode, or empty. */
    std::string lastOf (uint16_t opcode) const
    {
        // Returning an empty string when nothing was recorded keeps back() off an empty container.
        // A search for a non-empty text then finds npos, so a missing request fails the
        // expectation instead of crashing the test.
        const auto requests = requestsOf (opcode);
        return requests.empty() ? std::string() : requests.back().bytes;
    }
};

// Each row runs twice, once on the base object and once on a default-constructed face, and both
// must log the same single line. The text of that line is therefore fixed in two places: changing
// it in one only makes this test fail.
TEST_F (VDanteConfigurationEntriesTest, AnUnknownDeviceWritesOnlyItsNotFoundLineAsTheProxiesDoWithoutALayer)
{
    VLogCapture log;
    using Face = VDanteConfigurationFace;
    struct Case
    {
        // The call on the base object, which looks the device up by name and fails.
        std::function<void (VDanteBase&)> entry;
        // The same call with the same arguments on the face, so that both runs can be compared
        // with one expected line.
        std::function<void (Face&)> standIn;
        // The complete error line, compared as a whole and not as a fragment.
        const char* line;
    };
    // The lambdas hold this name by reference, so it has to be declared before the table and
    // outlive it.
    const juce::String n ("Nobody");
    // The wording differs between rows, so each is spelled out: some name only the device, while
    // the receive channel clear and connect rows also end in the channel number, 3 here. Setting
    // an empty receive name expects the prefix of VconfigClearDeviceReceiveChannel, not that of
    // the entry called.
    const Case cases[] = {
        { [&] (VDanteBase& b) { b.VconfigSetDeviceName (n, "New"); }, [&] (Face& f) { f.VconfigSetDeviceName (n, "New"); },
          "VDanteBase::VconfigSetDeviceName: Cannot obtain dante device:Nobody" },
        { [&] (VDanteBase& b) { b.VconfigSetDeviceTransmitChannelEnable (n, 1, true); },
          [&] (Face& f) { f.VconfigSetDeviceTransmitChannelEnable (n, 1, true); },
          "VDanteBase::VconfigSetDeviceTransmitChannelEnable: Cannot obtain dante device:Nobody" },
        { [&] (VDanteBase& b) { b.VconfigSetDeviceTransmitChannelMute (n, 1, true); },
          [&] (Face& f) { f.VconfigSetDeviceTransmitChannelMute (n, 1, true); },
          "VDanteBase::VconfigSetDeviceTransmitChannelMute: Cannot obtain dante device:Nobody" },
        { [&] (VDanteBase& b) { b.VconfigSetDeviceReceiveChannelMute (n, 1, true); },
          [&] (Face& f) { f.VconfigSetDeviceReceiveChannelMute (n, 1, true); },
          "VDanteBase::VconfigSetDeviceReceiveChannelMute: Cannot obtain dante device:Nobody" },
        { [&] (VDanteBase& b) { b.VconfigSetDeviceTransmitChannelLabel (n, 1, "Vox", ""); },
          [&] (Face& f) { f.VconfigSetDeviceTransmitChannelLabel (n, 1, "Vox", ""); },
          "VDanteBase::VconfigSetDeviceTransmitChannelLabel: Cannot obtain dante device:Nobody" },
        { [&] (VDanteBase& b) { b.VconfigSetDeviceReceiveChannelName (n, 1, ""); },
          [&] (Face& f) { f.VconfigSetDeviceReceiveChannelName (n, 1, ""); },
          "VDanteBase::VconfigClearDeviceReceiveChannel: Cannot obtain dante device:Nobody" },
        { [&] (VDanteBase& b) { b.VconfigClearDeviceReceiveChannel (n, 3); },
          [&] (Face& f) { f.VconfigClearDeviceReceiveChannel (n, 3); },
          "VDanteBase::VconfigClearDeviceReceiveChannel: Cannot obtain destination device :Nobody Or Channel Number:3" },
        { [&] (VDanteBase& b) { b.VconfigConnectDeviceReceiveChannel (n, 3, "StageA", "Ch1"); },
          [&] (Face& f) { f.VconfigConnectDeviceReceiveChannel (n, 3, "StageA", "Ch1"); },
          "VDanteBase::VconfigConnectDeviceReceiveChannel: Cannot obtain destination device :Nobody Or Channel Number:3" },
        { [&] (VDanteBase& b) { b.VconfigDeviceUnicastPerformance (n, 1000, 0, 16, 0); },
          [&] (Face& f) { f.VconfigDeviceUnicastPerformance (n, 1000, 0, 16, 0); },
          "VDanteBase::VconfigDeviceUnicastPerformance: Cannot obtain destination device :Nobody" },
        { [&] (VDanteBase& b) { b.VconfigDeviceInterfaceStatic (n, 0, 1, 2, 3, 4); },
          [&] (Face& f) { f.VconfigDeviceInterfaceStatic (n, 0, 1, 2, 3, 4); },
          "VDanteBase::VconfigDeviceInterfaceStatic: Cannot obtain destination device :Nobody" },
        { [&] (VDanteBase& b) { b.VconfigDeviceInterfaceDynamic (n, 0); }, [&] (Face& f) { f.VconfigDeviceInterfaceDynamic (n, 0); },
          "VDanteBase::VconfigDeviceInterfaceDynamic: Cannot obtain destination device :Nobody" },
        { [&] (VDanteBase& b) { b.VconfigEncodingFormat (n, 24); }, [&] (Face& f) { f.VconfigEncodingFormat (n, 24); },
          "VDanteBase::VconfigEncodingFormat: Cannot obtain destination device :Nobody" },
        { [&] (VDanteBase& b) { b.VconfigSamplingRate (n, 48000); }, [&] (Face& f) { f.VconfigSamplingRate (n, 48000); },
          "VDanteBase::VconfigSamplingRate: Cannot obtain destination device :Nobody" },
        { [&] (VDanteBase& b) { b.VconfigClockingSlaveOnly (n, true); }, [&] (Face& f) { f.VconfigClockingSlaveOnly (n, true); },
          "VDanteBase::VconfigClockingSlaveOnly: Cannot obtain destination device :Nobody" },
        { [&] (VDanteBase& b) { b.VconfigClockingPerferredMaster (n, true); },
          [&] (Face& f) { f.VconfigClockingPerferredMaster (n, true); },
          "VDanteBase::VconfigClockingPerferredMaster: Cannot obtain destination device :Nobody" },
        { [&] (VDanteBase& b) { b.VsendDeviceIfstatClearError (n); }, [&] (Face& f) { f.VsendDeviceIfstatClearError (n); },
          "VDanteBase::VsendDeviceIfstatClearError: Cannot obtain destination device :Nobody" },
        { [&] (VDanteBase& b) { b.VsendDeviceIfstatQuery (n); }, [&] (Face& f) { f.VsendDeviceIfstatQuery (n); },
          "VDanteBase::VsendDeviceIfstatQuery: Cannot obtain destination device :Nobody" },
        { [&] (VDanteBase& b) { b.VsendDeviceIdentify (n); }, [&] (Face& f) { f.VsendDeviceIdentify (n); },
          "VDanteBase::VsendDeviceIdentify: Cannot obtain destination device :Nobody" },
        { [&] (VDanteBase& b) { b.VsendDeviceSoftReset (n); }, [&] (Face& f) { f.VsendDeviceSoftReset (n); },
          "VDanteBase::VsendDeviceSoftReset: Cannot obtain destination device :Nobody" },
    };

    Face withoutLayer;
    for (const auto& c : cases)
    {
        // Cleared before each of the two calls, because the comparison is with a one-element
        // array: a line left from the previous call would make it fail.
        log.clear();
        c.entry (base());
        EXPECT_EQ (log.errors(), juce::StringArray (c.line));
        log.clear();
        c.standIn (withoutLayer);
        EXPECT_EQ (log.errors(), juce::StringArray (c.line)) << "the proxies' line while no layer is there";
    }
    // The peer gets a turn to take in anything that was sent; without it an empty request list
    // would prove nothing.
    peer.Vserve (20);
    EXPECT_TRUE (peer.VgetRequests().empty());
    EXPECT_NE (VDanteProcessDeviceList::VgetInstance().VgetProcessDevice ("StageB"), nullptr) << "the known device stays";
}

// Default labels are the zero-based channel plus one, in two digits: channel 0 gives 01 and
// channel 59 gives 60. The explicit lengths of 3 and 4 include the terminating zero in the search,
// so 01 cannot match the start of a longer label such as 010.
TEST_F (VDanteConfigurationEntriesTest, AnEmptyReceiveNameIsSentAsTheDefaultLabelAndPast127NothingIsSent)
{
    VLogCapture log;
    bringUp (2, 64);
    base().VconfigSetDeviceReceiveChannelName ("StageB", 0, "");
    ASSERT_TRUE (answered());
    EXPECT_NE (lastOf (0x3001).find (std::string ("01", 3)), std::string::npos);
    base().VconfigSetDeviceReceiveChannelName ("StageB", 59, "");
    ASSERT_TRUE (answered());
    EXPECT_NE (lastOf (0x3001).find (std::string ("60", 3)), std::string::npos);
    // A name that is not empty goes out as given, with no default label in its place.
    base().VconfigSetDeviceReceiveChannelName ("StageB", 5, "Mic");
    ASSERT_TRUE (answered());
    EXPECT_NE (lastOf (0x3001).find (std::string ("Mic", 4)), std::string::npos);
    EXPECT_EQ (requestsOf (0x3001).size(), 3u);

    // Channel 128 has no default label: refused before the table would be read past its end.
    base().VconfigSetDeviceReceiveChannelName ("StageB", 128, "");
    // Nothing new is sent here, yet this still has to hold; the unchanged count of 3 below then
    // shows that the refusal produced no request.
    ASSERT_TRUE (answered());
    EXPECT_EQ (requestsOf (0x3001).size(), 3u);
    EXPECT_TRUE (log.contains ("VDanteBase::VconfigSetDeviceReceiveChannelName: No default name for channel 128. Abort!"));
    EXPECT_FALSE (log.contains ("over device max rx channels")) << "refused before the routing request";
}

TEST_F (VDanteConfigurationEntriesTest, RenamingADeviceForgetsItAtOnce)
{
    VLogCapture log;
    bringUp (2, 2);
    base().VconfigSetDeviceName ("StageB", "StageC");
    EXPECT_EQ (VDanteProcessDeviceList::VgetInstance().VgetProcessDevice ("StageB"), nullptr);
    // The list no longer holds the device, so the rig's pointer to it is dropped as well and
    // nothing can reach the device through it.
    device = nullptr;
    EXPECT_TRUE (log.contains ("VDanteBase::VconfigSetDeviceName: Device Renamed to :StageC"));

    // The rename went out before the routing connection closed.
    peer.Vserve (50);
    // Searches the bytes of every recorded request for the new name, whatever the opcode, so the
    // test does not depend on which request carries the rename or on its position.
    bool renamed = false;
    for (const auto& request : peer.VgetRequests())
        renamed = renamed || request.bytes.find ("StageC") != std::string::npos;
    EXPECT_TRUE (renamed);

    // A rename of a device that cannot take it is logged, and the device is forgotten all the same.
    log.clear();
    // Fresh is only created in the list and never brought up, which is what makes its rename fail.
    // The log was cleared just before, so the error found below belongs to this rename.
    VDanteProcessDeviceList::VgetInstance().VcreateProcessDevice ("Fresh");
    base().VconfigSetDeviceName ("Fresh", "Other");
    EXPECT_TRUE (log.contains ("VDanteRouteProcessor->VsetDanteDeviceName: Error:"));
    EXPECT_EQ (VDanteProcessDeviceList::VgetInstance().VgetProcessDevice ("Fresh"), nullptr);
}
