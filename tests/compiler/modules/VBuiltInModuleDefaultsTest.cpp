// Every module of the built-in library: each parameter's default lies within its
// range, and a new module, made and placed as the schematic editor places a module
// dropped from the palette, starts with those defaults (with its built-in parameter
// resource's values where its definition has DEFINED_PARAM), no value clamped.
#include "support/VTestEnvironment.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VCompilableComponent.h"
#include "compiler/modules/VDSPValue.h"
#include "compiler/modules/VModulePreset.h"
#include "core/VEmbeddedResources.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VParameterDefinition.h"

#include <gtest/gtest.h>

namespace
{
constexpr int bandCountProperty = 12;   ///< "# of Bands" in the property panel

class BuiltInModuleDefaults : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        ASSERT_TRUE (manager().VloadAllDefinitions());
    }

    void TearDown() override
    {
        manager().VclearAllLibraries();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** Every module definition of the three module libraries. */
    static std::vector<const VDSPModuleDefinition*> moduleDefinitions()
    {
        std::vector<const VDSPModuleDefinition*> all;
        for (auto slot : { VDefinitionLibraryManager::awdspLibrary, VDefinitionLibraryManager::dspLibrary,
                           VDefinitionLibraryManager::ctlLibrary })
        {
            auto& library = manager().VgetLibrary (slot);
            for (const int id : library.VgetDefinitionIDList())
                if (auto* definition = library.VgetDefinitionByID (id))
                    if (auto* module = definition->VasDSPModuleDefinition())
                        all.push_back (module);
        }
        return all;
    }

    static bool isNumber (const juce::var& value)
    {
        return value.isInt() || value.isInt64() || value.isDouble() || value.isBool();
    }
};
} // namespace

TEST_F (BuiltInModuleDefaults, EveryParameterDefaultLiesWithinItsRange)
{
    const auto definitions = moduleDefinitions();
    ASSERT_GT (definitions.size(), 50u);
    int checked = 0;
    for (auto* definition : definitions)
        for (const auto number : definition->VgetParameterNumbers())
        {
            auto* parameter = definition->VgetParameterDefinition ((int) number);
            ASSERT_NE (parameter, nullptr) << definition->VgetName() << " " << (int) number;
            const auto& value = parameter->VgetDefaultValue();
            if (! isNumber (value) || parameter->VgetMinimum() > parameter->VgetMaximum())
                continue;
            ++checked;
            const auto stored = (juce::int64) value;
            EXPECT_TRUE (stored >= parameter->VgetMinimum() && stored <= parameter->VgetMaximum())
                << definition->VgetName() << " parameter " << (int) number << " \"" << parameter->VgetName()
                << "\": default " << stored << " outside " << parameter->VgetMinimum() << ".." << parameter->VgetMaximum();
        }
    EXPECT_GT (checked, 200);
}

TEST_F (BuiltInModuleDefaults, ANewModuleStartsWithItsDefaults)
{
    std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (130005, nullptr, nullptr));
    auto* schematic = dynamic_cast<VSchematicContainer*> (made.get());
    ASSERT_NE (schematic, nullptr);

    int modules = 0;
    for (auto* definition : moduleDefinitions())
    {
        if (manager().VgetLibrary (VDefinitionLibraryManager::ctlLibrary).VgetDefinitionByID (definition->VgetDefinitionID()) == definition)
            continue;   // control-logic modules live in control schematics
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (definition->VgetDefinitionID(), schematic, nullptr));
        auto* module = dynamic_cast<VCompilableComponent*> (object.get());
        if (module == nullptr)
            continue;
        SCOPED_TRACE (definition->VgetName().toStdString());
        object.release();
        // The schematic editor builds a dropped module's points (and with them its
        // values) before it adds the module.
        module->VreConstructIOPointsFromDefinition();
        schematic->VaddChild (module);
        ++modules;

        // A module whose definition names a parameter resource takes its values from
        // there: the resource must be built in (none of the library's modules has one yet).
        if (definition->VhasDefinedParameters())
        {
            const auto text = VUtility::VgetEmbeddedResourceText (definition->VgetName() + "_Param_xml");
            auto xml = juce::parseXML (text);
            ASSERT_NE (xml, nullptr) << "missing or broken " << definition->VgetName() << "_Param_xml";
            continue;
        }

        // A module of several bands is checked at each band count the property panel
        // offers, as the user sets it after the drop.
        juce::Array<int> bandCounts { 0 };
        if (definition->VisMultiFrequency())
            bandCounts = definition->VgetFrequencyChoices();
        for (const int bands : bandCounts)
        {
            SCOPED_TRACE (bands);
            if (bands > 0)
                module->VupdateObjectProperty (bandCountProperty, bands);
            const auto* values = module->VgetCurrentValueList();
            ASSERT_NE (values, nullptr);
            for (const auto key : values->VgetKeys())
            {
                const auto* value = values->VfindValue (key);
                auto* parameter = definition->VgetParameterDefinition ((int) value->VgetAddress().VgetParamID());
                ASSERT_NE (parameter, nullptr);
                EXPECT_EQ (value->VgetValue(), parameter->VgetDefaultValue())
                    << "parameter " << (int) value->VgetAddress().VgetParamID() << " \"" << parameter->VgetName()
                    << "\" channel " << (int) value->VgetAddress().VgetChannelID() << " aux "
                    << (int) value->VgetAddress().VgetAuxID();
            }
        }
    }
    EXPECT_GT (modules, 20);
}
