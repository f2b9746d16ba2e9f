#include "model/identity/VSystemDevice.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/identity/VBorelineDeviceID.h"
#include "texts/VVersion.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
const char* const systemDeviceFileName = "SystemDevice.xml";
constexpr int systemDeviceXmlType = 4;

/** The record of the process, from its load until it is released; owned by `records`. */
VBorelineDeviceID* current = nullptr;

/** Every record loaded in this process: the services started with one keep its
    address, and a thread of theirs may outlive the release (between tests), so a
    released record stays alive, unused, until the process ends.
    First called only once a record exists: statics end in the reverse order of their
    making, so the records then go before the counters that check, at the end of the
    process, that every identity was deleted. */
std::vector<std::unique_ptr<VBorelineDeviceID>>& records()
{
    static std::vector<std::unique_ptr<VBorelineDeviceID>> all;
    return all;
}

juce::File systemDeviceFile()
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (systemDeviceFileName);
}

bool parseMAC (const juce::String& text, uint8_t* mac)
{
    return VUtility::VparseMACAddress (text.trim(), mac) && VUtility::VgetMACAddressValue (mac) != 0;
}

/** Renames an unreadable "SystemDevice.xml" to "SystemDevice.xml.bad" (log line). */
void keepUnreadableSystemDevice (const juce::File& file)
{
    // The defaults about to be written would otherwise destroy the only copy of a
    // file that a newer version or a damaged disk left unreadable.
    const auto kept = file.getSiblingFile (juce::String (systemDeviceFileName) + ".bad");
    if (std::rename (file.getFullPathName().toRawUTF8(), kept.getFullPathName().toRawUTF8()) == 0)
        VUtility::VlogMessage (1, "VSystemSettings::VloadSystemDevice: Unreadable SystemDevice.xml kept as SystemDevice.xml.bad.");
    else
        VUtility::VlogMessage (1, "VSystemSettings::VloadSystemDevice: Cannot keep unreadable SystemDevice.xml as SystemDevice.xml.bad.");
}
} // namespace

bool VSystemDevice::VloadSystemDevice (std::unique_ptr<VBorelineDeviceID> record, const juce::String& defaultAddressText,
                                       const juce::String& firstMAC, const juce::StringArray& macAddresses)
{
    if (record == nullptr)
        record = std::make_unique<VBorelineDeviceID>();
    current = record.get();
    records().push_back (std::move (record));
    auto& device = *current;

    bool fromFile = false;
    const auto file = systemDeviceFile();
    if (file.existsAsFile())
    {
        if (auto root = VUtility::VparseXmlFile (file))
        {
            auto* element = root->getChildByName ("DEVICE");
            if (element == nullptr)
                element = root->getChildByName ("DEVICE_BORELINE");
            if (element == nullptr && (root->hasTagName ("DEVICE") || root->hasTagName ("DEVICE_BORELINE")))
                element = root.get();
            if (element != nullptr)
                fromFile = device.VloadXML (*element);
        }
        if (! fromFile)
        {
            VUtility::VlogMessage (1, "VSystemSettings::VloadSystemDevice: Cannot read SystemDevice.xml. Using defaults.");
            keepUnreadableSystemDevice (file);
        }
    }

    // The PC's own record has no use for device passwords; they are never kept.
    device.VsetLocalPassword ({});
    device.VsetDevicePassword ({});

    uint8_t mac[6] {};
    const bool haveFirst = parseMAC (firstMAC, mac);
    if (fromFile)
    {
        // A stored address that no adapter has any more is replaced by the first adapter's.
        const auto stored = VUtility::VgetMACAddressString (device.VgetMAC());
        if (haveFirst && ! macAddresses.isEmpty() && ! macAddresses.contains (stored, true))
        {
            device.VsetMAC (mac);
            device.VsetID (VUtility::VgetMACAddressValue (mac));
            VsaveSystemDevice();
        }
        return true;
    }

    if (! haveFirst && ! parseMAC (defaultAddressText, mac))
        std::fill (mac, mac + 6, (uint8_t) 0);
    device.VsetMAC (mac);
    device.VsetID (VUtility::VgetMACAddressValue (mac));
    auto name = juce::SystemStats::getComputerName();
    device.VsetDeviceName (name.isNotEmpty() ? name : juce::String ("PC"));
    device.VsetModelName ("PC");
    device.VsetVersion (VVersion::applicationVersion);
    uint8_t address[4] {};
    const auto local = VSystemSettings::get().VgetLocalInterfaceAddresses();
    if (! local.isEmpty() && VUtility::VparseIPAddress (local[0], address))
        device.VsetIPAddress (address);
    VsaveSystemDevice();
    return false;
}

bool VSystemDevice::VsaveSystemDevice()
{
    if (current == nullptr)
        return false;
    auto& device = *current;

    // Passwords stay out of the file even if a caller set them on the record.
    const auto localPassword = device.VgetLocalPassword();
    const auto devicePassword = device.VgetDevicePassword();
    device.VsetLocalPassword ({});
    device.VsetDevicePassword ({});

    const auto file = systemDeviceFile();
    bool ok = file.getParentDirectory().createDirectory();
    ok = ok && VUtility::VwriteFileThroughTemp (file, [&] (juce::OutputStream& out)
                                                { return VUtility::VwriteXMLHeader (out, systemDeviceXmlType)
                                                         && VUtility::VwriteToStream (out, "\n<DEVICE")
                                                         && device.VwriteXMLAttributes (out)
                                                         && VUtility::VwriteToStream (out, ">\n</DEVICE>")
                                                         && VUtility::VwriteXMLFooter (out); },
                                                VUtility::VFileAccess::ownerOnly);
    device.VsetLocalPassword (localPassword);
    device.VsetDevicePassword (devicePassword);
    if (! ok)
        VUtility::VlogMessage (1, "VSystemSettings::VsaveSystemDevice: Cannot write SystemDevice.xml.");
    return ok;
}

VBorelineDeviceID* VSystemDevice::VgetSystemDevice() noexcept
{
    return current;
}

void VSystemDevice::VreleaseSystemDevice()
{
    current = nullptr;
}
