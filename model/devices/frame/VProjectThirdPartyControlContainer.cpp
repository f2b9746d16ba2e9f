/*
 * Edits the control points held as children of one container, saves them as XML and writes each as
 * a translator line. Renaming, removal and the check before adding all find a control point by its
 * parameter, not by its name. They search through VgetControls, which reads the children afresh on
 * each call and passes over those of another type. VcanAddThirdPartyControl only answers; it adds
 * nothing. VbindDevice has to run before VwriteTranslatorLine, because the line prints whatever
 * physical device ID the parameter holds at that moment.
 */
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"

#include <cinttypes>

VProjectThirdPartyControlComponent::VProjectThirdPartyControlComponent() = default;
VProjectThirdPartyControlComponent::~VProjectThirdPartyControlComponent() = default;

void VProjectThirdPartyControlComponent::VobjectClone (VBaseObject* target, bool deep)
{
    // The base part is cloned before the target's type is tested, so a target of another type has
    // already been through the base clone when the error is logged.
    VNamedComponent::VobjectClone (target, deep);
    auto* control = dynamic_cast<VProjectThirdPartyControlComponent*> (target);
    if (control == nullptr)
    {
        VUtility::VlogMessage (1, "VProjectThirdPartyControlComponent::VobjectClone: Invalid object type!");
        return;
    }
    control->parameter.VcopyFrom (&parameter);
}

bool VProjectThirdPartyControlComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    // A refusal by the base class ends the load before the parameter and the precision are read,
    // so both keep their earlier values.
    if (! VNamedComponent::VloadXMLAttribute (element))
        return false;
    parameter.VloadDSPParamXMLAttribute (element);
    precision = VXmlAttribute::VreadInt (element, "PRECISION", 0);
    return true;
}

bool VProjectThirdPartyControlComponent::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The tag is left open here because the base call supplies the attributes and the closing
    // bracket. The chain stops at the first failed write, and what went out before it stays in the
    // stream.
    return VUtility::VwriteToStream (stream, "\n<THIRD_PARTY_CONTROL_OBJECT")
        && VNamedComponent::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</THIRD_PARTY_CONTROL_OBJECT>");
}

bool VProjectThirdPartyControlComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    return VNamedComponent::VsaveXMLAttribute (stream, contextA, contextB)
        && VXmlAttribute::VwriteInt (stream, "PRECISION", precision)
        && parameter.VwriteDSPParamXMLAttribute (stream);
}

bool VProjectThirdPartyControlComponent::VbindDevice (const std::map<uint16_t, uint64_t>& deviceIDs)
{
    const auto permID = parameter.VgetDevicePermID();
    // Zero means that no device is set. It is tested before the map, so even an entry with key 0
    // would not be used.
    if (permID == 0)
        return false;
    const auto found = deviceIDs.find (permID);
    if (found == deviceIDs.end())
        return false;
    // With permanent ID 7 and a map entry from 7 to 0x1A2B, the parameter now carries device ID
    // 0x1A2B; the permanent ID is only the key.
    parameter.VsetDeviceID (found->second);
    return true;
}

bool VProjectThirdPartyControlComponent::VwriteTranslatorLine (juce::OutputStream& stream)
{
    // The name is padded first, so the escapes never count towards the width: the
    // unit reads the attribute back as XML and sees the name and its blanks.
    juce::String line ("<DSP");
    // Values go between the quotes as they are, so text that may hold quotes or ampersands has to
    // be escaped by the caller, as the two names below are. The remaining values are numbers and
    // need no escaping.
    auto add = [&line] (const char* name, const juce::String& value) { line << " " << name << "=\"" << value << "\""; };
    // Padding only lengthens: a name of 5 characters gets 27 blanks, while one longer than the
    // width is written whole, not cut.
    add ("CONTROL_ID", VUtility::VescapeXMLString (VgetName().paddedRight (' ', controlIDWidth)));
    // Twelve is a minimum width in upper-case hex digits: ID 0x1A2B is written as 0x000000001A2B,
    // and an ID above 48 bits takes more digits. The cast makes the argument match the 64-bit
    // format.
    add ("DEV", "0x" + juce::String::formatted ("%012" PRIX64, (uint64_t) parameter.VgetDevicePhysicalID()));
    add ("NAME", VUtility::VescapeXMLString (parameter.VgetModuleDefinitionName()));
    add ("MT", juce::String ((int) parameter.VgetModuleType()));
    add ("MOD", juce::String ((int) parameter.VgetModuleID()));
    add ("CH", juce::String ((int) parameter.VgetChannelID()));
    add ("AUX", juce::String ((int) parameter.VgetAuxID()));
    add ("PARAM", juce::String ((int) parameter.VgetParamID()));
    add ("PRECISION", juce::String (precision));
    line << "></DSP>\n";
    return VUtility::VwriteToStream (stream, line);
}

//==============================================================================
VProjectThirdPartyControlContainer::VProjectThirdPartyControlContainer()
{
    vsetAcceptedChildElementNames ({ "THIRD_PARTY_CONTROL_OBJECT" });
}

VProjectThirdPartyControlContainer::~VProjectThirdPartyControlContainer() = default;

VBaseObject* VProjectThirdPartyControlContainer::vcreateEditor (int32_t editorType, VBaseObject* editorParent)
{
    return VBaseObject::VcreateObject (editorType, editorParent, this);
}

bool VProjectThirdPartyControlContainer::VcreateObjectEditor (VBaseObject* editorParent, int& value,
                                                              juce::Array<VBaseObject*>& editors)
{
    value = 0;
    auto* editor = vcreateEditor (editorTypeID, editorParent);
    // On failure the editor kind has already been set to 0, but the array is left as it came.
    if (editor == nullptr)
        return false;
    editors.add (editor);
    return true;
}

bool VProjectThirdPartyControlContainer::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    return VUtility::VwriteToStream (stream, "\n<THIRD_PARTY_CONTROL")
        && VNamedContainer::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</THIRD_PARTY_CONTROL>");
}

juce::Array<VProjectThirdPartyControlComponent*> VProjectThirdPartyControlContainer::VgetControls() const
{
    juce::Array<VProjectThirdPartyControlComponent*> controls;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* control = dynamic_cast<VProjectThirdPartyControlComponent*> (VgetChild (i)))
            controls.add (control);
    return controls;
}

//==============================================================================
namespace
{
constexpr int controlNotSupportedMessage = 270;
constexpr int controlExistsMessage = 271;
constexpr int controlNotFoundForRemovalMessage = 272;
constexpr int controlNotFoundForRenameMessage = 273;
constexpr int controlNameEmptyMessage = 274;
constexpr int controlNameTakenMessage = 275;

/** Names compare by code points, case counting, as the table shows them. */
int compareControlNames (const juce::String& a, const juce::String& b)
{
    return a.compare (b);
}
} // namespace

VProjectThirdPartyControlComponent* VProjectThirdPartyControlContainer::VfindThirdPartyControl (VDSPParameterID* parameter) const
{
    // A null parameter gives the same answer as one without a control point, so renaming and
    // removal report it as not found.
    if (parameter == nullptr)
        return nullptr;
    for (auto* control : VgetControls())
        if (control->VgetParameterID().VisSameParameter (parameter))
            return control;
    return nullptr;
}

void VProjectThirdPartyControlContainer::VgetSortedThirdPartyControls (juce::Array<VProjectThirdPartyControlComponent*>& list,
                                                                       bool byName) const
{
    // Binary search for the first entry that sorts after the control (upper bound),
    // so controls with equal keys stay in the order they were inserted.
    const auto sortsBefore = [byName] (VProjectThirdPartyControlComponent* a, VProjectThirdPartyControlComponent* b)
    {
        if (byName)
            return compareControlNames (a->VgetName(), b->VgetName()) < 0;
        return a->VgetParameterID().VgetDevicePermID() < b->VgetParameterID().VgetDevicePermID();
    };
    for (auto* control : VgetControls())
    {
        // Entries already in the list must be non-null and sorted by the same key, or the halving
        // can miss the right place. Inserting device 5 into 3, 5, 5 probes index 1, then 2, finds
        // neither sorting after it, and ends with low at 3, behind its equals.
        int low = 0, high = list.size();
        while (low < high)
        {
            const int middle = low + (high - low) / 2;
            if (sortsBefore (control, list.getUnchecked (middle)))
                high = middle;
            else
                low = middle + 1;
        }
        list.insert (low, control);
    }
}

bool VProjectThirdPartyControlContainer::VrenameThirdPartyControl (VDSPParameterID* parameter, const juce::String& newName,
                                                                   juce::String& message)
{
    auto* control = VfindThirdPartyControl (parameter);
    if (control == nullptr)
    {
        message = VUtility::VgetMessageText (controlNotFoundForRenameMessage);
        return false;
    }
    if (newName.isEmpty())
    {
        message = VUtility::VgetMessageText (controlNameEmptyMessage);
        return false;
    }
    // Tested before the uniqueness check, in which the control point's own entry could count as a
    // clash.
    if (newName == control->VgetName())
        return true;
    // The name is free when the unique-name helper hands it back unchanged; a differing answer
    // means it had to be altered to avoid another child's.
    if (VgetUniqueChildName (newName) != newName)
    {
        message = VUtility::VgetMessageText (controlNameTakenMessage);
        return false;
    }
    return control->VreplaceName (newName);
}

bool VProjectThirdPartyControlContainer::VremoveThirdPartyControl (VDSPParameterID* parameter, juce::String& message)
{
    auto* control = VfindThirdPartyControl (parameter);
    if (control == nullptr)
    {
        message = VUtility::VgetMessageText (controlNotFoundForRemovalMessage);
        return false;
    }
    VremoveChild (control);
    return true;
}

bool VProjectThirdPartyControlContainer::VcanAddThirdPartyControl (VDSPParameterID* parameter, juce::String& message)
{
    // The null test comes first because the module type is read through the pointer. It also means
    // that a null result from the search below can only stand for no match.
    if (parameter == nullptr || parameter->VgetModuleType() == 1)
    {
        message = VUtility::VgetMessageText (controlNotSupportedMessage);
        return false;
    }
    if (VfindThirdPartyControl (parameter) != nullptr)
    {
        message = VUtility::VgetMessageText (controlExistsMessage);
        return false;
    }
    return true;
}
