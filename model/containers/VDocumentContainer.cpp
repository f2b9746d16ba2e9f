/*
 * Keeps a document's drawing area fitted to its children, stores the three title texts, and adds a
 * frame with a title block to the DXF output. Adding or removing a child leads to
 * VupdateDrawingSize, which sets the size at once or, during a load or bulk change, only raises
 * fitPending. The end of the load or of the outermost bulk change consumes that flag, so many
 * changes cost at most one fit. The DXF path runs the base export first, then lays the frame out
 * in VgetDrawingFrame and passes it to vwriteDrawingFrame.
 */
#include "model/containers/VDocumentContainer.h"

#include "export/dxf/VDXFEntityWriter.h"

#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"

#include <utility>

namespace
{
enum DocumentProperty
{
    titleRow = 156,
    numberRow = 157,
    dateRow = 158
};

// Rows the component part adds that a document does not show.
constexpr int hiddenComponentRows[] = { 0, 1, 3, 4, 5, 6, 7, 8, 9, 22 };

// These margins equal the size of the title block, so a fitted drawing has room for it beyond the
// children. VgetDrawingFrame spells the same 300 and 200 as literals, so both places must change
// together.
constexpr int extraRight = 300;
constexpr int extraBottom = 200;
} // namespace

VDocumentContainer::VDocumentContainer() = default;
VDocumentContainer::~VDocumentContainer() = default;

//==============================================================================
void VDocumentContainer::VaddChild (VBaseObject* child)
{
    // The base call comes first so that the fit measures the children with the new one included.
    VUndoableContainer::VaddChild (child);
    VupdateDrawingSize();
}

void VDocumentContainer::VremoveChild (VBaseObject* child)
{
    VUndoableContainer::VremoveChild (child);
    VupdateDrawingSize();
}

bool VDocumentContainer::VloadContainerXML (const juce::XmlElement& element)
{
    // Only the outermost call resets the flag and fits; a nested call finds it already set and
    // leaves both to its caller.
    const bool outer = ! loadingChildren;
    loadingChildren = true;
    const bool ok = VUndoableContainer::VloadContainerXML (element);
    if (outer)
    {
        loadingChildren = false;
        // A drawing saved at a size that holds its children keeps it: the children's
        // sizes grow once they are drawn (a module's view is wider than the size it
        // is made with), so the fit would widen a drawing nobody edited and move its
        // title block each time it was first opened again.
        if (std::exchange (fitPending, false) && ! vholdsItsChildren())
            VupdateDrawingSize();
    }
    return ok;
}

bool VDocumentContainer::vholdsItsChildren() const
{
    const int width = VgetContainerWidth();
    const int height = VgetContainerHeight();
    if (width < minDrawingWidth || height < minDrawingHeight)
        return false;
    // At 700 by 700 the block starts at (400, 500). A child whose right edge is exactly 400 only
    // touches it, which does not count as intersecting.
    const juce::Rectangle<int> titleBlock (width - extraRight, height - extraBottom, extraRight, extraBottom);
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* sizable = dynamic_cast<const VSizableComponent*> (VgetChild (i)))
        {
            const auto bounds = sizable->VgetBounds();
            if (bounds.getRight() > width || bounds.getBottom() > height || bounds.intersects (titleBlock))
                return false;
        }
    return true;
}

bool VDocumentContainer::VcloneChildrenTo (VBaseContainer* target)
{
    // A target that is not a document casts to null, and the scope then does nothing. Otherwise it
    // closes after the base copy has returned, which releases the waiting fit unless an outer
    // scope is still open.
    DeferredFit fit (dynamic_cast<VDocumentContainer*> (target));
    return VUndoableContainer::VcloneChildrenTo (target);
}

void VDocumentContainer::vbulkChangeEnded()
{
    // The flag is cleared before the fit because VupdateDrawingSize raises it again if a load is
    // still running. A bulk change that touched no child leaves it false, and the size stays as it
    // was.
    if (std::exchange (fitPending, false))
        VupdateDrawingSize();
}

void VDocumentContainer::VupdateDrawingSize()
{
    if (loadingChildren || VisInBulkChange())
    {
        fitPending = true;
        return;
    }
    int right = 0, bottom = 0;
    VgetChildrenExtent (right, bottom);
    // With children reaching 500 across and 350 down, the default minimum gives 800 by 700: 500 +
    // 300 exceeds the minimum width, while 350 + 200 = 550 falls short of the minimum height.
    VsetContainerSize (juce::jmax (right + extraRight, minDrawingWidth),
                       juce::jmax (bottom + extraBottom, minDrawingHeight));
}

void VDocumentContainer::VextendDrawingSize (int minWidth, int minHeight)
{
    // The minimum can only grow: from 700 by 700, a request for 900 by 500 gives 900 by 700.
    minDrawingWidth = juce::jmax (minDrawingWidth, minWidth);
    minDrawingHeight = juce::jmax (minDrawingHeight, minHeight);
    VupdateDrawingSize();
}

//==============================================================================
bool VDocumentContainer::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VUndoableContainer::VloadXMLAttribute (element))
        return false;

    // A missing attribute reads as an empty string, so loading replaces any earlier text.
    docTitle = element.getStringAttribute ("DOC_TITLE");
    docNumber = element.getStringAttribute ("DOC_NUMBER");
    docDate = element.getStringAttribute ("DOC_DATE");
    return true;
}

bool VDocumentContainer::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VUndoableContainer::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    const std::pair<const char*, const juce::String*> texts[] = {
        { "DOC_TITLE", &docTitle }, { "DOC_NUMBER", &docNumber }, { "DOC_DATE", &docDate }
    };
    // Empty texts are left out and load back as empty. The first failed write ends the save, with
    // the earlier attributes already in the stream.
    for (const auto& [name, value] : texts)
        if (value->isNotEmpty() && ! VXmlAttribute::VwriteEscaped (stream, name, *value))
            return false;
    return true;
}

bool VDocumentContainer::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VUndoableContainer::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    for (auto number : hiddenComponentRows)
        table.VclearEntry (number);

    table.VsetPropertyValue (titleRow, ! allowEdit, docTitle);
    table.VsetPropertyValue (numberRow, ! allowEdit, docNumber);
    table.VsetPropertyValue (dateRow, ! allowEdit, docDate);
    return true;
}

bool VDocumentContainer::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // A number the base accepts never reaches the title rows.
    if (VUndoableContainer::VupdateObjectProperty (propertyNumber, value))
        return true;

    switch (propertyNumber)
    {
        case titleRow:  docTitle = value.toString(); break;
        case numberRow: docNumber = value.toString(); break;
        case dateRow:   docDate = value.toString(); break;
        default:        return false;
    }
    // Reached only after a title row changed; the inline setters in the header change the texts
    // without marking the document modified.
    VsetModified (true);
    return true;
}

//==============================================================================
VDocumentContainer::DrawingFrame VDocumentContainer::VgetDrawingFrame (juce::Point<int> offset,
                                                                       const ProjectTexts* project) const
{
    const int w = VgetContainerWidth();
    const int h = VgetContainerHeight();
    const int x = offset.x;
    const int y = offset.y;
    const int blockX = x + w - 300;

    DrawingFrame frame;
    // Y grows upward here and a rectangle's y is its top edge: the title block at y + 200 with
    // height 200 reaches down to y. The rectangle's getBottom() therefore does not give the lower
    // edge.
    frame.outline = { x, y + h, w, h };
    frame.titleBlock = { blockX, y + 200, 300, 200 };
    for (int ruleY : { 80, 60, 40, 20 })
        frame.lines.add ({ blockX, y + ruleY, x + w, y + ruleY });

    const std::pair<int, int> captions[] = { { 396, 80 }, { 397, 60 }, { 401, 40 }, { 398, 20 } };
    for (const auto& [caption, rowY] : captions)
        frame.texts.add ({ VUtility::VgetCaptionText (caption), { x + w - 295, y + rowY, 50, 20 }, 7, 4 });

    if (project != nullptr)
    {
        frame.texts.add ({ project->companyName, { x + w - 295, y + 200, 290, 30 }, 10, 5 });
        frame.texts.add ({ project->companyAddress, { x + w - 295, y + 170, 290, 90 }, 8, 5 });

        // Row for row these pair with the captions above, so the two lists must stay in step. A
        // caption box ends at w - 245, and its value box runs from w - 240 to w - 5.
        const std::pair<const juce::String*, int> values[] = {
            { &docTitle, 80 }, { &docNumber, 60 }, { &project->author, 40 }, { &docDate, 20 }
        };
        for (const auto& [text, rowY] : values)
            frame.texts.add ({ *text, { x + w - 240, y + rowY, 235, 20 }, 8, 4 });
    }
    return frame;
}

bool VDocumentContainer::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin,
                                                 juce::Point<int> secondPoint, int* handleCounter, uint32_t)
{
    // Documents are always drawn in black, whatever colour the caller asks for.
    if (! VUndoableContainer::VgenerateDXFWithColour (stream, origin, secondPoint, handleCounter, 0xff000000))
        return false;

    // A document of a project shows the project's company (its name when that is
    // empty), address and author in the title block.
    ProjectTexts texts;
    // Points into the local texts once an owning project is found, so they must live until the
    // frame is built. Left null, the frame carries captions only.
    const ProjectTexts* project = nullptr;
    if (auto* owner = VgetProjectContainer<VDocumentProject>())
    {
        texts = owner->VgetProjectTexts();
        if (texts.companyName.isEmpty())
            texts.companyName = owner->VgetProjectName();
        project = &texts;
    }
    return vwriteDrawingFrame (stream, VgetDrawingFrame (origin, project), handleCounter);
}

bool VDocumentContainer::vwriteDrawingFrame (juce::OutputStream& stream, const DrawingFrame& frame, int* handleCounter)
{
    if (handleCounter == nullptr)
        return false;

    // The frame is drawn in black: the outline and the title block as plain
    // rectangles, the rule lines, and every text in its box.
    constexpr uint32_t black = 0xFF000000u;
    // The writers get a local copy, which is stored back even after a failed write. The first
    // failure skips all remaining entities.
    int32_t handle = *handleCounter;
    bool ok = VUtility::VwriteDXFRoundedRectangle (stream, handle, frame.outline.getX(), frame.outline.getY(),
                                                   frame.outline.getWidth(), frame.outline.getHeight(), 0, black)
           && VUtility::VwriteDXFRoundedRectangle (stream, handle, frame.titleBlock.getX(), frame.titleBlock.getY(),
                                                   frame.titleBlock.getWidth(), frame.titleBlock.getHeight(), 0, black);

    for (int i = 0; ok && i < frame.lines.size(); ++i)
    {
        const auto& line = frame.lines.getReference (i);
        ok = VUtility::VwriteDXFLine (stream, handle, line.getStartX(), line.getStartY(), line.getEndX(), line.getEndY(), black);
    }

    for (int i = 0; ok && i < frame.texts.size(); ++i)
    {
        const auto& text = frame.texts.getReference (i);
        ok = VUtility::VwriteDXFText (stream, handle, text.text, text.box.getWidth(), text.box.getHeight(),
                                     (float) text.textHeight, text.alignment, black, text.box.getX(), text.box.getY());
    }

    *handleCounter = handle;
    return ok;
}
