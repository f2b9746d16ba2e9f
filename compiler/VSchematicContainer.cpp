/*
 * Holds a DSP schematic: its child modules, up to four system modules kept in slots beside the
 * children, and the MIPS and memory figures of the design. Loading and saving pass through the
 * base container first and then handle the system slots under tags of their own. Edits and setting
 * changes mark the shared usage figures stale, and the accounting methods do their work only while
 * that flag is set. The accounting first totals the design as one pool, then walks the modules in
 * a given order, placing each on a core and numbering it.
 */
#include "compiler/VSchematicContainer.h"

#include "compiler/VCompileFetchAhead.h"

#include "compiler/modules/VDSPIOModuleComponent.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "core/VEmbeddedResources.h"
#include "core/VLog.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/connectivity/VIO.h"
#include "model/connectivity/VLink.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"

namespace
{
constexpr int schematicEditorKind = 2;
constexpr int tooManyModulesMessage = 356;
constexpr int reduceModulesMessage = 357;
// Module numbers are handed out in blocks of 4096 per core, so the third module placed on core 1
// gets 4096 + 2 = 4098. The result is cut to 16 bits when it is stored, which leaves room for 16
// such blocks.
constexpr uint32_t moduleIDsPerCore = 4096;
// Leaves ten percent of slack when the core walk asks whether the memory still to be placed fits
// on the cores that follow.
constexpr double memoryMargin = 1.1;
constexpr int32_t missingDefinitionType = 9999999;

void logSchematic (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

// Writes one figure per core, stopping at maxCores because the arrays passed in hold no more than
// that. With one core only the first figure is written, and a later load then leaves the second
// one as it was.
juce::String schematicUsageList (const double* figures, uint32_t cores)
{
    juce::StringArray texts;
    for (uint32_t c = 0; c < juce::jmin (cores, (uint32_t) VSchematicContainer::maxCores); ++c)
        texts.add (juce::String (figures[c]));
    return texts.joinIntoString (" ");
}

/** Reads up to two numbers separated by white space into the figures. */
void readSchematicUsageList (const juce::XmlElement& element, const char* name, double* figures)
{
    const auto tokens = juce::StringArray::fromTokens (element.getStringAttribute (name), " \t\r\n", "");
    int core = 0;
    // Repeated blanks yield empty tokens, which are skipped so that "40  35" still fills cores 0
    // and 1. Further numbers are ignored, and a core without a number keeps the value the caller
    // put in the array.
    for (const auto& token : tokens)
        if (token.isNotEmpty() && core < VSchematicContainer::maxCores)
            figures[core++] = token.getDoubleValue();
}
} // namespace

VSchematicContainer::VSchematicContainer()
{
    // The tags of the system modules are not in this list, because VloadXML reads those elements
    // itself and puts them in slots instead of among the children.
    vsetAcceptedChildElementNames ({ "COMPONENT", "LINK" });
    VsetDrawingPage (true);
    VsetPaletteLibraryType (2);
}

VSchematicContainer::~VSchematicContainer()
{
    // The registrations come off while this object is still whole. A module that outlived it would
    // otherwise report a resource change to a destroyed schematic.
    for (auto* module : VgetDSPModules())
        module->VremoveResourceListener (this);
    // Explicit resets release the system modules in this order, whatever order the members are
    // declared in, and while the schematic they were given as parent still exists.
    hardwareModule.reset();
    systemModule.reset();
    secondSystemModule.reset();
    cpuModule.reset();
}

//==============================================================================
std::unique_ptr<VDSPCompilableComponent>& VSchematicContainer::vsystemSlot (uint16_t id)
{
    switch (id)
    {
        case cpuModuleID:      return cpuModule;
        case hardwareModuleID: return hardwareModule;
        case systemModuleID:   return systemModule;
        default:               return secondSystemModule;
    }
}

// Takes ownership of the module; a null pointer empties the slot. A number outside the four slots
// is ignored, and the module passed with it is deleted when the parameter goes away.
void VSchematicContainer::VsetSystemModule (uint16_t id, std::unique_ptr<VDSPCompilableComponent> module)
{
    if (id < cpuModuleID || id > secondSystemModuleID)
        return;
    if (module != nullptr)
    {
        module->VsetParent (this);
        module->VsetDSPType (dspType);
    }
    vsystemSlot (id) = std::move (module);
    // The assignment above deleted the module it replaced, so the cards are handed the current
    // pointers at once and do not go on working with the old ones.
    vgiveCardModulesSystemReferences();
}

VDSPCompilableComponent* VSchematicContainer::VgetSystemModule (uint16_t id) const
{
    switch (id)
    {
        case cpuModuleID:          return cpuModule.get();
        case hardwareModuleID:     return hardwareModule.get();
        case systemModuleID:       return systemModule.get();
        case secondSystemModuleID: return secondSystemModule.get();
        default:                   return nullptr;
    }
}

// Skips empty slots, so callers can use each entry without a null test. The second system module
// is included here, although the I/O cards are not given it.
juce::Array<VDSPCompilableComponent*> VSchematicContainer::vsystemModulesInOrder() const
{
    juce::Array<VDSPCompilableComponent*> modules;
    for (auto* module : { hardwareModule.get(), systemModule.get(), secondSystemModule.get(), cpuModule.get() })
        if (module != nullptr)
            modules.add (module);
    return modules;
}

// Collects from the children alone. The system slots are not looked at, so their modules reach the
// accounting only if a caller adds them to a list itself.
juce::Array<VDSPCompilableComponent*> VSchematicContainer::VgetDSPModules() const
{
    juce::Array<VDSPCompilableComponent*> modules;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* module = VfamilyCast<VDSPCompilableComponent> (VgetChild (i)))
            modules.add (module);
    return modules;
}

void VSchematicContainer::vgiveCardModulesSystemReferences()
{
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* card = VfamilyCast<VDSPPhysicalIOCardComponent> (VgetChild (i)))
            card->VsetRelatedModules (hardwareModule.get(), systemModule.get(), cpuModule.get());
}

void VSchematicContainer::vgrowToFit()
{
    VupdateDrawingSize();
}

//==============================================================================
bool VSchematicContainer::VcloneChildrenTo (VBaseContainer* target)
{
    const bool cloned = VDocumentContainer::VcloneChildrenTo (target);
    auto* schematic = dynamic_cast<VSchematicContainer*> (target);
    if (schematic == nullptr)
        return cloned;

    schematic->dspType = dspType;
    for (auto id : { hardwareModuleID, systemModuleID, secondSystemModuleID, cpuModuleID })
    {
        auto* module = VgetSystemModule ((uint16_t) id);
        if (module == nullptr)
            continue;
        // The copy stays in a smart pointer until the cast has succeeded, so an object of the
        // wrong type is deleted on the way out. After the release, the slot of the target becomes
        // the owner.
        std::unique_ptr<VBaseObject> copy (VBaseObject::VcreateObject (module->VgetObjectTypeID(), schematic, nullptr));
        auto* compilable = dynamic_cast<VDSPCompilableComponent*> (copy.get());
        if (compilable == nullptr)
            continue;
        copy.release();
        module->VobjectClone (compilable, true);
        schematic->vsystemSlot ((uint16_t) id).reset (compilable);
    }
    schematic->vgiveCardModulesSystemReferences();
    return cloned;
}

bool VSchematicContainer::VloadContainerXMLFromResource (const juce::String& resourceName)
{
    juce::String reason;
    auto root = VUtility::VparseXml (VUtility::VgetEmbeddedResourceText (resourceName), &reason);
    if (root == nullptr)
    {
        logSchematic ("VSchematicContainer->VloadContainerXMLFromResource: Cannot Parse XML from resource:" + resourceName
                      + " *** Error : " + reason);
        return false;
    }
    // Only direct children of the root are searched, so the SCHEMATIC element must sit right under
    // the envelope. The same holds for loading from a buffer and from a file.
    auto* node = root->getChildByName ("SCHEMATIC");
    if (node == nullptr)
    {
        logSchematic ("VSchematicContainer->VloadContainerXMLFromResource: Node NOT found:");
        return false;
    }
    return VloadXML (*node);
}

bool VSchematicContainer::VloadContainerXMLFromDataBuffer (const juce::MemoryBlock& data)
{
    // An empty buffer gets a message of its own, so the log tells it apart from data that does not
    // parse.
    if (data.getSize() == 0)
    {
        logSchematic ("VSchematicContainer->VloadContainerXMLFromDataBuffer: No data.");
        return false;
    }
    juce::String reason;
    auto root = VUtility::VparseXml (data, &reason);
    if (root == nullptr)
    {
        logSchematic ("VSchematicContainer->VloadContainerXMLFromDataBuffer: Cannot Parse XML from buffer. Buffer size:"
                      + juce::String ((juce::int64) data.getSize()) + " *** Error : " + reason);
        return false;
    }
    auto* node = root->getChildByName ("SCHEMATIC");
    if (node == nullptr)
    {
        logSchematic ("VSchematicContainer->VloadContainerXMLFromDataBuffer: Node NOT found:");
        return false;
    }
    return VloadXML (*node);
}

bool VSchematicContainer::VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors)
{
    // Set before the editor is created, so the caller receives the kind even when the method
    // returns false.
    value = schematicEditorKind;
    auto* editor = VBaseObject::VcreateObject (editorTypeID, editorParent, this);
    if (editor == nullptr)
        return false;
    editors.add (editor);
    return true;
}

// The child only serves as a check: the editor that is created is for the schematic itself, the
// same type that VcreateObjectEditor makes. A component that is not among the children, such as a
// system module held in a slot, gets null.
VBaseObject* VSchematicContainer::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    bool isChild = false;
    for (int i = 0; i < VgetChildCount() && ! isChild; ++i)
        isChild = VgetChild (i) == child;
    if (! isChild)
    {
        logSchematic ("VSchematicContainer->VcreateObjectEditorForChild: Child not found!");
        return nullptr;
    }
    return VBaseObject::VcreateObject (editorTypeID, editorParent, this);
}

bool VSchematicContainer::VisContainerKindInMask (uint32_t mask) const
{
    return (mask & kindMask) != 0;
}

// Children come before system modules, so a child that carries one of the system numbers hides the
// module in that slot. Code that must tell the two apart calls the base version, as
// vdropLinksToMissingModules does.
VBaseObject* VSchematicContainer::VgetChildByCompID (uint16_t id) const
{
    if (auto* child = VDocumentContainer::VgetChildByCompID (id))
        return child;
    return VgetSystemModule (id);
}

juce::String VSchematicContainer::VgetChildNameByCompID (uint16_t id) const
{
    // Asks for the child itself first instead of testing its name, so a child whose name is empty
    // is not mistaken for an absent one. If neither a child nor a system module has the number,
    // the name is empty.
    if (VDocumentContainer::VgetChildByCompID (id) != nullptr)
        return VDocumentContainer::VgetChildNameByCompID (id);
    if (auto* module = VgetSystemModule (id))
        return module->VgetName();
    return {};
}

void VSchematicContainer::VaddChild (VBaseObject* child)
{
    auto* module = dynamic_cast<VDSPModuleComponent*> (child);
    // The type is handed over before the child joins, so the resource calculation at the end meets
    // a module that already works for the schematic's processor.
    if (auto* compilable = VfamilyCast<VCompilableComponent> (child))
        compilable->VsetDSPType (dspType);
    VUndoableContainer::VaddChild (child);
    vgrowToFit();

    if (module != nullptr)
        module->VaddResourceListener (this);
    // Brings the figures of the new module alone up to date. The totals of the design wait for the
    // next accounting run, which the stale flag asks for.
    if (auto* dsp = VfamilyCast<VDSPCompilableComponent> (child))
        dsp->VcalculateModuleResource (mipsBudget, memoryBudgets.data(), samplingRateIndex);
    usageStale = true;
}

// Everything that needs the module happens before the base removal, since the pointer may be dead
// afterwards. Below that call only the schematic's own state is touched.
void VSchematicContainer::VremoveChild (VBaseObject* child)
{
    auto* module = dynamic_cast<VDSPModuleComponent*> (child);
    if (module != nullptr)
    {
        module->VremoveParameter3rdPartyName (0xFFFFFFFFu);
        // The removal deletes a child that undo does not keep.
        module->VremoveResourceListener (this);
    }
    VUndoableContainer::VremoveChild (child);
    vgrowToFit();
    usageStale = true;
}

//==============================================================================
bool VSchematicContainer::VloadXML (const juce::XmlElement& element)
{
    if (! VDocumentContainer::VloadXML (element))
        return false;

    struct Slot { const char* tag; uint16_t id; const char* error; };
    static const Slot slots[] {
        { "CPU_COMP", cpuModuleID, "VSchematicContainer::VloadXML: Error loading in cpu module." },
        { "HW_COMP", hardwareModuleID, "VSchematicContainer::VloadXML: Error loading in hardward module." },
        { "SYS_COMP", systemModuleID, "VSchematicContainer::VloadXML: Error loading in system module." },
        { "SYS_COMP_CORE2", secondSystemModuleID, "VSchematicContainer::VloadXML: Error loading in system module core2." },
    };

    for (auto* child : element.getChildIterator())
    {
        for (const auto& slot : slots)
        {
            // A schematic's element holds a child per module: the tags are compared
            // without the toolkit's case folding of every character.
            if (! VUtility::VhasTagName (*child, slot.tag))
                continue;
            for (auto* component : child->getChildWithTagNameIterator ("COMPONENT"))
            {
                // A slot that is already filled is loaded into, not replaced, so pointers to that
                // module held elsewhere stay valid. Only an empty slot creates a module from the
                // element's DEF_ID.
                auto& owned = vsystemSlot (slot.id);
                if (owned == nullptr)
                {
                    const auto type = VXmlAttribute::VreadInt (*component, "DEF_ID", missingDefinitionType);
                    std::unique_ptr<VBaseObject> created (VBaseObject::VcreateObject (type, this, nullptr));
                    // An object that is not a compilable DSP component is deleted by the smart
                    // pointer and the slot stays empty, which the test below turns into a failed
                    // load.
                    if (auto* module = dynamic_cast<VDSPCompilableComponent*> (created.get()))
                    {
                        created.release();
                        owned.reset (module);
                    }
                }
                if (owned == nullptr || ! owned->VloadXML (*component))
                {
                    logSchematic (slot.error);
                    return false;
                }
            }
        }
    }
    // A link whose module is not in the file (a damaged or hand-edited design)
    // would join whatever module takes that number later, a card module placed by
    // an import or one the user adds, and the schematic would no longer load: it is
    // dropped once every module, the system ones too, is in.
    vdropLinksToMissingModules();
    // Once for the whole load: per element it walked every module for every module.
    vgiveCardModulesSystemReferences();
    return true;
}

void VSchematicContainer::vdropLinksToMissingModules()
{
    juce::Array<VConnectivityComponent*> modules;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* module = VfamilyCast<VConnectivityComponent> (VgetChild (i)))
            modules.add (module);
    // The system modules can have outgoing links too. The membership test keeps one from being
    // scanned twice should it already be in the list.
    for (const uint16_t id : { cpuModuleID, hardwareModuleID, systemModuleID, secondSystemModuleID })
        if (auto* module = VgetSystemModule (id))
            modules.addIfNotAlreadyThere (module);

    for (auto* module : modules)
    {
        juce::Array<VIO*> points;
        for (int o = 0; o < module->VgetOutputCount(); ++o)
            points.add (module->VgetOutputPoint (o));
        for (int i = 0; i < module->VgetInputCount(); ++i)
            points.add (module->VgetInputPoint (i));
        for (auto* point : points)
        {
            if (point == nullptr)
                continue;
            for (const bool inOut : { false, true })
            {
                // This is a local copy of the link list, so deleting a link from the point inside
                // the loop does not disturb the iteration.
                const auto links = inOut ? point->VgetInOutSourceLinks() : point->VgetOutputLinks();
                for (auto* link : links)
                {
                    // The system modules carry the numbers 1 to 4 beside the modules', so a
                    // link can only name a module: one to a number no module carries
                    // would join the first module that takes it.
                    const auto destination = link->VgetDestinationID();
                    // Destination 0 is left alone. The base lookup is named on purpose: the
                    // override would also find system modules, and a link to number 3 would pass
                    // because of a filled system slot although no child carries 3.
                    if (destination == 0 || VDocumentContainer::VgetChildByCompID (destination) != nullptr)
                        continue;
                    // Logged before the deletion, because the link must not be used once the point
                    // has deleted it.
                    VUtility::VlogMessageString (2, "VSchematicContainer::VloadXML: Dropped a link of " + module->VgetName()
                                                        + " to module " + juce::String ((int) destination)
                                                        + ", which the schematic does not hold");
                    if (inOut)
                        point->VdeleteInputAndOutputSourceLink (link);
                    else
                        point->VdeleteOutputLink (link);
                }
            }
        }
    }
}

bool VSchematicContainer::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VDocumentContainer::VloadXMLAttribute (element))
        return false;

    dspType = VXmlAttribute::VreadInt (element, "DSP_TYPE", 0);
    coreCount = (uint32_t) VXmlAttribute::VreadInt (element, "NUM_DSP_CORE", 1);
    samplingRateIndex = VXmlAttribute::VreadInt (element, "SAMPLING_RATE", 0);

    // The array starts with the current figures, so an absent or short MIPS list keeps the old
    // value for each core it does not name.
    double figures[maxCores] { mipsUsage[0], mipsUsage[1] };
    readSchematicUsageList (element, "MIPS", figures);
    mipsUsage = { figures[0], figures[1] };
    // The file groups by memory kind with one number per core, while the member groups by core. A
    // Memory1 of "20 30" therefore goes to memoryUsage[0][0] and memoryUsage[1][0].
    for (int k = 0; k < numMemoryKinds; ++k)
    {
        double memory[maxCores] { memoryUsage[0][(size_t) k], memoryUsage[1][(size_t) k] };
        // The joined name is a temporary that lives until the end of this full statement, so the
        // raw pointer taken from it is valid throughout the call.
        readSchematicUsageList (element, ("Memory" + juce::String (k + 1)).toRawUTF8(), memory);
        memoryUsage[0][(size_t) k] = memory[0];
        memoryUsage[1][(size_t) k] = memory[1];
    }
    // A negative value stands for an absent attribute. VsaveXMLAttribute writes the attribute only
    // from 0.0 upwards, so a file without it is saved without it again.
    phantomUsage = element.hasAttribute ("Phatom") ? element.getDoubleAttribute ("Phatom") : -1.0;
    audioIOBufferCount = VXmlAttribute::VreadInt (element, "AUDIO_IO_BUFFER", 0);
    logicIOBufferCount = VXmlAttribute::VreadInt (element, "LOGIC_IO_BUFFER", 0);
    return true;
}

bool VSchematicContainer::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VDocumentContainer::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    // The usage figures written below must match the present modules. The run uses the resource
    // figures the modules already hold, and its totals are thrown away: what counts here is that
    // it refreshes mipsUsage and memoryUsage.
    if (usageStale)
    {
        uint32_t totalMIPS = 0;
        MemoryBudgets totals {};
        vcalculateDesignResources (false, audioIOBufferCount, logicIOBufferCount, totalMIPS, totals);
    }

    // The chain stops at the first write that fails, and the later groups test ok before they go
    // on, so nothing is appended after an error.
    bool ok = VXmlAttribute::VwriteInt (stream, "DSP_TYPE", dspType)
           && VXmlAttribute::VwriteInt (stream, "NUM_DSP_CORE", coreCount)
           && VXmlAttribute::VwriteInt (stream, "SAMPLING_RATE", samplingRateIndex)
           && VXmlAttribute::Vwrite (stream, "MIPS", schematicUsageList (mipsUsage.data(), coreCount));
    for (int k = 0; ok && k < numMemoryKinds; ++k)
    {
        const double figures[maxCores] { memoryUsage[0][(size_t) k], memoryUsage[1][(size_t) k] };
        ok = VXmlAttribute::Vwrite (stream, "Memory" + juce::String (k + 1), schematicUsageList (figures, coreCount));
    }
    ok = ok && VXmlAttribute::VwriteInt (stream, "AUDIO_IO_BUFFER", audioIOBufferCount)
            && VXmlAttribute::VwriteInt (stream, "LOGIC_IO_BUFFER", logicIOBufferCount);
    if (ok && phantomUsage >= 0.0)
        ok = VXmlAttribute::Vwrite (stream, "Phatom", juce::String (phantomUsage));
    return ok && VXmlAttribute::Vwrite (stream, "MODEL", "Generic")
              && VXmlAttribute::Vwrite (stream, "FILE_HASH", juce::String::repeatedString (" ", 32));
}

// The start tag is left open until the attributes are in the stream. A failure returns false with
// the output cut off at that point, so the caller must discard what was written.
bool VSchematicContainer::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    if (! VUtility::VwriteToStream (stream, "\n<SCHEMATIC")
        || ! VsaveXMLAttribute (stream, contextA, contextB)
        || ! VUtility::VwriteToStream (stream, ">")
        || ! VwriteChildrenXML (stream, mode, contextA, contextB))
        return false;

    // These tags have to agree with the slot table in VloadXML. An empty slot writes no element,
    // and on loading an element that is not there leaves its slot untouched.
    const std::pair<const char*, VDSPCompilableComponent*> parts[] {
        { "CPU_COMP", cpuModule.get() }, { "HW_COMP", hardwareModule.get() },
        { "SYS_COMP", systemModule.get() }, { "SYS_COMP_CORE2", secondSystemModule.get() },
    };
    for (const auto& [tag, module] : parts)
    {
        if (module == nullptr)
            continue;
        if (! VUtility::VwriteToStream (stream, "\n<" + juce::String (tag) + ">")
            || ! module->VsaveXML (stream, mode, contextA, contextB)
            || ! VUtility::VwriteToStream (stream, "\n</" + juce::String (tag) + ">"))
            return false;
    }
    return VUtility::VwriteToStream (stream, "\n</SCHEMATIC>");
}

bool VSchematicContainer::VsetModifiedWithChildren (bool flag)
{
    VDocumentContainer::VsetModifiedWithChildren (flag);
    // The system modules live outside the child list, so the base call does not reach them through
    // it and they need a pass of their own.
    for (auto* module : vsystemModulesInOrder())
        module->VsetModifiedWithChildren (flag);
    return true;
}

void VSchematicContainer::VcurrentValueUpdatedHandler (uint32_t, bool) {}

// Recalculates the one module that changed and leaves the design totals to the next accounting
// run, so a series of changes does not walk all modules each time.
void VSchematicContainer::VmoduleResourceChangedHandler (VCompilableComponent* module)
{
    if (auto* dsp = VfamilyCast<VDSPCompilableComponent> (module))
        dsp->VcalculateModuleResource (mipsBudget, memoryBudgets.data(), samplingRateIndex);
    usageStale = true;
}

//==============================================================================
bool VSchematicContainer::VloadSchematicXML (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        logSchematic ("VSchematicContainer::VloadSchematicXML: Schematic file does not exists!");
        return false;
    }
    auto root = VUtility::VparseXmlFile (file);
    // A file that does not parse and one without a SCHEMATIC element both end as a null node and
    // share the message below.
    auto* node = root != nullptr ? root->getChildByName ("SCHEMATIC") : nullptr;
    if (node == nullptr)
    {
        logSchematic ("VSchematicContainer::VloadSchematicXML: Schematic Node not found, Invalid XML file!");
        return false;
    }
    return VloadXML (*node);
}

bool VSchematicContainer::VsaveSchematicXML (const juce::File& target)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
    {
        logSchematic ("VSchematicContainer::VsaveSchematicXML: Error creating temp file");
        return false;
    }
    // The writer returns false on any failed step, which lets the file helper report the save as
    // failed.
    const bool written = VUtility::VwriteFileThroughTemp (target, [this] (juce::OutputStream& stream)
                                                          { return VwriteSchematicXML (stream); });
    if (! written)
    {
        logSchematic ("VSchematicContainer::VsaveSchematicXML: Error copying temp file");
        return false;
    }
    // The modified marks are cleared only after the file has been written, so a failed save leaves
    // the design marked as changed.
    VsetModifiedWithChildren (false);
    return true;
}

bool VSchematicContainer::VwriteSchematicXML (juce::OutputStream& stream)
{
    if (! VUtility::VwriteXMLHeader (stream, xmlFileType))
    {
        logSchematic ("VSchematicContainer::VsaveSchematicXML: Error writing header");
        return false;
    }
    if (! VsaveXML (stream, 1, nullptr, nullptr))
    {
        logSchematic ("VSchematicContainer::VsaveSchematicXML: Error writing schematic XML");
        return false;
    }
    if (! VUtility::VwriteXMLFooter (stream))
    {
        logSchematic ("VSchematicContainer::VsaveSchematicXML: Error writing footer");
        return false;
    }
    return true;
}

//==============================================================================
void VSchematicContainer::VsetDSPTypeAndCoreCount (int32_t type, uint32_t cores)
{
    dspType = type;
    coreCount = cores;
    for (auto* module : vsystemModulesInOrder())
        module->VsetDSPType (type);
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* module = VfamilyCast<VCompilableComponent> (VgetChild (i)))
            module->VsetDSPType (type);
    usageStale = true;
}

void VSchematicContainer::VsetIOTypeRange (int ioType, int32_t inputCount, int32_t outputCount)
{
    // The type is used as an index into both count arrays below, so it is checked first.
    if (ioType < 0 || ioType >= numIOTypes)
        return;
    ioInputCounts[(size_t) ioType] = inputCount;
    ioOutputCounts[(size_t) ioType] = outputCount;
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* module = dynamic_cast<VDSPIOModuleComponent*> (VgetChild (i));
        if (module == nullptr || module->VgetIOModuleKind() != ioType)
            continue;
        const auto* definition = module->VgetDSPModuleDefinition();
        if (definition == nullptr)
            continue;
        // Directions cross over here: a source module brings the physical inputs into the design
        // through its own outputs. With 8 inputs and 4 outputs, a source gets 8 active outputs and
        // any other module of this type gets 4 active inputs.
        if (definition->VisSignalSource())
            module->VsetActivePhysicalOutputCount (inputCount);
        else
            module->VsetActivePhysicalInputCount (outputCount);
    }
}

void VSchematicContainer::VsetDSPResourceConfig (uint32_t mips, const MemoryBudgets& memory, int32_t audioIO,
                                                 int32_t networkIO, const juce::Array<int32_t>& rates)
{
    mipsBudget = mips;
    memoryBudgets = memory;
    maxAudioIO = audioIO;
    maxNetworkIO = networkIO;
    samplingRates = rates;
    // The member is compared with the entries of the list, not used as a position in it. With
    // rates 1 and 2, a current value of 0 becomes 1. An empty list leaves it unchanged.
    if (! rates.isEmpty() && ! rates.contains (samplingRateIndex))
        samplingRateIndex = rates.getFirst();

    // The flag must be set before the call, which otherwise returns without doing anything. All
    // limits above are in place by then, since the modules recalculate against them.
    usageStale = true;
    uint32_t totalMIPS = 0;
    MemoryBudgets totals {};
    vcalculateDesignResources (true, 0, 0, totalMIPS, totals);
}

//==============================================================================
// Resource accounting

double VSchematicContainer::voverheadFactor() const noexcept
{
    // The processors state their reserve in single precision.
    switch (dspType)
    {
        // The single precision value is slightly below 0.13, and this shows once a product is cut
        // to an integer: a budget of 100 MIPS gives a reserve of 12, not 13. Writing the constant
        // as a double would change such results.
        case 0:  return (double) 0.13f;
        case 1:  return (double) 0.15f;
        default: return 0.0;
    }
}

uint32_t VSchematicContainer::vioBufferMemory (int32_t audioBuffers, int32_t logicBuffers) const noexcept
{
    // A count of zero or less means that the number of audio buffers is not known, and the
    // configured audio and network maximum is assumed. The sum is made in 64 bits so that it
    // cannot overflow.
    const int64_t audio = audioBuffers > 0 ? audioBuffers : (int64_t) maxAudioIO + maxNetworkIO;
    const int64_t logic = logicBuffers > 0 ? logicBuffers : 0;
    return (uint32_t) (audio * ioBufferMemoryPerAudioBuffer + logic);
}

// The I/O buffers are taken out of the first memory kind alone. The result is signed and may fall
// to zero or below when the buffers need more than the budget, so callers have to allow for that.
int64_t VSchematicContainer::vcapacity (int memory, uint32_t ioMemory) const noexcept
{
    const int64_t budget = memoryBudgets[(size_t) memory];
    return memory == 0 ? budget - (int64_t) ioMemory : budget;
}

// Gives the percentage of the capacity used per core: an amount of 500 on 2 cores with a capacity
// of 1000 is 25. No capacity at all yields the fixed over-capacity figure, which avoids a division
// by zero. The core count must not be 0.
double VSchematicContainer::vusage (uint64_t amount, uint32_t cores, int memory, uint32_t ioMemory) const noexcept
{
    const auto capacity = vcapacity (memory, ioMemory);
    if (capacity <= 0)
        return overCapacityUsage;
    return (double) amount * 100.0 / (double) cores / (double) capacity;
}

// Null means that the module has no definition or that the DSP type is outside the table. The
// callers then apply no sharing and no limit, and the module counts with its plain figures.
const VDSPModuleDefinition::ResourceData* VSchematicContainer::vresourceData (VDSPCompilableComponent& module) const
{
    const auto* definition = module.VgetDSPModuleDefinition();
    if (definition == nullptr || dspType < 0 || dspType >= VDSPModuleDefinition::numProductLines)
        return nullptr;
    return &definition->VgetResourceData (dspType);
}

// Works out what a module adds to the current core, given the groups already paid for there. Two
// modules of one shared MIPS group at 50 each cost 50 and then 0. The group lists are only read
// here; vassignObjectPerCoreLimit extends them afterwards, so the first member of a group is not
// taken for a repeat of itself.
VSchematicContainer::Charge VSchematicContainer::vgetModuleCoreResources (VDSPCompilableComponent& module, bool recompute,
                                                                         const juce::Array<int32_t>& mipsGroups,
                                                                         const juce::Array<int32_t>& memoryGroups)
{
    if (recompute)
        module.VcalculateModuleResource (mipsBudget, memoryBudgets.data(), samplingRateIndex);

    Charge charge;
    VDSPCompilableComponent::MemoryFigures memory {};
    module.VgetModuleResources (charge.mips, memory);
    charge.memory = memory;

    if (const auto* data = vresourceData (module))
    {
        if (data->singleMips && data->singleMipsGroup != 0 && mipsGroups.contains (data->singleMipsGroup))
            charge.mips = 0;
        if (data->singleDataMemoryGroup != 0)
        {
            const bool charged = memoryGroups.contains (data->singleDataMemoryGroup);
            // For each kind that has a shared base, the base replaces the module's own figure: a
            // base of 200 is charged as 200 for the first member and 0 for the next. Kinds without
            // a base keep the module's figure.
            for (size_t k = 0; k < (size_t) numMemoryKinds; ++k)
                if (data->singleDataMemoryBase[k] != 0)
                    charge.memory[k] = charged ? 0u : (uint32_t) data->singleDataMemoryBase[k];
        }
    }
    return charge;
}

// Records a module on the current core. The map holds how many more of a type may follow: with a
// limit of 3, three modules bring it to 2, 1 and 0, and the fourth is the one that
// visObjectPerCoreLimitReached reports.
void VSchematicContainer::vassignObjectPerCoreLimit (VDSPCompilableComponent& module, juce::Array<int32_t>& mipsGroups,
                                                     juce::Array<int32_t>& memoryGroups, LimitMap& limits)
{
    const auto* data = vresourceData (module);
    if (data == nullptr)
        return;
    const auto* definition = module.VgetDSPModuleDefinition();
    if (definition->VisLimited() && data->perCoreLimit != 0)
    {
        const auto found = limits.find (module.VgetObjectTypeID());
        if (found == limits.end())
            limits[module.VgetObjectTypeID()] = data->perCoreLimit - 1;
        else if (found->second == 0)
        {
            // Both walks empty the map when the limit is reached, before they come here, so an
            // entry of zero is not expected. If one is met, counting starts afresh as on a new
            // core.
            logSchematic ("VSchematicContainer::vassignObjectPerCoreLimit: ***** Should not hit this case. Program error!");
            found->second = data->perCoreLimit - 1;
        }
        else
            --found->second;
    }
    if (data->singleMips && data->singleMipsGroup != 0)
        mipsGroups.addIfNotAlreadyThere (data->singleMipsGroup);
    if (data->singleDataMemoryBase[0] > 0 && data->singleDataMemoryGroup != 0)
        memoryGroups.addIfNotAlreadyThere (data->singleDataMemoryGroup);
}

bool VSchematicContainer::visObjectPerCoreLimitReached (VDSPCompilableComponent& module, const LimitMap& limits) const
{
    const auto* data = vresourceData (module);
    // The definition needs no null test of its own, because vresourceData returns data only when
    // there is one.
    if (data == nullptr || ! module.VgetDSPModuleDefinition()->VisLimited() || data->perCoreLimit == 0)
        return false;
    const auto found = limits.find (module.VgetObjectTypeID());
    // A type without an entry has not been placed on this core yet, so its limit cannot have been
    // reached.
    return found != limits.end() && found->second == 0;
}

// Tests the flag before the call so that the module list is not built for nothing. When the
// figures are current, both totals keep whatever the caller put in them.
void VSchematicContainer::vcalculateDesignResources (bool recompute, int32_t audioBuffers, int32_t logicBuffers,
                                                     uint32_t& totalMIPS, MemoryBudgets& totalMemory)
{
    if (usageStale)
        vcalculateResourcesOf (VgetDSPModules(), recompute, audioBuffers, logicBuffers, totalMIPS, totalMemory);
}

// Totals the given modules as one pool and spreads the sum evenly over the cores. The entries are
// used without a null test, so the list must not hold null.
void VSchematicContainer::vcalculateResourcesOf (const juce::Array<VDSPCompilableComponent*>& modules, bool recompute,
                                                 int32_t audioBuffers, int32_t logicBuffers, uint32_t& totalMIPS,
                                                 MemoryBudgets& totalMemory)
{
    if (! usageStale)
        return;

    // The reserve of all cores goes in first. With a budget of 1000, 2 cores and DSP type 0, the
    // start value is 259, since 259.99999 is cut down.
    uint64_t mips = (uint64_t) ((double) mipsBudget * (double) coreCount * voverheadFactor());
    std::array<uint64_t, numMemoryKinds> memory {};
    juce::Array<int32_t> mipsGroups, memoryGroups;
    LimitMap limits;

    const VCompileFetchAhead ahead (modules, VCompileFetchAhead::Reach::module);
    for (int i = 0; i < modules.size(); ++i)
    {
        ahead.VbeforeModule (i);
        auto* module = modules.getUnchecked (i);
        // A type at its limit needs another core, where shared amounts are due again. Emptying the
        // lists before the charge is worked out makes this module pay its group's share once more,
        // although no core is assigned in this pass.
        if (visObjectPerCoreLimitReached (*module, limits))
        {
            mipsGroups.clear();
            memoryGroups.clear();
            limits.clear();
        }
        const auto charge = vgetModuleCoreResources (*module, recompute, mipsGroups, memoryGroups);
        mips += charge.mips;
        for (size_t k = 0; k < (size_t) numMemoryKinds; ++k)
            memory[k] += charge.memory[k];
        vassignObjectPerCoreLimit (*module, mipsGroups, memoryGroups, limits);
        // Core 0 is provisional. The real core comes from vassignCores, which runs this pass first
        // and then overwrites the number for the modules in its order.
        module->VsetCoreNumber (0);
    }

    const auto ioMemory = vioBufferMemory (audioBuffers, logicBuffers);
    if (coreCount != 0)
    {
        // Each core receives the same average. For a total of 1200 MIPS on 2 cores with a budget
        // of 1000 each that is 60 percent, and vassignCores takes its balance target from this
        // figure. A budget of zero leaves the old figure standing.
        for (uint32_t c = 0; c < juce::jmin (coreCount, (uint32_t) maxCores); ++c)
        {
            if (mipsBudget != 0)
                mipsUsage[c] = (double) mips * 100.0 / (double) coreCount / (double) mipsBudget;
            for (int k = 0; k < numMemoryKinds; ++k)
                if (memoryBudgets[(size_t) k] != 0)
                    memoryUsage[c][(size_t) k] = vusage (memory[(size_t) k], coreCount, k, ioMemory);
        }
    }

    usageStale = false;
    totalMIPS = (uint32_t) mips;
    for (size_t k = 0; k < (size_t) numMemoryKinds; ++k)
        totalMemory[k] = (uint32_t) memory[k];
}

// Stores the final figures of one core, so the amounts are divided by one core and not by the core
// count. Core numbers beyond the arrays are ignored, which lets the walk go on when the design has
// more cores than figures are kept for.
void VSchematicContainer::vcloseCore (int core, uint64_t coreMIPS, const MemoryBudgets& coreMemory, uint32_t ioMemory)
{
    if (core < 0 || core >= maxCores)
        return;
    if (mipsBudget != 0)
        mipsUsage[(size_t) core] = (double) coreMIPS * 100.0 / (double) mipsBudget;
    for (int k = 0; k < numMemoryKinds; ++k)
        if (memoryBudgets[(size_t) k] != 0)
            memoryUsage[(size_t) core][(size_t) k] = vusage (coreMemory[(size_t) k], 1, k, ioMemory);
}

void VSchematicContainer::vassignModulesToCores (int32_t audioBuffers, int32_t logicBuffers,
                                                 const juce::Array<VDSPCompilableComponent*>& order, bool& abort,
                                                 juce::String& errorText)
{
    vassignCores (audioBuffers, logicBuffers, order, nullptr, nullptr, abort, errorText);
}

// Needs the stale flag set: with current figures it returns at once and leaves abort, errorText
// and the notes as passed in. The optional module list replaces the children in the totals, while
// order decides the sequence of placement.
void VSchematicContainer::vassignCores (int32_t audioBuffers, int32_t logicBuffers,
                                        const juce::Array<VDSPCompilableComponent*>& order,
                                        const juce::Array<VDSPCompilableComponent*>* modules, CoreWalkNotes* notes,
                                        bool& abort, juce::String& errorText)
{
    if (! usageStale)
        return;

    uint32_t totalMIPS = 0;
    MemoryBudgets totals {};
    if (modules != nullptr)
        vcalculateResourcesOf (*modules, true, audioBuffers, logicBuffers, totalMIPS, totals);
    else
        vcalculateDesignResources (true, audioBuffers, logicBuffers, totalMIPS, totals);
    std::array<int64_t, numMemoryKinds> remaining {};
    // Starts as the memory of the whole design and shrinks as modules are placed, so at each step
    // it tells what is still to come, the current module included.
    for (size_t k = 0; k < (size_t) numMemoryKinds; ++k)
        remaining[k] = totals[k];

    const auto ioMemory = vioBufferMemory (audioBuffers, logicBuffers);
    const auto overheadMIPS = (uint64_t) ((double) mipsBudget * voverheadFactor());
    // Turns the average percentage back into MIPS per core: 60 percent of 1000 gives 600. It has
    // to be read before the loop below overwrites mipsUsage with the bare reserve.
    const auto balanceTarget = (uint64_t) (mipsUsage[0] * (double) mipsBudget / 100.0);
    const int cores = (int) juce::jmin (coreCount, (uint32_t) maxCores);
    const int lastCore = (int) coreCount - 1;

    // A core the walk never reaches shows its reserve alone.
    std::array<bool, maxCores> closed {};
    for (int c = 0; c < cores; ++c)
    {
        memoryUsage[(size_t) c].fill (0.0);
        mipsUsage[(size_t) c] = mipsBudget != 0 ? (double) overheadMIPS * 100.0 / (double) mipsBudget : 0.0;
    }

    abort = false;
    errorText.clear();

    int core = 0;
    uint32_t nextID = 0;
    uint64_t coreMIPS = overheadMIPS;
    MemoryBudgets coreMemory {};
    juce::Array<int32_t> mipsGroups, memoryGroups;
    LimitMap limits;

    const VCompileFetchAhead ahead (order, VCompileFetchAhead::Reach::module);
    for (int i = 0; i < order.size(); ++i)
    {
        ahead.VbeforeModule (i);
        auto* module = order.getUnchecked (i);
        if (module == nullptr)
            continue;

        bool switchCore = false;
        Charge charge;
        if (visObjectPerCoreLimitReached (*module, limits))
        {
            // The lists are emptied before the charge is taken, because the module is treated as
            // the first one on a new core and owes its shared amounts in full.
            switchCore = true;
            mipsGroups.clear();
            memoryGroups.clear();
            limits.clear();
            // No core is left to move to. The error is noted but the walk goes on, so the
            // remaining modules still get a core and a number.
            if (core == lastCore)
            {
                abort = true;
                errorText = VUtility::VgetMessageText (tooManyModulesMessage) + module->VgetDefinitionName()
                          + VUtility::VgetMessageText (reduceModulesMessage);
            }
            charge = vgetModuleCoreResources (*module, false, mipsGroups, memoryGroups);
        }
        else
        {
            charge = vgetModuleCoreResources (*module, false, mipsGroups, memoryGroups);
            if (charge.mips != 0 && coreMIPS > balanceTarget)
            {
                // The core has passed its fair share, but moving on is allowed only if the memory
                // still to be placed, with the slack, fits on the later cores. With 2 cores of
                // capacity 1000, 900 remaining counts as 990 and the walk switches; 950 counts as
                // 1045 and it stays.
                switchCore = true;
                for (int k = 0; k < numMemoryKinds && switchCore; ++k)
                    if ((double) remaining[(size_t) k] * memoryMargin
                        > (double) vcapacity (k, ioMemory) * (double) ((int) coreCount - core - 1))
                        switchCore = false;
            }
            else if (balanceTarget < mipsBudget && coreMIPS + charge.mips > mipsBudget)
            {
                // The module would overrun the core's MIPS budget: 950 used and 80 more exceed
                // 1000. This test applies only while the average load is below a full core.
                switchCore = true;
            }
            // Memory forces a switch even where MIPS would not. Reaching the capacity exactly
            // already counts as full: 600 used and 400 more at a capacity of 1000 starts a new
            // core. Kinds without a budget are not tested.
            if (! switchCore)
                for (int k = 0; k < numMemoryKinds; ++k)
                    if (memoryBudgets[(size_t) k] != 0
                        && (int64_t) charge.memory[(size_t) k] + (int64_t) coreMemory[(size_t) k] >= vcapacity (k, ioMemory))
                        switchCore = true;
        }

        const bool sink = module->VisSinkModule();
        // A sink leaves the current core even if it would fit. A module that is both source and
        // sink stays where the walk is, and the last core takes everything that is left.
        if ((sink || switchCore) && ! module->VisSourceAndSinkModule() && core < lastCore)
        {
            // The old core is closed before the counters are reset, since they still hold its
            // totals. The new core then starts with its own reserve plus the charge of the module
            // that caused the switch.
            vcloseCore (core, coreMIPS, coreMemory, ioMemory);
            closed[(size_t) juce::jlimit (0, maxCores - 1, core)] = true;
            ++core;
            nextID = (uint32_t) core * moduleIDsPerCore;
            coreMIPS = charge.mips + overheadMIPS;
            for (size_t k = 0; k < (size_t) numMemoryKinds; ++k)
            {
                coreMemory[k] = charge.memory[k];
                remaining[k] -= charge.memory[k];
            }
            mipsGroups.clear();
            memoryGroups.clear();
            limits.clear();
            // A sink belongs on the last core, so the cores in between are closed with the reserve
            // alone, as no module was placed on them.
            while (sink && core < lastCore)
            {
                vcloseCore (core, overheadMIPS, {}, ioMemory);
                closed[(size_t) juce::jlimit (0, maxCores - 1, core)] = true;
                ++core;
                nextID = (uint32_t) core * moduleIDsPerCore;
            }
        }
        else
        {
            coreMIPS += charge.mips;
            for (size_t k = 0; k < (size_t) numMemoryKinds; ++k)
            {
                coreMemory[k] += charge.memory[k];
                remaining[k] -= charge.memory[k];
            }
        }

        // Comes after any change of core and the clearing that goes with it, so that the module is
        // recorded against the core it has landed on.
        vassignObjectPerCoreLimit (*module, mipsGroups, memoryGroups, limits);
        module->VsetCoreNumber (core);
        module->VsetModuleID ((uint16_t) nextID);
        ++nextID;
        if (notes != nullptr)
        {
            // One entry is added per module placed. Null entries in the order are skipped and add
            // none, so positions match the order only when it holds no null.
            notes->cores.push_back (module->VgetCoreNumber());
            notes->invalidLayout = notes->invalidLayout || module->VhasInvalidResourceLayout();
        }
    }

    // The loop closes a core only when it leaves it, so the one it ended on still has to be stored
    // here.
    if (core < cores && ! closed[(size_t) core])
        vcloseCore (core, coreMIPS, coreMemory, ioMemory);
    usageStale = false;
}
