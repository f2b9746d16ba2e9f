// Double-clicking every device and module kind of the built-in libraries in the
// editor that shows it: the request the editor sends its panel, and the panel that
// opens. Devices are dropped into a project editor, modules into a schematic and a
// control schematic; the views are the ones the editors make, the double-click
// their own handler.
#include "app/panels/VControlPanel.h"
#include "app/panels/VEditorPanel.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VAWDSPModuleComponent.h"
#include "compiler/modules/VCompilableComponent.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "control/logic/VCTLModuleComponent.h"
#include "control/logic/VControlSchematicContainer.h"
#include "devices/values/VDSPProxyManager.h"
#include "model/connectivity/VSizableComponent.h"
#include "model/definitions/VAWDSPModuleDefinition.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VObjectDefinitionLibrary.h"
#include "model/devices/dante/VDanteDevice.h"
#include "model/devices/thirdparty/VGenericDevice.h"
#include "model/devices/grenmoor/VGrenmoorDSPDevice.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VEditorTestSupport.h"
#include "ui/views/core/VGUISizableComponent.h"
#include "ui/views/core/VSharedDrawingResources.h"

#include <gtest/gtest.h>

namespace
{
/** An editor panel that notes the kind of each request before answering it. */
class RequestNotingPanel : public VEditorPanel
{
public:
    using VEditorPanel::VEditorPanel;

    void VeditContainerRequest (uint16_t id, uint16_t variant, VComponent* container, int flag) override
    {
        requests.add ("container");
        VEditorPanel::VeditContainerRequest (id, variant, container, flag);
    }
    void VeditDSPParameterRequest (uint16_t id, VDSPModuleComponent* module) override
    {
        requests.add ("dsp");
        VEditorPanel::VeditDSPParameterRequest (id, module);
    }
    void VeditAWDSPParameterRequest (uint16_t id, VAWDSPModuleComponent* module) override
    {
        requests.add ("aw");
        VEditorPanel::VeditAWDSPParameterRequest (id, module);
    }
    void VeditSimpleDSPDeviceParameterRequest (uint16_t id, VBaseDevice* device, const juce::String& title,
                                               VComponent* module) override
    {
        requests.add ("simple device");
        VEditorPanel::VeditSimpleDSPDeviceParameterRequest (id, device, title, module);
    }
    void VeditDSPMicPreParameterRequest (uint16_t id, const juce::String& name, VComponent* a, VComponent* b,
                                         VComponent* c) override
    {
        requests.add ("mic/line");
        VEditorPanel::VeditDSPMicPreParameterRequest (id, name, a, b, c);
    }
    void VeditCTLParameterRequest (uint16_t id, VCTLModuleComponent* module) override
    {
        requests.add ("ctl");
        VEditorPanel::VeditCTLParameterRequest (id, module);
    }
    void VeditDeviceControlContainerRequest (uint16_t id, VBaseDevice* device) override
    {
        requests.add ("device control");
        VEditorPanel::VeditDeviceControlContainerRequest (id, device);
    }

    juce::StringArray requests;
};

/** What a double-click led to: the requests and the kind of panel now open. */
struct Outcome
{
    juce::String requests;
    juce::String panel;
};

bool hasParameters (const VObjectDefinition* definition)
{
    if (auto* dsp = dynamic_cast<const VDSPModuleDefinition*> (definition))
        return dsp->VgetNumParameters() > 0;
    if (auto* aw = dynamic_cast<const VAWDSPModuleDefinition*> (definition))
        return ! aw->VgetParameterNumbers().isEmpty();
    return false;
}
} // namespace

class EditorRequestTableTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VbuildSharedDrawingResources();
        manager().VclearAllLibraries();
        ASSERT_TRUE (manager().VloadAllDefinitions());
    }

    void TearDown() override
    {
        panel.reset();
        shown.reset();
        VDSPProxyManager::VdeleteInstance();
        manager().VclearAllLibraries();
        VreleaseSharedDrawingResources();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** A panel showing `container` in the editor of the editor type. */
    VBaseEditor& showIn (std::unique_ptr<VBaseObject> container, int32_t editorType)
    {
        panel.reset();
        shown = std::move (container);
        panel = std::make_unique<RequestNotingPanel> (nullptr);
        panel->setBounds (0, 0, 1200, 900);
        auto* made = VBaseObject::VcreateObject (editorType, nullptr, dynamic_cast<VBaseContainer*> (shown.get()));
        auto* editor = dynamic_cast<VBaseEditor*> (made);
        EXPECT_NE (editor, nullptr) << editorType;
        panel->VsetEditor (editor);
        return *editor;
    }

    /** Double-clicks the view of `model` in the panel's editor. */
    Outcome doubleClick (VComponent& model)
    {
        auto& editor = *panel->VgetEditor();
        VGUISizableComponent* view = nullptr;
        for (int i = 0; i < editor.VgetChildCount() && view == nullptr; ++i)
            if (auto* candidate = dynamic_cast<VGUISizableComponent*> (editor.VgetChild (i)))
                if (candidate->VgetModelObject() == &model)
                    view = candidate;
        if (view == nullptr)
            return { "no view", {} };

        panel->requests.clear();
        const auto at = view->getLocalBounds().getCentre().toFloat();
        juce::Component& clicked = *view;
        clicked.mouseDoubleClick (VeditorMouseEvent (clicked, at, at, editorLeftButton, 2));

        const auto key = view->VgetObjectID();
        Outcome outcome { panel->requests.joinIntoString (","), "none" };
        if (panel->VgetChildEditorPanelCount() > 0)
            outcome.panel = "editor";
        else if (panel->VgetDeviceControlPanel (key) != nullptr)
            outcome.panel = "device control";
        else if (auto* parameters = dynamic_cast<VControlPanel*> (panel->VgetParameterPanel (key)))
            outcome.panel = parameters->VgetControlDisplay() != nullptr ? "parameters" : "empty";
        return outcome;
    }

    VScriptedPromptService::Guard prompts;
    std::unique_ptr<VBaseObject> shown;
    std::unique_ptr<RequestNotingPanel> panel;
};

// Every device kind, dropped into a project as the palette drops it: Dante and
// generic devices ask for their control pages, wall-panel I/O and platform devices
// for their control module's parameters, every other container for its editor.
TEST_F (EditorRequestTableTest, EveryDeviceKindSendsItsKindsRequestAndOpensItsPanel)
{
    int checked = 0;
    for (const auto slot : { VDefinitionLibraryManager::marwenDeviceLibrary, VDefinitionLibraryManager::borelineDeviceLibrary })
    {
        auto& library = manager().VgetLibrary (slot);
        for (const auto id : library.VgetDefinitionIDList())
        {
            SCOPED_TRACE (library.VgetDefinitionByID (id)->VgetName().toStdString() + " " + std::to_string (id));
            auto& editor = showIn (std::unique_ptr<VBaseObject> (VBaseObject::VcreateObject (VProjectContainer::objectTypeID,
                                                                                              nullptr, nullptr)),
                                   VProjectContainer::editorTypeID);
            auto* project = dynamic_cast<VProjectContainer*> (shown.get());
            ASSERT_NE (project, nullptr);
            auto* object = VBaseObject::VcreateObject (id, static_cast<VComponent*> (project), nullptr);
            auto* device = dynamic_cast<VBaseDevice*> (object);
            auto* component = dynamic_cast<VComponent*> (object);
            if (device == nullptr || component == nullptr)
            {
                delete object;
                continue;
            }
            if (auto* sizable = dynamic_cast<VSizableComponent*> (object))
                sizable->VsetPosition (100, 100);
            ASSERT_TRUE (editor.VdropOrPasteComponentToContainer (component));
            if (editor.VgetChildCount() == 0)
                editor.VinstantiateContainerGUIComponent();

            const bool ioModuleRequest = dynamic_cast<VMarwenQDPIODevice*> (device) != nullptr
                                         || dynamic_cast<VGrenmoorDSPDevice*> (device) != nullptr;
            if (ioModuleRequest)
                prompts.service.VqueueAlertAnswer (0);
            const auto outcome = doubleClick (*component);
            ++checked;
            if (dynamic_cast<VDanteDevice*> (device) != nullptr || dynamic_cast<VGenericDevice*> (device) != nullptr)
            {
                EXPECT_EQ (outcome.requests, "device control");
                // A device that supplies no page opens nothing.
                EXPECT_TRUE (outcome.panel == "device control" || outcome.panel == "none") << outcome.panel;
            }
            else if (ioModuleRequest)
            {
                // The control module of the wall-panel unit's and the platform
                // device's default designs is an audio input without parameters: no
                // page describes it, so the request ends in warning 242.
                EXPECT_EQ (outcome.requests, "simple device");
                EXPECT_EQ (outcome.panel, "none");
            }
            else
            {
                // A device without children (a first-line processor without its
                // default design, a third-party device) has nothing to edit.
                EXPECT_EQ (outcome.requests, "container");
                EXPECT_EQ (outcome.panel, device->VgetChildCount() > 0 ? "editor" : "none");
            }
        }
    }
    EXPECT_GT (checked, 20);
}

// Every DSP, AW and control-logic module kind in its schematic: the module's own
// request, and a parameter panel exactly for the kinds with parameters.
TEST_F (EditorRequestTableTest, EveryModuleKindSendsItsRequestAndOpensItsParameterPanel)
{
    struct Library
    {
        VDefinitionLibraryManager::LibrarySlot slot;
        int32_t containerType, editorType;
        const char* request;
    };
    const Library libraries[] = {
        { VDefinitionLibraryManager::dspLibrary, VSchematicContainer::objectTypeID, VSchematicContainer::editorTypeID, "dsp" },
        { VDefinitionLibraryManager::awdspLibrary, VSchematicContainer::objectTypeID, VSchematicContainer::editorTypeID, "aw" },
        { VDefinitionLibraryManager::ctlLibrary, VControlSchematicContainer::objectTypeID, VControlSchematicContainer::editorTypeID,
          "ctl" },
    };
    int opened = 0, awOpened = 0;
    for (const auto& library : libraries)
    {
        auto& definitions = manager().VgetLibrary (library.slot);
        for (const auto id : definitions.VgetDefinitionIDList())
        {
            auto* definition = definitions.VgetDefinitionByID (id);
            SCOPED_TRACE (definition->VgetName().toStdString() + " " + std::to_string (id));
            auto& editor = showIn (std::unique_ptr<VBaseObject> (VBaseObject::VcreateObject (library.containerType, nullptr,
                                                                                              nullptr)),
                                   library.editorType);
            auto* container = dynamic_cast<VBaseContainer*> (shown.get());
            ASSERT_NE (container, nullptr);
            auto* module = dynamic_cast<VComponent*> (VBaseObject::VcreateObject (id, dynamic_cast<VComponent*> (shown.get()), nullptr));
            if (module == nullptr)
                continue;
            if (auto* sizable = dynamic_cast<VSizableComponent*> (module))
                sizable->VsetPosition (100, 100);
            if (auto* aw = dynamic_cast<VAWDSPModuleComponent*> (module))
                aw->VsetChannelCount (2);
            if (auto* compilable = dynamic_cast<VCompilableComponent*> (module))
                compilable->VreConstructIOPointsFromDefinition();
            // The user DSP block kinds are system components: they ask for nothing.
            const bool isModule = dynamic_cast<VCompilableComponent*> (module) != nullptr;
            container->VaddChild (module);
            editor.VinstantiateContainerGUIComponent();

            // A kind without parameters has no page: the warning says so.
            const bool withParameters = isModule && hasParameters (definition);
            if (isModule && ! withParameters)
                prompts.service.VqueueAlertAnswer (0);
            const auto outcome = doubleClick (*module);
            if (outcome.requests == "no view")
                continue;
            EXPECT_EQ (outcome.requests, isModule ? library.request : "");
            EXPECT_EQ (outcome.panel, withParameters ? "parameters" : "none");
            opened += outcome.panel == "parameters" ? 1 : 0;
            if (library.slot == VDefinitionLibraryManager::awdspLibrary)
                awOpened += outcome.panel == "parameters" ? 1 : 0;
        }
    }
    EXPECT_GT (opened, 60);
    // The three AW kinds each have a page of their own.
    EXPECT_EQ (awOpened, 3);
}
