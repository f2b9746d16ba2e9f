/*
 * Checks how a container of Dante detail devices turns receive subscriptions of the form
 * "channel@device" into links between its children. A test describes units, binds detail devices
 * to them through add(), changes a unit's names or subscriptions, sends an event and compares
 * links() with the expected text. An event makes the container look at the unit's present state,
 * so the unit has to be changed before the event is sent. The devices point to units the fixture
 * owns, which therefore have to outlive the container.
 */
#include "model/devices/VDanteDeviceSupport.h"

#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "model/connectivity/VLink.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "model/identity/VDanteDeviceID.h"
#include "model/system/VSystemIO.h"
#include "project/VDanteConnectionDetailContainer.h"

#include <deque>

namespace
{
/** What a receive point's view is told to show beside it. */
struct VInformationRecorder : VIOListener
{
    // The link callbacks leave no trace in calls, so an expected list holds information events
    // alone, even for a step that also makes or deletes a link.
    void VIONewInputAndOutputSourceLinkCreatedHandler (VLink*, uint16_t, int32_t, uint16_t, int32_t) override {}
    void VIONewOutputSourceLinkCreatedHandler (VLink*, uint16_t, int32_t, uint16_t, int32_t) override {}
    void VIOInputAndOutputSourceLinkDeletedHandler (VLink*) override {}
    void VIOOutputSourceLinkDeletedHandler (VLink*) override {}
    // Clearing and showing go into one list so that their order is compared too: a new
    // subscription gives "clear" and then "show Ch3@A", an empty one just "clear".
    void VIOInformationClearedHandler() override                    { calls.add ("clear"); }
    void VIOInformationTextHandler (const juce::String& text) override { calls.add ("show " + text); }
    juce::StringArray calls;
};
} // namespace

/**
    A connection detail container with detail devices bound to test units: each unit
    is a Dante device of a name, channel counts, transmit names and labels and
    receive subscriptions.
*/
class VDanteConnectionDetailContainerTest : public VDanteDeviceTest
{
protected:
    void SetUp() override
    {
        VDanteDeviceTest::SetUp();
        container = std::make_unique<VDanteConnectionDetailContainer>();
    }

    void TearDown() override
    {
        // The container goes first because its devices are bound to the units by pointer. Clearing
        // the units first would leave those pointers dangling while the devices are destroyed.
        container.reset();
        units.clear();
        VDanteDeviceTest::TearDown();
    }

    /** A unit of that Dante name with `receive` and `transmit` channels. */
    VTestPhysicalDevice& unit (const juce::String& name, int32_t receive, int32_t transmit)
    {
        // The ID follows the number of units, so the first gets 0x1000 and the second 0x1001;
        // clearing the deque starts again at 0x1000.
        units.emplace_back (0x1000 + units.size());
        auto& u = units.back();
        u.dantePhysical = true;
        u.danteName = name;
        u.danteInputs = receive;
        u.danteOutputs = transmit;
        return u;
    }

    /** A detail device bound to the unit, with its points, added to the container. */
    VDanteConnectionDetailDevice* add (VTestPhysicalDevice& u, bool withParent = true)
    {
        auto device = VmakeDanteDevice<VDanteConnectionDetailDevice> (VDanteConnectionDetailDevice::objectTypeID,
                                                                      withParent ? container.get() : nullptr, &u);
        // A failed creation gives null and adds nothing to the container, which is why the first
        // test asserts both results before it uses them.
        if (device == nullptr)
            return nullptr;
        // The points must exist before the device joins the container: links are expected straight
        // after the second add(), with no event in between.
        device->VsetDanteIOConfiguration (0, u.danteInputs, u.danteOutputs);
        // Ownership passes to the container here; the returned pointer is only borrowed.
        auto* raw = device.release();
        container->VaddChild (raw);
        return raw;
    }

    // The object ID keeps two devices on units of one Dante name apart, as in "A#12" and "A#13". A
    // device without a unit shows "?" as its name.
    static juce::String nameOf (VDanteConnectionDetailDevice& device)
    {
        auto* u = device.VgetBoundPhysicalDevice();
        return (u != nullptr ? u->VgetDanteDeviceName() : juce::String ("?")) + "#" + juce::String (device.VgetObjectID());
    }

    /** Every link of the container as "<source>.<transmit>-><destination>.<receive>", sorted. */
    juce::StringArray links() const
    {
        // The walk covers output points only. A link belongs to its source's output point, so each
        // one is listed once.
        juce::StringArray found;
        for (int i = 0; i < container->VgetChildCount(); ++i)
        {
            // A child of another class gives null here, and the null test in the loop condition
            // then skips it.
            auto* source = dynamic_cast<VDanteConnectionDetailDevice*> (container->VgetChild (i));
            for (int k = 0; source != nullptr && k < source->VgetOutputListSize(); ++k)
                for (auto* link : source->VgetOutputPoint (k)->VgetOutputLinks())
                {
                    // The destination is looked up by the ID the link carries. A link left over
                    // after its receiver has gone therefore shows up as "?.1" instead of being
                    // dropped from the list.
                    auto* destination = dynamic_cast<VDanteConnectionDetailDevice*> (container->VgetChildByCompID (link->VgetDestinationID()));
                    found.add (nameOf (*source) + "." + juce::String (k) + "->"
                               + (destination != nullptr ? nameOf (*destination) : juce::String ("?")) + "."
                               + juce::String (link->VgetDestinationIndex()));
                }
        }
        // Sorting, with case respected, makes the result independent of the order in which
        // children were added or links made.
        found.sort (false);
        return found;
    }

    // A deque leaves its elements in place when it grows, so references from unit() and the
    // devices' pointers stay valid while more units are added.
    std::deque<VTestPhysicalDevice> units;
    std::unique_ptr<VDanteConnectionDetailContainer> container;
};

// Runs both orders of arrival, each with the transmit channel known by its name and by its label.
// All four combinations must end in the same single link, without any event being sent.
TEST_F (VDanteConnectionDetailContainerTest, ASubscriptionLinksItsChannelsWhicheverDeviceComesFirst)
{
    const struct
    {
        bool transmitterFirst;
        bool byLabel;
    } cases[] = { { true, false }, { false, false }, { true, true }, { false, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.transmitterFirst) + juce::String ((int) c.byLabel));
        // Replacing the container destroys the previous case's devices before the units they are
        // bound to are cleared.
        container = std::make_unique<VDanteConnectionDetailContainer>();
        units.clear();
        auto& a = unit ("A", 0, 4);
        (c.byLabel ? a.transmitLabels : a.transmitNames).set (2, "Ch3");
        a.transmitNames.set (3, "Ch4");
        auto& b = unit ("B", 2, 0);
        b.receiveConnections.set (1, "Ch3@A");
        // A does have a channel "Ch4", but no device is called "Nobody". Channel 0 must stay
        // unlinked, which shows that the device part of the subscription counts as well.
        b.receiveConnections.set (0, "Ch4@Nobody");

        // Emptying the log limits the counts below to this case's two additions.
        log->Vclear();
        // The view may build its devices without a parent: the container adopts them.
        VDanteConnectionDetailDevice* first = add (c.transmitterFirst ? a : b, ! c.byLabel);
        VDanteConnectionDetailDevice* second = add (c.transmitterFirst ? b : a, ! c.byLabel);
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        auto* aDevice = c.transmitterFirst ? first : second;
        auto* bDevice = c.transmitterFirst ? second : first;
        // Channel indices count from zero: "Ch3" sits at transmit index 2 and is subscribed to by
        // receive index 1, hence ".2->" and ".1".
        EXPECT_EQ (links(), juce::StringArray (nameOf (*aDevice) + ".2->" + nameOf (*bDevice) + ".1"));
        EXPECT_EQ (log->count ("Adding Device :A numIn:0 numOut:4"), 1);
        EXPECT_EQ (log->count ("Adding Device :B numIn:2 numOut:0"), 1);
        // One listener per device is expected, even though the container meets the device both
        // when it is added and when it is linked.
        EXPECT_EQ (bDevice->VgetDanteConnectionListenerCount(), 1);
    }
}

// Follows one receive channel through a chain of subscriptions. After each event the old link must
// be gone, the matching new one present, and the point's view told what to show.
TEST_F (VDanteConnectionDetailContainerTest, ReceiveEventsRebuildTheLinksIntoTheChannel)
{
    auto& a = unit ("A", 0, 4);
    a.transmitNames.set (2, "Ch3");
    auto& c = unit ("C", 0, 1);
    c.transmitNames.set (0, "Out1");
    auto& b = unit ("B", 2, 1);
    // B also transmits, so that a later step can subscribe it to a channel of its own.
    b.transmitNames.set (0, "Loop");
    b.receiveConnections.set (1, "Ch3@A");
    auto* aDevice = add (a);
    auto* cDevice = add (c);
    auto* bDevice = add (b);
    const auto A = nameOf (*aDevice), B = nameOf (*bDevice), C = nameOf (*cDevice);
    ASSERT_EQ (links(), juce::StringArray (A + ".2->" + B + ".1"));
    VInformationRecorder view;
    bDevice->VgetInputPoint (1)->VaddIOListener (&view);
    // The link's address is kept to tell an untouched link from one that was deleted and made
    // again, which links() would print alike.
    auto* firstLink = aDevice->VgetOutputPoint (2)->VgetOutputLinks()[0];

    // A repeated event for a subscription whose link exists changes no link.
    bDevice->VdanteReceiveChannelSubscriptionChanged (0, 1, {});
    EXPECT_EQ (links(), juce::StringArray (A + ".2->" + B + ".1"));
    EXPECT_EQ (aDevice->VgetOutputPoint (2)->VgetOutputLinks()[0], firstLink);
    // The event carried an empty text, yet the view is shown "Ch3@A": what is shown is the present
    // subscription, not the event's argument.
    EXPECT_EQ (view.calls, juce::StringArray ({ "clear", "show Ch3@A" }));

    // The steps build on each other. The first moves channel 1 from A.2 to C.0, so it also proves
    // that the old link is removed. In the last one "Gone" matches no channel: the link goes,
    // nothing replaces it, and the text is still shown.
    const struct
    {
        const char* subscription;
        bool confirmed;
        juce::StringArray expected;
        juce::StringArray shown;
    } steps[] = {
        { "Out1@C", false, { C + ".0->" + B + ".1" }, { "clear", "show Out1@C" } },
        { "Ch3@A", true, { A + ".2->" + B + ".1" }, { "clear", "show Ch3@A" } },
        { "Loop@B", false, { B + ".0->" + B + ".1" }, { "clear", "show Loop@B" } },   // a device's own channel
        { "Ch3@A", false, { A + ".2->" + B + ".1" }, { "clear", "show Ch3@A" } },
        { "", true, {}, { "clear" } },
        { "Ch3@A", false, { A + ".2->" + B + ".1" }, { "clear", "show Ch3@A" } },
        { "Gone@A", false, {}, { "clear", "show Gone@A" } },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.subscription);
        view.calls.clear();
        // The unit is updated before the event, since the rebuild goes by the unit's subscription.
        b.receiveConnections.set (1, s.subscription);
        bDevice->VdanteReceiveChannelSubscriptionChanged (s.confirmed ? 1 : 0, 1, s.subscription);
        EXPECT_EQ (links(), s.expected);
        EXPECT_EQ (view.calls, s.shown);
    }
    // The recorder is a local object and the point outlives it, so it has to be taken off the
    // listeners before the test ends.
    bDevice->VgetInputPoint (1)->VremoveIOListener (&view);
}

TEST_F (VDanteConnectionDetailContainerTest, OnlyConnectionAndTransmitNameEventsActAndBadCodesAreLogged)
{
    auto& a = unit ("A", 0, 6);
    auto& b = unit ("B", 1, 0);
    b.receiveConnections.set (0, "Ch9@A");
    auto* aDevice = add (a);
    auto* bDevice = add (b);
    ASSERT_TRUE (links().isEmpty());

    // The channel is renamed to what B is subscribed to: the transmit name event links it.
    a.transmitNames.set (5, "Ch9");
    // The name now matches but no event has reported it, so a code that wrongly caused a rebuild
    // would make a link. The valid codes differ by direction: 7 is refused for inputs but rebuilds
    // for outputs, and 3 the other way round.
    const struct
    {
        bool input;
        int32_t code;
        const char* logged;
    } events[] = {
        { true, 4, nullptr },
        { false, 12, nullptr },
        { true, 0, nullptr },
        { false, 8, nullptr },
        { true, 7, "VDanteConnectionDetailContainer::VdanteConnectionInputModifiedHandler: Invalid event type:7" },
        { true, -1, "VDanteConnectionDetailContainer::VdanteConnectionInputModifiedHandler: Invalid event type:-1" },
        { false, 3, "VDanteConnectionDetailContainer::VdanteConnectionOutputModifiedHandler: Invalid event type:3" },
        { false, 16, "VDanteConnectionDetailContainer::VdanteConnectionOutputModifiedHandler: Invalid event type:16" },
    };
    for (const auto& e : events)
    {
        SCOPED_TRACE (e.code);
        log->Vclear();
        if (e.input)
            container->VdanteConnectionInputModifiedHandler (e.code, bDevice, 0);
        else
            container->VdanteConnectionOutputModifiedHandler (e.code, aDevice, 5);
        // Checked after each event, so the code that made an unexpected link is the one named in
        // the trace.
        EXPECT_TRUE (links().isEmpty());
        if (e.logged != nullptr)
            EXPECT_EQ (log->VgetErrors(), juce::StringArray (e.logged));
        else
            EXPECT_TRUE (log->VgetErrors().isEmpty()) << log->VgetErrors().joinIntoString ("\n");
    }

    aDevice->VdanteTransmitChannelNameChanged (0, 5, "Ch9");
    EXPECT_EQ (links(), juce::StringArray (nameOf (*aDevice) + ".5->" + nameOf (*bDevice) + ".0"));

    // An event for a device of another class, or none, is logged and changes nothing.
    log->Vclear();
    // Codes 3 and 7 pass the check of the event type, so the null device is turned down only in
    // the rebuild, as the two logged method names show.
    container->VdanteConnectionInputModifiedHandler (3, nullptr, 0);
    container->VdanteConnectionOutputModifiedHandler (7, nullptr, 0);
    EXPECT_EQ (log->count ("VDanteConnectionDetailContainer::vreConstructDanteInputConnection: Invalid object type passed in!"), 1);
    EXPECT_EQ (log->count ("VDanteConnectionDetailContainer::vreConstructDanteOutputConnection: Invalid object type passed in!"), 1);
}

// Two units share the name "A" and both offer "Ch3", one as a name and one as a label. The
// subscription fits both, so both must feed the same receive channel.
TEST_F (VDanteConnectionDetailContainerTest, DevicesOfOneNameAreAllLinkedAndLeaveNoLinkBehind)
{
    auto& a1 = unit ("A", 0, 2);
    a1.transmitNames.set (0, "Ch3");
    auto& a2 = unit ("A", 0, 2);
    a2.transmitLabels.set (1, "Ch3");
    auto& b = unit ("B", 1, 0);
    b.receiveConnections.set (0, "Ch3@A");
    auto* first = add (a1);
    auto* second = add (a2);
    auto* bDevice = add (b);
    const auto B = nameOf (*bDevice);
    juce::StringArray both;
    both.add (nameOf (*first) + ".0->" + B + ".0");
    both.add (nameOf (*second) + ".1->" + B + ".0");
    EXPECT_EQ (links(), both);

    // A device that goes takes its links along; the other still feeds the channel.
    EXPECT_EQ (first->VgetDanteConnectionListenerCount(), 1);
    const auto secondName = nameOf (*second);
    container->VremoveChild (first);
    EXPECT_EQ (links(), juce::StringArray (secondName + ".1->" + B + ".0"));
    ASSERT_NE (bDevice->VgetInputPoint (0)->VgetInputLink(), nullptr);

    // It comes back and is linked again; unsubscribing then clears every link into it.
    auto* again = add (a1);
    // The new detail device is bound to the same unit a1, whose names are unchanged, so adding it
    // is enough to restore the second link.
    EXPECT_EQ (links().size(), 2);
    b.receiveConnections.set (0, {});
    bDevice->VdanteReceiveChannelSubscriptionChanged (0, 0, {});
    EXPECT_TRUE (links().isEmpty());
    EXPECT_EQ (bDevice->VgetInputPoint (0)->VgetInputLink(), nullptr);

    // Linked both ways again, then the receiver goes first.
    b.receiveConnections.set (0, "Ch3@A");
    bDevice->VdanteReceiveChannelSubscriptionChanged (1, 0, {});
    EXPECT_EQ (links().size(), 2);
    container->VremoveChild (bDevice);
    EXPECT_TRUE (links().isEmpty());
    // Looks at the transmit point itself: removing the receiver must also take the link out of the
    // source's list.
    EXPECT_TRUE (again->VgetOutputPoint (0)->VgetOutputLinks().isEmpty());
}

// Uses a real physical device and proxy in place of a test unit, to check the whole way from a
// change message such as "D@1" to the container's event code.
TEST_F (VDanteConnectionDetailContainerTest, ThePhysicalDevicesLettersReachTheContainerAsTheirEvents)
{
    auto& a = unit ("A", 0, 4);
    a.transmitNames.set (2, "Ch3");
    auto* aDevice = add (a);

    auto identity = std::make_unique<VDanteDeviceID>();
    identity->VsetID (0x00DD00000009ull);
    identity->VsetDeviceName ("B");
    identity->VsetDanteDeviceNumInputs (2);
    auto* proxy = new VDanteDeviceProxy (identity.release());
    {
        VDantePhysicalDevice physical (proxy);
        physical.VobjectInitialize();
        auto device = VmakeDanteDevice<VDanteConnectionDetailDevice> (VDanteConnectionDetailDevice::objectTypeID, container.get(),
                                                                      static_cast<VPhysicalDeviceFace*> (&physical));
        ASSERT_NE (device, nullptr);
        device->VsetDanteIOConfiguration (0, 2, 0);
        auto* b = device.release();
        container->VaddChild (b);
        ASSERT_TRUE (links().isEmpty());

        // A receive-name change ("A") is code 0: nothing is rebuilt.
        proxy->VconfigConnectDeviceReceiveChannel (1, "Ch3", "A");
        // The proxy already holds the subscription to "Ch3" at this point, so the missing link
        // comes from the event code and not from missing data.
        physical.actionListenerCallback ("A@1");
        EXPECT_TRUE (links().isEmpty());

        // A subscription change ("D") is code 3: the channel is linked.
        physical.actionListenerCallback ("D@1");
        EXPECT_EQ (links(), juce::StringArray (nameOf (*aDevice) + ".2->" + nameOf (*b) + ".1"));
        // The detail device leaves the container while the physical device it is bound to still
        // exists. That one ends with the scope, and only then is the proxy released.
        container->VremoveChild (b);
    }
    VBaseProxy::VreleaseProxy (proxy);
}

// The container tells its devices apart by their role: a Dante device of another kind
// among them is neither listened to nor linked, and an event naming it changes nothing.
TEST_F (VDanteConnectionDetailContainerTest, ADanteDeviceOfAnotherKindIsNeitherListenedToNorLinked)
{
    auto& a = unit ("A", 0, 1);
    a.transmitNames.set (0, "Ch1");
    auto& b = unit ("B", 1, 0);
    b.receiveConnections.set (0, "Ch1@A");
    auto* aDevice = add (a);
    // The unit's subscription would match A's channel, so it is the kind of device alone that
    // keeps it from being linked.
    auto plain = VmakeDanteDevice (VTestDanteDevices::controlled, container.get(), &b);
    ASSERT_NE (plain, nullptr);
    plain->VsetDanteIOConfiguration (0, 1, 0);
    auto* other = plain.release();
    container->VaddChild (other);
    EXPECT_TRUE (links().isEmpty());
    EXPECT_EQ (aDevice->VgetDanteConnectionListenerCount(), 1);

    log->Vclear();
    // Code 3 would rebuild the links of a detail device; here the device is refused with the same
    // message as a null one.
    container->VdanteConnectionInputModifiedHandler (3, other, 0);
    EXPECT_TRUE (links().isEmpty());
    EXPECT_EQ (log->count ("VDanteConnectionDetailContainer::vreConstructDanteInputConnection: Invalid object type passed in!"), 1);
}

