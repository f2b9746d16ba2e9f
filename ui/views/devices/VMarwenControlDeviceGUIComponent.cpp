/*
 * Builds the context menu of a control device's block and carries out the entry picked from it.
 * Both steps share projectDSPDevices: the menu code fills that list and numbers its link entries
 * by position, and the action code turns a number back into a list index. The menu therefore has
 * to be built before a link entry can be carried out. Mapping and the common entries are left to
 * inherited helpers.
 */
#include "ui/views/devices/VMarwenControlDeviceGUIComponent.h"

#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VBaseContainer.h"
#include "model/definitions/VObjectDefinition.h"
#include "model/devices/frame/VDeviceProject.h"
#include "model/devices/marwen/VMarwenControlDevice.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

// The context must have been a VComponent pointer when it became void*, because static_cast only
// undoes that exact conversion.
VBaseObject* VcreateMarwenControlDeviceGUIComponentObject (void* context)
{
    return new VMarwenControlDeviceGUIComponent (static_cast<VComponent*> (context));
}

namespace
{
enum ControlBlockTexts
{
    controlMapCaption = 246,
    controlPhysicalDevicesCaption = 827,
    controlLinkCaption = 828,
    controlSaveTitleMessage = 135,
    controlSaveFailedMessage = 136,
    controlSavedMessage = 137
};

/** The series model names of a first-line device, else none (the physical model). */
juce::StringArray controlSeriesModels (VComponent* model)
{
    if (auto* device = dynamic_cast<VBaseDevice*> (model))
        return device->VgetSeriesModels();
    return {};
}
} // namespace

// Display mode 1 gets just the common entries. Mapping and linking also need a device with a
// configuration map, while the export entry depends on the superUser setting and not on the model,
// which vexportPanel checks when it runs.
bool VMarwenControlDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    if (VgetDisplayMode() != 1)
    {
        auto* device = vgetDevice();
        if (device != nullptr && device->VhasConfigMap())
            vaddMappingAndLinking (menu, *device);

        if (VSystemSettings::get().superUser)
        {
            menu.addItem (exportPanelItem, "Export Universal Control Panel");
            menu.addSeparator();
        }
    }
    vaddCommonMenuItems (menu);
    return true;
}

void VMarwenControlDeviceGUIComponent::vaddMappingAndLinking (juce::PopupMenu& menu, VBaseDevice& device)
{
    MappingRule rule;
    rule.modelNames = controlSeriesModels (VgetModelObject());
    rule.showModelName = true;
    rule.tickNeedsBinding = false;
    auto mapping = vbuildMappingSubMenu (device, rule);

    // The list outlives this call so that vtoggleLink can look up the picked entry. It must start
    // empty, or devices from an earlier menu would shift the numbering.
    projectDSPDevices.clearQuick();
    // Looks at the direct children of the project container; a null container leaves the list
    // empty.
    if (auto* project = dynamic_cast<VBaseContainer*> (VgetModelObject()->VgetProjectContainer<VDeviceProject>()))
        for (int i = 0; i < project->VgetChildCount(); ++i)
            if (auto* host = dynamic_cast<VBaseDevice*> (project->VgetChild (i)); host != nullptr && host->VhostsControlDevice())
                projectDSPDevices.add (host);

    juce::PopupMenu linking;
    for (int n = 0; n < projectDSPDevices.size(); ++n)
    {
        auto* dsp = projectDSPDevices[n];
        auto* component = dynamic_cast<VNamedComponent*> (dsp);
        auto* definition = component != nullptr ? component->VgetDefinition() : nullptr;
        const auto text = (component != nullptr ? component->VgetName() : juce::String()) + " ("
                        + (definition != nullptr ? definition->VgetDescription() : juce::String()) + ")";
        // The tick shows an existing link, and picking a ticked entry removes it. The third
        // device, n = 2, gets entry 2000003.
        linking.addItem (firstLinkItem + n, text, true, dsp->VisControlDeviceLinked (&device));
    }

    const bool haveCandidates = ! candidateIDs.isEmpty();
    const bool haveDSPDevices = ! projectDSPDevices.isEmpty();
    if (haveCandidates && haveDSPDevices)
    {
        juce::PopupMenu both;
        both.addSubMenu (VUtility::VgetCaptionText (controlPhysicalDevicesCaption), mapping, true);
        both.addSubMenu (VUtility::VgetCaptionText (controlLinkCaption), linking, true);
        menu.addSubMenu (VUtility::VgetCaptionText (controlMapCaption), both, true);
    }
    else if (haveDSPDevices)
    {
        menu.addSubMenu (VUtility::VgetCaptionText (controlLinkCaption), linking, true);
    }
    else
    {
        // Candidates only, or neither (the sub-menu then holds "No Device Available.").
        menu.addSubMenu (VUtility::VgetCaptionText (controlMapCaption), mapping, true);
    }
    menu.addSeparator();
}

void VMarwenControlDeviceGUIComponent::VperformPopupAction (int actionID)
{
    // Mapping entries end at 1999999 and link entries begin at 2000001. The mapping range is
    // tested first, so raising its upper end would take entries away from the links.
    if (actionID >= firstMappingItem && actionID <= lastMappingItem)
        vperformMappingAction (actionID, unableToMapText, false);
    else if (actionID > 2000000)
        vtoggleLink (actionID);
    else if (actionID == exportPanelItem)
        vexportPanel();
    else if (actionID == noDeviceItem)
        VUtility::VlogMessageString (4, juce::String (idPressedText) + juce::String (noDeviceItem));
    else if (! vperformCommonAction (actionID))
        VDeviceGUIComponent::VperformPopupAction (actionID);
}

void VMarwenControlDeviceGUIComponent::vtoggleLink (int actionID)
{
    // Entry 2000003 gives n = 2, the third device. The range check guards the element access, and
    // a number without a device in the current list is logged and changes nothing.
    const int n = actionID - firstLinkItem;
    auto* dsp = n >= 0 && n < projectDSPDevices.size() ? projectDSPDevices[n] : nullptr;
    if (dsp == nullptr)
    {
        VUtility::VlogMessage (4, unableToMapText);
        return;
    }

    // Linking also requires that the model's ID is absent from the DSP device's ID list. When the
    // ID is listed but the device does not count as linked, neither branch runs, so the ID is not
    // entered twice.
    auto* control = vgetControlDevice();
    if (control != nullptr && dsp->VisControlDeviceLinked (control))
    {
        dsp->VremoveControlDevice (VgetModelObject());
    }
    else if (control != nullptr && ! dsp->VgetLinkedControlDeviceIDs().contains (VgetModelObject()->VgetObjectID()))
    {
        // Adds to both lists, sends the change message and marks the DSP device modified.
        dsp->VaddControlDevice (VgetModelObject());
    }
    repaint();
}

VBaseDevice* VMarwenControlDeviceGUIComponent::vgetControlDevice() const
{
    auto* device = vgetDevice();
    return device != nullptr && device->VisControlPanelDevice() ? device : nullptr;
}

void VMarwenControlDeviceGUIComponent::vexportPanel()
{
    auto* control = vgetControlDevice();
    if (control == nullptr)
        return;
    auto& settings = VSystemSettings::get();
    juce::File chosen;
    if (! VPromptService::get().VchooseFile (VUtility::VgetMessageText (controlSaveTitleMessage), settings.lastUsedFolder,
                                             "*.xml", true, chosen))
        return;
    // Stored before the export runs, so the folder is remembered even when writing fails. A
    // cancelled chooser has already returned and leaves the setting as it was.
    settings.lastUsedFolder = chosen.getParentDirectory();
    if (control->VexportUniversalControlDesign (chosen))
        VshowInformationMessageBox (VUtility::VgetMessageText (controlSavedMessage));
    else
        VshowWarningOkCancelBox (VUtility::VgetMessageText (controlSaveFailedMessage));
}
