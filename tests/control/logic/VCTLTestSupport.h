#pragma once

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include "compiler/data/VDSPMarwenNetlist.h"
#include "control/logic/VCTLClock.h"
#include "control/logic/VCTLCompilableComponent.h"
#include "control/logic/VCTLProcessRunner.h"
#include "control/logic/VControlSchematicContainer.h"
#include "model/connectivity/VIO.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"

#include <gtest/gtest.h>

#include <memory>

/** Definition IDs of a few built-in control-logic modules the tests place. */
namespace VCTLTypes
{
    constexpr int32_t logicIO = 800000, numericIO = 800001, binaryIO = 800006;
    constexpr int32_t andGate = 800100, orGate = 800101, notGate = 800102;
    constexpr int32_t numericConstant = 800300, numericAdd = 800304;
}

/**
    The fixture of control-logic tests: a fresh data folder, the log captured up to
    debug level, every built-in definition loaded and an empty control schematic
    made by the object factory.

    Modules are placed with `addModule` (through the factory, as a project load
    does) or, for a test's own module class, with `placeModule`; `link` wires an
    output to an input. `run` starts a `VCTLProcessRunner` on the schematic's modules
    with a manual clock, the way module tests drive a module's run time.
*/
class VCTLTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        manager().VclearAllLibraries();
        ASSERT_TRUE (manager().VloadAllDefinitions());
        schematic.reset (dynamic_cast<VControlSchematicContainer*> (
            VBaseObject::VcreateObject (VControlSchematicContainer::objectTypeID, nullptr, nullptr)));
        ASSERT_NE (schematic, nullptr);
    }

    void TearDown() override
    {
        runner.reset();
        schematic.reset();
        manager().VclearAllLibraries();
        log.reset();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** Registers a control-module definition of the test's own (children: `IO` and
        `CTL_PARAMETER` elements) in the control-logic library. */
    static void define (int32_t type, const juce::String& name, const juce::String& children,
                        const juce::String& attributes = {})
    {
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (type) + "\" NAME=\"" + name + "\" "
                                       + attributes + ">" + children + "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), type);
        auto& library = manager().VgetLibrary (VDefinitionLibraryManager::ctlLibrary);
        if (auto* old = library.VgetDefinitionByID (type))
            library.vremoveDefinition (old);
        ASSERT_TRUE (library.vaddDefinition (std::move (definition)));
    }

    /** A built-in module placed on the schematic; group counts set when given (> 0). */
    template <class Module = VCTLCompilableComponent>
    Module* addModule (int32_t type, const juce::String& name, int numIn = 0, int numOut = 0, int x = 0, int y = 0)
    {
        auto* module = dynamic_cast<Module*> (VBaseObject::VcreateObject (type, schematic.get(), nullptr));
        EXPECT_NE (module, nullptr) << type;
        if (module == nullptr)
            return nullptr;
        return place (module, name, numIn, numOut, x, y);
    }

    /** A module of the test's own class, typed as a built-in definition, placed. */
    template <class Module>
    Module* placeModule (int32_t type, const juce::String& name, int numIn = 0, int numOut = 0)
    {
        auto* module = new Module();
        module->VsetObjectTypeID (type);
        module->VsetParent (schematic.get());
        module->VobjectInitialize();
        return place (module, name, numIn, numOut, 0, 0);
    }

    /** Output o of one module linked to input i of another. */
    static bool link (VCTLCompilableComponent* from, int o, VCTLCompilableComponent* to, int i)
    {
        auto* point = from->VgetOutputPoint (o);
        return point != nullptr && point->VcreateNewOutputLink (from->VgetObjectID(), o, to->VgetObjectID(), i) != nullptr;
    }

    /** Compiles the schematic into a file of the data folder; the digest is kept and
        messages are appended to `messageText`. */
    bool compile (const juce::String& fileName = "ProjectControlSchematic.xml")
    {
        compiledFile = configRoot().getChildFile (fileName);
        messageLevel = 0;
        return schematic->VcompileControlSchematic (compiledFile, {}, {}, digest, messageLevel, messageText);
    }

    /** A runner with a manual clock over the schematic's modules, started. */
    VCTLProcessRunner& run()
    {
        clock = std::make_shared<VCTLManualClock>();
        runner = std::make_unique<VCTLProcessRunner> (clock);
        juce::Array<VCTLModuleComponent*> modules;
        for (auto* module : schematic->VgetControlModules())
            modules.add (module);
        runner->Vstart (modules, schematic->VgetMaxIOBuffer());
        return *runner;
    }

    /** A first-line netlist ready for parameter segments. */
    static VDSPMarwenNetlist::Ptr makeNetlist()
    {
        VDSPMarwenNetlist::Ptr netlist (new VDSPMarwenNetlist());
        EXPECT_TRUE (netlist->VinitializeNetlistHeader (5, 1));
        return netlist;
    }

    /** The netlist's parameter text as bytes (NUL and CR included). */
    static std::string parameterText (const VDSPMarwenNetlist& netlist)
    {
        uint32_t length = 0;
        const auto* text = netlist.VgetParameterText (length);
        return text != nullptr ? std::string ((const char*) text, length) : std::string();
    }

    /** What an object writes as XML (mode 1: values and presets too). */
    static juce::String save (VBaseObject& object, int mode = 1)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (object.VsaveXML (out, mode, nullptr, nullptr));
        return out.toString();
    }

    std::unique_ptr<VLogCapture> log;
    std::unique_ptr<VControlSchematicContainer> schematic;
    std::shared_ptr<VCTLManualClock> clock;
    std::unique_ptr<VCTLProcessRunner> runner;
    juce::File compiledFile;
    juce::String digest, messageText;
    int messageLevel = 0;

private:
    template <class Module>
    Module* place (Module* module, const juce::String& name, int numIn, int numOut, int x, int y)
    {
        module->VsetName (name);
        module->VsetPosition (x, y);
        if (numIn > 0)
            module->VsetInputGroupCount (numIn);
        if (numOut > 0)
            module->VsetOutputGroupCount (numOut);
        module->VreConstructIOPointsFromDefinition(); // points and current values, as the editor makes them
        schematic->VaddChild (module);
        return module;
    }
};
