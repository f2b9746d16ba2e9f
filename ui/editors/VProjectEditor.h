#pragma once

#include "ui/editors/VDocumentEditor.h"

class VPhysicalDeviceFace;
class VProjectContainer;
class VBaseDevice;

/**
    The editor of the project's system view (object type 220000): the devices and
    the cables between them. It listens to the project's change messages, so that
    every change of the project reaches the panel that shows it, and it is the
    panel's way to the project's going-online operations: each of them forwards to
    the project container and nothing more.

    New devices and system components arrive as palette drops (kinds 1 and 2 of
    `VDragAndDropData`); a link drag (kind 8) is accepted so that the user may draw
    across the editor, and its drop makes nothing here. A dropped object snaps to
    the 10-pixel grid and is kept inside the project area; a first-line device then
    opens the option configuration dialog when its definition is IO-card
    configurable (dialog 2), else the design template dialog when templates exist
    for its model (dialog 3). The editor is a dialog result listener only from the
    launch of its dialog until the next result.

    Without a project (an editor made for another container, or none) the
    operations that report an error put message 14, a line break and the earlier
    error text into the caller's text and report status 2; the others answer false.
    Does not own the project, which outlives the editor. Message thread only.
*/
class VProjectEditor : public VDocumentEditor
{
public:
    explicit VProjectEditor (VBaseContainer* container);
    ~VProjectEditor() override;

    /** The project shown, or null. */
    VProjectContainer* VgetProjectContainer() const noexcept    { return project; }

    //==============================================================================
    // Drops and dialogs

    /** Editable and super-user: device definitions (1), system component
        definitions (2) and link drags (8). */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    /** Creates the dropped definition's object, places it and opens the dialog a
        new first-line device needs. */
    void itemDropped (const SourceDetails& details) override;
    /** Completes a new device or system component (IO points, default children),
        moves it inside the project area and adds it; false (logged) without object
        or container. */
    bool VdropOrPasteComponentToContainer (VComponent* object) override;
    /** Leaves the result listeners; the option and template dialogs refresh the
        property panel, the document data dialog repaints. */
    void VmodalDialogResultCallback (int dialogID, int result) override;

    static constexpr int optionConfigDialogID = 2;
    static constexpr int designTemplateDialogID = 3;
    static constexpr int optionConfigCaption = 674;
    static constexpr int designTemplateCaption = 854;

    //==============================================================================
    // Going online

    /** Compiles every device and matches the project's devices with those found on
        the network; the lists are those the go-online dialog and the download use,
        index for index. True when both steps succeeded; status 2 on failure. */
    bool VcompileProjectForOnline (juce::Array<VBaseDevice*>& devices, juce::StringArray& names,
                                   juce::Array<bool>& mappedFlags, juce::StringArray& onlineNames,
                                   juce::Array<bool>& onlineFlags, juce::Array<bool>& selectedFlags,
                                   juce::Array<int>& stateCodes, juce::Array<bool>& loadFlags,
                                   juce::Array<bool>& backupFlags, juce::String& backupMessage, bool& backupAllowed,
                                   juce::String& errorText, int& status);
    /** Hands the chosen devices their design; `monitoredDevices` gets the devices that
        now load. */
    bool VdownloadProjectToDevices (juce::Array<VPhysicalDeviceFace*>& monitoredDevices,
                                    const juce::Array<VBaseDevice*>& devices, const juce::Array<bool>& onlineFlags,
                                    const juce::Array<bool>& selectedFlags, const juce::Array<int>& stateCodes,
                                    const juce::Array<bool>& loadFlags, bool backupChoice, juce::String& errorText);
    /** With `run`: reads the run-time values of every online device back into the
        project. True with a project when that succeeded (or was not asked for). */
    bool VprepareOnlineDevices (bool run, int& status, juce::String& errorText);
    /** Unmutes the Dante outputs of every online device; false at the first refusal. */
    bool VunmuteDanteTransmitChannels (int& status, juce::String& errorText);
    /** Stops the generic-protocol service and the Lua driver processors; status 0. */
    bool VstopThirdPartyProcessing (int& status, juce::String& errorText);
    /** Recalls a preset on the online devices, or in the design. */
    bool VrecallPresetOnDevices (bool online, int presetIndex);
    /** Whether the project has unsaved changes. */
    bool VisProjectModified() const;
    /** Raises the project's minimum drawing size to (width, height) and fits it to
        its children. */
    void VfitContainerToChildren (int width, int height);

private:
    /** Opens the dialog a newly dropped first-line device asks for, if any. */
    void openNewDeviceDialog (VBaseDevice& device, bool cardConfigurable);
    void reportNoProject (int& status, juce::String& errorText) const;

    VProjectContainer* project = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProjectEditor)
};

/** The creator of the object factory: `context` is the project container (or null). */
VBaseObject* VcreateProjectEditorObject (void* context);
