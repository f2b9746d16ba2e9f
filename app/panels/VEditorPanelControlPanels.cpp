/*
 * Opens the control panels that an editor panel shows for modules and devices, and brings back
 * those it already keeps. A parameter request turns its arguments into a list of modules, works
 * out an expansion (channel counts and point names) and looks under the component ID for a kept
 * panel. If there is none, createParameterPanel loads a page from a resource, expands it, binds
 * its controls to the modules and registers panel and page under that ID. Device control panels
 * take a separate path, with pages made by the device itself. The editor must exist before a panel
 * is created, and online state is set before values are requested.
 */
#include "app/panels/VControlPanel.h"
#include "app/panels/VEditorPanel.h"
#include "app/panels/VMultiPageControlPanel.h"

#include "compiler/modules/VAWDSPModuleComponent.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "control/logic/VCTLModuleComponent.h"
#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VExpandableControlPanelContainer.h"
#include "model/params/VDSPParameterID.h"
#include "core/VLog.h"
#include "texts/VTextTables.h"
#include "model/connectivity/VComponentEditingAttributes.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/connectivity/VSizableComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/devices/frame/VBaseDevice.h"
#include "project/VProjectContainer.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VControlDisplay.h"
#include "ui/views/controls/VGUIControlComponent.h"

namespace
{
// Handed to VBaseObject::VcreateObject to make the page; the result is still cast and checked,
// since the factory returns only the base type.
constexpr int32_t expandablePanelTypeID = 130021;
/** "Cannot locate module for editing. Operation aborted." */
constexpr int cannotLocateModuleMessage = 242;
/** Title bar, outline and border around a one-module panel's page. */
constexpr int panelExtraWidth = 4;
// Comes to 27, so a page of 300 by 200 at scale 1 gets a panel of 304 by 227.
constexpr int panelExtraHeight = 15 + 2 + 10;
// Replaces panelExtraHeight when a panel has no editing attributes, as with several modules: a
// page 200 high then gets a panel 217 high.
constexpr int severalModulesExtraHeight = 17;

void logControlPanels (int level, const juce::String& text)
{
    VUtility::VlogMessageString (level, "VEditorPanel::" + text);
}

void warnCannotLocateModule()
{
    VshowWarningOkCancelBox (VUtility::VgetMessageText (cannotLocateModuleMessage));
}

// Copies the texts, so the result does not depend on the pointers afterwards. A null entry becomes
// an empty string instead of being skipped, which keeps index and point in step: "A", null, "C"
// gives "A", "", "C".
juce::StringArray pointNames (const juce::Array<const juce::String*>& names)
{
    juce::StringArray texts;
    for (const auto* name : names)
        texts.add (name != nullptr ? *name : juce::String());
    return texts;
}

// Names start at point `first`, so a module with an input offset passes that offset and its
// skipped points do not shift the names on the page.
juce::StringArray inputNamesOf (const VConnectivityComponent& c, int first)
{
    juce::Array<const juce::String*> names;
    c.VgetInputPointNames (first, names);
    return pointNames (names);
}

juce::StringArray outputNamesOf (const VConnectivityComponent& c, int first)
{
    juce::Array<const juce::String*> names;
    c.VgetOutputPointNames (first, names);
    return pointNames (names);
}

/** The modules a panel container can bind its controls to. */
juce::Array<VDSPModuleComponent*> bindableModules (const juce::Array<VCompilableComponent*>& modules)
{
    // Modules that are not DSP modules are dropped here, so the result can be shorter than the
    // list the page was expanded with, or empty.
    juce::Array<VDSPModuleComponent*> bindable;
    for (auto* module : modules)
        if (auto* dsp = dynamic_cast<VDSPModuleComponent*> (module))
            bindable.add (dsp);
    return bindable;
}

/** Gives every DSP control of the page its module (the only one, or the one of its
    definition), so that offline it edits that module's values. */
void attachPageControls (VExpandableControlPanelContainer& page, const juce::Array<VDSPModuleComponent*>& modules)
{
    // Runs over the direct children only. Controls without a parameter ID, or of a type other than
    // DSP, are left as they are.
    for (int i = 0; i < page.VgetChildCount(); ++i)
    {
        auto* control = dynamic_cast<VControlBaseComponent*> (page.VgetChild (i));
        auto* key = control != nullptr ? control->VgetFirstParameterID() : nullptr;
        if (key == nullptr || control->VgetControlType() != VControlBaseComponent::dspControl)
            continue;
        // The list holds DSP modules only. If a page was expanded with two modules and just one is
        // a DSP module, that one gets all the DSP controls without a comparison of names.
        VDSPModuleComponent* owner = modules.size() == 1 ? modules.getFirst() : nullptr;
        // With several modules the first whose definition name matches the control's parameter ID
        // wins, because owner is no longer null after that. A control that matches none stays
        // unattached.
        for (auto* module : modules)
            if (owner == nullptr && module->VgetDefinitionName() == key->VgetModuleDefinitionName())
                owner = module;
        if (owner != nullptr)
            control->VattachDSPModuleObject (owner);
    }
}

// Used both for new pages and for kept ones. Expansion comes before attaching because it can add
// controls, which need their module too. Empty name lists are passed as null, and on failure no
// control is attached.
bool expandPage (VExpandableControlPanelContainer& page, const VEditorPanel::Expansion& e,
                 const juce::Array<VCompilableComponent*>& modules)
{
    // Every module names and addresses the page's controls; only DSP modules keep the
    // values that the controls edit offline.
    if (! page.VexpandMultiChannelControlElements (e.channels, e.aux, e.size, e.channelOffset,
                                                   e.inputNames.isEmpty() ? nullptr : &e.inputNames,
                                                   e.outputNames.isEmpty() ? nullptr : &e.outputNames,
                                                   e.usedChannels, e.usedAux, modules))
        return false;
    attachPageControls (page, bindableModules (modules));
    return true;
}

/** What the simple-device panels expand with: the device's own points. */
VEditorPanel::Expansion deviceExpansion (VCompilableComponent& module, VBaseDevice* device)
{
    // Unlike VgetExpansionValues, this takes the module's full input and output counts without
    // subtracting offsets, and sets the used counts to 0. The names come from the device; if it
    // has no connection points they stay empty.
    VEditorPanel::Expansion e;
    e.channels = module.VgetInputCount();
    e.aux = module.VgetOutputCount();
    e.usedChannels = 0;
    e.usedAux = 0;
    if (auto* points = dynamic_cast<VConnectivityComponent*> (device))
    {
        e.inputNames = inputNamesOf (*points, 0);
        e.outputNames = outputNamesOf (*points, 0);
    }
    return e;
}

// Scales a position by the editor's zoom and cuts the fraction off: x 80 at zoom 1.5 gives 120.
int panelX (float z, int x)        { return (int) ((float) x * z); }
// Only the part below the title bar is scaled, since the bar keeps its height: with h 20, y 80 and
// zoom 1.5 the result is 20 + 60 * 1.5 = 110.
int panelY (float z, int h, int y) { return h + (int) ((float) (y - h) * z); }
} // namespace

//==============================================================================
VEditorPanel::Expansion VEditorPanel::VgetExpansionValues (VCompilableComponent& module)
{
    Expansion e;
    // Points before the offset are not offered on the page. 16 inputs with an offset of 4 give 12
    // channels, named from point 4 on. A negative offset counts as 0, and an offset beyond the
    // count gives 0 channels.
    const int firstInput = juce::jmax (0, (int) module.VgetInputOffset());
    const int firstOutput = juce::jmax (0, (int) module.VgetOutputOffset());
    e.channels = juce::jmax (0, (int) module.VgetInputCount() - firstInput);
    e.aux = juce::jmax (0, (int) module.VgetOutputCount() - firstOutput);

    if (auto* aw = dynamic_cast<VAWDSPModuleComponent*> (&module))
    {
        // These modules state their channel count themselves, which replaces the one derived from
        // the inputs. The aux count from above is kept, and the name lists stay empty.
        e.channels = aw->VgetChannelCount();
        return e;
    }
    e.inputNames = inputNamesOf (module, firstInput);
    e.outputNames = outputNamesOf (module, firstOutput);
    auto* dsp = dynamic_cast<VDSPModuleComponent*> (&module);
    // Other modules, such as control logic ones, stop here with counts and names; band count,
    // channel offset and used counts keep the defaults of Expansion.
    if (dsp == nullptr)
        return e;

    e.size = dsp->VgetBandCount();
    e.channelOffset = dsp->VgetChannelOffset();
    e.usedChannels = dsp->VgetUsedChannelCount();
    e.usedAux = dsp->VgetUsedAuxCount();
    // Only type-0 modules run on the processor whose limits these are.
    if (dsp->VgetDSPType() == 0)
    {
        // The used count can only lower the number of channels. With 12 channels, 8 used gives 8,
        // while 0 used or 16 used leaves 12. The aux count below follows the same rule.
        if (e.usedChannels > 0 && e.usedChannels < e.channels)
            e.channels = e.usedChannels;
        if (e.usedAux > 0 && e.usedAux < e.aux)
            e.aux = e.usedAux;
    }
    return e;
}

// Turns a position on the scrolled page into one in the visible area, 30 pixels to the right and
// below, so the panel does not cover the object's corner. An object at x 200 with the view
// scrolled to 150 gives 80. Without a scroll window the view counts as 0, 0.
juce::Point<int> VEditorPanel::suggestedPosition (int x, int y) const
{
    const auto view = VgetScrollWindow() != nullptr ? VgetScrollWindow()->getViewPosition() : juce::Point<int>();
    return { x - view.x + 30, y - view.y + 30 };
}

//==============================================================================
VSelectableDisplay* VEditorPanel::vcreatePanelDisplay (VExpandableControlPanelContainer& page)
{
    // The unique_ptr deletes the new object if it turns out not to be a selectable display. Once
    // the cast succeeds it is released, and the caller has to take charge of the display.
    std::unique_ptr<VBaseObject> made (page.VcreateControlDisplay (static_cast<VComponent*> (editor)));
    auto* display = dynamic_cast<VSelectableDisplay*> (made.get());
    if (display != nullptr)
        made.release();
    return display;
}

VControlPanel* VEditorPanel::VcreateParameterControlPanel (uint16_t key, int x, int y, const juce::String& name,
                                                           const juce::Array<VCompilableComponent*>& modules)
{
    // createParameterPanel checks this too, but the expansion is read from the first module before
    // that call, so an empty list or a null first module must be caught here.
    if (modules.isEmpty() || modules.getFirst() == nullptr)
        return nullptr;
    return createParameterPanel (key, x, y, name, modules, nullptr, VgetExpansionValues (*modules.getFirst()));
}

VControlPanel* VEditorPanel::VcreateDeviceParameterControlPanel (uint16_t key, int x, int y, const juce::String& name,
                                                                 const juce::Array<VCompilableComponent*>& modules,
                                                                 VBaseDevice* device)
{
    if (modules.isEmpty() || modules.getFirst() == nullptr)
        return nullptr;
    return createParameterPanel (key, x, y, name, modules, device, deviceExpansion (*modules.getFirst(), device));
}

// The common path for module and device panels. The steps that can fail come first, and nothing is
// registered under the key until they have succeeded, so a null result leaves the panel maps as
// they were. `device` is null for panels that belong to modules alone.
VControlPanel* VEditorPanel::createParameterPanel (uint16_t key, int x, int y, const juce::String& name,
                                                   const juce::Array<VCompilableComponent*>& modules, VBaseDevice* device,
                                                   const Expansion& expansion)
{
    if (editor == nullptr || modules.isEmpty() || modules.getFirst() == nullptr)
        return nullptr;
    auto* module = modules.getFirst();

    const float z = VgetZoomFactor();
    const int h = VgetTitleBarHeight();
    const int px = panelX (z, x);
    const int py = panelY (z, h, y);
    const auto resourceName = "Pelora_" + name + "_xml";

    // Owns the page until it is adopted further down, so the early returns delete it. `page` is
    // only a view of the same object.
    std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (expandablePanelTypeID,
                                                                   nullptr, nullptr));
    auto* page = dynamic_cast<VExpandableControlPanelContainer*> (made.get());
    if (page == nullptr)
        return nullptr;
    if (! page->VloadContainerXMLFromResource (resourceName))
        return nullptr;
    if (! expandPage (*page, expansion, modules))
        return nullptr;

    auto* display = vcreatePanelDisplay (*page);
    if (display == nullptr)
        return nullptr;

    // Position, size and zoom are remembered with the module only when the panel edits exactly
    // one. With several modules this stays null, and a new panel opens at the suggested position
    // with zoom 1.
    VComponentEditingAttributes* attributes = nullptr;
    if (modules.size() == 1)
    {
        // Read before the attributes are obtained, because afterwards existing ones could not be
        // told from new ones. Only new ones are filled with defaults; existing ones hold the
        // geometry from earlier use.
        const bool hadAttributes = module->VgetEditingAttributes() != nullptr;
        attributes = module->VobtainEditingAttributes();
        if (attributes != nullptr && ! hadAttributes)
        {
            attributes->scale = 1.0;
            attributes->x = px;
            attributes->y = py;
            attributes->width = page->VgetContainerWidth() + panelExtraWidth;
            attributes->height = page->VgetContainerHeight() + panelExtraHeight;
        }
        if (attributes != nullptr && hadAttributes)
        {
            // The page grew since its size was kept (bands or channels were added): the
            // panel grows with it, so it reopens showing every control.
            const int fitWidth = (int) ((double) page->VgetContainerWidth() * attributes->scale) + panelExtraWidth;
            // A page 200 high at scale 1.5 needs 300 + 27 = 327. A remembered height of 250 is
            // raised to 327, while 400 stays, so a panel the user made larger is not shrunk.
            const int fitHeight = (int) ((double) page->VgetContainerHeight() * attributes->scale) + panelExtraHeight;
            attributes->width = juce::jmax (attributes->width, fitWidth);
            attributes->height = juce::jmax (attributes->height, fitHeight);
        }
    }

    // A page button on the panel asks this panel for the page.
    if (auto* controlDisplay = dynamic_cast<VControlDisplay*> (display))
        controlDisplay->VaddPageChangeListener (this);

    auto owned = std::make_unique<VControlPanel> (this);
    auto* panel = owned.get();
    // Both owners are handed over here. `panel` and `page` are used below and rely on the adopted
    // objects staying alive under this key.
    vadoptParameterPanel (key, std::move (owned), std::move (made), device);
    panel->VsetEditor (display);

    if (attributes != nullptr)
    {
        // Bounds and zoom are read from the attributes before these are attached to the panel;
        // reexpandParameterPanel follows the same order when it applies the geometry again.
        panel->VsetPanelBounds (attributes->x, attributes->y, attributes->width, attributes->height);
        panel->VsetZoomFactor ((float) attributes->scale);
        panel->VsetEditingAttributes (attributes);
    }
    else
    {
        panel->VsetPanelBounds (px, py, page->VgetContainerWidth() + panelExtraWidth,
                                page->VgetContainerHeight() + severalModulesExtraHeight);
        panel->VsetZoomFactor (1.0f);
    }

    // A panel for a device talks to that device by its physical ID and has no device record. Other
    // panels take over the device key and record of this editor panel.
    if (device != nullptr)
        panel->VsetOnlineState (VgetOnlineState(), device->VgetPhysicalDeviceID(), nullptr);
    else
        panel->VsetOnlineState (VgetOnlineState(), VgetDeviceKey(), VgetDeviceRecord());
    // Comes after the online state, which decides the device that the values belong to.
    panel->VrequestControlValues();

    // Membership is shown against the last online preset when this panel is online, otherwise
    // against the last offline one. Without a project or preset container this step is skipped,
    // but the indicators are still updated.
    auto* project = editor->VgetProject();
    if (auto* presets = project != nullptr ? project->VgetPresetContainer() : nullptr)
        panel->VshowPresetMembership (VgetOnlineState() != 0 ? presets->VgetLastOnlinePreset()
                                                             : presets->VgetLastOfflinePreset());
    panel->VupdatePresetIndicators();
    return panel;
}

//==============================================================================
bool VEditorPanel::reexpandParameterPanel (uint16_t key, const Expansion& expansion,
                                           const juce::Array<VCompilableComponent*>& modules)
{
    // False means that no panel is kept under the key, which tells the request to create one. It
    // is the only case that returns false.
    auto* panel = VgetParameterPanel (key);
    if (panel == nullptr)
        return false;
    const auto found = parameterPanelContainers.find (key);
    if (found != parameterPanelContainers.end())
        if (auto* page = dynamic_cast<VExpandableControlPanelContainer*> (found->second.get()))
            expandPage (*page, expansion, modules);
    // The remembered geometry, taken as a new panel takes it: a smaller parent may
    // have squeezed the panel while it was away.
    if (auto* attributes = panel->VgetEditingAttributes())
    {
        // The attributes are taken off while the bounds are set from them and put back afterwards,
        // so the remembered values serve as the source and the panel is not tied to them during
        // the change.
        panel->VsetEditingAttributes (nullptr);
        panel->VsetPanelBounds (attributes->x, attributes->y, attributes->width, attributes->height);
        panel->VsetEditingAttributes (attributes);
    }
    panel->VfitToParentArea();
    // The factor itself does not change; it is set again because the page and the bounds may have
    // changed since it was last applied.
    panel->VsetZoomFactor (panel->VgetZoomFactor());
    return true;
}

// The common end of the parameter requests. A null panel, from a failed creation, leads to the
// warning, and openChildCount is then not raised.
void VEditorPanel::showParameterPanel (VBaseTitleBarPanel* panel, const juce::String& title)
{
    if (panel == nullptr)
    {
        warnCannotLocateModule();
        return;
    }
    panel->VsetPanelTitle (title);
    panel->VshowPanel();
    ++openChildCount;
}

//==============================================================================
// Requests

void VEditorPanel::VeditDSPParameterRequest (uint16_t componentID, VDSPModuleComponent* module)
{
    if (module == nullptr)
    {
        logControlPanels (1, "VeditDSPParameterRequest: Cannot edit DSP component.");
        warnCannotLocateModule();
        return;
    }
    const juce::Array<VCompilableComponent*> modules { module };
    // Used only if a new panel has to be created; a kept panel goes back to its remembered
    // geometry.
    const auto at = suggestedPosition (module->VgetX(), module->VgetY());
    VBaseTitleBarPanel* panel = nullptr;
    if (reexpandParameterPanel (componentID, VgetExpansionValues (*module), modules))
        panel = VgetParameterPanel (componentID);
    else
        panel = VcreateParameterControlPanel (componentID, at.x, at.y, module->VgetDefinitionName(), modules);
    showParameterPanel (panel, module->VgetName());
}

void VEditorPanel::VeditAWDSPParameterRequest (uint16_t componentID, VAWDSPModuleComponent* module)
{
    if (module == nullptr)
    {
        logControlPanels (1, "VeditAWDSPParameterRequest: Cannot edit DSP component.");
        warnCannotLocateModule();
        return;
    }
    const juce::Array<VCompilableComponent*> modules { module };
    const auto at = suggestedPosition (module->VgetX(), module->VgetY());
    // Built by hand for a kept panel: just the channel count, with the used counts at 0. The name
    // lists stay empty, so the page is expanded without point names.
    Expansion again;
    again.channels = module->VgetChannelCount();
    again.usedChannels = again.usedAux = 0;
    VBaseTitleBarPanel* panel = nullptr;
    if (reexpandParameterPanel (componentID, again, modules))
        panel = VgetParameterPanel (componentID);
    else
        panel = VcreateParameterControlPanel (componentID, at.x, at.y, module->VgetDefinitionName(), modules);
    showParameterPanel (panel, module->VgetName());
}

void VEditorPanel::VeditSimpleDSPDeviceParameterRequest (uint16_t componentID, VBaseDevice* device,
                                                         const juce::String& title, VComponent* object)
{
    auto* module = dynamic_cast<VCompilableComponent*> (object);
    if (device == nullptr || module == nullptr)
    {
        logControlPanels (1, "VeditSimpleDSPDeviceParameterRequest: Cannot edit DSP component.");
        warnCannotLocateModule();
        return;
    }
    const juce::Array<VCompilableComponent*> modules { module };
    // The position for a device that has no place on the page; it is used as it stands, without
    // the scroll correction.
    juce::Point<int> at { 10, 10 };
    if (auto* sizable = dynamic_cast<VSizableComponent*> (device))
        at = suggestedPosition (sizable->VgetX(), sizable->VgetY());
    VBaseTitleBarPanel* panel = nullptr;
    if (reexpandParameterPanel (componentID, deviceExpansion (*module, device), modules))
        panel = VgetParameterPanel (componentID);
    else
        panel = VcreateDeviceParameterControlPanel (componentID, at.x, at.y, module->VgetDefinitionName(), modules, device);
    showParameterPanel (panel, title);
}

void VEditorPanel::VeditDSPMicPreParameterRequest (uint16_t componentID, const juce::String& panelName,
                                                   VComponent* first, VComponent* second, VComponent* third)
{
    // All three modules must be present, as the page is bound to them together. The first one
    // decides the position, the kind of re-expansion and the title.
    auto* m1 = dynamic_cast<VCompilableComponent*> (first);
    auto* m2 = dynamic_cast<VCompilableComponent*> (second);
    auto* m3 = dynamic_cast<VCompilableComponent*> (third);
    if (m1 == nullptr || m2 == nullptr || m3 == nullptr)
    {
        logControlPanels (1, "VeditDSPMicPreParameterRequest: Cannot edit DSP component.");
        warnCannotLocateModule();
        return;
    }
    const juce::Array<VCompilableComponent*> modules { m1, m2, m3 };
    const auto at = suggestedPosition (m1->VgetX(), m1->VgetY());

    VBaseTitleBarPanel* panel = nullptr;
    if (VgetParameterPanel (componentID) != nullptr)
    {
        // Only a type-0 first module lets a kept panel be expanded again. For other types the
        // panel is closed, `panel` stays null and the creation below builds it anew under the same
        // ID.
        if (m1->VgetDSPType() == 0)
        {
            auto again = VgetExpansionValues (*m1);
            // An empty list reaches the page as null, so it is expanded without input names.
            again.inputNames.clear();
            // The preamps are named after the card's inputs, found among its output points.
            again.outputNames = outputNamesOf (*m1, juce::jmax (0, (int) m1->VgetInputOffset()));
            reexpandParameterPanel (componentID, again, modules);
            panel = VgetParameterPanel (componentID);
        }
        else
        {
            VcloseParameterEditorRequest (componentID);
        }
    }
    if (panel == nullptr)
        panel = VcreateParameterControlPanel (componentID, at.x, at.y, panelName, modules);
    // A physical I/O card lends the panel its own name; other modules get the fixed title.
    const auto title = dynamic_cast<VDSPPhysicalIOCardComponent*> (m1) != nullptr ? m1->VgetName()
                                                                                  : juce::String ("Mic/Line Pre Control Panel");
    showParameterPanel (panel, title);
}

void VEditorPanel::VeditDeviceResourceRequest (uint16_t componentID, VComponent* configuration, VComponent* resource)
{
    auto* first = dynamic_cast<VCompilableComponent*> (configuration);
    if (first == nullptr)
    {
        logControlPanels (1, "VeditDeviceResourceRequest: Cannot edit DSP component.");
        warnCannotLocateModule();
        return;
    }
    // The configuration module is required, the resource module optional. With the first alone the
    // list has one entry, so the panel remembers its geometry; with both it does not.
    juce::Array<VCompilableComponent*> modules { first };
    if (auto* second = dynamic_cast<VCompilableComponent*> (resource))
        modules.add (second);
    const auto at = suggestedPosition (0, 0);

    // A kept panel is shown as it is, without being expanded again. For a new one the first
    // module's DSP type picks the page resource.
    VBaseTitleBarPanel* panel = VgetParameterPanel (componentID);
    if (panel == nullptr)
        panel = VcreateParameterControlPanel (componentID, at.x, at.y,
                                              first->VgetDSPType() == 0 ? "DeviceResource" : "MarwenDeviceResource", modules);
    showParameterPanel (panel, "Device Resource");
}

void VEditorPanel::VeditCTLParameterRequest (uint16_t componentID, VCTLModuleComponent* module)
{
    if (module == nullptr)
    {
        logControlPanels (1, "VeditCTLParameterRequest: Cannot edit CTL component.");
        warnCannotLocateModule();
        return;
    }
    const juce::Array<VCompilableComponent*> modules { module };
    const auto at = suggestedPosition (module->VgetX(), module->VgetY());
    auto again = VgetExpansionValues (*module);
    // A kept page is expanded with used counts of 0, whatever VgetExpansionValues left in them.
    again.usedChannels = again.usedAux = 0;
    VBaseTitleBarPanel* panel = nullptr;
    if (reexpandParameterPanel (componentID, again, modules))
        panel = VgetParameterPanel (componentID);
    else
        panel = VcreateParameterControlPanel (componentID, at.x, at.y, module->VgetDefinitionName(), modules);
    showParameterPanel (panel, module->VgetName());
}

void VEditorPanel::VisParameterEditorOpen (uint16_t componentID, bool& open)
{
    // A panel can stay registered while it is hidden, so being in the map is not enough: its
    // container must be kept too, and it must be a child of this panel and showing. `open` is
    // written in either case.
    auto* panel = VgetParameterPanel (componentID);
    open = panel != nullptr && parameterPanelContainers.count (componentID) != 0 && isParentOf (panel)
           && panel->VisPanelShowing();
}

//==============================================================================
// Device control panels

void VEditorPanel::VeditDeviceControlContainerRequest (uint16_t componentID, VBaseDevice* device)
{
    if (device == nullptr)
    {
        // Unlike the parameter requests, this one only logs and shows no warning; a failed
        // creation further down also returns without a message.
        logControlPanels (1, "VeditDeviceControlContainerRequest: Cannot edit Device component.");
        return;
    }
    juce::Point<int> at { 10, 10 };
    if (auto* sizable = dynamic_cast<VSizableComponent*> (device))
        at = suggestedPosition (sizable->VgetX(), sizable->VgetY());

    // A kept panel is reused with the pages it has; only its title is set again, so a renamed
    // device shows its current name.
    VBaseTitleBarPanel* panel = VgetDeviceControlPanel (componentID);
    if (panel == nullptr)
        panel = VcreateDeviceControlPanel (componentID, at.x, at.y, device);
    if (panel == nullptr)
        return;
    auto* named = dynamic_cast<VNamedComponent*> (device);
    panel->VsetPanelTitle (named != nullptr ? named->VgetName() : juce::String());
    panel->VshowPanel();
    ++openChildCount;
}

VMultiPageControlPanel* VEditorPanel::VcreateDeviceControlPanel (uint16_t key, int x, int y, VBaseDevice* device)
{
    if (editor == nullptr || device == nullptr)
        return nullptr;

    juce::Array<VBaseObject*> displays;
    juce::StringArray names;
    // The device fills the list with raw pointers. If it reports failure or delivers no page,
    // nobody else has taken the displays, so they are deleted here.
    const bool made = device->VcreateObjectControlPanel (static_cast<VComponent*> (editor), displays, names);
    if (! made || displays.isEmpty())
    {
        for (auto* display : displays)
            delete display;
        return nullptr;
    }

    // Asked before VgetEditingAttributes, so that attributes without earlier geometry are
    // recognised and filled with defaults below.
    const bool hadAttributes = device->VhasEditingAttributes();
    auto* attributes = dynamic_cast<VComponentEditingAttributes*> (device->VgetEditingAttributes());
    if (attributes != nullptr && ! hadAttributes)
    {
        const float z = VgetZoomFactor();
        const int h = VgetTitleBarHeight();
        // The size assumed when the first display has no container to measure: the panel then
        // becomes 404 by 427.
        int w = 400, ph = 400;
        if (auto* firstPage = dynamic_cast<VSelectableDisplay*> (displays.getFirst()))
            if (auto* shown = firstPage->VgetContainer())
            {
                w = shown->VgetContainerWidth();
                ph = shown->VgetContainerHeight();
            }
        attributes->x = panelX (z, x);
        attributes->y = panelY (z, h, y);
        attributes->scale = 1.0;
        attributes->width = (int) ((double) w * attributes->scale) + panelExtraWidth;
        attributes->height = (int) ((double) ph * attributes->scale) + panelExtraHeight;
    }

    auto owned = std::make_unique<VMultiPageControlPanel> (this);
    auto* panel = owned.get();
    panel->VsetPages (static_cast<VComponent*> (editor), displays, names);
    vadoptDeviceControlPanel (key, std::move (owned), device);
    if (attributes != nullptr)
    {
        panel->VsetPanelBounds (attributes->x, attributes->y, attributes->width, attributes->height);
        panel->VsetZoomFactor ((float) attributes->scale);
        panel->VsetEditingAttributes (attributes);
    }

    // Gives the controls on the pages the object ID of their device, or 0 if the device is no
    // VBaseObject. This is done before the values are requested, so the controls already carry the
    // ID by then.
    auto* deviceObject = dynamic_cast<VBaseObject*> (device);
    const auto permID = deviceObject != nullptr ? deviceObject->VgetObjectID() : (uint16_t) 0;
    for (int p = 0; p < panel->VgetPageCount(); ++p)
        if (auto* page = panel->VgetPage (p))
            for (int i = 0; i < page->VgetChildCount(); ++i)
                if (auto* view = dynamic_cast<VGUIControlComponent*> (page->VgetChild (i)))
                    if (auto* control = view->VgetControlModel())
                        control->VsetParameterDevicePermID (permID);

    // Uses the device's own address and ID, not the device key of this editor panel, as the pages
    // edit that device.
    panel->VsetOnlineState (VgetOnlineState(), device->VgetDeviceAddressValue(), device->VgetDeviceID());
    panel->VrequestControlValues();
    return panel;
}
