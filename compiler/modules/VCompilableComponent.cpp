/*
 * Holds a module's parameter values and presets, moves them to and from XML, and works out where
 * the module stands in a compiled signal chain and which I/O buffers it uses. A compile starts
 * with VinitializeCompileState; hop counts then travel from feeding modules to their destinations,
 * and VassignIOBuffer, acting at the module's own hop count, sets buffers and hands back those no
 * longer read. One list holds the current values and is rebuilt from the module definition when
 * the group or parameter counts change; presets sit beside it in a vector sorted by index. The
 * value, preset and import methods work on these two stores.
 */
#include "compiler/modules/VCompilableComponent.h"

#include "compiler/VCompileFetchAhead.h"

#include "compiler/modules/VCurrentValueSource.h"
#include "compiler/modules/VDSPParameterFile.h"
#include "compiler/modules/VModuleParamCopyBuffer.h"
#include "compiler/points/VCompilableIO.h"
#include "compiler/points/VCompilableLink.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "core/VVarConversion.h"
#include "core/VXmlReader.h"
#include "model/connectivity/VComponentEditingAttributes.h"
#include "model/connectivity/VLink.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "texts/VTextTables.h"

#include <algorithm>
#include <atomic>

namespace
{
void logError (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

// Numbers of texts in the message table. Message 71 gets a failure code appended by internalError,
// while 291 and 292 are shown to the user as they stand.
constexpr int internalErrorMessage = 71;
constexpr int wrongFileTypeMessage = 291;
constexpr int wrongShapeMessage = 292;

/** Message 71, the code and a line feed: what an internal error tells the user. */
juce::String internalError (const char* code)
{
    return VUtility::VgetMessageText (internalErrorMessage) + code + "\n";
}

// Presets are numbered from 0, so numPresets itself is already out of range. The id of the current
// value list is not a preset index; VloadXML tests for it before it asks here.
bool isValidPresetIndex (uint16_t index) noexcept
{
    return index < VCompilableComponent::numPresets;
}

/** How deep releases nest on this thread: releasing an input asks the module that feeds
    it to release, and that module asks its own sources. A chain deeper than this is
    left holding its buffers rather than overflowing the stack. */
thread_local int compilableReleaseNesting = 0;
constexpr int maxCompilableReleaseNesting = 1000;
} // namespace

VCompilableComponent::VCompilableComponent()           { VjoinFamily (family); }
VCompilableComponent::~VCompilableComponent()          { VleaveFamily (family); }

//==============================================================================
void VCompilableComponent::VobjectInitialize()
{
    editingAttributes.reset();
    dspType = 0;
    auxCount = 0;
    // No real layout can equal this, because its first two entries are at least 1. The next
    // vreGenerateCurrentValueList therefore builds a new list instead of updating one in place.
    listLayout = { -1, -1, -1 };
    currentValues.reset();
    presets.clear();
    moduleID = 0;
    // -1 stands for "not worked out yet". Calculated hop counts start at 1, so the two cannot be
    // confused.
    hopCount = -1;
    highestInputHopCount = 0;
    inputsReady = hopCountComplete = readyForAssignment = releaseGuard = false;
    feedbackPassStamp = 0;
    VModuleConnectivityComponent::VobjectInitialize();
}

// The object factory returns a base pointer, so the type is checked before it is handed out. The
// first owner lets go only after the cast has succeeded; an object of another type is deleted here
// and the caller gets null, which every caller has to handle.
std::unique_ptr<VModulePreset> VCompilableComponent::vcreatePresetObject (VBaseObject* parent)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VModulePreset::objectTypeID, parent, nullptr));
    if (auto* preset = dynamic_cast<VModulePreset*> (object.get()))
    {
        object.release();
        return std::unique_ptr<VModulePreset> (preset);
    }
    return nullptr;
}

// Copies the base part first, then replaces the target's values and presets with copies owned by
// the target. The layout record is not copied along: if the target's own record does not fit at
// its next regeneration, its list is rebuilt and the copied records are moved into the new one.
void VCompilableComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VModuleConnectivityComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VCompilableComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VCompilableComponent::VobjectClone: Invalid object type!");
        return;
    }

    other->auxCount = auxCount;
    other->dspType = dspType;

    // Dropped before the source is looked at, so a source without a list leaves the target without
    // one too, rather than with its old values.
    other->currentValues.reset();
    if (currentValues != nullptr)
    {
        other->currentValues = vcreatePresetObject (other);
        if (other->currentValues != nullptr)
            currentValues->VobjectClone (other->currentValues.get(), deep);
    }

    // The target ends up with the source's presets only. One for which no object can be created is
    // skipped, and the rest are still copied.
    other->presets.clear();
    for (auto& [index, preset] : presets)
    {
        auto copy = vcreatePresetObject (other);
        if (copy == nullptr)
            continue;
        preset->VobjectClone (copy.get(), deep);
        other->vputPreset (index, std::move (copy));
    }
}

//==============================================================================
bool VCompilableComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VModuleConnectivityComponent::VloadXMLAttribute (element))
        return false;
    dspType = VXmlAttribute::VreadInt (element, "DSP_TYPE", 0);
    return true;
}

bool VCompilableComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    return VModuleConnectivityComponent::VsaveXMLAttribute (stream, contextA, contextB)
        && VXmlAttribute::VwriteInt (stream, "DSP_TYPE", dspType);
}

// Current values and presets are stored alike as PRESET children and are told apart by their id
// alone. A failure returns at once, and whatever was read up to that point stays in the module, so
// a module whose load returned false may be partly filled.
bool VCompilableComponent::VloadXML (const juce::XmlElement& element)
{
    if (! VModuleConnectivityComponent::VloadXML (element))
        return false;

    bool listLoaded = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (! VUtility::VhasTagName (*child, "PRESET"))
            continue;
        auto preset = vcreatePresetObject (this);
        if (preset == nullptr || ! preset->VloadXML (*child))
        {
            logError ("VCompilableComponent->VloadXML: Error loading Preset data!");
            return false;
        }

        const auto id = preset->VgetPresetID();
        // The old list id counts as the current value list only for DSP type 0. With any other
        // type the same number falls through to the tests below and is judged like every other id.
        if (id == oldCurrentValueListID && VgetDSPType() == 0)
        {
            // Renumbered on loading, so the list carries the present id from here on and is saved
            // under it.
            preset->VsetPresetID (currentValueListID);
            currentValues = std::move (preset);
            listLoaded = true;
        }
        else if (id == currentValueListID)
        {
            currentValues = std::move (preset);
            listLoaded = true;
        }
        else if (! isValidPresetIndex (id))
        {
            logError ("VCompilableComponent->VloadXML: Invalid Preset id:" + juce::String (id));
            return false;
        }
        else
        {
            // Storing replaces a preset already held under this index, so if an id occurs twice in
            // the element the later one wins.
            vputPreset (id, std::move (preset));
        }
    }

    // A loaded list is kept as read and its layout noted, so that a later regeneration can tell
    // whether the shape has changed. An element without a list gives the module the default values
    // of its definition.
    if (listLoaded)
        vrecordListLayout();
    else
        vreGenerateCurrentValueList (true, false, 0, 0);

    for (auto* child : element.getChildWithTagNameIterator (VComponentEditingAttributes::elementTag))
    {
        // An element naming no editing-attributes class must not leave the module
        // without the object it asks for: the load fails instead.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VgetObjectTypeIDFromXML (*child), this, nullptr));
        auto* attributes = dynamic_cast<VComponentEditingAttributes*> (object.get());
        if (attributes == nullptr || ! attributes->VloadXMLAttribute (*child))
        {
            editingAttributes.reset();
            logError ("VCompilableComponent->VloadXML: Error loading Editing Attriubte!");
            return false;
        }
        // Ownership moves only after the attributes have loaded; until then the local pointer
        // deletes the object on a failure. With several such elements the last one stays.
        object.release();
        editingAttributes.reset (attributes);
    }
    return true;
}

// Mode 0 writes the base part alone. Any other mode adds the current values, then the presets in
// ascending index order, then the editing attributes, and the first write that fails ends the save
// with false.
bool VCompilableComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    if (! VModuleConnectivityComponent::VsaveXML (stream, mode, contextA, contextB))
        return false;
    if (mode == 0)
        return true;

    if (currentValues != nullptr && ! currentValues->VsaveXML (stream, mode, contextA, contextB))
        return false;
    for (auto& [index, preset] : presets)
        if (! preset->VsaveXML (stream, mode, contextA, contextB))
            return false;
    return editingAttributes == nullptr || editingAttributes->VsaveXML (stream, mode, contextA, contextB);
}

bool VCompilableComponent::VreConstructIOPointsFromDefinition()
{
    const bool rebuilt = VModuleConnectivityComponent::VreConstructIOPointsFromDefinition();
    if (rebuilt)
    {
        // Rebuilt points can mean other group counts, so the list is fitted to them without a
        // reset and stored values survive where their address still exists. The defined parameters
        // come second because a successful import replaces the whole list; in the other order the
        // import would be matched against a list not yet fitted.
        vreGenerateCurrentValueList (false, false, 0, 0);
        vimportDefinedParameters();
    }
    return rebuilt;
}

//==============================================================================
int32_t VCompilableComponent::VgetNewFeedbackPassStamp() noexcept
{
    // Zero is skipped because it is the value of feedbackPassStamp in a freshly initialised
    // module: a pass with stamp 0 would take every such module as already visited. After the
    // counter has wrapped, the step from -1 gives 0 and the loop moves on to 1.
    static std::atomic<int32_t> lastStamp { 0 };
    int32_t stamp = ++lastStamp;
    while (stamp == 0)
        stamp = ++lastStamp;
    return stamp;
}

// Follows the output links depth first and returns false as soon as the walk arrives at origin,
// true if it never does. Calling it on origin itself gives false at once, so the search has to
// begin at a module further down. Each pass needs a new stamp from VgetNewFeedbackPassStamp.
bool VCompilableComponent::VcheckFeedbackLoop (VConnectivityComponent* origin, int flag, int32_t stamp)
{
    if (feedbackPassStamp == stamp)
        return true;
    // Marked before the links are followed. A module reached by several paths is searched once,
    // and a loop that does not contain origin ends here instead of recursing for ever.
    feedbackPassStamp = stamp;

    if (this == origin)
        return false;

    for (int i = 0; i < voutputBound(); ++i)
    {
        auto* point = VgetOutputPoint (i);
        if (point == nullptr)
            continue;
        if (! point->VisOutput())
        {
            // An output slot may hold a point that is not an output. The walk then goes on in the
            // component that owns the point; should that be this module, the stamp set above
            // answers true and the loop simply continues.
            if (auto* owner = dynamic_cast<VConnectivityComponent*> (point->VgetParent()))
                if (! owner->VcheckFeedbackLoop (origin, flag, stamp))
                    return false;
            continue;
        }
        for (auto* link : point->VgetOutputLinks())
            if (! link->VcheckFeedbackLoop (origin, flag, stamp))
                return false;
    }
    return true;
}

//==============================================================================
bool VCompilableComponent::VisSourceModule()                    { return false; }
// These are the answers of a plain module, neither source nor sink. VcalculateHopCount asks
// VisSourceModule to decide whether the inputs matter.
bool VCompilableComponent::VisSinkModule()                      { return false; }
bool VCompilableComponent::VisSourceAndSinkModule()             { return VisSourceModule() && VisSinkModule(); }
juce::String VCompilableComponent::VgetDefinitionName()         { return {}; }
int32_t VCompilableComponent::VgetCoreNumber()                  { return 0; }
int32_t VCompilableComponent::VgetDSPType()                     { return dspType; }
VComponentEditingAttributes* VCompilableComponent::VobtainEditingAttributes() { return nullptr; }

// Creates the object on the first call and returns the same one afterwards, whatever type a later
// call names. The module keeps ownership. Null comes back if the type id does not yield editing
// attributes, and the next call then tries again.
VComponentEditingAttributes* VCompilableComponent::vobtainEditingAttributes (int32_t objectTypeID)
{
    if (editingAttributes == nullptr)
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (objectTypeID, this, nullptr));
        if (auto* attributes = dynamic_cast<VComponentEditingAttributes*> (object.get()))
        {
            object.release();
            editingAttributes.reset (attributes);
        }
    }
    return editingAttributes.get();
}
uint16_t VCompilableComponent::VgetIOBufferForPhysicalPoint (int32_t) { return noBufferID; }

// Null covers two cases, no definition at all and a definition that is not a DSP one. The callers
// treat both alike.
const VDSPModuleDefinition* VCompilableComponent::VgetDSPModuleDefinition() const
{
    const auto* definition = VgetDefinition();
    return definition != nullptr ? definition->VasDSPModuleDefinition() : nullptr;
}

juce::MemoryBlock VCompilableComponent::vgetResourceData (const juce::String& resourceName)
{
    return VUtility::VgetEmbeddedResourceData (resourceName);
}

//==============================================================================
VCompilableIO* VCompilableComponent::VgetCompilableInput (int32_t index) const
{
    return VfamilyCast<VCompilableIO> (VgetInputPoint (index));
}

VCompilableIO* VCompilableComponent::VgetCompilableOutput (int32_t index) const
{
    return VfamilyCast<VCompilableIO> (VgetOutputPoint (index));
}

// Has to run before each compile, because the hop count walk and the release both stop at flags
// left over from the previous one. A module without inputs counts as ready straight away and so
// receives hop count 1. readyForAssignment is cleared too and must be set again before
// VassignIOBuffer will act.
bool VCompilableComponent::VinitializeCompileState()
{
    hopCount = -1;
    highestInputHopCount = 0;
    inputsReady = VgetInputCount() == 0;
    hopCountComplete = false;
    readyForAssignment = false;
    releaseGuard = false;

    // In the loops below the point's call stands to the left of the flag, so every point is
    // initialised even after one has failed. With the operands swapped, the first failure would
    // leave the remaining points in their old state.
    bool ok = true;
    for (int i = 0; i < vinputBound(); ++i)
        if (auto* point = VgetCompilableInput (i))
            ok = point->VcompileInitialization() && ok;
    for (int i = 0; i < voutputBound(); ++i)
        if (auto* point = VgetCompilableOutput (i))
            ok = point->VcompileInitialization() && ok;
    return ok;
}

// Also true for a module that has no inputs at all.
bool VCompilableComponent::VhasNoConnectedInput() const
{
    for (int i = 0; i < vinputBound(); ++i)
        if (auto* point = VgetCompilableInput (i))
            if (point->VisConnected())
                return false;
    return true;
}

// Reports the connected inputs in index order, then the links of each connected output. It stops
// with false at a point of the wrong direction or a link of another class; the visitor has by then
// received everything before that spot, so a false result leaves it with a partial picture.
bool VCompilableComponent::VvisitCompileLinks (CompileLinkVisitor& visitor) const
{
    for (int i = 0; i < vinputBound(); ++i)
        if (auto* point = VgetCompilableInput (i); point != nullptr && point->VisConnected())
        {
            if (! point->VisInput())
                return false;
            visitor.VvisitConnectedInput (i);
        }
    for (int i = 0; i < voutputBound(); ++i)
        if (auto* point = VgetCompilableOutput (i); point != nullptr && point->VisConnected())
        {
            if (! point->VisOutput())
                return false;
            for (auto* link : point->VgetOutputLinks())
            {
                if (VfamilyCast<VCompilableLink> (link) == nullptr)
                    return false;
                visitor.VvisitOutputLink (link->VgetDestinationComponent(), link->VgetDestinationID(),
                                          link->VgetDestinationIndex());
            }
        }
    return true;
}

// Takes over a hop count worked out elsewhere. Marking it complete makes VcalculateHopCount return
// at once for this module. The output points are not told here; VsetConnectedOutputHopCounts does
// that.
void VCompilableComponent::VtakeHopCount (int32_t count, int32_t highestInputCount) noexcept
{
    hopCount = count;
    highestInputHopCount = highestInputCount;
    inputsReady = true;
    hopCountComplete = true;
}

void VCompilableComponent::VsetConnectedOutputHopCounts (int32_t count)
{
    for (int i = 0; i < voutputBound(); ++i)
        if (auto* point = VgetCompilableOutput (i); point != nullptr && point->VisConnected())
            point->VsetOutputHopCount (count);
}

// Gives the module a hop count one above its highest connected input, hands it to the outputs and
// then asks the destinations to do the same. False means that an input or a destination is not
// settled yet and the question has to be put again later; true means that everything from here on
// down is done.
bool VCompilableComponent::VcalculateHopCount()
{
    if (hopCountComplete)
        return true;
    if (auto* ahead = VCompileFetchAhead::VgetHopCountWalk())
        ahead->VbeforeModule (compileListIndex);

    // A source gets hop count 1 even if its inputs are connected, so it never waits for a module
    // that feeds it.
    if (VisSourceModule())
    {
        inputsReady = true;
        highestInputHopCount = 0;
    }
    else if (! inputsReady)
    {
        inputsReady = true;
        highestInputHopCount = 0;
        for (int i = 0; i < vinputBound(); ++i)
        {
            auto* point = VgetCompilableInput (i);
            if (point == nullptr || ! point->VisConnected())
                continue;

            const auto inputHopCount = point->VgetInputHopCount(); // logs for a point that is no input
            if (! point->VisInput() || inputHopCount < 0)
            {
                inputsReady = false; // asked again once the feeding module knows its hop count
                return false;
            }
            highestInputHopCount = juce::jmax (highestInputHopCount, inputHopCount);
        }
    }

    // Inputs reporting 1 and 3 give 4 here, which places the module after all those that feed it.
    // If no input is connected the highest count stays 0 and the result is 1.
    hopCount = highestInputHopCount + 1;
    for (int i = 0; i < voutputBound(); ++i)
        if (auto* point = VgetCompilableOutput (i); point != nullptr && point->VisConnected())
            point->VsetOutputHopCount (hopCount);

    // Set before the destinations are asked: a signal loop read from a file leads
    // back here, and the repeated question must not start the walk again.
    hopCountComplete = true;
    // One unsettled destination takes the completed mark away again, but the other outputs are
    // still asked. On the next call inputsReady is already true, so the inputs are not read a
    // second time and only the spreading is repeated.
    juce::Array<uint16_t> destinations;
    for (int i = 0; i < voutputBound(); ++i)
        if (auto* point = VgetCompilableOutput (i); point != nullptr && point->VisConnected())
            if (! point->VcompileDestinations (destinations))
                hopCountComplete = false;
    return hopCountComplete;
}

// May be called for every hop in turn, as it acts only when hop equals this module's hop count.
// The hop count must be final by then and readyForAssignment set; otherwise an error is logged and
// no buffer is assigned.
void VCompilableComponent::VassignIOBuffer (int32_t hop, uint16_t& highestAudioID, uint16_t& highestLogicID)
{
    if (hop != hopCount)
        return;
    if (! readyForAssignment)
    {
        logError ("VCompilableComponent::VassignIOBuffer: Module not ready for assignment");
        return;
    }

    // Only unconnected inputs are served here, with the empty buffer for their point type.
    // Connected ones are the business of VsetComponentInputIOBuffer, which in turn refuses
    // unconnected ones.
    for (int i = 0; i < vinputBound(); ++i)
        if (auto* point = VgetCompilableInput (i); point != nullptr && ! point->VisConnected())
            point->VsetIOBuffer (VgetEmptyInputIOBuffer (point->VgetPointType(), highestAudioID, highestLogicID));

    // The outputs take their new buffers before the inputs' buffers go back, so a
    // module never writes into a buffer one of its own inputs still reads.
    for (int i = 0; i < voutputBound(); ++i)
    {
        auto* point = VgetCompilableOutput (i);
        if (point == nullptr)
            continue;
        const auto kind = point->VgetPointType();
        point->VsetIOBuffer (point->VisConnected() ? VgetNextIOBuffer (kind, highestAudioID, highestLogicID)
                                                   : VgetEmptyOutputIOBuffer (kind, highestAudioID, highestLogicID));
        // An earlier release may have left the guard set. This output has just received a fresh
        // buffer, so the call below must not be turned away.
        releaseGuard = false;
    }

    VreleaseCompletedIOBuffers();
}

// Gives back each output buffer whose links are all released, then releases the inputs, which
// passes the question on to the feeding modules. Take an output feeding two modules: when the
// first lets go, one link is still in use and the buffer stays; when the second lets go, this
// method runs again and the buffer goes back.
void VCompilableComponent::VreleaseCompletedIOBuffers()
{
    if (releaseGuard)
        return;
    if (compilableReleaseNesting >= maxCompilableReleaseNesting)
    {
        logError ("VCompilableComponent::VreleaseCompletedIOBuffers: Modules chained deeper than "
                  + juce::String (maxCompilableReleaseNesting) + ", buffers kept. Module:" + juce::String (VgetObjectID()));
        return;
    }
    const juce::ScopedValueSetter<int> nesting (compilableReleaseNesting, compilableReleaseNesting + 1);
    // Set before the outputs are examined and cleared again if one of them is still being read. It
    // therefore stays set only when no connected output is left to release, and further calls then
    // return at the top.
    releaseGuard = true;

    for (int i = 0; i < voutputBound(); ++i)
    {
        auto* point = VgetCompilableOutput (i);
        // The test for an already released buffer matters because this method can run several
        // times per compile. Without it the same buffer would be given back twice.
        if (point == nullptr || ! point->VisConnected() || point->VisBufferReleased())
            continue;
        // A point of the wrong direction is logged there and released all the same.
        if (! point->VisAllOutputLinkReleased())
        {
            releaseGuard = false; // a destination still reads it
            continue;
        }
        VreleaseIOBuffer (point->VgetPointType(), point->VgetIOBuffer());
        point->VsetBufferReleased();
    }

    // Asked again by a source while its inputs are being released (the modules form a
    // loop): the outputs are looked at again above, the inputs are left to the call
    // already releasing them. Releasing them here as well went round the loop for ever
    // when one of its outputs is never all released.
    if (releasingInputs)
        return;
    const juce::ScopedValueSetter<bool> releasing (releasingInputs, true);
    for (int i = 0; i < vinputBound(); ++i)
    {
        auto* point = VgetCompilableInput (i);
        if (point == nullptr || ! point->VisConnected())
            continue;
        // The mark is set first, so it already stands when VreleaseInput makes the feeding module
        // check whether its links are released.
        point->VsetBufferReleased();
        point->VreleaseInput();
    }
}

// Accepts connected inputs only. A bad index or an unconnected point is logged and leaves
// everything as it was.
void VCompilableComponent::VsetComponentInputIOBuffer (int32_t index, uint16_t bufferID)
{
    if (index < 0 || index >= VgetInputCount())
    {
        logError ("VCompilableComponent::VsetComponentInputIOBuffer: Invalid Input point index!");
        return;
    }
    auto* point = VgetCompilableInput (index);
    if (point == nullptr || ! point->VisConnected())
    {
        logError ("VCompilableComponent::VsetComponentInputIOBuffer: Invalid Input point or non connected input point!");
        return;
    }
    point->VsetIOBuffer (bufferID);
}

void VCompilableComponent::VsetComponentInputHopCount (int32_t index, int32_t count)
{
    if (index < 0 || index >= VgetInputCount())
    {
        logError ("VCompilableComponent::VsetComponentInputHopCount: Invalid Input point index!");
        return;
    }
    auto* point = VgetCompilableInput (index);
    if (point == nullptr || ! point->VisConnected())
    {
        logError ("VCompilableComponent::VsetComponentInputHopCount: Invalid Input point or non connected input point!");
        return;
    }
    point->VsetInputHopCount (count);
}

//==============================================================================
void VCompilableComponent::VaddModuleComponentListener (VModuleComponentListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void VCompilableComponent::VremoveModuleComponentListener (VModuleComponentListener* listener)
{
    listeners.remove (listener);
}

// A single change is announced with its key and bulk false. The callers here that touch many
// values send key 0 with bulk true, so in that case the key names no particular value.
void VCompilableComponent::VnotifyCurrentValueUpdated (uint32_t key, bool bulk)
{
    listeners.call ([key, bulk] (VModuleComponentListener& l) { l.VcurrentValueUpdatedHandler (key, bulk); });
}

void VCompilableComponent::VnotifyBandCountChanged (int32_t bandCount)
{
    listeners.call ([bandCount] (VModuleComponentListener& l) { l.VbandCountChangedHandler (bandCount); });
}

//==============================================================================
void VCompilableComponent::vcreateEmptyPreset (uint16_t index)
{
    if (! isValidPresetIndex (index))
    {
        logError ("VCompilableComponent::vcreateEmptyPreset: Invalid Preset ID:" + juce::String (index));
        return;
    }
    // An existing preset under this index goes first, and it is gone even if no new object can be
    // created. The callers therefore check VhasPreset beforehand, and look the preset up again
    // afterwards because failure is only logged here.
    VremovePreset (index);
    auto preset = vcreatePresetObject (this);
    if (preset == nullptr)
    {
        logError ("VCompilableComponent::vcreateEmptyPreset: Error creating Preset ID:" + juce::String (index));
        return;
    }
    preset->VsetPresetID (index);
    vputPreset (index, std::move (preset));
}

// Binary search that relies on the vector being sorted by index. It returns the first slot not
// below the wanted index, so the caller must still compare: with slots 2, 5 and 9, asking for 5
// finds 5, asking for 6 lands on 9, and asking for 10 gives the end.
std::vector<std::pair<uint16_t, std::unique_ptr<VModulePreset>>>::const_iterator
    VCompilableComponent::vfindPresetSlot (uint16_t index) const
{
    return std::lower_bound (presets.begin(), presets.end(), index,
                             [] (const auto& slot, uint16_t wanted) { return slot.first < wanted; });
}

void VCompilableComponent::vputPreset (uint16_t index, std::unique_ptr<VModulePreset> preset)
{
    // The search yields a const iterator, and its distance from the start turns that into one that
    // can be written through. Replacing on a match and inserting at this spot otherwise keeps the
    // indices sorted and unique, which vfindPresetSlot depends on.
    const auto at = presets.begin() + (vfindPresetSlot (index) - presets.cbegin());
    if (at != presets.end() && at->first == index)
        at->second = std::move (preset);
    else
        presets.emplace (at, index, std::move (preset));
}

// False means only that the index is out of range; a valid index that holds no preset still gives
// true. Pointers obtained from VgetPreset for this index are dead afterwards.
bool VCompilableComponent::VremovePreset (uint16_t index)
{
    if (! isValidPresetIndex (index))
        return false;
    const auto at = vfindPresetSlot (index);
    if (at != presets.cend() && at->first == index)
        presets.erase (at);
    return true;
}

// Reports success in every case, even for an index VremovePreset refuses.
bool VCompilableComponent::VdeletePreset (uint16_t index)
{
    VremovePreset (index);
    return true;
}

bool VCompilableComponent::VhasPreset (uint16_t index) const
{
    return VgetPreset (index) != nullptr;
}

// The module remains the owner. The pointer stays good while other presets are added or removed,
// since the vector moves only the owning pointers, but not once this preset is replaced or
// removed.
VModulePreset* VCompilableComponent::VgetPreset (uint16_t index) const
{
    const auto at = vfindPresetSlot (index);
    return at != presets.cend() && at->first == index ? at->second.get() : nullptr;
}

bool VCompilableComponent::VisPresetSupported() const
{
    auto* definition = VgetDSPModuleDefinition();
    return definition != nullptr && ! definition->VisNotInPresets();
}

bool VCompilableComponent::VsetCurrentValueToPreset (uint16_t index)
{
    auto* definition = VgetDSPModuleDefinition();
    // A module that takes no part in presets counts as done, not as failed, so storing a preset
    // over many modules need not treat it specially.
    if (definition == nullptr || definition->VisNotInPresets())
        return true;
    if (currentValues == nullptr)
    {
        logError ("VCompilableComponent::VsetCurrentValueToPreset: Current value does not exists!");
        return false;
    }
    if (! VhasPreset (index))
        vcreateEmptyPreset (index);
    if (auto* preset = VgetPreset (index))
    {
        preset->VcopyPreset (*currentValues);
        return true;
    }
    logError ("VCompilableComponent::VsetCurrentValueToPreset: Error copying Preset ID:" + juce::String (index));
    return false;
}

// Needs both the preset and a current value list. Listeners get a single bulk notice after the
// values are in place instead of one per value.
bool VCompilableComponent::VapplyPresetToCurrentValues (uint16_t index)
{
    auto* preset = VgetPreset (index);
    if (preset == nullptr || currentValues == nullptr)
        return false;
    preset->VapplyPreset (*currentValues);
    VnotifyCurrentValueUpdated (0, true);
    VsetModified (true);
    return true;
}

bool VCompilableComponent::VcopyCurrentValueToPreset (uint16_t index, uint32_t key)
{
    juce::var value;
    // The value is read before any preset is created, so an unknown key does not leave an empty
    // preset behind.
    if (currentValues == nullptr || ! isValidPresetIndex (index) || ! currentValues->VgetValue (key, value))
        return false;
    if (! VhasPreset (index))
        vcreateEmptyPreset (index);
    auto* preset = VgetPreset (index);
    return preset != nullptr && preset->VsetValue (key, value);
}

bool VCompilableComponent::VremovePresetValue (uint16_t index, uint32_t key)
{
    auto* preset = VgetPreset (index);
    if (preset == nullptr || ! preset->VhasValue (key))
        return false;
    preset->VremoveValue (key);
    // A preset that loses its last value is removed altogether, so VhasPreset then answers false
    // for this index. The local pointer must not be used after that.
    if (preset->VisEmpty())
        VremovePreset (index);
    return true;
}

bool VCompilableComponent::VpresetHasValue (uint16_t index, uint32_t key) const
{
    auto* preset = VgetPreset (index);
    return preset != nullptr && preset->VhasValue (key);
}

// Takes the parts of a key instead of the key, and the value from the caller. Unlike
// VcopyCurrentValueToPreset it works without a current value list and does not check that the
// address occurs in it.
bool VCompilableComponent::VsetPresetValueByAddress (uint16_t index, uint8_t moduleType, uint8_t channel, uint8_t aux,
                                                     uint8_t parameter, const juce::var& value)
{
    if (! isValidPresetIndex (index))
        return false;
    if (! VhasPreset (index))
        vcreateEmptyPreset (index);
    auto* preset = VgetPreset (index);
    return preset != nullptr && preset->VsetValueByKeyParts (moduleType, channel, aux, parameter, value);
}

void VCompilableComponent::VcollectPresetValues (uint16_t index, juce::Array<VDSPValue*>& list, const juce::String& listText)
{
    if (auto* preset = VgetPreset (index))
        preset->VcollectValues (list, listText, VgetName(), VgetDSPModuleDefinition());
}

void VCompilableComponent::VremoveObsoletePresetValues()
{
    // Without a list there is nothing to compare with, and the presets are left untouched.
    if (currentValues == nullptr)
        return;
    for (auto& [index, preset] : presets)
        preset->VremoveKeysMissingFrom (*currentValues);
}

//==============================================================================
bool VCompilableComponent::VgetCurrentValue (uint32_t key, juce::var& value) const
{
    return currentValues != nullptr && currentValues->VgetValue (key, value);
}

// The aux position is fixed at 0. A value at another aux position has to be read through
// VgetCurrentValue with its full key.
bool VCompilableComponent::VgetCurrentValueByAddress (uint8_t moduleType, uint8_t channel, uint8_t parameter,
                                                      juce::var& value) const
{
    return currentValues != nullptr && currentValues->VgetValueByKeyParts (moduleType, channel, 0, parameter, value);
}

// Listeners and the modified flag are touched only after the value has been stored, so a refused
// value causes neither.
bool VCompilableComponent::VsetCurrentValue (uint32_t key, const juce::var& value)
{
    if (currentValues == nullptr || ! currentValues->VsetValue (key, value))
        return false;
    VnotifyCurrentValueUpdated (key, false);
    VsetModified (true);
    return true;
}

// Channel 0xFF with aux 0 is the address vreGenerateCurrentValueList gives to values of module
// scope. The module type is fixed at 0, so parameters with another module type are not reached
// this way.
bool VCompilableComponent::VsetModuleWideValue (uint8_t parameter, const juce::var& value)
{
    return VsetCurrentValue (VDSPValue::VmakeKey (0, 0xFF, 0, parameter), value);
}

// The first two entries follow the same rule as in vreGenerateCurrentValueList and have to stay in
// step with it. The aux count stands in when there are no output groups, and nothing falls below
// 1: 4 input groups, no output groups and an aux count of 3 give 4 and 3.
void VCompilableComponent::vrecordListLayout()
{
    const auto inputs = juce::jmax ((int32_t) 1, VgetInputGroupCount());
    const auto outputs = juce::jmax ((int32_t) 1, VgetOutputGroupCount() > 0 ? VgetOutputGroupCount() : auxCount);
    listLayout[0] = inputs;
    listLayout[1] = outputs;
    if (auto* definition = VgetDSPModuleDefinition())
        listLayout[2] = definition->VgetNumParameters();
}

juce::String VCompilableComponent::vvalueErrorSuffix (uint8_t channel, int parameter) const
{
    auto* definition = VgetDSPModuleDefinition();
    return VgetName() + "(" + (definition != nullptr ? definition->VgetName() : juce::String()) + ")" + " Channel:"
         + juce::String ((int) channel) + " Parameter ID:" + juce::String (parameter);
}

// Asks the installed value source for one parameter of this module on the given device. If there
// is no source or no DSP definition, it returns false without touching value, and the default the
// caller placed there stands.
bool VCompilableComponent::vgetValueFromDevice (uint64_t deviceID, const VParameterDefinition& parameter,
                                                const VDSPParameterAddress& address, juce::var& value)
{
    auto* source = VCurrentValueSource::VgetInstalledSource();
    auto* definition = VgetDSPModuleDefinition();
    if (source == nullptr || definition == nullptr)
        return false;

    VDSPPeloraParameterID id;
    id.VsetDeviceID (deviceID);
    id.VsetModuleID (VgetObjectID());
    id.VsetModuleDefinitionName (definition->VgetName());
    id.VsetModuleType (address.VgetModuleType());
    id.VsetChannelID (address.VgetChannelID());
    id.VsetAuxID (address.VgetAuxID());
    id.VsetParamID (address.VgetParamID());
    id.VsetDSPType (VgetDSPType());
    id.VsetProcessorType (VgetParameterProcessorType (parameter.VgetValueType()));
    // Comes last because the key is computed from the fields set above; a field set after this
    // would not be part of it.
    id.VcomputeParameterKey();
    return source->VcopyCurrentValue (deviceID, id, value);
}

// Fits the current value list to the definition. With an unchanged layout the list is updated in
// place; otherwise a new one is built and the old records are moved across. reset puts every value
// back to its default and rules out the device, which is asked only if fromDevice is set and the
// joined id is not 0.
void VCompilableComponent::vreGenerateCurrentValueList (bool reset, bool fromDevice, uint32_t deviceIDLow,
                                                        uint32_t deviceIDHigh)
{
    auto* definition = VgetDSPModuleDefinition();
    if (definition == nullptr)
    {
        logError ("VCompilableComponent::vreGenerateCurrentValueList: Module definition not found");
        return;
    }

    const auto& numbers = definition->VgetParameterNumbers();
    const int32_t inputs = juce::jmax ((int32_t) 1, VgetInputGroupCount());
    const int32_t second = juce::jmax ((int32_t) 1, VgetOutputGroupCount() > 0 ? VgetOutputGroupCount() : auxCount);
    const std::array<int32_t, 3> layout { inputs, second, numbers.size() };

    // All three counts must match. A null list always leads to a rebuild, which is why
    // VdeleteCurrentValueList need not touch the recorded layout.
    const bool keep = currentValues != nullptr && listLayout == layout;
    std::unique_ptr<VModulePreset> rebuilt;
    if (! keep)
    {
        // Creating the new list comes before any record is taken from the old one, so a failure
        // here leaves the current values intact.
        rebuilt = vcreatePresetObject (this);
        if (rebuilt == nullptr)
        {
            logError ("VCompilableComponent::vreGenerateCurrentValueList: Error creating current value list");
            return;
        }
        rebuilt->VsetPresetID (currentValueListID);
    }

    // The high half moves up by 32 bits: a high part of 1 and a low part of 2 give 0x100000002.
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
    const uint64_t deviceID = ((uint64_t) deviceIDHigh << 32) | deviceIDLow;
    const bool askDevice = ! reset && fromDevice && deviceID != 0;

    // Runs one pass beyond the last channel on purpose. With 2 inputs and 3 aux positions, a
    // channel parameter gets 2 values, a channel-and-aux one 6, an aux one 3 and a module one a
    // single value.
    for (int32_t i = 0; i <= inputs; ++i)
    {
        for (int32_t j = 0; j < second; ++j)
        {
            for (const auto number : numbers)
            {
                const int p = (int) number;
                auto* parameter = definition->VgetParameterDefinition (p);
                if (parameter == nullptr)
                {
                    logError ("VCompilableComponent::vreGenerateCurrentValueList: Not able to locate parameter Definition for ID:"
                              + juce::String (p));
                    continue;
                }
                if (parameter->VisNotCurrentValue())
                    continue;

                // The pass i == inputs carries the module-wide and per-aux values,
                // the passes below it the per-channel ones; j runs over the aux positions.
                int channel = -1;
                switch (parameter->VgetScope())
                {
                    case VParameterDefinition::scopeModule:         if (i == inputs && j == 0) channel = 0xFF; break;
                    case VParameterDefinition::scopeChannel:        if (i < inputs && j == 0) channel = i; break;
                    case VParameterDefinition::scopeAux:            if (i == inputs) channel = 0xFF; break;
                    case VParameterDefinition::scopeAuxOfChannel0:  if (i == inputs) channel = 0; break;
                    case VParameterDefinition::scopeChannelAndAux:  if (i < inputs) channel = i; break;
                    default: break;
                }
                // A channel still at -1 means that this combination of i and j is not the one for
                // the parameter's scope. Without the test each value would be produced several
                // times, and an unknown scope would get values as well.
                if (channel < 0)
                    continue;

                const VDSPParameterAddress address (parameter->VgetModuleType(), (uint8_t) channel, (uint8_t) j, (uint8_t) p);
                const auto key = VDSPValue::VmakeKey (address);
                juce::var value = parameter->VgetDefaultValue();
                const bool fromProxy = askDevice && vgetValueFromDevice (deviceID, *parameter, address, value);

                if (keep)
                {
                    // Same layout, but the list can still lack a key, for instance when it was
                    // loaded from an element that did not contain it. Such a value is added with
                    // the default or the device's value.
                    if (! currentValues->VhasValue (key))
                    {
                        if (! currentValues->VaddValue (std::make_unique<VDSPValue> (address, value)))
                            logError ("VCompilableComponent::vreGenerateCurrentValueList: Error creating current value :"
                                      + vvalueErrorSuffix ((uint8_t) channel, p));
                    }
                    else if (reset)
                    {
                        if (! currentValues->VsetValue (key, value))
                            logError ("VCompilableComponent::vreGenerateCurrentValueList: Error resetting current value :"
                                      + vvalueErrorSuffix ((uint8_t) channel, p));
                    }
                    // Only a value the device's proxy holds replaces a stored one: a
                    // parameter without a proxy keeps its value rather than fall
                    // back to the default.
                    else if (fromProxy && ! currentValues->VsetValue (key, value))
                    {
                        logError ("VCompilableComponent::vreGenerateCurrentValueList: Error settinbg current value from proxy :"
                                  + vvalueErrorSuffix ((uint8_t) channel, p));
                    }
                    continue;
                }

                // The record is moved out of the old list, not copied, and keeps its stored value
                // unless a reset was asked for. Records no pass asks for stay behind and vanish
                // with the old list: going from 4 input groups to 2 drops the values of channels 2
                // and 3.
                auto record = currentValues != nullptr
                                  ? currentValues->VtakeValueByKeyParts (address.VgetModuleType(), address.VgetChannelID(),
                                                                         address.VgetAuxID(), address.VgetParamID())
                                  : nullptr;
                if (record == nullptr)
                    record = std::make_unique<VDSPValue> (address, value);
                else if (reset)
                    record->VsetValue (value);
                if (! rebuilt->VaddValue (std::move (record)))
                    logError ("VCompilableComponent::vreGenerateCurrentValueList: Error setting new parameter ID:"
                              + juce::String (p));
            }
        }
    }

    if (keep)
        return;

    // The new list must be in place before the presets are cleaned, because
    // VremoveObsoletePresetValues compares them with currentValues. When the list was kept, the
    // early return skips this, as no key has been taken out of it.
    currentValues = std::move (rebuilt);
    listLayout = layout;
    VremoveObsoletePresetValues();
}

// Puts one channel's parameters back to their defaults, but only those that presets do not carry,
// at aux position 0. It writes into the existing list, never rebuilds it, and tells no listener;
// VresetNonPresetChannelValuesAndNotify adds that.
void VCompilableComponent::vreGenerateCurrentValueList (uint8_t channel)
{
    auto* definition = VgetDSPModuleDefinition();
    if (definition == nullptr || currentValues == nullptr)
    {
        logError ("VCompilableComponent::vreGenerateCurrentValueList: Module definition not found");
        return;
    }

    for (const auto number : definition->VgetParameterNumbers())
    {
        const int p = (int) number;
        auto* parameter = definition->VgetParameterDefinition (p);
        if (parameter == nullptr)
        {
            logError ("VCompilableComponent::vreGenerateCurrentValueList: Not able to locate parameter Definition for ID:"
                      + juce::String (p));
            continue;
        }
        const auto scope = parameter->VgetScope();
        if (! parameter->VisNotInPresets()
            || (scope != VParameterDefinition::scopeChannel && scope != VParameterDefinition::scopeChannelAndAux))
            continue;
        if (! currentValues->VsetValueByKeyParts (parameter->VgetModuleType(), channel, 0, (uint8_t) p,
                                                  parameter->VgetDefaultValue()))
            logError ("VCompilableComponent::vreGenerateCurrentValueList: Error setting parameter ID:" + juce::String (p));
    }
}

void VCompilableComponent::VresetCurrentValues()
{
    vreGenerateCurrentValueList (true, false, 0, 0);
    // Runs after the defaults are in, so a module whose defined parameters cannot be imported
    // keeps the defaults. Listeners are told once, when the final values stand.
    vimportDefinedParameters();
    VnotifyCurrentValueUpdated (0, true);
    VsetModified (true);
}

void VCompilableComponent::VresetNonPresetChannelValuesAndNotify (uint8_t channel)
{
    vreGenerateCurrentValueList (channel);
    VnotifyCurrentValueUpdated (0, true);
    VsetModified (true);
}

// Splits the id into the two halves the regeneration joins again. The result is true even if the
// device supplied nothing, and an id of 0 asks no device.
bool VCompilableComponent::VrefreshCurrentValuesFromDevice (uint64_t deviceID)
{
    vreGenerateCurrentValueList (false, true, (uint32_t) deviceID, (uint32_t) (deviceID >> 32));
    return true;
}

void VCompilableComponent::VdeleteCurrentValueList()
{
    // From here until the next regeneration, load or import the value getters and setters return
    // false.
    currentValues.reset();
}

//==============================================================================
bool VCompilableComponent::VcopyParameters()
{
    auto* definition = VgetDSPModuleDefinition();
    if (definition == nullptr || currentValues == nullptr)
        return false;
    // Reached only once both the definition and the values are known to exist, so a failed copy
    // leaves the earlier content of the buffer alone.
    auto& buffer = VModuleParamCopyBuffer::VgetInstance();
    buffer.VclearBuffer();
    buffer.VsetSource (definition->VgetName(), VgetInputGroupCount(), VgetOutputGroupCount(), auxCount);
    buffer.VcopyPreset (*currentValues);
    return true;
}

// Pasting requires the same definition and equal input group, output group and aux counts. These
// fix which addresses a list contains, so the values of a differently shaped module would not line
// up.
bool VCompilableComponent::VcanPasteParameters() const
{
    auto* definition = VgetDSPModuleDefinition();
    const auto& buffer = VModuleParamCopyBuffer::VgetInstance();
    return definition != nullptr && buffer.VgetSourceDefinitionName() == definition->VgetName()
        && buffer.VgetSourceInputGroups() == VgetInputGroupCount() && buffer.VgetSourceOutputGroups() == VgetOutputGroupCount()
        && buffer.VgetSourceAuxCount() == auxCount;
}

bool VCompilableComponent::VcanExportParameters() const
{
    auto* definition = VgetDSPModuleDefinition();
    return definition != nullptr && definition->VsupportsExportConfig();
}

// Counts stored values rather than parameters: a limited parameter that exists once for each of 4
// channels adds 4.
int VCompilableComponent::VcountLimitValues() const
{
    auto* definition = VgetDSPModuleDefinition();
    if (definition == nullptr || currentValues == nullptr)
        return 0;
    int count = 0;
    for (const auto number : definition->VgetParameterNumbers())
        if (auto* parameter = dynamic_cast<const VDSPParameterDefinition*> (definition->VgetParameterDefinition (number)))
            if (parameter->VisLimited())
                count += currentValues->VcountParameterValues ((uint8_t) number);
    return count;
}

//==============================================================================
juce::String VCompilableComponent::VgetParameterResourceName (const juce::String& definitionName)
{
    return definitionName + VDSPParameterFile::resourceSuffix;
}

// An import replaces the list as a whole, yet it still requires one to exist beforehand.
bool VCompilableComponent::vcanHoldValues() const
{
    return VgetDSPModuleDefinition() != nullptr && currentValues != nullptr;
}

bool VCompilableComponent::VexportCurrentValueToFile (const juce::File& target, juce::String& errorText)
{
    auto* definition = VgetDSPModuleDefinition();
    if (definition == nullptr || currentValues == nullptr)
    {
        errorText = internalError ("DSP0009");
        return false;
    }

    const VDSPParameterFile::Shape shape { definition->VgetName(), VgetInputGroupCount(), VgetOutputGroupCount(), auxCount };
    juce::String failureCode;
    // Tells whether the writing step was reached at all. Together with failureCode it separates
    // three failures: no temporary file, an error while writing, and an error after the writing
    // went through.
    bool written = false;
    // Written beside the target and renamed onto it: a failure at any step leaves
    // the target as it was, and no temporary file stays behind.
    const bool saved = VUtility::VwriteFileThroughTemp (target, [&] (juce::OutputStream& stream)
                                                        {
                                                            written = true;
                                                            return VDSPParameterFile::Vwrite (stream, shape, *currentValues, failureCode);
                                                        });
    if (saved)
        return true;

    if (! written)
        failureCode = "DSP0009"; // the temporary file could not be created
    else if (failureCode.isEmpty())
    {
        logError ("VCompilableComponent::VexportCurrentValueToFile: Error copying temp file");
        failureCode = "DSP0008";
    }
    errorText = internalError (failureCode.toRawUTF8());
    return false;
}

// Takes the first PRESET that loads and carries the current value list id, and replaces the whole
// list with it. The list is untouched unless the result is imported. Notifying listeners is left
// to the callers.
VCompilableComponent::ImportResult VCompilableComponent::vimportFromRoot (const juce::XmlElement& root)
{
    auto* definition = VgetDSPModuleDefinition();
    if (definition == nullptr)
        return ImportResult::nothingFound;
    const VDSPParameterFile::Shape shape { definition->VgetName(), VgetInputGroupCount(), VgetOutputGroupCount(), auxCount };

    for (auto* element : root.getChildWithTagNameIterator (VDSPParameterFile::elementTag))
    {
        // The first element decides: if its shape differs from the module's, the search ends
        // there, even when a later element would fit.
        if (VDSPParameterFile::VreadShape (*element) != shape)
            return ImportResult::wrongShape;

        for (auto* child : element->getChildWithTagNameIterator ("PRESET"))
        {
            auto preset = vcreatePresetObject (this);
            if (preset != nullptr && preset->VloadXML (*child) && preset->VgetPresetID() == currentValueListID)
            {
                currentValues = std::move (preset);
                return ImportResult::imported;
            }
        }
    }
    return ImportResult::nothingFound;
}

bool VCompilableComponent::VimportCurrentValueFromFile (const juce::File& source, juce::String& errorText)
{
    if (! vcanHoldValues() || ! source.existsAsFile())
    {
        errorText = internalError ("DSP0010");
        return false;
    }
    // Checked before the file is parsed, so a file of another type gets its own message instead of
    // an internal error.
    if (VUtility::VreadXMLFileHeader (source) != VDSPParameterFile::xmlType)
    {
        errorText = VUtility::VgetMessageText (wrongFileTypeMessage);
        return false;
    }

    auto root = VUtility::VparseXmlFile (source);
    // A file that cannot be parsed is treated like one without a usable list; both end in the
    // DSP0010 message.
    switch (root != nullptr ? vimportFromRoot (*root) : ImportResult::nothingFound)
    {
        case ImportResult::imported:
            return true;
        case ImportResult::wrongShape:
            errorText = VUtility::VgetMessageText (wrongShapeMessage);
            return false;
        case ImportResult::nothingFound:
        default:
            errorText = internalError ("DSP0010");
            return false;
    }
}

// Works like the file import but parses embedded data, and has no file header to check. The
// parser's own reason for a failure goes to the log.
bool VCompilableComponent::VimportCurrentValueFromResource (const juce::String& resourceName, juce::String& errorText)
{
    if (! vcanHoldValues())
    {
        errorText = internalError ("DSP0010");
        return false;
    }

    juce::String reason;
    auto root = VUtility::VparseXml (vgetResourceData (resourceName), &reason);
    if (root == nullptr)
    {
        logError ("VCompilableComponent::VimportCurrentValueFromResource: Cannot Parse XML from resource:" + resourceName
                  + " *** Error : " + reason);
        return false;
    }

    switch (vimportFromRoot (*root))
    {
        case ImportResult::imported:
            return true;
        case ImportResult::wrongShape:
            errorText = VUtility::VgetMessageText (wrongShapeMessage);
            return false;
        case ImportResult::nothingFound:
        default:
            errorText = internalError ("DSP0010");
            return false;
    }
}

// Loads the parameters a definition brings along from the resource named after it. The error text
// is dropped on purpose: a failed import leaves the current values as they were, and the module
// carries on with those.
void VCompilableComponent::vimportDefinedParameters()
{
    auto* definition = VgetDSPModuleDefinition();
    if (definition == nullptr || ! definition->VhasDefinedParameters())
        return;
    juce::String ignored;
    VimportCurrentValueFromResource (VgetParameterResourceName (definition->VgetName()), ignored);
}
