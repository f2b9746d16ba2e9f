#pragma once

#include "model/devices/dante/VDanteDevice.h"
#include "model/devices/frame/VLuaDrivenDevice.h"

#include <array>

class VLuaDeviceDriverDefinition;

/**
    A Dante device controlled by a Lua device driver: its object type is the driver's
    definition ID (4000000 to 5999999; official drivers below 4500000, custom ones
    from 4500000 on), and its own definition is the first-line device definition the
    driver installs.

    It keeps a description of its driver (`LUA_MANF`, `LUA_DESC`, `LUA_AUTHOR`,
    `LUA_CDATE` and, for a custom driver, its signature `LUA_SIGN`) so that a project
    can name a driver that is missing and find a custom driver again by signature
    after it was installed under another ID. Each save refreshes the description from
    the installed driver; while the driver is missing the description is written as
    it was loaded, so that it is never lost. Every text is written escaped.

    Moving to another driver (`VsetObjectTypeID`) takes that driver's definition,
    rebuilds the points and binds the controls of the device's own pages to it.
    Message thread only.
*/
class VDanteLuaDevice : public VDanteDevice,
                        public VLuaDrivenDevice
{
public:
    explicit VDanteLuaDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VDanteLuaDevice() override;

    //==============================================================================
    /** The first-line device attributes, then the five `LUA_` texts (empty when absent). */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The first-line device attributes, then the driver description (see the class comment). */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** Takes the definition of the new ID, rebuilds the points from it and binds the
        generic controls of every page of the device to the new ID. */
    void VsetObjectTypeID (int32_t typeID) override;
    /** With a first-line definition and a configurable master card, the master card's
        Audio and Dante counts become the definition's `NUM_IN`, `NUM_OUT`,
        `NUM_NET_IN` and `NUM_NET_OUT` (refused, logged, when that brings a direction
        above 256 points); then the card device's rebuild. */
    bool VreConstructIOPointsFromDefinition() override;

    //==============================================================================
    /** Official driver: true when installed; else message 466 with the stored
        description and message 468. Custom driver: looked up by signature; found
        (true) with `driverID` its ID and `changed` when that is another ID; else
        message 467 with the stored description. Another type ID is logged; false. */
    bool VcheckValidCustomLuaDriver (int32_t& driverID, bool& changed, juce::String& message) override;

    //==============================================================================
    const juce::String& VgetDriverManufacturer() const noexcept  { return manufacturer; }
    const juce::String& VgetDriverDescription() const noexcept   { return description; }
    const juce::String& VgetDriverAuthor() const noexcept        { return author; }
    const juce::String& VgetDriverCreateDate() const noexcept    { return createDate; }
    const juce::String& VgetDriverSignature() const noexcept     { return signature; }

private:
    /** The driver of the device's type ID, or null. */
    const VLuaDeviceDriverDefinition* vgetDriver() const;
    juce::String vdescribeDriver (int messageNumber) const;
    /** A driver text and its attribute. */
    struct DriverText
    {
        const char* attribute;
        juce::String* value;
    };
    /** The five driver texts with their attributes. */
    std::array<DriverText, 5> vdriverTexts();

    juce::String manufacturer, description, author, createDate, signature;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteLuaDevice)
};
