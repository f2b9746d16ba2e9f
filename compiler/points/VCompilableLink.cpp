/*
 * Carries one IO buffer number across a link during a compile and remembers whether the
 * destination module still has to be served. VsetLinkIOBuffer stores the number, marks the link
 * pending and hands the number to the destination input; VsetReleased or VreleaseSourceBuffers
 * ends that state. The modules at both ends are looked up afresh on each call, so no module
 * pointer is cached here.
 */
#include "compiler/points/VCompilableLink.h"

#include "compiler/modules/VCompilableComponent.h"
#include "compiler/points/VCompilableIO.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"

namespace
{
void logError (const char* text)
{
    VUtility::VlogMessage (1, text);
}
} // namespace

VCompilableLink::VCompilableLink()                              { VjoinFamily (family); }
// The pointer is kept, not the text, so the tag must outlive the link; the typed links at the end
// pass string literals.
VCompilableLink::VCompilableLink (const char* tag) : elementTag (tag) { VjoinFamily (family); }
VCompilableLink::~VCompilableLink()                             { VleaveFamily (family); }

void VCompilableLink::VobjectInitialize()
{
    VLink::VobjectInitialize();
    released = true;
    ioBuffer = 0xFFFF;
}

bool VCompilableLink::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    if (elementTag == nullptr)
        return VLink::VsaveXML (stream, mode, contextA, contextB);

    // The opening tag is written without its ">", because the link part continues it with the
    // attributes. The chain stops at the first failed write and returns false.
    return VUtility::VwriteTagText (stream, "\n<", elementTag, "") && VLink::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteTagText (stream, "\n</", elementTag, ">");
}

//==============================================================================
VCompilableComponent* VCompilableLink::VgetCompilableDestination() const
{
    return VfamilyCast<VCompilableComponent> (VgetDestinationComponent());
}

VCompilableComponent* VCompilableLink::VgetCompilableSource() const
{
    if (auto* source = VfamilyCast<VCompilableComponent> (VgetSourceComponent()))
        return source;
    // A link not yet attached at its source still knows the point that owns it.
    if (auto* point = dynamic_cast<VIO*> (VgetParent()))
        return VfamilyCast<VCompilableComponent> (point->VgetParent());
    return nullptr;
}

void VCompilableLink::VsetLinkIOBuffer (uint16_t bufferID)
{
    // Stored before the destination is looked up: with bufferID 5 and no compilable destination,
    // VgetLinkIOBuffer still answers 5 while the released state stays as it was.
    ioBuffer = bufferID;
    auto* destination = VgetCompilableDestination();
    if (destination == nullptr)
    {
        logError ("VCompilableLink::VsetLinkIOBuffer: Cannot locate destination object");
        return;
    }
    // Pending comes first, so whatever the destination does with this link inside the next call
    // already sees it as unserved.
    released = false;
    destination->VsetComponentInputIOBuffer (VgetDestinationIndex(), bufferID);
}

void VCompilableLink::VsetDestInputHopCount (int32_t hopCount)
{
    auto* destination = VgetCompilableDestination();
    if (destination == nullptr)
    {
        logError ("VCompilableLink::VsetDestInputHopCount: Cannot locate destination object");
        return;
    }
    destination->VsetComponentInputHopCount (VgetDestinationIndex(), hopCount);
}

bool VCompilableLink::VcompileDestinationObject()
{
    auto* destination = VgetCompilableDestination();
    if (destination == nullptr)
    {
        logError ("VCompilableLink::VcompileDestinationObject: Non compilable destionation object");
        // Callers cannot tell this true from one returned by VcalculateHopCount; only the log
        // shows the difference.
        return true;
    }
    return destination->VcalculateHopCount();
}

int32_t VCompilableLink::VgetDestinationCoreNumber() const
{
    auto* destination = VgetCompilableDestination();
    return destination != nullptr ? destination->VgetCoreNumber() : 0;
}

bool VCompilableLink::VsetReleased() noexcept
{
    released = true;
    return true;
}

void VCompilableLink::VreleaseSourceBuffers()
{
    // Set before the source is called, so a source that looks at its links for buffers to give
    // back finds this one released.
    released = true;
    if (auto* source = VgetCompilableSource())
        source->VreleaseCompletedIOBuffers();
}

uint16_t VCompilableLink::VgetDestinationCardIOBuffer() const
{
    auto* destination = VgetCompilableDestination();
    return destination != nullptr ? destination->VgetIOBufferForPhysicalPoint (VgetDestinationIndex()) : (uint16_t) 0xFFFF;
}

uint16_t VCompilableLink::VgetSourceCardIOBuffer() const
{
    auto* source = VgetCompilableSource();
    return source != nullptr ? source->VgetIOBufferForPhysicalPoint (VgetSourceIndex()) : (uint16_t) 0xFFFF;
}

//==============================================================================
VLocalAudioLink::VLocalAudioLink() : VCompilableLink ("LA_LNK") {}
VLocalLogicLink::VLocalLogicLink() : VCompilableLink ("LL_LNK") {}
VLocalControlLink::VLocalControlLink() : VCompilableLink ("LC_LNK") {}
VCtlLogicLink::VCtlLogicLink() : VCompilableLink ("CL_LNK") {}
VCtlNumericLink::VCtlNumericLink() : VCompilableLink ("CN_LNK") {}
VCtlByteStreamLink::VCtlByteStreamLink() : VCompilableLink ("CB_LNK") {}
