#pragma once

#include "model/identity/VFamilyDeviceID.h"
#include "model/identity/VFamilyIdentityFields.h"

#include <tuple>

/**
    The identity of a device of the second processor product line (element
    `DEVICE_BORELINE`): passwords, boot ID, analog board and panel IDs and versions,
    two Dante interfaces without MACs, DNS, NTP, time zone, console-application
    code, the stored netlist and schematic, and two firmware-upgrade flags.

    The passwords are read and written because the device list needs them; they
    are never logged.
*/
class VBorelineDeviceID : public VFamilyDeviceID<VBorelineDeviceID>,
                          public VFamilyIdentityFields
{
public:
    VBorelineDeviceID* VasSecondLineIdentity() noexcept override { return this; }
    using VDeviceID::VasSecondLineIdentity;
    VBorelineDeviceID();
    ~VBorelineDeviceID() override;

    bool VloadXMLAttributes (const juce::XmlElement& element) override;
    bool VwriteXMLAttributes (juce::OutputStream& stream) override;

    //==============================================================================
    uint16_t VgetBootID() const noexcept                        { return bootID; }
    void VsetBootID (uint16_t value) noexcept                   { bootID = value; }
    uint8_t VgetAnalogBoardID() const noexcept                  { return analogBoardID; }
    void VsetAnalogBoardID (uint8_t value) noexcept             { analogBoardID = value; }
    uint8_t VgetAnalogBoardVersion() const noexcept             { return analogBoardVersion; }
    void VsetAnalogBoardVersion (uint8_t value) noexcept        { analogBoardVersion = value; }
    uint8_t VgetPanelID() const noexcept                        { return panelID; }
    void VsetPanelID (uint8_t value) noexcept                   { panelID = value; }
    uint8_t VgetPanelVersion() const noexcept                   { return panelVersion; }
    void VsetPanelVersion (uint8_t value) noexcept              { panelVersion = value; }
    uint8_t VgetLastRecalledPreset() const noexcept             { return lastRecalledPreset; }
    void VsetLastRecalledPreset (uint8_t value) noexcept        { lastRecalledPreset = value; }
    uint8_t VgetUninitialisedMark() const noexcept              { return uninitialisedMark; }
    void VsetUninitialisedMark (uint8_t value) noexcept         { uninitialisedMark = value; }

    /** The two status bytes the device reports in its information record (0 or 1;
        other numbers give byte 0). They have no XML attribute and are not compared;
        a new identity holds 255 and 1. */
    uint8_t VgetStatusByte (int index) const noexcept           { return statusBytes[index == 1 ? 1 : 0]; }
    void VsetStatusByte (int index, uint8_t value) noexcept     { statusBytes[index == 1 ? 1 : 0] = value; }

    int32_t VgetConsoleApp() const noexcept                     { return consoleApp; }
    void VsetConsoleApp (int32_t value) noexcept                { consoleApp = value; }

    bool VisFirmwareUpgradeMode() const noexcept                { return firmwareUpgradeMode; }
    void VsetFirmwareUpgradeMode (bool on) noexcept             { firmwareUpgradeMode = on; }
    /** True when the other identity is of this line and its `UPGRADING` mark is the same. */
    bool VhasSameUpgrading (const VDeviceID& other) const noexcept
    {
        const auto* o = vasSameFamily (other);
        return o != nullptr && o->upgrading == upgrading;
    }

private:
    /** Also compares the device's own fields; the local password, last recalled
        preset, uninitialised mark and the netlist and schematic data are not compared. */
    bool vhasSameFamilyFields (const VBorelineDeviceID& other) const override;
    /** With skipPresetHashes the own local password (and preset hashes) stay. */
    void vcopyFamilyFields (const VBorelineDeviceID& other, bool skipPresetHashes) override;

    /** Hands the visitor each board figure the device reports (an unsigned attribute)
        by its attribute name, in file order, with that field of each identity given. */
    template <class Visit, class... Identity>
    static void vvisitBoardFigures (Visit&& visit, Identity&... id);
    /** What equality compares and a copy takes alike, beside the shared network settings. */
    template <class Identity>
    static auto vcomparedFields (Identity& id)
    {
        return std::tie (id.bootID, id.analogBoardID, id.analogBoardVersion, id.panelID, id.panelVersion,
                         id.consoleApp, id.firmwareUpgradeMode, id.upgrading);
    }

    uint16_t bootID = 0;
    uint8_t analogBoardID = 0, analogBoardVersion = 0, panelID = 0, panelVersion = 0;
    uint8_t lastRecalledPreset = 0, uninitialisedMark = 0;
    uint8_t statusBytes[2] { 255, 1 };
    int32_t consoleApp = 0;
    bool firmwareUpgradeMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineDeviceID)
};
