/*
 * Implements the connection points of compilable modules: reading and writing their elements,
 * drawing their DXF markers and keeping the state of a compile run. A constant Kind record picked
 * at construction supplies the tags, link type and marker; without one the base class behaviour
 * applies. VcompileInitialization clears the state before a run fills it. Hop counts and IO
 * buffers are stored on an output and then handed along its links, while a release starts at an
 * input and goes back through its link towards the source.
 */
#include "compiler/points/VCompilableIO.h"

#include "compiler/modules/VCompilableComponent.h"
#include "compiler/points/VCompilableLink.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "export/dxf/VDXFEntityWriter.h"

namespace
{
using Marker = VCompilableIO::Marker;

// clang-format off
const VCompilableIO::Kind localAudioKind     { "VLocalAudioIO",     "LA_IN", "LA_OUT", "LA_INOUT", "LA_LNK", 0,  290000, Marker::roundedBox };
// The fields are positional, in the order of the Kind struct: class name, input, output, in-out
// and link tags, point kind, link type, marker.
const VCompilableIO::Kind localLogicKind     { "VLocalLogicIO",     "LL_IN", "LL_OUT", "LL_INOUT", "LL_LNK", 1,  290001, Marker::arrow };
const VCompilableIO::Kind localControlKind   { "VLocalControlIO",   "LC_IN", "LC_OUT", "LC_INOUT", "LC_LNK", 6,  290006, Marker::boxAndArrow };
const VCompilableIO::Kind ctlLogicKind       { "VCtlLogicIO",       "CL_IN", "CL_OUT", "CL_INOUT", "CL_LNK", 17, 290014, Marker::arrow };
const VCompilableIO::Kind ctlNumericKind     { "VCtlNumericIO",     "CN_IN", "CN_OUT", "CN_INOUT", "CN_LNK", 18, 290015, Marker::arrow };
const VCompilableIO::Kind ctlByteStreamKind  { "VCtlByteStreamIO",  "CB_IN", "CB_OUT", "CB_INOUT", "CB_LNK", 19, 290016, Marker::arrow };
// clang-format on

constexpr int32_t markerWidth = 13, markerHeight = 6;
// The two widths add up to 13, the same as markerWidth, so the combined marker is as wide as the
// others.
constexpr int32_t controlBoxWidth = 9, controlArrowWidth = 4;

/** The plain point classes and the links they make. */
constexpr int32_t plainControlLogicPointType = 80003;
constexpr int32_t plainLinkType = 90001, plainControlLogicLinkType = 90003;

void logError (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}
} // namespace

// Joining the family here pairs with leaving it in the destructor. The typed classes go through
// the Kind constructor, so they need no registration of their own.
VCompilableIO::VCompilableIO()                                 { VjoinFamily (family); }
// Keeps the address of the record and not a copy, so the Kind must outlive the point; the
// constants above do.
VCompilableIO::VCompilableIO (const Kind& kindOfPoint) : kind (&kindOfPoint) { VjoinFamily (family); }
VCompilableIO::~VCompilableIO()                                { VleaveFamily (family); }

//==============================================================================
void VCompilableIO::VobjectInitialize()
{
    VIO::VobjectInitialize();
    if (kind != nullptr)
        VsetPointType (kind->pointKind);
    // The same start values as in VcompileInitialization: hop count -1 and buffer 0xFFFF mean that
    // none is set yet.
    hopCount = -1;
    ioBuffer = 0xFFFF;
    bufferReleased = true;
    destinationsCompiled = false;
}

int32_t VCompilableIO::VgetLinkTypeID()
{
    if (kind != nullptr)
        return kind->linkTypeID;
    return VgetObjectTypeID() == plainControlLogicPointType ? plainControlLogicLinkType : plainLinkType;
}

juce::String VCompilableIO::VgetElementTag() const
{
    return kind != nullptr ? juce::String (velementTagText()) : juce::String();
}

// Reads kind without a check, so callers test it first. A point that is neither input nor output
// takes the in-out tag.
const char* VCompilableIO::velementTagText() const noexcept
{
    return VisInput() ? kind->inputTag : VisOutput() ? kind->outputTag : kind->inOutTag;
}

VCompilableComponent* VCompilableIO::VgetOwnerModule() const
{
    return VfamilyCast<VCompilableComponent> (VgetParent());
}

VCompilableLink* VCompilableIO::vgetCompilableOutputLink (int index) const
{
    return VfamilyCast<VCompilableLink> (VgetOutputLinks()[index]);
}

//==============================================================================
bool VCompilableIO::VloadXML (const juce::XmlElement& element)
{
    if (! VIO::VloadXML (element))
        return false;
    // Plain points and inputs take no link children, so the base load is all they need.
    if (kind == nullptr || VisInput())
        return true;

    for (auto* child : element.getChildWithTagNameIterator (kind->linkTag))
    {
        const int32_t type = VBaseObject::VgetObjectTypeIDFromXML (*child);
        if (type == VBaseObject::noObjectType)
            continue;

        // The unique_ptr owns the link until the point has accepted it, so each early return below
        // deletes it. Links attached in earlier rounds stay on the point when a later one fails.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, this, nullptr));
        auto* link = VfamilyCast<VLink> (object.get());
        if (link == nullptr || ! link->VloadXML (*child))
            return false;

        // A link writes its own element, so one of another kind would be written
        // under another tag and lost on the next load: the file is refused instead.
        auto* typed = VfamilyCast<VCompilableLink> (link);
        // Wrapped in juce::String because == on two char pointers would compare addresses. For
        // example, an LA_LNK child whose object writes itself as LL_LNK is refused here.
        if (typed == nullptr || typed->VgetElementTag() == nullptr
            || juce::String (typed->VgetElementTag()) != juce::String (kind->linkTag))
        {
            logError (juce::String (kind->className) + "::VloadXML: Link of another kind, load refused: "
                      + juce::String (kind->linkTag) + " DEF_ID:" + juce::String (type));
            return false;
        }

        if (! (VisOutput() ? VaddOutputLink (link) : VaddInOutSourceLink (link)))
        {
            logError (juce::String (kind->className) + "::VloadXML: Error Adding OLD Link.");
            return false;
        }
        // Ownership is given up only after the add succeeded; releasing earlier would leak a
        // refused link.
        object.release();
    }
    return true;
}

bool VCompilableIO::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    if (kind == nullptr)
        return VIO::VsaveXML (stream, mode, contextA, contextB);

    const auto* tag = velementTagText();
    // The start tag is left open, as in "<LA_IN", so the base save must write the attributes and
    // close it before the end tag follows. The && chain stops at the first failed write.
    return VUtility::VwriteTagText (stream, "\n<", tag, "") && VIO::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteTagText (stream, "</", tag, ">");
}

//==============================================================================
bool VCompilableIO::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin,
                                            juce::Point<int> secondPoint, int* handleCounter, uint32_t)
{
    // Label and marker count on from one shared handle counter. Without a caller's counter a local
    // one starts at 0 and its final value is dropped.
    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    if (! VIO::VgenerateDXFWithColour (stream, origin, secondPoint, &counter, VUtility::noColour))
        return false;
    return kind == nullptr || vdrawMarker (stream, origin, counter);
}

bool VCompilableIO::vdrawMarker (juce::OutputStream& stream, juce::Point<int> origin, int32_t& counter)
{
    using namespace VUtility;
    const uint32_t colour = VisConnected() ? connectedColour : unconnectedColour;
    const int32_t x = origin.x, y = origin.y;
    // The triangles take the point's direction: 1 (output) points them left, as
    // every other arrow of the drawings does.
    const bool direction = VisOutput();

    // Arrow shapes need a direction, which an in-out point lacks. It draws no marker and still
    // reports success, so the export goes on.
    if (VisInOut() && kind->marker != Marker::roundedBox)
        return true;

    switch (kind->marker)
    {
        case Marker::roundedBox:
            return VwriteDXFRoundedRectangleHatch (stream, counter, x, y, markerWidth, markerHeight, 0, colour);

        case Marker::arrow:
            return VwriteDXFTriangleHatch (stream, counter, markerWidth, markerHeight, direction, colour, x, y);

        case Marker::boxAndArrow:
            // The parts swap places with direction. With x = 100 an input has its box at 100 and
            // its arrow at 109, any other point its arrow at 100 and its box at 104.
            if (VisInput())
                return VwriteDXFRoundedRectangleHatch (stream, counter, x, y, controlBoxWidth, markerHeight, 0, colour)
                    && VwriteDXFTriangleHatch (stream, counter, controlArrowWidth, markerHeight, direction, colour,
                                               x + controlBoxWidth, y);
            return VwriteDXFTriangleHatch (stream, counter, controlArrowWidth, markerHeight, direction, colour, x, y)
                && VwriteDXFRoundedRectangleHatch (stream, counter, x + controlArrowWidth, y, controlBoxWidth,
                                                   markerHeight, 0, colour);

        case Marker::none:
            break;
    }
    return true;
}

//==============================================================================
bool VCompilableIO::VcompileInitialization()
{
    hopCount = -1;
    ioBuffer = 0xFFFF;
    bufferReleased = true;
    destinationsCompiled = false;

    // A link of the wrong type only turns the result false; the loop goes on so that the remaining
    // links are still reset.
    bool ok = true;
    for (auto* link : VgetOutputLinks())
    {
        if (auto* compilable = VfamilyCast<VCompilableLink> (link))
        {
            compilable->VsetReleased();
        }
        else
        {
            logError ("VCompilableIO::VcompileInitialization: Error initialize link object");
            ok = false;
        }
    }
    return ok;
}

void VCompilableIO::VsetInputHopCount (int32_t count)
{
    if (! VisInput())
    {
        logError ("VCompilableIO::VsetInputHopCount: Invalid IO point behaviour!");
        return;
    }
    // Inputs and outputs share this one field, which is why the setters check the direction before
    // they write it.
    hopCount = count;
}

int32_t VCompilableIO::VgetInputHopCount() const
{
    if (! VisInput())
    {
        logError ("VCompilableIO::VgetInputHopCount: Invalid IO point behaviour!");
        return -1;
    }
    return hopCount;
}

void VCompilableIO::VsetOutputHopCount (int32_t count)
{
    if (! VisOutput())
    {
        logError ("VCompilableIO::VsetOutputHopCount: Invalid IO point behaviour!");
        return;
    }
    hopCount = count;
    for (int i = 0; i < VgetOutputLinks().size(); ++i)
        if (auto* link = vgetCompilableOutputLink (i))
            link->VsetDestInputHopCount (count);
}

bool VCompilableIO::VcompileDestinations (juce::Array<uint16_t>& destinations)
{
    if (destinationsCompiled)
        return true;
    // Set before the walk, so that a loop in the wiring that leads back to this point returns at
    // once and does not recurse forever.
    destinationsCompiled = true;

    // By index, the count read each time: the walk goes on through other modules.
    for (int i = 0; i < VgetOutputLinks().size(); ++i)
    {
        auto* link = vgetCompilableOutputLink (i);
        if (link == nullptr)
            continue;
        const auto id = link->VgetDestinationID();
        // The caller's list spans the walk, so a module reached by several links is asked once:
        // links to 5, 5 and 7 ask 5 and 7.
        if (destinations.contains (id))
            continue;
        // The ID is added before the answer is known and stays after a false one, so a retry asks
        // that module again only with a list that lacks it.
        destinations.add (id);
        if (! link->VcompileDestinationObject())
            destinationsCompiled = false;
    }
    return destinationsCompiled;
}

void VCompilableIO::VsetIOBuffer (uint16_t bufferID)
{
    ioBuffer = bufferID;
    // Setting a buffer marks it as in use for any direction, but only an output hands the ID on to
    // its links.
    bufferReleased = false;
    if (VisOutput())
        for (int i = 0; i < VgetOutputLinks().size(); ++i)
            if (auto* link = vgetCompilableOutputLink (i))
                link->VsetLinkIOBuffer (bufferID);
}

bool VCompilableIO::VisAllOutputLinkReleased() const
{
    if (! VisOutput())
    {
        logError ("VCompilableIO::VisAllOutputLinkReleased: Invalid IO point behaviour!");
        return true;
    }
    // Links outside the compilable family are passed over, so an output without links, or with
    // only such links, counts as fully released.
    for (int i = 0; i < VgetOutputLinks().size(); ++i)
        if (auto* link = vgetCompilableOutputLink (i); link != nullptr && ! link->VisReleased())
            return false;
    return true;
}

bool VCompilableIO::VisConnectedToDifferentCore (int32_t coreNumber) const
{
    if (! VisOutput())
    {
        logError ("VCompilableIO::VisConnectedToDifferentCore: Invalid IO point behaviour!");
        return false;
    }
    for (auto* link : VgetOutputLinks())
    {
        auto* destination = VfamilyCast<VCompilableComponent> (link->VgetDestinationComponent());
        // A destination that is missing or not compilable counts as core 0: it differs when
        // coreNumber is 1 and matches when it is 0.
        if ((destination != nullptr ? destination->VgetCoreNumber() : 0) != coreNumber)
            return true;
    }
    return false;
}

// A non-input point asks its own module to give back completed buffers. An input goes through its
// link to the source side, and nothing happens when it has no compilable link.
void VCompilableIO::VreleaseInput()
{
    if (! VisInput())
    {
        if (auto* owner = VgetOwnerModule())
            owner->VreleaseCompletedIOBuffers();
        return;
    }
    if (auto* link = VfamilyCast<VCompilableLink> (VgetInputLink()))
        link->VreleaseSourceBuffers();
}

//==============================================================================
VLocalAudioIO::VLocalAudioIO() : VCompilableIO (localAudioKind) {}
// The typed constructors only select the Kind record; the point type is not set from it until
// VobjectInitialize runs.
VLocalLogicIO::VLocalLogicIO() : VCompilableIO (localLogicKind) {}
VLocalControlIO::VLocalControlIO() : VCompilableIO (localControlKind) {}
VCtlLogicIO::VCtlLogicIO() : VCompilableIO (ctlLogicKind) {}
VCtlNumericIO::VCtlNumericIO() : VCompilableIO (ctlNumericKind) {}
VCtlByteStreamIO::VCtlByteStreamIO() : VCompilableIO (ctlByteStreamKind) {}
