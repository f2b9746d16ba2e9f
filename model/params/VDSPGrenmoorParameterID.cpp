/*
 * Turns instance, module name, handle and offset into one control path, and that path into a
 * 64-bit key and a 32-bit hash. Setters that change a value rebuild the path but leave the cached
 * key alone. Loading from XML fills only the fields, so VcomputeParameterKey has to follow before
 * the path, key or hash is used. The embedded module reference carries the device identity; it is
 * loaded, saved, compared and copied with the fields but takes no part in the path.
 */
#include "model/params/VDSPGrenmoorParameterID.h"

#include "core/VChecksum.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VParamXml.h"
#include "model/params/VParameterBinding.h"

bool VDSPGrenmoorParameterID::VloadDSPParamXMLAttribute (const juce::XmlElement& element)
{
    VDSPParameterID::VloadDSPParamXMLAttribute (element);
    instance = (int32_t)VParamXml::VgetInt64Attribute (element, "INST");
    moduleName = element.getStringAttribute ("MOD");
    handle = element.getStringAttribute ("HANDLE");
    offset = (int32_t)VParamXml::VgetInt64Attribute (element, "OFFSET");
    module.VloadXMLAttribute (element);
    return true;
}

bool VDSPGrenmoorParameterID::VwriteXML (juce::OutputStream& stream)
{
    return vwriteElement (stream, "GRENMOOR_CONTROL");
}

// Zero numbers and empty texts are left out, because loading turns a missing attribute back into
// the same zero or empty text. The first failed write ends the method, so the stream may then hold
// only some of the attributes.
bool VDSPGrenmoorParameterID::VwriteDSPParamXMLAttribute (juce::OutputStream& stream)
{
    // Module and handle names come from the device: escaped to keep the element well formed.
    if (instance != 0 && ! VXmlAttribute::Vwrite (stream, "INST", juce::String (instance)))
        return false;
    if (moduleName.isNotEmpty() && ! VXmlAttribute::VwriteEscaped (stream, "MOD", moduleName))
        return false;
    if (handle.isNotEmpty() && ! VXmlAttribute::VwriteEscaped (stream, "HANDLE", handle))
        return false;
    if (offset != 0 && ! VXmlAttribute::Vwrite (stream, "OFFSET", juce::String (offset)))
        return false;
    return module.VsaveXMLAttribute (stream);
}

bool VDSPGrenmoorParameterID::VisSameParameter (VDSPParameterID* other)
{
    const auto* o = dynamic_cast<const VDSPGrenmoorParameterID*> (other);
    // Compares the fields themselves, so neither side needs a computed key or a current path.
    // VisEqual demands non-empty definition names, so two identifiers without one do not match
    // even when all else agrees.
    return o != nullptr && instance == o->instance && moduleName == o->moduleName && handle == o->handle && offset == o->offset && module.VisEqual (&o->module);
}

bool VDSPGrenmoorParameterID::VisSameDevice (const VDSPParameterID* other) const
{
    const auto* o = dynamic_cast<const VDSPGrenmoorParameterID*> (other);
    return o != nullptr && module.VisSameDevice (&o->module);
}

void VDSPGrenmoorParameterID::VcopyFrom (const VDSPParameterID* other)
{
    VDSPParameterID::VcopyFrom (other);
    // An identifier of another kind, or null, makes the cast yield null, and then only the base
    // class part of the copy takes place.
    const auto* o = dynamic_cast<const VDSPGrenmoorParameterID*> (other);
    if (o == nullptr || o == this)
        return;
    // The instance is part of the path and so of the key: it travels with the rest.
    instance = o->instance;
    moduleName = o->moduleName;
    handle = o->handle;
    offset = o->offset;
    // The path is copied as cached, not rebuilt, so it is as current as the source's. parameterKey
    // is not assigned here; call VcomputeParameterKey when the key must follow the copied fields.
    controlPath = o->controlPath;
    module.VcopyFrom (&o->module);
}

int64_t VDSPGrenmoorParameterID::VgetParameterKey()
{
    if (parameterKey != keyNotComputed)
        return parameterKey;
    return VcomputeParameterKey();
}

int64_t VDSPGrenmoorParameterID::VcomputeParameterKey()
{
    // The rebuild must come before the hash, since the fields may have been loaded without
    // touching the path.
    VupdateControlPath();
    parameterKey = VUtility::VgetStringHash64 (controlPath);
    return parameterKey;
}

int32_t VDSPGrenmoorParameterID::VgetParameterHash()
{
    return VUtility::VgetStringHash32 (controlPath);
}

int32_t VDSPGrenmoorParameterID::VcomputeParameterHash()
{
    return VUtility::VgetStringHash32 (controlPath);
}

juce::String VDSPGrenmoorParameterID::VbuildControlPath (int32_t instanceIn, const juce::String& module, const juce::String& handleIn, int32_t offsetIn)
{
    juce::String path ("/dspcName/");
    // Instance 2, module "Gain", handle "Level" and offset 5 give "/dspcName/2/Gain/Level/5/1".
    // The key and hash depend on this exact text, so a change to the order or separators changes
    // them all.
    path << instanceIn << "/" << module << "/" << handleIn << "/" << offsetIn << "/1";
    return path;
}

void VDSPGrenmoorParameterID::VupdateControlPath()
{
    controlPath = VbuildControlPath (instance, moduleName, handle, offset);
}

void VDSPGrenmoorParameterID::VsetModule (const juce::String& text)
{
    if (text == moduleName)
        return;
    moduleName = text;
    VupdateControlPath();
}

void VDSPGrenmoorParameterID::VsetHandle (const juce::String& text)
{
    if (text == handle)
        return;
    handle = text;
    VupdateControlPath();
}

void VDSPGrenmoorParameterID::VsetOffset (int32_t value)
{
    if (value == offset)
        return;
    // Only the path follows here; VgetParameterKey keeps returning a key cached earlier until
    // VcomputeParameterKey runs, as VchangePlatformOffset makes it do.
    offset = value;
    VupdateControlPath();
}

void VDSPGrenmoorParameterID::VsetInstance (int32_t value)
{
    if (value == instance)
        return;
    instance = value;
    VupdateControlPath();
}

bool VDSPGrenmoorParameterID::VchangePlatformOffset (int32_t value)
{
    if (value == offset)
        return false;
    VsetOffset (value);
    VcomputeParameterKey();
    return true;
}

bool VDSPGrenmoorParameterID::VchangePlatformModule (const juce::String& text)
{
    if (text == moduleName)
        return false;
    VsetModule (text);
    VcomputeParameterKey();
    return true;
}

std::unique_ptr<VDSPParameterID> VDSPGrenmoorParameterID::VcreateEmptyOfFamily (int32_t& family) const
{
    family = VParameterBinding::platformFamily;
    return std::make_unique<VDSPGrenmoorParameterID>();
}
