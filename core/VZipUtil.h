#pragma once

#include "core/VXmlEnvelope.h"

#include <juce_core/juce_core.h>

/**
    Zip archives: packing one file, listing, reading entries into memory and
    unpacking into a folder. Unpacking refuses every entry that would land outside
    the target folder (absolute names, "..", symbolic links) and every entry whose
    name is not well-formed UTF-8. An entry is read in bounded chunks, never by
    reserving the size the archive declares, and one larger than
    `maxUnzippedEntryBytes` is refused with a log line. No exception escapes.
*/
namespace VUtility
{
    /** The largest entry read into memory or unpacked (256 MiB). */
    inline constexpr size_t maxUnzippedEntryBytes = (size_t) 256 * 1024 * 1024;

    /** Creates the archive (replacing any file there) with one deflated entry named
        "zipFile.zip" holding the source's content; false when the source file does
        not exist or packing fails. An archive of a file that may hold a password
        or key is created owner-only. */
    bool VzipFile (const juce::File& archive, const juce::File& source, VFileAccess access = VFileAccess::shared);

    /** Writes a new archive holding the source file stored without compression under
        the file's own name; false when the source names nothing or writing fails. */
    bool VzipFileToArchive (const juce::File& archive, const juce::File& source);

    /** The full entry names in archive order (names that are not well-formed UTF-8
        are left out with a log line); empty for a missing file or a folder. */
    juce::StringArray VgetZipEntryNames (const juce::File& archive);

    /** True when the bytes open as a zip archive with at least one entry. */
    bool VisValidZipData (const void* data, size_t size);

    /** The first entry (stored or deflated) read whole into the block. */
    bool VunzipFirstEntryToMemory (const void* data, size_t size, juce::MemoryBlock& result);

    /** The entry whose full name equals `name` exactly, read whole; false when there
        is no such entry or it is empty. */
    bool VunzipNamedEntryToMemory (const void* data, size_t size, const juce::String& name, juce::MemoryBlock& result);

    /** Extracts every entry under its relative path, in entry order, creating
        sub-folders and overwriting files; stops with false at the first entry that
        cannot be extracted or would land outside the folder. */
    bool VunzipToDirectory (const void* data, size_t size, const juce::File& folder);
}
