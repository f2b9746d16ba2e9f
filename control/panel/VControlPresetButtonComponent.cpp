/*
 * Ties a button to one preset, whose ID it stores along with a name. The name is refreshed from
 * the preset container the button follows: vfollowPresetContainer registers it for preset changes
 * and for the container's destruction, and a change re-reads the name by ID. Two pointers to that
 * container are set and cleared together, and the destruction callback compares one of them
 * without calling the container. The ID and name also go into the project XML and, with the device
 * list, into the exported web page.
 */
#include "control/panel/VControlPresetButtonComponent.h"

#include "control/panel/VControlKindBody.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"
#include "project/VProjectContainer.h"

namespace
{
/** The base's range rows, which a preset button does not show. */
constexpr int presetRangeRows[] = { 23, 24, 25 };

juce::String presetLine (const juce::String& text)
{
    return "   " + text + "\n";
}

/** A device as the page scripts name it: "0x" and 12 upper-case hex digits. */
juce::String presetDeviceText (uint64_t deviceID)
{
    // Device 1A2B becomes 0x000000001A2B. The padding only lengthens, so an ID of more than 12
    // digits keeps them all; the prefix is added last and so stays in lower case.
    return "0x" + juce::String::toHexString ((juce::int64) deviceID).toUpperCase().paddedLeft ('0', 12);
}
} // namespace

VControlPresetButtonComponent::~VControlPresetButtonComponent()
{
    // Takes the button off both listener lists, so the container is not left with a pointer to a
    // destroyed button.
    vleavePresetContainer();
}

//==============================================================================
void VControlPresetButtonComponent::vfollowPresetContainer (VProjectPresetContainer* container)
{
    // Following the same container again must not register the button twice. Passing null just
    // leaves the current one.
    if (container == presetContainer)
        return;
    vleavePresetContainer();
    if (container == nullptr)
        return;
    presetContainer = container;
    // Kept as a base pointer, converted while the container is whole: VcomponentDestroyed receives
    // a VComponent pointer to compare, at a time when the derived type is no longer usable.
    presetContainerComponent = container;
    container->VaddPresetListener (this);
    container->VaddDestroyedListener (this);
}

void VControlPresetButtonComponent::vleavePresetContainer()
{
    if (presetContainer == nullptr)
        return;
    presetContainer->VremovePresetListener (this);
    presetContainer->VremoveDestroyedListener (this);
    presetContainer = nullptr;
    presetContainerComponent = nullptr;
}

void VControlPresetButtonComponent::VcomponentDestroyed (VComponent* component)
{
    VControlBaseComponent::VcomponentDestroyed (component);
    // The list is half destroyed already: only its pointer is compared, nothing is
    // asked of it any more.
    if (component != nullptr && component == presetContainerComponent)
    {
        // The listener lists are left alone here, unlike in vleavePresetContainer. Clearing both
        // pointers also keeps the destructor from calling a container that is gone.
        presetContainer = nullptr;
        presetContainerComponent = nullptr;
    }
}

void VControlPresetButtonComponent::VprojectPresetChanged (VProjectPresetContainer* container)
{
    // A notice from a container other than the followed one clears the name; the change message
    // goes out in both cases.
    if (container != nullptr && container == presetContainer)
        presetName = container->VgetStoredPresetName (presetID);
    else
        presetName.clear();
    sendChangeMessage();
}

//==============================================================================
// Model object

void VControlPresetButtonComponent::VobjectInitialize()
{
    presetName.clear();
    presetID = noPreset;

    VControlBaseComponent::VobjectInitialize();
    // A press recalls the preset even when the parameter already holds its number.
    VsetForceValueSend (1);
    vsetProxiesReady (false);
    // The size and the forced send follow the base initialisation so that it cannot overwrite
    // them.
    VsetSize (80, 40);

    // Without a project no container is followed here, so the name is not refreshed by preset
    // changes.
    if (auto* project = VgetProjectContainer<VProjectContainer>())
        vfollowPresetContainer (project->VgetPresetContainer());
}

void VControlPresetButtonComponent::VobjectClone (VBaseObject* target, bool deep)
{
    VControlBaseComponent::VobjectClone (target, deep);
    auto* other = dynamic_cast<VControlPresetButtonComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VControlPresetButtonComponent::VobjectClone: Invalid object type!");
        return;
    }
    // Only the name and ID are copied; the target is not switched to this button's container.
    other->presetName = presetName;
    other->presetID = presetID;
}

bool VControlPresetButtonComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VControlBaseComponent::VloadXMLAttribute (element))
        return false;
    presetName = element.getStringAttribute ("PRESET_NAME");
    presetID = (uint16_t) VXmlAttribute::VreadInt (element, "PRESET_ID", noPreset);
    return true;
}

bool VControlPresetButtonComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VControlBaseComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    using A = VXmlAttribute;
    if (presetName.isNotEmpty() && ! A::VwriteEscaped (stream, "PRESET_NAME", presetName))
        return false;
    // Written even when it is noPreset, unlike the name, which is left out when empty.
    return A::VwriteInt (stream, "PRESET_ID", presetID);
}

//==============================================================================
// Properties

bool VControlPresetButtonComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VControlBaseComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    for (auto row : presetRangeRows)
        table.VclearEntry (row);
    return true;
}

//==============================================================================
// Web panel export

bool VControlPresetButtonComponent::VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script, void* contextA,
                                                       void* contextB, void* contextC)
{
    // Without a parameter the page could not recall the preset: the export stops.
    if (! VControlKindBody::VopenWebEntry (*this, "VControlPresetButtonComponent", "PresetButton", html, script, contextA, contextB,
                                           contextC)
        || ! VhasParameters())
        return false;

    // Continues the script object that VopenWebEntry began, hence the leading comma; the closing
    // brace is added last.
    juce::String tail (",\n");
    if (VisToAllDevices() && ! VgetAllDeviceIDs().isEmpty())
    {
        juce::StringArray devices;
        for (auto device : VgetAllDeviceIDs())
            devices.add (presetDeviceText (device));
        tail << "toAllDevice:true, deviceList:[" << devices.joinIntoString (", ") << "],\n";
    }
    // The name was typed by the user: escaped as the string it stands in.
    tail << "presetID:" << (int) presetID << ", presetNameString:\"" << VUtility::VescapeJavaScriptString (presetName) << "\"\n";
    tail << "\n};\n";

    // Object 12 gets the ids V_12_Obj, V_12_Number, V_12_Name and V_12_Action, which keeps several
    // buttons on one page apart.
    const auto prefix = "V_" + juce::String (VgetObjectID()) + "_";
    return VControlKindBody::VcloseWebEntry (*html, *script, tail,
                                             presetLine ("<!-- Preset Button -->")
                                                 + presetLine ("<div class=\"VPresetObject\" id=\"" + prefix + "Obj\" >")
                                                 + presetLine ("<div class=\"VPresetNumber\" id=\"" + prefix + "Number\"></div>")
                                                 + presetLine ("<div class=\"VPresetName\" id=\"" + prefix + "Name\"></div>")
                                                 + presetLine ("<div class=\"VPresetAction\" id=\"" + prefix + "Action\"></div>")
                                                 + presetLine ("</div>"));
}
