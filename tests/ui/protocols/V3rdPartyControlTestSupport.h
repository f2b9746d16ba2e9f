#pragma once

// A project with two first-line DSP devices, "Alpha" and "Beta", whose modules the
// third-party control screens work on, and controls bound to their parameters.
#include "model/devices/VMarwenDSPDeviceSupport.h"

#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "control/panel/VControlBaseComponent.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VModalDialogLauncher.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

/** Every modal-dialog result, in order. */
struct V3rdPartyResultCatcher : VModalDialogResultListener
{
    ~V3rdPartyResultCatcher() override { VremoveModalDialogResultListener (this); }
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};

/**
    Alpha holds "Main" (a gain module of two channels: per-channel "Gain", a
    module-wide "Mute" with value labels and a read-only "Meter") and "Mix" (a
    module whose definition uses the aux byte: "Send"); Beta holds its own "Main".
    No configuration exists until a test makes one. Warnings and questions go to a
    scripted prompt service, dialogs to a scripted launcher.
*/
class V3rdPartyControlTest : public VMarwenDSPDeviceTest
{
protected:
    static constexpr int32_t gainModuleType = 5;
    static constexpr int32_t mixModuleType = 8;
    static constexpr uint8_t gainParameter = 1, muteParameter = 2, meterParameter = 3, sendParameter = 1;
    /** The channel byte of a parameter that belongs to the whole module. */
    static constexpr uint8_t noChannel = 255;

    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        defineModule (gainModuleType, "TPGain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
                      "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\""
                      " D_MIN=\"-800\" D_MAX=\"120\" D_STEP=\"1\" PRECISION=\"1\" UNIT=\"dB\" THIRD_TYPE=\"3\" THIRD_INC=\"TRUE\"/>"
                      "<DSP_PARAMETER ID=\"2\" NAME=\"Mute\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\""
                      " D_MIN=\"0\" D_MAX=\"1\" D_STEP=\"0\" MAP_STR=\"TRUE\" STR_0=\"Off\" STR_1=\"On\" THIRD_TYPE=\"1\""
                      " THIRD_TOGGLE=\"TRUE\"/>"
                      "<DSP_PARAMETER ID=\"3\" NAME=\"Meter\" MODTYPE=\"1\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\""
                      " THIRD_TYPE=\"3\" NON_CURRENT_VALUE_PARAM=\"TRUE\"/>");
        defineModule (mixModuleType, "TPMix", "<IO G_1_T_0_IN=\"1\" G_2_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"/>"
                      "<DSP_PARAMETER ID=\"1\" NAME=\"Send\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL_AUX\" DEFAULT=\"0\""
                      " THIRD_TYPE=\"2\"/>",
                      "IS_USE_AUX=\"TRUE\"");

        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        ASSERT_NE (dynamic_cast<VProjectContainer*> (object.get()), nullptr);
        project.reset (static_cast<VProjectContainer*> (object.release()));
        project->VsetName ("Hall");
        alpha = VnewDevice (VTestDSPDevices::dsp, project.get());
        beta = VnewDevice (VTestDSPDevices::dsp, project.get());
        ASSERT_TRUE (alpha != nullptr && beta != nullptr);
        alpha->VsetName ("Alpha");
        beta->VsetName ("Beta");
        alphaMain = addModule (*alpha, gainModuleType, "Main", 2);
        alphaMix = addModule (*alpha, mixModuleType, "Mix", 1);
        betaMain = addModule (*beta, gainModuleType, "Main", 1);
        ASSERT_TRUE (alphaMain != nullptr && alphaMix != nullptr && betaMain != nullptr);
        VaddModalDialogResultListener (&catcher);
    }

    void TearDown() override
    {
        VremoveModalDialogResultListener (&catcher);
        VdeleteAllDialogs();
        controls.clear();
        project.reset();
        // A loaded control takes proxies of its parameters until it is assigned.
        VProxyProcessorPool::VdeleteInstance();
        VDSPProxyManager::VdeleteInstance();
        VMarwenDSPDeviceTest::TearDown();
    }

    static VDSPCompilableComponent* addModule (VMarwenDSPDevice& device, int32_t type, const juce::String& name, int channels)
    {
        auto* schematic = device.VgetSchematic();
        if (schematic == nullptr)
            return nullptr;
        auto* module = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (type, schematic, nullptr));
        if (module == nullptr)
            return nullptr;
        module->VsetName (name);
        module->VsetInputGroupCount (channels);
        module->VsetOutputGroupCount (1);
        module->VreConstructIOPointsFromDefinition();
        module->vreGenerateCurrentValueList (false, false, 0, 0);
        schematic->VaddChild (module);
        return module;
    }

    static uint32_t key (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter)
    {
        return ((uint32_t) moduleType << 24) | ((uint32_t) channel << 16) | ((uint32_t) aux << 8) | parameter;
    }

    /** Gives the module's parameter a configuration as the device keeps them. */
    static void configure (VMarwenDSPDevice& device, VDSPModuleComponent& module, uint32_t configKey, const juce::String& name)
    {
        VDSP3rdPartyControlConfigEntry entry;
        entry.VsetName (name);
        ASSERT_TRUE (device.VaddThirdPartyControlConfig (module.VgetObjectID(), configKey, &entry)) << name;
    }

    static juce::String nameOf (VDSPModuleComponent& module, uint32_t configKey)
    {
        juce::String name;
        module.VgetThirdPartyConfigName (configKey, name);
        return name;
    }

    /** A control of the panel bound (offline) to one parameter of the module. */
    VControlBaseComponent* bind (VMarwenDSPDevice& device, VDSPModuleComponent& module, uint8_t moduleType, uint8_t channel,
                                 uint8_t aux, uint8_t parameter, int dspType = 0, const juce::String& attributes = {})
    {
        auto* control = controls.add (new VControlBaseComponent());
        control->VobjectInitialize();
        auto element = juce::parseXML ("<COMPONENT " + attributes + "><DSP_CONTROL DSP_TYPE=\"" + juce::String (dspType)
                                       + "\" MN=\"" + module.VgetDefinitionName() + "\" MID=\""
                                       + juce::String (module.VgetObjectID()) + "\" DEVICE_PERM_ID=\""
                                       + juce::String (device.VgetObjectID()) + "\" MT=\"" + juce::String (moduleType)
                                       + "\" C=\"" + juce::String (channel) + "\" A=\"" + juce::String (aux) + "\" P=\""
                                       + juce::String (parameter) + "\"/></COMPONENT>");
        EXPECT_NE (element, nullptr);
        if (element != nullptr)
            EXPECT_TRUE (control->VloadXML (*element));
        // Offline, as in a design: the module answers, no proxy is kept.
        control->VassignDSPModuleObject (&module);
        return control;
    }

    /** The texts of the alerts shown so far, in order. */
    juce::StringArray alertTexts() const
    {
        juce::StringArray texts;
        for (const auto& prompt : prompts.service.prompts)
            if (prompt.kind == "alert")
                texts.add (prompt.text);
        return texts;
    }

    static juce::String message (int number) { return VUtility::VgetMessageText (number); }

    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard launcher;
    V3rdPartyResultCatcher catcher;
    std::unique_ptr<VProjectContainer> project;
    VMarwenDSPDevice* alpha = nullptr;
    VMarwenDSPDevice* beta = nullptr;
    VDSPCompilableComponent* alphaMain = nullptr;
    VDSPCompilableComponent* alphaMix = nullptr;
    VDSPCompilableComponent* betaMain = nullptr;
    juce::OwnedArray<VControlBaseComponent> controls;
};
