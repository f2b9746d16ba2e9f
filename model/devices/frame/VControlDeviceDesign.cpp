/*
 * Packs a control device's saved design into a panel configuration and loads it into the bound
 * panel unit. VbuildAndHandOver drives the work: it checks the unit, has the source save the
 * device to a temporary file, reads that back as the main data, adds the protocol definitions as
 * secondary data and passes the result to VhandOver. VhandOver can also take a finished
 * configuration, so it checks unit and configuration itself. A Kind carries what differs between
 * touch screens and wall controllers. Failures of the load add a line to the message; protocol
 * library trouble is only logged.
 */
#include "model/devices/frame/VControlDeviceDesign.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "protocols/VGenericProtocolDefinition.h"
#include "texts/VTextTables.h"

#include <limits>

namespace
{
constexpr const char* protocolLibraryStart = "\n<LIBRARY>\n";
constexpr const char* protocolLibraryEnd = "\n</LIBRARY>\n";

bool touchScreenUnit (VPanelPhysicalFace::PanelKind kind)
{
    return kind == VPanelPhysicalFace::PanelKind::firstLineTouch
           || kind == VPanelPhysicalFace::PanelKind::firstLineController;
}

bool wallControllerUnit (VPanelPhysicalFace::PanelKind kind)
{
    return kind == VPanelPhysicalFace::PanelKind::wallController;
}

void logProtocolLibraryError (const char* operation, const char* text)
{
    VUtility::VlogMessageString (1, juce::String ("VGenericProtocolDefinitionLibrary::") + operation + ": " + text);
}

/** Copies the bytes into a buffer the configuration allocates; false when they do
    not fit one. */
bool copyIntoConfiguration (const juce::MemoryBlock& bytes, uint8_t* (VBorelinePanelConfig::*allocate) (int32_t),
                            VBorelinePanelConfig& configuration)
{
    // The allocators take a signed 32-bit size, so anything above 2147483647 bytes is turned away
    // before the cast could change its value.
    if (bytes.getSize() > (size_t) std::numeric_limits<int32_t>::max())
        return false;
    auto* data = (configuration.*allocate) ((int32_t) bytes.getSize());
    // No buffer is acceptable only when there was nothing to copy, so an empty block counts as
    // success.
    if (data == nullptr)
        return bytes.isEmpty();
    memcpy (data, bytes.getData(), bytes.getSize());
    return true;
}
} // namespace

namespace VControlDeviceDesign
{
// The function closing each row is the test VgetUnit applies: a touch screen design accepts two
// panel kinds, a wall controller design just one.
const Kind touchScreen { "MarwenControlDevice.xml", 74, 75, &touchScreenUnit };
const Kind wallController { "PendrelDevice.xml", 70, 67, &wallControllerUnit };

juce::File VgetWorkFile (uint64_t deviceID, const juce::String& name)
{
    // The ID in front keeps the files of different devices apart: ID 12 with "a.xml" gives
    // "12temp_a.xml". An ID with its top bit set is written as a negative number.
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String ((juce::int64) deviceID)
                                                                            + "temp_" + name);
}

juce::String VgetInstalledDriverText (const juce::Array<int32_t>& drivers)
{
    // Duplicates go and the order of first appearance stays: 5, 3, 5 becomes "5 3". An empty list
    // gives an empty text.
    juce::Array<int32_t> once;
    for (auto id : drivers)
        once.addIfNotAlreadyThere (id);
    juce::StringArray parts;
    for (auto id : once)
        parts.add (juce::String (id));
    return parts.joinIntoString (" ");
}

VPanelPhysicalFace* VgetUnit (VPhysicalDeviceFace* physical, const Kind& kind)
{
    auto* unit = dynamic_cast<VPanelPhysicalFace*> (physical);
    // A null device, one that is not a panel, and a panel of another kind all give nullptr, so
    // callers need a single check.
    return unit != nullptr && kind.acceptsUnit (unit->VgetPanelKind()) ? unit : nullptr;
}

void VappendNotMappedLine (juce::String& message, const juce::String& deviceName)
{
    message << VUtility::VgetMessageText (notMappedMessageHead) << deviceName
            << VUtility::VgetMessageText (notMappedMessageTail) << "\n";
}

void VcaptureProtocolLibrary (const juce::File& file, const juce::Array<int32_t>& protocolIDs, juce::MemoryBlock& bytes)
{
    bytes.reset();
    // A JUCE file stream appends to an existing file, so a leftover must go first or its text
    // would precede the new library.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    {
        // The inner block closes the stream before the file is read back and deleted below.
        juce::FileOutputStream stream (file);
        if (stream.openedOk())
        {
            if (! (VUtility::VwriteXMLHeader (stream, protocolFileType)
                   && VUtility::VwriteToStream (stream, protocolLibraryStart)))
                logProtocolLibraryError ("VexportGenericProtocolXMLHeader", "Error writing header");

            auto& definitions = VDefinitionLibraryManager::VgetInstance();
            juce::Array<int32_t> written;
            for (auto id : protocolIDs)
            {
                // An ID listed twice is written once, so the library does not repeat a protocol.
                if (written.contains (id))
                    continue;
                written.add (id);
                auto* protocol = dynamic_cast<VGenericProtocolDefinition*> (definitions.VgetDefinition (id));
                // IDs with no definition, or with one that is not a generic protocol, are skipped
                // without a log line.
                if (protocol != nullptr && ! protocol->VsaveXML (stream))
                    logProtocolLibraryError ("VexportGenericProtocolXML", "Error writing protocol XML");
            }

            if (! VUtility::VwriteToStream (stream, protocolLibraryEnd))
                logProtocolLibraryError ("VexportGenericProtocolXMLFooter", "Error writing end tag");
            else if (! VUtility::VwriteXMLFooter (stream))
                logProtocolLibraryError ("VexportGenericProtocolXMLFooter", "Error writing footer");
            stream.flush();
        }
    }
    // If the file never opened or cannot be read, the bytes end up empty, which the caller sees as
    // an empty library.
    if (file.existsAsFile() && ! file.loadFileAsData (bytes))
        bytes.reset();
    file.deleteFile();
}

bool VhandOver (const Kind& kind, const juce::String& deviceName, VPhysicalDeviceFace* physical,
                VBorelinePanelConfig* configuration, juce::Array<VPhysicalDeviceFace*>& loadingDevices,
                const juce::String& installedDrivers, juce::String& message)
{
    auto* unit = VgetUnit (physical, kind);
    if (unit == nullptr)
    {
        VappendNotMappedLine (message, deviceName);
        return false;
    }
    if (configuration == nullptr)
    {
        message << VUtility::VgetMessageText (missingDataMessage) << deviceName << "\n";
        return false;
    }
    // Added before the load is tried, so a unit that refuses it is in the list too; the two checks
    // above return before this point.
    loadingDevices.add (physical);
    // Hashed here, after any secondary data has been filled in.
    configuration->VgenerateHash();
    // The var holds its own reference to the configuration, so a unit that keeps the var keeps the
    // object alive after the caller lets go.
    if (! unit->VloadPanelToDevice (juce::var (configuration), juce::var (installedDrivers), deviceName))
    {
        message << VUtility::VgetMessageText (kind.loadRefusedMessage) << deviceName << "\n";
        return false;
    }
    return true;
}

bool VbuildAndHandOver (const Kind& kind, const Source& source, VBorelinePanelConfig::Ptr& held,
                        juce::Array<VPhysicalDeviceFace*>& loadingDevices, juce::String& message)
{
    const auto& name = source.deviceName;
    // Dropping the previous configuration first means the early returns leave the caller's pointer
    // null.
    held = nullptr;
    // Checked before anything is written: a load that cannot reach a unit of the
    // device's kind leaves no file behind.
    if (source.mappedDeviceID == 0 || source.physical == nullptr || VgetUnit (source.physical, kind) == nullptr)
    {
        VappendNotMappedLine (message, name);
        return false;
    }

    held = new VBorelinePanelConfig();
    held->VsetDeviceID (source.mappedDeviceID);

    const auto deviceFile = VgetWorkFile (source.mappedDeviceID, kind.copyFileName);
    deviceFile.deleteFile();
    deviceFile.getParentDirectory().createDirectory();
    // An unset save callback counts as a failed save. The file is deleted in either case, as a
    // failed save may have written part of it.
    if (! source.saveDeviceFile || ! source.saveDeviceFile (deviceFile))
    {
        deviceFile.deleteFile();
        held = nullptr;
        message << VUtility::VgetMessageText (kind.saveFailureMessage) << name << "\n";
        return false;
    }
    juce::MemoryBlock bytes;
    // The result is kept so that the temporary file is deleted whether or not the read worked.
    const bool read = deviceFile.loadFileAsData (bytes);
    deviceFile.deleteFile();
    if (! read || ! copyIntoConfiguration (bytes, &VBorelinePanelConfig::VallocateData, *held))
    {
        held = nullptr;
        message << VUtility::VgetMessageText (missingDataMessage) << name << "\n";
        return false;
    }
    held->VgenerateHash();
    held->VclearSecondaryData();

    if (! source.protocolIDs.isEmpty())
    {
        juce::MemoryBlock library;
        VcaptureProtocolLibrary (VgetWorkFile (source.mappedDeviceID, protocolFileName), source.protocolIDs, library);
        // Failure here does not stop the load. An empty library passes as success and logs
        // nothing.
        if (! copyIntoConfiguration (library, &VBorelinePanelConfig::VallocateSecondaryData, *held))
            VUtility::VlogMessageString (1, "VControlDeviceDesign::VbuildAndHandOver: protocol library too large for "
                                                + name);
    }

    const bool loaded = VhandOver (kind, name, source.physical, held.get(), loadingDevices, source.installedDrivers,
                                   message);
    // Released whether the load was accepted or refused, so the caller never holds a configuration
    // after this returns.
    held = nullptr;
    return loaded;
}
} // namespace VControlDeviceDesign
