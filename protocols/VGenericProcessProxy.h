#pragma once

#include "protocols/VGenericHardcodedValueList.h"

#include <cstdint>

/**
    How one value of a received message reaches a parameter: which message fields
    give the parameter's key attributes (`KEY_FIELDS`, -1 = fixed value or kept), the
    field that carries the value, an optional bit mask and shift, fixed key values, and
    whether a parameter proxy is created when the user interface has none.

    Owned by its message definition (`PROCESS_PROXY` element); read by the codec.
*/
class VGenericProcessProxy
{
public:
    VGenericProcessProxy() = default;

    /** Reads the element (`VALUE_FIELD` -1 when absent); always true. The message
        replaces the ID afterwards. */
    bool VloadXML (const juce::XmlElement& element);
    /** The `PROCESS_PROXY` element; false at the first failed write. */
    bool VwriteXML (juce::OutputStream& stream) const;
    /** Copies every member into the other; nothing for null. */
    void VcopyTo (VGenericProcessProxy* other) const;

    //==============================================================================
    // Key bindings; n is a key-attribute number below the binding count.
    /** Binding n becomes -1 and n gets the fixed value made from the text. */
    bool VsetKeyValue (int n, const juce::String& valueText, int dataType);
    /** Binding n takes the field; any fixed value of n is removed. */
    bool VsetKeyField (int n, int fieldNumber);
    bool VclearKeyField (int n) { return VsetKeyField (n, -1); }
    /** The fixed value of n as text, with its byte count and data type; false when n
        is bound to a field or has none. */
    bool VgetKeyValueText (int n, juce::String& text, int& byteCount, int& dataType) const;
    /** Grows (with -1) or shrinks the bindings to the count and drops fixed values of
        slots beyond it. */
    void VresizeKeyList (int keyCount);

    //==============================================================================
    uint8_t VgetID() const noexcept { return id; }
    void VsetID (uint8_t newID) noexcept { id = newID; }
    const juce::Array<int>& VgetKeyFields() const noexcept { return keyFields; }
    int VgetValueField() const noexcept { return valueField; }
    void VsetValueField (int field) noexcept { valueField = field; }
    bool VisCreateProxyIfNeeded() const noexcept { return createProxyIfNeeded; }
    void VsetCreateProxyIfNeeded (bool create) noexcept { createProxyIfNeeded = create; }
    uint8_t VgetValueBitMask() const noexcept { return valueBitMask; }
    void VsetValueBitMask (uint8_t mask) noexcept { valueBitMask = mask; }
    uint8_t VgetValueBitShift() const noexcept { return valueBitShift; }
    void VsetValueBitShift (uint8_t shift) noexcept { valueBitShift = shift; }
    const VGenericHardcodedValueList& VgetHardcodedValues() const noexcept { return hardcoded; }

    /** The received value after the mask and shift (shift taken modulo 32). */
    int64_t VapplyBitMask (int64_t value) const noexcept;

private:
    uint8_t id = 0;
    juce::Array<int> keyFields;
    int valueField = 0;
    bool createProxyIfNeeded = false;
    uint8_t valueBitMask = 0;
    uint8_t valueBitShift = 0;
    VGenericHardcodedValueList hardcoded;

    JUCE_LEAK_DETECTOR (VGenericProcessProxy)
};
