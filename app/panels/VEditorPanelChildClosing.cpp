// Closing the child panels of an editor panel in bulk: all of them before the
// editors they may name as their parent go, or those inside a page being deleted.
#include "app/panels/VEditorPanel.h"

#include "model/containers/VBaseContainer.h"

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

void VEditorPanel::vcloseChildEditorPanelsWithin (const VBaseObject* scope)
{
    if (scope == nullptr)
        return;
    for (auto entry = childEditorContainers.begin(); entry != childEditorContainers.end();)
    {
        bool inside = false;
        for (auto* object = dynamic_cast<const VBaseObject*> (entry->second); object != nullptr && ! inside;
             object = object->VgetParent())
            inside = object == scope;
        if (! inside)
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
}
