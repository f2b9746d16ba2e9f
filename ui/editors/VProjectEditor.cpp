#include "ui/editors/VProjectEditor.h"

#include "model/containers/VProjectPresetContainer.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"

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

VProjectPresetContainer* VProjectEditor::VgetProjectPresets() const
{
    return project != nullptr ? project->VgetPresetContainer() : nullptr;
}

void VProjectEditor::reportNoProject (int& status, juce::String& errorText) const
{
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
    return project->VstopThirdPartyServices (status);
}

bool VProjectEditor::VrecallPresetOnDevices (bool online, int presetIndex)
{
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
