/*
 * Takes drops onto a control schematic: palette modules, system components and a single control
 * view dragged from a display. isInterestedInDragSource screens a drag by its kind; itemDropped
 * then creates the object from a definition or through makeModuleOfDraggedControl and hands it to
 * vplaceDroppedObject with a name and the function that adds it. That function leads to
 * VdropOrPasteComponentToContainer, which rebuilds a module's IO points before the container
 * receives it.
 */
#include "ui/editors/VControlSchematicEditor.h"

#include "control/logic/VCTLIOModuleComponent.h"
#include "control/logic/VCTLModuleComponent.h"
#include "control/logic/VControlSchematicContainer.h"
#include "control/panel/VControlBaseComponent.h"
#include "core/VLog.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VPlainDefinitions.h"
#include "texts/VTextTables.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/widgets/VDragAndDropData.h"

// The context must have been a VControlSchematicContainer pointer when it became void*. The cast
// cannot check this, and the conversion to VBaseContainer for the constructor relies on it.
VBaseObject* VcreateControlSchematicEditorObject (void* context)
{
    return new VControlSchematicEditor (static_cast<VControlSchematicContainer*> (context));
}

VControlSchematicEditor::VControlSchematicEditor (VBaseContainer* shownContainer)
    : VDocumentEditor (shownContainer)
{
    zoomable = true;
}

VControlSchematicEditor::~VControlSchematicEditor() = default;

bool VControlSchematicEditor::VdropOrPasteComponentToContainer (VComponent* object)
{
    // A null object fails this cast and is caught by the test below. The rebuild has to come
    // before VaddChild, so that the container receives the module with its points in place.
    if (auto* module = dynamic_cast<VCTLModuleComponent*> (object))
        module->VreConstructIOPointsFromDefinition();

    if (object == nullptr || container == nullptr)
    {
        VUtility::VlogMessage (1, "VControlSchematicEditor::VdropOrPasteComponentToContainer: Null object or container");
        return false;
    }
    if (auto* sizable = dynamic_cast<VSizableComponent*> (object))
        vkeepInsideContainer (*sizable);
    container->VaddChild (object);
    return true;
}

//==============================================================================
bool VControlSchematicEditor::isInterestedInDragSource (const SourceDetails& details)
{
    if (! vcanChangeModel())
        return false;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    if (data == nullptr)
        return false;
    switch (data->VgetKind())
    {
        case VDragAndDropData::systemComponentKind:
        case VDragAndDropData::controlLogicModuleKind:
        case VDragAndDropData::linkSourceKind:
            return true;
        case VDragAndDropData::viewListKind:
            // Only the list the control views drag carries views.
            return data->VgetID() == reinterpret_cast<intptr_t> (&VGUIDragableComponent::VgetComponentDragList())
                && VGUIDragableComponent::VgetComponentDragList().size() == 1;
        default:
            return false;
    }
}

// Tests the list again at the drop, since what held while the drag hovered may have changed.
// Anything but one control view whose model is a VControlBaseComponent gives null.
std::unique_ptr<VBaseObject> VControlSchematicEditor::makeModuleOfDraggedControl (intptr_t dragListID)
{
    // Must stay a reference: the drag ID is the address of the shared list, and a copy would have
    // another address and fail the comparison.
    const auto& dragged = VGUIDragableComponent::VgetComponentDragList();
    if (dragListID != reinterpret_cast<intptr_t> (&dragged) || dragged.size() != 1)
        return nullptr;
    auto* view = dynamic_cast<VGUIControlComponent*> (dragged.getFirst());
    auto* control = view != nullptr ? dynamic_cast<VControlBaseComponent*> (view->VgetModelObject()) : nullptr;
    if (control == nullptr)
        return nullptr;
    // Null for a control that is not bound to exactly one parameter.
    return VCTLIOModuleComponent::VcreateFromControl (control, dynamic_cast<VComponent*> (container));
}

void VControlSchematicEditor::itemDropped (const SourceDetails& details)
{
    if (! vcanChangeModel())
        return;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    if (data == nullptr)
        return;

    // Stays null when nothing fits, for instance when the definition's class does not match the
    // drag kind, and is passed to vplaceDroppedObject even then.
    std::unique_ptr<VBaseObject> created;
    juce::String name;
    const int kind = data->VgetKind();
    if (kind == VDragAndDropData::viewListKind)
    {
        created = makeModuleOfDraggedControl (data->VgetID());
        // Stored in the project as every palette name is: in English.
        name = VUtility::VgetEnglishCaptionText (deviceElementCaption);
    }
    else if (auto* definition = reinterpret_cast<VObjectDefinition*> (data->VgetID()))
    {
        // The palette's drags carry their definition.
        if ((kind == VDragAndDropData::controlLogicModuleKind && dynamic_cast<VDSPModuleDefinition*> (definition) != nullptr)
            || (kind == VDragAndDropData::systemComponentKind && dynamic_cast<VSystemComponentDefinition*> (definition) != nullptr))
        {
            // The condition above compares the kind before its dynamic_cast, so the ID of another
            // kind, such as linkSourceKind, is not followed as a definition pointer.
            created.reset (VBaseObject::VcreateObject (definition->VgetDefinitionID(), dynamic_cast<VComponent*> (container), nullptr));
            name = definition->VgetName();
        }
    }

    // This class's own placement, whatever a subclass makes of pastes.
    vplaceDroppedObject (std::move (created), name, details.localPosition,
                         [this] (VComponent* object) { return VControlSchematicEditor::VdropOrPasteComponentToContainer (object); });
}
