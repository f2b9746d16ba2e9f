#pragma once

#include "model/containers/VNamedContainer.h"
#include "model/params/VDSPPeloraParameterID.h"

#include <cstdint>
#include <map>

/**
    One named control point of a site-master or console device (`THIRD_PARTY_CONTROL_OBJECT`,
    object types 114000 and 78105): an outside control system sets and reads the DSP
    parameter it names, with the number of decimals it gives (`PRECISION`). Its name
    is its component name, kept unique by the list that holds it.

    Written as the named component's attributes, `PRECISION`, then the parameter's
    attributes; read back in the order named component, parameter, `PRECISION`. When
    the device compiles, the control point becomes one line of the translator file
    (`VwriteTranslatorLine`), after `VbindDevice` has pointed its parameter at the
    device the project maps. Owns its parameter. Message thread only.
*/
class VProjectThirdPartyControlComponent : public VNamedComponent
{
public:
    static constexpr int32_t objectTypeID = 114000;
    /** A translator line's control name is padded with blanks to this many characters. */
    static constexpr int controlIDWidth = 32;

    VProjectThirdPartyControlComponent();
    ~VProjectThirdPartyControlComponent() override;

    /** The named component's clone; into another control point the parameter is
        copied as well (its precision stays as it was). Another target is logged. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The named component's, the parameter's, then `PRECISION` (0 when absent). */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** "\n<THIRD_PARTY_CONTROL_OBJECT", the attributes, ">", "\n</THIRD_PARTY_CONTROL_OBJECT>". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;

    /** Sets the parameter's 64-bit device ID from the map (keyed by the project's
        device object IDs). False, the parameter left alone, when its `DEVICE_PERM_ID`
        is 0 or not in the map. */
    bool VbindDevice (const std::map<uint16_t, uint64_t>& deviceIDs);
    /** Writes the control point's `DSP` line of the translator file; false when the
        stream refuses. The name and the module name are escaped for XML. */
    bool VwriteTranslatorLine (juce::OutputStream& stream);

    VDSPPeloraParameterID& VgetParameterID() noexcept           { return parameter; }
    const VDSPPeloraParameterID& VgetParameterID() const noexcept { return parameter; }
    /** Copies another parameter identifier into the control point's. */
    void VcopyParameterFrom (const VDSPParameterID* other)      { parameter.VcopyFrom (other); }
    int32_t VgetPrecision() const noexcept                      { return precision; }
    void VsetPrecision (int32_t decimals) noexcept              { precision = decimals; }

private:
    VDSPPeloraParameterID parameter;
    int32_t precision = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProjectThirdPartyControlComponent)
};

/**
    The third-party control list of a site-master or console device
    (`THIRD_PARTY_CONTROL`, object types 130016 and 78104): its control points in
    child order, with unique names. Not undoable. Its editor is the third-party
    control editor (220014). Message thread only.
*/
class VProjectThirdPartyControlContainer : public VNamedContainer
{
public:
    static constexpr int32_t objectTypeID = 130016;
    static constexpr int32_t editorTypeID = 220014;

    VProjectThirdPartyControlContainer();
    ~VProjectThirdPartyControlContainer() override;

    /** Editor kind 0 and one third-party control editor; false when the factory
        builds none. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors) override;
    /** "\n<THIRD_PARTY_CONTROL", the attributes, ">", the children, "\n</THIRD_PARTY_CONTROL>". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

    /** The children that are control points, in child order. */
    juce::Array<VProjectThirdPartyControlComponent*> VgetControls() const;

    //==============================================================================
    // List editing (the control table). Every refusal writes its message text into
    // `message` and answers false.

    /** Inserts every control point into the list (which may hold entries already) at
        its sorted place: by name in code-point order when `byName`, else by the
        controlled device's `DEVICE_PERM_ID`. Equal keys keep their insertion order. */
    void VgetSortedThirdPartyControls (juce::Array<VProjectThirdPartyControlComponent*>& list, bool byName) const;
    /** Renames the control point of the parameter: message 273 when none has it, 274
        for an empty name, 275 when another child has the name; the present name
        answers true and changes nothing. */
    bool VrenameThirdPartyControl (VDSPParameterID* parameter, const juce::String& newName, juce::String& message);
    /** Removes the first control point of the parameter; message 272 when none has it. */
    bool VremoveThirdPartyControl (VDSPParameterID* parameter, juce::String& message);
    /** Whether a control point for the parameter may be added: message 270 for none or
        a parameter of module type 1 (not reachable through the protocol), 271 when a
        control point has it already. */
    bool VcanAddThirdPartyControl (VDSPParameterID* parameter, juce::String& message);

    /** The first control point whose parameter is the same parameter, or null. */
    VProjectThirdPartyControlComponent* VfindThirdPartyControl (VDSPParameterID* parameter) const;

protected:
    /** Builds an editor through the object factory with the list as its context. */
    virtual VBaseObject* vcreateEditor (int32_t editorType, VBaseObject* editorParent);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProjectThirdPartyControlContainer)
};
