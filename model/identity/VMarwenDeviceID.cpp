/*
 * Saves, loads, compares and copies the identity of one device. Writing and loading both run the
 * base class first and give up when it fails, then handle the attributes of this family. Two
 * private visitor lists pair an attribute name with a member: one serves comparing and copying,
 * the other serves writing, reading and copying the design data. The card arrays and the version
 * texts share one index, shifted by one from the public slot index, so a change to that layout
 * touches the accessors, the file format and the comparison together.
 */
#include "model/identity/VMarwenDeviceID.h"

#include "model/identity/VIdentityAttributes.h"

#include <cstring>

namespace
{
// Stops at the shorter of the two lengths, so flags beyond the end of the text keep their value.
// With one flag, "10" sets it from the '1' and ignores the '0'.
void setOptionFlags (bool* flags, int numFlags, const juce::String& text)
{
    for (int i = 0; i < numFlags && i < text.length(); ++i)
        flags[i] = text[i] == '1';
}

// Gives exactly one character per flag, so reading the text back with `setOptionFlags` sets every
// flag, the false ones included.
juce::String optionText (const bool* flags, int numFlags)
{
    juce::String text;
    for (int i = 0; i < numFlags; ++i)
        text << (flags[i] ? "1" : "0");
    return text;
}
} // namespace

VMarwenDeviceID::VMarwenDeviceID() : VFamilyDeviceID ("DEVICE_MARWEN") {}
VMarwenDeviceID::~VMarwenDeviceID() = default;

//==============================================================================
void VMarwenDeviceID::VsetInstalledOptions (const juce::String& text)
{
    setOptionFlags (optionInstalled, numOptions, text);
}

void VMarwenDeviceID::VsetEnabledOptions (const juce::String& text)
{
    setOptionFlags (optionEnabled, numOptions, text);
}

juce::String VMarwenDeviceID::VgetOptionInstalledText() const
{
    return optionInstalled[0] ? "1" : "0";
}

// Slot index 0 goes to element 1 and slot index 23 to element 24. An index outside 0..23 is
// ignored, so -1 cannot reach the Dante entry at element 0.
void VMarwenDeviceID::VsetCardID (int slotIndex, int32_t cardID)
{
    if (visSlotIndex (slotIndex))
        cardIDs[slotIndex + 1] = cardID;
}

// An index out of range gives 0, the same value as a slot without a card.
int32_t VMarwenDeviceID::VgetCardID (int slotIndex) const
{
    return visSlotIndex (slotIndex) ? cardIDs[slotIndex + 1] : 0;
}

void VMarwenDeviceID::VsetCardType (int slotIndex, int32_t cardType)
{
    if (visSlotIndex (slotIndex))
        cardTypes[slotIndex + 1] = cardType;
}

int32_t VMarwenDeviceID::VgetCardType (int slotIndex) const
{
    return visSlotIndex (slotIndex) ? cardTypes[slotIndex + 1] : 0;
}

void VMarwenDeviceID::VsetCardVersion (int slotIndex, const juce::String& text)
{
    if (visSlotIndex (slotIndex))
        versions[slotIndex + 1] = text;
}

juce::String VMarwenDeviceID::VgetCardVersion (int slotIndex) const
{
    return visSlotIndex (slotIndex) ? versions[slotIndex + 1] : juce::String();
}

// Compares the whole arrays, the Dante entry included; plain 32-bit integers have no padding, so
// comparing bytes equals comparing values. Card versions do not count. An identity for which
// `vasSameFamily` gives null is never the same.
bool VMarwenDeviceID::VisSameCardConfiguration (const VDeviceID& other) const
{
    const auto* o = vasSameFamily (other);
    return o != nullptr
        && std::memcmp (cardIDs, o->cardIDs, sizeof (cardIDs)) == 0
        && std::memcmp (cardTypes, o->cardTypes, sizeof (cardTypes)) == 0;
}

// Splits at the first dash only: "2.1-rc-3" gives "2.1" here and "rc-3" from
// `VgetMainVersionSuffix`.
juce::String VMarwenDeviceID::VgetMainBoardVersionNumber() const
{
    return versions[0].upToFirstOccurrenceOf ("-", false, false);
}

juce::String VMarwenDeviceID::VgetMainVersionSuffix() const
{
    return versions[0].fromFirstOccurrenceOf ("-", false, false);
}

void VMarwenDeviceID::VsetResourceUsage (int32_t data1, int32_t data2, int32_t program1, int32_t program2,
                                         int32_t external1, int32_t external2)
{
    // The order here fixes the indices of `VgetResourceUsage`: 0 and 1 are data, 2 and 3 program,
    // 4 and 5 external memory. The element count must match `memoryUsage`, whose size decides how
    // many bytes are copied.
    const int32_t values[6] { data1, data2, program1, program2, external1, external2 };
    std::memcpy (memoryUsage, values, sizeof (memoryUsage));
}

//==============================================================================
template <class Visit, class... Identity>
void VMarwenDeviceID::vvisitReportedFields (Visit&& visit, Identity&... id)
{
    // Each pack expands to one argument per identity, so two identities give `visit (name,
    // a.controlPort, b.controlPort)`. The comparer and the copier ignore the name and take arrays
    // whole. A field added here counts in equality and is copied, but is not saved until the write
    // and load methods name it too.
    visit ("CONTROL_PORT", id.controlPort...);
    visit ("UPDATE_PORT", id.updatePort...);
    visit ("SERIAL_NO", id.serialNumber...);
    visit ("INSTALLED_OPTIONS", id.optionInstalled...);
    visit ("ENABLED_OPTIONS", id.optionEnabled...);
    visit ("SAMPLING_RATE", id.samplingRate...);
    visit ("DEZUD_RECOVERY", id.networkRecovery...);
    visit ("TRD_PARTY_CTL", id.thirdPartyControl...);
    // Index 0 is the Dante card and the main version, 1..24 the slots.
    visit ("CARD_", id.cardIDs...);
    visit ("CARDTYPE_", id.cardTypes...);
    visit ("CARD_VER_", id.versions...);
    visit ("REMOTE", id.remote...);
}

template <class Visit, class... Identity>
void VMarwenDeviceID::vvisitStoredDesigns (Visit&& visit, Identity&... id)
{
    // Called with one identity to write or read and with two to copy, so a field added here is
    // saved, loaded and copied without further code.
    visit ("SCHEDULER", id.schedulerPresent...);
    visit ("SCH_HASH", id.schedulerHash...);
    visit ("CONTROLLER", id.controllerPresent...);
    visit ("CTL_HASH", id.controllerHash...);
    visit ("PRJ_HASH", id.projectHash...);
    visit ("QB_HASH", id.touchControllerHash...);
}

bool VMarwenDeviceID::VwriteXMLAttributes (juce::OutputStream& stream)
{
    using A = VXmlAttribute;
    if (! VDeviceID::VwriteXMLAttributes (stream))
        return false;

    // A zero port or an empty text is left out of the file, since a missing attribute reads back
    // as its default.
    if (controlPort != 0 && ! A::VwriteUInt (stream, "CONTROL_PORT", controlPort))
        return false;
    if (updatePort != 0 && ! A::VwriteUInt (stream, "UPDATE_PORT", updatePort))
        return false;
    if (serialNumber.isNotEmpty() && ! VIdentityText::Vwrite (stream, "SERIAL_NO", serialNumber))
        return false;
    if (! vwritePasswords (stream))
        return false;
    if (versions[0].isNotEmpty() && ! VIdentityText::Vwrite (stream, "MAIN_VER", versions[0]))
        return false;

    if (! A::VwriteUInt (stream, "LAST_RECALLED_PRESET", lastRecalledPreset)
        || ! A::VwriteUInt (stream, "UNINIT", uninitialisedMark)
        || ! vwriteInterfacesAndDNS (stream, true))
        return false;

    if (remote && ! A::Vwrite (stream, "REMOTE", "TRUE"))
        return false;
    if (! vwriteTime (stream))
        return false;

    // The writer needs a name of its own: the visitor takes it by reference, so a failure inside
    // the list is still in `ok` afterwards. The list itself cannot return early.
    VIdentityAttributeWriter writer { stream };
    vvisitStoredDesigns (writer, *this);
    if (! writer.ok || ! vwriteDesignStamps (stream) || ! A::VwriteInt (stream, "SAMPLING_RATE", samplingRate))
        return false;

    if (networkRecovery && ! A::Vwrite (stream, "DEZUD_RECOVERY", "TRUE"))
        return false;
    if (thirdPartyControl && ! A::Vwrite (stream, "TRD_PARTY_CTL", "TRUE"))
        return false;
    if (upgrading && ! A::Vwrite (stream, "UPGRADING", "TRUE"))
        return false;

    if (! A::Vwrite (stream, "INSTALLED_OPTIONS", optionText (optionInstalled, numOptions))
        || ! A::Vwrite (stream, "ENABLED_OPTIONS", optionText (optionEnabled, numOptions)))
        return false;

    for (int n = 1; n <= numSlots; ++n)
    {
        // A card ID of 0 marks an empty slot, and its type and version are then not written
        // either.
        if (cardIDs[n] == 0)
            continue;
        // The number in the name is the array index: "CARD_1" holds `cardIDs[1]`, which callers
        // reach as slot index 0.
        const juce::String number (n);
        if (! A::VwriteInt (stream, "CARD_" + number, cardIDs[n])
            || ! A::VwriteInt (stream, "CARDTYPE_" + number, cardTypes[n])
            || ! VIdentityText::Vwrite (stream, "CARD_VER_" + number, versions[n]))
            return false;
    }

    if (cardIDs[0] != 0 && ! A::VwriteInt (stream, "CARD_DANTE", cardIDs[0]))
        return false;
    // Having no Dante type to write counts as success.
    return cardTypes[0] == 0 || A::VwriteInt (stream, "CARD_DANTETYPE", cardTypes[0]);
}

bool VMarwenDeviceID::VloadXMLAttributes (const juce::XmlElement& element)
{
    using A = VXmlAttribute;
    if (! VDeviceID::VloadXMLAttributes (element))
        return false;

    controlPort = (uint32_t) A::VreadInt (element, "CONTROL_PORT");
    updatePort = (uint32_t) A::VreadInt (element, "UPDATE_PORT");
    serialNumber = element.getStringAttribute ("SERIAL_NO");
    versions[0] = element.getStringAttribute ("MAIN_VER");
    // A missing attribute arrives as an empty text, which leaves the option flags as they were
    // before the load.
    VsetInstalledOptions (element.getStringAttribute ("INSTALLED_OPTIONS"));
    VsetEnabledOptions (element.getStringAttribute ("ENABLED_OPTIONS"));
    samplingRate = A::VreadInt (element, "SAMPLING_RATE");
    networkRecovery = A::VreadFlag (element, "DEZUD_RECOVERY");
    thirdPartyControl = A::VreadFlag (element, "TRD_PARTY_CTL");

    // Reads every slot, even those the file leaves out, so cards held before the load are replaced
    // by defaults.
    for (int n = 1; n <= numSlots; ++n)
    {
        const juce::String number (n);
        cardIDs[n] = A::VreadInt (element, "CARD_" + number);
        cardTypes[n] = A::VreadInt (element, "CARDTYPE_" + number);
        versions[n] = element.getStringAttribute ("CARD_VER_" + number);
    }
    cardIDs[0] = A::VreadInt (element, "CARD_DANTE");
    cardTypes[0] = A::VreadInt (element, "CARD_DANTETYPE");

    vloadFamilyFields (element, true);
    remote = A::VreadFlag (element, "REMOTE");
    // A temporary is enough here, because the reader stores straight into the members and keeps no
    // result to check.
    vvisitStoredDesigns (VIdentityAttributeReader { element }, *this);
    upgrading = A::VreadFlag (element, "UPGRADING");
    return true;
}

//==============================================================================
bool VMarwenDeviceID::vhasSameFamilyFields (const VMarwenDeviceID& o) const
{
    // Passed by reference like the writer, so `same` holds the result of the whole list once the
    // visit ends.
    VIdentityFieldComparer comparer;
    vvisitReportedFields (comparer, *this, o);
    return comparer.same && upgrading == o.upgrading && vhasSameNetworkSettings (o, true);
}

void VMarwenDeviceID::VcopyWhole (const VDeviceID& other)
{
    VcopyFrom (other, false);
    // `upgrading` counts in equality but `vcopyFamilyFields` leaves it out, so it is taken over
    // here; for an identity of another family it stays unchanged.
    if (const auto* o = vasSameFamily (other))
        upgrading = o->upgrading;
}

void VMarwenDeviceID::vcopyFamilyFields (const VMarwenDeviceID& o, bool skipPresetHashes)
{
    vvisitReportedFields (VIdentityFieldCopier {}, *this, o);
    // These fields are copied outside the shared list because anything in that list would also
    // count in equality; a changed temperature, for example, does not make two identities differ.
    localPassword = o.localPassword;
    devicePassword = o.devicePassword;
    vcopyNetworkSettings (o);
    std::memcpy (memoryUsage, o.memoryUsage, sizeof (memoryUsage));
    temperature = o.temperature;
    bluetooth = o.bluetooth;
    usb = o.usb;
    amplifier = o.amplifier;

    // Everything above is already copied at this point; only the design stamps, flags and hashes
    // of this identity are kept.
    if (skipPresetHashes)
        return;

    vcopyDesignStamps (o);
    vvisitStoredDesigns (VIdentityFieldCopier {}, *this, o);
}
