/*
 * Gives the drawn shapes of a panel (rectangle, ellipse and line) their settings and writes them
 * to the project XML, to DXF drawings and to web pages. A common base supplies the XML element,
 * the colour conversion and the start of a web entry; rectangle and ellipse also share thickness
 * and fill through a middle class, while the line keeps its own thickness and type. A web export
 * must begin with vwriteWebEntryStart, which takes the object index and leaves the entry open, and
 * must then write its remaining fields and the closing brace itself.
 */
#include "control/panel/VDrawingComponent.h"

#include "core/VColourNames.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

namespace
{
/** Property numbers of the shape rows. */
enum ShapeRow
{
    // The same numbers are used to fill the table and to recognise an edited row, so they must
    // match the rows of the property table and stay clear of those the base handles.
    shapeThicknessRow = 71,
    shapeFillRow = 72,
    shapeLineTypeRow = 89
};

/** Width and height of the box that holds an arrow head in a drawing export. */
constexpr int32_t arrowBoxWidth = 15;
// Added to the line thickness, so the head stays taller than the line: thickness 1 gives a box 11
// high.
constexpr int32_t arrowExtraHeight = 10;

// The element ID must equal the entry's objName plus _Obj: object 7 is V_7 in the script and
// V_7_Obj here.
juce::String shapeHtml (const char* comment, const char* cssClass, uint16_t objectID)
{
    return juce::String ("   <!-- ") + comment + " -->\n   <div class=\"" + cssClass + "\" id=\"V_" + juce::String (objectID)
         + "_Obj\" ></div>\n";
}
} // namespace

//==============================================================================
// VDrawingComponent

void VDrawingComponent::VobjectInitialize()
{
    VDragableComponent::VobjectInitialize();
    // Added to whatever flags the base initialisation left, so this must come after it.
    VsetFlags (VgetFlags() | baseKindFlags);
}

void VDrawingComponent::vinitialiseAs (int32_t width, int32_t height, uint32_t kindFlags)
{
    // The qualified name matters: the shapes call this helper from their own VobjectInitialize,
    // and a virtual call here would lead back into that override without end.
    VDrawingComponent::VobjectInitialize();
    VsetSize (width, height);
    VsetFlags (VgetFlags() | kindFlags);
}

bool VDrawingComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The start tag is written without its closing bracket, which leaves room for the base's save
    // to add the attributes. The chain stops at the first part that fails, so the end tag is
    // written only after a successful body.
    return VUtility::VwriteToStream (stream, "\n<COMPONENT") && VSizableComponent::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</COMPONENT>");
}

uint32_t VDrawingComponent::vdxfColour (const juce::String& colourName)
{
    const auto value = VUtility::VfindColourByName (colourName);
    // A lookup result of -1 becomes white. From other results only the low 24 bits are kept, so
    // 0xFF204060 becomes 0x204060.
    return value == -1 ? 0xFFFFFFu : ((uint32_t) value & 0xFFFFFFu);
}

// Checks the streams and the index before anything is written, so a refused call uses up no index.
// The owner's name serves only the log line. On success the entry is still open after the base's
// fields, and the caller goes on from there.
bool VDrawingComponent::vwriteWebEntryStart (juce::OutputStream* html, juce::OutputStream* script, void* contextA,
                                             void* contextB, void* contextC, const juce::String& objectType, const char* owner)
{
    auto* objectIndex = static_cast<int32_t*> (contextC);
    if (html == nullptr || script == nullptr || objectIndex == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String (owner) + "::VgenerateWebFiles: missing file stream or object index! Abort!");
        return false;
    }

    const auto index = (*objectIndex)++;
    VUtility::VwriteToStream (*script, "G_objectList[" + juce::String (index) + "] =\n{\n");
    VUtility::VwriteToStream (*script, "objType:\"" + objectType + "\", objName:\"V_" + juce::String (VgetObjectID()) + "\", \n");
    return VSizableComponent::VgenerateWebFiles (html, script, contextA, contextB, contextC);
}

//==============================================================================
// VDrawingAreaComponent

VDrawingAreaComponent::VDrawingAreaComponent (int32_t initialWidth, int32_t initialHeight)
    : defaultWidth (initialWidth), defaultHeight (initialHeight)
{
}

void VDrawingAreaComponent::VobjectInitialize()
{
    // The size comes from the concrete shape's constructor: 60 x 60 for a rectangle, 60 x 40 for
    // an ellipse.
    vinitialiseAs (defaultWidth, defaultHeight, shapeKindFlags);
    lineThickness = 1;
    fillArea = false;
}

// Copies only the shared settings; the concrete shape has already run the base clone and checked
// the target's class.
void VDrawingAreaComponent::vcloneAreaFields (VDrawingAreaComponent& other) const
{
    other.lineThickness = lineThickness;
    other.fillArea = fillArea;
}

bool VDrawingAreaComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VDragableComponent::VloadXMLAttribute (element))
        return false;
    lineThickness = VXmlAttribute::VreadInt (element, "LINE_THICKNESS", 1);
    fillArea = VXmlAttribute::VreadFlag (element, "FILL_AREA");
    return true;
}

bool VDrawingAreaComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    // Thickness is written even at its default of 1, whereas the fill flag appears only when set,
    // since its absence reads as not filled.
    return VDragableComponent::VsaveXMLAttribute (stream, contextA, contextB)
        && A::VwriteInt (stream, "LINE_THICKNESS", lineThickness)
        && (! fillArea || A::Vwrite (stream, "FILL_AREA", "TRUE"));
}

bool VDrawingAreaComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDragableComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    table.VsetPropertyValue (shapeThicknessRow, readOnly, lineThickness);
    table.VsetPropertyValue (shapeFillRow, readOnly, fillArea);
    return true;
}

bool VDrawingAreaComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base is offered the row first, and true means it has dealt with it. Only rows it
    // declines are compared here, and false tells the caller that this class does not know the row
    // either.
    if (VDragableComponent::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber == shapeThicknessRow)
        lineThickness = (int) value;
    else if (propertyNumber == shapeFillRow)
        fillArea = (bool) value;
    else
        return false;
    // Reached only for a recognised row, so an unknown number leaves the object unmarked.
    VsetModified (true);
    return true;
}

//==============================================================================
// VDrawingRectangleComponent

VDrawingRectangleComponent::VDrawingRectangleComponent() : VDrawingAreaComponent (60, 60) {}

void VDrawingRectangleComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VDragableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VDrawingRectangleComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VDrawingRectangleComponent::VobjectClone: Invalid object type!");
        return;
    }
    vcloneAreaFields (*other);
}

bool VDrawingRectangleComponent::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int>,
                                                         int* handleCounter, uint32_t)
{
    int32_t localCounter = 0;
    // With the caller's counter, handles carry on across the shapes of one drawing. Without it,
    // numbering starts at 0 and is forgotten on return.
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    const int32_t left = origin.x + VgetX();
    // Panel y grows downwards and drawing y upwards, hence the subtraction: origin (100, 500) and
    // position (20, 30) give left 120 and top 470.
    const int32_t top = origin.y - VgetY();
    // The fill goes out before the outline, with the same box and its own colour.
    if (VisFillArea())
        VUtility::VwriteDXFRoundedRectangleHatch (stream, counter, left, top, VgetWidth(), VgetHeight(), 0,
                                                  vdxfColour (VgetComponentColour()));
    VUtility::VwriteDXFRoundedRectangle (stream, counter, left, top, VgetWidth(), VgetHeight(), 0, vdxfColour (VgetBorderColour()));
    return true;
}

bool VDrawingRectangleComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA,
                                                    void* contextB, void* contextC)
{
    if (! vwriteWebEntryStart (html, script, contextA, contextB, contextC, VisFillArea() ? "SolidRectangle" : "Rectangle",
                               "VDrawingRectangleComponent"))
        return false;
    VUtility::VwriteToStream (*script, "lineThickness:" + juce::String (VgetLineThickness()) + "\n\n};\n");
    VUtility::VwriteToStream (*html, shapeHtml ("Rectangle", "VRectangleObject", VgetObjectID()));
    return true;
}

//==============================================================================
// VDrawingEllipseComponent

VDrawingEllipseComponent::VDrawingEllipseComponent() : VDrawingAreaComponent (60, 40) {}

void VDrawingEllipseComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VDragableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VDrawingEllipseComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VDrawingEllipseComponent::VobjectClone: Invalid object type!");
        return;
    }
    vcloneAreaFields (*other);
}

bool VDrawingEllipseComponent::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int>,
                                                       int* handleCounter, uint32_t)
{
    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    const int32_t left = origin.x + VgetX();
    const int32_t top = origin.y - VgetY();
    const auto border = vdxfColour (VgetBorderColour());
    // The filled form takes both colours in one call, so the separate outline below must not be
    // written as well.
    if (VisFillArea())
    {
        VUtility::VwriteDXFFilledEllipse (stream, counter, VgetWidth(), VgetHeight(), vdxfColour (VgetComponentColour()), border, left,
                                          top);
        return true;
    }
    // The outline takes the handle reserved for it, as a filled ellipse's does.
    int32_t outlineHandle = counter++;
    VUtility::VwriteDXFEllipse (stream, outlineHandle, VgetWidth(), VgetHeight(), border, left, top);
    return true;
}

bool VDrawingEllipseComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA,
                                                  void* contextB, void* contextC)
{
    if (! vwriteWebEntryStart (html, script, contextA, contextB, contextC, VisFillArea() ? "SolidEllipse" : "Ellipse",
                               "VDrawingEllipseComponent"))
        return false;
    juce::String tail;
    // The halves are whole numbers: 60 x 40 gives 30 and 20, and a width of 61 also gives 30.
    tail << "lineThickness:" << VgetLineThickness() << ", halfWidth:" << VgetWidth() / 2 << ", halfHeight:" << VgetHeight() / 2
         << "\n\n};\n";
    VUtility::VwriteToStream (*script, tail);
    VUtility::VwriteToStream (*html, shapeHtml ("Ellipse", "VEllipseObject", VgetObjectID()));
    return true;
}

//==============================================================================
// VDrawingLineComponent

void VDrawingLineComponent::VobjectInitialize()
{
    vinitialiseAs (60, 20, shapeKindFlags);
    lineType = 1;
    lineThickness = 1;
}

void VDrawingLineComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VDragableComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VDrawingLineComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VDrawingLineComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->lineType = lineType;
    other->lineThickness = lineThickness;
}

bool VDrawingLineComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VDragableComponent::VloadXMLAttribute (element))
        return false;
    lineThickness = VXmlAttribute::VreadInt (element, "LINE_THICKNESS", 1);
    lineType = VXmlAttribute::VreadInt (element, "LINE_TYPE", 1);
    return true;
}

bool VDrawingLineComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    return VDragableComponent::VsaveXMLAttribute (stream, contextA, contextB) && A::VwriteInt (stream, "LINE_THICKNESS", lineThickness)
        && A::VwriteInt (stream, "LINE_TYPE", lineType);
}

bool VDrawingLineComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDragableComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    table.VsetPropertyValue (shapeThicknessRow, readOnly, lineThickness);
    table.VsetPropertyValue (shapeLineTypeRow, readOnly, lineType);
    return true;
}

bool VDrawingLineComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VDragableComponent::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber == shapeThicknessRow)
        lineThickness = (int) value;
    else if (propertyNumber == shapeLineTypeRow)
        lineType = (int) value;
    else
        return false;
    VsetModified (true);
    return true;
}

bool VDrawingLineComponent::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                                    int* handleCounter, uint32_t)
{
    // The base's output comes first and is given no colour override; if it fails, the line is not
    // drawn.
    if (! VDragableComponent::VgenerateDXFWithColour (stream, origin, secondPoint, handleCounter, VUtility::noColour))
        return false;

    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    const auto colour = vdxfColour (VgetBorderColour());
    const int32_t left = origin.x + VgetX();
    const int32_t top = origin.y - VgetY();
    const int32_t width = VgetWidth();
    const int32_t height = VgetHeight();
    // Holds the counter by reference, so the handles used for lines and arrow heads come from one
    // sequence.
    const auto line = [&] (int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    { VUtility::VwriteDXFLine (stream, counter, x1, y1, x2, y2, colour); };

    // The type picks the direction in groups of four: 1 to 4 run horizontally, 5 to 8 vertically,
    // 9 to 12 from bottom left to top right, 13 to 16 from top left to bottom right. Within the
    // first group, 2 has a head on the left, 3 on the right and 4 on both ends.
    if (lineType >= 1 && lineType <= 4)
    {
        // Half the height below the top edge: origin y 500, position y 30 and height 20 give 460.
        const int32_t centreY = origin.y - height / 2 - VgetY();
        // The thickness comes from the file: bounded, so the arrow box cannot overflow.
        const int32_t boxHeight = juce::jlimit (0, VXmlAttribute::maxCoordinate, lineThickness) + arrowExtraHeight;
        // The box is centred on the line by passing its top edge: with thickness 1 the height is
        // 11, half of that is 5, and a centre of 460 gives 465.
        if (lineType == 2 || lineType == 4)
            VUtility::VwriteDXFTriangleHatch (stream, counter, arrowBoxWidth, boxHeight, true, colour, left, centreY + boxHeight / 2);
        // The right-hand box starts its own width before the end: left 120 and width 60 give 165,
        // so it finishes at 180.
        if (lineType == 3 || lineType == 4)
            VUtility::VwriteDXFTriangleHatch (stream, counter, arrowBoxWidth, boxHeight, false, colour, left + width - arrowBoxWidth,
                                              centreY + boxHeight / 2);
        line (left, centreY, left + width, centreY);
    }
    else if (lineType >= 5 && lineType <= 8)
    {
        const int32_t centreX = left + width / 2;
        // Runs down the middle of the box: left 120, width 60, top 470 and height 20 give a line
        // at x 150 from 470 to 450.
        line (centreX, top, centreX, top - height);
    }
    else if (lineType >= 9 && lineType <= 12)
        line (left, top - height, left + width, top);
    else if (lineType >= 13 && lineType <= 16)
        line (left, top, left + width, top - height);
    else
        line (0, 0, 0, 0);
    return true;
}

bool VDrawingLineComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA, void* contextB,
                                               void* contextC)
{
    if (! vwriteWebEntryStart (html, script, contextA, contextB, contextC, "Line", "VDrawingLineComponent"))
        return false;
    VUtility::VwriteToStream (*script, "lineThickness:" + juce::String (lineThickness) + "\n\n};\n");
    VUtility::VwriteToStream (*html, shapeHtml ("Line", "VLineObject", VgetObjectID()));
    return true;
}
