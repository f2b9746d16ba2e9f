/*
 * Holds the identity of one generic-protocol value: loads and saves it as XML, compares and copies
 * it, and derives its cached key, hash and physical ID. Two attribute lists of the same class are
 * involved: the member `keyAttributes`, whose bytes alone feed key and hash, and the inherited
 * list of device attributes. Edits do not reset the caches, so after changing the key attributes
 * or the address text `VcomputeParameterKey` must run before the key or physical ID is read again.
 * Range and text conversions are handed to `VGenericValueMapping` with this object as the source.
 */
#include "protocols/VDSPGenericParameterID.h"

#include "core/VAddressUtil.h"
#include "core/VChecksum.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"
#include "model/params/VParamXml.h"
#include "model/params/VParameterBinding.h"
#include "model/params/VParameterValueFormat.h"
#include "protocols/VGenericParameterBinding.h"
#include "protocols/VGenericValueTable.h"
#include "protocols/VProtocolXml.h"

#include <cmath>

namespace
{
constexpr uint64_t physicalIDMarker = (uint64_t) 0x0F000000u << 32;

// `changed` is overwritten rather than accumulated, so a caller making several edits must collect
// the flags itself. The result is true even when nothing changed, because it means "accepted".
bool setIfDifferent (int& field, int value, bool& changed)
{
    changed = field != value;
    field = value;
    return true;
}
} // namespace

//==============================================================================
bool VDSPGenericParameterID::VloadDSPParamXMLAttribute (const juce::XmlElement& element)
{
    VDSPParameterID::VloadDSPParamXMLAttribute (element);

    ipText = element.getStringAttribute ("IP");
    periodicRead = VUtility::VreadFlagAttribute (element, "PERIODIC_READ", true);
    // The cast keeps the low 16 bits, so a stored 65537 would load as 1.
    devicePermID = (uint16_t) VParamXml::VgetInt64Attribute (element, "DEVICE_PERM_ID", 0);
    protocolID = (int) VParamXml::VgetInt64Attribute (element, "PROTOCOL", 0);
    writeMsgID = (int) VParamXml::VgetInt64Attribute (element, "WRITE_MSG_ID", 0);
    writeReplyID = (int) VParamXml::VgetInt64Attribute (element, "WRITE_REPLY_ID", 0);
    readMsgID = (int) VParamXml::VgetInt64Attribute (element, "READ_MSG_ID", 0);
    readReplyID = (int) VParamXml::VgetInt64Attribute (element, "READ_REPLY_ID", 0);
    dspMax = (int) VParamXml::VgetInt64Attribute (element, "DSP_MAX", 1);
    dspMin = (int) VParamXml::VgetInt64Attribute (element, "DSP_MIN", 0);
    dspDecimal = (int) VParamXml::VgetInt64Attribute (element, "DSP_DECIMAL", 0);
    dspUnit = element.getStringAttribute ("DSP_UNIT");

    // Both lists live under the same element, and the form argument is what tells the key
    // attributes from the device attributes. `VwriteXML` must pass the same form.
    keyAttributes.VloadAttributesXML (element, VDeviceGenericParameterID::Form::keyAttribute);
    return VloadDeviceAttributesXML (element);
}

// The chain stops at the first failed write, so a false result can leave an incomplete element in
// the stream.
bool VDSPGenericParameterID::VwriteXML (juce::OutputStream& stream)
{
    return VUtility::VwriteToStream (stream, "\n<GENERIC_CONTROL")
        && VDSPParameterID::VwriteXML (stream)
        && keyAttributes.VwriteAttributesXML (stream, VDeviceGenericParameterID::Form::keyAttribute)
        && VwriteDeviceAttributesXML (stream)
        && VUtility::VwriteToStream (stream, "\n</GENERIC_CONTROL>");
}

bool VDSPGenericParameterID::VwriteDSPParamXMLAttribute (juce::OutputStream& stream)
{
    using VProtocolXml::VwriteInt;
    // Each fallback must equal the default used in `VloadDSPParamXMLAttribute`, since an omitted
    // attribute is read back as that default. A `DSP_MAX` of 1 is left out and loads as 1; with
    // differing defaults the value would change on reload.
    auto unlessDefault = [&stream] (const char* name, int value, int fallback)
    { return value == fallback || VwriteInt (stream, name, value); };

    // The address and unit are escaped so that reserved characters survive a save and a load.
    return VProtocolXml::VwriteText (stream, "IP", ipText)
        && (periodicRead || VProtocolXml::VwriteAttribute (stream, "PERIODIC_READ", "FALSE"))
        && (devicePermID == 0 || VProtocolXml::VwriteAttribute (stream, "DEVICE_PERM_ID", juce::String (devicePermID)))
        && unlessDefault ("PROTOCOL", protocolID, 0)
        && unlessDefault ("WRITE_MSG_ID", writeMsgID, 0)
        && unlessDefault ("WRITE_REPLY_ID", writeReplyID, 0)
        && unlessDefault ("READ_MSG_ID", readMsgID, 0)
        && unlessDefault ("READ_REPLY_ID", readReplyID, 0)
        && unlessDefault ("DSP_MAX", dspMax, 1)
        && unlessDefault ("DSP_MIN", dspMin, 0)
        && unlessDefault ("DSP_DECIMAL", dspDecimal, 0)
        && (dspUnit.isEmpty() || VProtocolXml::VwriteText (stream, "DSP_UNIT", dspUnit));
}

//==============================================================================
bool VDSPGenericParameterID::VisSameParameter (VDSPParameterID* other)
{
    // The cast gives null for a null pointer as well as for another kind, so both compare as
    // different.
    auto* generic = dynamic_cast<VDSPGenericParameterID*> (other);
    return generic != nullptr && vkeysMatch (*this, *generic);
}

bool VDSPGenericParameterID::VisSameDevice (const VDSPParameterID* other) const
{
    auto* generic = dynamic_cast<const VDSPGenericParameterID*> (other);
    // Compares the text, not the parsed address, so two spellings of one address count as
    // different devices. The permanent ID plays no part.
    return generic != nullptr && generic->ipText == ipText;
}

// Address, key attributes, unit and value table are left out, so values of different devices can
// match. The number of decimals does count.
bool VDSPGenericParameterID::VisSameModuleParameter (const VDSPParameterID* other) const
{
    auto* generic = dynamic_cast<const VDSPGenericParameterID*> (other);
    return generic != nullptr
        && generic->protocolID == protocolID
        && generic->writeMsgID == writeMsgID
        && generic->writeReplyID == writeReplyID
        && generic->readMsgID == readMsgID
        && generic->readReplyID == readReplyID
        && generic->dspMax == dspMax
        && generic->dspMin == dspMin
        && generic->dspDecimal == dspDecimal;
}

void VDSPGenericParameterID::VcopyFrom (const VDSPParameterID* other)
{
    VDSPParameterID::VcopyFrom (other);
    auto* generic = dynamic_cast<const VDSPGenericParameterID*> (other);
    // A source of another kind contributes only the base class's part; copying onto itself ends
    // here too.
    if (generic == nullptr || generic == this)
        return;

    ipText = generic->ipText;
    periodicRead = generic->periodicRead;
    devicePermID = generic->devicePermID;
    // The caches travel with the key attributes they were computed from, so the copy needs no
    // recomputation if the source was up to date.
    parameterKey = generic->parameterKey;
    parameterHash = generic->parameterHash;
    devicePhysicalID = generic->devicePhysicalID;
    valueTable = generic->valueTable;
    protocolID = generic->protocolID;
    writeMsgID = generic->writeMsgID;
    writeReplyID = generic->writeReplyID;
    readMsgID = generic->readMsgID;
    readReplyID = generic->readReplyID;
    dspMax = generic->dspMax;
    dspMin = generic->dspMin;
    dspDecimal = generic->dspDecimal;
    dspUnit = generic->dspUnit;
    keyAttributes.VcopyFrom (&generic->keyAttributes);
    // The qualified call copies the inherited device attributes; the line before copies the
    // separate key attributes.
    VDeviceGenericParameterID::VcopyFrom (generic);
}

void VDSPGenericParameterID::VsetDeviceID (uint64_t address)
{
    // The mask drops the marker bits, so a complete physical ID may be passed as well as a bare
    // address.
    ipText = VUtility::VgetIPAddressString ((uint32_t) (address & 0xFFFFFFFFu));
    devicePhysicalID |= physicalIDMarker;
}

//==============================================================================
int64_t VDSPGenericParameterID::VgetParameterKey()
{
    // The cached key is returned even if the key attributes were edited since, which is why every
    // edit needs an explicit `VcomputeParameterKey`.
    return parameterKey != keyNotComputed ? parameterKey : VcomputeParameterKey();
}

int64_t VDSPGenericParameterID::VcomputeParameterKey()
{
    uint32_t address = 0;
    // An unreadable or empty address counts as 0, whatever the parser left behind, so the physical
    // ID becomes the marker alone.
    if (! VUtility::VparseIPAddress (ipText, address))
        address = 0;
    devicePhysicalID = physicalIDMarker | address;

    // The address is not hashed: two devices with identical key attributes get the same key and
    // differ only in physical ID.
    parameterKey = VUtility::VgetDataMD5HashCode64 (keyAttributes.VgetValueBuffer(),
                                                    (size_t) keyAttributes.VgetUsedLength());
    return parameterKey;
}

int32_t VDSPGenericParameterID::VgetParameterHash()
{
    // -1 means not computed. This cache is separate from the key's, so computing one does not
    // refresh the other.
    return parameterHash != -1 ? parameterHash : VcomputeParameterHash();
}

int32_t VDSPGenericParameterID::VcomputeParameterHash()
{
    parameterHash = VUtility::VgetDataMD5HashCode (keyAttributes.VgetValueBuffer(),
                                                   (size_t) keyAttributes.VgetUsedLength());
    return parameterHash;
}

void VDSPGenericParameterID::VclearKeyAttributes()
{
    keyAttributes.VclearKeyAttributes();
    // Needs the class name, because the unqualified call would be this method again and recurse
    // without end.
    VDeviceGenericParameterID::VclearKeyAttributes();
}

//==============================================================================
// The range mappings and value texts are the binding's: these ask it.
int VDSPGenericParameterID::VconvertDSPValueToControlValue (int rangeMax, int rangeMin, int dspValue) const
{
    return VGenericValueMapping::VtoControl (*this, rangeMax, rangeMin, dspValue);
}

double VDSPGenericParameterID::VconvertDSPValueToControlDisplayValue (int rangeMax, int rangeMin, int dspValue) const
{
    return VGenericValueMapping::VtoControlDisplay (*this, rangeMax, rangeMin, dspValue);
}

int VDSPGenericParameterID::VconvertControlValueToDSPValue (int rangeMax, int rangeMin, int controlValue) const
{
    return VGenericValueMapping::VtoDevice (*this, rangeMax, rangeMin, controlValue);
}

int VDSPGenericParameterID::VconvertControlDisplayValueToDSPValue (int rangeMax, int rangeMin, double controlValue) const
{
    return VGenericValueMapping::VdisplayToDevice (*this, rangeMax, rangeMin, controlValue);
}

int VDSPGenericParameterID::VconvertDisplayValueToDSPValue (double displayValue) const
{
    return VGenericValueMapping::VdisplayToRaw (*this, displayValue);
}

double VDSPGenericParameterID::VgetDSPValueAsDouble (int dspValue) const
{
    return VGenericValueMapping::VasDouble (*this, dspValue);
}

juce::String VDSPGenericParameterID::VgetDSPValueText (int value) const
{
    return VGenericValueMapping::Vtext (*this, value);
}

juce::String VDSPGenericParameterID::VgetControlValueText (int rangeMax, int rangeMin, int dspValue) const
{
    return VGenericValueMapping::VcontrolText (*this, rangeMax, rangeMin, dspValue);
}

//==============================================================================
bool VDSPGenericParameterID::VsetProtocolID (int value, bool& changed)   { return setIfDifferent (protocolID, value, changed); }
// Like the protocol setter, the message ID setters accept any number. None of these IDs enters the
// key, so the cached key stays valid.
bool VDSPGenericParameterID::VsetWriteMsgID (int value, bool& changed)   { return setIfDifferent (writeMsgID, value, changed); }
bool VDSPGenericParameterID::VsetWriteReplyID (int value, bool& changed) { return setIfDifferent (writeReplyID, value, changed); }
bool VDSPGenericParameterID::VsetReadMsgID (int value, bool& changed)    { return setIfDifferent (readMsgID, value, changed); }
bool VDSPGenericParameterID::VsetReadReplyID (int value, bool& changed)  { return setIfDifferent (readReplyID, value, changed); }

bool VDSPGenericParameterID::VsetDSPMin (int value, bool& changed)
{
    changed = false;
    // Tested before the limit, so setting the present value again succeeds even when a loaded
    // range has its minimum above its maximum.
    if (value == dspMin)
        return true;
    // The order of edits matters when a range moves: from 0..1 to 10..20 the maximum must be set
    // first, since a minimum of 10 exceeds 1. Equal limits are accepted.
    if (value > dspMax)
        return false;
    return setIfDifferent (dspMin, value, changed);
}

bool VDSPGenericParameterID::VsetDSPMax (int value, bool& changed)
{
    changed = false;
    if (value == dspMax)
        return true;
    // Moving a range downwards needs the minimum first: from 10..20 to 0..1, a maximum of 1 is
    // refused while the minimum is still 10.
    if (value < dspMin)
        return false;
    return setIfDifferent (dspMax, value, changed);
}

bool VDSPGenericParameterID::VsetDSPDecimal (int value, bool& changed)
{
    changed = false;
    if (value == dspDecimal)
        return true;
    // 4 is accepted and 5 refused. Loading does not apply this limit, so a larger stored number
    // can still be present.
    if (value > 4)
        return false;
    return setIfDifferent (dspDecimal, value, changed);
}

std::unique_ptr<VDSPParameterID> VDSPGenericParameterID::VcreateEmptyOfFamily (int32_t& family) const
{
    // Both ends are inclusive: 3999999 is still generic and 4000000 is already Lua. The caller
    // should give `family` a value beforehand, as 1999999 would not set it.
    if (protocolID >= 2000000 && protocolID <= 3999999)
        family = VParameterBinding::genericFamily;
    else if (protocolID >= 4000000 && protocolID <= 5999999)
        family = VParameterBinding::luaDriverFamily;
    // The new identifier has default fields only; not even the protocol number is carried over.
    return std::make_unique<VDSPGenericParameterID>();
}

void VDSPGenericParameterID::VtakeDeviceKeyAttributes (const VDeviceGenericParameterID& attributes)
{
    // Going through the base reference selects the list's own `VcopyFrom`, which this class's
    // method of that name hides. Device attributes are not hashed, so key and hash stay valid.
    VgetDeviceKeyAttributes().VcopyFrom (&attributes);
}
