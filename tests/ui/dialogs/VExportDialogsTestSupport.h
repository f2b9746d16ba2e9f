#pragma once

// The project the export dialogs work on: "Hall" with two first-line DSP devices,
// "Alpha" and "Beta" (each holding its schematic), and a system view in which
// "Mixer" feeds "Amp A" and "Amp B" through three cables each.
#include "model/devices/VMarwenDSPDeviceSupport.h"

#include "core/VSystemSettings.h"
#include "model/definitions/VConnectivityObjectDefinition.h"
#include "model/system/VSystemComponent.h"
#include "model/system/VSystemLink.h"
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
struct VExportResultCatcher : VModalDialogResultListener
{
    ~VExportResultCatcher() override { VremoveModalDialogResultListener (this); }
    void VmodalDialogResultCallback (int id, int result) override { results.push_back ({ id, result }); }
    std::vector<std::pair<int, int>> results;
};

/**
    The project's children in order: Alpha, Beta, Amp A (inputs fed by cables 1 to
    3), Amp B (cables 4 to 6) and Mixer (outputs only), so that the bill of material
    numbers them 1 to 5. Prompts go to a scripted prompt service, dialogs to a
    scripted launcher; the last used folder starts in the test's own folder.
*/
class VExportDialogsTest : public VMarwenDSPDeviceTest
{
protected:
    static constexpr int32_t ampType = 70001;
    static constexpr int32_t mixerType = 70002;

    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        defineSystemComponent (ampType, "T_AMP", "<IO G_0_T_4_IN=\"3\"/>");
        defineSystemComponent (mixerType, "T_MIXER", "<IO G_0_T_4_OUT=\"6\"/>");

        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        ASSERT_NE (dynamic_cast<VProjectContainer*> (object.get()), nullptr);
        project.reset (static_cast<VProjectContainer*> (object.release()));
        project->VsetName ("Hall");

        alpha = VnewDevice (VTestDSPDevices::dsp, project.get());
        beta = VnewDevice (VTestDSPDevices::dsp, project.get());
        ASSERT_TRUE (alpha != nullptr && beta != nullptr);
        alpha->VsetName ("Alpha");
        beta->VsetName ("Beta");
        alpha->VsetPosition (20, 20);
        beta->VsetPosition (20, 200);

        ampA = addSystemComponent (ampType, "Amp A", 250, 20);
        ampB = addSystemComponent (ampType, "Amp B", 250, 200);
        mixer = addSystemComponent (mixerType, "Mixer", 250, 380);
        ASSERT_TRUE (ampA != nullptr && ampB != nullptr && mixer != nullptr);
        for (int i = 0; i < 6; ++i)
        {
            auto* amp = i < 3 ? ampA : ampB;
            auto* link = mixer->VgetOutputPoint (i)->VcreateNewOutputLink (mixer->VgetObjectID(), i, amp->VgetObjectID(), i % 3);
            auto* cable = dynamic_cast<VSystemLink*> (link);
            ASSERT_NE (cable, nullptr) << i;
            cable->VsetCableTexts (juce::String (101 + i), "CAT5", juce::String (10 + i) + " m",
                                   i == 3 ? "Stage & left" : "", "");
        }
        // Everything lies within the size a new drawing starts with.
        project->VupdateDrawingSize();
        VSystemSettings::get().lastUsedFolder = configRoot();
        VaddModalDialogResultListener (&catcher);
    }

    void TearDown() override
    {
        VremoveModalDialogResultListener (&catcher);
        VdeleteAllDialogs();
        project.reset();
        VMarwenDSPDeviceTest::TearDown();
    }

    static void defineSystemComponent (int32_t type, const juce::String& name, const juce::String& children)
    {
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (type) + "\" NAME=\"" + name + "\">" + children
                                       + "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VConnectivityObjectDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), type);
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::systemComponentLibrary).vaddDefinition (std::move (definition)));
    }

    VSystemComponent* addSystemComponent (int32_t type, const juce::String& name, int x, int y)
    {
        auto* component = dynamic_cast<VSystemComponent*> (VBaseObject::VcreateObject (type, project.get(), nullptr));
        if (component == nullptr)
            return nullptr;
        component->VreConstructIOPointsFromDefinition();
        project->VaddChild (component);
        component->VsetName (name);
        component->VsetManufacturer ("Acme");
        component->VsetModel (name == "Mixer" ? "MX-6" : "PA-3");
        component->VsetPosition (x, y);
        component->VsetSize (100, 80);
        return component;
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

    /** A folder of the test's own, made fresh. */
    juce::File freshFolder (const juce::String& name) const
    {
        const auto folder = configRoot().getChildFile (name);
        folder.deleteRecursively();
        EXPECT_TRUE (folder.createDirectory());
        return folder;
    }

    static juce::String message (int number) { return VUtility::VgetMessageText (number); }
    static juce::String caption (int number) { return VUtility::VgetCaptionText (number); }

    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard launcher;
    VExportResultCatcher catcher;
    std::unique_ptr<VProjectContainer> project;
    VMarwenDSPDevice* alpha = nullptr;
    VMarwenDSPDevice* beta = nullptr;
    VSystemComponent* ampA = nullptr;
    VSystemComponent* ampB = nullptr;
    VSystemComponent* mixer = nullptr;
};

/** The interpreter that has the module (Debian's first, else the first python3 on the path); empty when none has it. */
inline juce::String VfindPythonWith (const char* module)
{
    for (auto* candidate : { "/usr/bin/python3", "python3" })
    {
        juce::ChildProcess probe;
        if (probe.start (juce::StringArray { candidate, "-c", juce::String ("import ") + module })
            && probe.waitForProcessToFinish (30000) && probe.getExitCode() == 0)
            return candidate;
    }
    return {};
}
