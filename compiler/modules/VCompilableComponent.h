#pragma once

#include "compiler/modules/VModuleComponentListener.h"
#include "compiler/modules/VModulePreset.h"
#include "model/connectivity/VModuleConnectivityComponent.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

class VCompilableIO;
class VComponentEditingAttributes;
class VDSPModuleDefinition;
class VDSPParameterAddress;
class VParameterDefinition;

/**
    The base of every module a schematic compiler turns into processing steps: the
    DSP modules of a DSP schematic and the control-logic modules of a control
    schematic.

    On top of the module connectivity component it keeps
    - the compile state: the module ID (`DYNAMIC_ID`, the module's number in the
      compiled data), the hop count that orders modules for processing, the flags of
      the hop-count walk and of the IO-buffer assignment;
    - the module's stored values: one current-value list (a `VModulePreset` with ID
      1000, one value per parameter copy its definition asks for) and up to 200
      module presets;
    - its DSP type (`DSP_TYPE`: 0 second product line, 1 first), an aux count (the
      third layout dimension of the values, set by DSP modules), optional editing
      attributes and the value listeners.

    Compiling: the compiler resets the compile state of every module
    (`VinitializeCompileState`, part of each subclass's compile initialisation),
    asks the modules for their hop counts (1 for a source or a module without
    connected input, else one more than the largest hop count feeding it), then
    serves the modules in rising hop-count order (`VassignIOBuffer`): a module's
    outputs get new buffers before the buffers of its inputs go back, and a buffer
    returns to its allocator when the last module reading it has been served. Which
    allocator serves which point kind is the subclass's choice (the four buffer
    operations are pure here).

    Links that would close a signal loop are refused by `VcheckFeedbackLoop`.

    The module owns its current-value list, presets and editing attributes;
    listeners are only referenced. Message thread only, except the proxy look-up of
    `vreGenerateCurrentValueList`, which asks the installed `VCurrentValueSource`.
*/
class VCompilableComponent : public VModuleConnectivityComponent
{
public:
    static constexpr uint16_t noBufferID = 0xFFFF;
    static constexpr uint16_t currentValueListID = VModulePreset::currentValueListID;
    static constexpr int numPresets = VModulePreset::numPresets;
    static constexpr Family family = compilableModuleFamily;
    /** The element of an older file's current-value list in a second-line module. */
    static constexpr uint16_t oldCurrentValueListID = 70;

    VCompilableComponent();
    /** Deletes the current-value list, the presets and the editing attributes. */
    ~VCompilableComponent() override;

    //==============================================================================
    // VBaseObject and the connectivity component

    /** Editing attributes deleted, DSP type and aux count 0, layout unknown, no
        current-value list and no presets, compile state reset; then the base. */
    void VobjectInitialize() override;
    /** The module connectivity clone, then aux count, DSP type, a copy of the
        current-value list and of every preset (editing attributes, layout and
        listeners are not copied). */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The connectivity load, then the `PRESET` children (ID 1000, or 70 in a DSP
        type 0 module, is the current-value list; 0..199 a preset; any other ID fails
        the load), then the current-value list is generated when none came, then the
        `EDIT_ATTR` children. */
    bool VloadXML (const juce::XmlElement& element) override;
    /** The base attributes, then `DSP_TYPE` (default 0). */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The connectivity part (attributes, ">", IO points); any mode other than 0 then
        writes the current-value list, the presets 0 to 199 and the editing
        attributes. The subclass or container writes the element's tags. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** The base attributes, then `DSP_TYPE`. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** The base rebuild; when it succeeds the current-value list is brought to the new
        layout and, with `DEFINED_PARAM`, the values of the definition's built-in
        parameter resource are taken. The answer is the base's. */
    bool VreConstructIOPointsFromDefinition() override;
    /** False when the origin module can be reached from this module's outputs, that
        is, when a new link from the origin into this module would close a signal
        loop (a link into itself included). A module visited once for a stamp
        answers true again for that stamp. */
    bool VcheckFeedbackLoop (VConnectivityComponent* origin, int flag, int32_t stamp) override;

    /** A fresh stamp for one run of the loop check; never the initial stamp of a module. */
    static int32_t VgetNewFeedbackPassStamp() noexcept;

    //==============================================================================
    // Answers of the subclasses

    /** Whether the module starts a hop-count chain; false in the base. */
    virtual bool VisSourceModule();
    /** Whether the module is a signal output; false in the base. */
    virtual bool VisSinkModule();
    virtual bool VisSourceAndSinkModule();
    /** The module definition's name; empty in the base. */
    virtual juce::String VgetDefinitionName();
    /** The DSP core the module runs on; 0 in the base. */
    virtual int32_t VgetCoreNumber();

    /** A newly taken buffer for a point kind; raises the highest-ID counter of the
        allocator family it came from. */
    virtual uint16_t VgetNextIOBuffer (int32_t pointKind, uint16_t& highestAudioID, uint16_t& highestLogicID) = 0;
    /** Gives a buffer of a point kind back to its allocator. */
    virtual void VreleaseIOBuffer (int32_t pointKind, uint16_t bufferID) = 0;
    /** The fixed buffer unconnected inputs of that kind read. */
    virtual uint16_t VgetEmptyInputIOBuffer (int32_t pointKind, uint16_t& highestAudioID, uint16_t& highestLogicID) = 0;
    /** The fixed buffer unconnected outputs of that kind write. */
    virtual uint16_t VgetEmptyOutputIOBuffer (int32_t pointKind, uint16_t& highestAudioID, uint16_t& highestLogicID) = 0;

    virtual int32_t VgetDSPType();
    /** The processor type (`MAR_PROC_T`) under which a parameter of that value type
        (`VT`) is addressed. */
    virtual int32_t VgetParameterProcessorType (int32_t valueType) = 0;

    virtual bool VcalculateHopCount();
    virtual void VassignIOBuffer (int32_t hopCount, uint16_t& highestAudioID, uint16_t& highestLogicID);
    virtual void VreleaseCompletedIOBuffers();

    /** The editing attributes, created where the subclass supports them; none in the base. */
    virtual VComponentEditingAttributes* VobtainEditingAttributes();

    /** The module's DSP module definition, or null when its definition is of another
        kind (or missing). */
    virtual const VDSPModuleDefinition* VgetDSPModuleDefinition() const;

    /** The buffer a physical IO card module gives the point at an index; the other
        modules have none (0xFFFF). */
    virtual uint16_t VgetIOBufferForPhysicalPoint (int32_t pointIndex);

    //==============================================================================
    // Compile state

    /** Hop count -1, highest input hop count 0, the four flags cleared (inputs ready
        set for a module without input points) and every compilable IO point reset;
        false when a point cannot be reset. Part of every compile initialisation. */
    bool VinitializeCompileState();

    int32_t VgetHopCount() const noexcept                   { return hopCount; }
    /** A point list itself, no point read: for walks that fetch modules ahead. */
    const juce::Array<VIO*>& VgetPointList (bool inputList) const noexcept
    {
        return const_cast<VCompilableComponent*> (this)->vgetList (inputList);
    }
    /** Where the part of the object a compile walk reads ends (the point lists and
        the compile state lie before it, the presets after it). */
    const void* VgetCompileStateEnd() const noexcept        { return &compileListIndex + 1; }
    /** The module's place in the list the compile walks, -1 outside a compile: the
        walk along the links fetches the modules listed after it ahead. */
    int32_t VgetCompileListIndex() const noexcept           { return compileListIndex; }
    void VsetCompileListIndex (int32_t index) noexcept      { compileListIndex = index; }
    void VsetHopCount (int32_t count) noexcept              { hopCount = count; }
    bool VisHopCountComplete() const noexcept               { return hopCountComplete; }
    bool VisReadyForAssignment() const noexcept             { return readyForAssignment; }
    /** Set by the compile step that places the module in processing order. */
    void VsetReadyForAssignment (bool ready) noexcept       { readyForAssignment = ready; }

    /** `DYNAMIC_ID`: the module's number in the compiled data. */
    uint16_t VgetModuleID() const noexcept                  { return moduleID; }
    void VsetModuleID (uint16_t id) noexcept                { moduleID = id; }

    /** False when one of the first input-count points is a connected compilable point. */
    bool VhasNoConnectedInput() const;

    /** What a compile that keeps a compact copy of the links hears of a module: each
        connected compilable input by its index, then each link of each connected
        compilable output with the component, its ID and the input index it leads to. */
    class CompileLinkVisitor
    {
    public:
        virtual ~CompileLinkVisitor() = default;
        virtual void VvisitConnectedInput (int32_t index) = 0;
        virtual void VvisitOutputLink (const VConnectivityComponent* destination, uint16_t destinationID,
                                       int32_t destinationIndex) = 0;
    };

    /** Tells the visitor the module's connected points and output links, as the
        hop-count walk reads them. False, the visitor told part of it, when one has a
        shape that walk treats on its own (a connected point of the other direction, a
        link that is not compilable): a compact copy cannot stand for it. */
    bool VvisitCompileLinks (CompileLinkVisitor& visitor) const;
    /** Takes a hop count worked out elsewhere, as a finished hop-count walk leaves
        it: the count, the highest input hop count, inputs ready and the walk done. */
    void VtakeHopCount (int32_t count, int32_t highestInputCount) noexcept;
    /** Gives each connected output the hop count, and through its links the inputs
        they lead to, as the hop-count walk does once the module knows its count. */
    void VsetConnectedOutputHopCounts (int32_t count);

    /** Gives the input point at an index the buffer (logged when the index is out of
        range or the point is not a connected compilable point). */
    void VsetComponentInputIOBuffer (int32_t index, uint16_t bufferID);
    /** Gives the input point at an index the hop count (logged likewise, and when the
        point is not an input). */
    void VsetComponentInputHopCount (int32_t index, int32_t count);

    /** The compilable point at an index of the input or output list, or null. */
    VCompilableIO* VgetCompilableInput (int32_t index) const;
    VCompilableIO* VgetCompilableOutput (int32_t index) const;

    //==============================================================================
    // DSP type, aux count, editing attributes, listeners

    void VsetDSPType (int32_t type) noexcept                { dspType = type; }
    int32_t VgetAuxCount() const noexcept                   { return auxCount; }
    void VsetAuxCount (int32_t count) noexcept              { auxCount = count; }

    /** The editing attributes, never created here. */
    VComponentEditingAttributes* VgetEditingAttributes() const noexcept { return editingAttributes.get(); }

    /** Ignores null and listeners already registered. */
    void VaddModuleComponentListener (VModuleComponentListener* listener);
    void VremoveModuleComponentListener (VModuleComponentListener* listener);
    /** Tells every value listener, the last registered first. */
    void VnotifyCurrentValueUpdated (uint32_t key, bool bulk);
    /** Tells every value listener the new band count, the last registered first. */
    void VnotifyBandCountChanged (int32_t bandCount);

    //==============================================================================
    // Presets (valid indexes 0 to 199)

    /** Replaces the preset at the index by a new empty one with that ID (logged for
        an index above 199, or when it cannot be created). */
    void vcreateEmptyPreset (uint16_t index);
    /** Deletes the preset at a valid index; false for an invalid index. */
    bool VremovePreset (uint16_t index);
    /** Deletes the preset at a valid index; always true. */
    bool VdeletePreset (uint16_t index);
    bool VhasPreset (uint16_t index) const;
    /** The preset at a valid index, or null. */
    VModulePreset* VgetPreset (uint16_t index) const;
    /** A DSP module definition without `NO_PRESET`. */
    bool VisPresetSupported() const;

    /** Stores all current values as the preset; true without doing anything for a
        module whose definition has `NO_PRESET`. */
    bool VsetCurrentValueToPreset (uint16_t index);
    /** Applies the preset's values to the current-value list, tells the listeners
        (0, bulk) and marks the module modified. */
    bool VapplyPresetToCurrentValues (uint16_t index);
    /** Copies one current value into the preset (creating the preset). */
    bool VcopyCurrentValueToPreset (uint16_t index, uint32_t key);
    /** Removes one value from the preset; the preset goes when it is left empty. */
    bool VremovePresetValue (uint16_t index, uint32_t key);
    bool VpresetHasValue (uint16_t index, uint32_t key) const;
    bool VsetPresetValueByAddress (uint16_t index, uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter,
                                   const juce::var& value);
    void VcollectPresetValues (uint16_t index, juce::Array<VDSPValue*>& list, const juce::String& listText);
    /** Every preset loses the keys the current-value list does not hold. */
    void VremoveObsoletePresetValues();

    //==============================================================================
    // Current values

    /** The current-value list, or null. */
    VModulePreset* VgetCurrentValueList() const noexcept    { return currentValues.get(); }
    bool VgetCurrentValue (uint32_t key, juce::var& value) const;
    /** The value at (module type, channel, aux 0, parameter). */
    bool VgetCurrentValueByAddress (uint8_t moduleType, uint8_t channel, uint8_t parameter, juce::var& value) const;
    /** Sets a value of the list, tells the listeners (key, not bulk) and marks the
        module modified; false without a list. */
    bool VsetCurrentValue (uint32_t key, const juce::var& value);
    /** The same for the module-wide value of a parameter (module type 0, channel 0xFF, aux 0). */
    bool VsetModuleWideValue (uint8_t parameter, const juce::var& value);

    /** Builds or brings up to date the current-value list from the module definition:
        one value per parameter and per copy its `DUPLICATE_POLICY` asks for. With the
        same layout the list is kept and only missing keys are added (and values set
        again on `reset`); another layout builds a new list that keeps the values of
        the keys that still exist, and every preset loses the keys that went. With
        `fromDevice` and a device ID, values come from the device's value proxies
        where one holds the parameter. */
    void vreGenerateCurrentValueList (bool reset, bool fromDevice, uint32_t deviceIDLow, uint32_t deviceIDHigh);
    /** Resets one channel's per-channel `NO_PRESET` values to their defaults. */
    void vreGenerateCurrentValueList (uint8_t channel);
    /** All values back to their defaults (or the built-in parameter resource's), then
        the listeners (0, bulk) and the modified mark. */
    void VresetCurrentValues();
    /** The one-channel reset, then the listeners (0, bulk) and the modified mark. */
    void VresetNonPresetChannelValuesAndNotify (uint8_t channel);
    /** Takes the current values from the device's value proxies; true. */
    bool VrefreshCurrentValuesFromDevice (uint64_t deviceID);
    void VdeleteCurrentValueList();

    /** The layout the list was built for: input groups, output groups, parameter
        count; -1 each while none is known. */
    std::array<int32_t, 3> VgetListLayout() const noexcept  { return listLayout; }

    //==============================================================================
    // Copy and paste between modules, limit values

    /** Copies the current values into the application's copy buffer with what this
        module is; false without a DSP module definition or a list. */
    bool VcopyParameters();
    /** True when the copy buffer came from a module of the same definition name,
        `NUM_IN`, `NUM_OUT` and aux count. */
    bool VcanPasteParameters() const;
    /** The definition's `SUPPORT_EXPORT_CONFIG`. */
    bool VcanExportParameters() const;
    /** The number of current values of `LIMIT` parameters that are 1. */
    int VcountLimitValues() const;

    //==============================================================================
    // DSP parameter files ("*.dspxml") and built-in parameter resources. Each
    // failure puts the text for the user into `errorText`.

    /** Writes the current values to the file (through a temporary file beside it,
        renamed onto it); a failure leaves the file as it was. */
    bool VexportCurrentValueToFile (const juce::File& target, juce::String& errorText);
    /** Replaces the current-value list by the file's, when the file is a DSP
        parameter file of this module's definition and layout; a refused file leaves
        the list as it was. */
    bool VimportCurrentValueFromFile (const juce::File& source, juce::String& errorText);
    /** The same from a built-in resource (its header is not read); a resource that
        does not parse is only logged. */
    bool VimportCurrentValueFromResource (const juce::String& resourceName, juce::String& errorText);

    /** The name of the built-in parameter resource of a definition name. */
    static juce::String VgetParameterResourceName (const juce::String& definitionName);

protected:
    /** The bytes of a built-in resource (empty when there is none). */
    virtual juce::MemoryBlock vgetResourceData (const juce::String& resourceName);

    /** The hop-count walk state, for modules that place themselves in the processing
        order their own way (the feedback module). */
    bool visInputsReady() const noexcept                    { return inputsReady; }
    void vsetInputsReady (bool ready) noexcept              { inputsReady = ready; }
    int32_t vgetHighestInputHopCount() const noexcept       { return highestInputHopCount; }
    void vsetHighestInputHopCount (int32_t count) noexcept  { highestInputHopCount = count; }
    void vsetHopCountComplete (bool complete) noexcept      { hopCountComplete = complete; }
    void vsetReleaseGuard (bool guard) noexcept             { releaseGuard = guard; }
    /** The editing attributes, made through the object factory with that type the
        first time they are asked for; none when the factory gives no such object. */
    VComponentEditingAttributes* vobtainEditingAttributes (int32_t objectTypeID);

private:
    /** The slot of the preset at the index, or the place it would go. */
    std::vector<std::pair<uint16_t, std::unique_ptr<VModulePreset>>>::const_iterator vfindPresetSlot (uint16_t index) const;
    /** Puts the preset at the index, replacing one there. */
    void vputPreset (uint16_t index, std::unique_ptr<VModulePreset> preset);
    enum class ImportResult { imported, wrongShape, nothingFound };

    void vrecordListLayout();
    ImportResult vimportFromRoot (const juce::XmlElement& root);
    void vimportDefinedParameters();
    bool vcanHoldValues() const;
    std::unique_ptr<VModulePreset> vcreatePresetObject (VBaseObject* parent);
    juce::String vvalueErrorSuffix (uint8_t channel, int parameter) const;
    bool vgetValueFromDevice (uint64_t deviceID, const VParameterDefinition& parameter,
                              const VDSPParameterAddress& address, juce::var& value);

    uint16_t moduleID = 0;
    int32_t hopCount = -1;
    int32_t highestInputHopCount = 0;
    bool inputsReady = false;
    bool hopCountComplete = false;
    bool readyForAssignment = false;
    bool releaseGuard = false;
    bool releasingInputs = false;
    int32_t dspType = 0;
    int32_t auxCount = 0;
    int32_t compileListIndex = -1;
    std::unique_ptr<VModulePreset> currentValues;
    /** The presets the module has, ascending by index: most modules have a few of the
        200, and a slot for each would cost more than the module's other fields. */
    std::vector<std::pair<uint16_t, std::unique_ptr<VModulePreset>>> presets;
    std::unique_ptr<VComponentEditingAttributes> editingAttributes;
    std::array<int32_t, 3> listLayout { -1, -1, -1 };
    int32_t feedbackPassStamp = 0;            // beside the layout, where it fills the padding
    juce::ListenerList<VModuleComponentListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VCompilableComponent)
};
