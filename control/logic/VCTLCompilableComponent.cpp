/*
 * Carries a control module through its compile and records the result in two tables of up to 64
 * buffer IDs. An initialisation step refreshes the cached definition and prepares the points, a
 * call per hop count hands out logic buffers, and a last step copies those buffers from the points
 * into the tables, so the order of these steps matters. Saving, loading, cloning and the run-time
 * update check then work on the tables without asking the points again. Separate steps bind a
 * parameter reference to its device and protocol, and write the parameter values as text segments
 * into a netlist.
 */
#include "control/logic/VCTLCompilableComponent.h"

#include "compiler/data/VDSPMarwenNetlist.h"
#include "model/ids/VUniqueLogicIOBufferID.h"
#include "compiler/points/VCompilableIO.h"
#include "core/VLog.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "protocols/VDSPGenericParameterID.h"

namespace
{
// Travels to the shared buffer routine as an int, because the header cannot name this file-local
// type.
enum class CTLBufferSlot { next, emptyInput, emptyOutput };

// The range test relies on the control point kinds being consecutive numbers, from the logic kind
// up to the byte-stream kind.
bool isControlPointKind (int32_t kind) noexcept
{
    return kind >= VCTLModuleComponent::logicPointKind && kind <= VCTLModuleComponent::byteStreamPointKind;
}

/** Meter values of the netlist: run-time states (1, 9) and kept states (5). */
bool isMeterModuleType (int moduleType) noexcept
{
    return moduleType == 1 || moduleType == 5 || moduleType == 9;
}

/** The channel and aux bytes a parameter copy takes in pass (c, a) of a module with
    C channels, or false when the pass writes no copy of it. */
bool ctlCopyInPass (int scope, int c, int channels, int a, uint8_t& channel, uint8_t& aux) noexcept
{
    // Callers run c from 0 to C inclusive. The extra pass c == C stands for the module as a whole
    // and is not a channel: with C = 2, passes 0 and 1 are channels and pass 2 is module-wide.
    const bool moduleWide = c == channels;
    // The two bytes are set even where the result is false, and an unknown scope leaves them
    // untouched, so they count only after a true result.
    switch (scope)
    {
        case VParameterDefinition::scopeModule:         channel = 255;          aux = 0;           return moduleWide && a == 0;
        case VParameterDefinition::scopeChannel:        channel = (uint8_t) c;  aux = 0;           return ! moduleWide && a == 0;
        case VParameterDefinition::scopeAux:            channel = 255;          aux = (uint8_t) a; return moduleWide;
        // Written in the module-wide pass like the plain aux scope, but addressed to channel 0
        // instead of 255.
        case VParameterDefinition::scopeAuxOfChannel0:  channel = 0;            aux = (uint8_t) a; return moduleWide;
        case VParameterDefinition::scopeChannelAndAux:  channel = (uint8_t) c;  aux = (uint8_t) a; return ! moduleWide;
        default:                                        return false;
    }
}
} // namespace

VCTLCompilableComponent::VCTLCompilableComponent() = default;
VCTLCompilableComponent::~VCTLCompilableComponent() = default;

//==============================================================================
void VCTLCompilableComponent::VobjectInitialize()
{
    inputBuffers.fill (0);
    outputBuffers.fill (0);
    VCTLModuleComponent::VobjectInitialize();
    moduleDefinition = VgetDSPModuleDefinition();
}

void VCTLCompilableComponent::VobjectClone (VBaseObject* target, bool deep)
{
    // The base copy runs before the type check below, so a target of another type is logged
    // without receiving buffer entries.
    VCTLModuleComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VCTLCompilableComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VCTLCompilableComponent::VobjectClone: Invalid object type!");
        return;
    }

    // The counts are this module's, not the target's, and one loop serves both tables: 3 inputs
    // and 5 outputs copy 5 entries of each.
    const int count = juce::jmin ((int) juce::jmax (VgetInputCount(), VgetOutputCount()), maxBufferPoints);
    for (int i = 0; i < count; ++i)
    {
        other->inputBuffers[(size_t) i] = inputBuffers[(size_t) i];
        other->outputBuffers[(size_t) i] = outputBuffers[(size_t) i];
    }
}

//==============================================================================
bool VCTLCompilableComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VCTLModuleComponent::VloadXMLAttribute (element))
        return false;

    VsetModuleID ((uint16_t) VXmlAttribute::VreadInt (element, "DYNAMIC_ID", 0));
    // The counts are read after the base load, and a negative count gives an empty loop. Entries
    // at or above the count keep what they held.
    const int inputs = juce::jlimit (0, maxBufferPoints, (int) VgetInputCount());
    for (int i = 0; i < inputs; ++i)
        inputBuffers[(size_t) i] = VXmlAttribute::VreadInt (element, "IN_BUF_" + juce::String (i), 0);
    const int outputs = juce::jlimit (0, maxBufferPoints, (int) VgetOutputCount());
    for (int i = 0; i < outputs; ++i)
        outputBuffers[(size_t) i] = VXmlAttribute::VreadInt (element, "OUT_BUF_" + juce::String (i), 0);
    return true;
}

bool VCTLCompilableComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VCTLModuleComponent::VsaveXMLAttribute (stream, contextA, contextB)
        || ! VXmlAttribute::VwriteInt (stream, "DYNAMIC_ID", VgetModuleID()))
        return false;

    const int inputs = juce::jlimit (0, maxBufferPoints, (int) VgetInputCount());
    // Zero means no buffer and is left out of the file; loading passes 0 as the default for the
    // absent attribute, so the two methods must keep the same convention.
    for (int i = 0; i < inputs; ++i)
        if (inputBuffers[(size_t) i] != 0
            && ! VXmlAttribute::VwriteInt (stream, "IN_BUF_" + juce::String (i), inputBuffers[(size_t) i]))
            return false;
    const int outputs = juce::jlimit (0, maxBufferPoints, (int) VgetOutputCount());
    for (int i = 0; i < outputs; ++i)
        if (outputBuffers[(size_t) i] != 0
            && ! VXmlAttribute::VwriteInt (stream, "OUT_BUF_" + juce::String (i), outputBuffers[(size_t) i]))
            return false;
    return true;
}

//==============================================================================
bool VCTLCompilableComponent::VisSourceModule()
{
    return moduleDefinition != nullptr && moduleDefinition->VisSignalSource();
}

bool VCTLCompilableComponent::VisSinkModule()
{
    return moduleDefinition != nullptr && moduleDefinition->VisSignalOutput();
}

int32_t VCTLCompilableComponent::VgetDSPType()
{
    return 1;
}

// Shared body of the three buffer requests. The highest ID is a running maximum that moves only
// for a real ID taken while an allocator is present: from 5, ID 7 raises it to 7, while ID 3
// leaves it at 5.
uint16_t VCTLCompilableComponent::vtakeLogicBuffer (int32_t pointKind, const char* operation, uint16_t& highestLogicID,
                                                    int which)
{
    if (! isControlPointKind (pointKind))
    {
        VUtility::VlogMessageString (1, juce::String ("VCTLCompilableComponent::") + operation + ": Invalid point type!");
        return 0;
    }

    // Looked up on each call, so the allocator that is current at that moment serves the request;
    // the compile must have put its own in place first.
    auto* allocator = VUniqueLogicIOBufferID::VgetCurrentAllocator();
    uint16_t id = 0;
    switch ((CTLBufferSlot) which)
    {
        case CTLBufferSlot::next:        id = VUniqueLogicIOBufferID::VgetNextIOBufferID(); break;
        case CTLBufferSlot::emptyInput:  id = allocator != nullptr ? allocator->VgetEmptyInputID() : 0; break;
        case CTLBufferSlot::emptyOutput: id = allocator != nullptr ? allocator->VgetEmptyOutputID() : 0; break;
    }
    if (allocator == nullptr)
        VUtility::VlogMessageString (1, juce::String ("VCTLCompilableComponent::") + operation + ": No current logic allocator!");
    else if (id != VIOBufferIDAllocator::noBufferID && id > highestLogicID)
        highestLogicID = id;
    return id;
}

// The audio maximum is left unnamed because control points draw only on logic buffers; the
// caller's value stays unchanged.
uint16_t VCTLCompilableComponent::VgetNextIOBuffer (int32_t pointKind, uint16_t&, uint16_t& highestLogicID)
{
    return vtakeLogicBuffer (pointKind, "VgetNextIOBuffer", highestLogicID, (int) CTLBufferSlot::next);
}

// The buffer ID is not looked at; the call only checks the point kind.
void VCTLCompilableComponent::VreleaseIOBuffer (int32_t pointKind, uint16_t)
{
    // Control buffers stay taken until the compile's allocator is discarded.
    if (! isControlPointKind (pointKind))
        VUtility::VlogMessage (1, "VCTLCompilableComponent::VreleaseIOBuffer: Invalid point type!");
}

uint16_t VCTLCompilableComponent::VgetEmptyInputIOBuffer (int32_t pointKind, uint16_t&, uint16_t& highestLogicID)
{
    return vtakeLogicBuffer (pointKind, "VgetEmptyInputIOBuffer", highestLogicID, (int) CTLBufferSlot::emptyInput);
}

uint16_t VCTLCompilableComponent::VgetEmptyOutputIOBuffer (int32_t pointKind, uint16_t&, uint16_t& highestLogicID)
{
    return vtakeLogicBuffer (pointKind, "VgetEmptyOutputIOBuffer", highestLogicID, (int) CTLBufferSlot::emptyOutput);
}

//==============================================================================
bool VCTLCompilableComponent::VcompileInitialization (uint16_t& moduleCount, uint16_t& ioTally)
{
    // Fetched again instead of relying on the pointer kept since initialisation, so the source and
    // sink queries that follow use the definition found at compile time.
    moduleDefinition = VgetDSPModuleDefinition();
    if (moduleDefinition == nullptr)
    {
        VUtility::VlogMessage (1, "VCTLCompilableComponent::VcompileInitialization: Connot obtain module definition!");
        return false;
    }

    ++moduleCount;
    // A negative count adds nothing instead of lowering the tally: -1 inputs and 4 outputs add 4.
    // The sum is cut to 16 bits, so it wraps past 65535.
    ioTally = (uint16_t) (ioTally + juce::jmax (0, (int) VgetInputCount()) + juce::jmax (0, (int) VgetOutputCount()));

    if (VgetInputCount() > 0 && VgetInputCount() != VgetInputListSize())
        VUtility::VlogMessage (1, "VCTLCompilableComponent::VcompileInitialization: Input point array size invalid");
    if (VgetOutputCount() > 0 && VgetOutputCount() != VgetOutputListSize())
        VUtility::VlogMessage (1, "VCTLCompilableComponent::VcompileInitialization: Output point array size invalid");

    return VinitializeCompileState();
}

void VCTLCompilableComponent::VaddToProcessOrder (int32_t hop, juce::Array<VCTLCompilableComponent*>& order,
                                                  uint16_t& moduleCount, uint16_t& highestAudioID, uint16_t& highestLogicID)
{
    // A module joins the order only in the call that matches its own hop count, so the caller's
    // sequence of hops fixes the processing order. With hop count 2, the calls for 0 and 1 leave
    // the module out.
    if (VgetHopCount() != hop)
        return;
    ++moduleCount;
    VsetReadyForAssignment (true);
    order.add (this);
    VassignIOBuffer (hop, highestAudioID, highestLogicID);
}

bool VCTLCompilableComponent::VassignDynamicIDAndBuffers (uint16_t& counter)
{
    // The ID is the counter's value before the increment: starting from 0, the first module called
    // gets 0 and the next gets 1. Calling in processing order is what makes the ID a position in
    // that order.
    VsetModuleID (counter++);

    const int inputs = juce::jlimit (0, maxBufferPoints, (int) VgetInputCount());
    // Only copies what the points hold, so their buffers must have been assigned before. The table
    // index is the point index, and a null point leaves its entry as it was.
    for (int i = 0; i < inputs; ++i)
        if (auto* point = VgetCompilableInput (i))
            inputBuffers[(size_t) i] = point->VgetIOBuffer();
    const int outputs = juce::jlimit (0, maxBufferPoints, (int) VgetOutputCount());
    for (int i = 0; i < outputs; ++i)
        if (auto* point = VgetCompilableOutput (i))
            outputBuffers[(size_t) i] = point->VgetIOBuffer();
    return true;
}

void VCTLCompilableComponent::VresolveReferenceDevice (const std::map<uint16_t, uint64_t>& deviceIDs,
                                                       const std::map<uint16_t, const VDeviceGenericParameterID*>& deviceRecords)
{
    auto* reference = VgetParameterReference();
    if (reference == nullptr || reference->VgetDevicePermID() == 0)
        return;

    const auto permID = reference->VgetDevicePermID();
    const auto id = deviceIDs.find (permID);
    // A device missing from the map overwrites the old key with 0, so a binding from an earlier
    // compile does not linger.
    reference->VsetDeviceID (id != deviceIDs.end() ? id->second : 0);

    // Only generic references take key attributes. Without a record for the device, the attributes
    // they already hold stay in place.
    if (auto* generic = dynamic_cast<VDSPGenericParameterID*> (reference))
    {
        const auto record = deviceRecords.find (permID);
        if (record != deviceRecords.end() && record->second != nullptr)
            generic->VgetDeviceKeyAttributes().VcopyFrom (record->second);
    }
}

void VCTLCompilableComponent::VupdateGenericProtocolID (const std::map<uint16_t, int32_t>& protocols)
{
    auto* generic = dynamic_cast<VDSPGenericParameterID*> (VgetParameterReference());
    if (generic == nullptr)
        return;
    // The protocol is found by the device's permanent ID, so this does not depend on the device
    // key having been resolved.
    const auto it = protocols.find (generic->VgetDevicePermID());
    // A device without an entry keeps its protocol, and an equal ID skips the setter.
    if (it == protocols.end() || it->second == generic->VgetProtocolID())
        return;
    // The setter demands a change flag; its result is not used here.
    bool changed = false;
    generic->VsetProtocolID (it->second, changed);
}

void VCTLCompilableComponent::VcollectGenericProtocolID (juce::Array<int32_t>& ids) const
{
    // One array can be passed through many modules and still list each protocol once. Modules
    // without a generic reference add nothing.
    if (auto* generic = dynamic_cast<const VDSPGenericParameterID*> (VgetParameterReference()))
        ids.addIfNotAlreadyThere (generic->VgetProtocolID());
}

//==============================================================================
bool VCTLCompilableComponent::VwriteNetlistParam (uint32_t& parameterCounter, uint32_t& meterCounter,
                                                  VDSPMarwenNetlist* netlist)
{
    moduleDefinition = VgetDSPModuleDefinition();
    if (moduleDefinition == nullptr || netlist == nullptr)
    {
        VUtility::VlogMessage (1, "VCTLCompilableComponent::VwriteNetlistParam: Cannot obtain Module Definition. Netlist build failed");
        return false;
    }

    const auto name = moduleDefinition->VgetName();
    const auto moduleID = VgetObjectID();
    // At least one channel and one aux are walked, so a module without groups still writes its
    // per-channel and per-aux copies, under number 0.
    const int channels = juce::jmax (1, (int) VgetInputGroupCount());
    const int auxes = juce::jmax (1, (int) VgetOutputGroupCount());
    const auto& numbers = moduleDefinition->VgetParameterNumbers();
    const auto* values = VgetCurrentValueList();

    // The bound is inclusive: the last pass writes the module-wide copies, which therefore follow
    // the per-channel ones. With 2 channels and 3 auxes, a parameter of module scope gives 1 copy,
    // channel scope 2, aux scope 3, and channel-and-aux scope 6.
    for (int c = 0; c <= channels; ++c)
    {
        for (int a = 0; a < auxes; ++a)
        {
            for (auto signedNumber : numbers)
            {
                // The cast brings a negative list entry back into 0..255, the range used in keys
                // and paths: -56 becomes 200.
                const auto p = (uint8_t) signedNumber;
                auto* parameter = dynamic_cast<VCTLParameterDefinition*> (moduleDefinition->VgetParameterDefinition (p));
                // The cast also gives null for a definition of another type. Such a number is
                // skipped and the export goes on, with the message repeated in each pass.
                if (parameter == nullptr)
                {
                    VUtility::VlogMessageString (1, "VCTLCompilableComponent::VwriteNetlistParam: Not able to locate parameter Definition for ID:"
                                                    + juce::String ((int) p));
                    continue;
                }
                if (parameter->VisNotCurrentValue())
                    continue;

                uint8_t channel = 0, aux = 0;
                if (! ctlCopyInPass (parameter->VgetScope(), c, channels, a, channel, aux))
                    continue;

                // Counted after the scope filter, so the counter advances by copies to be written
                // and not by loop passes.
                if (parameterCounter++ > maxNetlistParameters)
                    return false;

                const auto moduleType = parameter->VgetModuleType();
                juce::var value;
                // The default stands in when there is no value list or the list has no entry for
                // this exact copy. The null test must come first, as the lookup goes through the
                // pointer.
                if (values == nullptr || ! values->VgetValueByKeyParts (moduleType, channel, aux, p, value))
                    value = parameter->VgetDefaultValue();
                // Booleans are written as digits, not words.
                auto text = VUtility::VconvertVarToString (parameter->VgetValueType(), value, VUtility::VBooleanForm::digit);
                // A copy with an empty value still gets its segment, with a single space as the
                // text.
                if (text.isEmpty())
                    text = " ";

                // Built from the same module type, channel, aux and number as the value lookup, so
                // the path names the very copy the text came from.
                const auto path = VDSPPeloraParameterID::VbuildParameterPath (controlPathKind, name, moduleID, moduleType,
                                                                             channel, aux, p);
                // A failure ends the export at once; this method does not take back segments
                // already written or reset the counters.
                if (! netlist->VwriteStringSegment (path, text))
                    return false;

                // The order of the operands matters: the meter counter advances only for meter
                // types. A type 5 copy raises both counters, a type 2 copy only the parameter
                // counter.
                if (isMeterModuleType (moduleType) && meterCounter++ > maxNetlistMeters)
                    return false;
            }
        }
    }
    return true;
}

//==============================================================================
int32_t VCTLCompilableComponent::VgetInputBufferID (int index) const noexcept
{
    // The limit is the table size, not the module's IO count: index 10 on a module with 2 inputs
    // still reads the stored entry.
    return index >= 0 && index < maxBufferPoints ? inputBuffers[(size_t) index] : 0;
}

int32_t VCTLCompilableComponent::VgetOutputBufferID (int index) const noexcept
{
    return index >= 0 && index < maxBufferPoints ? outputBuffers[(size_t) index] : 0;
}

void VCTLCompilableComponent::VsetInputBufferID (int index, int32_t id) noexcept
{
    if (index >= 0 && index < maxBufferPoints)
        inputBuffers[(size_t) index] = id;
}

void VCTLCompilableComponent::VsetOutputBufferID (int index, int32_t id) noexcept
{
    if (index >= 0 && index < maxBufferPoints)
        outputBuffers[(size_t) index] = id;
}

bool VCTLCompilableComponent::VisProcessRequired (const VCTLIOBuffers& buffers)
{
    // Tested first so that a module without inputs, or with none updated, can still be run.
    if (VisProcessPending())
        return true;
    // Reads the recorded tables, so the compile or a load must have filled them. The first updated
    // buffer ends the scan.
    const int inputs = juce::jlimit (0, maxBufferPoints, (int) VgetInputCount());
    for (int i = 0; i < inputs; ++i)
        if (buffers.VisUpdated (inputBuffers[(size_t) i]))
            return true;
    return false;
}
