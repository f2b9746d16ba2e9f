#pragma once

#include "control/panel/VControlBaseComponent.h"

class VObjectPropertyTable;

/** Property numbers of a panel control's rows. */
namespace VControlRow
{
enum : int
{
    deviceName = 13,
    moduleName = 14,
    parameterName = 15,
    moduleType = 16,
    channel = 17,
    aux = 18,
    parameterList = 19,
    uiMax = 23,
    uiMin = 24,
    uiStep = 25,
    showUnit = 95,
    thirdPartyDescription = 138,
    ipAddress = 139,
    port = 140,
    transport = 141,
    keepConnected = 142,
    periodicRead = 143,
    decimals = 144,
    unit = 145,
    netDelay = 160,
    nonControllable = 161,
    controlDescription = 163,
    luaObjectName = 202
};

/** The list value of the parameter-list row. */
juce::var Vlist (const juce::StringArray& lines);
/** Shows a refused edit's warning box (the answer does not matter); always false. */
bool Vrefuse (const char* message);
} // namespace VControlRow

/**
    The property rows a parameter family adds to a panel control: each family shows
    and edits the fields of its own kind of parameter. The family without rows of
    its own (and an unknown one) adds none and takes no edit.
*/
struct VControlBaseComponent::FamilyRows
{
    /** Who may change a row. */
    struct Locks
    {
        bool locked;
        bool superUser;
        /** Locked, or open to the super user only. */
        bool superLocked;
    };

    virtual ~FamilyRows() = default;
    virtual void Vfill (VControlBaseComponent&, VObjectPropertyTable&, const Locks&) const {}
    /** Applies an edit of one of the family's rows; false for any other row or when
        nothing changed (a refusal shows its box). */
    virtual bool Vupdate (VControlBaseComponent&, int /*row*/, const juce::var&) const { return false; }

    /** The rows of a control family. */
    static const FamilyRows& Vof (int32_t family);

    /** Applies an edit of a row every control shows (the parameter list, the range,
        the unit, the network delay, display only), else of the family's rows; false
        when nothing changed or the edit was refused (with its box). */
    static bool VupdateCommon (VControlBaseComponent& control, int row, const juce::var& value);
    /** The module or platform device name of a permanent ID in the control's
        project; empty without a project or a child of that ID. */
    static juce::String VdeviceNameOf (VControlBaseComponent& control, uint16_t permID);

protected:
    /** An address row: a valid address is stored by `store` and the first parameter
        rekeyed; an invalid one is refused. */
    template <typename Store>
    static bool vupdateAddress (VControlBaseComponent& control, const juce::var& value, Store store);
    /** The decimals and unit rows of a parameter that shows its own values; false for
        any other row. */
    template <typename Parameter>
    static bool vupdateShownValue (VControlBaseComponent& control, int row, const juce::var& value, Parameter& parameter);

private:
    /** The maximum, minimum and step rows; a maximum at or below the minimum (and the
        reverse) is refused with its box. */
    static bool vupdateRange (VControlBaseComponent& control, int row, const juce::var& value);
};
