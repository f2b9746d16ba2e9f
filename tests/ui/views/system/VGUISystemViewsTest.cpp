// The system view's ports, cables and components: the paint of every port kind,
// the cable colour and label, the cable styles, the component's sizes, picture and
// menu, and a system view in an editor.
#include "model/connectivity/VConnectivityTestDoubles.h"

#include "core/VEmbeddedResources.h"
#include "model/definitions/VPlainDefinitions.h"
#include "model/system/VSystemComponent.h"
#include "model/system/VSystemIO.h"
#include "model/system/VSystemLink.h"
#include "support/VRecordingViewListener.h"
#include "support/VViewRenderHarness.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/views/VViewKindCheck.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/core/VViewMath.h"
#include "ui/views/core/VViewTestDisplays.h"
#include "ui/views/system/VGUISystemComponent.h"
#include "ui/views/system/VGUISystemIO.h"
#include "ui/views/system/VGUISystemLink.h"

#include <functional>
#include <memory>
#include <vector>

namespace
{
using S = VSharedDrawingResources;

/** Point model types (280000 + point type) and the plain system point. */
constexpr int32_t networkAudioPoint = 280002, networkLogicPoint = 280003, audioPoint = 280004, logicPoint = 280005;
constexpr int32_t networkControlPoint = 280007, controlPoint = 280008, ethernetPoint = 280009, rs232Point = 280010;
constexpr int32_t rs485Point = 280011, potPoint = 280012, usbPoint = 280020, plainPoint = 80002;

// The expected opaque colours: dark grey for the network kinds, dark blue for the other shape
// kinds and pink for the tags that carry an icon. A point without a cable shows the same colour at
// 0.4 alpha.
const juce::Colour darkGrey (0xff202020u), darkBlue (0xff2020a0u), pink (0xffffc0cbu);

// Cleared to transparent and 15 by 10, which has to equal the size of a rendered point, because
// samePicture also compares the bounds.
juce::Image emptyPoint()
{
    return juce::Image (juce::Image::ARGB, 15, 10, true);
}

// Fills the shared path as stored, with no scaling or offset, so the path must already be in the
// point's own coordinates. The shared resources have to be built before this is called.
juce::Image shapeImage (S::Shape shape, juce::Colour colour)
{
    auto image = emptyPoint();
    juce::Graphics g (image);
    g.setColour (colour);
    g.fillPath (*S::VgetShape (shape));
    return image;
}

/** The rounded tag, then (when given) the icon at (2, 0), as a tag point draws them. */
juce::Image tagImage (juce::Colour colour, const juce::Image& icon = {}, bool withTag = true)
{
    auto image = emptyPoint();
    juce::Graphics g (image);
    // Without the tag the colour argument has no effect and the context keeps its default opaque
    // black, so the icon is then drawn at full strength.
    if (withTag)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (0.0f, 0.0f, 15.0f, 10.0f, 2.0f);
    }
    // JUCE draws an image with the opacity of the current colour. An icon over a tag of 0.4 alpha
    // is therefore faded to 0.4 as well, and the views must do the same to match. Drawn from
    // column 2, the icon has 13 columns inside the image; the rest is clipped.
    if (icon.isValid())
        g.drawImageAt (icon, 2, 0);
    return image;
}

// An exact comparison without tolerance. The loop covers the bounds of a; JUCE reads a pixel
// outside an image as transparent, so a smaller b does no harm there, and the final bounds check
// rejects any difference in size.
bool samePicture (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return a.getBounds() == b.getBounds();
}

using PointMaker = std::function<std::unique_ptr<VGUIIO> (VComponent*)>;

// Hides the concrete view class behind one signature, so that a table row can name its view class
// as data. The model is passed on as it is, and several tests pass null.
template <class View>
PointMaker pointMaker()
{
    return [] (VComponent* model) { return std::unique_ptr<VGUIIO> (new View (model)); };
}

// Searches submenus too. The result points at the item inside the menu, so it is valid only while
// the menu lives unchanged; it is null when no item has the ID.
const juce::PopupMenu::Item* menuItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}
} // namespace

// Tests work in one of two ways. Port tests render loose points, whose models and views sit in the
// fixture's vectors. Cable and component tests fill the document first and then show it, in an
// editor or in a plain display. Helpers hand out raw pointers and references into these owners.
class SystemViews : public VConnectivityTest
{
protected:
    // The drawing resources have to exist before a view paints and before an expected picture is
    // made, since both take their shapes and icons from them.
    void SetUp() override
    {
        VConnectivityTest::SetUp();
        VbuildSharedDrawingResources();
    }

    // Views go before the models they point to, and points before the links that were lent to
    // them. The shared drawing resources are released after the last view, and the base fixture is
    // torn down last.
    void TearDown() override
    {
        editor.reset();
        display.reset();
        pointViews.clear();
        points.clear();
        links.clear();
        VreleaseSharedDrawingResources();
        VConnectivityTest::TearDown();
    }

    /** The system component definition 66000 with the given `IO` attributes and picture. */
    static void defineComponent (const juce::String& io, const juce::String& image = {})
    {
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (testModuleType) + "\" NAME=\"Unit\" IMAGE=\""
                                       + image + "\"><IO " + io + "/></DEFINITION>");
        // A failed ASSERT leaves this helper but not the calling test, which then goes on without
        // the new definition.
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VSystemComponentDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), testModuleType);
        // The library belongs to a singleton and outlives the test, so a definition with the same
        // ID from an earlier call or test may still be in it. It is removed first, so that the new
        // attributes are the ones in force.
        auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::systemComponentLibrary);
        if (auto* old = library.VgetDefinitionByID (testModuleType))
            library.vremoveDefinition (old);
        ASSERT_TRUE (library.vaddDefinition (std::move (definition)));
    }

    /** A system component of the document, placed. */
    VSystemComponent* addComponent (const juce::String& name, int x, int y, int w = 100, int h = 100)
    {
        auto* component = dynamic_cast<VSystemComponent*> (VBaseObject::VcreateObject (testModuleType, &document, nullptr));
        EXPECT_NE (component, nullptr);
        component->VsetName (name);
        // The points come from the definition in the library, so defineComponent must have run
        // before. Components added after a second defineComponent get the newer set.
        component->VreConstructIOPointsFromDefinition();
        component->VsetPosition (x, y);
        component->VsetSize (w, h);
        document.VaddChild (component);
        return component;
    }

    /** The index of the first input or output of a point type. */
    static int indexOf (VConnectivityComponent* component, bool output, int32_t pointType)
    {
        // The point type here is the short number of the IO attributes, such as 4 for G_0_T_4_OUT,
        // not the model type 280004 that the loose points use.
        const int count = output ? component->VgetOutputCount() : component->VgetInputCount();
        for (int i = 0; i < count; ++i)
        {
            auto* io = output ? component->VgetOutputPoint (i) : component->VgetInputPoint (i);
            if (io != nullptr && io->VgetPointType() == pointType)
                return i;
        }
        // Records the failure and still returns an index, so the caller carries on with point 0
        // and the test is reported as failed.
        ADD_FAILURE() << "no point of type " << pointType;
        return 0;
    }

    /** A cable of the point type from A's output to B's input. */
    static VSystemLink* cable (VConnectivityComponent* a, VConnectivityComponent* b, int32_t pointType)
    {
        // Both ends are looked up by the same type and passed as object ID plus index. The cast
        // gives null when no link was made or when it is not a system link, which the tests check.
        const int o = indexOf (a, true, pointType), i = indexOf (b, false, pointType);
        return dynamic_cast<VSystemLink*> (a->VgetOutputPoint (o)->VcreateNewOutputLink (a->VgetObjectID(), o, b->VgetObjectID(), i));
    }

    // Builds views for what the document holds at this moment, so components and cables have to be
    // added first. A second call replaces the editor, and view pointers taken from the earlier one
    // are then dangling.
    VBaseEditor& openEditor()
    {
        editor = std::make_unique<VBaseEditor> (&document);
        editor->VinstantiateContainerGUIComponent();
        return *editor;
    }

    // Needs an open editor. Model and view are matched by object ID, and a child of another class
    // gives null.
    VGUIConnectivityComponent* viewOf (const VComponent* model) const
    {
        return dynamic_cast<VGUIConnectivityComponent*> (editor->VgetChildByCompID (model->VgetObjectID()));
    }

    /** The view of the cable that leaves A's first output of the point type. */
    VGUISystemLink* cableView (VConnectivityComponent* a, int32_t pointType) const
    {
        // The view's points are addressed with the index found in the model, which relies on both
        // keeping the same order. Null means that the point has no cable view or that its first
        // one is not a system link view.
        auto* point = viewOf (a)->VgetOutputPoint (indexOf (a, true, pointType));
        return point != nullptr && ! point->VgetOutputLinks().isEmpty()
                   ? dynamic_cast<VGUISystemLink*> (point->VgetOutputLinks()[0]) : nullptr;
    }

    static void setTexts (VSystemLink* model, VGUISystemLink* view, const juce::String& type, const juce::String& id,
                          const juce::String& colour = {})
    {
        // The model takes the ID before the type, the reverse of this helper's order. The view is
        // then told to re-read the model, so a test can check it straight away.
        model->VsetCableTexts (id, type, "", "", colour);
        view->VrefreshFromDataModel();
    }

    //==============================================================================
    /** A point model of the type and behaviour, owned by the fixture. */
    VIO& point (int32_t type, int behaviour)
    {
        // Created without a document or parent, so nothing else owns the point and the fixture's
        // list takes it over. The behaviour is passed on unchecked, which lets a test use a value
        // outside the known kinds.
        auto* io = dynamic_cast<VIO*> (VBaseObject::VcreateObject (type, nullptr, nullptr));
        EXPECT_NE (io, nullptr) << type;
        points.emplace_back (io);
        io->VsetPointKind (behaviour);
        return *io;
    }

    // The view is initialised before it is handed out. The returned reference survives later
    // calls, because growing the vector moves the unique pointers and not the views.
    VGUIIO& pointView (const PointMaker& make, VComponent* model)
    {
        pointViews.push_back (make (model));
        pointViews.back()->VobjectInitialize();
        return *pointViews.back();
    }

    /** Gives the point a cable, so that its connected flag is set. */
    void plugIn (VIO& io)
    {
        auto link = std::make_unique<VLink>();
        link->VobjectInitialize();
        if (io.VisOutput())
        {
            // An output point takes over the link, hence the release. The other two kinds merely
            // borrow it, so below it stays in the fixture's list until the points are gone.
            ASSERT_TRUE (io.VaddOutputLink (link.release()));
            return;
        }
        ASSERT_TRUE (io.VisInOut() ? io.VaddInOutDestLink (link.get()) : io.VaddInputLink (link.get()));
        links.push_back (std::move (link));
    }

    // Pixel (7, 4) is the middle of the 15 by 10 point and lies inside the filled shape, away from
    // its smoothed edges.
    static juce::uint32 centreOf (VGUIIO& view) { return VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (view), 7, 4); }

    // An ARGB image keeps its channels multiplied by alpha, so a translucent colour can read back
    // slightly changed. In 0x66202020 each channel would be 32 * 102 / 255 = 12.8 and has to be
    // stored as a whole number. Sending the expected colour through one pixel gives it the same
    // rounding.
    static juce::uint32 stored (juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 1, 1, true);
        image.setPixelAt (0, 0, colour);
        return image.getPixelAt (0, 0).getARGB();
    }

    // Declared before the other members and so destroyed after them; the editor is built on a
    // pointer to it.
    VTestDocument document;
    std::unique_ptr<VBaseEditor> editor;
    // A host for views that is not an editor, used where a test needs a component view without the
    // editor around it.
    std::unique_ptr<VViewTestDisplay> display;
    // Holds just the links lent to input and in-out points; those of output points belong to the
    // point.
    std::vector<std::unique_ptr<VLink>> links;
    std::vector<std::unique_ptr<VIO>> points;
    std::vector<std::unique_ptr<VGUIIO>> pointViews;
};

//==============================================================================
// Ports

TEST_F (SystemViews, EachShapeKindFillsItsFamilyShapeInItsColour)
{
    struct Row
    {
        const char* kind;
        PointMaker make;
        int32_t modelType;
        // Indexed by behaviour: 0 is input, 1 is output and 2 is in-out.
        S::Shape shapes[3];
        juce::Colour colour;
    };
    const Row rows[] = {
        { "network audio", pointMaker<VGUISystemNetworkAudioIO>(), networkAudioPoint, { S::dspAudioInputShape, S::dspAudioOutputShape, S::dspAudioInOutShape }, darkGrey },
        { "network logic", pointMaker<VGUISystemNetworkLogicIO>(), networkLogicPoint, { S::dspLogicInputShape, S::dspLogicOutputShape, S::dspLogicInOutShape }, darkGrey },
        { "network control", pointMaker<VGUISystemNetworkControlIO>(), networkControlPoint, { S::dspControlInputShape, S::dspControlOutputShape, S::dspControlInOutShape }, darkGrey },
        { "audio", pointMaker<VGUISystemAudioIO>(), audioPoint, { S::dspAudioInputShape, S::dspAudioOutputShape, S::dspAudioInOutShape }, darkBlue },
        { "logic", pointMaker<VGUISystemLogicIO>(), logicPoint, { S::dspLogicInputShape, S::dspLogicOutputShape, S::dspLogicInOutShape }, darkBlue },
        { "control", pointMaker<VGUISystemControlIO>(), controlPoint, { S::dspControlInputShape, S::dspControlOutputShape, S::dspControlInOutShape }, darkBlue },
    };
    for (const auto& row : rows)
        for (int behaviour = 0; behaviour < 3; ++behaviour)
        {
            SCOPED_TRACE (juce::String (row.kind) + ", behaviour " + juce::String (behaviour));
            // Each pass needs a new point, because the first picture expects one without a cable
            // and plugIn is not undone.
            auto& model = point (row.modelType, behaviour);
            auto& view = pointView (row.make, &model);
            EXPECT_TRUE (samePicture (VViewRenderHarness::Vrender (view),
                                      shapeImage (row.shapes[behaviour], VViewMath::VwithAlpha (row.colour, 0.4f))));
            // The same view is rendered again without a refresh, so the connected flag has to
            // reach the paint by itself. Only the alpha changes, from 0.4 to full; the shape
            // stays.
            plugIn (model);
            EXPECT_TRUE (samePicture (VViewRenderHarness::Vrender (view), shapeImage (row.shapes[behaviour], row.colour)));
        }
}

TEST_F (SystemViews, ANetworkAudioInputIsDarkGreyUntilSelectedAndRedAsADropPartner)
{
    auto& model = point (networkAudioPoint, VIO::inputKind);
    auto& view = pointView (pointMaker<VGUISystemNetworkAudioIO>(), &model);
    // 0x66 is 102, which is 0.4 of 255: the faded colour of a point without a cable.
    EXPECT_EQ (centreOf (view), stored (juce::Colour (0x66202020u)));
    plugIn (model);
    EXPECT_EQ (centreOf (view), 0xff202020u);
    view.vsetThumbVisible (true);
    EXPECT_EQ (centreOf (view), 0xffc6802fu);
    // The point is still selected here, so red also shows that the drop mark takes precedence over
    // the selection colour.
    view.VsetDropHighlight (true);
    EXPECT_EQ (centreOf (view), 0xffff0000u);
}

TEST_F (SystemViews, APlainPortIsAWhiteTagThatIsRedOnlyWhileSelected)
{
    auto& model = point (plainPoint, VIO::outputKind);
    auto& view = pointView (pointMaker<VGUISystemIO>(), &model);
    // The point has no cable and yet the tag is expected at full alpha: the fading of the other
    // kinds does not apply to the plain port.
    const auto white = tagImage (juce::Colour (0xffffffffu));
    EXPECT_TRUE (samePicture (VViewRenderHarness::Vrender (view), white));
    view.VsetDropHighlight (true);
    EXPECT_TRUE (samePicture (VViewRenderHarness::Vrender (view), white)) << "the drop mark is not drawn";
    view.vsetThumbVisible (true);
    EXPECT_TRUE (samePicture (VViewRenderHarness::Vrender (view), tagImage (juce::Colour (0xffff0000u))));

    EXPECT_TRUE (samePicture (VViewRenderHarness::Vrender (pointView (pointMaker<VGUISystemIO>(), nullptr)), white));
}

TEST_F (SystemViews, AShapeKindWithoutAModelOrWithAnUnknownBehaviourIsTheWhiteTag)
{
    const auto white = tagImage (juce::Colour (0xffffffffu));
    // In-out is the highest known behaviour and still gets its shape, which fixes where the
    // fallback to the white tag begins.
    auto& inOut = point (logicPoint, VIO::inOutKind);
    EXPECT_TRUE (samePicture (VViewRenderHarness::Vrender (pointView (pointMaker<VGUISystemLogicIO>(), &inOut)),
                              shapeImage (S::dspLogicInOutShape, VViewMath::VwithAlpha (darkBlue, 0.4f))));
    // Behaviour 5 lies outside 0 to 2 and has no shape. The fallback is opaque white although this
    // point has no cable either.
    auto& odd = point (logicPoint, 5);
    EXPECT_TRUE (samePicture (VViewRenderHarness::Vrender (pointView (pointMaker<VGUISystemLogicIO>(), &odd)), white));
    EXPECT_TRUE (samePicture (VViewRenderHarness::Vrender (pointView (pointMaker<VGUISystemNetworkControlIO>(), nullptr)), white));
}

TEST_F (SystemViews, TagKindsDrawTheirIconUnscaledAndCutAtThePointsEdge)
{
    struct Row
    {
        PointMaker make;
        int32_t modelType;
        S::ImageID icon;
    };
    const Row rows[] = {
        { pointMaker<VGUISystemRS485IO>(), rs485Point, S::rs485Image },
        { pointMaker<VGUISystemRS232IO>(), rs232Point, S::rs232Image },
        { pointMaker<VGUISystemUSBIO>(), usbPoint, S::usbImage },
        { pointMaker<VGUISystemPotIO>(), potPoint, S::potImage },
        { pointMaker<VGUISystemEthernetIO>(), ethernetPoint, S::networkInterfaceImage },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (S::VgetImageResourceName (row.icon));
        const auto& icon = S::VgetImage (row.icon);
        ASSERT_TRUE (icon.isValid());
        // Guards the test itself: an icon of 15 pixels or less might fit without being scaled or
        // cut, and the comparison below would then prove little.
        EXPECT_GT (icon.getWidth(), 15) << "wider than the point";

        auto& model = point (row.modelType, VIO::outputKind);
        auto& view = pointView (row.make, &model);
        EXPECT_TRUE (samePicture (VViewRenderHarness::Vrender (view), tagImage (VViewMath::VwithAlpha (pink, 0.4f), icon)));
        plugIn (model);
        EXPECT_TRUE (samePicture (VViewRenderHarness::Vrender (view), tagImage (pink, icon)));

        // Without a model only the icon; the two columns left of it stay empty.
        const auto bare = VViewRenderHarness::Vrender (pointView (row.make, nullptr));
        // With no model there is no connected state to read, so the icon is expected at full
        // opacity and the tag is left out. The pink argument is unused here.
        EXPECT_TRUE (samePicture (bare, tagImage (pink, icon, false)));
        EXPECT_EQ (bare.getPixelAt (0, 5).getAlpha(), 0);
    }

    // A missing icon leaves the tag alone.
    VbuildSharedDrawingResources ([] (const char* name, int& size) -> const void* {
        // Withholds a single resource and passes every other name on to the embedded data, so the
        // absent icon is the one thing that differs from the earlier pictures.
        return juce::String (name) == "RS232_png" ? nullptr : VUtility::VgetEmbeddedResource (name, size);
    });
    auto& model = point (rs232Point, VIO::inputKind);
    EXPECT_TRUE (samePicture (VViewRenderHarness::Vrender (pointView (pointMaker<VGUISystemRS232IO>(), &model)),
                              tagImage (VViewMath::VwithAlpha (pink, 0.4f))));
}

//==============================================================================
// Cables

TEST_F (SystemViews, TheCableLabelShowsTypeAndIDBesideTheSourceEnd)
{
    defineComponent ("G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\"");
    // Both components share the same y and size, so the output of A and the input of B are level
    // and the wire between them needs no bends.
    auto* a = addComponent ("A", 100, 100);
    auto* b = addComponent ("B", 400, 100);
    auto* model = cable (a, b, 4);
    ASSERT_NE (model, nullptr);
    openEditor();
    auto* wire = cableView (a, 4);
    ASSERT_NE (wire, nullptr);
    ASSERT_EQ (wire->VgetRoutePointCount(), 0) << "level ends: a straight wire";
    const auto source = wire->VgetSourcePosition();

    struct Row
    {
        const char* type;
        const char* id;
        const char* label;
        int width;
    };
    // The widths follow 5 pixels a character plus 8: "TTTT ID:CC" has 10 characters, so 58, and
    // "ID:CC" has 5, so 33. The row without texts stands between labelled rows on purpose: the
    // label has to disappear there and be made again for the last row.
    const Row rows[] = {
        { "TTTT", "CC", "TTTT ID:CC", 58 },
        { "", "CC", "ID:CC", 33 },
        { "TTTT", "", "TTTT", 28 },
        { "", "", "", 0 },
        { "CAT5", "7", "CAT5 ID:7", 53 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        setTexts (model, wire, row.type, row.id);
        // An empty type drops its text and the space after it, and an empty ID drops the "ID:"
        // mark as well.
        EXPECT_EQ (wire->VgetCableLabelText(), row.label);
        auto* label = wire->VgetCableLabel();
        if (row.width == 0)
        {
            EXPECT_EQ (label, nullptr);
            // A null label pointer alone would not show that the old label was taken off its
            // parent, so the editor's children are searched too.
            for (auto* child : editor->getChildren())
                EXPECT_EQ (dynamic_cast<juce::Label*> (child), nullptr) << "no label is left on the editor";
            continue;
        }
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText(), row.label);
        EXPECT_EQ (label->getParentComponent(), editor.get());
        EXPECT_TRUE (label->isVisible());
        // The label starts 3 pixels right of the source end, with its top at the height of the
        // wire.
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (source.x + 3, source.y, row.width, 9));
        EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colour (0xffffff00u));
        EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (0, 4, 0, 0));
        EXPECT_EQ (label->getFont().getHeight(), 11.0f);
    }

    // The wire's picture carries the yellow box where the label stands.
    setTexts (model, wire, "TTTT", "CC");
    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
    // The label begins at source.x + 3, so this pixel is its second column. That lies within the 4
    // pixel left border, where no letter can cover the background.
    EXPECT_EQ (picture.getPixelAt (source.x + 4, source.y + 1).getARGB(), 0xffffff00u);
}

TEST_F (SystemViews, ALabelGoesLeftOfTheSourceWhenTheWireLeavesLeftwardsButNeverLeftOfZero)
{
    defineComponent ("G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\"");
    auto* a = addComponent ("A", 0, 100);
    auto* b = addComponent ("B", 400, 100);
    auto* model = cable (a, b, 4);
    ASSERT_NE (model, nullptr);
    openEditor();
    auto* wire = cableView (a, 4);
    ASSERT_NE (wire, nullptr);
    const auto source = wire->VgetSourcePosition();

    // A stored route whose first bend is level with the source end, then left of it.
    for (int bendX : { source.x, source.x - 20 })
    {
        SCOPED_TRACE (bendX);
        // Two bends are stored at the same place, which makes the first route point's x the value
        // under test. The first pass has it equal to the source's x, so the label must move left
        // on equality and not just when the wire truly runs left.
        model->VsetRouteType (2);
        model->VsetBendPoint (0, bendX, source.y);
        model->VsetBendPoint (1, bendX, source.y);
        model->VsetHasBends (true);
        setTexts (model, wire, "AB", "1");
        ASSERT_EQ (wire->VgetRoutePointCount(), 2);
        ASSERT_EQ (wire->VgetRoutePoint (0).x, bendX);
        ASSERT_NE (wire->VgetCableLabel(), nullptr);
        // "AB ID:1": 7 characters, 43 pixels.
        EXPECT_EQ (wire->VgetCableLabel()->getBounds(), juce::Rectangle<int> (source.x - 43 - 3, source.y, 43, 9));
    }

    // The wire keeps the leftward route of the last pass. Forty characters give 40 * 5 + 8 = 208
    // pixels.
    setTexts (model, wire, juce::String::repeatedString ("T", 40), "");
    ASSERT_NE (wire->VgetCableLabel(), nullptr);
    // Confirms that the unlimited position would be negative; otherwise the next check would not
    // exercise the limit. The label is then moved to 0 and keeps its full width.
    EXPECT_LT (source.x - 208 - 3, 0);
    EXPECT_EQ (wire->VgetCableLabel()->getBounds(), juce::Rectangle<int> (0, source.y, 208, 9));
}

TEST_F (SystemViews, TheCableColourIsTheNamedColourOrTheViewsDefault)
{
    defineComponent ("G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\" G_0_T_2_IN=\"1\" G_0_T_2_OUT=\"1\"");
    auto* a = addComponent ("A", 100, 100);
    auto* b = addComponent ("B", 400, 100);
    // Two cables join the same components, one per point type, so every colour name is tried on a
    // view with the blue default and on one with the grey default.
    auto* audio = cable (a, b, 4);
    auto* network = cable (a, b, 2);
    ASSERT_NE (audio, nullptr);
    ASSERT_NE (network, nullptr);
    EXPECT_NE (dynamic_cast<VSystemNetworkAudioLink*> (network), nullptr);
    openEditor();
    auto* audioWire = cableView (a, 4);
    auto* networkWire = cableView (a, 2);
    ASSERT_NE (audioWire, nullptr);
    ASSERT_NE (dynamic_cast<VGUISystemNetworkLink*> (networkWire), nullptr);

    struct Row
    {
        const char* name;
        juce::uint32 audioColour, networkColour;
    };
    // Spaces around a name and its letter case are ignored, but a space inside is not: "dark red"
    // is unknown while "DarkRed" is found. An unknown name gives transparent black and not the
    // default, which is kept for the empty name. The last row checks that the default returns
    // after other colours.
    const Row rows[] = {
        { "", 0xff2020a0u, 0xff202020u },
        { " RED ", 0xffff0000u, 0xffff0000u },
        { "red", 0xffff0000u, 0xffff0000u },
        { "DarkRed", 0xff8b0000u, 0xff8b0000u },
        { "dark red", 0x00000000u, 0x00000000u },
        { "nocolour", 0x00000000u, 0x00000000u },
        { "", 0xff2020a0u, 0xff202020u },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String ("\"") + row.name + "\"");
        setTexts (audio, audioWire, "", "", row.name);
        setTexts (network, networkWire, "", "", row.name);
        // The computed colour and the fill actually used for the stroke are checked separately, so
        // a colour that is worked out but not applied would show up.
        EXPECT_EQ (audioWire->VgetCableColour().getARGB(), row.audioColour);
        EXPECT_EQ (audioWire->getStrokeFill().colour.getARGB(), row.audioColour);
        EXPECT_EQ (networkWire->VgetCableColour().getARGB(), row.networkColour);
        EXPECT_EQ (networkWire->getStrokeFill().colour.getARGB(), row.networkColour);
        EXPECT_EQ (audioWire->getStrokeType().getStrokeThickness(), 1.0f);
    }
    EXPECT_EQ (audioWire->VgetDefaultCableColour().getARGB(), 0xff2020a0u);
    EXPECT_EQ (networkWire->VgetDefaultCableColour().getARGB(), 0xff202020u);
}

TEST_F (SystemViews, ASelectedOrHighlightedCableIsThickAndReturnsToItsCableColour)
{
    defineComponent ("G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\"");
    auto* a = addComponent ("A", 100, 100);
    // B stands 100 pixels lower than A, so the wire needs two bends, which the presses below rely
    // on.
    auto* b = addComponent ("B", 400, 200);
    auto* model = cable (a, b, 4);
    ASSERT_NE (model, nullptr);
    // Set before the editor exists, so the view has to pick the colour up when it is built,
    // without a refresh.
    model->VsetCableTexts ("", "", "", "", "green");
    openEditor();
    auto* wire = cableView (a, 4);
    ASSERT_NE (wire, nullptr);
    ASSERT_EQ (wire->VgetRoutePointCount(), 2);
    const auto green = juce::Colour (0xff008000u);
    // Reads the stroke afresh at each call, so one lambda serves before and after every change.
    auto style = [wire] { return std::make_pair (wire->getStrokeFill().colour, wire->getStrokeType().getStrokeThickness()); };
    EXPECT_EQ (style(), std::make_pair (green, 1.0f));

    // Takes a position in the editor's coordinates and subtracts the wire's own, because the event
    // is addressed to the wire. The handlers are called directly, so no hit test of the editor
    // decides who gets the press.
    auto press = [wire] (juce::Point<int> at) {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), (at - wire->getPosition()).toFloat(),
                                      juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                      juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                      juce::MouseInputSource::defaultTiltY, wire, wire, now,
                                      (at - wire->getPosition()).toFloat(), now, 1, false);
        wire->mouseDown (event);
        wire->mouseUp (event);
    };

    // A bend alone: the cable keeps its colour and width.
    const auto bend = wire->VgetRoutePoint (1);
    press (bend);
    ASSERT_TRUE (wire->VisThumbVisible());
    ASSERT_FALSE (wire->VisWholeLinkSelected());
    EXPECT_EQ (style(), std::make_pair (green, 1.0f));

    editor->VresetSelectionLists();
    // Halfway between the last bend and the destination, at the height of that bend: a spot on the
    // final level stretch and away from the bends, so the press selects the whole cable. The
    // selection was reset first to drop the bend selected before.
    press ({ (bend.x + wire->VgetDestinationPosition().x) / 2, bend.y });
    ASSERT_TRUE (wire->VisWholeLinkSelected());
    EXPECT_EQ (style(), std::make_pair (juce::Colour (0xffffa500u), 4.0f));
    editor->VresetSelectionLists();
    EXPECT_EQ (style(), std::make_pair (green, 1.0f));

    // Highlighting is checked with nothing selected, so the red and the width of 4 come from the
    // highlight alone.
    wire->VsetHighlighted (true);
    EXPECT_EQ (style(), std::make_pair (juce::Colour (0xffff0000u), 4.0f));
    wire->VsetHighlighted (false);
    EXPECT_EQ (style(), std::make_pair (green, 1.0f));
}

TEST_F (SystemViews, UnderAPlainDisplayACableLogsEachLabelUpdateAndKeepsItsColour)
{
    defineComponent ("G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\"");
    auto* a = addComponent ("A", 100, 100);
    auto* b = addComponent ("B", 400, 100);
    auto* model = cable (a, b, 4);
    ASSERT_NE (model, nullptr);
    model->VsetCableTexts ("7", "CAT5", "", "", "green");

    display = std::make_unique<VViewTestDisplay>();
    auto* shown = display->addViewOf<VGUISystemComponent> (a);
    display->addViewOf<VGUISystemComponent> (b);
    auto* point = shown->VgetOutputPoint (indexOf (a, true, 4));
    ASSERT_NE (point, nullptr);
    auto* wire = dynamic_cast<VGUISystemLink*> (point->VgetOutputLinks()[0]);
    ASSERT_NE (wire, nullptr);

    const juce::String line ("VGUISystemLink->vupdateCableLabel : Null container to show label");
    // Building the views may already have logged this line, so the checks below count from here
    // and not from zero.
    const int before = log->count (line);
    wire->VrefreshFromDataModel();
    EXPECT_EQ (log->count (line), before + 2) << "once after the path, once more at the end of the refresh";
    wire->VupdatePathPosition();
    EXPECT_EQ (log->count (line), before + 3);
    EXPECT_TRUE (log->contains ("*ERROR  * " + line));

    // With no container no label is made, but the text and the named colour are still worked out:
    // the failed label update must not cut the refresh short.
    EXPECT_EQ (wire->VgetCableLabel(), nullptr);
    EXPECT_EQ (wire->VgetCableLabelText(), "CAT5 ID:7");
    EXPECT_EQ (wire->getStrokeFill().colour, juce::Colour (0xff008000u));
    display.reset();
}

//==============================================================================
// Components

TEST_F (SystemViews, AComponentIsNeverSmallerThan80By60AndShowsItsPicture)
{
    defineComponent ("G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\"", "RS232.png");
    // Asks for less than the minimum in both directions. The values read below come from the
    // model, which holds 80 by 60 once the editor is open.
    auto* a = addComponent ("A", 100, 100, 20, 20);
    openEditor();
    auto* view = dynamic_cast<VGUISystemComponent*> (viewOf (a));
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (a->VgetWidth(), 80);
    EXPECT_EQ (a->VgetHeight(), 60);
    EXPECT_EQ (view->VgetMaximumWidth(), 300);
    EXPECT_EQ (view->VgetMaximumHeight(), 500);

    view->VbeginSizePositionChange();
    // The size values are far below any allowed size, so the result has to be limited to the
    // minimum. The change is made between VbeginSizePositionChange and VmarkModelChangedIfMoved.
    view->VsetComponentSizeAndPosition (0, 0, -500, -500, true);
    view->VmarkModelChangedIfMoved();
    EXPECT_EQ (view->VgetComponentWidth(), 80);
    EXPECT_EQ (view->VgetComponentHeight(), 60);

    EXPECT_EQ (view->VgetBodyFillColour(), juce::Colour (0xff808080u));
    // Black from the initialisation; a re-read takes the model's border colour.
    EXPECT_EQ (view->VgetBorderColour(), juce::Colours::darkslategrey);
    {
        // A second view of the same model that is initialised but not re-read, which is why it
        // still has the black border. It ends with this block, before the model's editor is
        // replaced.
        VGUISystemComponent fresh (a);
        fresh.VobjectInitialize();
        EXPECT_EQ (fresh.VgetBorderColour(), juce::Colour (0xff000000u));
    }
    ASSERT_TRUE (view->VgetIconImage().isValid());
    EXPECT_EQ (view->VgetIconWidth(), 26);
    EXPECT_EQ (view->VgetIconHeight(), 26);

    // A picture that is not among the resources leaves the component without one.
    defineComponent ("G_0_T_4_IN=\"1\"", "sys_missing.png");
    auto* b = addComponent ("B", 300, 100);
    // Replaces the editor, so the view of the first component must not be used from here on.
    openEditor();
    auto* other = dynamic_cast<VGUISystemComponent*> (viewOf (b));
    ASSERT_NE (other, nullptr);
    EXPECT_FALSE (other->VgetIconImage().isValid());
}

TEST_F (SystemViews, TheComponentMenuOffersFourItemsWhileEditingInSuperUserMode)
{
    defineComponent ("G_0_T_4_IN=\"1\"");
    auto* a = addComponent ("A", 100, 100);
    display = std::make_unique<VViewTestDisplay>();
    auto* view = display->addViewOf<VGUISystemComponent> (a);
    VRecordingViewListener recorder;
    view->VaddGUIComponentListener (&recorder);

    juce::PopupMenu menu;
    EXPECT_TRUE (view->VaddPopupMenuItems (menu));
    juce::StringArray items;
    // Walks the top level only, in display order, and writes a separator as a dash, so one string
    // checks the IDs, texts and order together.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (it.getItem().isSeparator ? "-" : juce::String (it.getItem().itemID) + " " + it.getItem().text);
    EXPECT_EQ (items.joinIntoString (", "), "41 Copy, 40 Delete, -, 42 Move to Top, 43 Move to Back");
    EXPECT_TRUE (menuItem (menu, 41)->isEnabled);

    struct Mode
    {
        int online;
        bool superUser;
    };
    // These are the combinations other than online 0 with super user. In each the call still
    // returns true but adds nothing, so the return value does not tell whether there are items.
    for (const auto& mode : { Mode { 1, true }, Mode { 0, false }, Mode { 1, false } })
    {
        view->VsetDisplayMode (mode.online, mode.superUser);
        juce::PopupMenu none;
        EXPECT_TRUE (view->VaddPopupMenuItems (none));
        EXPECT_EQ (none.getNumItems(), 0);
    }

    // The display is still in the last mode, where the menu is empty, so performing an action does
    // not depend on the mode.
    for (int id : { 40, 41, 42, 43 })
        view->VperformPopupAction (id);
    std::vector<int> slots;
    for (const auto& call : recorder.calls())
        slots.push_back (call.slot);
    // One listener call per action, in the order performed: 40 gives 34, 41 gives 35, 42 gives 37
    // and 43 gives 38. The slots are not consecutive, as 36 is skipped.
    EXPECT_EQ (slots, (std::vector<int> { 34, 35, 37, 38 }));
    // The recorder is a local and ends before TearDown, so it has to be unregistered while the
    // view still exists.
    view->VremoveGUIComponentListener (&recorder);
    display.reset();
}

//==============================================================================
TEST_F (SystemViews, EveryComponentPortAndCableOfASystemViewHasTheViewItsTypeNames)
{
    // Eleven outputs and four inputs make 15 points a component, hence 2 * 15 below. The inputs
    // cover just the four types that get a cable.
    defineComponent ("G_0_T_2_OUT=\"1\" G_0_T_3_OUT=\"1\" G_0_T_4_OUT=\"1\" G_0_T_5_OUT=\"1\" G_0_T_7_OUT=\"1\" "
                     "G_0_T_8_OUT=\"1\" G_0_T_9_OUT=\"1\" G_0_T_10_OUT=\"1\" G_0_T_11_OUT=\"1\" G_0_T_12_OUT=\"1\" "
                     "G_0_T_20_OUT=\"1\" G_0_T_2_IN=\"1\" G_0_T_4_IN=\"1\" G_0_T_9_IN=\"1\" G_0_T_10_IN=\"1\"");
    auto* a = addComponent ("A", 100, 100, 100, 200);
    auto* b = addComponent ("B", 400, 100, 100, 200);
    for (int32_t type : { 2, 4, 9, 10 })
        ASSERT_NE (cable (a, b, type), nullptr) << type;

    openEditor();
    const auto check = VViewKindCheck::Vof (*editor);
    EXPECT_TRUE (check.mismatches.isEmpty()) << check.mismatches.joinIntoString ("\n");
    EXPECT_EQ (check.blocks, 2);
    EXPECT_EQ (check.points, 2 * 15);
    EXPECT_EQ (check.links, 4);
    // Sixteen type IDs, as many as one component, eleven kinds of port and four cables. Mismatches
    // alone would not reveal a kind that was never shown, so each ID must also have been seen.
    for (int32_t type : { 501000, 501102, 501103, 501104, 501105, 501106, 501107, 501108, 501109, 501110, 501111, 501116,
                          501202, 501205, 501208, 501211 })
        EXPECT_TRUE (check.typesSeen.contains (type)) << type;
    EXPECT_EQ (log->count ("Error creating GUI IO object"), 0) << log->text();
    EXPECT_EQ (log->count ("Unknown object ID"), 0) << log->text();
    EXPECT_EQ (log->count ("Not Yet Implemented object ID"), 0) << log->text();
    // The editor can hold labels, so the message that the plain display provokes must be absent
    // here.
    EXPECT_EQ (log->count ("Null container to show label"), 0) << log->text();
}
