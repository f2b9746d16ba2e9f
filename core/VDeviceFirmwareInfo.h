#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/** One firmware file of the downloaded firmware list. */
struct VDeviceFirmwareEntry
{
    uint16_t bootID = 0;
    juce::String groupName;     // NAME of its firmware element
    juce::String version;       // FW_VERSION
    juce::String fileName;      // FW_FILE (a plain file name)
    juce::File localFile;       // data folder / "FirmwareCache" / FW_FILE
    juce::String url;           // FW_URL
    juce::String descName;      // FW_DESC_NAME
    bool unzip = false;         // UNZIP is "TRUE" or "1"
    bool downloaded = false;    // the local file exists as a file (set at load)
    bool loading = false;       // a download was requested and has not ended
};

/**
    The firmware list "FirmwareVersion.xml" of the data folder, one process-wide
    list with its own lock: the version text (`FIRMWARE_FILE_VERSION`), the boot IDs
    in file order, the firmware entries of each boot ID and the release notes.

    Every element that carries `FW_VERSION` is an entry (`BOOT_ID` in hex digits,
    `NAME`, `FW_FILE`, `FW_URL`, `FW_DESC_NAME`, `UNZIP`); an element with `NAME`
    and a `DESC` attribute or text and no `FW_VERSION` is a release note. Entries
    whose `FW_FILE` is not a plain file name are dropped with a log line.
    Entries stay owned by the list until the next load or `Vclear`.
*/
class VDeviceFirmwareInfo
{
public:
    using Entries = juce::OwnedArray<VDeviceFirmwareEntry>;

    /** Reloads "FirmwareVersion.xml" from the data folder; an empty list (and a log
        line) when the file is missing or unreadable. */
    static bool VloadFirmwareListFromFile();
    static bool VloadFirmwareListFromFile (const juce::File& file);

    /** The entries of a boot ID, or null; looked up under the list's lock. */
    static Entries* VgetFirmwareByBootID (uint16_t bootID);

    static juce::Array<uint16_t> VgetBootIDs();
    static juce::String VgetVersion();
    static juce::String VgetVersionDescription (const juce::String& descName);

    /** Releases the list (at exit). */
    static void Vclear();

    /** The list's lock, for callers that walk the entries while a reload may run. */
    static juce::CriticalSection& VgetLock();

    /** Reads boot ID hex digits, skipping every other character, keeping the low
        16 bits ("0x2020" and "2020" are the same). */
    static uint16_t VparseBootID (const juce::String& text);
};
