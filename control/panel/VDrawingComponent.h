#pragma once

#include "model/connectivity/VDragableComponent.h"

#include <cstdint>

/**
    The base of the static items of a control panel page (shapes, labels, pictures,
    page buttons, the web browser): panel elements bound to no parameter. It writes
    the element as one `COMPONENT` element without children and keeps the sizable
    base from drawing its generic block into a drawing export: each element draws
    its own shapes.

    A new element is 10 x 10 with the kind flags 0xD9; each kind sets its own size
    and flags after this initialisation. Owns nothing; message thread only.
*/
class VDrawingComponent : public VDragableComponent
{
public:
    static constexpr uint32_t baseKindFlags = 0xD9;
    static constexpr uint32_t shapeKindFlags = 0x1DB;

    VDrawingComponent() = default;
    ~VDrawingComponent() override = default;

    /** The expandable initialisation, then the drawing element's kind flags. */
    void VobjectInitialize() override;
    /** "\n<COMPONENT", the attributes and ">", then "\n</COMPONENT>". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

protected:
    /** Runs the drawing initialisation, then sets the kind's size and ORs its flags in. */
    void vinitialiseAs (int32_t width, int32_t height, uint32_t kindFlags);
    /** The RGB part of a colour name's value, white for an unknown name. */
    static uint32_t vdxfColour (const juce::String& colourName);
    /** Starts the element's `G_objectList` entry: takes and advances the object index
        (the third context), writes the frame and `objType`, then the common block.
        False (logged under `owner`) for a missing stream or index, or when the
        common block fails. */
    bool vwriteWebEntryStart (juce::OutputStream* html, juce::OutputStream* script, void* contextA,
                              void* contextB, void* contextC, const juce::String& objectType, const char* owner);

    bool vdrawsNoDXFBlock() const override                  { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDrawingComponent)
};

//==============================================================================
/**
    A rectangle or an ellipse: an outline of its own thickness in the border colour,
    optionally filled with the component colour. The two kinds share their fields,
    XML form (`LINE_THICKNESS`, `FILL_AREA`) and property rows (71, 72) and differ in
    their drawing and web entries.
*/
class VDrawingAreaComponent : public VDrawingComponent
{
public:
    void VobjectInitialize() override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    int32_t VgetLineThickness() const noexcept              { return lineThickness; }
    bool VisFillArea() const noexcept                       { return fillArea; }
    void VsetLineThickness (int32_t thickness) noexcept     { lineThickness = thickness; }
    void VsetFillArea (bool fill) noexcept                  { fillArea = fill; }

protected:
    VDrawingAreaComponent (int32_t initialWidth, int32_t initialHeight);
    /** Copies the shared fields into an element of the same kind. */
    void vcloneAreaFields (VDrawingAreaComponent& other) const;

private:
    int32_t defaultWidth, defaultHeight;
    int32_t lineThickness = 1;
    bool fillArea = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDrawingAreaComponent)
};

/** A rectangle of the panel, 60 x 60 when new. */
class VDrawingRectangleComponent : public VDrawingAreaComponent
{
public:
    VDrawingRectangleComponent();
    ~VDrawingRectangleComponent() override = default;

    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The fill as a solid hatch (when filled), then the outline; both square-cornered. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDrawingRectangleComponent)
};

/** An ellipse inscribed in the element's box, 60 x 40 when new. */
class VDrawingEllipseComponent : public VDrawingAreaComponent
{
public:
    VDrawingEllipseComponent();
    ~VDrawingEllipseComponent() override = default;

    void VobjectClone (VBaseObject* target, bool deep) override;
    /** Reserves one handle for the outline first, filled or not; a fill names that
        handle as its boundary. */
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDrawingEllipseComponent)
};

//==============================================================================
/**
    A line across the element's box, 60 x 20 when new. The line type chooses the
    direction in groups of four (horizontal, vertical, rising, falling diagonal) and,
    inside a group, a plain line or arrow heads at the start, the end or both; the
    drawing export draws arrow heads for horizontal lines only, and an unknown type
    as a line of length 0 at the drawing's origin.
*/
class VDrawingLineComponent : public VDrawingComponent
{
public:
    VDrawingLineComponent() = default;
    ~VDrawingLineComponent() override = default;

    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

    int32_t VgetLineType() const noexcept                   { return lineType; }
    int32_t VgetLineThickness() const noexcept              { return lineThickness; }
    void VsetLineType (int32_t type) noexcept               { lineType = type; }
    void VsetLineThickness (int32_t thickness) noexcept     { lineThickness = thickness; }

private:
    int32_t lineType = 1;
    int32_t lineThickness = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDrawingLineComponent)
};
