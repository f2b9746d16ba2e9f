/*
 * Keeps a component's rectangle, colours and font size, and moves them between memory, XML, the
 * property display, DXF drawings and web page scripts. VloadXML and VsaveXML wrap the virtual
 * attribute methods, so subclasses add attributes there, and the children of a container follow
 * the attributes. Property edits are snapped and fitted to the parent container, while loading and
 * the plain setters store what they are given. VgenerateDXF draws the component through
 * VgenerateDXFWithColour and goes on to the children for a drawing page only. Container behaviour
 * is found by casting this object to VBaseContainer at run time.
 */
#include "model/connectivity/VSizableComponent.h"

#include "core/VAttributeLookupScope.h"
#include "core/VColourNames.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/containers/VUndoableContainer.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "export/dxf/VDXFExportState.h"

namespace
{
enum SizableProperty
{
    // These values are the row numbers of the property table. VfillObjectProperties and
    // VupdateObjectProperty must use the same one for a field, or an edit would land in another
    // field.
    xRow = 3,
    yRow = 4,
    widthRow = 5,
    heightRow = 6,
    componentColourRow = 7,
    borderColourRow = 8,
    textColourRow = 9,
    fontSizeRow = 22
};

/** Truncates toward zero to a multiple of 10 (37 -> 30, -5 -> 0, -15 -> -10). */
int snapToTen (int value)
{
    return (value / 10) * 10;
}
} // namespace

const juce::String VSizableComponent::defaultComponentColour ("black");
const juce::String VSizableComponent::defaultBorderColour ("darkslategrey");
const juce::String VSizableComponent::defaultTextColour ("white");

VSizableComponent::VSizableComponent() = default;
VSizableComponent::~VSizableComponent() = default;

//==============================================================================
void VSizableComponent::VobjectInitialize()
{
    x = 0;
    y = 0;
    width = minimumSize;
    height = minimumSize;
    componentColour = defaultComponentColour;
    textColour = defaultTextColour;
    borderColour = defaultBorderColour;
    fontSize = defaultFontSize;
    flags = 0;
    VComponent::VobjectInitialize();
}

void VSizableComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VComponent::VobjectClone (target, deep);
    // The base part is copied before this check, so a target of the wrong type is not necessarily
    // unchanged after the logged error.
    auto* other = dynamic_cast<VSizableComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VSizableComponent::VobjectClone: Invalid object type!");
        return;
    }
    other->x = x;
    other->y = y;
    other->width = width;
    other->height = height;
    other->componentColour = componentColour;
    other->textColour = textColour;
    other->borderColour = borderColour;
    other->fontSize = fontSize;
    other->flags = flags;
}

bool VSizableComponent::VloadXML (const juce::XmlElement& element)
{
    // Children added while loading are part of the document, not undo steps.
    auto* undoable = VfamilyCast<VUndoableContainer> (this);
    // The cast gives null for a component that is not an undoable container, and both undo calls
    // are then skipped.
    if (undoable != nullptr)
        undoable->VsuspendUndo();

    // The result is kept here instead of being returned at once: an early return would skip
    // VresumeUndo and leave the undo suspended.
    bool ok = false;
    {
        // A component reads twenty or more attributes of its element through its classes.
        const VAttributeLookupScope attributes (element);
        // The call is virtual, so the attributes of the subclasses are read here too. The inner
        // block ends the lookup scope before the children, which have elements of their own, are
        // loaded.
        ok = VloadXMLAttribute (element);
    }
    // Children are read only when the attributes succeeded; a component that is no container keeps
    // the attribute result.
    if (ok)
        if (auto* container = dynamic_cast<VBaseContainer*> (this))
            ok = container->VloadContainerXML (element);

    if (undoable != nullptr)
        undoable->VresumeUndo();
    return ok;
}

bool VSizableComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VComponent::VloadXMLAttribute (element))
        return false;

    using A = VXmlAttribute;
    // The fallback of 0 matches VsaveXMLAttribute, which leaves out zeros. A missing WIDTH
    // therefore loads as 0 and not as the 10 set by VobjectInitialize, and minimumSize and
    // maximumSize are not applied here.
    x = A::VreadCoordinate (element, "X", 0);
    y = A::VreadCoordinate (element, "Y", 0);
    width = A::VreadCoordinate (element, "WIDTH", 0);
    height = A::VreadCoordinate (element, "HEIGHT", 0);
    // An empty colour is never written, so it reads as the default, as a missing one
    // does: otherwise the next save would leave it out and the load after it give
    // the default.
    // Most objects keep the default colours: those share the default's text.
    const auto colour = [&element] (const char* attribute, const juce::String& fallback)
    {
        const auto name = A::VreadOwnText (element, attribute, fallback);
        return name.isEmpty() ? fallback : name;
    };
    componentColour = colour ("COMP_COLOR", defaultComponentColour);
    borderColour = colour ("BORDER_COLOR", defaultBorderColour);
    textColour = colour ("TEXT_COLOR", defaultTextColour);
    fontSize = A::VreadInt (element, "F_SIZE", defaultFontSize);

    if (auto* container = dynamic_cast<VBaseContainer*> (this))
        container->VloadContainerSizeAttributes (element);
    return true;
}

bool VSizableComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The start tag stays open until all attribute overrides have written, so the ">" must come
    // after them and before the first child. The end tag is not written here.
    if (! VsaveXMLAttribute (stream, contextA, contextB) || ! VUtility::VwriteToStream (stream, ">"))
        return false;
    if (auto* container = dynamic_cast<VBaseContainer*> (this))
        return container->VwriteChildrenXML (stream, mode, contextA, contextB);
    return true;
}

bool VSizableComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    if (! VComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    const std::pair<const char*, int32_t> numbers[] = { { "X", x }, { "Y", y }, { "WIDTH", width }, { "HEIGHT", height } };
    for (const auto& [attribute, value] : numbers)
        if (value != 0 && ! A::VwriteInt (stream, attribute, value))
            return false;

    // Colour names are typed freely by the user: escape them like any user text.
    const std::pair<const char*, const juce::String*> colours[] = {
        { "COMP_COLOR", &componentColour }, { "BORDER_COLOR", &borderColour }, { "TEXT_COLOR", &textColour }
    };
    for (const auto& [attribute, value] : colours)
        if (value->isNotEmpty() && ! A::VwriteEscaped (stream, attribute, *value))
            return false;

    // Left out at the default because VloadXMLAttribute falls back to the same constant. Changing
    // defaultFontSize would change the size of every saved object that has no F_SIZE.
    if (fontSize != defaultFontSize && ! A::VwriteInt (stream, "F_SIZE", fontSize))
        return false;

    if (auto* container = dynamic_cast<VBaseContainer*> (this))
        return container->VwriteContainerSizeAttributes (stream);
    return true;
}

//==============================================================================
bool VSizableComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    VComponent::VfillObjectProperties (table, allowEdit, allowEdit2);
    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    table.VsetPropertyValue (xRow, readOnly, x);
    table.VsetPropertyValue (yRow, readOnly, y);
    table.VsetPropertyValue (widthRow, readOnly, width);
    table.VsetPropertyValue (heightRow, readOnly, height);
    table.VsetPropertyValue (textColourRow, readOnly, textColour);
    table.VsetPropertyValue (borderColourRow, readOnly, borderColour);
    table.VsetPropertyValue (componentColourRow, readOnly, componentColour);
    table.VsetPropertyValue (fontSizeRow, readOnly, fontSize);
    return true;
}

bool VSizableComponent::vupdatePosition (bool horizontal, int value)
{
    auto* container = dynamic_cast<VBaseContainer*> (VgetCachedParentComponent());
    // Snapping comes before the range check, so -5 becomes 0 and is accepted, while -15 becomes
    // -10 and is refused.
    value = snapToTen (value);
    const int limit = container != nullptr ? (horizontal ? container->VgetContainerWidth() : container->VgetContainerHeight()) : 0;
    // A position equal to the limit passes this test and is then pulled back by the component's
    // own extent.
    if (container == nullptr || value < 0 || value > limit)
        return false;

    // A component that would stick out is moved back to the far edge: with limit 500 and width
    // 120, a typed 450 is stored as 380. The edit still counts as accepted, and the moved value is
    // not snapped again.
    const int extent = horizontal ? width : height;
    (horizontal ? x : y) = value + extent <= limit ? value : limit - extent;
    return true;
}

bool VSizableComponent::vupdateSize (bool horizontal, int value)
{
    auto* container = dynamic_cast<VBaseContainer*> (VgetCachedParentComponent());
    value = snapToTen (value);
    const int limit = container != nullptr ? (horizontal ? container->VgetContainerWidth() : container->VgetContainerHeight()) : 0;
    if (container == nullptr || value < 0 || value > limit)
        return false;

    const int position = horizontal ? x : y;
    // Here the size gives way and the position stays: at position 400 in a limit of 500, a typed
    // 200 becomes 100. The minimum is applied last, so a typed 5, snapped to 0, is stored as 10.
    const int size = position + value <= limit ? value : limit - position;
    (horizontal ? width : height) = juce::jlimit (minimumSize, maximumSize, size);
    return true;
}

bool VSizableComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base gets the first chance at each row; when it returns true, nothing below runs,
    // including VsetModified.
    if (VComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    bool accepted = false;
    switch (propertyNumber)
    {
        case xRow:       accepted = vupdatePosition (true, (int) value); break;
        case yRow:       accepted = vupdatePosition (false, (int) value); break;
        case widthRow:   accepted = vupdateSize (true, (int) value); break;
        case heightRow:  accepted = vupdateSize (false, (int) value); break;

        case componentColourRow:
        case borderColourRow:
        case textColourRow:
        {
            auto text = value.toString();
            // A reference to the chosen member, so that one assignment below serves all three
            // colour rows.
            auto& field = propertyNumber == componentColourRow ? componentColour
                        : propertyNumber == borderColourRow    ? borderColour
                                                               : textColour;
            // The match is exact, capitals included. The word is replaced before it is stored, so
            // the field and the saved file hold the real colour name.
            if (text == "DEFAULT")
                text = propertyNumber == componentColourRow ? defaultComponentColour
                     : propertyNumber == borderColourRow    ? defaultBorderColour
                                                            : defaultTextColour;
            field = text;
            accepted = true;
            break;
        }

        case fontSizeRow:
            fontSize = (int) value;
            accepted = true;
            break;

        default:
            break;
    }

    // Set for an accepted row even if the stored value is the same as before; a refused position
    // or size leaves the flag alone.
    if (accepted)
        VsetModified (true);
    return accepted;
}

//==============================================================================
void VSizableComponent::VnotifyChange()
{
    VsendChangeMessage();
}

VComponent* VSizableComponent::VgetParentComponent()
{
    return VfamilyCast<VComponent> (VgetParent());
}

bool VSizableComponent::VgenerateWebServerConfig (juce::OutputStream&, void*, void*)
{
    // Having nothing to write is a success, so a caller that stops on false carries on.
    return true;
}

void VSizableComponent::VgetColours (juce::String& component, juce::String& border, juce::String& text) const
{
    component = componentColour;
    border = borderColour;
    text = textColour;
}

void VSizableComponent::VsetColours (const juce::String& component, const juce::String& border, const juce::String& text)
{
    componentColour = component;
    borderColour = border;
    textColour = text;
}

//==============================================================================
bool VSizableComponent::VisDrawingPage() const
{
    auto* container = dynamic_cast<const VBaseContainer*> (this);
    return container != nullptr && container->VisDrawingPage();
}

uint32_t VSizableComponent::vgetDXFFillColour() const
{
    return dynamic_cast<const VBaseContainer*> (this) != nullptr ? 0xC0C0C0u : 0x808080u;
}

bool VSizableComponent::vdrawsNoDXFBlock() const
{
    // An override here suppresses only the block of this class. VNamedComponent decides on its
    // name bar with VisDrawingPage, not with this method.
    return VisDrawingPage();
}

bool VSizableComponent::VgenerateDXF (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                      int* handleCounter)
{
    // This is a virtual call, so a subclass such as VNamedComponent adds its own drawing before
    // the children are drawn over it.
    if (! VgenerateDXFWithColour (stream, origin, secondPoint, handleCounter, 0xFF000000u))
        return false;

    auto* container = dynamic_cast<VBaseContainer*> (this);
    // A container that is not a page ends here with its block drawn and its children left out.
    if (container == nullptr || ! container->VisDrawingPage())
        return true;

    // The export state is a shared instance, so each page overwrites the offsets of the one
    // before. They are stored before the loop so that they are in place while the children draw.
    auto& state = VDXFExportState::VgetInstance();
    state.containerOffsetX = origin.x;
    state.containerOffsetY = origin.y;

    // The loop has no step of its own: it relies on VgetNextChildByOrder to advance order, and a
    // null child ends it with success.
    for (int order = 0;;)
    {
        auto* child = container->VgetNextChildByOrder (order);
        if (child == nullptr)
            return true;
        // A nested page is skipped, so its content does not appear in the drawing of the page
        // around it.
        if (auto* sizable = dynamic_cast<VSizableComponent*> (child); sizable != nullptr && sizable->VisDrawingPage())
            continue;
        if (! child->VgenerateDXF (stream, origin, secondPoint, handleCounter))
            return false;
    }
}

bool VSizableComponent::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int>,
                                                int* handleCounter, uint32_t)
{
    if (vdrawsNoDXFBlock())
        return true;

    // Without a caller's counter the numbering starts at 0 for this call only. An export of
    // several components must pass one counter through, so that the numbering carries on between
    // them.
    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    const int32_t x0 = origin.x + x;
    // Model y grows downwards and DXF y upwards, hence the subtraction: with origin y 1000, a
    // component at y 40 has its corner at 960.
    const int32_t y0 = origin.y - y;
    // The mask keeps the 24 colour bits and drops the alpha byte.
    const auto border = (uint32_t) VUtility::VfindColourByName (borderColour) & 0xFFFFFFu;
    // Fill, outline and caption are written in this order so that the later ones lie on top of the
    // fill; the first failed write stops the rest.
    return VUtility::VwriteDXFRoundedRectangleHatch (stream, counter, x0, y0, width, height, 5, vgetDXFFillColour())
        && VUtility::VwriteDXFRoundedRectangle (stream, counter, x0, y0, width, height, 5, border)
        && vwriteDXFCaption (stream, counter, x0, y0);
}

bool VSizableComponent::vwriteDXFCaption (juce::OutputStream&, int32_t&, int32_t, int32_t) const
{
    // True keeps the chain of writes in VgenerateDXFWithColour successful when there is no
    // caption.
    return true;
}

bool VSizableComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void*, void*, void*)
{
    // The HTML stream is checked although only the script is written here, so an override that
    // calls this first can use both streams once it returns true.
    if (html == nullptr || script == nullptr || VgetDefinition() == nullptr)
    {
        VUtility::VlogMessage (1, "VSizableComponent::VgenerateWebFiles: null file stream! Abort!");
        return false;
    }

    // Colour names are typed freely by the user and go into JavaScript strings.
    using VUtility::VescapeJavaScriptString;
    juce::String fields;
    // A component at y 40 is written as y:70. The text ends with a comma and a line break because
    // the object's entry is still open and subclasses append further fields, such as objLabel.
    fields << "x:" << x << ", " << "y:" << (y + 30) << ", " << "width:" << width << ", " << "height:" << height << ",\n"
           << "fontSize:" << fontSize << ", "
           << "objColor:\"" << VescapeJavaScriptString (componentColour) << "\", "
           << "borderColor:\"" << VescapeJavaScriptString (borderColour) << "\", "
           << "textColor:\"" << VescapeJavaScriptString (textColour) << "\",\n";
    return VUtility::VwriteToStream (*script, fields);
}
