// The IO point kinds of the DSP and control-logic schematics: the shape each kind
// fills for each behaviour, the colour of each state, the physical points' outline,
// tooltip and compatibility rule.
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "support/VViewRenderHarness.h"

#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/core/VViewMath.h"
#include "ui/views/modules/VGUICTLIO.h"
#include "ui/views/modules/VGUIDSPIO.h"
#include "ui/views/modules/VGUIDSPPhysicalIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
using S = VSharedDrawingResources;

/** The point model classes of the rows, by object-type ID. */
constexpr int32_t localAudioType = 280000, localLogicType = 280001, localControlType = 280006;
constexpr int32_t ctlLogicType = 280017, ctlNumericType = 280018, ctlByteStreamType = 280019;
// The last two digits of the physical types return later as signal kinds: the compatibility test
// has the physical audio point (280014) accept kind 14 and refuse kind 15.
constexpr int32_t physicalAudioType = 280014, physicalLogicType = 280015, physicalControlType = 280016;

// Both colours are the opaque look of a linked point. The look without a link is the same colour
// at alpha 0.4, which the tests derive with `VwithAlpha` instead of listing it apart.
const juce::Colour pink (0xffffc0cbu);
const juce::Colour green (0xff009000u);

/** A 15 x 10 image with only the shape filled in the colour, as a point draws it. */
juce::Image shapeImage (S::Shape shape, juce::Colour colour)
{
    // The last argument clears the image, so pixels outside the shape are fully transparent. A
    // point that paints anything beyond its shape therefore differs from this reference.
    juce::Image image (juce::Image::ARGB, 15, 10, true);
    juce::Graphics g (image);
    g.setColour (colour);
    // The shape pointer is dereferenced without a check, so this may run only between
    // `VbuildSharedDrawingResources` and `VreleaseSharedDrawingResources`, which the fixture calls
    // in `SetUp` and `TearDown`.
    g.fillPath (*S::VgetShape (shape));
    return image;
}

/** A colour as an image stores it (translucent colours are kept premultiplied). */
juce::uint32 stored (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    // Writing and reading back applies the same rounding that a drawn pixel goes through. At alpha
    // 0x66 a channel is kept in about 102 steps instead of 255, so comparing with the unrounded
    // colour could fail by a step or two.
    image.setPixelAt (0, 0, colour);
    return image.getPixelAt (0, 0).getARGB();
}

/** The `VGUIIO` square: the whole point red. */
juce::Image redSquare()
{
    juce::Image image (juce::Image::ARGB, 15, 10, true);
    image.clear (image.getBounds(), juce::Colour (0xffff0000u));
    return image;
}

/** The first pixel where two images differ, or an empty text. */
juce::String firstDifference (const juce::Image& a, const juce::Image& b)
{
    // The size check comes first because `getPixelAt` gives a transparent colour outside the
    // image. Without it, a larger image with an empty border could pass as equal.
    if (a.getBounds() != b.getBounds())
        return "sizes differ";
    // Rows are scanned from the top and each row from the left, so the reported pixel is the
    // topmost difference and the leftmost one in that row.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return "(" + juce::String (x) + ", " + juce::String (y) + "): " + a.getPixelAt (x, y).toDisplayString (true)
                       + " vs " + b.getPixelAt (x, y).toDisplayString (true);
    // The empty text is the success value: callers expect it to equal "", so a failed check prints
    // the position and both colours.
    return {};
}

using ViewMaker = std::function<std::unique_ptr<VGUIIO> (VComponent*)>;

template <class View>
ViewMaker maker()
{
    // The pointer is wrapped as the base type at once, so makers for different view classes share
    // one signature and can sit side by side in a table of rows.
    return [] (VComponent* model) { return std::unique_ptr<VGUIIO> (new View (model)); };
}
} // namespace

// Owns the models, links and views of a test and keeps the shared shapes alive around them. A test
// gets a model from `point`, shows it with `view`, renders it, and may call `connect` and render
// again to see the linked state.
class PointKinds : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // The shapes must exist before a point is drawn and before `shapeImage` looks one up.
        VbuildSharedDrawingResources();
    }

    void TearDown() override
    {
        // The order matters: views go before the models they listen to, and models before the
        // links attached to them. Clearing here and not in the destructor also means that no view
        // is left when the shared shapes are released below.
        views.clear();
        points.clear();
        links.clear();
        VreleaseSharedDrawingResources();
        VTempDataFolder::TearDown();
    }

    /** A point model of the type and behaviour, owned by the fixture. */
    VIO& point (int32_t type, int behaviour)
    {
        auto* io = dynamic_cast<VIO*> (VBaseObject::VcreateObject (type, nullptr, nullptr));
        EXPECT_NE (io, nullptr) << type;
        points.emplace_back (io);
        // Set before the caller builds a view, so the view finds the behaviour in place from the
        // start. The number is passed on unchecked, which lets a test ask for 5, a behaviour with
        // no shape.
        io->VsetPointKind (behaviour);
        return *io;
    }

    /** A view of the model made as the factory does (construction, initialisation). */
    VGUIIO& view (const ViewMaker& make, VComponent* model)
    {
        views.push_back (make (model));
        views.back()->VobjectInitialize();
        // The vector holds pointers, so this reference stays valid when later calls add views and
        // the vector grows.
        return *views.back();
    }

    /** Gives the point a link of the kind it takes, so that its connected flag is set. */
    void connect (VIO& io)
    {
        auto link = std::make_unique<VLink>();
        link->VobjectInitialize();
        if (io.VisOutput())
        {
            // For an output point the fixture gives up its hold on the link. The input and in/out
            // cases below lend the pointer and keep the link in `links`.
            ASSERT_TRUE (io.VaddOutputLink (link.release()));
            return;
        }
        // A failed `ASSERT_TRUE` leaves only this helper, not the test that called it, so the test
        // goes on with an unlinked point.
        ASSERT_TRUE (io.VisInOut() ? io.VaddInOutDestLink (link.get()) : io.VaddInputLink (link.get()));
        links.push_back (std::move (link));
    }

    // The views go first: they leave their models' listener lists.
    std::vector<std::unique_ptr<VLink>> links;
    std::vector<std::unique_ptr<VIO>> points;
    // Members are destroyed in reverse order of declaration, so standing last makes the views go
    // first, the same order as in `TearDown`.
    std::vector<std::unique_ptr<VGUIIO>> views;
};

//==============================================================================
TEST_F (PointKinds, EachLocalKindFillsTheShapeOfItsFamilyForEachBehaviour)
{
    struct Row
    {
        const char* kind;
        ViewMaker make;
        int32_t modelType;
        // Indexed by the behaviour number: element 0 is the input shape, 1 the output shape and 2
        // the in/out shape.
        S::Shape shapes[3];
    };
    // The control logic row names the same three shapes as the DSP logic row. Numeric and byte
    // stream points have sets of their own.
    const Row rows[] = {
        { "DSP audio", maker<VGUIDSPLocalAudioIO>(), localAudioType, { S::dspAudioInputShape, S::dspAudioOutputShape, S::dspAudioInOutShape } },
        { "DSP logic", maker<VGUIDSPLocalLogicIO>(), localLogicType, { S::dspLogicInputShape, S::dspLogicOutputShape, S::dspLogicInOutShape } },
        { "DSP control", maker<VGUIDSPLocalControlIO>(), localControlType, { S::dspControlInputShape, S::dspControlOutputShape, S::dspControlInOutShape } },
        { "control logic", maker<VGUICTLLogicIO>(), ctlLogicType, { S::dspLogicInputShape, S::dspLogicOutputShape, S::dspLogicInOutShape } },
        { "numeric", maker<VGUICTLNumericIO>(), ctlNumericType, { S::numericInputShape, S::numericOutputShape, S::numericInOutShape } },
        { "byte stream", maker<VGUICTLByteStreamIO>(), ctlByteStreamType, { S::byteStreamInputShape, S::byteStreamOutputShape, S::byteStreamInOutShape } },
    };
    const auto unconnected = VViewMath::VwithAlpha (pink, 0.4f);
    // 0.4 x 255 = 102 = 0x66. Pinning the number here ties this test to the 0x66ffc0cb written out
    // in the tests below.
    ASSERT_EQ (unconnected.getAlpha(), 0x66);
    for (const auto& row : rows)
        for (int behaviour = 0; behaviour < 3; ++behaviour)
        {
            SCOPED_TRACE (juce::String (row.kind) + ", behaviour " + juce::String (behaviour));
            // A new model and view for each case, so a link made for one behaviour cannot colour
            // the next.
            auto& model = point (row.modelType, behaviour);
            auto& shown = view (row.make, &model);
            EXPECT_EQ (firstDifference (VViewRenderHarness::Vrender (shown), shapeImage (row.shapes[behaviour], unconnected)), "");
            connect (model);
            // The same view is rendered again without being rebuilt or told of the change, so it
            // has to pick up the link state of its model by itself.
            EXPECT_EQ (firstDifference (VViewRenderHarness::Vrender (shown), shapeImage (row.shapes[behaviour], pink)), "");
        }
}

TEST_F (PointKinds, ALogicInOutPointIsATranslucentPinkDiamondUntilItsFirstLinkThenOpaque)
{
    auto& model = point (localLogicType, VIO::inOutKind);
    auto& shown = view (maker<VGUIDSPLocalLogicIO>(), &model);

    // The diamond's centre is covered, its corners are not.
    auto image = VViewRenderHarness::Vrender (shown);
    // (7, 4) lies in the middle of the 15 x 10 point. The expected colour goes through `stored`
    // because it is translucent; the opaque one after the link is compared as it is.
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 7, 4), stored (juce::Colour (0x66ffc0cbu)));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (14, 7).getAlpha(), 0);

    connect (model);
    image = VViewRenderHarness::Vrender (shown);
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 7, 4), 0xffffc0cbu);
}

TEST_F (PointKinds, ADropMarkBeatsTheSelectionAndTheSelectionBeatsTheLinkState)
{
    struct Row
    {
        bool linked, selected, dropMark;
        juce::uint32 centre;
    };
    // The third and fourth rows differ only in the link and give the same orange, so selection
    // hides the link state. The last two give red with everything set and with nothing else set,
    // so the drop mark depends on neither.
    const Row rows[] = {
        { false, false, false, stored (juce::Colour (0x66ffc0cbu)) },
        { true, false, false, 0xffffc0cbu },
        { true, true, false, 0xffc6802fu },
        { false, true, false, 0xffc6802fu },
        { true, true, true, 0xffff0000u },
        { false, false, true, 0xffff0000u },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ((row.linked ? "linked " : "") + juce::String (row.selected ? "selected " : "")
                      + (row.dropMark ? "drop mark" : ""));
        auto& model = point (ctlNumericType, VIO::inputKind);
        auto& shown = view (maker<VGUICTLNumericIO>(), &model);
        if (row.linked)
            connect (model);
        // Selection is simulated through the thumb flag, so no editor or mouse event is needed.
        shown.vsetThumbVisible (row.selected);
        shown.VsetDropHighlight (row.dropMark);
        EXPECT_EQ (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (shown), 7, 4), row.centre);
    }
}

TEST_F (PointKinds, WithoutAModelOrForAnotherBehaviourALocalPointIsTheRedSquare)
{
    auto& modelless = view (maker<VGUIDSPLocalAudioIO>(), nullptr);
    EXPECT_EQ (firstDifference (VViewRenderHarness::Vrender (modelless), redSquare()), "");

    // Behaviour 5 lies outside 0 to 2, so no shape belongs to it and the point must fall back to
    // the square instead of picking a wrong shape.
    auto& odd = point (localControlType, 5);
    auto& shown = view (maker<VGUIDSPLocalControlIO>(), &odd);
    EXPECT_EQ (firstDifference (VViewRenderHarness::Vrender (shown), redSquare()), "");

    // The family bases keep the square whatever the model says.
    auto& plain = point (localAudioType, VIO::outputKind);
    // The model is a valid audio output, which the concrete audio view would draw as a shape. The
    // square here therefore comes from the view class, not from a fault in the model.
    EXPECT_EQ (firstDifference (VViewRenderHarness::Vrender (view (maker<VGUIDSPIO>(), &plain)), redSquare()), "");
    EXPECT_EQ (firstDifference (VViewRenderHarness::Vrender (view (maker<VGUICTLIO>(), &plain)), redSquare()), "");
}

//==============================================================================
TEST_F (PointKinds, PhysicalPointsAreOutlinedGreenRectanglesWithTheirLetterAndTooltip)
{
    struct Row
    {
        ViewMaker make;
        int32_t modelType;
        const char* letter;
        const char* tooltip;
    };
    const Row rows[] = {
        { maker<VGUIDSPPhysicalAudioIO>(), physicalAudioType, "A", "Physical Audio I/O" },
        { maker<VGUIDSPPhysicalLogicIO>(), physicalLogicType, "G", "Physical GPIO I/O" },
        { maker<VGUIDSPPhysicalControlIO>(), physicalControlType, "GC", "Physical GPIO Voltage I/O" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.tooltip);
        auto& model = point (row.modelType, VIO::outputKind);
        // A cast to a reference throws when the view is of another class, so the test fails here
        // instead of reading through a null pointer.
        auto& shown = dynamic_cast<VGUIDSPPhysicalIO&> (view (row.make, &model));
        EXPECT_EQ (shown.getTooltip(), row.tooltip);
        EXPECT_EQ (shown.VgetLetter(), row.letter);

        auto image = VViewRenderHarness::Vrender (shown);
        // The fill (the commonest colour inside: the letter's width follows the installed
        // face), the black outline on the edge, nothing below the 8-pixel-high
        // rectangle, the letter in light grey.
        const auto fillOf = [] (const juce::Image& drawn)
        {
            std::map<uint32_t, int> counts;
            // The counted area is x 2 to 12 and y 1 to 6, which is 66 pixels. It stays clear of
            // the outline, so only fill and letter compete for the highest count.
            for (int y = 1; y < 7; ++y)
                for (int x = 2; x < 13; ++x)
                    ++counts[drawn.getPixelAt (x, y).getARGB()];
            return std::max_element (counts.begin(), counts.end(),
                                     [] (const auto& a, const auto& b) { return a.second < b.second; })->first;
        };
        EXPECT_EQ (fillOf (image), stored (VViewMath::VwithAlpha (green, 0.4f)));
        EXPECT_NE (VViewRenderHarness::Vargb (image, 0, 4), fillOf (image));
        EXPECT_EQ (image.getPixelAt (7, 9).getAlpha(), 0);
        // Only the grey letter brings red into the green and black point.
        int letterPixels = 0;
        for (int y = 1; y < 7; ++y)
            for (int x = 2; x < 13; ++x)
                if (image.getPixelAt (x, y).getRed() > 0x20)
                    ++letterPixels;
        EXPECT_GT (letterPixels, 0);

        connect (model);
        EXPECT_EQ (fillOf (VViewRenderHarness::Vrender (shown)), green.getARGB());
    }

    auto& modelless = view (maker<VGUIDSPPhysicalLogicIO>(), nullptr);
    EXPECT_EQ (firstDifference (VViewRenderHarness::Vrender (modelless), redSquare()), "");
}

TEST_F (PointKinds, APhysicalChannelTakesOneWireFromTheOtherDirectionOfItsKind)
{
    struct Row
    {
        int behaviour;
        bool linked;
        int32_t otherKind;
        int otherBehaviour;
        bool compatible;
    };
    // Signal kinds as a type descriptor carries them, not the object-type IDs used to create the
    // models.
    const int32_t audio = 14, logic = 15;
    // Each refused linked row repeats an accepted row with a link added: input to audio output is
    // true without a link and false with one. A physical in/out point accepts none of the three
    // behaviours.
    const Row rows[] = {
        { VIO::inputKind, false, audio, VIO::outputKind, true },
        { VIO::inputKind, false, audio, VIO::inOutKind, true },
        { VIO::inputKind, false, audio, VIO::inputKind, false },
        { VIO::inputKind, false, logic, VIO::outputKind, false },
        { VIO::inputKind, true, audio, VIO::outputKind, false },
        { VIO::outputKind, false, audio, VIO::inputKind, true },
        { VIO::outputKind, false, audio, VIO::inOutKind, true },
        { VIO::outputKind, false, audio, VIO::outputKind, false },
        { VIO::outputKind, true, audio, VIO::inputKind, false },
        { VIO::inOutKind, false, audio, VIO::inputKind, false },
        { VIO::inOutKind, false, audio, VIO::outputKind, false },
        { VIO::inOutKind, false, audio, VIO::inOutKind, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("behaviour " + juce::String (row.behaviour) + (row.linked ? " linked" : "") + " to kind "
                      + juce::String (row.otherKind) + " behaviour " + juce::String (row.otherBehaviour));
        auto& model = point (physicalAudioType, row.behaviour);
        auto& shown = view (maker<VGUIDSPPhysicalAudioIO>(), &model);
        if (row.linked)
            connect (model);
        VIOTypeDescriptor other;
        other.signalKind = row.otherKind;
        other.behaviour = row.otherBehaviour;
        EXPECT_EQ (shown.VisCompatibleIO (other), row.compatible);
    }

    // No model, no wire.
    VIOTypeDescriptor output;
    output.signalKind = audio;
    output.behaviour = VIO::outputKind;
    // The first row shows that an unlinked physical audio input accepts this same descriptor, so
    // the missing model alone causes the refusal.
    EXPECT_FALSE (view (maker<VGUIDSPPhysicalAudioIO>(), nullptr).VisCompatibleIO (output));
}
