/*
 * Implements the system-view connectors from a table of kinds: a concrete class hands its row to
 * the shared base, which takes the point type, XML tags, cable type and DXF symbol from it. On
 * loading, output and in-out points create their cables from child elements and attach them, while
 * inputs read none. The network kinds answer questions about their source by asking the cable at
 * their input. The Dante detail point widens the single input link to a queue, so its add, remove
 * and disconnect methods must keep that queue and the base's input link in step.
 */
#include "model/system/VSystemIO.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VLink.h"
#include "model/system/VSystemLink.h"
#include "model/object/VXmlAttribute.h"
#include "export/dxf/VDXFDocumentWriter.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "export/dxf/VDXFExportState.h"

namespace
{
using Symbol = VSystemIO::Symbol;

// clang-format off
const VSystemIO::Kind audioKind            { "VSystemAudioIO",            "SA_",   "SA_LNK",   4,  290004, Symbol::rectangle,    false, nullptr,                false };
const VSystemIO::Kind logicKind            { "VSystemLogicIO",            "SL_",   "SL_LNK",   5,  290005, Symbol::arrow,        false, nullptr,                false };
const VSystemIO::Kind controlKind          { "VSystemControlIO",          "SC_",   "SC_LNK",   8,  290008, Symbol::controlArrow, false, nullptr,                false };
// The three network rows are the ones with grey symbols and a line feed before the end tag.
const VSystemIO::Kind networkAudioKind     { "VSystemNetworkAudioIO",     "NA_",   "NA_LNK",   2,  290002, Symbol::rectangle,    true,  nullptr,                true };
const VSystemIO::Kind networkLogicKind     { "VSystemNetworkLogicIO",     "NL_",   "NL_LNK",   3,  290003, Symbol::arrow,        true,  nullptr,                true };
const VSystemIO::Kind networkControlKind   { "VSystemNetworkControlIO",   "NC_",   "NC_LNK",   7,  290007, Symbol::arrow,        true,  nullptr,                true };
// A row with the picture symbol must name a picture, since the drawing code passes the name on
// without testing it.
const VSystemIO::Kind ethernetKind         { "VSystemEthernetIO",         "SE_",   "SE_LNK",   9,  290009, Symbol::picture,      false, "NetworkInterface_png", false };
const VSystemIO::Kind rs232Kind            { "VSystemRS232IO",            "S232_", "S232_LNK", 10, 290010, Symbol::picture,      false, "RS232_png",            false };
const VSystemIO::Kind rs485Kind            { "VSystemRS485IO",            "S485_", "S485_LNK", 11, 290011, Symbol::picture,      false, "RS485_png",            false };
const VSystemIO::Kind potKind              { "VSystemPotIO",              "SPOT_", "SPOT_LNK", 12, 290012, Symbol::picture,      false, "Pot_png",              false };
// VloadXML compares against the address of this row to choose its log text, so points of this kind
// must refer to this object and not to a copy.
const VSystemIO::Kind danteDetailKind      { "VSystemDanteConnectionDetailIO", "DD_", "DD_LNK", 13, 290013, Symbol::none,        false, nullptr,                false };
// In the other rows the cable type is 290000 plus the point type, as with 13 and 290013. Here 20
// goes with 290017, so one number cannot be computed from the other.
const VSystemIO::Kind usbKind              { "VSystemUSBIO",              "SUSB_", "SUSB_LNK", 20, 290017, Symbol::picture,      false, "Usb_png",              false };
// clang-format on

constexpr uint32_t connectedBlue = 0x2020A0, unconnectedBlue = 0x8F8FD1;
constexpr uint32_t connectedGrey = 0x202020, unconnectedGrey = 0x787878;
// The control arrow fills the same width in two parts, a body of 9 and a head of 4.
constexpr int symbolWidth = 13, symbolHeight = 6;
} // namespace

VSystemIO::VSystemIO() = default;
// Only the address is kept, so the row must outlive the point; the constants above last as long as
// the program.
VSystemIO::VSystemIO (const Kind& kindOfPoint) : kind (&kindOfPoint) {}
VSystemIO::~VSystemIO() = default;

void VSystemIO::VobjectInitialize()
{
    VIO::VobjectInitialize();
    // Set after the base initialisation, so the kind's type is the one that remains. A point
    // without a kind keeps what VIO gave it.
    if (kind != nullptr)
        VsetPointType (kind->pointType);
}

int32_t VSystemIO::VgetLinkTypeID()
{
    return kind != nullptr ? kind->linkTypeID : 90002;
}

juce::String VSystemIO::VgetElementTag() const
{
    if (kind == nullptr)
        return {};
    // Whatever is neither input nor output counts as in-out. An audio output gets "SA_OUT", an
    // in-out Ethernet port "SE_INOUT".
    const char* suffix = VisInput() ? "IN" : (VisOutput() ? "OUT" : "INOUT");
    return juce::String (kind->tagPrefix) + suffix;
}

//==============================================================================
bool VSystemIO::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // Without a kind there is no tag, so the content of VIO goes out without an element around it.
    if (kind == nullptr)
        return VIO::VsaveXML (stream, mode, contextA, contextB);

    // The tag is built once, so start and end match. A network audio input ends with "\n</NA_IN>",
    // an analog one with "</SA_IN>" and no line feed.
    const auto tag = VgetElementTag();
    return VUtility::VwriteToStream (stream, "\n<" + tag)
        && VIO::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, juce::String (kind->lineFeedBeforeEndTag ? "\n</" : "</") + tag + ">");
}

bool VSystemIO::VloadXML (const juce::XmlElement& element)
{
    if (! VIO::VloadXML (element))
        return false;
    // An input stops here: a cable is read by the point it starts from, which then attaches it as
    // an output link or in-out source link.
    if (kind == nullptr || VisInput())
        return true;

    for (auto* child : element.getChildIterator())
    {
        // Tag case is ignored, and children with another tag are passed over without an error.
        if (! child->getTagName().equalsIgnoreCase (kind->linkTag))
            continue;
        // An element whose type is not recognised is skipped and loading goes on. Once the type is
        // known, a failure to create, load or attach the cable fails the whole load.
        const int32_t type = VBaseObject::VgetObjectTypeIDFromXML (*child);
        if (type == VBaseObject::noObjectType)
            continue;

        // Held by the smart pointer until the cable has loaded, so the early return below also
        // deletes an object of the wrong class or one that is half loaded.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, this, nullptr));
        auto* link = dynamic_cast<VLink*> (object.get());
        if (link == nullptr || ! link->VloadXML (*child))
            return false;

        // Ownership passes to the point when the link is attached, so the smart pointer must let
        // go first. If the point refuses the link, nobody owns it and it is deleted by hand.
        object.release();
        const bool attached = VisOutput() ? VaddOutputLink (link) : VaddInOutSourceLink (link);
        if (! attached)
        {
            delete link;
            const juce::String message = kind == &danteDetailKind
                                             ? juce::String ("VSystemDanteConnectionDetailIO::VloadXML: Error Adding Link.")
                                             : juce::String (kind->className) + "::VloadXML: Error Adding OLD Link.";
            VUtility::VlogMessageString (1, message);
            return false;
        }
    }
    return true;
}

//==============================================================================
bool VSystemIO::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                        int* handleCounter, uint32_t)
{
    int32_t localCounter = 0;
    auto& counter = handleCounter != nullptr ? *handleCounter : localCounter;
    // The caller's colour is not used: the base part is drawn in opaque black and the symbol gets
    // its colour from the link state.
    if (! VIO::VgenerateDXFWithColour (stream, origin, secondPoint, &counter, 0xFF000000u))
        return false;
    // The null test has to come first, because vdrawSymbol reads the kind without checking it.
    return kind == nullptr || vdrawSymbol (stream, origin, counter);
}

bool VSystemIO::vdrawSymbol (juce::OutputStream& stream, juce::Point<int> origin, int32_t& counter)
{
    using namespace VUtility;
    // One link of whatever direction is enough to count as connected.
    const bool linked = ! VgetOutputLinks().isEmpty() || VgetInputLink() != nullptr
                        || ! VgetInOutSourceLinks().isEmpty() || ! VgetInOutDestLinks().isEmpty();
    // The kind picks the grey or blue pair and the link state picks the shade: a connected network
    // logic point gets 0x202020, an unconnected analog one 0x8F8FD1.
    const uint32_t colour = kind->networkColours ? (linked ? connectedGrey : unconnectedGrey)
                                                 : (linked ? connectedBlue : unconnectedBlue);
    // Arrows point the way the signal flows through the connector: into the
    // component at an input, out of it towards the cable at an output.
    const bool pointsLeft = VisOutput();

    switch (kind->symbol)
    {
        case Symbol::rectangle:
            return VaddDXFRectangleHatch (stream, counter, symbolWidth, symbolHeight, colour, origin.x, origin.y);

        case Symbol::arrow:
            // An in-out point has no single direction to show, so it gets no arrow, and this
            // counts as success.
            if (VisInOut())
                return true;
            return VwriteDXFTriangleHatch (stream, counter, symbolWidth, symbolHeight, pointsLeft, colour, origin.x, origin.y);

        case Symbol::controlArrow:
            // Body and head meet without a gap. At x 100 an input has its body from 100 to 109 and
            // its head from 109 to 113; an output has its head from 100 to 104 and its body from
            // 104 to 113.
            if (VisInput())
                return VaddDXFRectangleHatch (stream, counter, 9, symbolHeight, colour, origin.x, origin.y)
                    && VwriteDXFTriangleHatch (stream, counter, 4, symbolHeight, false, colour, origin.x + 9, origin.y);
            if (VisOutput())
                return VwriteDXFTriangleHatch (stream, counter, 4, symbolHeight, true, colour, origin.x, origin.y)
                    && VaddDXFRectangleHatch (stream, counter, 9, symbolHeight, colour, origin.x + 4, origin.y);
            return true;

        case Symbol::picture:
        {
            // A picture that cannot be registered fails the drawing here, whereas a system
            // component first probes for the bytes and goes on without its picture.
            auto* picture = VaddDXFImageDefinition (VDXFExportState::VgetInstance(), kind->picture, counter);
            return picture != nullptr && VwriteDXFImage (stream, counter, symbolWidth, *picture, origin.x, origin.y);
        }

        case Symbol::none:
            break;
    }
    return true;
}

//==============================================================================
VSystemAudioIO::VSystemAudioIO() : VSystemIO (audioKind) {}
VSystemLogicIO::VSystemLogicIO() : VSystemIO (logicKind) {}
VSystemControlIO::VSystemControlIO() : VSystemIO (controlKind) {}
VSystemEthernetIO::VSystemEthernetIO() : VSystemIO (ethernetKind) {}
VSystemRS232IO::VSystemRS232IO() : VSystemIO (rs232Kind) {}
VSystemRS485IO::VSystemRS485IO() : VSystemIO (rs485Kind) {}
VSystemPotIO::VSystemPotIO() : VSystemIO (potKind) {}
VSystemUSBIO::VSystemUSBIO() : VSystemIO (usbKind) {}

//==============================================================================
// The three network kinds answer for the cable that feeds them: the cable's own
// question about its source point.

VSystemNetworkLogicIO::VSystemNetworkLogicIO() : VSystemIO (networkLogicKind) {}

void VSystemNetworkLogicIO::VgetConnectedSourceDevice (uint64_t& deviceID, int32_t& auxValue) const
{
    // Both results are cleared first, so a point with no cable, or with one of another class, does
    // not leave the caller's old values in place.
    deviceID = 0;
    auxValue = 0;
    if (auto* link = dynamic_cast<const VSystemNetworkLogicLink*> (VgetInputLink()))
        link->VgetSourceDevice (deviceID, auxValue);
}

VSystemNetworkControlIO::VSystemNetworkControlIO() : VSystemIO (networkControlKind) {}

void VSystemNetworkControlIO::VgetConnectedSourceDevice (uint64_t& deviceID, int32_t& auxValue) const
{
    deviceID = 0;
    auxValue = 0;
    // Only a network control cable passes this cast; a null input link fails it too, and the zeros
    // stand.
    if (auto* link = dynamic_cast<const VSystemNetworkControlLink*> (VgetInputLink()))
        link->VgetSourceDevice (deviceID, auxValue);
}

VSystemNetworkAudioIO::VSystemNetworkAudioIO() : VSystemIO (networkAudioKind) {}

void VSystemNetworkAudioIO::VgetConnectedDanteSource (juce::String& deviceName, juce::String& channelName) const
{
    deviceName = {};
    channelName = {};
    // The cable sets both texts itself, so they can come back empty even when a cable is present.
    if (auto* link = dynamic_cast<const VSystemNetworkAudioLink*> (VgetInputLink()))
        link->VgetSourceDanteChannel (deviceName, channelName);
}

void VSystemNetworkAudioIO::VobjectInitialize()
{
    danteIndex = 0;
    VSystemIO::VobjectInitialize();
}

bool VSystemNetworkAudioIO::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VSystemIO::VloadXMLAttribute (element))
        return false;
    danteIndex = VXmlAttribute::VreadInt (element, "DANTE_IDX");
    return true;
}

bool VSystemNetworkAudioIO::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    // An index of 0 is left out and counts as written, so an element without DANTE_IDX is normal
    // input for the load.
    return VSystemIO::VsaveXMLAttribute (stream, contextA, contextB)
        && (danteIndex == 0 || VXmlAttribute::VwriteInt (stream, "DANTE_IDX", danteIndex));
}

//==============================================================================
VSystemDanteConnectionDetailIO::VSystemDanteConnectionDetailIO() : VSystemIO (danteDetailKind) {}

void VSystemDanteConnectionDetailIO::VobjectInitialize()
{
    // The fields are set directly, not through their setters, so these two lines send no change
    // message.
    highlight = false;
    viewMarker = -1;
    VSystemIO::VobjectInitialize();
}

void VSystemDanteConnectionDetailIO::VobjectClone (VBaseObject*, bool)
{
    VUtility::VlogMessage (1, "VSystemDanteConnectionDetailIO::VobjectClone: Does NOT support object clone for Dante Connection Detail IO!");
}

bool VSystemDanteConnectionDetailIO::VaddInputLink (VLink* link)
{
    auto* current = VgetInputLink();
    // Only a different link arriving at an input that is already fed joins the queue. With A, B
    // and C added in turn, A is the input link and the queue holds B and C. Adding B again changes
    // nothing and still returns true.
    if (link != nullptr && VisInput() && current != nullptr && current != link)
    {
        furtherInputLinks.addIfNotAlreadyThere (link);
        return true;
    }
    return VSystemIO::VaddInputLink (link);
}

bool VSystemDanteConnectionDetailIO::VremoveInputLink (VLink* link)
{
    // A waiting link just leaves the queue; the input link stays as it is.
    if (link != nullptr && furtherInputLinks.contains (link))
    {
        furtherInputLinks.removeAllInstancesOf (link);
        return true;
    }
    if (link != nullptr && link == VgetInputLink() && ! furtherInputLinks.isEmpty())
    {
        // The input link must go before its successor is set. With A as input link and B and C
        // waiting, removing A makes B the input link and leaves C in the queue.
        VSystemIO::VremoveInputLink (link);
        return VSystemIO::VaddInputLink (furtherInputLinks.removeAndReturn (0));
    }
    return VSystemIO::VremoveInputLink (link);
}

void VSystemDanteConnectionDetailIO::VdisconnectAll()
{
    // Each link leaves this list and its source point's list as it is detached.
    const auto further = furtherInputLinks;
    for (auto* link : further)
    {
        link->VdisconnectAll();
        // Once detached, the link is off its source point's list, so it is deleted here unless
        // undo still holds it.
        if (! link->VisHeldByUndo())
            delete link;
    }
    // The queue must be empty before the base call, or removing the input link could promote a
    // waiting link in the middle of the disconnect.
    furtherInputLinks.clear();
    VSystemIO::VdisconnectAll();
}

void VSystemDanteConnectionDetailIO::VsetHighlight (bool flag)
{
    if (flag == highlight)
        return;
    highlight = flag;
    VsendChangeMessage();
}

// Unlike the highlight, the marker sends a change message even when the value stays the same.
void VSystemDanteConnectionDetailIO::VsetViewMarker (int32_t marker)
{
    viewMarker = marker;
    VsendChangeMessage();
}
