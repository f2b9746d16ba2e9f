#pragma once

#include "protocols/VGenericMessageField.h"
#include "protocols/VGenericProcessProxy.h"

/**
    One message of a generic protocol (`MSG` element): its ID, name, direction
    (0 outgoing, 1 incoming), optional value table (`LOOKUP_TABLE`), the ordered fields
    that make up its bytes and the process proxies that say how a received message
    updates parameters.

    Owns its fields and proxies; the proxy field list refers to its own fields.
    Owned by its protocol description.
*/
class VGenericMessageDefinition
{
public:
    static constexpr int directionOut = 0;
    static constexpr int directionIn = 1;

    VGenericMessageDefinition() = default;
    ~VGenericMessageDefinition() { VclearMessage(); }

    /** Reads the message, its fields and proxies (each proxy numbered by its element's
        position among all children) and returns the ID. */
    int VloadXML (const juce::XmlElement& element);
    /** The `MSG` element; false at the first failed write. */
    bool VwriteXML (juce::OutputStream& stream) const;
    /** Makes the other a deep copy of this one (its old fields and proxies deleted). */
    void VcopyTo (VGenericMessageDefinition* other) const;

    /** Deletes every field and process proxy; ID, texts, table and direction stay. */
    void VclearMessage();
    /** Rebuilds the list of fields marked as proxy, in field order. */
    void VupdateProxyFieldList();

    //==============================================================================
    VGenericMessageField* VaddField();
    VGenericProcessProxy* VaddProcessProxy();

    const juce::OwnedArray<VGenericMessageField>& VgetFields() const noexcept { return fields; }
    const juce::OwnedArray<VGenericProcessProxy>& VgetProcessProxies() const noexcept { return processProxies; }
    const juce::Array<VGenericMessageField*>& VgetProxyFields() const noexcept { return proxyFields; }

    int VgetMessageID() const noexcept { return messageID; }
    void VsetMessageID (int newID) noexcept { messageID = newID; }
    const juce::String& VgetName() const noexcept { return name; }
    void VsetName (const juce::String& text) { name = text; }
    const juce::String& VgetDescription() const noexcept { return description; }
    void VsetDescription (const juce::String& text) { description = text; }
    int VgetLookupTableID() const noexcept { return lookupTableID; }
    void VsetLookupTableID (int tableID) noexcept { lookupTableID = tableID; }
    int VgetDirection() const noexcept { return direction; }
    void VsetDirection (int newDirection) noexcept { direction = newDirection; }
    bool VisIncoming() const noexcept { return direction == directionIn; }

private:
    juce::OwnedArray<VGenericMessageField> fields;
    juce::OwnedArray<VGenericProcessProxy> processProxies;
    juce::Array<VGenericMessageField*> proxyFields;
    int messageID = 0;
    juce::String name;
    juce::String description;
    int lookupTableID = -1;
    int direction = directionOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGenericMessageDefinition)
};
