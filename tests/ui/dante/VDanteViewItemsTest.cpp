// The Dante connection view's items: the overview tile, the header-row and
// receiver-column blocks and the matrix layer, over test units.
#include "model/devices/VDanteDeviceSupport.h"

#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "project/VDanteConnectionDetailContainer.h"
#include "support/VViewRenderHarness.h"
#include "ui/dante/VDVDanteIOLabelGUIComponent.h"
#include "ui/dante/VDVDanteOverviewGUIComponent.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VDragAndDropData.h"
#include "ui/widgets/VRotatableLabel.h"

#include <deque>

namespace
{
/** A unit whose interfaces each have their own link state. */
class DanteLinkUnit : public VTestPhysicalDevice
{
public:
    using VTestPhysicalDevice::VTestPhysicalDevice;
    // The range test comes before the array access, so an interface number other than 0 or 1 reads
    // as offline and never indexes past the two entries.
    bool VgetDanteInterfaceOnline (int32_t n) const override { return n >= 0 && n < 2 && link[n]; }
    // One speed serves every interface and does not depend on the link state, so a test can take a
    // link down while the unit still reports 1000.
    int32_t VgetDanteInterfaceSpeed (int32_t) const override  { return linkSpeed; }
    bool link[2] { true, true };
    int32_t linkSpeed = 1000;
};

/** A display that shows each device object as the view type the test picks. */
class DanteItemDisplay : public VBaseEditor
{
public:
    // The type number is kept and handed to the object factory for each view, which lets one
    // display class serve tiles, header blocks, receiver blocks and matrix layers.
    DanteItemDisplay (VBaseContainer* c, int32_t type) : VBaseEditor (c), viewType (type) {}

    // Looks the view up by its model's object ID. It returns null if there is no such child.
    VGUIComponent* viewOf (const VComponent* model) const
    {
        return dynamic_cast<VGUIComponent*> (VgetChildByCompID (model->VgetObjectID()));
    }

    int repaintRequests = 0;
    // Counts the request without passing it to the base class, so a drop test can see that a tile
    // asked for a repaint and no relayout follows from it.
    void VrepaintRequestHandler() override { ++repaintRequests; }

protected:
    // The factory returns a plain base object, and the cast yields null if the requested type is
    // not a GUI component.
    VGUIComponent* vcreateViewOf (VComponent* model) override
    {
        return dynamic_cast<VGUIComponent*> (VBaseObject::VcreateObject (viewType, static_cast<VComponent*> (this), model));
    }

private:
    int32_t viewType;
};
} // namespace

// Fixture for single view items. Unlike a test on the real editors, a test here adds its devices
// first and then calls open() with the view type it wants, which builds the views from the
// container's contents.
class DanteViewItems : public VDanteDeviceTest
{
protected:
    void SetUp() override
    {
        VDanteDeviceTest::SetUp();
        // The drawing resources are shared by the views, so they are built before any view exists
        // and released only after the display is gone.
        VbuildSharedDrawingResources();
        container = std::make_unique<VDanteConnectionDetailContainer>();
    }

    // The display holds views of the container's devices, and the devices are bound to the units,
    // so each goes before what it refers to. The shared drawing resources outlive all three.
    void TearDown() override
    {
        display.reset();
        container.reset();
        units.clear();
        VreleaseSharedDrawingResources();
        VDanteDeviceTest::TearDown();
    }

    // The reference stays valid while more units are added, because the units are in a deque.
    // Tests change the unit through it after the view exists to see whether the view follows.
    DanteLinkUnit& unit (const juce::String& name, int32_t receive, int32_t transmit)
    {
        units.emplace_back (0x4000 + units.size());
        auto& u = units.back();
        u.dantePhysical = true;
        u.hasProxy = true;
        u.danteName = name;
        u.danteInputs = receive;
        u.danteOutputs = transmit;
        for (int n = 0; n < transmit; ++n)
            u.transmitNames.set (n, "Tx" + juce::String (n + 1));
        for (int n = 0; n < receive; ++n)
            u.receiveNames.set (n, "Rx" + juce::String (n + 1));
        return u;
    }

    // A null unit is allowed and gives a device without physical counterpart: its channel
    // configuration is then left alone, but it still gets a name.
    VDanteConnectionDetailDevice* add (VTestPhysicalDevice* u, const juce::String& text)
    {
        auto device = VmakeDanteDevice<VDanteConnectionDetailDevice> (VDanteConnectionDetailDevice::objectTypeID,
                                                                      container.get(), u);
        if (u != nullptr)
            device->VsetDanteIOConfiguration (0, u->danteInputs, u->danteOutputs);
        device->VsetDanteDeviceName (text);
        // The container owns the device from here on; callers get a plain pointer for lookups.
        auto* raw = device.release();
        container->VaddChild (raw);
        return raw;
    }

    // Call this after the devices have been added, since the views are instantiated from what the
    // container holds at that moment. A second call replaces the earlier display, and views taken
    // from that one are then gone.
    DanteItemDisplay& open (int32_t type)
    {
        display = std::make_unique<DanteItemDisplay> (container.get(), type);
        display->VinstantiateContainerGUIComponent();
        return *display;
    }

    template <class View>
    View* viewOf (const VComponent* model) const
    {
        return dynamic_cast<View*> (display->viewOf (model));
    }

    // Gives the tile its nominal size on each lookup, because this display is not the overview
    // editor that would lay it out. The pixel checks rely on that size.
    VDVDanteOverviewGUIComponent* tile (const VComponent* model) const
    {
        auto* view = viewOf<VDVDanteOverviewGUIComponent> (model);
        if (view != nullptr)
            view->setSize (VDVDanteOverviewGUIComponent::tileWidth, VDVDanteOverviewGUIComponent::tileHeight);
        return view;
    }

    std::deque<DanteLinkUnit> units;
    std::unique_ptr<VDanteConnectionDetailContainer> container;
    std::unique_ptr<DanteItemDisplay> display;
};

using VViewRenderHarness::Vargb;
using VViewRenderHarness::Vrender;

//==============================================================================
TEST_F (DanteViewItems, TheFactoryMakesEachItemForItsViewType)
{
    auto* device = add (&unit ("A", 2, 2), "A");
    // The type numbers are written out instead of taken from the classes' constants, so a changed
    // number in a view class fails here.
    const std::pair<int32_t, const char*> cases[] = {
        { 420000, "overview" }, { 420001, "detail" }, { 420002, "transmitter" }, { 420003, "receiver" }
    };
    for (const auto& [type, what] : cases)
    {
        // The item is made without a parent display and owned by the test, which shows that the
        // factory needs only the type and the device.
        std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (type, nullptr, device));
        SCOPED_TRACE (what);
        ASSERT_NE (made, nullptr);
        auto* item = dynamic_cast<VDanteViewItem*> (made.get());
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->VgetDanteDevice(), device);
    }
}

TEST_F (DanteViewItems, ATileWithoutPhysicalDeviceShowsNoColumnsAndAYellowDot)
{
    auto* device = add (nullptr, "Lonely");
    open (VDVDanteOverviewGUIComponent::objectTypeID);
    auto* view = tile (device);
    ASSERT_NE (view, nullptr);

    EXPECT_EQ (view->VgetInterfaceCount(), 0);
    EXPECT_EQ (view->VgetClockText(), "");
    const auto image = Vrender (*view);
    // Pixel (74, 102) lies in the clock dot, which is yellow whenever the clock is not in sync, a
    // missing device included.
    EXPECT_EQ (Vargb (image, 74, 102), 0xffffff00u);
    EXPECT_EQ (Vargb (image, 100, 20), 0xff404040u) << "the header";
    EXPECT_EQ (Vargb (image, 30, 110), VDVDanteOverviewGUIComponent::fillColour);
    // Read after the render above, so it reflects a finished paint with zero interface columns.
    EXPECT_EQ (view->VgetPaintPosition(), 94);
    // The column area of a first interface stays bare.
    EXPECT_EQ (Vargb (image, 120, 40), VDVDanteOverviewGUIComponent::fillColour);
}

TEST_F (DanteViewItems, TileClockAndLinkFollowTheDevice)
{
    auto& u = unit ("Stage", 2, 2);
    auto* device = add (&u, "Stage");
    open (VDVDanteOverviewGUIComponent::objectTypeID);
    auto* view = tile (device);
    ASSERT_NE (view, nullptr);

    // The unit's reported values come first, then what the tile must make of them. The text is
    // normally the reported name, but a clock state of 6 on an interface overrides it with "SYNC"
    // and turns the dot green even with sync state 1.
    struct Case
    {
        int32_t syncState;
        int32_t clock0;
        const char* syncName;
        const char* expectedText;
        bool green;
    };
    const Case cases[] = {
        { 3, 9, "SYNC", "SYNC", true },        // locked
        { 1, 9, "UNLOCKED", "UNLOCKED", false },
        { 1, 6, "UNLOCKED", "SYNC", true },    // clock master on an interface
    };
    for (const auto& c : cases)
    {
        // Nothing is refreshed between the cases: the tile has to read the unit anew for its text
        // and for each paint.
        u.clockSyncState = c.syncState;
        u.clockSyncStateName = c.syncName;
        u.clockState[0] = c.clock0;
        SCOPED_TRACE (c.expectedText);
        EXPECT_EQ (view->VgetClockText(), c.expectedText);
        EXPECT_EQ (Vargb (Vrender (*view), 74, 102), c.green ? 0xff00ff00u : 0xffffff00u);
    }

    EXPECT_EQ (view->VgetSpeedText (0), "1000Mbps");
    u.link[0] = false;
    // The unit still reports a speed of 1000, so the empty text comes from the link state alone.
    EXPECT_EQ (view->VgetSpeedText (0), "");
}

TEST_F (DanteViewItems, AThirdInterfaceIsDrawnWithoutLinkAndLogsTwoErrorsEachPaint)
{
    auto& u = unit ("Wide", 2, 2);
    // Interface numbers start at 0, so a count of 3 makes the tile ask for number 2, which the
    // device rejects.
    u.danteInterfaces = 3;
    auto* device = add (&u, "Wide");
    open (VDVDanteOverviewGUIComponent::objectTypeID);
    auto* view = tile (device);
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->VgetInterfaceCount(), 3);

    // Clears whatever opening the display logged, so that the counts below belong to the paints
    // alone.
    log->Vclear();
    Vrender (*view);
    auto errors = log->VgetErrors();
    // One paint asks once for the speed and once for the link of interface 2, in that order, which
    // gives two errors. The log is not cleared before the second paint, hence 4 in total.
    ASSERT_EQ (errors.size(), 2) << errors.joinIntoString ("\n");
    EXPECT_TRUE (errors[0].contains ("VBaseDevice->VgetDanteInterfaceSpeed: Invalid interface Number 2"));
    EXPECT_TRUE (errors[1].contains ("VBaseDevice->VgetDanteInterfaceOnline: Invalid interface Number 2"));
    Vrender (*view);
    EXPECT_EQ (log->VgetErrors().size(), 4);

    // A device reporting an absurd interface count is drawn with a bounded number of columns.
    u.danteInterfaces = 1 << 30;
    // A count of 1 << 30 is cut to the maximum. Without the bound, a paint would loop over about a
    // billion columns.
    EXPECT_EQ (view->VgetInterfaceCount(), VDanteViewItem::maxInterfaces);
}

TEST_F (DanteViewItems, TheArrowTheFrameAndTheDropMarksShowTheTileState)
{
    auto* device = add (&unit ("A", 1, 1), "A");
    open (VDVDanteOverviewGUIComponent::objectTypeID);
    auto* view = tile (device);
    ASSERT_NE (view, nullptr);

    // Pixel (264, 50) lies in the arrow: black at rest, the highlight colour once the tile belongs
    // to a shown connection.
    EXPECT_EQ (Vargb (Vrender (*view), 264, 50), 0xff000000u);
    view->VsetConnectionHighlight (true);
    EXPECT_EQ (Vargb (Vrender (*view), 264, 50), VDVDanteOverviewGUIComponent::highlightArrowColour);

    EXPECT_NE (Vargb (Vrender (*view), 1, 60), 0xffff0000u);
    // Highlight and selection are separate states. The highlight set above leaves the frame pixel
    // at (1, 60) alone; the thumb flag turns it red.
    view->vsetThumbVisible (true);
    EXPECT_EQ (Vargb (Vrender (*view), 1, 60), 0xffff0000u) << "the current tile is framed in red";
}

TEST_F (DanteViewItems, ATileCarriesOnlyTheSetupEntry)
{
    auto* device = add (&unit ("A", 1, 1), "A");
    open (VDVDanteOverviewGUIComponent::objectTypeID);
    auto* view = tile (device);
    ASSERT_NE (view, nullptr);
    juce::PopupMenu menu;
    EXPECT_TRUE (view->VaddPopupMenuItems (menu));
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().itemID, VDVDanteOverviewGUIComponent::setupItem);
    EXPECT_EQ (it.getItem().text, "Dante Device Setup");
    // A second step must fail, which shows that the setup entry is the sole item the tile adds.
    EXPECT_FALSE (it.next());
}

TEST_F (DanteViewItems, TheTileFollowsTheDetailRefreshesAndLeavesTheListOnItsEnd)
{
    auto* device = add (&unit ("A", 1, 1), "A");
    open (VDVDanteOverviewGUIComponent::objectTypeID);
    // The tile registers with its device by itself while the display builds it.
    EXPECT_EQ (device->VgetDanteDetailListenerCount(), 1);
    device->VdanteDeviceRefresh();
    // The display is destroyed while the device lives on, so the tile has to take itself off the
    // list; otherwise the device's next refresh would call a dead listener.
    display.reset();
    EXPECT_EQ (device->VgetDanteDetailListenerCount(), 0);
}

//==============================================================================
class DanteTileDrags : public DanteViewItems
{
protected:
    // The base set-up has to run first, as it makes the container. The three devices are added
    // before open() so that each gets a tile, and the closing loop sizes the tiles, since the drop
    // halves depend on the height.
    void SetUp() override
    {
        DanteViewItems::SetUp();
        for (auto name : { "A", "B", "C" })
            devices.add (add (&unit (name, 1, 1), name));
        open (VDVDanteOverviewGUIComponent::objectTypeID);
        for (auto* d : devices)
            tile (d);
    }

    // The description carries the source tile's address as its ID. The default of -1 stands for
    // "use the real address"; any other value builds a description that does not match its source.
    // The y given is relative to the tile under the pointer.
    juce::DragAndDropTarget::SourceDetails drag (VDVDanteOverviewGUIComponent* from, int y, intptr_t id = -1)
    {
        return { VDragAndDropData::VmakeDescription (VDragAndDropData::danteTileKind,
                                                     id == -1 ? reinterpret_cast<intptr_t> (from) : id),
                 from, { 50, y } };
    }

    // Lists the names by the display order stored in the models, not in the views. A device whose
    // order is outside 0 to 2 would be missing from the text.
    juce::String order() const
    {
        juce::StringArray names;
        for (int i = 0; i < devices.size(); ++i)
            for (auto* d : devices)
                if (d->VgetDisplayOrder() == i)
                    names.add (d->VgetStoredDanteDeviceName());
        return names.joinIntoString (",");
    }

    juce::Array<VDanteConnectionDetailDevice*> devices;
};

TEST_F (DanteTileDrags, ATileIsRefusedOverItselfAndMarksFollowThePointer)
{
    auto* a = tile (devices[0]);
    auto* b = tile (devices[1]);
    EXPECT_FALSE (a->isInterestedInDragSource (drag (a, 10)));
    EXPECT_FALSE (b->isInterestedInDragSource (drag (a, 10, 12345))) << "a description naming another object";
    // Here the source is a proper tile, but the description's kind is not the tile kind, so the
    // drag is refused as well.
    EXPECT_FALSE (b->isInterestedInDragSource ({ VDragAndDropData::VmakeDescription (VDragAndDropData::viewListKind, 0), a, { 5, 5 } }));

    // Asking for interest also sets the mark. At y = 10 the pointer is in the upper half, at 100
    // in the lower, and the new mark replaces the old one.
    EXPECT_TRUE (b->isInterestedInDragSource (drag (a, 10)));
    EXPECT_TRUE (b->VisDropAbove());
    EXPECT_EQ (Vargb (Vrender (*b), 100, 6), 0xffff0000u);
    EXPECT_TRUE (b->isInterestedInDragSource (drag (a, 100)));
    EXPECT_TRUE (b->VisDropBelow());
    EXPECT_FALSE (b->VisDropAbove());
    // Leaving must clear the mark, as no drop follows that would do it.
    b->itemDragExit (drag (a, 100));
    EXPECT_FALSE (b->VisDropBelow());
}

TEST_F (DanteTileDrags, DropsReorderAndRenumberTheTiles)
{
    struct Case
    {
        int from, onto, y;
        const char* expected;
    };
    // The numbers index the devices, A being 0 and C being 2. In the first case A lands behind C,
    // so B, C and A are renumbered 0, 1 and 2.
    const Case cases[] = {
        { 0, 2, 100, "B,C,A" },  // lower half of the last tile: to the end
        { 2, 0, 10, "C,A,B" },   // upper half of the first: to the front
        { 0, 1, 10, "A,B,C" },   // before its own successor: unchanged
        { 2, 0, 100, "A,C,B" },  // after the first
    };
    for (const auto& c : cases)
    {
        // Each case starts again from A, B, C. Model and view keep their own copy of the order, so
        // both are reset; otherwise the previous case's result would leak into this one.
        for (int i = 0; i < devices.size(); ++i)
        {
            devices[i]->VsetDisplayOrder (i);
            display->viewOf (devices[i])->VsetDisplayOrder (i);
        }
        display->repaintRequests = 0;
        auto* from = tile (devices[c.from]);
        auto* onto = tile (devices[c.onto]);
        // The drop is delivered without a preceding hover, so the tile must work out the half from
        // the drop position itself.
        onto->itemDropped (drag (from, c.y));
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (order(), c.expected);
        // The highest order is still 2 after each drop, so moving a tile to the end leaves no
        // larger number behind.
        EXPECT_EQ (display->VgetHighestDisplayOrder(), 2);
        EXPECT_GE (display->repaintRequests, 1);
        // The renumbering must reach the views too, or their order would disagree with the models.
        for (auto* d : devices)
            EXPECT_EQ (display->viewOf (d)->VgetDisplayOrder(), d->VgetDisplayOrder());
        EXPECT_FALSE (onto->VisDropAbove() || onto->VisDropBelow());
    }
}

//==============================================================================
TEST_F (DanteViewItems, TheHeaderRowShowsLabelsOverNames)
{
    auto& u = unit ("Tx", 0, 3);
    // Labels count from 0, so this one belongs to the channel named "Tx2". Its row shows the
    // label, while channels without a label fall back to their name.
    u.transmitLabels.set (1, "Vocals");
    auto* device = add (&u, "Tx\n(Desk)");
    open (VDVDanteHorTransmitterGUIComponent::objectTypeID);
    auto* view = viewOf<VDVDanteHorTransmitterGUIComponent> (device);
    ASSERT_NE (view, nullptr);
    view->VrefreshFromDataModel();

    auto* list = view->VgetChannelList();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->VgetRowCount(), 3);
    EXPECT_EQ (list->VgetRowText (0), "Tx1");
    EXPECT_EQ (list->VgetRowText (1), "Vocals");
    EXPECT_EQ (view->VgetNameCaption()->VgetText(), "Tx\n(Desk)");
    EXPECT_EQ (view->VgetNumberOfOutputs(), 3);
    EXPECT_EQ (view->VgetNumberOfInputs(), 0);

    // A label given later shows at the next refresh.
    u.transmitLabels.set (0, "Piano");
    view->VobtainDataFromModel();
    EXPECT_EQ (list->VgetRowText (0), "Piano");

    view->setSize (100, 150);
    // The caption keeps a margin of 1 on the left, top and right: 100 - 2 = 98.
    EXPECT_EQ (view->VgetNameCaption()->getBounds(), juce::Rectangle<int> (1, 1, 98, 29));
    // Three rows of 13, the same step as the matrix columns, so header and matrix stay aligned.
    EXPECT_EQ (list->getBounds().getHeight(), 39);

    // Detaching gives up both child components, so the list pointer taken above must not be used
    // after this call.
    view->VdetachFromDisplay();
    EXPECT_EQ (view->VgetChannelList(), nullptr);
    EXPECT_EQ (view->VgetNameCaption(), nullptr);
}

TEST_F (DanteViewItems, TheReceiverColumnListsReceiveChannels)
{
    auto* device = add (&unit ("Rx", 2, 0), "Rx");
    open (VDVDanteVerReceiverGUIComponent::objectTypeID);
    auto* view = viewOf<VDVDanteVerReceiverGUIComponent> (device);
    ASSERT_NE (view, nullptr);
    view->VrefreshFromDataModel();
    auto* list = view->VgetChannelList();
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->VgetRowCount(), 2);
    EXPECT_EQ (list->VgetRowText (1), "Rx2");
    // The name runs along the side of the receiver block, so its caption is rotated, and the
    // rotation is stored as 1.
    EXPECT_EQ (view->VgetNameCaption()->VgetRotation(), 1);
    EXPECT_EQ (view->VgetNumberOfInputs(), 2);
    EXPECT_EQ (view->VgetDanteArrangementKind(), VDanteDetailArrangementFace::receiverColumn);
}

TEST_F (DanteViewItems, TheMatrixLayerFindsItsColumnsAndRowsFromTheOrigin)
{
    auto* device = add (&unit ("M", 2, 3), "M");
    open (VDVDanteDetailGUIComponent::objectTypeID);
    auto* view = viewOf<VDVDanteDetailGUIComponent> (device);
    ASSERT_NE (view, nullptr);
    // Both coordinates differ from each other and from 0, so a mixed-up axis or a forgotten offset
    // shows in the lookups below.
    view->VsetMatrixOrigin (60, 80);
    view->setSize (400, 400);

    // Points are 12 wide and 13 apart: the first covers 60 to 71, 72 is the gap, and the third
    // covers 86 to 97. One pixel left of the origin already finds nothing.
    EXPECT_EQ (view->VgetTransmitPointUnder (59), nullptr);
    EXPECT_EQ (view->VgetTransmitPointUnder (60), view->VgetOutputPoint (0));
    EXPECT_EQ (view->VgetTransmitPointUnder (72), nullptr) << "the gap between columns";
    EXPECT_EQ (view->VgetTransmitPointUnder (60 + 26 + 11), view->VgetOutputPoint (2));
    EXPECT_EQ (view->VgetTransmitPointUnder (60 + 39), nullptr) << "past the last column";
    // Rows follow the same step down from the origin: 80 + 13 is the top of the second receive
    // row.
    EXPECT_EQ (view->VgetReceivePointUnder (80 + 13), view->VgetInputPoint (1));
    EXPECT_EQ (view->VgetReceivePointUnder (79), nullptr);
    EXPECT_EQ (view->VgetOutputPoint (1)->getX(), 73);
    EXPECT_EQ (view->VgetInputPoint (1)->getY(), 93);

    ASSERT_NE (view->VgetSameDeviceLabel(), nullptr);
    EXPECT_FALSE (view->VgetSameDeviceLabel()->isVisible());
    // The label covers the device's own crossing area: 3 transmit columns by 2 receive rows of 13
    // each, placed at the origin.
    EXPECT_EQ (view->VgetSameDeviceLabel()->getBounds(), juce::Rectangle<int> (60, 80, 39, 26));
    EXPECT_EQ (view->VgetMaximumWidth(), 99999999);
    // The layer itself paints no pixel. In the matrix every layer covers the full area, so one
    // that filled its background would hide those beneath.
    EXPECT_EQ (VViewRenderHarness::VcountPainted (Vrender (*view)), 0);
}
