#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/** Reading whole files, backups, embedded file checksums and safe file names. */
namespace VUtility
{
    /** True when the path names a regular file (through links). A named pipe, a
        device or a socket is none: opening one to read may wait for ever for a
        writer, so a file the user chose is checked before it is opened. */
    bool VisRegularFile (const juce::File& file);

    /** Reads a whole file into a new array; false for a folder, a missing or an
        empty file (nothing allocated then). */
    bool VreadFileToBuffer (const juce::File& file, juce::HeapBlock<uint8_t>& data, size_t& size);

    /** The largest file `VreadFileBlock` reads unless told otherwise: the files it
        reads (coefficients, configuration blocks) are small, and a user's pick of a
        huge file must not take all memory. */
    constexpr juce::int64 maxFileBlockBytes = 64 * 1024 * 1024;

    /** Reads a file's bytes; false with an error text when it cannot be read or is
        larger than `maxBytes` (nothing read then). */
    bool VreadFileBlock (const juce::File& file, juce::MemoryBlock& block, juce::String& error,
                         juce::int64 maxBytes = maxFileBlockBytes);

    /** Reads comma-separated numbers (blanks and line breaks allowed around them)
        into at most `maxCount` single-precision values; false with an error text when
        the file cannot be read, holds no number, holds something else or does not fit. */
    bool VreadCoefficientFile (const juce::File& file, int maxCount, juce::MemoryBlock& block, juce::String& error);

    /** The MD5 digest of the file's bytes as 32 lower-case hex digits; empty for a
        missing or empty file. */
    juce::String VgetFileMD5 (const juce::File& file);

    /** True when the text file carries FILE_HASH=" and 32 hex digits, and the MD5 of
        the whole text with those digits replaced by blanks equals them. */
    bool VverifyFileHash (const juce::File& file);
    /** Fills the 32 blanks after FILE_HASH=" with the digest of the text as it
        stands; the text unchanged when it has no such mark. */
    juce::String VstampFileHash (const juce::String& text);

    /** Copies the file to its path + "_" + the version text, owner-only, through a
        temporary file that replaces an older copy only when complete; false when the
        file is missing, the version text holds a separator or "..", or the copy fails. */
    bool VbackupFile (const juce::File& file, const juce::String& versionText);

    /** Keeps three older copies "<path>_Backup_1".."_3": deletes 3, moves 2 to 3 and
        1 to 2, then gives the file the second name 1 (a hard link), or where links
        are refused copies it there (through a temporary file); every backup ends
        owner-only (a linked one takes the file with it, which the save replaces);
        nothing and true when the file does not exist. False when a step failed. For
        a file about to be replaced by rename, as a save through a temporary file
        does: one written in place would change backup 1 with it. */
    bool VrotateBackups (const juce::File& file);

    /** True for a plain file name: not empty, no '/' or '\\', not "." or "..", no
        ".." part and not absolute. Names taken from downloaded lists must pass it. */
    bool VisPlainFileName (const juce::String& name);
    /** True for a relative path of plain names joined by "/" ("T1/design.xml"): no
        empty, "." or ".." part, no backslash, NUL or absolute start, so it stays
        inside whatever folder it is resolved against. */
    bool VisSafeRelativePath (const juce::String& path);

    /** Writes the bytes to folder + "/" + name (creating missing parent folders and
        replacing an existing file) through a temporary file; false when the name
        leads outside the folder or the write fails. */
    bool VwriteDataToFile (const void* data, size_t size, const juce::File& folder, const juce::String& name);

    /** Writes the bytes to a work file that lives only as long as the call that made
        it: created new (never through a file or link already there; the caller
        removes an old one first), readable by others as a saved file is, and not
        synced, as nothing must survive a crash. False (logged, nothing left behind)
        when it cannot be created or written. */
    bool VwriteWorkFile (const juce::File& target, const void* data, size_t size);
}
