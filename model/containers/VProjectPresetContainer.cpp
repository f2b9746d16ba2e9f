/*
 * Keeps a project's numbered presets as child objects, reads and writes them as XML, and offers
 * them as a list of choices. The children are the real data; the two choice arrays are derived
 * from them and must be rebuilt after a change and before the listeners are told, or listeners
 * would read old choices. Loading accepts presets with a bad number or no name and merely counts
 * them for one log line, whereas adding through VaddProjectPresetData refuses them. Lookups go
 * through VgetPresets, which walks the children anew on each call.
 */
#include "model/containers/VProjectPresetContainer.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"
#include "texts/VTextTables.h"

namespace
{
constexpr int presetLastPowerOffCaption = 696;
constexpr int presetInvalidCaption = 652;
// Equals presetCount, the first number outside 0 to 199, so a preset read without an ID fails the
// range checks by itself.
constexpr uint16_t presetUnnumbered = 200;
constexpr const char* invalidPresetLine = "VProjectPresetContainer::VaddChild: Invalid preset ID or name";

void logPresetContainerError (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}
} // namespace

//==============================================================================
VProjectPreset::VProjectPreset() = default;
VProjectPreset::~VProjectPreset() = default;

void VProjectPreset::VobjectInitialize()
{
    name.clear();
    noMute = true;
    number = VProjectPresetContainer::noPreset;
    VComponent::VobjectInitialize();
}

// The base part is copied before the type is checked, so a target of another type has already
// received that part when the error is logged.
void VProjectPreset::VobjectClone (VBaseObject* target, bool deep)
{
    VComponent::VobjectClone (target, deep);
    auto* preset = dynamic_cast<VProjectPreset*> (target);
    if (preset == nullptr)
    {
        logPresetContainerError ("VProjectPreset::VobjectClone: Invalid object type!");
        return;
    }
    preset->name = name;
    preset->number = number;
    preset->noMute = noMute;
}

bool VProjectPreset::VloadXML (const juce::XmlElement& element)
{
    return VloadXMLAttribute (element);
}

bool VProjectPreset::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VComponent::VloadXMLAttribute (element))
        return false;
    const auto id = VXmlAttribute::VreadInt (element, "ID", presetUnnumbered);
    // Clamping comes before the narrowing cast. Without it an ID of 65541 would wrap to 5 and pass
    // as a valid preset; clamped to 65535 it stays out of range.
    number = (uint16_t) juce::jlimit (0, 65535, id);
    name = element.getStringAttribute ("NAME");
    // A missing attribute reads as an empty string and gives false, although a newly initialised
    // preset starts with true.
    noMute = element.getStringAttribute ("NOMUTE") == "TRUE";
    return true;
}

bool VProjectPreset::VsaveXML (juce::OutputStream& stream, int, void* contextA, void* contextB)
{
    return VUtility::VwriteToStream (stream, "\n<PROJECT_PRESET")
        && VsaveXMLAttribute (stream, contextA, contextB)
        && VUtility::VwriteToStream (stream, ">\n</PROJECT_PRESET>");
}

bool VProjectPreset::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VComponent::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    // Leaving the attributes out keeps the round trip stable: without an ID the preset is read
    // back as 200 again. A preset numbered 1000 does get its ID written.
    if (number == presetUnnumbered)
        return true;
    return VXmlAttribute::VwriteInt (stream, "ID", number)
        && VXmlAttribute::VwriteEscaped (stream, "NAME", name)
        && VXmlAttribute::VwriteTrueFalse (stream, "NOMUTE", noMute);
}

//==============================================================================
VProjectPresetContainer::VProjectPresetContainer()
{
    vsetAcceptedChildElementNames ({ "PROJECT_PRESET" });
    // Gives the list its first choice even before anything is loaded or added.
    VrebuildPresetChoices();
}

VProjectPresetContainer::~VProjectPresetContainer() = default;

bool VProjectPresetContainer::VisContainerKindInMask (uint32_t mask) const
{
    // One shared bit is enough: a mask of 0x6 matches 0x4, a mask of 0x3 does not.
    return (mask & kindMask) != 0;
}

// The child is added before it is checked, so the check affects logging alone. Number and name
// should therefore be set before this call, or a good preset is reported as invalid.
void VProjectPresetContainer::VaddChild (VBaseObject* child)
{
    VNamedContainer::VaddChild (child);
    auto* preset = dynamic_cast<VProjectPreset*> (child);
    if (preset != nullptr && (preset->VgetPresetNumber() >= presetCount || preset->VgetPresetName().isEmpty()))
    {
        if (presetLoads > 0)
            ++invalidInLoad;
        else
            logPresetContainerError (invalidPresetLine);
    }
}

void VProjectPresetContainer::VendPresetLoad()
{
    // An end without a begin is ignored. With two nested loads open, the first end lowers the
    // count from 2 to 1 and returns; the second reaches 0 and logs the total.
    if (presetLoads == 0 || --presetLoads > 0)
        return;
    if (invalidInLoad == 1)
        logPresetContainerError (invalidPresetLine);
    else if (invalidInLoad > 1)
        logPresetContainerError (juce::String (invalidPresetLine) + " (" + juce::String (invalidInLoad)
                                 + " presets, kept without a number and written back)");
    invalidInLoad = 0;
}

// The early return skips the base class, so the preset stays a child. Children that are not
// presets go straight to the base class.
void VProjectPresetContainer::VremoveChild (VBaseObject* child)
{
    if (auto* preset = dynamic_cast<VProjectPreset*> (child))
    {
        if (preset->VgetPresetNumber() >= presetCount)
        {
            logPresetContainerError ("VProjectPresetContainer::VremoveChild: Invalid preset ID");
            return;
        }
    }
    VNamedContainer::VremoveChild (child);
}

bool VProjectPresetContainer::VloadXML (const juce::XmlElement& element)
{
    VbeginPresetLoad();
    const bool loaded = VNamedContainer::VloadXML (element);
    // Ends the count before the result is tested, so that a failed load closes it too. Otherwise
    // presetLoads would stay above 0 and later invalid presets would be counted without being
    // logged.
    VendPresetLoad();
    if (! loaded)
        return false;
    VrebuildPresetChoices();
    return true;
}

bool VProjectPresetContainer::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VNamedContainer::VloadXMLAttribute (element))
        return false;
    // Clamped for the same reason as a preset's ID. The default of 200 differs from the initial
    // 1000, but VgetPresetName gives both the same caption.
    lastOnline = (uint16_t) juce::jlimit (0, 65535, VXmlAttribute::VreadInt (element, "LAST_ONLINE", presetUnnumbered));
    lastOffline = (uint16_t) juce::jlimit (0, 65535, VXmlAttribute::VreadInt (element, "LAST_OFFLINE", presetUnnumbered));
    return true;
}

bool VProjectPresetContainer::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    return VUtility::VwriteToStream (stream, "\n<PROJECT_PRESET_LIST")
        && VNamedContainer::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</PROJECT_PRESET_LIST>");
}

bool VProjectPresetContainer::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    return VNamedContainer::VsaveXMLAttribute (stream, contextA, contextB)
        && VXmlAttribute::VwriteInt (stream, "LAST_ONLINE", lastOnline)
        && VXmlAttribute::VwriteInt (stream, "LAST_OFFLINE", lastOffline);
}

//==============================================================================
bool VProjectPresetContainer::VaddProjectPresetData (int number, const juce::String& name, bool noMute)
{
    if (number < 0 || number >= presetCount)
    {
        logPresetContainerError ("VProjectPresetContainer::VaddProjectPresetData: Invalid preset ID:" + juce::String (number));
        return false;
    }
    if (name.isEmpty())
    {
        logPresetContainerError ("VProjectPresetContainer::VaddProjectPresetData: Preset name cannot be empty string.");
        return false;
    }
    // Number and name must each be free: with preset 3 named Hall present, both 3 with another
    // name and 4 named Hall are refused.
    for (auto* preset : VgetPresets())
    {
        if (preset->VgetPresetNumber() == number || preset->VgetPresetName() == name)
        {
            logPresetContainerError ("VProjectPresetContainer::VaddProjectPresetData: Duplicate ID or name");
            return false;
        }
    }

    // The smart pointer holds the object until its type is confirmed, so a wrong type is deleted
    // on the error return. After the release the object is handed to VaddChild.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectPreset::objectTypeID, this, nullptr));
    auto* preset = dynamic_cast<VProjectPreset*> (object.get());
    if (preset == nullptr)
    {
        logPresetContainerError ("VProjectPresetContainer::VaddProjectPresetData: Error creating preset.");
        return false;
    }
    object.release();
    preset->VsetPresetNumber ((uint16_t) number);
    preset->VsetPresetName (name);
    preset->VsetNoMute (noMute);
    VaddChild (preset);
    VrebuildPresetChoices();
    VnotifyPresetListeners();
    return true;
}

// The preset keeps its number and place among the children, so its choice keeps its item ID and
// just the text changes: preset 4 remains item 5.
bool VProjectPresetContainer::VmodifyProjectPresetName (int number, const juce::String& name)
{
    auto* preset = VgetProjectPreset (number);
    if (preset == nullptr)
    {
        logPresetContainerError ("VProjectPresetContainer::VmodifyProjectPresetName: Cannot locate preset:" + juce::String (number));
        return false;
    }
    preset->VsetPresetName (name);
    VrebuildPresetChoices();
    VnotifyPresetListeners();
    return true;
}

bool VProjectPresetContainer::VremoveProjectPresetData (int number)
{
    auto* preset = VgetProjectPreset (number);
    if (preset == nullptr)
    {
        logPresetContainerError ("VProjectPresetContainer::VremoveProjectPresetData: Cannot locate preset:" + juce::String (number));
        return false;
    }
    // VremoveChild refuses such a number with its own log line and keeps the preset, so the
    // choices stay as they are and no listener is told.
    if (preset->VgetPresetNumber() >= presetCount)
    {
        VremoveChild (preset);
        return false;
    }
    VremoveChild (preset);
    VrebuildPresetChoices();
    VnotifyPresetListeners();
    return true;
}

// Returns the first match in child order, or null. The preset remains owned by the list, so the
// pointer must not be used once the preset is removed.
VProjectPreset* VProjectPresetContainer::VgetProjectPreset (int number) const
{
    for (auto* preset : VgetPresets())
        if (preset->VgetPresetNumber() == number)
            return preset;
    return nullptr;
}

juce::String VProjectPresetContainer::VgetPresetName (int number) const
{
    // Tested before the lookup, because a preset read without an ID really carries 200 and would
    // otherwise answer with its own name.
    if (number == presetUnnumbered || number == noPreset)
        return VUtility::VgetCaptionText (presetLastPowerOffCaption);
    if (auto* preset = VgetProjectPreset (number))
        return preset->VgetPresetName();
    logPresetContainerError ("VProjectPresetContainer::VgetPresetName: Cannot locate preset:" + juce::String (number));
    return VUtility::VgetCaptionText (presetInvalidCaption);
}

// Does not depend on the current language, so the text can be matched again by
// VgetShownPresetName. An unknown number is not logged here, unlike in VgetPresetName.
juce::String VProjectPresetContainer::VgetStoredPresetName (int number) const
{
    if (number == presetUnnumbered || number == noPreset)
        return VUtility::VgetEnglishCaptionText (presetLastPowerOffCaption);
    if (auto* preset = VgetProjectPreset (number))
        return preset->VgetPresetName();
    return VUtility::VgetEnglishCaptionText (presetInvalidCaption);
}

juce::String VProjectPresetContainer::VgetShownPresetName (const juce::String& storedName)
{
    for (int caption : { presetLastPowerOffCaption, presetInvalidCaption })
        if (storedName == VUtility::VgetEnglishCaptionText (caption))
            return VUtility::VgetCaptionText (caption);
    return storedName;
}

int VProjectPresetContainer::VgetPresetNumberFromName (const juce::String& name) const
{
    // The caption is tested first and so wins over a preset of the same name. Since an unknown
    // name gives the same number, a caller cannot tell the two cases apart.
    if (VUtility::VisCaptionText (name, presetLastPowerOffCaption))
        return noPreset;
    for (auto* preset : VgetPresets())
        if (preset->VgetPresetName() == name)
            return preset->VgetPresetNumber();
    return noPreset;
}

// The two arrays run in parallel and must be filled together. Numbers 0 to 199 become item IDs 1
// to 200, which leaves 201 free for the first choice and keeps 0 unused.
void VProjectPresetContainer::VrebuildPresetChoices()
{
    choiceNames.clearQuick();
    choiceItemIDs.clearQuick();
    choiceNames.add (VUtility::VgetCaptionText (presetLastPowerOffCaption));
    choiceItemIDs.add (firstChoiceItemID);
    for (auto* preset : VgetPresets())
    {
        choiceNames.add (preset->VgetPresetName());
        choiceItemIDs.add ((int32_t) preset->VgetPresetNumber() + 1);
    }
}

void VProjectPresetContainer::VnotifyPresetListeners()
{
    // A listener may leave the list while it is told: walk a copy, newest first.
    const auto copy = listeners;
    // Checking the live list skips a listener that an earlier callback removed and perhaps
    // deleted. One added meanwhile is not in the copy and first hears of the next change.
    for (int i = copy.size(); --i >= 0;)
        if (listeners.contains (copy.getUnchecked (i)))
            copy.getUnchecked (i)->VprojectPresetChanged (this);
}

void VProjectPresetContainer::VaddPresetListener (VProjectPresetContainerListener* listener)
{
    // A listener registered twice is held once, so it gets one call per change and one removal is
    // enough.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VProjectPresetContainer::VremovePresetListener (VProjectPresetContainerListener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

void VProjectPresetContainer::VsetLastOfflinePreset (uint16_t number)
{
    // Setting the same number again must not mark the project data as modified.
    if (number == lastOffline)
        return;
    lastOffline = number;
    VsetModified (true);
}

juce::Array<VProjectPreset*> VProjectPresetContainer::VgetPresets() const
{
    juce::Array<VProjectPreset*> presets;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* preset = dynamic_cast<VProjectPreset*> (VgetChild (i)))
            presets.add (preset);
    return presets;
}

bool VProjectPresetContainer::VisPresetDefined (int number) const
{
    if (number < 0 || number >= presetCount)
        return false;
    // The search goes on past a nameless preset with this number, so a later named one still
    // defines it.
    for (auto* preset : VgetPresets())
        if (preset->VgetPresetNumber() == number && preset->VgetPresetName().isNotEmpty())
            return true;
    return false;
}
