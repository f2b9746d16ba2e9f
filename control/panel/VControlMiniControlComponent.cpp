/*
 * Holds mini panel items and packs their parameters into fixed-size binary records for the panel's
 * configuration buffer. VwriteMiniPanelRecord chooses the pairs of device and parameter and stops
 * once the data area is full; vfillRecord lays out the bytes of one pair. The button builds on the
 * mini item: its overrides run the mini item's version first, which in turn runs the base. Its
 * action mode sets the control's fixed value, which travels in the same record.
 */
#include "control/panel/VControlMiniControlComponent.h"

#include "compiler/data/VBorelineMiniPanelConfig.h"
#include "control/panel/VControlActionValue.h"
#include "core/VLog.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VDSPParameterID.h"
#include "texts/VTextTables.h"

#include <algorithm>
#include <cstring>

namespace
{
/** Property numbers of the mini items' rows and the base rows they hide. */
enum MiniRow
{
    miniRangeMaxRow = 23,
    miniRangeMinRow = 24,
    miniRangeStepRow = 25,
    miniModeRow = 28,
    miniReverseRow = 32,
    miniLabelRow = 33,
    miniShowUnitRow = 95
};

// These caption numbers serve twice: to show the button's mode and to recognise the chosen mode
// when its text comes back from the display.
constexpr int actionModeCaption = 780;
constexpr int toggleModeCaption = 781;

// Writes the most significant byte first whatever the host's byte order: 0x01020304 becomes 1, 2,
// 3, 4. The caller provides room for four bytes.
void miniPutUInt32 (uint8_t* at, uint32_t value)
{
    at[0] = (uint8_t) (value >> 24);
    at[1] = (uint8_t) (value >> 16);
    at[2] = (uint8_t) (value >> 8);
    at[3] = (uint8_t) value;
}
} // namespace

//==============================================================================
// Mini item

void VControlMiniControlComponent::VobjectInitialize()
{
    reverse = 0;
    VControlBaseComponent::VobjectInitialize();
}

void VControlMiniControlComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VControlBaseComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VControlMiniControlComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlMiniControlComponent::VobjectClone: Invalid object type!");
        return;
    }
    // The reverse value belongs to the mini item because its record carries it, though the button
    // is what loads, saves and edits it.
    other->reverse = reverse;
    other->controllerID = controllerID;
    other->miniLabel = miniLabel;
}

bool VControlMiniControlComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VControlBaseComponent::VloadXMLAttribute (element))
        return false;
    // Kept in one byte, as the record has one byte for it, so only the low eight bits of the
    // number survive: 300 would become 44.
    controllerID = (uint8_t) VXmlAttribute::VreadInt (element, "CONTROLLER_ID", 0);
    miniLabel = element.getStringAttribute ("MINI_LABEL");
    return true;
}

bool VControlMiniControlComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VControlBaseComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    using A = VXmlAttribute;
    if (controllerID != 0 && ! A::VwriteInt (stream, "CONTROLLER_ID", controllerID))
        return false;
    if (miniLabel.isNotEmpty() && ! A::VwriteEscaped (stream, "MINI_LABEL", miniLabel))
        return false;
    return true;
}

bool VControlMiniControlComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VControlBaseComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    // Cleared after the base has filled the table, or the base could put the row back.
    table.VclearEntry (miniShowUnitRow);
    table.VsetPropertyValue (miniLabelRow, vminiRowsLocked (allowEdit, allowEdit2), miniLabel);
    return true;
}

bool VControlMiniControlComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VControlBaseComponent::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber != miniLabelRow)
        return false;
    miniLabel = value.toString();
    VsetModified (true);
    return true;
}

//==============================================================================
// Mini panel records

void VControlMiniControlComponent::vfillRecord (uint8_t* record, uint64_t deviceID, const VDSPParameterID& parameter) const
{
    // Bytes that nothing below sets keep 0xFF, the same filler as in the record of an item without
    // parameters. The fields run without gaps from byte 0 to byte 39, so the record must hold at
    // least 40 bytes.
    std::fill (record, record + recordSize, (uint8_t) 0xFF);
    // The high half goes first, so the eight bytes together form one big-endian number.
    miniPutUInt32 (record, (uint32_t) (deviceID >> 32));
    miniPutUInt32 (record + 4, (uint32_t) deviceID);
    const auto moduleID = parameter.VgetModuleID();
    record[8] = (uint8_t) (moduleID >> 8);
    record[9] = (uint8_t) moduleID;
    record[10] = parameter.VgetModuleType();

    // The definition name in at most 8 bytes, zero-padded.
    std::fill (record + 11, record + 19, (uint8_t) 0);
    const auto name = parameter.VgetModuleDefinitionName();
    // The limit counts bytes, not characters, and a name of eight or more leaves no terminating
    // zero. VerticalMeter is kept as Vertical, while Meter is followed by three zeros.
    std::memcpy (record + 11, name.toRawUTF8(), std::min<size_t> (8, name.getNumBytesAsUTF8()));

    record[19] = parameter.VgetChannelID();
    record[20] = parameter.VgetAuxID();
    record[21] = parameter.VgetParamID();
    miniPutUInt32 (record + 22, (uint32_t) VgetControlMaxValue());
    miniPutUInt32 (record + 26, (uint32_t) VgetControlMinValue());
    miniPutUInt32 (record + 30, (uint32_t) VgetControlStepValue());
    // The -1 that a button stores outside action mode goes out as four 0xFF bytes.
    miniPutUInt32 (record + 34, (uint32_t) VgetFixedValue());
    record[38] = controllerID;
    record[39] = reverse;
}

bool VControlMiniControlComponent::VwriteMiniPanelRecord (const juce::Array<uint64_t>& deviceIDs, VBorelineMiniPanelConfig& buffer)
{
    uint8_t record[recordSize];
    // Asked again before each record, because the fill count grows with every append. A full area
    // ends the writing with true and the remaining records are left out; only a refused append
    // gives false.
    const auto full = [&buffer] { return buffer.VgetFillCount() >= VBorelineMiniPanelConfig::dataAreaSize; };

    // An item without parameters still takes up one record, made of filler alone.
    if (! VhasParameters())
    {
        if (full())
            return true;
        std::fill (std::begin (record), std::end (record), (uint8_t) 0xFF);
        return buffer.VappendData (record, recordSize);
    }

    // A record that does not fit although the area is not full (the fill count is
    // off the record grid) is refused rather than written past the area.
    const auto append = [&] (uint64_t deviceID, const VDSPParameterID& parameter)
    {
        vfillRecord (record, deviceID, parameter);
        return buffer.VappendData (record, recordSize);
    };

    if (VisToAllDevices())
    {
        // Pointed at the project's devices, the item holds one parameter per device:
        // each device takes its own, not every device's, or the records would repeat
        // the square of the device count and crowd out the other items. An item not
        // expanded yet writes its parameters for every device.
        for (auto deviceID : deviceIDs)
        {
            // With devices A and B and one parameter for each, this leads to two records, A with
            // its own and B with its own, instead of four. If the only parameter belongs to A,
            // then B finds none of its own and takes A's parameter under B's device number.
            bool ownFound = false;
            for (int i = 0; i < VgetNumParameterIDs(); ++i)
                ownFound = ownFound || VgetParameterID (i)->VgetDevicePhysicalID() == deviceID;

            for (int i = 0; i < VgetNumParameterIDs(); ++i)
            {
                auto* parameter = VgetParameterID (i);
                if (ownFound && parameter->VgetDevicePhysicalID() != deviceID)
                    continue;
                // Ends the whole write, not just this device, since nothing further would fit.
                if (full())
                    return true;
                // The device number comes from the list and not from the parameter, which is what
                // lets a device without parameters of its own be addressed.
                if (! append (deviceID, *parameter))
                    return false;
            }
        }
        return true;
    }

    // An item not meant for all devices ignores the device list: each parameter is written once,
    // under the device it names.
    for (int i = 0; i < VgetNumParameterIDs(); ++i)
    {
        if (full())
            return true;
        auto* parameter = VgetParameterID (i);
        if (! append (parameter->VgetDevicePhysicalID(), *parameter))
            return false;
    }
    return true;
}

//==============================================================================
// Mini button

void VControlMiniButtonComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VControlMiniControlComponent::VobjectClone (target, deep);
    // A target of another class has already been logged by the mini item's clone, so it is passed
    // over quietly here.
    if (auto* other = dynamic_cast<VControlMiniButtonComponent*> (target))
        other->asAction = asAction;
}

bool VControlMiniButtonComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VControlMiniControlComponent::VloadXMLAttribute (element))
        return false;
    reverse = (uint8_t) VXmlAttribute::VreadInt (element, "REVERSE", 0);
    asAction = VXmlAttribute::VreadFlag (element, "AS_ACTION");
    return true;
}

bool VControlMiniButtonComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VControlMiniControlComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    // Both follow one extra blank, as files of this item have always had them.
    if (reverse != 0 && ! (stream.writeByte (' ') && VXmlAttribute::VwriteInt (stream, "REVERSE", reverse)))
        return false;
    // The blank and the attribute count as one step: if the blank fails, the attribute is not
    // tried, and either failure ends the save.
    if (asAction && ! (stream.writeByte (' ') && VXmlAttribute::Vwrite (stream, "AS_ACTION", "TRUE")))
        return false;
    return true;
}

bool VControlMiniButtonComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VControlMiniControlComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    const bool locked = vminiRowsLocked (allowEdit, allowEdit2);
    // The range rows are taken out after the inherited fill, which may have set them.
    for (auto row : { miniRangeMaxRow, miniRangeMinRow, miniRangeStepRow })
        table.VclearEntry (row);
    table.VsetPropertyValue (miniReverseRow, locked, reverse == 1);
    table.VsetPropertyValue (miniModeRow, locked, VUtility::VgetCaptionText (asAction ? actionModeCaption : toggleModeCaption));
    // Captions and numbers pair up by position, toggle with 1 and action with 2, so both lists
    // must keep the same order.
    table.VmergeChoices (miniModeRow, { VUtility::VgetCaptionText (toggleModeCaption), VUtility::VgetCaptionText (actionModeCaption) },
                         { 1, 2 });
    // The action value's rows appear only in action mode.
    if (asAction)
        VControlActionValue::VfillRows (*this, table, locked, VgetValueLabels(), VgetValueLabelIDs());
    return true;
}

bool VControlMiniButtonComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VControlMiniControlComponent::VupdateObjectProperty (propertyNumber, value))
        return true;

    switch (propertyNumber)
    {
        case miniReverseRow:
            // An edit stores exactly 0 or 1, the form in which the fill above recognises reversed.
            reverse = (bool) value ? 1 : 0;
            break;

        case miniModeRow:
        {
            // Any text other than the action caption counts as toggle mode.
            const bool action = VUtility::VisCaptionText (value.toString(), actionModeCaption);
            // Choosing the current mode again leaves before the fixed value is touched, so an
            // action value already picked is not reset to the minimum.
            if (action == asAction)
                return false;
            asAction = action;
            // Entering action mode starts from the control's minimum, and leaving it stores -1.
            // With a minimum of 0, switching to action and back gives 0 and then -1.
            VsetFixedValue (action ? VgetControlMinValue() : -1);
            // Marked like every other taken edit, or closing the project would lose it.
            break;
        }

        case VControlActionValue::textRow:
        case VControlActionValue::choiceRow:
            // A refused value returns here, before the object is marked as modified.
            if (! VControlActionValue::VupdateRow (*this, propertyNumber, value, VgetValueLabels(), VgetValueLabelIDs()))
                return false;
            break;

        default:
            return false;
    }
    // Reached only by rows taken in this switch; the label row is marked by the mini item itself.
    VsetModified (true);
    return true;
}
