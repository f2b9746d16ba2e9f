/*
 * Fills the parameter rows of a control's property display and applies the edits made in them,
 * according to the kind of parameter the control is bound to. Vof turns the control type into one
 * of a few shared handler objects; its Vfill writes the rows from the control and its first
 * parameter, and its Vupdate writes an edited row back to them. Edits enter through VupdateCommon,
 * which takes the rows common to all families itself and passes the rest to the family handler.
 * The handlers keep nothing about a control, so state lives in the control and its parameters. An
 * edit that is refused or not handled answers false, and a new address, port or driver object name
 * is followed by a rekey of the parameter list.
 */
#include "control/panel/VControlFamilyRows.h"

#include "core/VAddressUtil.h"
#include "core/VAlertHelpers.h"
#include "project/VProjectContainer.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "protocols/VDSPGenericParameterID.h"

#include <iterator>

namespace
{
/** Channel and aux of a parameter line, counted from 1; 255 (none) is left out. */
juce::String rowsAddressText (uint8_t channel, uint8_t aux)
{
    // Each part brings its own leading space, so the result can be appended straight to a module
    // name: channel 0 with aux 3 gives " Ch 1 Aux 4", and 255 for both gives an empty text.
    juce::String text;
    if (channel != 255)
        text << " Ch " << (channel + 1);
    if (aux != 255)
        text << " Aux " << (aux + 1);
    return text;
}
} // namespace

juce::var VControlRow::Vlist (const juce::StringArray& lines)
{
    juce::Array<juce::var> items;
    for (const auto& line : lines)
        items.add (line);
    return items;
}

// The result is always false, so a caller can show the message and reject the edit in one return
// statement.
bool VControlRow::Vrefuse (const char* message)
{
    VUtility::VshowWarningOkCancel (message);
    return false;
}

//==============================================================================
template <typename Store>
bool VControlBaseComponent::FamilyRows::vupdateAddress (VControlBaseComponent& control, const juce::var& value, Store store)
{
    const auto text = value.toString().trim();
    // A result of 0 counts as "not an address"; the parameter and the list key are then left as
    // they were.
    if (VUtility::VgetIPAddressValue (text) == 0)
        return VControlRow::Vrefuse ("Invalid IP address format. Please retry.");
    // Storing has to come before the rekey: VrekeyFirst receives no address and can only work from
    // what the parameter holds at that moment.
    store (text);
    control.parameterList.VrekeyFirst();
    return true;
}

// Handles the decimals and unit rows for the third-party and the generic parameter classes alike;
// a template, because it needs no more than the same method names in both. Any other row answers
// false, which lets both Vupdate switches end here in their default branch.
template <typename Parameter>
bool VControlBaseComponent::FamilyRows::vupdateShownValue (VControlBaseComponent& control, int row, const juce::var& value,
                                                           Parameter& parameter)
{
    // The control keeps its value; the text it shows follows the new format.
    auto reshowText = [&control, &parameter]
    {
        // The text is rebuilt from shown.current, which is not modified here, so a format edit
        // changes how the value looks and not the value itself.
        auto& shown = control.attachment.VgetValue();
        shown.text = control.vownRange().withUnit (parameter.VgetDSPValueText (shown.current), parameter.VgetDSPUnit());
    };

    if (row == VControlRow::decimals)
    {
        // The row counts from 1 while the parameter counts from 0: choice 3 sets two decimals,
        // matching the + 1 in Vfill. An accepted count that changes nothing still answers true but
        // skips the recalculation below.
        bool changed = false;
        if (! parameter.VsetDSPDecimal ((int) value - 1, changed))
            return false;
        if (changed)
        {
            auto& shown = control.attachment.VgetValue();
            // Both numbers are derived with the parameter's decimals, so they are recomputed along
            // with the text; otherwise they would still follow the old count.
            shown.scaled = shown.display = parameter.VgetDSPValueAsDouble (shown.current);
            reshowText();
        }
        return true;
    }
    const auto text = value.toString();
    // One test covers two cases that both answer false: a row this function does not handle, and a
    // unit equal to the present one.
    if (row != VControlRow::unit || text == parameter.VgetDSPUnit())
        return false;
    // Set before reshowText runs, because the lambda reads the unit back from the parameter.
    parameter.VsetDSPUnit (text);
    reshowText();
    return true;
}

//==============================================================================
/** A raw-command parameter: its connection, its description and how its values are shown. */
struct VControlBaseComponent::ThirdPartyRows : FamilyRows
{
    void Vfill (VControlBaseComponent& control, VObjectPropertyTable& table, const Locks& locks) const override
    {
        auto* third = dynamic_cast<VDSP3rdPartyParameterID*> (control.VgetFirstParameterID());
        // The cast gives null both for a control without a parameter and for a first parameter of
        // another class; no family rows are written then.
        if (third == nullptr)
            return;
        const bool locked = locks.locked;
        table.VsetPropertyValue (VControlRow::decimals, locked, third->VgetDSPDecimal() + 1);
        table.VsetPropertyValue (VControlRow::unit, locked, third->VgetDSPUnit());
        table.VsetPropertyValue (VControlRow::thirdPartyDescription, locked, third->VgetDescription());
        table.VsetPropertyValue (VControlRow::ipAddress, locked, third->VgetIPAddress());
        table.VsetPropertyValue (VControlRow::port, locked, third->VgetPort());
        table.VsetPropertyValue (VControlRow::transport, locked, third->VgetTransport() + 1);
        // The keep-connected row is offered for transport 0 alone, which the transport row shows
        // as choice 1.
        if (third->VgetTransport() == 0)
            table.VsetPropertyValue (VControlRow::keepConnected, locked, third->VgetTCPKeep());
        table.VsetPropertyValue (VControlRow::periodicRead, locked, third->VgetPeriodicRead());
    }

    bool Vupdate (VControlBaseComponent& control, int row, const juce::var& value) const override
    {
        auto* third = dynamic_cast<VDSP3rdPartyParameterID*> (control.VgetFirstParameterID());
        if (third == nullptr)
            return false;
        switch (row)
        {
            case VControlRow::thirdPartyDescription:
                third->VsetDescription (value.toString());
                return true;

            case VControlRow::ipAddress:
                return vupdateAddress (control, value, [third] (const juce::String& text) { third->VsetIPAddress (text); });

            case VControlRow::port:
            {
                // Text that holds no number converts to 0 and so fails the range check below, just
                // like a typed 0.
                const int port = (int) value;
                if (port < 1 || port > 65535)
                    return VControlRow::Vrefuse ("Invalid TCP/UDP port: must be between 1 - 65535. Please retry.");
                // An unchanged port leaves before the rekey; a new one is stored first and rekeyed
                // after, as with the address.
                if (port == third->VgetPort())
                    return false;
                third->VsetPort (port);
                control.parameterList.VrekeyFirst();
                return true;
            }

            case VControlRow::transport:
                // Undoes the + 1 of Vfill: choice 2 is stored as transport 1.
                third->VsetTransport ((int) value - 1);
                return true;

            case VControlRow::keepConnected:
                third->VsetTCPKeep ((bool) value);
                return true;

            case VControlRow::periodicRead:
                third->VsetPeriodicRead ((bool) value);
                return true;

            default:
                return vupdateShownValue (control, row, value, *third);
        }
    }
};

//==============================================================================
/** A generic-protocol or Lua-driver parameter: the device, how values are shown and
    (generic) the connection or (Lua) the driver's object name. */
struct VControlBaseComponent::ProtocolRows : FamilyRows
{
    // One class serves two families; the flag is fixed when Vof creates its two instances and
    // selects the rows and locks.
    explicit ProtocolRows (bool luaDriver) noexcept : lua (luaDriver) {}

    void Vfill (VControlBaseComponent& control, VObjectPropertyTable& table, const Locks& locks) const override
    {
        auto* generic = dynamic_cast<VDSPGenericParameterID*> (control.VgetFirstParameterID());
        // The project is required as well as the parameter, since the device names shown below are
        // looked up in it.
        if (generic == nullptr || control.VgetProjectContainer<VProjectContainer>() == nullptr)
            return;
        const bool locked = locks.locked;
        // Decimals and unit follow the ordinary lock for a Lua driver, but the stricter super lock
        // for the generic protocol.
        const bool decimalsLocked = lua ? locked : locks.superLocked;
        table.VsetPropertyValue (VControlRow::decimals, decimalsLocked, generic->VgetDSPDecimal() + 1);
        table.VsetPropertyValue (VControlRow::unit, decimalsLocked, generic->VgetDSPUnit());

        // With several parameters the list row takes the place of the device, description and
        // connection rows. The decimals and unit written above still come from the first
        // parameter.
        if (control.parameterIDs.size() > 1)
        {
            juce::StringArray lines;
            for (auto& parameter : control.parameterIDs)
                if (dynamic_cast<VDSPGenericParameterID*> (parameter.get()) != nullptr)
                    lines.add (VdeviceNameOf (control, parameter->VgetDevicePermID()) + " - " + parameter->VgetDescription());
            table.VsetPropertyValue (VControlRow::parameterList, locked, VControlRow::Vlist (lines));
            return;
        }

        table.VsetPropertyValue (VControlRow::deviceName, true, VdeviceNameOf (control, generic->VgetDevicePermID()));
        table.VsetPropertyValue (VControlRow::controlDescription, lua ? locked : locks.superLocked, control.controlDescription);
        if (lua)
        {
            table.VsetPropertyValue (VControlRow::nonControllable, locked, control.nonControllable);
            juce::String objectName;
            // This text is a display fallback for an unreadable attribute 0; Vupdate rejects an
            // object name edit in that same case.
            if (! generic->VgetKeyAttributeString (0, objectName))
                objectName = "Unknown object name";
            table.VsetPropertyValue (VControlRow::luaObjectName, locked, objectName);
        }
        else if (locks.superUser)
        {
            // Connection details of a generic parameter are shown to a super user only; other
            // users get the rows above.
            table.VsetPropertyValue (VControlRow::ipAddress, locked, generic->VgetIPAddressText());
            table.VsetPropertyValue (VControlRow::periodicRead, locked, generic->VisPeriodicRead());
            table.VsetPropertyValue (VControlRow::netDelay, locked, control.netDelay);
            table.VsetPropertyValue (VControlRow::nonControllable, locked, control.nonControllable);
        }
    }

    bool Vupdate (VControlBaseComponent& control, int row, const juce::var& value) const override
    {
        // The description is the control's own, kept with or without a parameter.
        if (row == VControlRow::controlDescription)
        {
            control.controlDescription = value.toString();
            return true;
        }
        auto* generic = dynamic_cast<VDSPGenericParameterID*> (control.VgetFirstParameterID());
        if (generic == nullptr)
            return false;
        // Net delay and non-controllable have no case here although Vfill shows them, because
        // VupdateCommon handles both before it calls the family.
        switch (row)
        {
            case VControlRow::ipAddress:
                return vupdateAddress (control, value, [generic] (const juce::String& text) { generic->VsetIPAddressText (text); });

            case VControlRow::periodicRead:
                // Vfill offers no periodic-read row for a Lua driver, so an edit of it is rejected
                // here too.
                if (lua)
                    return false;
                generic->VsetPeriodicRead ((bool) value);
                return true;

            case VControlRow::luaObjectName:
            {
                juce::String current;
                // The old name is read just to learn whether attribute 0 exists; its text is not
                // used.
                if (! lua || ! generic->VgetKeyAttributeString (0, current))
                    return false;
                if (! generic->VsetKeyAttributeString (0, value.toString()))
                    return false;
                // Reached only after the new name was accepted, so a failed write leaves the list
                // key alone.
                control.parameterList.VrekeyFirst();
                return true;
            }

            default:
                return vupdateShownValue (control, row, value, *generic);
        }
    }

    const bool lua;
};

//==============================================================================
/** A processor parameter: its address (fixed, for the kinds that show it) or the
    list of the parameters the control is bound to. */
struct VControlBaseComponent::ProcessorRows : FamilyRows
{
    void Vfill (VControlBaseComponent& control, VObjectPropertyTable& table, const Locks& locks) const override
    {
        auto* own = control.VgetFirstParameterID();
        auto* project = control.VgetProjectContainer<VProjectContainer>();
        if (own == nullptr || own->VgetProcessorAddress() == nullptr || project == nullptr)
            return;

        const auto permID = own->VgetDevicePermID();
        const auto parameterName = project->VgetDeviceModuleParameterName (permID, own->VgetModuleID(), own->VgetParamID());
        // Two layouts: kinds that show an address get the first parameter's full address in
        // permanently locked rows and stop there; the others get the module type, the parameter
        // name and a list of bound parameters.
        if (control.vfillsParameterAddressRows())
        {
            table.VsetPropertyValue (VControlRow::moduleType, true, (int) own->VgetModuleType());
            table.VsetPropertyValue (VControlRow::parameterName, true, parameterName + " (" + juce::String (own->VgetParamID()) + ")");
            table.VsetPropertyValue (VControlRow::deviceName, true, VdeviceNameOf (control, permID));
            table.VsetPropertyValue (VControlRow::moduleName, true, project->VgetDeviceModuleName (permID, own->VgetModuleID()) + " ("
                                                                       + juce::String (own->VgetModuleID()) + ")");
            table.VsetPropertyValue (VControlRow::channel, true, own->VgetChannelID() + 1);
            table.VsetPropertyValue (VControlRow::aux, true, own->VgetAuxID() + 1);
            return;
        }

        if (locks.superUser)
            table.VsetPropertyValue (VControlRow::nonControllable, locks.locked, control.nonControllable);
        table.VsetPropertyValue (VControlRow::moduleType, true, (int) own->VgetModuleType());
        table.VsetPropertyValue (VControlRow::parameterName, true, parameterName + " (" + juce::String (own->VgetParamID()) + ")");
        juce::StringArray lines;
        // One line is written per parameter, in the order of parameterIDs, so a line's position is
        // the index that VupdateCommon expects when the list row is edited.
        for (auto& parameter : control.parameterIDs)
        {
            // Device and module are looked up per parameter, as the bound parameters need not
            // share them with the first one.
            const auto device = parameter->VgetDevicePermID();
            lines.add (VdeviceNameOf (control, device) + " - " + project->VgetDeviceModuleName (device, parameter->VgetModuleID()) + " ("
                       + juce::String (parameter->VgetModuleID()) + ")"
                       + rowsAddressText (parameter->VgetChannelID(), parameter->VgetAuxID()));
        }
        table.VsetPropertyValue (VControlRow::parameterList, locks.locked, VControlRow::Vlist (lines));
    }
};

// The handlers are function-local statics, built once on first use and shared by all controls.
// Callers get a const reference that stays valid, and a handler must not store anything about a
// control.
const VControlBaseComponent::FamilyRows& VControlBaseComponent::FamilyRows::Vof (int32_t family)
{
    static const FamilyRows none;
    static const ProcessorRows processor;
    static const ThirdPartyRows thirdParty;
    static const ProtocolRows generic (false);
    static const ProtocolRows luaDriver (true);
    // Numbered as the control types; the platform family has no rows of its own.
    static const FamilyRows* const families[] = { &processor, &thirdParty, &generic, &luaDriver, &none };
    // The table order must match the numbering of the control types from dspControl up: dspControl
    // itself gives index 0, the processor rows, and dspControl + 3 gives the Lua driver rows. A
    // type below dspControl or past the table falls back to the handler without rows.
    const auto index = family - dspControl;
    return juce::isPositiveAndBelow (index, (int32_t) std::size (families)) ? *families[index] : none;
}

//==============================================================================
// Rows every control shows

bool VControlBaseComponent::FamilyRows::vupdateRange (VControlBaseComponent& control, int propertyNumber, const juce::var& value)
{
    // The unclamped conversion is needed so that a limit outside the present range can be entered.
    // The number is read from the start of the text, so "12 dB" counts as 12 and text without a
    // number as 0.
    const auto raw = control.VconvertToRawValueUnclamped (value.toString().trim().getDoubleValue());
    // Compared with the range the rows show, so that no edit can invert the effective range.
    if (propertyNumber == VControlRow::uiMax)
    {
        // The no-change test uses the stored field, while the order test below uses the effective
        // minimum. Equal limits are refused too: with a raw minimum of 10, a maximum of 10 is
        // rejected and 11 is taken.
        if (raw == control.maxValue)
            return false;
        if (raw <= control.VgetControlMinValue())
        {
            VUtility::VshowWarningOkCancel ("Max value cannot be smaller than the min value");
            return false;
        }
        control.maxValue = raw;
        control.VsyncGenericParameterRange();
        return true;
    }
    if (propertyNumber == VControlRow::uiMin)
    {
        if (raw == control.minValue)
            return false;
        // Mirror of the maximum case: with an effective raw maximum of 100, a minimum of 100 is
        // refused and 99 is taken.
        if (raw >= control.VgetControlMaxValue())
        {
            VUtility::VshowWarningOkCancel ("Min value cannot be larger than the max value");
            return false;
        }
        control.minValue = raw;
        control.VsyncGenericParameterRange();
        return true;
    }
    // What remains is the step row, as the caller passes just these three. The step is not
    // compared with the limits.
    if (raw == control.stepValue)
        return false;
    control.stepValue = raw;
    return true;
}

// Common rows are matched first, so a family handler sees only the row numbers without a case
// here.
bool VControlBaseComponent::FamilyRows::VupdateCommon (VControlBaseComponent& control, int propertyNumber, const juce::var& value)
{
    switch (propertyNumber)
    {
        case VControlRow::parameterList:
        {
            // A control with a single parameter cannot lose it through this row.
            if (control.parameterIDs.size() < 2)
                return false;
            const int index = (int) value;
            // The bounds test comes first and short-circuits, so parameterIDs is never indexed
            // with a bad position. A failed removal ends in the same message.
            if (! juce::isPositiveAndBelow (index, (int) control.parameterIDs.size())
                || ! control.VremoveDSPParameterID (control.parameterIDs[(size_t) index].get()))
                return VControlRow::Vrefuse ("Error removing some control parameter from control object. Please retry.");
            // Runs after the removal, so that the cache is refreshed from the shortened list.
            control.VupdateDSPParameterCache();
            return true;
        }

        case VControlRow::uiMax:
        case VControlRow::uiMin:
        case VControlRow::uiStep:
            return vupdateRange (control, propertyNumber, value);

        case VControlRow::showUnit:
        {
            const bool flag = (bool) value;
            if (flag == control.showUnit)
                return false;
            control.showUnit = flag;
            // The shown text may contain the unit, so it is refreshed once the new flag is in
            // place.
            control.VrefreshValueFromVar();
            return true;
        }

        case VControlRow::netDelay:
            if ((int) value == control.netDelay)
                return false;
            control.netDelay = (int) value;
            return true;

        case VControlRow::nonControllable:
            if ((bool) value == control.nonControllable)
                return false;
            control.nonControllable = (bool) value;
            return true;

        default:
            return Vof (control.controlType).Vupdate (control, propertyNumber, value);
    }
}

juce::String VControlBaseComponent::FamilyRows::VdeviceNameOf (VControlBaseComponent& control, uint16_t permID)
{
    // Without a project the name is empty, so callers can use the result in a text without a check
    // of their own.
    auto* project = control.VgetProjectContainer<VProjectContainer>();
    return project != nullptr ? project->VgetChildNameByCompID (permID) : juce::String();
}
