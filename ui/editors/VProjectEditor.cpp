/*
 * Turns palette drops on the system view into devices and system components, and passes the
 * going-online operations on to the project. A drop runs from itemDropped through
 * vplaceDroppedObject to VdropOrPasteComponentToContainer, which completes the object and adds it;
 * a new device's dialog follows in a later message, and its result returns to
 * VmodalDialogResultCallback. The project pointer is null when the container is of another type,
 * so each operation tests it before forwarding. Drops work on the base class's container instead.
 */
#include "ui/editors/VProjectEditor.h"

#include "core/VDSPDesignInfo.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "model/connectivity/VSizableComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/definitions/VPlainDefinitions.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/marwen/VMarwenDevice.h"
#include "model/system/VSystemComponent.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleDesignTemplateSelectionDialog.h"
#include "ui/dialogs/VDeviceCardConfigDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/widgets/VDragAndDropData.h"

namespace
{
constexpr int noProjectMessage = 14;
constexpr int failedStatus = 2;
} // namespace

VBaseObject* VcreateProjectEditorObject (void* context)
{
    return new VProjectEditor (static_cast<VProjectContainer*> (context));
}

VProjectEditor::VProjectEditor (VBaseContainer* shownContainer)
    : VDocumentEditor (shownContainer),
      project (dynamic_cast<VProjectContainer*> (shownContainer))
{
    if (project != nullptr)
        project->addChangeListener (this);
}

VProjectEditor::~VProjectEditor()
{
    if (project != nullptr)
        project->removeChangeListener (this);
}

//==============================================================================
bool VProjectEditor::isInterestedInDragSource (const SourceDetails& details)
{
    if (! vcanChangeModel())
        return false;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    if (data == nullptr)
        return false;
    const int kind = data->VgetKind();
    return kind == VDragAndDropData::deviceDefinitionKind || kind == VDragAndDropData::systemComponentKind
        || kind == VDragAndDropData::linkSourceKind;
}

void VProjectEditor::itemDropped (const SourceDetails& details)
{
    // The right to edit is tested again, so the drop does not rely on the answer given while the
    // drag was under way.
    if (! vcanChangeModel())
        return;
    auto* data = VDragAndDropData::VfromDescription (details.description);
    if (data == nullptr)
        return;

    // The palette's drags carry their definition; a link drag carries an IO point
    // view and makes nothing here.
    const int kind = data->VgetKind();
    VObjectDefinition* definition = nullptr;
    bool cardConfigurable = false;
    if (kind == VDragAndDropData::deviceDefinitionKind)
    {
        // The palette's device drags carry first-line definitions.
        auto* deviceDefinition = reinterpret_cast<VObjectDefinition*> (data->VgetID());
        // The ID must hold a pointer to the VObjectDefinition itself, because the reinterpreting
        // cast adjusts nothing. Definitions of other families leave `definition` null, and the
        // drop then creates nothing.
        if (deviceDefinition != nullptr && deviceDefinition->VgetDefinitionFamily() == VDeviceFamily::firstLine)
        {
            cardConfigurable = deviceDefinition->VhasUserChosenCards();
            definition = deviceDefinition;
        }
    }
    else if (kind == VDragAndDropData::systemComponentKind)
    {
        // A null ID or a definition of another type ends as null through the dynamic cast and is
        // dropped below.
        definition = dynamic_cast<VSystemComponentDefinition*> (reinterpret_cast<VObjectDefinition*> (data->VgetID()));
    }
    if (definition == nullptr)
        return;

    // Held by a unique pointer from the start, so the object is released on an early return until
    // its ownership is handed to vplaceDroppedObject.
    std::unique_ptr<VBaseObject> created (
        VBaseObject::VcreateObject (definition->VgetDefinitionID(), dynamic_cast<VComponent*> (container), nullptr));
    if (created == nullptr)
        return;

    // Taken before the move below empties `created`. It stays null for a system component, which
    // opens no dialog, and it may be used afterwards only when `added` is true.
    auto* newDevice = dynamic_cast<VMarwenDevice*> (created.get());
    bool added = false;
    // The callback reports its outcome twice: the return value tells vplaceDroppedObject whether
    // the container took the object, and `added` tells this method whether newDevice still points
    // to something.
    vplaceDroppedObject (std::move (created), definition->VgetName(), details.localPosition,
                         [this, &added] (VComponent* object)
                         {
                             added = VdropOrPasteComponentToContainer (object);
                             return added;
                         });
    // A refused device is gone by now.
    if (newDevice == nullptr || ! added)
        return;
    // The dialog opens once the drop has finished: a window shown while the drag still
    // holds the pointer leaves the pointer's button state behind, and the user's next
    // click, on the dialog or the drawing, is lost.
    juce::Component::SafePointer<VProjectEditor> self (this);
    // The delayed call carries the object ID instead of the device pointer, which could dangle by
    // then; the safe pointer does the same for the editor, turning null when it is deleted.
    const auto deviceID = newDevice->VgetObjectID();
    juce::MessageManager::callAsync ([self, deviceID, cardConfigurable]
    {
        auto* project = self != nullptr ? dynamic_cast<VBaseContainer*> (self->container) : nullptr;
        if (project == nullptr)
            return;
        // The device may have gone meanwhile (an undo, the project closed).
        for (int i = 0; i < project->VgetChildCount(); ++i)
            if (auto* child = project->VgetChild (i); child != nullptr && child->VgetObjectID() == deviceID)
                if (auto* device = dynamic_cast<VBaseDevice*> (child))
                    return self->openNewDeviceDialog (*device, cardConfigurable);
    });
}

void VProjectEditor::openNewDeviceDialog (VBaseDevice& device, bool cardConfigurable)
{
    // Card configuration takes precedence: a device that has it is never offered design templates
    // here, even when some exist for its model.
    if (cardConfigurable)
    {
        auto* dialog = VDeviceCardConfigDialog::VgetInstance();
        VaddModalDialogResultListener (this);
        // The dialog is a shared instance, so it is pointed at the new device before each launch;
        // otherwise it could still refer to an earlier one.
        dialog->VsetDevice (&device);
        VlaunchModalDialog (dialog, VUtility::VgetCaptionText (optionConfigCaption), true, false, optionConfigDialogID);
        return;
    }

    VSystemSettings::get().VinitializeDefaults();
    // Leaves before the editor registers as a result listener, so no registration is left waiting
    // for a dialog that never opens.
    if (! VDSPDesignInfo::VhasDesignForModel (device.VgetPhysicalModel()))
        return;
    auto* dialog = VConsoleDesignTemplateSelectionDialog::VgetInstance();
    if (dialog->VgetScreen() != nullptr)
        dialog->VrefreshTemplates (&device);
    // Registered before the launch so that the result cannot be missed; the callback takes the
    // registration back.
    VaddModalDialogResultListener (this);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (designTemplateCaption), true, false, designTemplateDialogID);
}

bool VProjectEditor::VdropOrPasteComponentToContainer (VComponent* object)
{
    // A new object gets what its definition gives it before it is placed.
    if (auto* device = dynamic_cast<VBaseDevice*> (object))
    {
        device->VprepareNewDevice();
    }
    else if (auto* systemComponent = dynamic_cast<VSystemComponent*> (object))
    {
        systemComponent->VreConstructIOPointsFromDefinition();
    }

    if (object == nullptr || container == nullptr)
    {
        VUtility::VlogMessage (1, "VProjectEditor::VdropOrPasteComponentToContainer: Null object or container");
        return false;
    }
    // The position is corrected before the object is added, so the container receives it already
    // inside its area. Objects that are not sizable keep their position.
    if (auto* sizable = dynamic_cast<VSizableComponent*> (object))
        vkeepInsideContainer (*sizable);
    // From here the container has the object, and the true result tells the caller so; after a
    // false result nothing was added.
    container->VaddChild (object);
    return true;
}

void VProjectEditor::VmodalDialogResultCallback (int dialogID, int)
{
    // Pairs with the registration in openNewDeviceDialog and comes first for any dialog ID, so
    // later results of other dialogs do not arrive here. The result code is ignored: a cancelled
    // dialog refreshes the panel just like a confirmed one.
    VremoveModalDialogResultListener (this);
    if (dialogID == optionConfigDialogID || dialogID == designTemplateDialogID)
        VupdatePropertyPanel (editable);
    else if (dialogID == documentDataDialogID)
        repaint();
}

void VProjectEditor::reportNoProject (int& status, juce::String& errorText) const
{
    // The earlier text is kept after the message: "A" becomes the message, a line break and "A",
    // while an empty text leaves the message ending in a line break.
    errorText = VUtility::VgetMessageText (noProjectMessage) + "\n" + errorText;
    status = failedStatus;
}

//==============================================================================
bool VProjectEditor::VcompileProjectForOnline (juce::Array<VBaseDevice*>& devices, juce::StringArray& names,
                                               juce::Array<bool>& mappedFlags, juce::StringArray& onlineNames,
                                               juce::Array<bool>& onlineFlags, juce::Array<bool>& selectedFlags,
                                               juce::Array<int>& stateCodes, juce::Array<bool>& loadFlags,
                                               juce::Array<bool>& backupFlags, juce::String& backupMessage,
                                               bool& backupAllowed, juce::String& errorText, int& status)
{
    if (project == nullptr)
    {
        reportNoProject (status, errorText);
        return false;
    }
    return project->VprepareGoOnline (devices, names, mappedFlags, onlineNames, onlineFlags, selectedFlags, stateCodes,
                                      loadFlags, backupFlags, backupMessage, backupAllowed, errorText, status);
}

bool VProjectEditor::VdownloadProjectToDevices (juce::Array<VPhysicalDeviceFace*>& monitoredDevices,
                                                const juce::Array<VBaseDevice*>& devices,
                                                const juce::Array<bool>& onlineFlags,
                                                const juce::Array<bool>& selectedFlags,
                                                const juce::Array<int>& stateCodes, const juce::Array<bool>& loadFlags,
                                                bool backupChoice, juce::String& errorText)
{
    if (project == nullptr)
    {
        // This operation has no status to return, so the value goes into a local and is discarded;
        // the caller sees only false and the error text.
        int status = 0;
        reportNoProject (status, errorText);
        return false;
    }
    return project->VdownloadProjectToDevices (monitoredDevices, devices, onlineFlags, selectedFlags, stateCodes,
                                               loadFlags, backupChoice, errorText);
}

bool VProjectEditor::VprepareOnlineDevices (bool run, int& status, juce::String& errorText)
{
    if (project == nullptr)
    {
        reportNoProject (status, errorText);
        return false;
    }
    return project->VprepareOnlineDevices (run, status, errorText);
}

bool VProjectEditor::VunmuteDanteTransmitChannels (int& status, juce::String& errorText)
{
    if (project == nullptr)
    {
        reportNoProject (status, errorText);
        return false;
    }
    return project->VunmuteOnlineDevices (status, errorText);
}

bool VProjectEditor::VstopThirdPartyProcessing (int& status, juce::String& errorText)
{
    if (project == nullptr)
    {
        reportNoProject (status, errorText);
        return false;
    }
    // The project's call takes no error text, so errorText changes only when there is no project.
    return project->VstopThirdPartyServices (status);
}

bool VProjectEditor::VrecallPresetOnDevices (bool online, int presetIndex)
{
    // False stands both for a missing project and for a recall that the project reports as failed;
    // the caller cannot tell them apart.
    return project != nullptr && project->VrecallPresetOnDevices (online, presetIndex);
}

bool VProjectEditor::VisProjectModified() const
{
    return project != nullptr && project->VisModified();
}

void VProjectEditor::VfitContainerToChildren (int width, int height)
{
    if (project != nullptr)
        project->VextendDrawingSize (width, height);
}
