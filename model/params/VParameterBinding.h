#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class VDSPParameterID;
class VParameterDefinition;

/** The control's own range in raw units (each may hold its "not set" marker) and
    whether value texts carry the unit. */
struct VBindingRange
{
    /** Marks a maximum or a step as not set. */
    static constexpr int32_t notSetMaximum = 2147483647;
    /** Marks a minimum as not set (not -2147483648). */
    static constexpr int32_t notSetMinimum = -2147483647;

    int32_t minimum = notSetMinimum;
    int32_t maximum = notSetMaximum;
    int32_t step = notSetMaximum;
    bool showUnit = true;

    juce::String withUnit (const juce::String& text, const juce::String& unit) const { return showUnit ? text + unit : text; }
};

/** One value of a control in every form it is shown or sent in: the control's own
    units, the scaled and display doubles, the text and the device value. */
struct VBoundValue
{
    int32_t current = 0;
    double scaled = 0;
    double display = 0;
    juce::String text;
    juce::var var { -1 };
};

/** What a parameter family decides beside its values, the same for a bound and an
    unbound control of the family. An unknown family decides nothing. */
struct VParameterFamilyTraits
{
    /** How a control tells where its first parameter lives. */
    enum class Location
    {
        unknown,               ///< cannot be told
        description,           ///< the parameter's description alone
        deviceAndDescription,  ///< device name, then the description
        deviceModuleName,      ///< device, module and parameter name
        deviceModuleAddress    ///< device, module, channel, aux and parameter name
    };

    /** Offline, the values live in a DSP module of the design (its current values,
        presets and third-party names), and the parameters address the maker's
        processors by DSP type and device. */
    bool bindsDesignModule = false;
    /** The parameters come from a module definition, one by one, and a project file
        may carry the definition's details. */
    bool definitionBased = false;
    /** The parameter list takes dropped parameters and gives up removed ones. */
    bool editsParameterList = false;
    Location location = Location::unknown;

    static const VParameterFamilyTraits& Vof (int32_t family) noexcept;
};

/** What a processor parameter's definition tells the panels and exports beside its
    values; the defaults stand for a control without such a definition. */
struct VDefinitionHints
{
    /** The mini-panel control kind; -1 without a DSP module's definition. */
    int32_t miniControlType = -1;
    bool thirdPartyToggle = true;
    bool thirdPartyIncrement = true;
    int32_t thirdPartyType = 0;
    /** Whether the parameter belongs to a module of type 1 (meters and status). */
    bool moduleTypeOne = true;
    /** Whether the definition's value type is 4. */
    bool valueTypeFour = false;
    /** Whether the module's presets keep the value. */
    bool inPresets = false;
};

class VParameterSinks;
struct VSendOptions;

/** What became of a value sent through a binding. */
enum class VSendResult
{
    delivered,
    refused,   ///< the sink had nowhere to deliver it (offline without a module)
    noSink     ///< no sink takes the mode (neither online nor offline), or none is routed
};

/**
    How a control's value relates to the one parameter it is bound to: range and
    step, snapping, value and text, control value and device value. One
    implementation per parameter family (made by `VmakeParameterBinding` from the
    control's family and its first parameter ID); the control holds one and asks it
    instead of looking at the parameter's kind itself.

    This base is the binding of a control whose parameter is missing or of another
    kind than its family: the control's own range holds, values are kept as plain
    integers, there are no texts and nothing can be read. The families override what
    their parameter or definition decides.

    A binding does not own the parameter ID or the definition it reads: the control
    owns the ID and drops the binding (`VholdsParameter`) before the ID goes; the
    definitions live as long as their libraries. Message thread only.
*/
class VParameterBinding
{
public:
    /** Parameter families, numbered as the control types that name them. */
    enum Family
    {
        processorFamily = 1,
        thirdPartyFamily = 2,
        genericFamily = 3,
        luaDriverFamily = 4,
        platformFamily = 5
    };

    explicit VParameterBinding (int32_t family) noexcept : family (family) {}
    virtual ~VParameterBinding() = default;

    int32_t VgetFamily() const noexcept { return family; }
    /** The parameter definition the values follow (processor and platform families). */
    virtual VParameterDefinition* VgetDefinition() const noexcept { return nullptr; }
    /** Whether the binding reads this parameter ID (which is about to go). */
    virtual bool VholdsParameter (const VDSPParameterID*) const noexcept { return false; }

    //==============================================================================
    // Range and step (raw units)

    virtual int32_t VgetControlMinimum (const VBindingRange& own) const { return own.minimum; }
    virtual int32_t VgetControlMaximum (const VBindingRange& own) const { return own.maximum; }
    virtual int32_t VgetControlStep (const VBindingRange& own) const { return own.step; }
    virtual int32_t VgetParameterMinimum (const VBindingRange& own) const { return own.minimum; }
    virtual int32_t VgetParameterMaximum (const VBindingRange& own) const { return own.maximum; }
    /** What the control stores when asked to take a minimum, maximum or step. */
    virtual int32_t VlimitMinimum (int32_t value) const { return value; }
    virtual int32_t VlimitMaximum (int32_t value) const { return value; }
    virtual int32_t VlimitStep (int32_t value) const { return value; }
    /** A user's value on the step grid; values at or beyond the ends pass unchanged. */
    virtual int32_t VsnapToStep (int32_t value, const VBindingRange&) const { return value; }
    /** The parameter's own raw range, which an unset control range takes; false when
        the family has none to offer. */
    virtual bool VgetDeviceRange (int32_t& minimum, int32_t& maximum) const;

    //==============================================================================
    // Values

    /** The value the binding starts from (the definition's default, or the control's
        current value converted); nothing for an unbound control. */
    virtual void VresetValue (const VBindingRange&, VBoundValue&) const {}
    /** A user's integer value taken into every form. */
    virtual void VstoreUserValue (int32_t value, const VBindingRange&, VBoundValue& bound) const;
    /** A device value (from a proxy or the module) taken into every form; false when
        the control keeps its value. */
    virtual bool VreadDeviceValue (const juce::var&, const VBindingRange&, VBoundValue&) const { return false; }
    /** Whether text and double values can be sent, and the unit they are shown with. */
    virtual bool VtakesTextAndDoubles() const noexcept { return false; }
    virtual juce::String VgetTextUnit() const { return {}; }
    /** Whether byte blocks can be sent. */
    virtual bool VtakesBytes() const noexcept { return false; }

    //==============================================================================
    // Conversions

    /** The text of a raw value; the dynamic names (null: none) come first where the
        family shows them. */
    virtual juce::String VgetValueText (int32_t, const juce::StringArray*) const { return {}; }
    virtual juce::String VgetOptionLabel (int32_t, const VBindingRange&, const juce::StringArray*) const { return {}; }
    virtual juce::StringArray VgetValueLabels() const { return {}; }
    virtual juce::Array<int> VgetValueLabelIDs() const { return {}; }
    /** A displayed number as a raw value without the range test; `current` when the
        binding cannot convert. */
    virtual int32_t VtoRawValue (double, int32_t current) const { return current; }
    /** Whether a converted raw value lies in the range a control accepts; false makes
        the control keep its current value. */
    virtual bool VacceptsRawValue (int32_t, const VBindingRange&) const { return false; }
    virtual double VtoDisplayValue (int32_t) const { return 0; }
    virtual double VtoControlDisplayValue (int32_t, const VBindingRange&, double display) const { return display; }
    /** A displayed number as the device value, stored into `var` when it converts. */
    virtual void VtoDeviceValue (double, const VBindingRange&, juce::var&) const {}

    /** What the definition tells beside the values (processor family only). */
    virtual VDefinitionHints VgetDefinitionHints() const { return {}; }
    /** The definition's range and value labels (the first `labelCount` of `labels`
        when given) for a web panel's script; writes nothing and answers true when
        the binding has no DSP module's definition. False when a write fails. */
    virtual bool VwriteWebPanelRange (juce::OutputStream&, int /*labelCount*/, const juce::StringArray& /*labels*/) const { return true; }

    //==============================================================================
    // Reading

    /** Whether a read of the device may be asked, given whether the first proxy is online. */
    virtual bool VmayRead (bool firstProxyOnline) const;
    virtual bool VisPeriodicReadEnabled() const { return false; }
    /** Lets the parameter's raw range follow the control's own range where the family
        keeps the two alike; true when the parameter changed. */
    virtual bool VsyncDeviceRange (const VBindingRange&) const { return false; }

    //==============================================================================
    // Sending

    /** Routes the values sent through this binding to a control's sinks (not owned:
        the control makes them once and they outlive every binding it holds). */
    void VrouteTo (const VParameterSinks* target) noexcept   { sinks = target; }
    /** Sends a value to the sink of the control's value mode. */
    VSendResult Vsend (int32_t mode, const VBoundValue& value, const VSendOptions& options) const;

private:
    const int32_t family;
    const VParameterSinks* sinks = nullptr;
};
