#pragma once

#include "protocols/VGenericHardcodedValueList.h"

/**
    The source of a proxy field's value in an outgoing message: the parameter whose
    key equals the message's parameter key with some key attributes replaced by fixed
    values. Owned by its field (`FIELD_PROXY` element, no attributes).
*/
class VGenericFieldProxy
{
public:
    VGenericFieldProxy() = default;

    /** Reads the `HARDCODE_PARAM_ID` children; always true. */
    bool VloadXML (const juce::XmlElement& element);
    /** The `FIELD_PROXY` element; false at the first failed write. */
    bool VwriteXML (juce::OutputStream& stream) const;

    void VclearValues() { hardcoded.VclearValues(); }
    const VGenericHardcodedValueList& VgetHardcodedValues() const noexcept { return hardcoded; }
    VGenericHardcodedValueList& VgetHardcodedValues() noexcept { return hardcoded; }

private:
    VGenericHardcodedValueList hardcoded;

    JUCE_LEAK_DETECTOR (VGenericFieldProxy)
};
