#pragma once

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VMiniPanelControl.h"

/**
    An item of a second-line mini controller: a control bound to parameters like any
    other, with its item number on the controller (`CONTROLLER_ID`, 8 bits) and a
    short label. When the mini page compiles, each item appends one 64-byte record per
    parameter (per listed device and parameter when sent to all devices) to the mini
    panel's configuration: device, module, address, effective range, action value,
    item number and reverse flag, the last 24 bytes left 0xFF.

    The mini dial adds nothing; the mini button also reverses its values on request
    and acts either as a toggle or as an action button that sends its fixed value.

    Owns its label; message thread only. A full configuration silently takes no more
    records.
*/
class VControlMiniControlComponent : public VControlBaseComponent,
                                     public VMiniPanelControl
{
public:
    /** Size of one record in the mini panel's configuration. */
    static constexpr int32_t recordSize = 64;
    /** Bytes of a record the item writes; the rest keeps the area's 0xFF. */
    static constexpr int32_t recordContentSize = 40;

    VControlMiniControlComponent() = default;

    //==============================================================================
    // Model object

    /** `reverse` 0, then the base initialisation; item number, label and action mode
        keep their values. */
    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The base attributes, then `CONTROLLER_ID` (when not 0) and `MINI_LABEL`
        (escaped, when not empty). */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    //==============================================================================
    // Properties

    /** The base rows without the show-unit row, then the label (33). */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** The base rows first, then the label, which is always taken. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    //==============================================================================
    // Mini panel records

    /** Without parameters one all-0xFF record; otherwise one record per parameter
        with its own device, or for a to-all-devices item per device of `deviceIDs`
        the parameters of that device (all of them when none is), while the
        configuration has room. False only when a record could not be appended
        although the area was not full. */
    bool VwriteMiniPanelRecord (const juce::Array<uint64_t>& deviceIDs, VBorelineMiniPanelConfig& buffer) override;

    //==============================================================================
    // Accessors

    uint8_t VgetControllerID() const noexcept           { return controllerID; }
    void VsetControllerID (uint8_t id) noexcept         { controllerID = id; }
    const juce::String& VgetMiniLabel() const noexcept  { return miniLabel; }
    void VsetMiniLabel (const juce::String& text)       { miniLabel = text; }
    uint8_t VgetReverse() const noexcept                { return reverse; }

protected:
    /** Read-only rows of these items: whenever either mode flag is off. */
    static bool vminiRowsLocked (bool allowEdit, bool allowEdit2) noexcept { return ! (allowEdit && allowEdit2); }

    uint8_t reverse = 0;
    uint8_t controllerID = 0;
    juce::String miniLabel;

private:
    /** One record of a parameter on a device. */
    void vfillRecord (uint8_t* record, uint64_t deviceID, const VDSPParameterID& parameter) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlMiniControlComponent)
};

//==============================================================================
class VControlMiniDialComponent : public VControlMiniControlComponent
{
public:
    VControlMiniDialComponent() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlMiniDialComponent)
};

//==============================================================================
class VControlMiniButtonComponent : public VControlMiniControlComponent
{
public:
    VControlMiniButtonComponent() = default;

    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The mini item's attributes, then `REVERSE` (any 8-bit value) and `AS_ACTION`. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The mini item's attributes, then `REVERSE` when not 0 and `AS_ACTION` when set,
        each after one extra blank. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    /** The mini rows without the range rows, then reverse (32), the mode (28) and, in
        action mode, the action value (27 with value labels, else 26). */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** Reverse and mode (a mode change also resets the action value), the action
        value typed or chosen. True, the control marked modified, when taken. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    bool VisAsAction() const noexcept                   { return asAction; }
    void VsetAsAction (bool flag) noexcept              { asAction = flag; }

private:
    bool asAction = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VControlMiniButtonComponent)
};
