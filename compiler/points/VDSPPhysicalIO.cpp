/*
 * Implements the audio, logic and control points with one body of code; each class only picks its
 * constant Kind record, and loading, saving and drawing take tags, type numbers and symbol from
 * it. Direction decides the rest: it selects the element tag, whether link children are read, and
 * which end of a link is asked for a card buffer. The buffer queries cross the link to the module
 * at the far end and keep no result.
 */
#include "compiler/points/VDSPPhysicalIO.h"

#include "compiler/modules/VCompilableComponent.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "model/connectivity/VLink.h"

namespace
{
// clang-format off
const VDSPPhysicalIO::Kind physicalAudioKind   { "VDSPPhysicalAudioIO",   "PA_IN", "PA_OUT", "PA_INOUT", "LA_LNK", 14, 290000 };
const VDSPPhysicalIO::Kind physicalLogicKind   { "VDSPPhysicalLogicIO",   "PL_IN", "PL_OUT", "PL_INOUT", "LL_LNK", 15, 290001 };
const VDSPPhysicalIO::Kind physicalControlKind { "VDSPPhysicalControlIO", "PC_IN", "PC_OUT", "PC_INOUT", "LC_LNK", 16, 290006 };
// clang-format on

constexpr int32_t physicalMarkerWidth = 13, physicalMarkerHeight = 6;
// Box and arrow add up to the full marker, 9 + 4 = 13, so the two-part control symbol is as wide
// as the audio and logic ones.
constexpr int32_t physicalBoxWidth = 9, physicalArrowWidth = 4;

/** The buffer a card module gives one of its points; 0xFFFF from any other module. */
uint16_t cardBufferOf (VConnectivityComponent* module, int32_t pointIndex)
{
    // The cast gives null for a null module as well as for one that is not compilable, so a link
    // with a missing end also answers 0xFFFF.
    if (auto* compilable = dynamic_cast<VCompilableComponent*> (module))
        return compilable->VgetIOBufferForPhysicalPoint (pointIndex);
    return 0xFFFF;
}
} // namespace

// Only a reference is kept, so the Kind must outlive the point; the three records above are
// namespace constants.
VDSPPhysicalIO::VDSPPhysicalIO (const Kind& kindOfPoint) : kind (kindOfPoint) {}
VDSPPhysicalIO::~VDSPPhysicalIO() = default;
VDSPPhysicalAudioIO::VDSPPhysicalAudioIO() : VDSPPhysicalIO (physicalAudioKind) {}
VDSPPhysicalLogicIO::VDSPPhysicalLogicIO() : VDSPPhysicalIO (physicalLogicKind) {}
VDSPPhysicalControlIO::VDSPPhysicalControlIO() : VDSPPhysicalIO (physicalControlKind) {}

void VDSPPhysicalIO::VobjectInitialize()
{
    VIO::VobjectInitialize();
    VsetPointType (kind.pointKind);
}

int32_t VDSPPhysicalIO::VgetLinkTypeID()
{
    return kind.linkTypeID;
}

juce::String VDSPPhysicalIO::VgetElementTag() const
{
    return VisInput() ? kind.inputTag : VisOutput() ? kind.outputTag : kind.inOutTag;
}

bool VDSPPhysicalIO::VloadXML (const juce::XmlElement& element)
{
    if (! VIO::VloadXML (element))
        return false;
    // Links belong to their source point, so an input has none to read.
    if (VisInput())
        return true;

    for (auto* child : element.getChildWithTagNameIterator (kind.linkTag))
    {
        const int32_t type = VBaseObject::VgetObjectTypeIDFromXML (*child);
        // A child without a known type is skipped, whereas one that cannot be created, loaded or
        // added fails the whole point.
        if (type == VBaseObject::noObjectType)
            continue;

        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, this, nullptr));
        auto* link = dynamic_cast<VLink*> (object.get());
        if (link == nullptr || ! link->VloadXML (*child))
            return false;
        if (! (VisOutput() ? VaddOutputLink (link) : VaddInOutSourceLink (link)))
        {
            VUtility::VlogMessageString (1, juce::String (kind.className) + "::VloadXML: Error Adding OLD Link.");
            return false;
        }
        // The point owns the link from here on. Until this line the unique_ptr deletes it on each
        // early return; without the release it would be deleted while the point still uses it.
        object.release();
    }
    return true;
}

bool VDSPPhysicalIO::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    const auto tag = VgetElementTag();
    return VUtility::VwriteToStream (stream, "\n<" + tag) && VIO::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "</" + tag + ">");
}

bool VDSPPhysicalIO::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                             int* handleCounter, uint32_t)
{
    using namespace VUtility;
    // With a null handleCounter the base drawing and the symbol still share one counter, but the
    // caller does not get the numbering back.
    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    if (! VIO::VgenerateDXFWithColour (stream, origin, secondPoint, &counter, noColour))
        return false;

    // The colour argument is ignored; the connection state alone chooses the symbol's colour.
    const uint32_t colour = VisConnected() ? connectedColour : unconnectedColour;
    const int32_t x = origin.x, y = origin.y;
    const bool pointsLeft = VisOutput();
    switch (kind.pointKind)
    {
        case 14:
            return VwriteDXFRoundedRectangleHatch (stream, counter, x, y, physicalMarkerWidth, physicalMarkerHeight, 0, colour);
        case 15:
            // An in-out logic point has no symbol of its own and counts as success, as does an
            // in-out control point below; audio draws its box for every direction.
            return VisInOut() || VwriteDXFTriangleHatch (stream, counter, physicalMarkerWidth, physicalMarkerHeight, pointsLeft, colour, x, y);
        default:
            if (VisInOut())
                return true;
            // With x = 100 an output has its arrow at 100 and its box at 104; an input has its box
            // at 100 and its arrow at 109.
            if (VisOutput())
                return VwriteDXFTriangleHatch (stream, counter, physicalArrowWidth, physicalMarkerHeight, pointsLeft, colour, x, y)
                    && VwriteDXFRoundedRectangleHatch (stream, counter, x + physicalArrowWidth, y, physicalBoxWidth, physicalMarkerHeight, 0, colour);
            return VwriteDXFRoundedRectangleHatch (stream, counter, x, y, physicalBoxWidth, physicalMarkerHeight, 0, colour)
                && VwriteDXFTriangleHatch (stream, counter, physicalArrowWidth, physicalMarkerHeight, pointsLeft, colour, x + physicalBoxWidth, y);
    }
}

uint16_t VDSPPhysicalIO::VgetOutputCardIOBuffer() const
{
    if (! VisOutput() || VgetOutputLinks().isEmpty())
        return 0xFFFF;
    // Only the first link counts when the output has several.
    auto* link = VgetOutputLinks().getFirst();
    return link != nullptr ? cardBufferOf (link->VgetDestinationComponent(), link->VgetDestinationIndex()) : 0xFFFF;
}

uint16_t VDSPPhysicalIO::VgetInputCardIOBuffer() const
{
    if (! VisInput())
        return 0xFFFF;
    auto* link = VgetInputLink();
    return link != nullptr ? cardBufferOf (link->VgetSourceComponent(), link->VgetSourceIndex()) : 0xFFFF;
}
