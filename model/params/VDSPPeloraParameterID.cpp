/*
 * Identifies a value by module reference and four-byte address, and turns that identity into a
 * 64-bit key and a 32-bit hash. With DSP type 0 the key joins a hash of the module name and ID
 * with the packed address; with type 1 it is the hash of a text path built from those fields and
 * the processor type. Key, hash and path are cached separately: vcomputeKey refreshes the path
 * itself but relies on its callers to fill the hash first. VgetParameterKey returns a cached key
 * unchecked, so a change through a plain setter needs VcomputeParameterKey afterwards.
 */
#include "model/params/VDSPPeloraParameterID.h"

#include "model/params/VParameterBinding.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VParamXml.h"

const VDSPPeloraParameterID* VDSPPeloraParameterID::vasSameKind (const VDSPParameterID* other) const
{
    // The cast gives null both for a null pointer and for another kind, so the callers need only
    // one test before they read the other's fields.
    return dynamic_cast<const VDSPPeloraParameterID*> (other);
}

//==============================================================================
bool VDSPPeloraParameterID::VloadDSPParamXMLAttribute (const juce::XmlElement& element)
{
    VDSPParameterID::VloadDSPParamXMLAttribute (element);
    dspType = (int32_t)VParamXml::VgetInt64Attribute (element, "DSP_TYPE");
    processorType = (int32_t)VParamXml::VgetInt64Attribute (element, "MAR_PROC_T");
    module.VloadXMLAttribute (element);
    // A non-empty MOD_DEF_NAME marks the older form, whose address attributes have the long names;
    // an absent or empty one selects the short names.
    address.VloadXML (element, element.getStringAttribute ("MOD_DEF_NAME").isNotEmpty());
    // Comes last because the path draws on the type, module and address read above.
    VupdateParameterPath();
    return true;
}

bool VDSPPeloraParameterID::VwriteXML (juce::OutputStream& stream)
{
    return vwriteElement (stream, "DSP_CONTROL");
}

bool VDSPPeloraParameterID::VwriteDSPParamXMLAttribute (juce::OutputStream& stream)
{
    // Type 0 is left out of the element.
    if (processorType != 0 && ! VXmlAttribute::Vwrite (stream, "MAR_PROC_T", juce::String (processorType)))
        return false;
    return VXmlAttribute::Vwrite (stream, "DSP_TYPE", juce::String (dspType)) && module.VsaveXMLAttribute (stream) && address.VwriteXML (stream);
}

//==============================================================================
bool VDSPPeloraParameterID::VisSameParameter (VDSPParameterID* other)
{
    const auto* o = vasSameKind (other);
    // Compares the fields themselves rather than the keys, so neither identifier's caches are read
    // or filled.
    return o != nullptr && dspType == o->dspType && processorType == o->processorType && module.VisEqual (&o->module) && address.VisEqual (&o->address);
}

bool VDSPPeloraParameterID::VisSameModuleName (const VDSPParameterID* other) const
{
    const auto* o = vasSameKind (other);
    return o != nullptr && module.VisSameModuleName (&o->module);
}

bool VDSPPeloraParameterID::VisSameDevice (const VDSPParameterID* other) const
{
    const auto* o = vasSameKind (other);
    return o != nullptr && module.VisSameDevice (&o->module);
}

bool VDSPPeloraParameterID::VisSameModuleID (const VDSPParameterID* other) const
{
    const auto* o = vasSameKind (other);
    return o != nullptr && module.VisSameModuleID (&o->module);
}

bool VDSPPeloraParameterID::VisSameModuleParameter (const VDSPParameterID* other) const
{
    const auto* o = vasSameKind (other);
    // Looser than full identity: DSP type and processor type are not compared, so the same
    // parameter can match across both lines.
    return o != nullptr && address.VisSameModuleTypeAndParameter (&o->address) && module.VisSameModuleName (&o->module);
}

bool VDSPPeloraParameterID::VisSameChannel (const VDSPParameterID* other) const
{
    const auto* o = vasSameKind (other);
    return o != nullptr && address.VisSameChannel (&o->address);
}

bool VDSPPeloraParameterID::VisSameAuxID (const VDSPParameterID* other) const
{
    const auto* o = vasSameKind (other);
    return o != nullptr && address.VisSameAuxID (&o->address);
}

bool VDSPPeloraParameterID::VisSameParamID (const VDSPParameterID* other) const
{
    const auto* o = vasSameKind (other);
    return o != nullptr && address.VisSameParamID (&o->address);
}

void VDSPPeloraParameterID::VcopyFrom (const VDSPParameterID* other)
{
    // Runs before the kind is checked, so a source of another kind still hands over its
    // description.
    VDSPParameterID::VcopyFrom (other);
    const auto* o = vasSameKind (other);
    if (o == nullptr || o == this)
        return;
    dspType = o->dspType;
    processorType = o->processorType;
    parameterPath = o->parameterPath;
    // The path travels with its stale flag and the inputs it was built from; copied apart,
    // VupdateParameterPath could take an old path for a current one.
    pathDirty = o->pathDirty;
    pathModuleName = o->pathModuleName;
    pathModuleID = o->pathModuleID;
    pathAddress = o->pathAddress;
    module.VcopyFrom (&o->module);
    address = o->address;
}

//==============================================================================
void VDSPPeloraParameterID::VsetDSPType (int32_t type)
{
    if (type != dspType)
    {
        dspType = type;
        pathDirty = true;
    }
    // Runs even when the type is unchanged, so the call also picks up module or address changes
    // made through the plain setters.
    VcomputeParameterKey();
}

void VDSPPeloraParameterID::VsetProcessorType (int32_t type)
{
    if (type != processorType)
    {
        processorType = type;
        // The processor type picks the path prefix but is not among the inputs
        // VupdateParameterPath compares. Without the flag, a change from 0 to 1 would leave
        // "/DSP/" in place and the key with it.
        pathDirty = true;
    }
    VcomputeParameterKey();
}

juce::String VDSPPeloraParameterID::VbuildParameterPath (int32_t processorTypeIn, const juce::String& moduleName, uint16_t moduleID,
                                                         uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter)
{
    // Types other than 1 and 2 get the "/DSP/" prefix. Type 2, module M with ID 7 and address 9,
    // 255, 0, 1 give "/D_B/M/7/9/255/0/1".
    const char* prefix = processorTypeIn == 1 ? "/CTL/" : processorTypeIn == 2 ? "/D_B/"
                                                                               : "/DSP/";
    juce::String path (prefix);
    path << moduleName << "/" << (int)moduleID << "/" << (int)moduleType << "/" << (int)channel
         << "/" << (int)aux << "/" << (int)parameter;
    return path;
}

void VDSPPeloraParameterID::VupdateParameterPath()
{
    if (dspType != 1)
        return;
    // Plain setters do not raise the flag, so the inputs of the last build are compared as well:
    // after VsetAuxID the flag is still clear, but pathAddress differs and the path is rebuilt.
    if (! pathDirty && pathModuleID == module.VgetModuleID() && pathModuleName == module.VgetModuleDefinitionName() && pathAddress.VisEqual (&address))
        return;
    pathDirty = false;
    pathModuleID = module.VgetModuleID();
    pathModuleName = module.VgetModuleDefinitionName();
    pathAddress = address;
    parameterPath = VbuildParameterPath (processorType, pathModuleName, pathModuleID, address.VgetModuleType(),
                                         address.VgetChannelID(), address.VgetAuxID(), address.VgetParamID());
}

bool VDSPPeloraParameterID::VsetFromParameterPath (const juce::String& path)
{
    if (dspType != 1)
        return false;
    int32_t type;
    if (path.startsWith ("/DSP/"))
        type = 0;
    else if (path.startsWith ("/CTL/"))
        type = 1;
    else if (path.startsWith ("/D_B/"))
        type = 2;
    else
        return false;

    juce::StringArray segments;
    // Each prefix is five characters long. "/CTL/M/7/9/255/0/1" leaves "M/7/9/255/0/1", which
    // splits into the six segments needed; further segments are ignored.
    segments.addTokens (path.substring (5), "/", {});
    if (segments.size() < 6)
        return false;

    // Fields are written only from here on, after the last check that can fail, so a rejected path
    // leaves the identifier as it was.
    processorType = type;
    module.VsetModuleDefinitionName (segments[0]);
    // The casts keep only the low bits: 16 for the module ID, 8 for each address byte.
    module.VsetModuleID ((uint16_t)VParamXml::VparseInt64 (segments[1]));
    address = VDSPParameterAddress ((uint8_t)VParamXml::VparseInt64 (segments[2]),
                                    (uint8_t)VParamXml::VparseInt64 (segments[3]),
                                    (uint8_t)VParamXml::VparseInt64 (segments[4]),
                                    (uint8_t)VParamXml::VparseInt64 (segments[5]));
    pathDirty = true;
    // A key cached before (the DSP type setter computes one for the empty path) would
    // otherwise name another value: the path is the key.
    VcomputeParameterKey();
    return true;
}

//==============================================================================
int64_t VDSPPeloraParameterID::vcomputeKey()
{
    if (dspType != 0)
    {
        // The path must be current before it is hashed, as the setters may have changed its inputs
        // since the last build.
        VupdateParameterPath();
        return VUtility::VgetStringHash64 (parameterPath);
    }
    const auto text = module.VgetModuleDefinitionName() + juce::String ((int)module.VgetModuleID());
    const auto high = (uint64_t)(uint32_t)VUtility::VgetStringHash32 (text);
    // The low half is sign-extended, so an address with its top bit set takes one from the high
    // half. With a high half of 5 and a packed address of 0x80000000 the key is
    // 0x0000000480000000, not 0x0000000580000000. Changing the casts would change such keys.
    const auto low = (int64_t)(int32_t)(uint32_t)parameterHash;
    return (int64_t)((high << 32) + (uint64_t)low);
}

int64_t VDSPPeloraParameterID::VgetParameterKey()
{
    if (parameterKey != keyNotComputed)
        return parameterKey;
    // The hash has to be filled before vcomputeKey, which uses it as the low half of a type 0 key.
    if (parameterHash == -1)
        parameterHash = (int32_t)address.VgetPackedValue();
    parameterKey = vcomputeKey();
    return parameterKey;
}

int64_t VDSPPeloraParameterID::VcomputeParameterKey()
{
    // Refreshed without looking at the cache, because the address may have changed since; the hash
    // is therefore current after this call too.
    parameterHash = (int32_t)address.VgetPackedValue();
    parameterKey = vcomputeKey();
    return parameterKey;
}

int32_t VDSPPeloraParameterID::VgetParameterHash()
{
    // An address of four 255 bytes packs to -1, the same as the empty mark. It is then packed
    // again at each call, with the same result.
    if (parameterHash == -1)
        parameterHash = (int32_t)address.VgetPackedValue();
    return parameterHash;
}

int32_t VDSPPeloraParameterID::VcomputeParameterHash()
{
    parameterHash = (int32_t)address.VgetPackedValue();
    return parameterHash;
}

void VDSPPeloraParameterID::VlogParameter() const
{
    // Being const, the method prints the path as cached and does not rebuild it.
    VUtility::VlogMessageString (1, "Boreline DSP Parameter:"
                                        " Protocol Type: " + juce::String (dspType)
                                        + " Marwen processor type: " + juce::String (processorType)
                                        + " Protocol Target String: " + parameterPath
                                        + " Physical Device: " + juce::String ((juce::uint64) VgetDevicePhysicalID())
                                        + " mod ID:" + juce::String (VgetModuleID())
                                        + " ->" + VgetModuleDefinitionName()
                                        + " ModType:" + juce::String (VgetModuleType())
                                        + " Ch:" + juce::String (VgetChannelID())
                                        + " Aux:" + juce::String (VgetAuxID())
                                        + " Param:" + juce::String (VgetParamID()));
}

//==============================================================================
std::unique_ptr<VDSPParameterID> VDSPPeloraParameterID::VcreateEmptyOfFamily (int32_t& family) const
{
    family = VParameterBinding::processorFamily;
    return std::make_unique<VDSPPeloraParameterID>();
}

bool VDSPPeloraParameterID::VchangeDSPType (int32_t type)
{
    // Unlike VsetDSPType, an equal type returns before any recomputation; the result tells the
    // caller whether anything changed.
    if (type == dspType)
        return false;
    VsetDSPType (type); // recomputes the key
    return true;
}

bool VDSPPeloraParameterID::VsetFirstLineDevice (uint16_t permID, uint64_t deviceID)
{
    if (dspType != 1)
        return false;
    // The device enters neither form of the key, so no recomputation follows.
    VsetDevicePermID (permID);
    VsetDeviceID (deviceID);
    return true;
}

std::unique_ptr<VDSPParameterID> VDSPPeloraParameterID::VcopyForDevice (uint64_t deviceID, int32_t type) const
{
    // Works on a full copy, so the original keeps its own device, type and module name.
    auto copy = std::make_unique<VDSPPeloraParameterID> (*this);
    copy->VsetDeviceID (deviceID);
    copy->VsetDSPType (type);
    // Each line names its CPU module differently.
    const auto name = copy->VgetModuleDefinitionName();
    if (type == 1 && name == "CPU____0")
        copy->VsetModuleDefinitionName ("MARCPU_0");
    else if (type == 0 && name == "MARCPU_0")
        copy->VsetModuleDefinitionName ("CPU____0");
    return copy;
}
