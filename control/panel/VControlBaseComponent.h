#pragma once

#include "compiler/modules/VModuleComponentListener.h"
#include "control/logic/VCTLBindableControl.h"
#include "control/panel/VControlGraphSlots.h"
#include "control/panel/VControlListenerList.h"
#include "control/panel/VControlModuleLink.h"
#include "control/panel/VControlModulePresets.h"
#include "control/panel/VControlParameterList.h"
#include "control/panel/VControlProxyFollower.h"
#include "devices/values/VDSPProxySink.h"
#include "model/containers/VDriverProtocolControl.h"
#include "model/connectivity/VDragableComponent.h"
#include "model/connectivity/VSizableComponentWebPageMap.h"
#include "model/devices/frame/VPanelControl.h"
#include "model/object/VComponentDestroyedListener.h"
#include "model/params/VParameterAttachment.h"
#include "model/params/VParameterBinding.h"
#include "protocols/VParameterBindingFactory.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_set>
#include <vector>

class VControlComponentListener;
struct VDeviceMaps;
class VDeviceGenericParameterID;
class VDSP3rdPartyParameterID;
class VDSPGenericParameterID;
class VDSPModuleComponent;
class VDSPParameterID;
class VDSPPeloraParameterID;
class VDSPProxy;
class VGraphControlParameter;
class VParameterDefinition;
class VProjectContainer;

/**
    The model of every control-panel item that shows or changes a parameter (dials,
    buttons, meters, LEDs, graphs, text boxes, preset buttons, the items of CAN, mini
    and wall-controller panels).

    It owns the identifiers of the parameters it is bound to (in load order), the
    32-bit hashes of those identifiers, up to ten graph-curve records (one per graph
    type 0 to 9), its own value range, presentation flags and one current value. The
    control type names the kind of parameter: 1 DSP parameter of the maker's
    processors, 2 third-party raw command, 3 generic protocol, 4 Lua driver, 5 the
    processor platform.

    Values: offline (`onlineMode` 0) the control is bound to a DSP module of the
    design and its value lives in the module's current-value list, shared with every
    control bound to the same parameter; online (mode 1) it holds one DSP proxy per
    parameter, sends the user's changes to them and follows their change messages.
    Its views register as `VControlComponentListener`s.

    Editing: the parameter IDs are added, merged, removed and re-pointed here; every
    operation that recomputes a key rebuilds the hash set, so that offline updates
    keep reaching the control. The property display reads and edits the control's
    rows; refused edits show a warning box. Web export: the control registers its
    parameters in the export's page map and writes the common part of its entry in
    the page script, every text escaped for a JavaScript string; the kinds with an
    entry of their own write its frame around that part.

    It is the `VPanelControl` the project finds on a panel page: the kind is the
    control type and a value read is `VreadParameterValues`.

    Owns its parameter identifiers and graph records; definitions, the DSP module,
    proxies and listeners belong to others (proxies count their users; the module
    tells the control before it is destroyed). Everything runs on the message thread;
    a proxy's value is copied under the proxy's own lock. Failures are logged at level
    1 and reported by a false result; nothing is shown to the user.
*/
class VControlBaseComponent : public VDragableComponent,
                              public VComponentDestroyedListener,
                              public VModuleComponentListener,
                              public VCTLBindableControl,
                              public VPanelControl,
                              public VDriverProtocolControl
{
public:
    /** Control types (`controlType`). */
    enum ControlType
    {
        dspControl = 1,
        thirdPartyControl = 2,
        genericControl = 3,
        luaDriverControl = 4,
        grenmoorControl = 5
    };

    /** Marks a maximum or a step as not set. */
    static constexpr int32_t notSetMaximum = 2147483647;
    /** Marks a minimum as not set (not -2147483648). */
    static constexpr int32_t notSetMinimum = -2147483647;
    /** The kind bits every control sets in the sizable flag word. */
    static constexpr uint32_t controlFlags = 0xD8;
    /** Number of graph-curve slots (graph types 0 to 9). */
    static constexpr int numGraphSlots = VControlGraphSlots::numSlots;
    /** `GRAPH_TYPE` of the loudspeaker graph (three curves in slots 0, 5 and 6). */
    static constexpr int32_t loudspeakerGraphType = VControlGraphSlots::loudspeakerGraphType;

    /** Passed as the first context of `VsaveXML`, asks for the parameter details
        (effective range, unit, precision and value labels) of types 1 and 5. */
    static void* VparameterDetailsContext() noexcept;
    /** Passed as the second context of `VsaveXML`, asks the kinds made from a palette
        definition to write its name (`DEF_NAME`) and the older name attributes that
        files of earlier versions read; other savers pass null. */
    static void* VdefinitionNameContext() noexcept;

    VControlBaseComponent();
    /** Releases the proxies, detaches from the module and deletes the parameter IDs
        and graph records. */
    ~VControlBaseComponent() override;

    //==============================================================================
    // Model object (slots 1 to 6)

    /** The defaults of every field, the expandable initialisation, the control flag
        bits, width 60 and height 40. */
    void VobjectInitialize() override;
    /** Copies this control into a target control (settings, parameter IDs, graph
        records); another class is refused with a log line. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The attributes, the parameter-ID and graph children, the graph on the element
        itself, then the proxy remap. */
    bool VloadXML (const juce::XmlElement& element) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** "\n<COMPONENT", the attributes, ">", the parameter IDs (a to-all-devices
        control only its first), the graph records and "\n</COMPONENT>". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    /** The expandable attributes, then those of the control that differ from their
        defaults (texts escaped); with the details context also the parameter details. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    // Properties (slots 7, 8)

    /** The sizable rows, the rows of the control type, then 95 and the effective
        range as value texts (23 to 25). */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** The sizable rows first, then the control's rows; a refused edit shows a
        warning box and changes nothing. True when the value was taken. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    //==============================================================================
    // Web panel export (slots 30, 31)

    /** Registers every parameter in the page map (the first context, a
        `VWebPageMap*`) under the page number (the second, an `int32_t*`) and writes
        nothing: a kind without an entry of its own (graph, CTL text editor and box,
        update-preset, CAN, mini and wall-controller controls) adds no half entry to
        the page's script. The kinds with an entry write their frame around
        `VwriteWebCommonBlock` and call this after it. False (logged) when a stream,
        the page map or the page number is missing. */
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;
    /** The common part of the control's `G_objectList` entry: geometry and colours,
        the bound parameters, the definition's range and value labels, then
        `nonControl` and the effective range, unit and precision, the last property
        without a separator. Every text is escaped for a JavaScript string. False
        (logged) for a missing stream or definition, false when a write fails. */
    bool VwriteWebCommonBlock (juce::OutputStream* html, juce::OutputStream* script);
    /** For each parameter still in the page map (the first context), one line
        `<DSP DEV="0x.." NAME=".." MT=".." MOD=".." CH=".." AUX=".." PARAM=".."
        PAGE="p, q" ></DSP>` with the pages in ascending order, the parameter taken
        out of the map so that it is listed once per export. False when a write fails
        or the map is missing. */
    bool VgenerateWebServerConfig (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** The page-map key of a parameter: its 64-bit key (signed), ":", its device ID. */
    static juce::String VgetWebPageMapKey (VDSPParameterID& parameter);

    //==============================================================================
    // Dynamic names (slots 32, 33)

    /** Copies the dynamic names and, into another control, the own range. */
    void VcloneDynamicDisplayNames (VBaseObject* target) override;
    /** Clears the dynamic names, the own range and the fixed value. */
    void VclearDynamicDisplayNames() override;

    //==============================================================================
    // Re-pointing parameter IDs (slots 34, 35, 44, 45)

    /** Points the parameter IDs at the project's devices: a to-all-devices control
        rebuilds its device list from the DSP devices and expands again; every other
        ID takes the device ID its permanent ID maps to (0 when absent; -1 and -2 name
        the project's scheduler and controller processors), generic IDs also the
        device's key attributes. The keys are rebuilt. */
    virtual void VremapParameterDevices (const VDeviceMaps& maps);
    /** Type 1: every own-processor ID takes the DSP type (key recomputed). */
    virtual void VsetParameterDSPType (int32_t dspType);
    /** Every parameter ID takes the device permanent ID. */
    virtual void VsetParameterDevicePermID (uint16_t permID);
    /** Every parameter ID takes the module ID (key recomputed). */
    virtual void VsetParameterModuleID (uint16_t moduleID);

    //==============================================================================
    // Values and texts (slots 36 to 43)

    virtual juce::String VgetCurrentValueText();
    /** The definition's value labels; empty without a definition. */
    virtual juce::StringArray VgetValueLabels();
    virtual juce::String VgetOptionLabel (int32_t value);
    virtual juce::String VgetValueText (int32_t rawValue);
    /** Converts a displayed number into `valueVar` (types 1 and 5 only inside the
        effective range) and returns it. */
    virtual const juce::var& VconvertToVarValue (double displayed);
    /** A displayed number as a raw value; `currentValue` when it leaves the range. */
    virtual int32_t VconvertToRawValue (double displayed);
    virtual int32_t VconvertToRawValueUnclamped (double displayed);
    virtual double VconvertToDisplayValue (int32_t rawValue);

    //==============================================================================
    // Binding (slots 46 to 53)

    /** Takes the first proxy's value as a proxy change would. */
    virtual void VrefreshFromFirstProxy();
    /** Asks the first proxy to read its value from the device, when it may. */
    virtual void VreadParameterValues();
    /** Binds to a DSP module (type 1; null re-binds the remembered one) or marks the
        control attached (other types). */
    virtual void VattachDSPModuleObject (VDSPModuleComponent* module);
    virtual void VdetachDSPModuleObject();
    /** Leaves every proxy and lowers its user count. */
    virtual void VreleaseDSPProxies();
    /** Takes one proxy per parameter ID and computes the online-ready state; false
        (logged) when a proxy cannot be had, keeping those taken before. */
    virtual bool vremapAllDSPProxy();
    /** Points every parameter ID at the device (generic ones also take its key
        attributes), then remaps as `vremapAllDSPProxy`. */
    virtual bool vremapAllDSPProxyToNewDevice (uint64_t deviceID, const VDeviceGenericParameterID* keyAttributes);
    /** A value entering the control from a proxy or the module; the same value again
        changes nothing and tells nobody. */
    virtual void VsetValueFromVar (const juce::var& value);

    //==============================================================================
    // Value updates

    /** A user's value leaves the control: snapped to the step, stored and, unless it
        equals the current value (and `forceValueSend` is clear), sent to the proxies
        or stored in the module's current-value list. False when the value cannot be
        delivered (no module offline, an invalid mode). */
    bool VupdateNetworkDSPValue (int32_t value);
    /** Text value (types 1 and 5 with a definition, 3 and 4 with their parameter). */
    bool VupdateNetworkDSPValue (const juce::String& text);
    /** Double value (the same types as text). */
    bool VupdateNetworkDSPValue (double value);
    /** Byte value (types 1 and 5 with a definition); an identical block is true
        without sending. */
    bool VupdateNetworkDSPValue (const juce::MemoryBlock& bytes);

    /** Enters offline edit mode bound to the module (null: the remembered one). */
    void VassignDSPModuleObject (VDSPModuleComponent* module);
    void VgoOnlineWithProxies();
    void VgoOnlineOnNewDevice (uint64_t deviceID, const VDeviceGenericParameterID* keyAttributes);
    /** Detaches, releases the proxies and takes the integer 0. */
    void VresetValueBinding();

    /** The parameter cache of an ID (see the class comment of the binding); resets
        the value from the definition's default. The definition for types 1 and 5. */
    VParameterDefinition* vobtainDSPParameterCache (VDSPParameterID* parameter);
    /** The cache of the first parameter ID; logged when there is none. */
    void VupdateDSPParameterCache();
    /** Types 2 and 3: an unset range takes the parameter's raw range, an unset step 1. */
    void VinitControlRangeFromParameter();
    /** Re-derives value, doubles and text from `valueVar` and tells the views. */
    void VrefreshValueFromVar();

    /** Switches the periodic (meter) reading of the proxies. */
    void VenableProxyMeterReading (bool on);
    /** The first proxy's read command text, or its write command text for `valueVar`. */
    void VgetReadCommandText (juce::String& text);
    void VgetWriteCommandText (juce::String& text);

    //==============================================================================
    // Ranges (raw units)

    int32_t VgetControlMinValue() const;
    int32_t VgetControlMaxValue() const;
    int32_t VgetControlStepValue() const;
    int32_t VgetParameterMinValue() const;
    int32_t VgetParameterMaxValue() const;
    void VsetControlMinValue (int32_t value);
    void VsetControlMaxValue (int32_t value);
    void VsetControlStepValue (int32_t value);
    double VconvertToControlDisplayValue (int32_t rawValue);

    //==============================================================================
    // Parameter IDs

    /** Rebuilds `parameterKeys` from the parameter IDs. */
    void VrebuildParameterKeys();
    /** Types 1 and 5: appends the ID, adds its hash, refreshes the cache and marks the
        control modified; false (the ID dropped) for another type. */
    bool VaddDSPParameterID (std::unique_ptr<VDSPParameterID> parameter);
    /** Adds copies of the other control's IDs that this control lacks (an empty
        control takes the kind of the first dropped ID); false for type 2, for a
        control without IDs or when every one was bound already. */
    bool VmergeDSPParameterIDs (const VControlBaseComponent* other);
    /** Types 1, 3, 4, 5: removes and deletes every occurrence of the ID and its hash;
        the caller refreshes the cache. */
    bool VremoveDSPParameterID (VDSPParameterID* parameter);
    /** Unbinds, deletes every ID and clears the to-all-devices settings. Always true. */
    bool VclearDSPParameters();
    /** Unbinds and deletes every ID (nothing else changes). */
    void VdeleteParameterIDs();
    /** True when either control has no ID, else whether the first IDs name the same
        module parameter. */
    bool VisSameDSPParameter (const VControlBaseComponent* other) const;
    /** Type 4: the control's own range becomes the first generic parameter's raw range
        where it fits. */
    void VsyncGenericParameterRange();
    /** With exactly one ID: its aux (channel) number, key recomputed; with several
        logged and nothing changed. */
    void VsetDSPParameterAuxID (uint8_t aux);
    void VsetDSPParameterChannelID (uint8_t channel);
    /** Every platform ID takes the offset (module name) and rebuilds its path. */
    void VsetPlatformParameterOffset (int32_t offset);
    void VsetPlatformParameterModuleName (const juce::String& name);
    /** Type 1: every own-processor ID of DSP type 1 takes the device. */
    void VsetFirstLineParameterDevice (uint16_t permID, uint64_t deviceID);
    /** The first generic ID takes the protocol its permanent ID maps to. */
    void VremapGenericParameterDevice (const std::map<uint16_t, int32_t>& protocols) override;
    /** With a generic first ID: type 4 and the protocol. */
    void VsetLuaDriverProtocol (int32_t protocolID) override;
    /** Type 4 with a new generic ID whose one key attribute is the text "Default". */
    void VcreateDefaultLuaDriverParameter();
    /** Type 3 (2) with a new empty generic (third-party) ID appended. */
    void VcreateGenericParameter();
    void VcreateThirdPartyParameter();
    /** Type 1: each own-processor ID's device ID, each once. */
    void VcollectDeviceIDs (juce::Array<uint64_t>& deviceIDs) const;
    /** Type 4 (3) with a generic first ID: its protocol, once. */
    void VcollectLuaDriverProtocols (juce::Array<int32_t>& protocols) const;
    void VcollectGenericProtocols (juce::Array<int32_t>& protocols) const;
    /** Where the parameter lives (device, module, channel, aux, name); caption 60
        ("Unknown") when that cannot be told. */
    juce::String VgetParameterInfoText();
    /** Type 1: the text of the definition's decimal places; empty otherwise. */
    juce::String VgetDecimalChoiceText() const;

    //==============================================================================
    // Presets of the bound module (type 1 offline; indexes 0 to 199)

    bool VhasPresetValue (int presetIndex) const;
    /** Removes the control's values from the preset, deleting a preset left empty;
        true when every parameter had a value there. */
    bool VremoveValuesFromPreset (int presetIndex);
    /** Stores the control's current values in the preset (created when missing); true
        when every value was found. True, doing nothing, for a control that keeps no
        presets. */
    bool VcopyCurrentValuesToPreset (int presetIndex);
    bool VcanStoreInPreset() const;

    //==============================================================================
    // Third-party names kept by the bound module (type 1, offline)

    bool VhasParameter3rdPartyName() const;
    juce::String VgetParameter3rdPartyName() const;
    /** Names the single parameter in the module's third-party list (the device keeps
        names unique); the message says why a name was refused. */
    bool VupdateParameter3rdPartyName (const juce::String& name, juce::String& message);
    bool VremoveParameter3rdPartyName();
    // The per-device forms of the component base stay callable beside these.
    using VComponent::VgetThirdPartyControlIDCounter;
    using VComponent::VisThirdPartyControlNameFree;
    int32_t VgetThirdPartyControlIDCounter();
    bool VisThirdPartyControlNameFree (const juce::String& name);
    /** A to-all-devices control replaces its parameter IDs by one copy of the pattern
        per device of `allDeviceIDs` (a missing DSP type counts as 0); false, changing
        nothing, for another control, without devices or when the pattern's kind has
        no per-device copies. The pattern may be one of the IDs replaced. */
    bool VexpandToAllDevices (const VDSPParameterID& pattern);
    /** Sets the target devices of a to-all-devices control and their DSP types (used
        pairwise; a missing DSP type counts as 0 in the expansion). */
    void VsetAllDevices (const juce::Array<uint64_t>& deviceIDs, const juce::Array<int32_t>& dspTypes);
    /** Describes the one own-processor parameter of a type-1 control in a project, by
        channel and aux, while the description is empty: the name alone, "Band a+1
        name" for a per-band control, "In c+1 Out a+1 name" when the aux is an index
        of the control, else "Ch c+1 name" (255 = no channel or aux). */
    void VgenerateParameterDescription();
    /** The description of a parameter name at a channel and aux, as above. */
    static juce::String VdescribeParameter (const juce::String& name, uint8_t channel, uint8_t aux, bool auxIsIndex,
                                            bool perBand);

    //==============================================================================
    // Listeners

    void VaddListener (VControlComponentListener* listener);
    void VremoveListener (VControlComponentListener* listener);

    //==============================================================================
    // Interfaces of the control

    void VcurrentValueUpdatedHandler (uint32_t key, bool force) override;
    void VcomponentDestroyed (VComponent* component) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // What a control IO module made from this control asks of it

    int32_t VgetBindingControlType() const override                 { return controlType; }
    int VgetBindingParameterCount() const override                  { return VgetNumParameterIDs(); }
    VDSPParameterID* VgetBindingParameter() const override          { return VgetFirstParameterID(); }
    const VParameterDefinition* VgetBindingDefinition() const override { return parameterDefinition; }
    int32_t VgetBindingMinimum() const override                     { return VgetControlMinValue(); }
    int32_t VgetBindingMaximum() const override                     { return VgetControlMaxValue(); }
    int32_t VgetBindingStep() const override                        { return VgetControlStepValue(); }
    int32_t VgetBindingParameterMinimum() const override            { return VgetParameterMinValue(); }
    int32_t VgetBindingParameterMaximum() const override            { return VgetParameterMaxValue(); }
    double VconvertBindingToDisplay (int32_t rawValue) override     { return VconvertToDisplayValue (rawValue); }
    bool VhasDynamicBindingMaximum() const override                 { return VisDynamicInputMaximum() || VisDynamicOutputMaximum(); }
    juce::String VgetBindingInfoText() override                     { return VgetParameterInfoText(); }

    //==============================================================================
    // Accessors

    int32_t VgetControlType() const noexcept               { return controlType; }
    void VsetControlType (int32_t type) noexcept            { controlType = type; }
    bool VisThirdPartyControl() const noexcept              { return controlType == thirdPartyControl; }
    bool VisGenericControl() const noexcept                 { return controlType == genericControl; }
    bool VisLuaDriverControl() const noexcept               { return controlType == luaDriverControl; }
    bool VisOnline() const noexcept                         { return onlineMode == 1; }
    int32_t VgetOnlineMode() const noexcept                 { return onlineMode; }
    bool VisUsable() const noexcept                         { return onlineMode == 0 || (follower.VisReady() && ! onlineDisabled); }
    bool VisControllable() const noexcept                   { return ! nonControllable; }
    bool VisOperable() const noexcept                       { return ! nonControllable && ! moduleAttached; }
    bool VisProxiesReady() const noexcept                   { return follower.VisReady(); }
    bool VisModuleAttached() const noexcept                 { return moduleAttached; }
    bool VhasParameters() const noexcept                    { return ! parameterIDs.empty(); }
    int VgetNumParameterIDs() const noexcept                { return (int) parameterIDs.size(); }
    VDSPParameterID* VgetFirstParameterID() const noexcept override;
    /** The control type, as the project asks it of a panel control. */
    int32_t VgetControlKind() const override               { return controlType; }
    /** `VreadParameterValues`, as the project asks it of a panel control. */
    void VstartValueRead() override                         { VreadParameterValues(); }
    VDSPParameterID* VgetParameterID (int index) const noexcept;
    const std::unordered_set<uint32_t>& VgetParameterKeys() const noexcept { return parameterList.VgetKeys(); }
    /** The graph record of a type 0 to 9, or null. */
    const VGraphControlParameter* VgetGraphControl (int type) const noexcept;
    uint8_t VgetParameterChannelID() const;
    juce::String VgetParameterModuleDefinitionName() const;
    int32_t VgetParameterDSPType() const;
    int32_t VgetParameterProcessorType() const;
    juce::String VgetParameterPath() const;
    /** Offline, the project that holds the bound module of a type-1 control; else null. */
    VProjectContainer* VgetDSPModuleProjectContainer() const;
    juce::String VgetParameterUnit() const;
    int32_t VgetParameterPrecision() const;
    bool VisPeriodicReadEnabled() const;
    bool VisMiniControlType (int32_t type) const;
    bool VisModuleTypeOne() const;
    bool VisValueTypeFour() const;
    bool VgetThirdToggle() const;
    bool VgetThirdIncrement() const;
    int32_t VgetThirdType() const;
    /** The definition's choice numbers (value + 1), parallel to `VgetValueLabels`. */
    juce::Array<int> VgetValueLabelIDs() const;
    VParameterDefinition* VgetParameterDefinition() const noexcept { return parameterDefinition; }
    VDSPModuleComponent* VgetDSPModule() const noexcept     { return moduleLink.VgetBound(); }
    /** The proxies the online sink follows (for views and inspection). */
    const std::vector<VDSPProxy*>& VgetDSPProxies() const noexcept { return proxyView->VgetProxies(); }

    bool VgetShowUnit() const noexcept                      { return showUnit; }
    void VsetShowUnit (bool flag) noexcept                  { showUnit = flag; }
    bool VgetModuleTypeOne() const noexcept                 { return moduleTypeOne; }
    int32_t VgetCurrentValue() const noexcept               { return attachment.VgetValue().current; }
    double VgetScaledValue() const noexcept                 { return attachment.VgetValue().scaled; }
    double VgetDisplayValue() const noexcept                { return attachment.VgetValue().display; }
    const juce::var& VgetValueVar() const noexcept          { return attachment.VgetValue().var; }
    const juce::String& VgetParameterDescription() const noexcept { return parameterDescription; }
    void VsetParameterDescription (const juce::String& text) { parameterDescription = text; }
    int32_t VgetFixedValue() const noexcept                 { return fixedValue; }
    void VsetFixedValue (int32_t value) noexcept            { fixedValue = value; }
    bool VgetUseAux() const noexcept                        { return useAux; }
    void VsetOnlineDisabled (bool flag) noexcept            { onlineDisabled = flag; }
    bool VisOnlineDisabled() const noexcept                 { return onlineDisabled; }
    bool VisAlwaysOnline() const noexcept                   { return alwaysOnline; }
    void VsetToAllDevices (bool flag) noexcept              { toAllDevices = flag; }
    bool VisToAllDevices() const noexcept                   { return toAllDevices; }
    const juce::Array<uint64_t>& VgetAllDeviceIDs() const noexcept { return allDeviceIDs; }
    const juce::Array<int32_t>& VgetAllDSPTypes() const noexcept { return allDSPTypes; }
    int32_t VgetMinValue() const noexcept                   { return minValue; }
    int32_t VgetMaxValue() const noexcept                   { return maxValue; }
    int32_t VgetStepValue() const noexcept                  { return stepValue; }
    const juce::String& VgetControlDescription() const noexcept { return controlDescription; }
    void VsetControlDescription (const juce::String& text)  { controlDescription = text; }
    int32_t VgetNetDelay() const noexcept                   { return netDelay; }
    void VsetNetDelay (int32_t delay) noexcept              { netDelay = delay; }
    int32_t VgetForceValueSend() const noexcept             { return forceValueSend; }
    void VsetForceValueSend (int32_t flag) noexcept         { forceValueSend = flag; }
    bool VisPeriodicReadRequested() const noexcept          { return periodicReadRequested; }

protected:
    /** Whether the own-processor rows show the parameter's whole address, fixed (13 to
        18), in place of the parameter list; the preset button does. */
    virtual bool vfillsParameterAddressRows() const;

    /** Sets the value mode as it stands (0 offline, 1 online; anything else is refused
        by the sends). */
    void vsetOnlineMode (int32_t mode) noexcept             { onlineMode = mode; }
    /** Sets whether the proxies have what the control needs (the kinds that start
        without a value clear it at initialisation). */
    void vsetProxiesReady (bool ready) noexcept             { follower.VsetReady (ready); }
    /** Forgets the control's own range and step (all three not set). */
    void vclearOwnRange() noexcept
    {
        maxValue = notSetMaximum;
        minValue = notSetMinimum;
        stepValue = notSetMaximum;
    }
    /** The graph record of a type 0 to 9, or null, for the kinds that change its band
        count or module (the graph control). */
    VGraphControlParameter* vgetGraphControlRecord (int type) noexcept
    {
        return graphControls.Vget (type);
    }
    /** The control's online and offline sinks (a kind with sinks of its own asks the
        online one about a source it does not follow). */
    const VParameterSinks& vgetSinks() const noexcept       { return sinks; }
    /** The control's views, told the last registered first. */
    VControlListenerList& vgetListeners() noexcept          { return listeners; }

private:

    // Properties
    /** The property rows of each parameter family, one implementation each. */
    struct FamilyRows;
    struct ThirdPartyRows;
    struct ProtocolRows;
    struct ProcessorRows;


    // Parameter IDs
    /** What the control's family decides beside its values. */
    const VParameterFamilyTraits& vfamily() const noexcept  { return VParameterFamilyTraits::Vof (controlType); }
    /** What the module edited offline keeps for the parameters (a control of a
        family with design modules, offline; otherwise no module). */
    VControlModulePresets vmodulePresets() const;


    // Values
    /** The control's own range as the binding reads it. */
    VBindingRange vownRange() const noexcept                { return { minValue, maxValue, stepValue, showUnit }; }
    /** How a send is delivered: forced while `forceValueSend` is set, after the
        network delay when it lies in 100 to 2000 ms. */
    VSendOptions vsendOptions() const noexcept
    {
        VSendOptions options;
        options.force = forceValueSend != 0;
        options.delayMs = (netDelay >= 100 && netDelay <= 2000) ? netDelay : -1;
        return options;
    }

    // Proxies
    /** What the control asks of its proxies. */
    VControlProxyFollower::Rules vproxyRules() const noexcept { return { toAllDevices, alwaysOnline }; }

    //==============================================================================
    bool moduleTypeOne = false;
    bool onlineDisabled = false;
    int32_t controlType = dspControl;
    int32_t onlineMode = 1;
    bool periodicReadRequested = false;
    /** The parameter IDs in load order and the hash of each. */
    VControlParameterList parameterList;
    VControlParameterList::IDs& parameterIDs { parameterList.VgetIDs() };
    VControlGraphSlots graphControls;
    bool showUnit = true;
    int32_t maxValue = notSetMaximum;
    int32_t minValue = notSetMinimum;
    int32_t stepValue = notSetMaximum;
    int32_t fixedValue = -1;
    juce::String controlDescription;
    bool nonControllable = false;
    bool toAllDevices = false;
    juce::Array<uint64_t> allDeviceIDs;
    juce::Array<int32_t> allDSPTypes;
    int32_t forceValueSend = 0;
    VControlListenerList listeners;
    /** The online sink's proxies, for `VgetDSPProxies` only; the sinks own it. */
    VDSPProxySink* proxyView = nullptr;
    /** Online, one proxy per parameter ID; offline, the bound module's current values
        (the module bound by `moduleLink`). Picked by `onlineMode` at each send. */
    VParameterSinks sinks;
    /** The binding of the first parameter (range, step, conversions) and the value in
        every form (`currentValue`, `scaledValue`, `displayValue`, `valueText`,
        `valueVar`); sends through `sinks`. */
    VParameterAttachment attachment { sinks };
    /** Online, the proxies the sink follows and whether they have what the control needs. */
    VControlProxyFollower follower { sinks.VgetOnline(), [this] (bool ready) { listeners.VnotifyOnlineState (*this, ready && ! onlineDisabled); },
                                     [this] { VrefreshFromFirstProxy(); } };
    juce::String parameterDescription;
    int32_t netDelay = -1;
    /** Offline, the bound and the remembered module (type 1). */
    VControlModuleLink moduleLink { *this, *this };
    bool moduleAttached = false;
    bool useAux = false;
    bool alwaysOnline = false;
    VParameterDefinition* parameterDefinition = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlBaseComponent)
};
