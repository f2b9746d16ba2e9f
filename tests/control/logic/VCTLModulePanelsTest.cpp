/*
 * Checks that the embedded panel of each module type from 800400 to 800409 and from 800501 to
 * 800508 has a control for every parameter of its definition. The definition's name leads to the
 * XML resource, whose panel is flattened into PanelControl records and a list of row labels. Each
 * parameter is then looked up among the records and its placement compared with its scope and
 * module type. The search goes from definition to panel only, so additional controls in a panel do
 * not fail it.
 */
#include "VCTLTestSupport.h"

#include "core/VEmbeddedResources.h"
#include "core/VXmlReader.h"
#include "model/definitions/VParameterDefinition.h"

using VCTLModulePanelsTest = VCTLTest;

namespace
{
/** One control of a panel: its key parts and how it is placed. */
struct PanelControl
{
    juce::String module;
    // Taken from MT, C and P, with -1 for a missing attribute; as a channel, -1 can never match
    // the 0 or 255 searched for.
    int moduleType, channel, parameter;
    bool perInput, perOutput, readOnly;
};

// Gives one record per DSP_CONTROL, so a component with two keys yields two records that share its
// placement flags. Only direct children are visited, and a flag counts only when its text is
// exactly TRUE.
std::vector<PanelControl> panelControls (const juce::XmlElement& panel)
{
    std::vector<PanelControl> controls;
    for (auto* component : panel.getChildWithTagNameIterator ("COMPONENT"))
        for (auto* key : component->getChildWithTagNameIterator ("DSP_CONTROL"))
            controls.push_back ({ key->getStringAttribute ("MN"), key->getIntAttribute ("MT", -1), key->getIntAttribute ("C", -1),
                                  key->getIntAttribute ("P", -1), component->getStringAttribute ("PER_INPUT") == "TRUE",
                                  component->getStringAttribute ("PER_OUTPUT") == "TRUE",
                                  component->getStringAttribute ("NON_CONTROLLABLE") == "TRUE" });
    return controls;
}

juce::StringArray panelRowLabels (const juce::XmlElement& panel)
{
    juce::StringArray labels;
    for (auto* component : panel.getChildWithTagNameIterator ("COMPONENT"))
        if (component->hasAttribute ("DYNAMIC_LABEL_TEXT"))
            labels.add (component->getStringAttribute ("DYNAMIC_LABEL_TEXT"));
    return labels;
}
} // namespace

TEST_F (VCTLModulePanelsTest, EveryConversionAndByteModuleHasAPanelCoveringItsParameters)
{
    std::vector<int32_t> types;
    for (int32_t t = 800400; t <= 800409; ++t)
        types.push_back (t);
    for (int32_t t = 800501; t <= 800508; ++t)
        types.push_back (t);

    for (const auto type : types)
    {
        auto* definition = dynamic_cast<VDSPModuleDefinition*> (
            manager().VgetLibrary (VDefinitionLibraryManager::ctlLibrary).VgetDefinitionByID (type));
        ASSERT_NE (definition, nullptr) << type;
        const auto name = definition->VgetName();
        SCOPED_TRACE (name);

        // The resource name is built from the definition's name, so renaming a module without its
        // panel fails here.
        const auto text = VUtility::VgetEmbeddedResourceText ("Pelora_" + name + "_xml");
        ASSERT_TRUE (text.isNotEmpty());
        juce::String reason;
        const auto root = VUtility::VparseXml (text, &reason);
        ASSERT_NE (root, nullptr) << reason;
        ASSERT_EQ (root->getNumChildElements(), 2);
        const auto* panel = root->getChildByName ("EXPANABLE_PANEL");
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getIntAttribute ("DEF_ID"), 130021);

        const auto controls = panelControls (*panel);
        const auto rows = panelRowLabels (*panel);
        for (const auto number : definition->VgetParameterNumbers())
        {
            auto* parameter = definition->VgetParameterDefinition (number);
            ASSERT_NE (parameter, nullptr);
            const bool perChannel = parameter->VgetScope() == VParameterDefinition::scopeChannel;
            const int moduleType = parameter->VgetModuleType();
            // A parameter of channel scope is sought at channel 0 alone, where the panel holds it
            // once and marks it per input or per output; any other is sought at 255.
            const auto found = std::find_if (controls.begin(), controls.end(), [&] (const PanelControl& c) {
                return c.module == name && c.moduleType == moduleType && c.parameter == number && c.channel == (perChannel ? 0 : 255);
            });
            ASSERT_NE (found, controls.end()) << "parameter " << (int) number;
            EXPECT_EQ (found->perInput || found->perOutput, perChannel) << (int) number;
            if (perChannel)
            {
                // The row label has to carry the placeholder that fits the marking: #i for inputs,
                // #o for outputs.
                EXPECT_TRUE (rows.contains (found->perInput ? "#i" : "#o")) << (int) number;
            }
            // Values are shown, settings edited; the constants of BCONST are set by the user.
            const bool userValue = moduleType != VCTLModuleComponent::stateModuleType || (type == 800400 && number == 0);
            // A parameter of the state module type must be read-only and any other editable, with
            // parameter 0 of 800400 as the one state value that is editable.
            EXPECT_EQ (found->readOnly, ! userValue) << (int) number;
        }
    }
}
