/*
 * Holds the control modules of a project, orders them for processing and writes the result as an
 * XML file with an MD5 digest. Compiling runs in a fixed sequence: set up buffer allocators, work
 * out the process order, resolve devices of IO modules, assign IDs and buffers, refresh the two
 * saved attributes, then save. The save comes last because it writes the highest control ID and
 * the driver list that the earlier steps produce. Loading reads the same attributes back and
 * refuses containers as children. Errors go to the log, and compile and netlist errors also fill
 * the caller's message.
 */
#include "control/logic/VControlSchematicContainer.h"

#include "model/ids/VScopedIOBufferAllocators.h"
#include "control/logic/VCTLCompilableComponent.h"
#include "control/logic/VCTLIOModuleComponent.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"
#include "protocols/VDSPGenericParameterID.h"
#include "texts/VTextTables.h"

#include <utility>

namespace
{
// This and the next three constants are numbers of texts fetched with VgetMessageText.
constexpr int internalErrorMessage = 71;
constexpr int parameterLimitMessage = 65;
constexpr int meterLimitMessage = 66;
constexpr int reachedMaximumMessage = 164;
// Used both as the threshold that selects the error text and as the maximum printed in it. The
// refusal itself comes from the module's VwriteNetlistParam.
constexpr uint32_t reportedLimit = 100;
constexpr int schematicEditorKind = 4;

void logSchematicError (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

juce::String internalErrorText (const char* code)
{
    return VUtility::VgetMessageText (internalErrorMessage) + code + "\n";
}
} // namespace

VControlSchematicContainer::VControlSchematicContainer()
{
    // This filters by element name only. VloadXML checks the objects created, since a container
    // could still arrive as a child.
    vsetAcceptedChildElementNames ({ "COMPONENT" });
    VcreateUniqueRegistries (true, false);
    VsetGrowToFit (true);
    VsetPaletteLibraryType (3);
}

VControlSchematicContainer::~VControlSchematicContainer() = default;

//==============================================================================
bool VControlSchematicContainer::VcreateObjectEditor (VBaseObject* editorParent, int& value,
                                                      juce::Array<VBaseObject*>& editors)
{
    // Set before the editor is created, so the caller receives the kind even when creation fails
    // and false is returned.
    value = schematicEditorKind;
    auto* editor = VBaseObject::VcreateObject (editorTypeID, editorParent, this);
    if (editor == nullptr)
        return false;
    editors.add (editor);
    return true;
}

bool VControlSchematicContainer::VisContainerKindInMask (uint32_t mask) const
{
    return (mask & kindMask) != 0;
}

void VControlSchematicContainer::VaddChild (VBaseObject* child)
{
    // The type is set before the base class adds the child, so whatever the add sets off already
    // sees it. Children of other classes are added unchanged.
    if (auto* module = dynamic_cast<VCTLCompilableComponent*> (child))
        module->VsetDSPType (1);
    VUndoableContainer::VaddChild (child);

    // Each growth walks every child: a run of adds grows once, at its end.
    if (VisInBulkChange())
        growPending = true;
    else
        growToContent();
}

void VControlSchematicContainer::growToContent()
{
    int right = 0, bottom = 0;
    VgetChildrenExtent (right, bottom);
    // Only ever enlarges, leaving a margin of 300 to the right and 200 below. With a width of
    // 1000, content ending at 900 gives 1200, while content ending at 500 leaves 1000.
    VsetContainerSize (juce::jmax (VgetContainerWidth(), right + 300), juce::jmax (VgetContainerHeight(), bottom + 200));
}

void VControlSchematicContainer::vbulkChangeEnded()
{
    // A removal during the change left a full fit waiting: it ends where growing
    // after every add and fitting after every removal would, and the growth after
    // it has nothing left to do.
    VDocumentContainer::vbulkChangeEnded();
    // The exchange clears the mark as it reads it, so the next bulk change starts with no growth
    // due.
    if (std::exchange (growPending, false))
        growToContent();
}

int32_t VControlSchematicContainer::VgetOwnerDeviceID()
{
    return ownerDeviceID;
}

//==============================================================================
bool VControlSchematicContainer::VloadXML (const juce::XmlElement& element)
{
    // Makes the whole load one bulk change: VaddChild then only marks the growth, which runs once
    // at the end instead of once per module.
    BulkChange bulk (this);
    if (! VDocumentContainer::VloadXML (element))
        return false;

    // The schematic holds modules. A container read as a child is written back as its
    // own element, which the schematic does not read: it would vanish on the next load.
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* child = VgetChild (i);
        if (dynamic_cast<VBaseContainer*> (child) == nullptr)
            continue;
        VUtility::VlogMessageString (1, "VControlSchematicContainer::VloadXML: A container cannot be a child of the schematic, "
                                        "load refused. Type ID:" + juce::String (child->VgetObjectTypeID()));
        return false;
    }
    return true;
}

bool VControlSchematicContainer::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VDocumentContainer::VloadXMLAttribute (element))
        return false;

    maxIOBuffer = VXmlAttribute::VreadInt (element, "MAX_IO_BUF", 0);
    // Cleared first, so an element without the attribute leaves an empty list rather than the
    // earlier drivers.
    installedDrivers.clear();
    const auto tokens = juce::StringArray::fromTokens (element.getStringAttribute ("INSTALLED_DRIVERS"), " \n\r\t", "");
    for (const auto& token : tokens)
        if (token.isNotEmpty())
            installedDrivers.add (token.getIntValue());
    return true;
}

bool VControlSchematicContainer::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VDocumentContainer::VsaveXMLAttribute (stream, contextA, contextB)
        || ! VXmlAttribute::VwriteInt (stream, "MAX_IO_BUF", maxIOBuffer))
        return false;
    // An empty list writes no attribute, which loading reads back as an empty list.
    if (installedDrivers.isEmpty())
        return true;

    juce::StringArray texts;
    for (auto id : installedDrivers)
        texts.add (juce::String (id));
    return VXmlAttribute::Vwrite (stream, "INSTALLED_DRIVERS", texts.joinIntoString (" "));
}

bool VControlSchematicContainer::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The opening tag is left without its bracket, so that the output of the base class continues
    // inside it. The chain stops at the first failed write.
    return VUtility::VwriteToStream (stream, "\n<CTL_SCHEMATIC")
        && VDocumentContainer::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</CTL_SCHEMATIC>");
}

//==============================================================================
juce::Array<VCTLCompilableComponent*> VControlSchematicContainer::VgetControlModules() const
{
    // The pointers are in child order and stay owned by the schematic; a later change of its
    // children does not update the list.
    juce::Array<VCTLCompilableComponent*> modules;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* module = dynamic_cast<VCTLCompilableComponent*> (VgetChild (i)))
            modules.add (module);
    return modules;
}

bool VControlSchematicContainer::vpreCompileSchematic (juce::Array<VCTLCompilableComponent*>& order,
                                                       uint16_t& moduleCount, uint16_t& pointCount,
                                                       uint16_t& highestAudioID, uint16_t& highestControlID,
                                                       int& messageLevel, juce::String& messageText)
{
    const auto modules = VgetControlModules();
    order.clear();
    moduleCount = 0;
    pointCount = 0;

    bool initialised = true;
    for (auto* module : modules)
        initialised = module->VcompileInitialization (moduleCount, pointCount) && initialised;

    if (initialised)
    {
        for (auto* module : modules)
            if (module->VisSourceModule() || module->VhasNoConnectedInput())
                module->VcalculateHopCount();

        // Runs after all hop counts are calculated, so that the value given to pure sinks stands.
        // It equals the number of the last pass: with 5 modules the passes run from 1 to 5 and
        // these sinks carry 5.
        for (auto* module : modules)
            if (module->VisSinkModule() && ! module->VisSourceAndSinkModule())
                module->VsetHopCount (moduleCount);

        highestControlID = 0;
        uint16_t placed = 0;
        // Ends early once every module has a place. The order of children decides who is asked
        // first within a pass.
        for (int pass = 1; pass <= (int) moduleCount && placed < moduleCount; ++pass)
            for (auto* module : modules)
                module->VaddToProcessOrder (pass, order, placed, highestAudioID, highestControlID);

        // Counter and list must both match the module count; if 4 of 5 modules were placed, the
        // compile fails below. A schematic without modules passes with an empty order.
        if (placed == moduleCount && order.size() == (int) moduleCount)
            return true;
    }

    logSchematicError ("VControlSchematicContainer::vpreCompileSchematic: Invalid Sequence!");
    // On failure no allocator stays current. On success both remain set, as the caller goes on to
    // assign IDs and buffers.
    VUniqueAudioIOBufferID::VsetCurrentAllocator (nullptr);
    VUniqueLogicIOBufferID::VsetCurrentAllocator (nullptr);
    messageText << internalErrorText ("CTL0002");
    messageLevel = 2;
    return false;
}

bool VControlSchematicContainer::VcompileControlSchematic (const juce::File& target,
                                                           const std::map<uint16_t, uint64_t>& deviceIDs,
                                                           const std::map<uint16_t, const VDeviceGenericParameterID*>& deviceRecords,
                                                           juce::String& digest, int& messageLevel,
                                                           juce::String& messageText)
{
    VUniqueMarwenAudioIOBufferID audio (0);
    VUniqueMarwenLogicIOBufferID logic (0);
    // Declared after the two allocators, so it is destroyed before them and does not outlive what
    // it refers to.
    const VScopedIOBufferAllocators current (audio, logic);
    digest.clear();

    juce::Array<VCTLCompilableComponent*> order;
    uint16_t moduleCount = 0, pointCount = 0, highestAudio = 0, highestControl = 0;
    if (! vpreCompileSchematic (order, moduleCount, pointCount, highestAudio, highestControl, messageLevel, messageText))
        return false;

    // Only IO modules take part, and they are resolved before any module receives its ID and
    // buffers.
    for (auto* module : order)
        if (dynamic_cast<VCTLIOModuleComponent*> (module) != nullptr)
            module->VresolveReferenceDevice (deviceIDs, deviceRecords);

    uint16_t position = 0;
    for (auto* module : order)
        module->VassignDynamicIDAndBuffers (position);

    // Saved as MAX_IO_BUF, so it has to be set before the file is written.
    maxIOBuffer = highestControl;

    // Rebuilt from the present modules, so drivers needed only by modules since removed drop out
    // of the saved list.
    installedDrivers.clear();
    for (auto* module : VgetControlModules())
        if (dynamic_cast<VCTLIOModuleComponent*> (module) != nullptr)
            module->VcollectGenericProtocolID (installedDrivers);

    // A failed save returns false with log entries only; messageLevel and messageText stay as they
    // were.
    return VsaveControlSchematicXML (target, digest, true);
}

bool VControlSchematicContainer::VsaveControlSchematicXML (const juce::File& target, juce::String& digest, bool withValues)
{
    digest.clear();
    // An empty path or a directory cannot be written as a file, so both are refused before any
    // output starts.
    if (target.getFullPathName().isEmpty() || target.isDirectory())
    {
        logSchematicError ("VControlSchematicContainer::VsaveControlSchematicXML: Error creating temp file");
        return false;
    }

    // A false from the callback marks the write as failed. The log then holds the entry of the
    // failing step and, after it, the general one below.
    const bool written = VUtility::VwriteFileThroughTemp (target, [this, withValues] (juce::OutputStream& stream)
    {
        if (! VUtility::VwriteXMLHeader (stream, xmlFileType))
        {
            logSchematicError ("VControlSchematicContainer::VsaveControlSchematicXML: Error writing header");
            return false;
        }
        if (! VsaveXML (stream, withValues ? 1 : 0, nullptr, nullptr))
        {
            logSchematicError ("VControlSchematicContainer::VsaveControlSchematicXML: Error writing schematic XML");
            return false;
        }
        if (! VUtility::VwriteXMLFooter (stream))
        {
            logSchematicError ("VControlSchematicContainer::VsaveControlSchematicXML: Error writing footer");
            return false;
        }
        return true;
    });
    if (! written)
    {
        logSchematicError ("VControlSchematicContainer::VsaveControlSchematicXML: Error copying temp file");
        return false;
    }

    // Reached only after a complete write, so a failed save leaves the modified marks in place.
    VsetModifiedWithChildren (false);
    // Taken from the finished target file, so the digest covers the header and footer as well as
    // the schematic.
    digest = VUtility::VgetFileMD5 (target);
    return true;
}

//==============================================================================
bool VControlSchematicContainer::VgenerateNetlistParam (uint32_t& parameterCount, uint32_t& meterCount,
                                                        VDSPMarwenNetlist* netlist, int& messageLevel,
                                                        juce::String& messageText)
{
    // The same two counters are passed to each module in child order, and the first module that
    // refuses ends the run.
    for (auto* module : VgetControlModules())
    {
        if (module->VwriteNetlistParam (parameterCount, meterCount, netlist))
            continue;

        // With 101 parameters this adds message 65 followed by 101, then message 164 followed by
        // 100, each on a line of its own.
        const auto limitText = [&] (int message, uint32_t count)
        {
            messageText << VUtility::VgetMessageText (message) << juce::String (count) << "\n"
                        << VUtility::VgetMessageText (reachedMaximumMessage) << juce::String (reportedLimit) << "\n";
        };
        // Parameters are tested first, so when both counts exceed the limit only theirs is
        // reported. A count of exactly 100 is not over it; a refusal with both counts at or below
        // 100 ends in the unknown error.
        if (parameterCount > reportedLimit)
        {
            logSchematicError ("VControlSchematicContainer::VgenerateNetlistParam: Parameter count exceed system limit. Count is:"
                               + juce::String (parameterCount));
            limitText (parameterLimitMessage, parameterCount);
        }
        else if (meterCount > reportedLimit)
        {
            logSchematicError ("VControlSchematicContainer::VgenerateNetlistParam: Meter count exceed system limit. Count is:"
                               + juce::String (meterCount));
            limitText (meterLimitMessage, meterCount);
        }
        else
        {
            logSchematicError ("VControlSchematicContainer::VgenerateNetlistParam: Unknown compile error!");
            messageText << internalErrorText ("SCH0006");
        }
        messageLevel = 2;
        return false;
    }
    return true;
}
