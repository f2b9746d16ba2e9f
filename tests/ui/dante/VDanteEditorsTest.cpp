// The four editors of the Dante connection view on one device container whose
// devices are bound to test units.
#include "model/devices/VDanteDeviceSupport.h"

#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "project/VDanteConnectionDetailContainer.h"
#include "ui/dante/VDVDanteIOLabelGUIComponent.h"
#include "ui/dante/VDVDanteOverviewGUIComponent.h"
#include "ui/dante/VDanteEditors.h"
#include "ui/views/system/VGUISystemDanteConnectionDetailIO.h"

#include <deque>

// Fixture that hangs four editors on one container before any device exists, so the tests look up
// views straight after a device is added. The container takes over the devices, while the units
// they are bound to stay in the fixture.
class DanteEditors : public VDanteDeviceTest
{
protected:
    // The container comes first because each editor's constructor receives its raw pointer.
    void SetUp() override
    {
        VDanteDeviceTest::SetUp();
        container = std::make_unique<VDanteConnectionDetailContainer>();
        overview = std::make_unique<VDanteOverviewEditor> (container.get());
        transmitters = std::make_unique<VDanteHorTransmitterEditor> (container.get());
        receivers = std::make_unique<VDanteVerReceiverEditor> (container.get());
        detail = std::make_unique<VDanteDetailConnectionEditor> (container.get());
    }

    // Tear-down runs from user to used: the editors go before the container they were given, the
    // container before the units its devices are bound to. Clearing the units earlier would leave
    // live devices bound to destroyed objects.
    void TearDown() override
    {
        overview.reset();
        transmitters.reset();
        receivers.reset();
        detail.reset();
        container.reset();
        units.clear();
        VDanteDeviceTest::TearDown();
    }

    VTestPhysicalDevice& unit (const juce::String& name, int32_t receive, int32_t transmit)
    {
        // The size is read before the new unit is in the deque, so the first unit gets 0x5000, the
        // next 0x5001, and no two units of one test share an ID.
        units.emplace_back (0x5000 + units.size());
        auto& u = units.back();
        u.dantePhysical = true;
        u.hasProxy = true;
        u.danteName = name;
        u.danteInputs = receive;
        u.danteOutputs = transmit;
        // Transmit channels are numbered from 0 but named from 1: channel 0 is "Tx1". Connection
        // entries such as "Tx1@B" refer to these names.
        for (int n = 0; n < transmit; ++n)
            u.transmitNames.set (n, "Tx" + juce::String (n + 1));
        return u;
    }

    VDanteConnectionDetailDevice* add (VTestPhysicalDevice& u)
    {
        auto device = VmakeDanteDevice<VDanteConnectionDetailDevice> (VDanteConnectionDetailDevice::objectTypeID,
                                                                      container.get(), &u);
        // Channel counts and name are set before the device joins the container, so a view made
        // during VaddChild already finds them.
        device->VsetDanteIOConfiguration (0, u.danteInputs, u.danteOutputs);
        device->VsetDanteDeviceName (u.danteName);
        // Ownership passes to the container here; the returned pointer is good only while the
        // device stays in it.
        auto* raw = device.release();
        container->VaddChild (raw);
        return raw;
    }

    // Matches a view to its model by component ID, which is the model's object ID. The result is
    // null if the editor has no such child or the child is of another view type.
    template <class View>
    static View* viewIn (VSelectableDisplay& editor, const VComponent* model)
    {
        return dynamic_cast<View*> (editor.VgetChildByCompID (model->VgetObjectID()));
    }

    VDVDanteOverviewGUIComponent* tile (const VComponent* model) const
    {
        return viewIn<VDVDanteOverviewGUIComponent> (*overview, model);
    }

    VDVDanteDetailGUIComponent* layer (const VComponent* model) const
    {
        return viewIn<VDVDanteDetailGUIComponent> (*detail, model);
    }

    // A deque, because appending to it leaves references to earlier elements valid; tests hold
    // several unit references while adding more.
    std::deque<VTestPhysicalDevice> units;
    std::unique_ptr<VDanteConnectionDetailContainer> container;
    std::unique_ptr<VDanteOverviewEditor> overview;
    std::unique_ptr<VDanteHorTransmitterEditor> transmitters;
    std::unique_ptr<VDanteVerReceiverEditor> receivers;
    std::unique_ptr<VDanteDetailConnectionEditor> detail;
};

//==============================================================================
TEST_F (DanteEditors, MatrixBlocksAreAtLeastFiftyAndRoundedToTens)
{
    // The sizes fit 13 per channel plus 23, with a floor of 50: two channels give 49 and become
    // 50, three give 62, ten give 153. Rounding up to tens is not part of this function; it shows
    // in the layout below.
    const std::pair<int, int> cases[] = { { 0, 50 }, { 1, 50 }, { 2, 50 }, { 3, 62 }, { 10, 153 } };
    for (const auto& [channels, size] : cases)
        EXPECT_EQ (VDanteEditorSupport::VmatrixBlockSize (channels), size) << channels;

    // Transmit channels set a block's width and receive channels its height. A (0 in, 3 out) is 70
    // wide and 50 high; B (3 in, 1 out) is 50 wide and 70 high.
    auto* a = add (unit ("A", 0, 3));
    auto* b = add (unit ("B", 3, 1));
    ASSERT_NE (layer (a), nullptr);
    ASSERT_NE (layer (b), nullptr);
    EXPECT_EQ (layer (a)->VgetMatrixOrigin(), juce::Point<int> (10, 10));
    EXPECT_EQ (layer (b)->VgetMatrixOrigin(), juce::Point<int> (80, 60)) << "A: 62 wide, rounded to 70; 50 high";
    // The blocks add up to 70 + 50 across and 50 + 70 down. The 10 by which the origins are
    // shifted is not added to the size.
    EXPECT_EQ (detail->getBounds().getWidth(), 120);
    EXPECT_EQ (detail->getBounds().getHeight(), 120);
    EXPECT_EQ (layer (a)->getBounds(), juce::Rectangle<int> (0, 0, 120, 120)) << "every layer covers the matrix";

    // The header row and the receiver column line up with the matrix blocks.
    auto* headerA = viewIn<VDVDanteHorTransmitterGUIComponent> (*transmitters, a);
    auto* columnB = viewIn<VDVDanteVerReceiverGUIComponent> (*receivers, b);
    ASSERT_NE (headerA, nullptr);
    ASSERT_NE (columnB, nullptr);
    // Header and column positions are block edges without the matrix's shift of 10: B starts at 70
    // here, while its matrix origin is at 80.
    EXPECT_EQ (headerA->getWidth(), 70);
    EXPECT_EQ (viewIn<VDVDanteHorTransmitterGUIComponent> (*transmitters, b)->getX(), 70);
    EXPECT_EQ (columnB->getY(), 50);
    EXPECT_EQ (columnB->getHeight(), 70);
}

TEST_F (DanteEditors, ADeviceAfterAGapIsLaidOutOnlyOnceRenumbered)
{
    auto* a = add (unit ("A", 2, 2));
    auto* b = add (unit ("B", 2, 2));
    // Moving B to 5 leaves a hole behind A. Both layouts stop at the hole, so the sizes below
    // cover A alone: one block of 50 and one tile.
    b->VsetDisplayOrder (5);
    detail->VarrangeDetailItems();
    overview->VarrangeDeviceItems();
    EXPECT_EQ (detail->getWidth(), 50);
    EXPECT_EQ (overview->getHeight(), 150) << "one tile: 10 + 120 + 20";

    container->VnormalizeDisplayOrder();
    detail->VarrangeDetailItems();
    overview->VarrangeDeviceItems();
    // Two blocks of 50. The second tile adds another 120 + 20 to the overview, which takes 150 to
    // 290 and puts B at y = 150.
    EXPECT_EQ (detail->getWidth(), 100);
    EXPECT_EQ (overview->getHeight(), 290);
    EXPECT_EQ (overview->getWidth(), VDanteOverviewEditor::editorWidth);
    EXPECT_EQ (tile (b)->getPosition(), juce::Point<int> (5, 150));
    EXPECT_EQ (tile (a)->getPosition(), juce::Point<int> (5, 10));
}

TEST_F (DanteEditors, TheCurrentTileShowsItsConnectionsInBothDirections)
{
    auto& ua = unit ("A", 2, 1);
    auto& ub = unit ("B", 0, 1);
    auto& uc = unit ("C", 1, 0);
    // This device bears the same name as the malformed entry below, so matching on the bare text
    // would wrongly light its tile.
    auto& uj = unit ("junk", 0, 0);
    ua.receiveConnections.set (0, "Tx1@B");
    ua.receiveConnections.set (1, "junk");    // no at sign: ignored
    // The link from A to C is recorded at C, the receiver. A's tile must therefore search the
    // other devices' receive entries as well as its own.
    uc.receiveConnections.set (0, "Tx1@A");
    auto* a = add (ua);
    auto* b = add (ub);
    auto* c = add (uc);
    auto* j = add (uj);

    overview->VguiComponentSelectRequestHandler (tile (a));
    EXPECT_EQ (overview->VgetCurrentItem(), tile (a));
    EXPECT_TRUE (tile (a)->VisThumbVisible());
    ASSERT_EQ (overview->VgetConnectionLines().size(), 2u);
    // The selected tile is highlighted along with its partners, hence A in this list.
    for (auto* partner : { a, b, c })
        EXPECT_TRUE (tile (partner)->VgetConnectionHighlight());
    EXPECT_FALSE (tile (j)->VgetConnectionHighlight());

    // The bracket to B: from (cx + 266, cy + 50) out to x + 285 and back in at B.
    const auto& line = *overview->VgetConnectionLines()[0];
    EXPECT_EQ (line.getStrokeFill().colour, juce::Colour (VDanteOverviewEditor::lineColour));
    const auto bounds = line.getPath().getBounds();
    // Tile A sits at (5, 10) and B at (5, 150), so the bracket runs from y = 60 to 200. A bracket
    // to C, whose tile is at y = 290, would end at 340.
    EXPECT_FLOAT_EQ (bounds.getX(), 5.0f + 266.0f);
    EXPECT_FLOAT_EQ (bounds.getRight(), 5.0f + 285.0f);
    EXPECT_FLOAT_EQ (bounds.getY(), 10.0f + 50.0f);
    EXPECT_FLOAT_EQ (bounds.getBottom(), 150.0f + 50.0f);

    // A tile without connections: highlighted alone, no line; the old one goes dark.
    overview->VguiComponentSelectRequestHandler (tile (j));
    EXPECT_TRUE (overview->VgetConnectionLines().empty());
    EXPECT_TRUE (tile (j)->VgetConnectionHighlight());
    EXPECT_FALSE (tile (a)->VisThumbVisible());
    EXPECT_FALSE (tile (a)->VgetConnectionHighlight());

    // The toggle gesture on the current tile clears it.
    overview->VguiComponentToggleSelectRequestHandler (tile (j));
    EXPECT_EQ (overview->VgetCurrentItem(), nullptr);
    EXPECT_FALSE (tile (j)->VgetConnectionHighlight());

    // A removed current tile is forgotten before its view goes.
    overview->VguiComponentSelectRequestHandler (tile (c));
    // The model pointer is not used after this call; the checks that follow ask the overview
    // alone.
    container->VremoveChild (c);
    EXPECT_EQ (overview->VgetCurrentItem(), nullptr);
    EXPECT_TRUE (overview->VgetConnectionLines().empty());
}

TEST_F (DanteEditors, AReorderTellsThePanelListeners)
{
    struct Counter : VDanteConnectionPanelListener
    {
        int calls = 0;
        void VdanteConnectionPanelUpdateHandler() override { ++calls; }
    } counter;
    add (unit ("A", 1, 1));
    overview->VaddDanteConnectionPanelListener (&counter);
    // Registering the same listener twice must not double its calls: one repaint request still
    // counts 1.
    overview->VaddDanteConnectionPanelListener (&counter);
    overview->VrepaintRequestHandler();
    EXPECT_EQ (counter.calls, 1);
    // The counter is a local that dies before TearDown destroys the overview, so it has to leave
    // the listener list here.
    overview->VremoveDanteConnectionPanelListener (&counter);
    overview->VrepaintRequestHandler();
    EXPECT_EQ (counter.calls, 1);
}

TEST_F (DanteEditors, TheMatrixFindsPartnersInOtherDevicesOnly)
{
    auto* a = add (unit ("A", 2, 2));
    auto* b = add (unit ("B", 2, 2));
    auto* aLayer = layer (a);
    auto* bLayer = layer (b);
    ASSERT_NE (aLayer, nullptr);
    ASSERT_NE (bLayer, nullptr);

    // A's columns start at x = 10, B's at x = 60; A's rows at y = 10, B's at y = 60.
    auto* bReceive = bLayer->VgetInputPoint (0);
    VGUIComponent* found = nullptr;
    // For a receive point the x coordinate picks the partner column: 23 is the left edge of A's
    // second column, as columns are 13 apart.
    detail->VguiComponentDanteConnectionTargetHandler (bReceive, 10 + 13, 61, found);
    EXPECT_EQ (found, aLayer->VgetOutputPoint (1));
    // The handler must also overwrite the previous hit with null, since the same variable is
    // passed again.
    detail->VguiComponentDanteConnectionTargetHandler (bReceive, 61, 61, found);
    EXPECT_EQ (found, nullptr) << "its own column is never chosen";

    auto* aTransmit = aLayer->VgetOutputPoint (0);
    detail->VguiComponentDanteConnectionTargetHandler (aTransmit, 10, 10, found);
    EXPECT_EQ (found, nullptr) << "its own row";
    // For a transmit point y decides instead: 73 is B's second row, 60 + 13.
    detail->VguiComponentDanteConnectionTargetHandler (aTransmit, 10, 60 + 13, found);
    EXPECT_EQ (found, bLayer->VgetInputPoint (1));

    // Anything but a matrix point is refused with a log line.
    log->Vclear();
    detail->VguiComponentDanteConnectionTargetHandler (aLayer, 10, 60, found);
    EXPECT_EQ (found, nullptr);
    EXPECT_TRUE (log->VgetErrors().joinIntoString ("\n").contains ("invalid IO object. Skipped!"));

    // A connection request links A's transmit channel 1 to B's receive channel 0.
    detail->VguiComponentDanteConnectionRequestHandler (bReceive, 10 + 13, 61);
    auto* transmitModel = aLayer->VgetOutputPoint (1)->VgetIOModel();
    ASSERT_NE (transmitModel, nullptr);
    // The link is checked in the model, on A's transmit channel, rather than in the view.
    EXPECT_EQ (transmitModel->VgetOutputLinks().size(), 1);
}
