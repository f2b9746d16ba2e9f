#include "control/panel/VControlBaseComponent.h"

#include "core/VAddressUtil.h"
#include "core/VAlertHelpers.h"
#include "core/VSystemSettings.h"
#include "project/VProjectContainer.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "protocols/VDSPGenericParameterID.h"

namespace
{
/** Property numbers of the control's rows. */
enum ControlRow
{
    deviceNameRow = 13,
    moduleNameRow = 14,
    parameterNameRow = 15,
    moduleTypeRow = 16,
    channelRow = 17,
    auxRow = 18,
    parameterListRow = 19,
    uiMaxRow = 23,
    uiMinRow = 24,
    uiStepRow = 25,
    showUnitRow = 95,
    thirdPartyDescriptionRow = 138,
    ipAddressRow = 139,
    portRow = 140,
    transportRow = 141,
    keepConnectedRow = 142,
    periodicReadRow = 143,
    decimalsRow = 144,
    unitRow = 145,
    netDelayRow = 160,
    nonControllableRow = 161,
    controlDescriptionRow = 163,
    luaObjectNameRow = 202
};

bool propertiesSuperUser()
{
    return VSystemSettings::get().superUser;
}

/** Channel and aux of a parameter line, counted from 1; 255 (none) is left out. */
juce::String propertiesAddressText (uint8_t channel, uint8_t aux)
{
    juce::String text;
    if (channel != 255)
        text << " Ch " << (channel + 1);
    if (aux != 255)
        text << " Aux " << (aux + 1);
    return text;
}

/** The list value of row 19. */
juce::var propertiesList (const juce::StringArray& lines)
{
    juce::Array<juce::var> items;
    for (const auto& line : lines)
        items.add (line);
    return items;
}
} // namespace

//==============================================================================
// Filling

juce::String VControlBaseComponent::vdeviceNameOf (uint16_t permID)
{
    auto* project = VgetProjectContainer<VProjectContainer>();
    return project != nullptr ? project->VgetChildNameByCompID (permID) : juce::String();
}

bool VControlBaseComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDragableComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    vfillTypeRows (table, allowEdit, allowEdit2);

    // The range rows lock only with the display; the not-editable mark leaves them open.
    const bool rangeLocked = ! (allowEdit && allowEdit2);
    table.VsetPropertyValue (showUnitRow, rangeLocked, showUnit);
    table.VsetPropertyValue (uiMaxRow, rangeLocked, VgetValueText (VgetControlMaxValue()));
    table.VsetPropertyValue (uiMinRow, rangeLocked, VgetValueText (VgetControlMinValue()));
    table.VsetPropertyValue (uiStepRow, rangeLocked, VgetValueText (VgetControlStepValue()));
    return true;
}

void VControlBaseComponent::vfillTypeRows (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    const bool locked = VisReadOnlyRow (allowEdit, allowEdit2);
    const bool superUser = propertiesSuperUser();
    const bool superLocked = locked || ! superUser;
    auto* first = VgetFirstParameterID();
    auto* project = VgetProjectContainer<VProjectContainer>();

    if (controlType == thirdPartyControl)
    {
        auto* third = dynamic_cast<VDSP3rdPartyParameterID*> (first);
        if (third == nullptr)
            return;
        table.VsetPropertyValue (decimalsRow, locked, third->VgetDSPDecimal() + 1);
        table.VsetPropertyValue (unitRow, locked, third->VgetDSPUnit());
        table.VsetPropertyValue (thirdPartyDescriptionRow, locked, third->VgetDescription());
        table.VsetPropertyValue (ipAddressRow, locked, third->VgetIPAddress());
        table.VsetPropertyValue (portRow, locked, third->VgetPort());
        table.VsetPropertyValue (transportRow, locked, third->VgetTransport() + 1);
        if (third->VgetTransport() == 0)
            table.VsetPropertyValue (keepConnectedRow, locked, third->VgetTCPKeep());
        table.VsetPropertyValue (periodicReadRow, locked, third->VgetPeriodicRead());
        return;
    }

    if (controlType == genericControl || controlType == luaDriverControl)
    {
        auto* generic = dynamic_cast<VDSPGenericParameterID*> (first);
        if (generic == nullptr || project == nullptr)
            return;
        const bool lua = controlType == luaDriverControl;
        const bool decimalsLocked = lua ? locked : superLocked;
        table.VsetPropertyValue (decimalsRow, decimalsLocked, generic->VgetDSPDecimal() + 1);
        table.VsetPropertyValue (unitRow, decimalsLocked, generic->VgetDSPUnit());

        if (parameterIDs.size() > 1)
        {
            juce::StringArray lines;
            for (auto& parameter : parameterIDs)
                if (dynamic_cast<VDSPGenericParameterID*> (parameter.get()) != nullptr)
                    lines.add (vdeviceNameOf (parameter->VgetDevicePermID()) + " - " + parameter->VgetDescription());
            table.VsetPropertyValue (parameterListRow, locked, propertiesList (lines));
            return;
        }

        table.VsetPropertyValue (deviceNameRow, true, vdeviceNameOf (generic->VgetDevicePermID()));
        table.VsetPropertyValue (controlDescriptionRow, lua ? locked : superLocked, controlDescription);
        if (lua)
        {
            table.VsetPropertyValue (nonControllableRow, locked, nonControllable);
            juce::String objectName;
            if (! generic->VgetKeyAttributeString (0, objectName))
                objectName = "Unknown object name";
            table.VsetPropertyValue (luaObjectNameRow, locked, objectName);
        }
        else if (superUser)
        {
            table.VsetPropertyValue (ipAddressRow, locked, generic->VgetIPAddressText());
            table.VsetPropertyValue (periodicReadRow, locked, generic->VisPeriodicRead());
            table.VsetPropertyValue (netDelayRow, locked, netDelay);
            table.VsetPropertyValue (nonControllableRow, locked, nonControllable);
        }
        return;
    }

    auto* own = controlType == dspControl ? dynamic_cast<VDSPPeloraParameterID*> (first) : nullptr;
    if (own == nullptr || project == nullptr)
        return;

    const auto permID = own->VgetDevicePermID();
    const auto parameterName = project->VgetDeviceModuleParameterName (permID, own->VgetModuleID(), own->VgetParamID());
    if (vfillsParameterAddressRows())
    {
        table.VsetPropertyValue (moduleTypeRow, true, (int) own->VgetModuleType());
        table.VsetPropertyValue (parameterNameRow, true, parameterName + " (" + juce::String (own->VgetParamID()) + ")");
        table.VsetPropertyValue (deviceNameRow, true, vdeviceNameOf (permID));
        table.VsetPropertyValue (moduleNameRow, true, project->VgetDeviceModuleName (permID, own->VgetModuleID()) + " ("
                                                          + juce::String (own->VgetModuleID()) + ")");
        table.VsetPropertyValue (channelRow, true, own->VgetChannelID() + 1);
        table.VsetPropertyValue (auxRow, true, own->VgetAuxID() + 1);
        return;
    }

    if (superUser)
        table.VsetPropertyValue (nonControllableRow, locked, nonControllable);
    table.VsetPropertyValue (moduleTypeRow, true, (int) own->VgetModuleType());
    table.VsetPropertyValue (parameterNameRow, true, parameterName + " (" + juce::String (own->VgetParamID()) + ")");
    juce::StringArray lines;
    for (auto& parameter : parameterIDs)
    {
        const auto device = parameter->VgetDevicePermID();
        lines.add (vdeviceNameOf (device) + " - " + project->VgetDeviceModuleName (device, parameter->VgetModuleID()) + " ("
                   + juce::String (parameter->VgetModuleID()) + ")"
                   + propertiesAddressText (parameter->VgetChannelID(), parameter->VgetAuxID()));
    }
    table.VsetPropertyValue (parameterListRow, locked, propertiesList (lines));
}

bool VControlBaseComponent::vfillsParameterAddressRows() const
{
    return false;
}

//==============================================================================
// Applying an edit

bool VControlBaseComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VDragableComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    if (! vupdateControlRow (propertyNumber, value))
        return false;
    VsetModified (true);
    return true;
}

bool VControlBaseComponent::vupdateRangeRow (int propertyNumber, const juce::var& value)
{
    const auto raw = VconvertToRawValueUnclamped (value.toString().trim().getDoubleValue());
    // Compared with the range the rows show, so that no edit can invert the effective range.
    if (propertyNumber == uiMaxRow)
    {
        if (raw == maxValue)
            return false;
        if (raw <= VgetControlMinValue())
        {
            VUtility::VshowWarningOkCancel ("Max value cannot be smaller than the min value");
            return false;
        }
        maxValue = raw;
        VsyncGenericParameterRange();
        return true;
    }
    if (propertyNumber == uiMinRow)
    {
        if (raw == minValue)
            return false;
        if (raw >= VgetControlMaxValue())
        {
            VUtility::VshowWarningOkCancel ("Min value cannot be larger than the max value");
            return false;
        }
        minValue = raw;
        VsyncGenericParameterRange();
        return true;
    }
    if (raw == stepValue)
        return false;
    stepValue = raw;
    return true;
}

bool VControlBaseComponent::vupdateControlRow (int propertyNumber, const juce::var& value)
{
    auto* first = VgetFirstParameterID();
    auto* third = controlType == thirdPartyControl ? dynamic_cast<VDSP3rdPartyParameterID*> (first) : nullptr;
    auto* generic = (controlType == genericControl || controlType == luaDriverControl) ? dynamic_cast<VDSPGenericParameterID*> (first)
                                                                                         : nullptr;
    // A refusal shows its box (the answer does not matter) and changes nothing.
    const auto refuse = [] (const char* message)
    {
        VUtility::VshowWarningOkCancel (message);
        return false;
    };

    switch (propertyNumber)
    {
        case parameterListRow:
        {
            if (parameterIDs.size() < 2)
                return false;
            const int index = (int) value;
            if (! juce::isPositiveAndBelow (index, (int) parameterIDs.size()) || ! VremoveDSPParameterID (parameterIDs[(size_t) index].get()))
                return refuse ("Error removing some control parameter from control object. Please retry.");
            VupdateDSPParameterCache();
            return true;
        }

        case uiMaxRow:
        case uiMinRow:
        case uiStepRow:
            return vupdateRangeRow (propertyNumber, value);

        case showUnitRow:
        {
            const bool flag = (bool) value;
            if (flag == showUnit)
                return false;
            showUnit = flag;
            VrefreshValueFromVar();
            return true;
        }

        case thirdPartyDescriptionRow:
            if (third == nullptr)
                return false;
            third->VsetDescription (value.toString());
            return true;

        case ipAddressRow:
        {
            if (third == nullptr && generic == nullptr)
                return false;
            const auto text = value.toString().trim();
            if (VUtility::VgetIPAddressValue (text) == 0)
                return refuse ("Invalid IP address format. Please retry.");
            if (third != nullptr)
                third->VsetIPAddress (text);
            else
                generic->VsetIPAddressText (text);
            vrekeyFirstParameter();
            return true;
        }

        case portRow:
        {
            if (third == nullptr)
                return false;
            const int port = (int) value;
            if (port < 1 || port > 65535)
                return refuse ("Invalid TCP/UDP port: must be between 1 - 65535. Please retry.");
            if (port == third->VgetPort())
                return false;
            third->VsetPort (port);
            vrekeyFirstParameter();
            return true;
        }

        case transportRow:
            if (third == nullptr)
                return false;
            third->VsetTransport ((int) value - 1);
            return true;

        case keepConnectedRow:
            if (third == nullptr)
                return false;
            third->VsetTCPKeep ((bool) value);
            return true;

        case periodicReadRow:
            if (third != nullptr)
                third->VsetPeriodicRead ((bool) value);
            else if (generic != nullptr && controlType == genericControl)
                generic->VsetPeriodicRead ((bool) value);
            else
                return false;
            return true;

        case decimalsRow:
        {
            bool changed = false;
            if (third != nullptr)
                return third->VsetDSPDecimal ((int) value - 1, changed);
            if (generic != nullptr)
                return generic->VsetDSPDecimal ((int) value - 1, changed);
            return false;
        }

        case unitRow:
        {
            const auto text = value.toString();
            if (third != nullptr && text != third->VgetDSPUnit())
            {
                third->VsetDSPUnit (text);
                boundValue.text = vwithUnit (third->VgetDSPValueText (boundValue.current), text);
                return true;
            }
            if (generic != nullptr && text != generic->VgetDSPUnit())
            {
                generic->VsetDSPUnit (text);
                boundValue.text = vwithUnit (generic->VgetDSPValueText (boundValue.current), text);
                return true;
            }
            return false;
        }

        case netDelayRow:
            if ((int) value == netDelay)
                return false;
            netDelay = (int) value;
            return true;

        case nonControllableRow:
            if ((bool) value == nonControllable)
                return false;
            nonControllable = (bool) value;
            return true;

        case controlDescriptionRow:
            if (controlType != genericControl && controlType != luaDriverControl)
                return false;
            controlDescription = value.toString();
            return true;

        case luaObjectNameRow:
        {
            juce::String current;
            if (controlType != luaDriverControl || generic == nullptr || ! generic->VgetKeyAttributeString (0, current))
                return false;
            if (! generic->VsetKeyAttributeString (0, value.toString()))
                return false;
            vrekeyFirstParameter();
            return true;
        }

        default:
            return false;
    }
}
