/*
 * Reads the firmware XML into a process-wide list and looks up entries by boot ID and release
 * notes by name. A load empties the shared list, fills a separate local one through a recursive
 * walk, and then moves the content over under the lock. The getters return copies, except for the
 * look-up by boot ID, which returns a pointer into the list.
 */
#include "core/VDeviceFirmwareInfo.h"

#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VVarConversion.h"
#include "core/VXmlReader.h"

#include <map>
#include <memory>

namespace
{
struct FirmwareList
{
    juce::CriticalSection lock;
    juce::String version;
    // Holds each boot ID once, in the order of its first accepted entry; the map below sorts by
    // number and would lose that order.
    juce::Array<uint16_t> bootIDs;
    std::map<uint16_t, std::unique_ptr<VDeviceFirmwareInfo::Entries>> entries;
    juce::StringPairArray descriptions;
};

FirmwareList& list()
{
    static FirmwareList instance;
    return instance;
}

void collect (const juce::XmlElement& element, FirmwareList& target, const juce::File& cacheFolder)
{
    for (auto* child : element.getChildIterator())
    {
        if (target.version.isEmpty() && child->hasAttribute ("FIRMWARE_FILE_VERSION"))
            target.version = child->getStringAttribute ("FIRMWARE_FILE_VERSION");

        // Tested before the release-note case, because a firmware entry can carry NAME and DESC as
        // well.
        if (child->hasAttribute ("FW_VERSION"))
        {
            auto entry = std::make_unique<VDeviceFirmwareEntry>();
            entry->bootID = VDeviceFirmwareInfo::VparseBootID (child->getStringAttribute ("BOOT_ID"));
            entry->groupName = child->getStringAttribute ("NAME");
            entry->version = child->getStringAttribute ("FW_VERSION");
            entry->fileName = child->getStringAttribute ("FW_FILE");
            entry->url = child->getStringAttribute ("FW_URL");
            entry->descName = child->getStringAttribute ("FW_DESC_NAME");
            entry->unzip = VUtility::VreadFlagAttribute (*child, "UNZIP");
            // Checked before the group is made, so a boot ID whose entries are all refused appears
            // neither in the map nor in bootIDs.
            if (! VUtility::VisPlainFileName (entry->fileName))
            {
                VUtility::VlogMessageString (1, "VDeviceFirmwareInfo::VloadFirmwareListFromFile: Refused firmware file name: " + entry->fileName);
                continue;
            }
            entry->localFile = cacheFolder.getChildFile (entry->fileName);
            entry->downloaded = entry->localFile.existsAsFile();

            // Indexing inserts a null group for a new boot ID. It is filled at once, so the
            // finished map holds no null groups.
            auto& group = target.entries[entry->bootID];
            if (group == nullptr)
            {
                group = std::make_unique<VDeviceFirmwareInfo::Entries>();
                target.bootIDs.add (entry->bootID);
            }
            // The OwnedArray takes over the entry and deletes it with the group.
            group->add (entry.release());
        }
        else if (child->hasAttribute ("NAME") && (child->hasAttribute ("DESC") || child->getAllSubText().trim().isNotEmpty()))
        {
            // The DESC attribute wins over the element's text. A later note with the same name
            // replaces the earlier one.
            const auto text = child->hasAttribute ("DESC") ? child->getStringAttribute ("DESC") : child->getAllSubText().trim();
            target.descriptions.set (child->getStringAttribute ("NAME"), text);
        }
        else
        {
            // Anything else is a container, such as a named element without text, and is searched
            // for entries and notes.
            collect (*child, target, cacheFolder);
        }
    }
}
} // namespace

uint16_t VDeviceFirmwareInfo::VparseBootID (const juce::String& text)
{
    auto t = text.trim();
    if (t.startsWithIgnoreCase ("0x"))
        t = t.substring (2);
    uint32_t value = 0;
    for (auto c : t)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (c);
        // Each digit moves the value up four bits: "2020" goes 0x2, 0x20, 0x202, 0x2020. Other
        // characters are skipped, so "20-20" gives the same, and a text without digits gives 0.
        if (digit >= 0)
            value = (value << 4) | (uint32_t) digit;
    }
    // Longer texts keep their last four digits: "12020" becomes 0x2020.
    return (uint16_t) (value & 0xFFFF);
}

bool VDeviceFirmwareInfo::VloadFirmwareListFromFile()
{
    return VloadFirmwareListFromFile (VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("FirmwareVersion.xml"));
}

bool VDeviceFirmwareInfo::VloadFirmwareListFromFile (const juce::File& file)
{
    // Deletes the old entries even when the load then fails, so pointers from VgetFirmwareByBootID
    // are invalid from here on.
    Vclear();
    if (! file.existsAsFile())
    {
        VUtility::VlogMessage (2, "VDeviceFirmwareInfo::VloadFirmwareListFromFile: File not found");
        return false;
    }
    auto root = VUtility::VparseXmlFile (file);
    if (root == nullptr)
    {
        VUtility::VlogMessage (1, "VDeviceFirmwareInfo::VloadFirmwareListFromFile: Cannot parse file");
        return false;
    }

    // Filled without the shared lock, so readers are not held up by the walk and its file checks.
    FirmwareList loaded;
    loaded.version = root->getStringAttribute ("FIRMWARE_FILE_VERSION");
    collect (*root, loaded, VSystemSettings::get().VgetFirmwareCacheFolder());

    auto& l = list();
    // The four members change under one lock, so a caller that holds VgetLock across several
    // getters sees them from the same load.
    const juce::ScopedLock sl (l.lock);
    l.version = loaded.version;
    l.bootIDs = loaded.bootIDs;
    l.entries = std::move (loaded.entries);
    l.descriptions = loaded.descriptions;
    return true;
}

VDeviceFirmwareInfo::Entries* VDeviceFirmwareInfo::VgetFirmwareByBootID (uint16_t bootID)
{
    auto& l = list();
    const juce::ScopedLock sl (l.lock);
    // find is used because indexing would insert a null group for an unknown boot ID.
    auto it = l.entries.find (bootID);
    // The pointer outlasts this lock. A caller that may race with a reload takes VgetLock, which
    // is re-entrant, before the call and keeps it while using the entries.
    return it != l.entries.end() ? it->second.get() : nullptr;
}

juce::Array<uint16_t> VDeviceFirmwareInfo::VgetBootIDs()
{
    const juce::ScopedLock sl (list().lock);
    return list().bootIDs;
}

juce::String VDeviceFirmwareInfo::VgetVersion()
{
    const juce::ScopedLock sl (list().lock);
    return list().version;
}

juce::String VDeviceFirmwareInfo::VgetVersionDescription (const juce::String& descName)
{
    const juce::ScopedLock sl (list().lock);
    // An unknown name gives an empty text.
    return list().descriptions.getValue (descName, {});
}

void VDeviceFirmwareInfo::Vclear()
{
    auto& l = list();
    const juce::ScopedLock sl (l.lock);
    l.version.clear();
    l.bootIDs.clear();
    l.entries.clear();
    l.descriptions.clear();
}

juce::CriticalSection& VDeviceFirmwareInfo::VgetLock()
{
    return list().lock;
}
