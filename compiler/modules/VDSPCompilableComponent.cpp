/*
 * Turns one placed module into compiled device data and estimates what it costs to run.
 * Initialization looks up the definition, clears the cost figures and adds to the totals; buffers
 * are then assigned by hop count, and for several cores the remap tables are filled before the
 * netlist words that read them are written. Parameters and presets follow in the same walk over
 * channel, aux and parameter number, so their entries line up. The DSP type selects between two
 * netlist formats throughout. Counters, cursors and tables belong to the caller and run on from
 * module to module.
 */
#include "compiler/modules/VDSPCompilableComponent.h"

#include "compiler/data/VDSPBorelineNetlist.h"
#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraPreset.h"
#include "model/ids/VUniqueAudioIOBufferID.h"
#include "model/ids/VUniqueLogicIOBufferID.h"
#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "compiler/points/VCompilableIO.h"
#include "compiler/points/VDSPPhysicalIO.h"
#include "core/VLog.h"
#include "core/VVarConversion.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VDSPPeloraParameterID.h"

#include <charconv>
#include <cstring>

namespace
{
constexpr int32_t dspAudioKind = 0, dspLogicKind = 1, dspControlKind = 6;
// The order matters: within each repetition of a point group, the words are written kind by kind
// in this sequence, and the point indexes advance with it.
constexpr int32_t dspPointKinds[] = { dspAudioKind, dspLogicKind, dspControlKind };
// The top bit tells logic and control buffers from audio buffers with the same number: logic
// buffer 0x0012 is written as 0x8012.
constexpr uint16_t logicMark = 0x8000;
constexpr int roomCombinerType = 125;

// Fixed cost tables of the first product line; the second line's FIR entries are 0.
constexpr uint32_t firMips[12] = { 4578, 8674, 12770, 16866, 20962, 25058, 33250, 66018, 98786, 131554, 131554, 131554 };
// Indexed by band count minus one, like the other FIR tables, and then multiplied by the channel
// total. Two bands cost 275 per channel.
constexpr uint32_t firDataMemoryA[12] = { 147, 275, 403, 531, 659, 787, 1043, 2067, 3091, 4115, 4115, 4115 };
constexpr uint32_t firProgramMemoryA[12] = { 134, 262, 390, 518, 646, 774, 1030, 2054, 3078, 4102, 4102, 4102 };

// The first row serves DSP types other than 1 and the second row serves type 1. The column is the
// channel total minus one, so a total of 3 reads 5213 or 13049.
constexpr uint32_t roomMips[2][32] = {
    { 0, 3515, 5213, 7175, 9401, 11891, 14645, 17663, 20945, 24491, 28301, 32375, 36713, 41315, 46181, 51311,
      57600, 63000, 69000, 75600, 82200, 88800, 96000, 103800, 111000, 118800, 127200, 135600, 144600, 153600, 162600, 172200 },
    { 0, 12028, 13049, 14474, 16256, 18566, 21113, 24182, 26924, 29768, 32846, 36158, 39704, 43065, 46586, 50705,
      57600, 63000, 69000, 75000, 81600, 88800, 95400, 103200, 110400, 118200, 126600, 135000, 143400, 152400, 161400, 170400 }
};
// Both product lines share this table, unlike the processing cost above. A total of 3 reads 548.
constexpr uint32_t roomDataMemoryA[32] = { 0, 458, 548, 650, 764, 890, 1028, 1178, 1340, 1514, 1700, 1898, 2108, 2330, 2564, 2810,
                                           3068, 3338, 3620, 3914, 4220, 4538, 4868, 5210, 5564, 5930, 6308, 6698, 7100, 7514, 7940, 8378 };

bool isLogicOrControl (int32_t kind) noexcept { return kind == dspLogicKind || kind == dspControlKind; }

bool isMeterType (uint8_t type) noexcept { return type == 1 || type == 5 || type == 9; }

void logCompilable (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

// Index 1 doubles the cost and index 2 quadruples it; any other index, negative ones included,
// counts as the base rate.
uint32_t samplingScale (int32_t index) noexcept
{
    return index == 1 ? 2u : index == 2 ? 4u : 1u;
}

/** Whether a parameter of a scope is written in channel pass i (C is the module pass) and aux pass a. */
bool scopeWritten (int scope, int32_t i, int32_t channels, int32_t a) noexcept
{
    switch (scope)
    {
        case 1: return i == channels && a == 0;     // MODULE
        case 2: return i < channels && a == 0;      // CHANNEL
        case 3:                                     // AUX
        case 4: return i == channels;               // AUX_CHNL0
        case 5: return i < channels;                // CHANNEL_AUX
        default: return false;
    }
}

// Gives the channel part of a parameter's address. Module and aux scopes use 0xFF because they
// belong to no channel. Scope 4 is written in the module pass but is addressed as channel 0, so
// with two channels pass 2 yields 0. The same byte is used to look up the stored value, so both
// must come from here.
uint8_t channelByteFor (int scope, int32_t i) noexcept
{
    if (scope == 1 || scope == 3)
        return 0xFF;
    if (scope == 4)
        return 0;
    return (uint8_t) i;
}
} // namespace

VDSPCompilableComponent::VDSPCompilableComponent()     { VjoinFamily (family); }
VDSPCompilableComponent::~VDSPCompilableComponent()    { VleaveFamily (family); }

//==============================================================================
void VDSPCompilableComponent::vresetResourceFigures() noexcept
{
    mipsFigure = 0;
    memoryFigures.fill (0);
    mipsShare = 0.0;
    memoryShares.fill (0.0);
}

// Clears this class's state first and looks up the definition last, after the base class has set
// itself up.
void VDSPCompilableComponent::VobjectInitialize()
{
    coreNumber = 0;
    vresetResourceFigures();
    micPreChannelCount = logicOutChannelCount = 0;
    invalidResourceLayout = false;
    VDSPModuleComponent::VobjectInitialize();
    moduleDefinition = VgetDSPModuleDefinition();
}

// Refreshes the cached pointer, which the physical word writer and the cost calculation read
// directly. Compile steps call this first so that they do not work with the definition of an
// earlier state.
const VDSPModuleDefinition* VDSPCompilableComponent::vlookUpDefinition()
{
    moduleDefinition = VgetDSPModuleDefinition();
    return moduleDefinition;
}

void VDSPCompilableComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VDSPModuleComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VDSPCompilableComponent*> (target);
    if (other == nullptr)
    {
        logCompilable ("VDSPCompilableComponent::VobjectClone: Invalid object type!");
        return;
    }
    // Carries over the core and the percentage shares, the same values that the XML holds. The raw
    // figures are not copied; they come from a calculation on the target.
    other->coreNumber = coreNumber;
    other->mipsShare = mipsShare;
    other->memoryShares = memoryShares;
}

bool VDSPCompilableComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VDSPModuleComponent::VloadXMLAttribute (element))
        return false;
    coreNumber = VXmlAttribute::VreadInt (element, "CORE", 0);
    // A missing attribute means a share of zero for the processing load, but leaves the memory
    // shares as they are.
    const auto* mips = VUtility::VfindAttribute (element, "MIPS");
    mipsShare = mips != nullptr ? mips->getDoubleValue() : 0.0;
    if (const auto* memory = VUtility::VfindAttribute (element, "Memory"))
        vreadMemoryShares (memory->toRawUTF8());
    return true;
}

juce::String VDSPCompilableComponent::vformatShare (double share)
{
    // General notation with six significant digits, as the netlist's number texts.
    return VUtility::VconvertVarToString (2, share, VUtility::VBooleanForm::digit);
}

namespace
{
bool isShareSeparator (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

// Fills the shares in order and stops at the last kind, so surplus numbers are ignored and a short
// text leaves the remaining shares untouched. The text "0 12.5" sets the first to 0 and the second
// to 12.5.
void VDSPCompilableComponent::vreadMemoryShares (const char* text)
{
    // Each run of characters between separators is read as the text's own number
    // reading reads it; a module element holds seven, and a large project tens of
    // thousands of modules, so short runs are read from a buffer on the stack
    // rather than from a text made for each.
    int index = 0;
    for (const char* at = text; *at != 0 && index < numMemoryKinds;)
    {
        if (isShareSeparator (*at))
        {
            ++at;
            continue;
        }
        const char* end = at;
        while (*end != 0 && ! isShareSeparator (*end))
            ++end;
        const auto length = (size_t) (end - at);
        char run[64];
        // Most shares of a module are none, written "0": read as the number reading
        // reads it, without a call.
        if (length == 1 && *at == '0')
        {
            memoryShares[(size_t) index] = 0.0;
        }
        else if (length < sizeof (run))
        {
            std::memcpy (run, at, length);
            run[length] = 0;
            juce::CharPointer_UTF8 reader (run);
            memoryShares[(size_t) index] = juce::CharacterFunctions::readDoubleValue (reader);
        }
        else
        {
            memoryShares[(size_t) index] = juce::String::fromUTF8 (at, (int) length).getDoubleValue();
        }
        ++index;
        at = end;
    }
}

namespace
{
/** Appends the share as `vformatShare` writes it (six significant digits, general
    notation: to_chars with a precision is printf's "%.6g"), without a juce::String. */
char* appendCompilableShare (char* at, char* end, double share)
{
    const auto result = std::to_chars (at, end, share, std::chars_format::general, 6);
    return result.ec == std::errc() ? result.ptr : at;
}
} // namespace

bool VDSPCompilableComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VDSPModuleComponent::VsaveXMLAttribute (stream, contextA, contextB)
        || ! VXmlAttribute::VwriteInt (stream, "CORE", coreNumber))
        return false;
    // A share takes at most 13 characters in this form ("-1.23457e-308").
    char text[numMemoryKinds * 16 + 16];
    auto* at = appendCompilableShare (text, text + sizeof (text), mipsShare);
    if (! VXmlAttribute::VwriteBytes (stream, "MIPS", text, (size_t) (at - text)))
        return false;
    at = text;
    for (auto share : memoryShares)
    {
        // The end is given one character short so that the space after the share always has room.
        // The list therefore ends with a space, which the reader skips.
        at = appendCompilableShare (at, text + sizeof (text) - 1, share);
        *at++ = ' ';
    }
    return VXmlAttribute::VwriteBytes (stream, "Memory", text, (size_t) (at - text));
}

bool VDSPCompilableComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDSPModuleComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    // Cores are counted from 0 inside and from 1 in the property table, so core 0 appears as 1.
    table.VsetPropertyValue (coreProperty, true, coreNumber + 1);
    table.VsetPropertyValue (mipsShareProperty, true, mipsShare);
    for (int i = 0; i < numMemoryKinds; ++i)
        table.VsetPropertyValue (firstMemoryShareProperty + i, true, memoryShares[(size_t) i]);
    return true;
}

bool VDSPCompilableComponent::VreConstructIOPointsFromDefinition()
{
    const bool rebuilt = VDSPModuleComponent::VreConstructIOPointsFromDefinition();
    // Listeners are told whether or not the rebuild succeeded, because the points may have changed
    // in either case.
    VnotifyModuleListeners();
    return rebuilt;
}

bool VDSPCompilableComponent::VisSourceModule()
{
    const auto* definition = VgetDSPModuleDefinition();
    return definition != nullptr && definition->VisSignalSource();
}

bool VDSPCompilableComponent::VisSinkModule()
{
    const auto* definition = VgetDSPModuleDefinition();
    return definition != nullptr && definition->VisSignalOutput();
}

//==============================================================================
bool VDSPCompilableComponent::VcompileInitialization (uint16_t& moduleCount, uint16_t& pinCount)
{
    if (vlookUpDefinition() == nullptr)
    {
        logCompilable ("VDSPCompilableComponent::VcompileInitialization: Connot obtain module definition!");
        return false;
    }
    const int32_t inputs = VgetInputCount(), outputs = VgetOutputCount();
    moduleCount = (uint16_t) (moduleCount + 1);
    // A side without points counts as many pins as the other side, and one more is added for the
    // module. Two inputs and three outputs give 2 + 3 + 1 = 6, while no inputs and four outputs
    // give 4 + 4 + 1 = 9.
    pinCount = (uint16_t) (pinCount + (inputs != 0 ? inputs : outputs) + (outputs != 0 ? outputs : inputs) + 1);

    // The figures are cleared here because the calculation keeps an earlier figure when a size
    // lies beyond its table.
    vresetResourceFigures();
    if (inputs >= 1 && VgetInputListSize() != inputs)
        logCompilable ("VDSPCompilableComponent::VcompileInitialization: Input point array size invalid");
    if (outputs > 0 && VgetOutputListSize() != outputs)
        logCompilable ("VDSPCompilableComponent::VcompileInitialization: Output point array size invalid");
    return VinitializeCompileState();
}

bool VDSPCompilableComponent::VcountCoreResources (CoreCounts& moduleCounts, CoreCounts& pinCounts)
{
    // The core number is read from the project and indexes fixed arrays, so it is checked before
    // either count is touched.
    if (coreNumber < 0 || coreNumber >= maxCores)
    {
        logCompilable ("VDSPCompilableComponent::VcountCoreResources: Invalid core number:" + juce::String (coreNumber));
        return false;
    }
    const auto core = (size_t) coreNumber;
    const int32_t inputs = VgetInputCount(), outputs = VgetOutputCount();
    moduleCounts[core] = (uint16_t) (moduleCounts[core] + 1);
    // Uses the same pin formula as the compile initialization. Change both together, or the counts
    // for each core no longer add up to the totals.
    pinCounts[core] = (uint16_t) (pinCounts[core] + (inputs != 0 ? inputs : outputs) + (outputs != 0 ? outputs : inputs) + 1);
    return true;
}

// Called once for each pass; the module acts only in the pass that equals its hop count, so
// modules join the order by rising hop count. The caller can compare the assigned count with its
// module count to see whether any are left.
void VDSPCompilableComponent::VassignIOBufferForHopCount (int32_t pass, juce::Array<VDSPCompilableComponent*>& order,
                                                          int32_t& assignedCount, uint16_t& highestAudioID, uint16_t& highestLogicID)
{
    if (VgetHopCount() != pass)
        return;
    ++assignedCount;
    VsetReadyForAssignment (true);
    order.add (this);
    VassignIOBuffer (pass, highestAudioID, highestLogicID);
}

//==============================================================================
uint16_t VDSPCompilableComponent::vbufferWord (uint16_t bufferID, int32_t pointKind, bool multiCore, const RemapTable& audioRemap,
                                               const RemapTable& logicRemap, bool markLogic)
{
    uint16_t word = bufferID;
    // Only IDs from 0x1000 upwards go through the tables, and only in a multi-core build; lower
    // IDs are written unchanged. An ID without a table entry becomes 0. The table must therefore
    // be complete before the first module is written.
    if (multiCore && bufferID >= 0x1000)
    {
        const auto& table = pointKind == dspAudioKind ? audioRemap : logicRemap;
        const auto it = table.find (bufferID);
        word = it != table.end() ? it->second : 0;
    }
    // The mark is added after the lookup, since the tables are keyed by unmarked IDs. A logic
    // buffer 0x1005 remapped to 3 is written as 0x8003.
    if (markLogic && isLogicOrControl (pointKind))
        word |= logicMark;
    return word;
}

// Writes the hardware side of a physical point. It relies on the cached definition, so the netlist
// writer has to look that up beforehand. The output flag names the hardware direction: a module
// input is matched with a hardware output, and a module output with a hardware input.
void VDSPCompilableComponent::vwritePhysicalWord (VDSPPeloraNetlist* netlist, int32_t kind, bool output, int repetition, int index)
{
    const auto* definition = moduleDefinition;
    const int32_t dspType = VgetDSPType();
    const auto core = (uint32_t) coreNumber;

    if (dspType == 0)
    {
        uint16_t word = noBufferID;
        if (kind == dspAudioKind)
        {
            auto* audio = VUniqueAudioIOBufferID::VgetCurrentAllocator();
            const bool network = definition->VisNetworkIO();
            // Each request takes the next ID from the allocator, so the numbers depend on the
            // order in which modules and points are written. Calling this twice for a point would
            // shift all that follow.
            if (audio != nullptr)
                word = output ? (network ? audio->VgetNextNetworkOutputID() : audio->VgetNextAnalogOutputID())
                              : (network ? audio->VgetNextNetworkInputID() : audio->VgetNextAnalogInputID());
        }
        else if (auto* logic = VUniqueLogicIOBufferID::VgetCurrentAllocator())
        {
            word = (uint16_t) ((output ? logic->VgetNextLogicOutputID() : logic->VgetNextLogicInputID()) | logicMark);
        }
        netlist->VwriteBinaryDataArray (core, word);
        return;
    }

    if (dspType == 1)
    {
        if (definition->VisKestioNetworkIO())
        {
            // Channels have fixed places here, by repetition: the fourth repetition (3) is 67 for
            // audio and 323 for control, and no allocator is involved.
            netlist->VwriteBinaryDataArray (core, (uint16_t) ((kind == dspControlKind ? 320 : 64) + repetition));
            return;
        }

        // The hardware buffer of the card point at the other end of the physical point.
        uint16_t card = noBufferID;
        auto* physical = dynamic_cast<VDSPPhysicalIO*> (output ? VgetOutputPoint (index) : VgetInputPoint (index));
        // An unconnected point keeps the empty marker and gets the allocator's empty ID further
        // down, so that the word still names a valid kind of buffer.
        if (physical != nullptr && physical->VisConnected())
            card = output ? physical->VgetOutputCardIOBuffer() : physical->VgetInputCardIOBuffer();

        uint16_t word = card;
        if (card == noBufferID)
        {
            VIOBufferIDAllocator* allocator = kind == dspAudioKind ? (VIOBufferIDAllocator*) VUniqueAudioIOBufferID::VgetCurrentAllocator()
                                                                   : (VIOBufferIDAllocator*) VUniqueLogicIOBufferID::VgetCurrentAllocator();
            if (allocator != nullptr)
                word = output ? allocator->VgetEmptyOutputID() : allocator->VgetEmptyInputID();
        }
        // The mark is added for logic and control whether the buffer came from the card or from
        // the allocator.
        if (kind != dspAudioKind)
            word |= logicMark;
        netlist->VwriteBinaryDataArray (core, word);
        return;
    }

    logCompilable ("VDSPCompilableComponent::VwriteNetlistData: Invalid DSP device Type:" + juce::String (dspType));
}

// Writes one module record: definition ID, input count, output count, band count, then the buffer
// words group by group. It returns the core's netlist position after the record, or 0 when there
// is no netlist or definition.
uint32_t VDSPCompilableComponent::VwriteNetlistData (VDSPPeloraNetlist* netlist, bool multiCore, const RemapTable& audioRemap,
                                                     const RemapTable& logicRemap)
{
    if (netlist == nullptr)
    {
        logCompilable ("VDSPCompilableComponent::VwriteNetlistData: null netlist parameter");
        return 0;
    }
    const auto* definition = vlookUpDefinition();
    if (definition == nullptr)
    {
        logCompilable ("VDSPCompilableComponent::VwriteNetlistData: Connot obtain module definition!");
        return 0;
    }

    const auto core = (uint32_t) coreNumber;
    const int32_t inputs = VgetInputCount(), outputs = VgetOutputCount();
    const bool physicalIO = definition->VisPhysicalIO();
    netlist->VwriteBinaryDataArray (core, (uint16_t) definition->VgetDefinitionID());
    // A physical source has its points only on the output side, and each output brings a hardware
    // input along, so its output count is also given as its input count. The next line does the
    // reverse for physical outputs.
    netlist->VwriteBinaryDataArray (core, (uint16_t) (definition->VisSignalSource() && physicalIO ? outputs : inputs));
    netlist->VwriteBinaryDataArray (core, (uint16_t) (definition->VisSignalOutput() && physicalIO ? inputs : outputs));
    netlist->VwriteBinaryDataArray (core, (uint16_t) VgetBandCount());

    // These indexes run across all groups, repetitions and kinds and are never reset, because the
    // module keeps its points in one flat list for each side.
    int inputIndex = 0, outputIndex = 0;
    for (int group = 0; group < VConnectivityObjectDefinition::numPointGroups; ++group)
    {
        // Group 1 repeats for each input group, group 2 for each output group, and any other group
        // is written once. A count of 0 leaves the group out.
        const int repetitions = group == 1 ? VgetInputGroupCount() : group == 2 ? VgetOutputGroupCount() : 1;
        if (repetitions < 1 || ! definition->VhasPointGroup (group))
            continue;
        const bool physicalGroup = group == 1 && physicalIO;

        for (int r = 0; r < repetitions; ++r)
        {
            for (auto kind : dspPointKinds)
            {
                if (! definition->VhasPointType (kind))
                    continue;
                const int n = definition->VgetPinCount (group, kind, 0);
                for (int j = 0; j < n; ++j)
                {
                    const int index = inputIndex++;
                    auto* point = VgetCompilableInput (index);
                    if (point != nullptr && point->VgetPointType() == kind)
                        netlist->VwriteBinaryDataArray (core, vbufferWord (point->VgetIOBuffer(), kind, multiCore, audioRemap, logicRemap, true));
                    else
                        logCompilable ("VDSPCompilableComponent::VwriteNetlistData: unmatch Input point type:" + juce::String (kind));
                    // For an input, the hardware word follows the buffer word; for an output, it
                    // comes first. Each pair thus reads from source to destination.
                    if (physicalGroup)
                        vwritePhysicalWord (netlist, kind, true, r, index);
                }
            }

            for (auto kind : dspPointKinds)
            {
                if (! definition->VhasPointType (kind))
                    continue;
                const int n = definition->VgetPinCount (group, kind, 1);
                for (int j = 0; j < n; ++j)
                {
                    const int index = outputIndex++;
                    if (physicalGroup)
                        vwritePhysicalWord (netlist, kind, false, r, index);
                    auto* point = VgetCompilableOutput (index);
                    if (point != nullptr && point->VgetPointType() == kind)
                        netlist->VwriteBinaryDataArray (core, vbufferWord (point->VgetIOBuffer(), kind, multiCore, audioRemap, logicRemap, true));
                    else
                        logCompilable ("VDSPCompilableComponent::VwriteNetlistData: unmatch Output point type:" + juce::String (kind));
                }
            }
        }
    }

    // Fills the record up with one zero word when the position is not a multiple of four. The
    // padding is included in the returned position.
    if (netlist->VgetNetlistPos (core) % 4 != 0)
        netlist->VwriteBinaryDataArray (core, 0);
    return netlist->VgetNetlistPos (core);
}

//==============================================================================
void VDSPCompilableComponent::vremapOutputs (RemapTable& audioRemap, uint16_t& audioCursor, RemapTable& logicRemap,
                                             uint16_t& logicCursor, bool onlyCrossing)
{
    for (int i = 0; i < VgetOutputCount(); ++i)
    {
        auto* point = VgetCompilableOutput (i);
        if (point == nullptr || ! point->VisConnected())
            continue;
        if (onlyCrossing)
        {
            if (! point->VisOutput())
            {
                logCompilable ("VCompilableIO::VisConnectedToDifferentCore: Invalid IO point behaviour!");
                continue;
            }
            // Buffers whose readers all sit on this module's core are left out when only crossing
            // ones are wanted.
            if (! point->VisConnectedToDifferentCore (coreNumber))
                continue;
        }

        const auto kind = point->VgetPointType();
        RemapTable* table = nullptr;
        uint16_t* cursor = nullptr;
        if (kind == dspAudioKind)
        {
            table = &audioRemap;
            cursor = &audioCursor;
        }
        else if (isLogicOrControl (kind))
        {
            table = &logicRemap;
            cursor = &logicCursor;
        }
        else
        {
            logCompilable ("VDSPCompilableComponent::VreMapInterCoreIOBuffers: Invalid point type!");
            continue;
        }
        // A buffer that already has an entry keeps it, and the cursor moves only for new ones.
        // With the cursor at 10, buffers 0x1001, 0x1001 and 0x1002 get 10, 10 and 11.
        if (table->count (point->VgetIOBuffer()) == 0)
            (*table)[point->VgetIOBuffer()] = (*cursor)++;
    }
}

void VDSPCompilableComponent::VreMapInterCoreIOBuffers (RemapTable& audioRemap, uint16_t& audioCursor, RemapTable& logicRemap,
                                                        uint16_t& logicCursor)
{
    vremapOutputs (audioRemap, audioCursor, logicRemap, logicCursor, true);
}

void VDSPCompilableComponent::VreMapAllOutputIOBuffers (RemapTable& audioRemap, uint16_t& audioCursor, RemapTable& logicRemap,
                                                        uint16_t& logicCursor)
{
    vremapOutputs (audioRemap, audioCursor, logicRemap, logicCursor, false);
}

//==============================================================================
VDSPCompilableComponent::ChannelLayout VDSPCompilableComponent::vgetChannelLayout() const
{
    // The channel count starts at 0 for an unknown DSP type, which leaves just the module pass.
    // The limits bound how many parameters and meters may be written, and they differ between the
    // two DSP types.
    ChannelLayout layout { 0, 4094, 1024, 1 };
    // The getters used here are not const, so constness is cast away to call them from a const
    // method.
    auto* self = const_cast<VDSPCompilableComponent*> (this);
    const int32_t dspType = self->VgetDSPType();
    if (dspType == 1)
    {
        layout = { juce::jmax (1, VgetInputGroupCount()), 0x4000, 2048, 1 };
    }
    else if (dspType == 0)
    {
        const auto activeIn = self->VgetActivePhysicalInputCount();
        const auto activeOut = self->VgetActivePhysicalOutputCount();
        // The active count decides only if it is at least 1 and differs from the full count: 8
        // inputs with 4 active give 4 channels. Inputs are asked before outputs, and without such
        // a difference the input group count is used, at least 1.
        if (activeIn != VgetInputCount() && activeIn >= 1)
            layout.channels = activeIn;
        else if (activeOut != VgetOutputCount() && activeOut >= 1)
            layout.channels = activeOut;
        else
            layout.channels = juce::jmax (1, VgetInputGroupCount());
    }
    // Output groups serve as the aux dimension when there are any; otherwise the bands do. No
    // output groups and 5 bands give 5 aux passes, and the result is never below 1.
    layout.auxCount = VgetOutputGroupCount() >= 1 ? VgetOutputGroupCount() : juce::jmax (1, VgetBandCount());
    return layout;
}

// Writes one value in the form its netlist takes: separate address fields and an integer for one,
// a parameter path for the other. A netlist of a class that does not match the DSP type is logged
// and refused.
bool VDSPCompilableComponent::vwriteParameterEntry (VDSPPeloraNetlist* netlist, const VParameterDefinition& parameter,
                                                    uint8_t channelByte, uint8_t aux, uint8_t parameterNumber,
                                                    const juce::var& value, VDSPPeloraParameterID& id)
{
    const uint8_t type = parameter.VgetModuleType();
    const int32_t dspType = VgetDSPType();

    if (dspType == 0)
    {
        // The fields go out in this fixed order, and the chain stops at the first failure, so a
        // failed entry can be partly written.
        if (auto* boreline = dynamic_cast<VDSPBorelineNetlist*> (netlist))
            return boreline->VwriteModuleNumber (VgetObjectID())
                && boreline->VwriteModType (type)
                && boreline->VwriteChannelNumber (channelByte)
                && boreline->VwriteAuxNumber (aux)
                && boreline->VwriteParameterNumber (parameterNumber)
                && boreline->VwriteDefaultValue ((int32_t) value);
    }
    else if (dspType == 1)
    {
        if (auto* marwen = dynamic_cast<VDSPMarwenNetlist*> (netlist))
        {
            id.VsetModuleType (type);
            id.VsetChannelID (channelByte);
            id.VsetAuxID (aux);
            id.VsetParamID (parameterNumber);
            id.VsetProcessorType (parameter.VgetValueType() == 4 ? 2 : 0);
            // The path is built from the parts set above, so it has to be updated after the last
            // of them and before it is read.
            id.VupdateParameterPath();
            if (parameter.VgetValueType() == 0)
                return marwen->VwriteParameterSegment (id.VgetParameterPath(), (int32_t) value);
            auto text = VUtility::VconvertVarToString (parameter.VgetValueType(), value, VUtility::VBooleanForm::digit);
            // An empty string is replaced by one space, so a string segment always has at least
            // one character.
            if (text.isEmpty())
                text = " ";
            return marwen->VwriteStringSegment (id.VgetParameterPath(), text);
        }
    }
    logCompilable ("VDSPCompilableComponent::VwriteNetlistParam: Cannot determine what netlist to write to");
    return false;
}

// Writes an entry for each current-value parameter of the module, then the module's IDs. The
// counters run on across modules, so the limits apply to the whole netlist and not to one module.
// False means the netlist is incomplete and should not be used.
bool VDSPCompilableComponent::VwriteNetlistParam (uint32_t& parameterCounter, uint32_t& meterCounter, VDSPPeloraNetlist* netlist)
{
    const auto* definition = vlookUpDefinition();
    if (definition == nullptr || netlist == nullptr)
    {
        logCompilable ("VDSPCompilableComponent::VwriteNetlistParam: Cannot obtain Module Definition. Netlist build failed");
        return false;
    }

    const auto layout = vgetChannelLayout();
    VDSPPeloraParameterID id;
    id.VsetDSPType (1);
    id.VsetModuleID (VgetObjectID());
    id.VsetModuleDefinitionName (definition->VgetName());
    const auto* values = VgetCurrentValueList();

    // The loop runs one pass beyond the channels. With two channels, passes 0 and 1 write the
    // channel parameters and pass 2 writes those of the module and aux scopes.
    for (int32_t i = 0; i <= layout.channels; ++i)
    {
        for (int32_t a = 0; a < layout.auxCount; ++a)
        {
            for (auto number : definition->VgetParameterNumbers())
            {
                const auto* parameter = definition->VgetParameterDefinition ((uint8_t) number);
                if (parameter == nullptr)
                {
                    logCompilable ("VDSPCompilableComponent::VwriteNetlistParam: Not able to locate parameter Definition for ID:"
                                   + juce::String ((int) (uint8_t) number));
                    continue;
                }
                const auto* dspParameter = dynamic_cast<const VDSPParameterDefinition*> (parameter);
                if (parameter->VisNotCurrentValue())
                    continue;
                if (dspParameter != nullptr)
                {
                    // These bounds come from the hardware's channel counts, which start at 0, so
                    // until they are set no such parameter is written.
                    if (dspParameter->VisMicPreampParameter() && i >= micPreChannelCount)
                        continue;
                    if (dspParameter->VisHardwareLogicOutParameter() && i >= logicOutChannelCount)
                        continue;
                    // USB parameters are written for the first channel of each pair only: with 4
                    // preamp channels, that is passes 0 and 2.
                    if (dspParameter->VisUSBControlParameter() && (i >= micPreChannelCount || (i % 2) != 0))
                        continue;
                }
                const int scope = parameter->VgetScope();
                if (! scopeWritten (scope, i, layout.channels, a))
                    continue;

                if (parameterCounter++ > (uint32_t) layout.parameterLimit)
                    return false;

                const uint8_t type = parameter->VgetModuleType();
                const uint8_t channelByte = channelByteFor (scope, i);
                juce::var value;
                // A parameter without a stored value is written with its default, so the netlist
                // still holds an entry for it and later positions do not move.
                if (values == nullptr || ! values->VgetValueByKeyParts (type, channelByte, (uint8_t) a, (uint8_t) number, value))
                    value = parameter->VgetDefaultValue();

                if (! vwriteParameterEntry (netlist, *parameter, channelByte, (uint8_t) a, (uint8_t) number, value, id))
                    return false;

                // Only meter types count against the second limit; they have already been counted
                // as parameters too.
                if (isMeterType (type) && meterCounter++ > (uint32_t) layout.meterLimit)
                    return false;
            }
        }
    }

    if (netlist->VgetCoreCount() >= 1 && (! netlist->VappendPermID (VgetObjectID()) || ! netlist->VappendDynamicID (VgetModuleID())))
    {
        logCompilable ("VDSPCompilableComponent::VwriteNetlistParam: Cannot write module ID or name. Netlist build failed");
        return false;
    }
    if (VgetDSPType() == 0)
        if (auto* boreline = dynamic_cast<VDSPBorelineNetlist*> (netlist))
            if (! boreline->VwriteModuleName (definition->VgetName()))
            {
                logCompilable ("VDSPCompilableComponent::VwriteNetlistParam: Cannot write module ID or name. Netlist build failed");
                return false;
            }
    return true;
}

// Walks the parameters in the same order as the netlist parameters. One DSP type addresses each
// value by path and can leave gaps; the other relies on position and needs an entry for each
// parameter in the netlist. Filters and loop order must therefore stay equal in both methods.
bool VDSPCompilableComponent::VwritePresetData (int presetIndex, VDSPPeloraPreset* presets)
{
    const auto* definition = vlookUpDefinition();
    if (definition == nullptr || presets == nullptr)
    {
        logCompilable ("VDSPCompilableComponent::VwritePresetData: Cannot obtain Module Definition. Preset build failed");
        return false;
    }

    // An index outside the preset range, like a missing preset, counts as having no stored values.
    const VModulePreset* preset = presetIndex >= 0 && presetIndex < numPresets ? VgetPreset ((uint16_t) presetIndex) : nullptr;
    const auto layout = vgetChannelLayout();
    const bool firstLine = VgetDSPType() == 1;
    VDSPPeloraParameterID id;
    id.VsetDSPType (1);
    id.VsetModuleID (VgetObjectID());
    id.VsetModuleDefinitionName (definition->VgetName());

    for (int32_t i = 0; i <= layout.channels; ++i)
    {
        for (int32_t a = 0; a < layout.auxCount; ++a)
        {
            for (auto number : definition->VgetParameterNumbers())
            {
                const auto* parameter = definition->VgetParameterDefinition ((uint8_t) number);
                if (parameter == nullptr)
                {
                    logCompilable ("VDSPCompilableComponent::VwritePresetData: Not able to locate parameter Definition for ID:"
                                   + juce::String ((int) (uint8_t) number));
                    continue;
                }
                if (parameter->VisNotCurrentValue())
                    continue;
                // Leaving such parameters out is possible only for the path-addressed type; in the
                // other type it would shift all later entries.
                if (firstLine && parameter->VisNotInPresets())
                    continue;
                if (! firstLine)
                {
                    // The netlist's entries exactly: the same channel bounds.
                    if (const auto* dspParameter = dynamic_cast<const VDSPParameterDefinition*> (parameter))
                    {
                        if (dspParameter->VisMicPreampParameter() && i >= micPreChannelCount)
                            continue;
                        if (dspParameter->VisHardwareLogicOutParameter() && i >= logicOutChannelCount)
                            continue;
                        if (dspParameter->VisUSBControlParameter() && (i >= micPreChannelCount || (i % 2) != 0))
                            continue;
                    }
                }
                const int scope = parameter->VgetScope();
                if (! scopeWritten (scope, i, layout.channels, a))
                    continue;

                const uint8_t type = parameter->VgetModuleType();
                const uint8_t channelByte = channelByteFor (scope, i);
                juce::var value;
                const bool stored = preset != nullptr && preset->VgetValueByKeyParts (type, channelByte, (uint8_t) a, (uint8_t) number, value);

                if (firstLine)
                {
                    // Without a stored value nothing is written, since the path tells the
                    // remaining entries apart without help from their position.
                    if (! stored)
                        continue;
                    id.VsetModuleType (type);
                    id.VsetChannelID (channelByte);
                    id.VsetAuxID ((uint8_t) a);
                    id.VsetParamID ((uint8_t) number);
                    id.VupdateParameterPath();
                    if (! presets->VwriteNextPresetValue (presetIndex, id.VgetParameterPath(), (int32_t) value))
                        return false;
                }
                else
                {
                    // A parameter kept out of presets still takes its index, left disabled.
                    const bool written = stored && ! parameter->VisNotInPresets()
                                           ? presets->VwriteNextPresetValue (presetIndex, (int32_t) value)
                                           : presets->VwriteNextDisabledPresetValue (presetIndex);
                    if (! written)
                        return false;
                }
            }
        }
    }
    return true;
}

bool VDSPCompilableComponent::Vwrite3rdPartyControlConfigData (VDSPPelora3rdPartyControlConfig* data)
{
    auto* list = VgetThirdPartyList();
    // A module without configurations succeeds before the definition or the table is checked, so
    // it cannot fail the build for lack of either.
    if (list == nullptr || list->VgetConfigCount() == 0)
        return true;
    const auto* definition = vlookUpDefinition();
    if (definition == nullptr || data == nullptr)
    {
        logCompilable ("VDSPCompilableComponent::Vwrite3rdPartyControlConfigData: Cannot obtain Module Definition. 3rd party control config build failed");
        return false;
    }
    return list->VwriteConfigData (VgetObjectID(), data, definition);
}

// Passes on the target of each input group whose mode value is 1. Only one netlist class can take
// triggers, and any other gives false; a module without current values has nothing to write and
// succeeds.
bool VDSPCompilableComponent::VwriteActionTriggerParameters (VDSPPeloraNetlist* netlist)
{
    auto* marwen = dynamic_cast<VDSPMarwenNetlist*> (netlist);
    if (marwen == nullptr)
        return false;
    const auto* values = VgetCurrentValueList();
    if (values == nullptr)
        return true;

    for (int32_t i = 0; i < VgetInputGroupCount(); ++i)
    {
        juce::var mode, target;
        // Both values must be stored for the channel; otherwise it is skipped, with no fallback to
        // defaults.
        if (! values->VgetValueByKeyParts (7, (uint8_t) i, 0, 7, mode) || ! values->VgetValueByKeyParts (7, (uint8_t) i, 0, 8, target))
            continue;
        if ((int32_t) mode != 1)
            continue;
        // The limit is checked after the mode, so surplus channels cause a failure only when one
        // of them is an active trigger.
        if (i >= VDSPActionTriggerCompilableComponent::maxTriggers)
            return false;
        if (! marwen->VsetActionTriggerChannel (i, 1, (uint16_t) (int32_t) target))
            return false;
    }
    return true;
}

//==============================================================================
void VDSPCompilableComponent::VcalculateModuleResource (uint32_t mipsBudget, const uint32_t* memoryBudgets, int32_t samplingRateIndex)
{
    const auto* definition = moduleDefinition != nullptr ? moduleDefinition : vlookUpDefinition();
    if (definition == nullptr)
    {
        logCompilable ("VDSPCompilableComponent::VcalculateModuleResource: Connot obtain module definition!");
        return;
    }

    const int line = VgetDSPType() == 1 ? 1 : 0;
    const auto& cost = definition->VgetResourceData (line);
    const int type = definition->VgetDefinitionID();
    const bool fir = type == 65 || type == 66;
    const int32_t bands = VgetBandCount();
    // The total is kept in 64 bits because it multiplies up to three counts: 4 input groups, 2
    // output groups and 3 bands give 24. When the cost depends on channels only, it stays at 4.
    int64_t n = VgetInputGroupCount();
    if (! cost.channelOnly)
    {
        if (VgetOutputGroupCount() > 1)
            n *= VgetOutputGroupCount();
        if (bands > 1)
            n *= bands;
    }
    const bool single = n <= 1 && bands <= 1;
    const uint32_t scale = samplingScale (samplingRateIndex);
    invalidResourceLayout = false;

    // A size beyond its table has no figure: the previous one stays and the layout is reported.
    auto roomIndex = [&]() -> int
    {
        if (n < 1 || n > 32)
        {
            logCompilable ("VDSPCompilableComponent::VcalculateModuleResource: Room combiner exceed number of channels :!" + juce::String (n));
            invalidResourceLayout = true;
            return -1;
        }
        return (int) n - 1;
    };
    auto firIndex = [&]() -> int
    {
        if (bands < 1 || bands > 12)
        {
            logCompilable ("VDSPCompilableComponent::VcalculateModuleResource: FIR exceed number of Frequency Band :!" + juce::String (bands));
            invalidResourceLayout = true;
            return -1;
        }
        return bands - 1;
    };
    // Unsigned arithmetic: a layout read from a file may be large enough to overflow;
    // the figure then wraps like every 32-bit figure instead of being undefined.
    auto linear = [&] (int64_t add, int64_t first, int64_t base)
    { return (uint32_t) ((uint64_t) (n - 1) * (uint64_t) add + (uint64_t) first + (uint64_t) base); };

    // One channel with at most one band uses the plain first-channel cost, even for modules that
    // otherwise read a table, so the tables matter only for larger layouts.
    if (single)
        mipsFigure = ((uint32_t) cost.mipsFirstChannel + (uint32_t) cost.mipsBase) * scale;
    else if (! cost.mipsHardCoded)
        mipsFigure = linear (cost.mipsAddChannel, cost.mipsFirstChannel, cost.mipsBase) * scale;
    else if (type == roomCombinerType)
    {
        if (const int index = roomIndex(); index >= 0)
            mipsFigure = roomMips[line][index] * scale;
    }
    else if (fir)
    {
        // The table gives the cost for one channel at this band count: two bands and a total of 4
        // need 8674 * 4 = 34696 before the rate scaling.
        if (const int index = firIndex(); index >= 0)
            mipsFigure = (line == 1 ? firMips[index] : 0u) * (uint32_t) n * scale;
    }

    if (mipsBudget != 0)
        mipsShare = (double) mipsFigure / (double) mipsBudget * 100.0;

    for (int i = 0; i < numMemoryKinds; ++i)
    {
        auto& figure = memoryFigures[(size_t) i];
        // Marks figures that come from the linear costs. Figures read from a table are not scaled
        // by the sampling rate.
        bool scalable = false;
        if (single)
        {
            figure = (uint32_t) cost.memoryFirstChannel[(size_t) i] + (uint32_t) cost.memoryBase[(size_t) i];
            scalable = true;
        }
        else if (i == 0 && cost.dataMemoryHardCoded && type == roomCombinerType)
        {
            // Only the first memory kind has a room combiner table; the others fall through to the
            // linear costs.
            if (const int index = roomIndex(); index >= 0)
                figure = roomDataMemoryA[index];
        }
        else if ((i == 0 || i == 2) && cost.dataMemoryHardCoded && fir)
        {
            if (const int index = firIndex(); index >= 0)
                figure = (line == 1 ? (i == 0 ? firDataMemoryA : firProgramMemoryA)[index] : 0u) * (uint32_t) n;
        }
        else
        {
            figure = linear (cost.memoryAddChannel[(size_t) i], cost.memoryFirstChannel[(size_t) i], cost.memoryBase[(size_t) i]);
            scalable = true;
        }
        // Of the memory kinds, only the last one grows with the sampling rate; the others need the
        // same amount at any rate.
        if (i == numMemoryKinds - 1 && scalable)
            figure *= scale;
        // Memory figures are rounded up to an even number, so a table value of 275 becomes 276.
        // This comes before the share is computed, so the percentage includes the rounding.
        if ((figure & 1) != 0)
            ++figure;
        if (memoryBudgets != nullptr && memoryBudgets[i] != 0)
            memoryShares[(size_t) i] = (double) figure / (double) memoryBudgets[i] * 100.0;
    }
}
