// Closing the child panels of an editor panel in bulk: all of them before the
// editors they may name as their parent go, or those inside a page being deleted.
#include "app/panels/VEditorPanel.h"

#include "app/panels/VControlPanel.h"
#include "app/panels/VMultiPageControlPanel.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "control/panel/VExpandableControlPanelContainer.h"
#include "model/containers/VBaseContainer.h"
#include "model/devices/frame/VBaseDevice.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VSelectableDisplay.h"

namespace
{
bool liesWithin (const VBaseObject* object, const VBaseObject* scope)
{
    for (; object != nullptr; object = object->VgetParent())
        if (object == scope)
            return true;
    return false;
}

/** Whether a display of the panel was made with `parentEditor` as its parent. */
bool showsDisplayOf (const VBaseTitleBarPanel& panel, const VBaseObject* parentEditor)
{
    if (parentEditor == nullptr)
        return false;
    const auto madeFor = [parentEditor] (const VSelectableDisplay* display)
    { return display != nullptr && display->VgetParent() == parentEditor; };
    if (auto* paged = dynamic_cast<const VMultiPageControlPanel*> (&panel))
    {
        for (int i = 0; i < paged->VgetPageCount(); ++i)
            if (madeFor (paged->VgetPage (i)))
                return true;
        return false;
    }
    auto* single = dynamic_cast<const VControlPanel*> (&panel);
    return single != nullptr && madeFor (single->VgetControlDisplay());
}
} // namespace

void VEditorPanel::vcloseAllChildPanels()
{
    childEditorPanels.clear();
    childEditorContainers.clear();
    // A parameter panel shows its container: the panel goes first.
    parameterPanels.clear();
    parameterPanelContainers.clear();
    parameterPanelDevices.clear();
    deviceControlPanels.clear();
    deviceControlDevices.clear();
}

void VEditorPanel::vcloseChildPanelsWithin (const VBaseObject* scope, const VBaseEditor* scopeEditor)
{
    if (scope == nullptr)
        return;
    for (auto entry = childEditorContainers.begin(); entry != childEditorContainers.end();)
    {
        if (! liesWithin (dynamic_cast<const VBaseObject*> (entry->second), scope))
        {
            ++entry;
            continue;
        }
        const auto panel = childEditorPanels.find (entry->first);
        entry = childEditorContainers.erase (entry);
        if (panel == childEditorPanels.end())
            continue;
        auto doomed = std::move (panel->second);
        childEditorPanels.erase (panel);
        removeChildComponent (doomed.get());
    }

    // A parameter or device panel goes when what it edits lies in the scope, or
    // when its pages were made for the scope's editor (they name it as parent).
    const auto* parentEditor = dynamic_cast<const VBaseObject*> (static_cast<const VComponent*> (scopeEditor));
    juce::Array<uint16_t> parameterKeys, deviceKeys;
    for (const auto& entry : parameterPanels)
    {
        bool inside = showsDisplayOf (*entry.second, parentEditor);
        const auto device = parameterPanelDevices.find (entry.first);
        inside = inside || (device != parameterPanelDevices.end() && liesWithin (dynamic_cast<const VBaseObject*> (device->second), scope));
        const auto container = parameterPanelContainers.find (entry.first);
        if (auto* page = container != parameterPanelContainers.end()
                             ? dynamic_cast<VExpandableControlPanelContainer*> (container->second.get())
                             : nullptr)
            for (auto* module : page->VgetExpandedModules())
                inside = inside || liesWithin (module, scope);
        if (inside)
            parameterKeys.add (entry.first);
    }
    for (const auto& entry : deviceControlPanels)
    {
        const auto device = deviceControlDevices.find (entry.first);
        if (showsDisplayOf (*entry.second, parentEditor)
            || (device != deviceControlDevices.end() && liesWithin (dynamic_cast<const VBaseObject*> (device->second), scope)))
            deviceKeys.add (entry.first);
    }
    for (auto key : parameterKeys)
        vcloseParameterPanel (key);
    for (auto key : deviceKeys)
        vcloseDeviceControlPanel (key);
}
