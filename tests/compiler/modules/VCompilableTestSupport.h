#pragma once

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include "model/ids/VScopedIOBufferAllocators.h"
#include "compiler/modules/VCompilableComponent.h"
#include "compiler/points/VCompilableIO.h"
#include "compiler/points/VCompilableLink.h"
#include "core/VXmlEnvelope.h"
#include "model/connectivity/VIOElementNameTables.h"
#include "model/containers/VDocumentContainer.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"

#include <gtest/gtest.h>

#include <map>

/** Object-type IDs of the test modules; their definitions are registered by the fixture. */
constexpr int32_t testGainType = 66101;     ///< one audio input and output per channel
constexpr int32_t testMixerType = 66102;    ///< `NUM_IN` inputs, `NUM_OUT` outputs, aux parameters
constexpr int32_t testSourceType = 66103;   ///< an `IS_SIGNAL_SOURCE` module with one output
constexpr int32_t testPlainType = 66104;    ///< a module that is not compilable, one audio input

/**
    A compilable module as the DSP and control-logic subclasses will be: audio points
    served by the current audio allocator, logic and control points by the logic
    allocator. Its built-in parameter resources come from a table the test fills.
*/
class VTestCompilable : public VCompilableComponent
{
public:
    void VobjectInitialize() override
    {
        VCompilableComponent::VobjectInitialize();
        VsetElementNames (VIOElementNames::VgetDSPModuleNames());
    }

    bool VcalculateHopCount() override
    {
        ++hopQuestions;
        return VCompilableComponent::VcalculateHopCount();
    }

    uint16_t VgetNextIOBuffer (int32_t kind, uint16_t& highestAudio, uint16_t& highestLogic) override
    {
        const bool audio = kind == 0;
        const auto id = audio ? VUniqueAudioIOBufferID::VgetNextIOBufferID() : VUniqueLogicIOBufferID::VgetNextIOBufferID();
        raise (audio ? highestAudio : highestLogic, id);
        return id;
    }

    void VreleaseIOBuffer (int32_t kind, uint16_t id) override
    {
        released.add (id);
        if (kind == 0)
            VUniqueAudioIOBufferID::VreleaseIOBufferID (id);
        else
            VUniqueLogicIOBufferID::VreleaseIOBufferID (id);
    }

    uint16_t VgetEmptyInputIOBuffer (int32_t kind, uint16_t& highestAudio, uint16_t& highestLogic) override
    {
        return empty (kind, true, highestAudio, highestLogic);
    }

    uint16_t VgetEmptyOutputIOBuffer (int32_t kind, uint16_t& highestAudio, uint16_t& highestLogic) override
    {
        return empty (kind, false, highestAudio, highestLogic);
    }

    int32_t VgetParameterProcessorType (int32_t valueType) override { return valueType == 4 ? 2 : 0; }

    bool VisSourceModule() override
    {
        auto* definition = VgetDSPModuleDefinition();
        return definition != nullptr && definition->VisSignalSource();
    }

    bool VsaveXML (juce::OutputStream& s, int mode, void* a, void* b) override
    {
        return VUtility::VwriteToStream (s, "\n<COMPONENT") && VCompilableComponent::VsaveXML (s, mode, a, b)
            && VUtility::VwriteToStream (s, "\n</COMPONENT>");
    }

    /** How often the module was asked for its hop count. */
    int hopQuestions = 0;
    /** Buffers this module gave back, in order. */
    juce::Array<uint16_t> released;
    /** The built-in resources this module sees, by name. */
    static std::map<juce::String, juce::String>& resources()
    {
        static std::map<juce::String, juce::String> table;
        return table;
    }

protected:
    juce::MemoryBlock vgetResourceData (const juce::String& name) override
    {
        const auto it = resources().find (name);
        if (it == resources().end())
            return {};
        return juce::MemoryBlock (it->second.toRawUTF8(), it->second.getNumBytesAsUTF8());
    }

private:
    static void raise (uint16_t& highest, uint16_t id)
    {
        if (id != 0xFFFF && id > highest)
            highest = id;
    }

    static uint16_t empty (int32_t kind, bool input, uint16_t& highestAudio, uint16_t& highestLogic)
    {
        VIOBufferIDAllocator* allocator = kind == 0 ? (VIOBufferIDAllocator*) VUniqueAudioIOBufferID::VgetCurrentAllocator()
                                                    : (VIOBufferIDAllocator*) VUniqueLogicIOBufferID::VgetCurrentAllocator();
        if (allocator == nullptr)
            return 0xFFFF;
        const auto id = input ? allocator->VgetEmptyInputID() : allocator->VgetEmptyOutputID();
        raise (kind == 0 ? highestAudio : highestLogic, id);
        return id;
    }
};

/** A module of another family: connectivity only, nothing to compile. */
class VTestPlainModule : public VModuleConnectivityComponent
{
public:
    void VobjectInitialize() override
    {
        VModuleConnectivityComponent::VobjectInitialize();
        VsetElementNames (VIOElementNames::VgetDSPModuleNames());
    }
};

/** A schematic whose children are test modules. */
class VTestSchematic : public VDocumentContainer
{
public:
    VTestSchematic()
    {
        VsetObjectTypeID (130002);
        VobjectInitialize();
        vsetAcceptedChildElementNames ({ "COMPONENT" });
        VcreateUniqueRegistries (true, false);
    }

    /** A module of this schematic that is not placed yet. */
    VTestCompilable* VcreateModule (int32_t type)
    {
        return static_cast<VTestCompilable*> (vcreateObject (type, this));
    }

    VTestCompilable* VaddModule (int32_t type, const juce::String& name, int numIn = 1, int numOut = 1)
    {
        auto* module = VcreateModule (type);
        module->VsetName (name);
        module->VsetInputGroupCount (numIn);
        module->VsetOutputGroupCount (numOut);
        module->VreConstructIOPointsFromDefinition();
        VaddChild (module);
        return module;
    }

    VTestPlainModule* VaddPlainModule (const juce::String& name)
    {
        auto* module = new VTestPlainModule();
        module->VsetObjectTypeID (testPlainType);
        module->VsetParent (this);
        module->VobjectInitialize();
        module->VsetName (name);
        module->VsetInputGroupCount (1);
        module->VreConstructIOPointsFromDefinition();
        VaddChild (module);
        return module;
    }

    /** Links output o of one module to input i of another; false when refused. */
    static bool link (VCompilableComponent* from, int o, VConnectivityComponent* to, int i)
    {
        auto* point = from->VgetOutputPoint (o);
        return point != nullptr
            && point->VcreateNewOutputLink (from->VgetObjectID(), o, to->VgetObjectID(), i) != nullptr;
    }

protected:
    VBaseObject* vcreateObject (int32_t type, VBaseObject* parent) override
    {
        if (type < testGainType || type > testSourceType)
            return VBaseObject::VcreateObject (type, parent, nullptr);
        auto* module = new VTestCompilable();
        module->VsetObjectTypeID (type);
        module->VsetParent (parent);
        module->VobjectInitialize();
        return module;
    }
};

/**
    A fresh data folder, the log captured and the test modules' definitions in the DSP
    library:
    - "TestGain": an audio input and output per `NUM_IN` channel; parameter 1 (Gain,
      per channel, default 5), parameter 2 (Mute, module-wide, default 0), parameter 3
      (a `NO_PRESET` level per channel), parameter 4 (a `LIMIT` flag per channel);
    - "TestMixer": `NUM_IN` inputs and `NUM_OUT` outputs; parameter 1 per channel and
      aux (`CHANNEL_AUX`, default 7), parameter 2 per aux (`AUX`), parameter 3 per aux
      of channel 0 (`AUX_CHNL0`);
    - "TestSource": a signal source with one audio output.
*/
class VCompilableTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        manager().VclearAllLibraries();
        VTestCompilable::resources().clear();
        define (testGainType, "TestGain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
                "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>"
                "<DSP_PARAMETER ID=\"2\" NAME=\"Mute\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\"/>"
                "<DSP_PARAMETER ID=\"3\" NAME=\"Level\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"9\" NO_PRESET=\"TRUE\"/>"
                "<DSP_PARAMETER ID=\"4\" NAME=\"Limit\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" LIMIT=\"TRUE\"/>",
                "SUPPORT_EXPORT_CONFIG=\"TRUE\"");
        define (testMixerType, "TestMixer", "<IO G_1_T_0_IN=\"1\" G_2_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"/>"
                "<DSP_PARAMETER ID=\"1\" NAME=\"Send\" MODTYPE=\"4\" DUPLICATE_POLICY=\"CHANNEL_AUX\" DEFAULT=\"7\"/>"
                "<DSP_PARAMETER ID=\"2\" NAME=\"Bus\" MODTYPE=\"4\" DUPLICATE_POLICY=\"AUX\" DEFAULT=\"1\"/>"
                "<DSP_PARAMETER ID=\"3\" NAME=\"First\" MODTYPE=\"4\" DUPLICATE_POLICY=\"AUX_CHNL0\" DEFAULT=\"2\"/>");
        define (testSourceType, "TestSource", "<IO G_0_T_0_OUT=\"1\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        define (testPlainType, "TestPlain", "<IO G_1_T_0_IN=\"1\"/>");
    }

    void TearDown() override
    {
        manager().VclearAllLibraries();
        VTestCompilable::resources().clear();
        log.reset();
        VTempDataFolder::TearDown();
    }

    static VDefinitionLibraryManager& manager() { return VDefinitionLibraryManager::VgetInstance(); }

    /** Registers a DSP module definition, in place of one with the same ID. */
    static void define (int32_t type, const juce::String& name, const juce::String& children,
                        const juce::String& attributes = {})
    {
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (type) + "\" NAME=\"" + name + "\" "
                                       + attributes + ">" + children + "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), type);
        auto& library = manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary);
        if (auto* old = library.VgetDefinitionByID (type))
            library.vremoveDefinition (old);
        ASSERT_TRUE (library.vaddDefinition (std::move (definition)));
    }

    static juce::String save (VBaseObject& object, int mode = 1)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (object.VsaveXML (out, mode, nullptr, nullptr));
        return out.toString();
    }

    static int intValue (const VCompilableComponent& m, uint32_t key)
    {
        juce::var v;
        return m.VgetCurrentValue (key, v) ? (int) v : -1;
    }

    std::unique_ptr<VLogCapture> log;
};
