/*
 * Guards what enters and leaves a DSP schematic, on top of the general document editor. Drops and
 * pastes meet in VdropOrPasteComponentToContainer, which sends DSP modules through acceptModule
 * before the container gets them and then lets the device's project follow. Deletion and property
 * changes are checked first and passed on to VDocumentEditor when nothing speaks against them. The
 * checks lean on the two names stored by VsetDeviceModelName, so that call has to come before the
 * first drop. The user learns of a refusal or a doubt from a message box.
 */
#include "ui/editors/VSchematicEditor.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "core/VLog.h"
#include "model/cards/VCardConnectivityComponent.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/definitions/VPlainDefinitions.h"
#include "model/devices/frame/VDSPBaseDevice.h"
#include "model/devices/frame/VDeviceProject.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/widgets/VDragAndDropData.h"

namespace
{
// Numbers of the message texts, used as sentence pieces around quoted names. The pieces are joined
// without added spaces, so a blank between them must be part of the text.
enum SchematicMessage
{
    moduleTypeMessage = 122,
    notSupportedByModelMessage = 123,
    stillPlacedMessage = 124,
    reachedMaximumMessage = 164,
    forThisDesignMessage = 165,
    notSupportedForRateMessage = 373,
    fixedArchitectureMessage = 381
};

/** The first product line's processors (a schematic's DSP type 1) carry option cards. */
constexpr int32_t cardBasedProductLine = 1;

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

juce::String schematicMessage (int number)
{
    return VUtility::VgetMessageText (number);
}
} // namespace

VBaseObject* VcreateSchematicEditorObject (void* context)
{
    // The cast is unchecked: the context must have been made from a VSchematicContainer pointer,
    // as a pointer to one of its bases could carry another address. Null gives an editor without a
    // container.
    return new VSchematicEditor (static_cast<VSchematicContainer*> (context));
}

VSchematicEditor::VSchematicEditor (VBaseContainer* shownContainer)
    : VDocumentEditor (shownContainer)
{
    zoomable = true;
}

VSchematicEditor::~VSchematicEditor() = default;

void VSchematicEditor::VsetDeviceModelName (const juce::String& definitionName, const juce::String& processor)
{
    // Stored before the test below, because isFixedArchitecture looks the definition up by this
    // name.
    deviceModelName = definitionName;
    processorName = processor;
    // A fixed-architecture design takes no modules: the palette offers none.
    if (dynamic_cast<VSchematicContainer*> (container) != nullptr && isFixedArchitecture())
    {
        // Set before the refresh, which hands the container's library type on to the palette; in
        // the other order the palette would go on offering the old library.
        container->VsetPaletteLibraryType (0);
        VupdatePropertyPanel (editable);
    }
}

juce::String VSchematicEditor::VgetSamplingRateText (int index)
{
    switch (index)
    {
        case 0:  return "48KHz";
        case 1:  return "96KHz";
        case 2:  return "192KHz";
        default: return {};
    }
}

bool VSchematicEditor::isFixedArchitecture() const
{
    // Looked up afresh at each call, so a new name counts at once. A name without a definition
    // makes the design an ordinary one that takes modules.
    auto* definition = VDefinitionLibraryManager::VgetInstance().VgetDefinition (deviceModelName);
    return definition != nullptr && definition->VkeepsFixedSchematic();
}

//==============================================================================
bool VSchematicEditor::acceptModule (VDSPModuleComponent& module, VSchematicContainer& schematic)
{
    // First of the checks, so that a module refused here is left as it came, its points included.
    if (isFixedArchitecture())
    {
        VshowInformationMessageBox (schematicMessage (fixedArchitectureMessage));
        return false;
    }

    module.VreConstructIOPointsFromDefinition();

    // A module without a DSP module definition has no limits to compare with and is accepted as it
    // is.
    auto* definition = dynamic_cast<VDSPModuleDefinition*> (module.VgetDefinition());
    if (definition == nullptr)
        return true;
    const auto name = quoted (definition->VgetName());

    // Unsupported processor or rate: a warning, and the module is placed all the same.
    if (! definition->VisProcessorSupported (processorName))
    {
        // An unsupported processor skips the rate test through the else, so a module brings up at
        // most one of these two warnings.
        VshowInformationMessageBox (schematicMessage (moduleTypeMessage) + name + schematicMessage (notSupportedByModelMessage)
                                    + quoted (deviceModelName) + schematicMessage (stillPlacedMessage));
        module.VsetValid (false);
    }
    else if (! definition->VisSamplingRateSupported (schematic.VgetSamplingRateIndex()))
    {
        VshowInformationMessageBox (schematicMessage (moduleTypeMessage) + name + schematicMessage (notSupportedForRateMessage)
                                    + VgetSamplingRateText (schematic.VgetSamplingRateIndex())
                                    + schematicMessage (stillPlacedMessage));
        module.VsetValid (false);
    }

    if (definition->VisLimited())
    {
        // Widened before multiplying, so that large limits do not overflow an int. Zero stands for
        // no limit of that sort: 4 per core on 2 cores gives 8, which a total of 6 lowers to 6 and
        // a total of 0 leaves at 8; with 0 per core the total of 6 counts alone.
        const auto perCore = (juce::int64) definition->VgetResourceData (schematic.VgetDSPType()).perCoreLimit
                           * (juce::int64) schematic.VgetCoreCount();
        const auto total = (juce::int64) definition->VgetTotalLimit();
        const auto limit = perCore == 0 ? total : total == 0 ? perCore : juce::jmin (perCore, total);

        // The incoming module is not a child yet, so the count covers those placed before it: with
        // a limit of 6 the sixth module finds 5 and passes, the seventh finds 6 and is refused.
        juce::int64 count = 0;
        for (int i = 0; i < schematic.VgetChildCount(); ++i)
            if (auto* child = schematic.VgetChild (i); child != nullptr && child->VgetObjectTypeID() == module.VgetObjectTypeID())
                ++count;
        if (count >= limit)
        {
            VshowInformationMessageBox (schematicMessage (moduleTypeMessage) + name + schematicMessage (reachedMaximumMessage)
                                        + juce::String (limit) + schematicMessage (forThisDesignMessage));
            return false;
        }
    }

    // The list is the incoming module's own; the lists of the modules already placed are not read.
    // An exclusion that is to hold in either order of placing therefore has to stand in both
    // definitions.
    const auto& exclusive = definition->VgetExclusiveModuleIDs();
    if (! exclusive.isEmpty())
        for (int i = 0; i < schematic.VgetChildCount(); ++i)
        {
            auto* other = dynamic_cast<VDSPModuleComponent*> (schematic.VgetChild (i));
            auto* otherDefinition = other != nullptr ? other->VgetDefinition() : nullptr;
            if (otherDefinition == nullptr || ! exclusive.contains (otherDefinition->VgetDefinitionID()))
                continue;
            // The text is the one users know, spelling included.
            VshowInformationMessageBox (schematicMessage (moduleTypeMessage) + name + " cannot co-exists with module type "
                                        + quoted (otherDefinition->VgetName()) + schematicMessage (forThisDesignMessage));
            return false;
        }

    return true;
}

bool VSchematicEditor::VdropOrPasteComponentToContainer (VComponent* object)
{
    if (object == nullptr || container == nullptr)
    {
        VUtility::VlogMessage (1, "VSchematicEditor::VdropOrPasteComponentToContainer: Null object or container");
        return false;
    }

    auto* schematic = dynamic_cast<VSchematicContainer*> (container);
    // The checks need both casts to succeed: other objects, and modules dropped in a container
    // that is no DSP schematic, go straight to the placement.
    if (auto* module = dynamic_cast<VDSPModuleComponent*> (object); module != nullptr && schematic != nullptr)
        if (! acceptModule (*module, *schematic))
            return false;

    if (auto* sizable = dynamic_cast<VSizableComponent*> (object))
        vkeepInsideContainer (*sizable);
    // Added after the move inside, so the container takes the object at its final place. The
    // presets come last, because the new module has to be in the schematic when the project looks
    // at the numbers in use.
    container->VaddChild (object);
    synchronizeProjectPresets();
    return true;
}

void VSchematicEditor::synchronizeProjectPresets()
{
    // A DSP device's schematic: its project adds presets for the numbers it uses.
    auto* schematic = dynamic_cast<VSchematicContainer*> (container);
    auto* device = schematic != nullptr ? schematic->VgetParent() : nullptr;
    if (dynamic_cast<VDSPBaseDevice*> (device) == nullptr)
        return;
    if (auto* deviceComponent = dynamic_cast<VComponent*> (device))
        if (auto* projectOfDevice = deviceComponent->VgetProjectContainer<VDeviceProject>())
            projectOfDevice->VsynchronizeProjectPresets();
}

void VSchematicEditor::VdeleteSelection()
{
    // With links alone selected the component list is empty and the deletion goes on to the base
    // class; so does a call without the right to change the model.
    if (vcanChangeModel() && isFixedArchitecture() && ! VgetSelectedComponentList().isEmpty())
    {
        // Nothing goes, the selected links neither.
        VshowInformationMessageBox (schematicMessage (fixedArchitectureMessage));
        return;
    }
    VDocumentEditor::VdeleteSelection();
}

bool VSchematicEditor::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    auto* schematic = dynamic_cast<VSchematicContainer*> (container);
    auto* cardDevice = schematic != nullptr ? dynamic_cast<VCardConnectivityComponent*> (schematic->VgetParent()) : nullptr;

    // The property counts from 1, the setting from 0.
    const int setting = (int) value - 1;
    // Only a rate the schematic takes may cost the device its cards.
    const bool newRate = schematic != nullptr && setting != schematic->VgetSamplingRateIndex()
                      && (schematic->VgetSamplingRates().isEmpty() || schematic->VgetSamplingRates().contains (setting));
    // A guard that refuses returns before the base class is asked, so the property keeps its
    // value. A rate value of 2, for example, is setting 1, which is 96KHz.
    if (propertyNumber == samplingRateProperty && cardDevice != nullptr && newRate
        && schematic->VgetDSPType() == cardBasedProductLine)
    {
        juce::String question;
        if (! cardDevice->VcheckCardMode (setting, question))
        {
            if (! VshowYesCancelQuestionBox (question))
                return false;
            cardDevice->VapplyCardMode (setting);
        }
    }
    else if (propertyNumber >= firstOptionCardProperty && propertyNumber <= lastOptionCardProperty && cardDevice != nullptr)
    {
        juce::String reason;
        // The card position counts from 0: property 114 is position 0 and property 137 is position
        // 23.
        if (! cardDevice->VcanInsertOptionCard (propertyNumber - firstOptionCardProperty, value.toString(), reason))
        {
            VshowWarningOkCancelBox (reason);
            return false;
        }
    }

    const bool taken = VDocumentEditor::VupdateObjectProperty (propertyNumber, value);
    if (taken && propertyNumber == samplingRateProperty && schematic != nullptr)
    {
        // The new rate stands by now. Modules that do not suit it are reported, and the answer to
        // the box changes nothing.
        juce::String unusable;
        if (! schematic->VvalidateModulesForModel (processorName, unusable))
            VshowWarningOkCancelBox (unusable);
    }
    return taken;
}

//==============================================================================
bool VSchematicEditor::isInterestedInDragSource (const SourceDetails& details)
{
    if (! vcanChangeModel())
        return false;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    if (data == nullptr)
        return false;
    const int kind = data->VgetKind();
    return kind == VDragAndDropData::systemComponentKind || kind == VDragAndDropData::dspModuleKind
        || kind == VDragAndDropData::linkSourceKind;
}

void VSchematicEditor::itemDropped (const SourceDetails& details)
{
    if (! vcanChangeModel())
        return;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    if (data == nullptr)
        return;

    // The palette's drags carry their definition.
    auto* definition = reinterpret_cast<VObjectDefinition*> (data->VgetID());
    const int kind = data->VgetKind();
    // The kind is tested before the cast, so the pointer is followed for the two palette drags
    // alone; the ID of a link drag is not read as a definition.
    const bool creatable = definition != nullptr
                        && ((kind == VDragAndDropData::dspModuleKind && dynamic_cast<VDSPModuleDefinition*> (definition) != nullptr)
                            || (kind == VDragAndDropData::systemComponentKind
                                && dynamic_cast<VSystemComponentDefinition*> (definition) != nullptr));
    std::unique_ptr<VBaseObject> created;
    if (creatable)
        created.reset (VBaseObject::VcreateObject (definition->VgetDefinitionID(), dynamic_cast<VComponent*> (container), nullptr));

    // A link drag arrives here with a null object and an empty name. The unique_ptr passes the new
    // object on, so nothing in this method may use it afterwards.
    vplaceDroppedObject (std::move (created), creatable ? definition->VgetName() : juce::String(),
                         details.localPosition, [this] (VComponent* object) { return VdropOrPasteComponentToContainer (object); });
}
