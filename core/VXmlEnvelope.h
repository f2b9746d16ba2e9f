#pragma once

#include <juce_core/juce_core.h>
#include <cstring>
#include <functional>

/**
    The common envelope of every XML file the system writes, and the safe way to
    write a file.

    A file starts with the declaration, the root `PELORA` and the header element
    `PELORA_HEADER` (`XML_TYPE`, `XML_CONSOLE_APP`, `XML_APP_VERSION`, `XML_OEM_ID`)
    and ends with the root's end tag. Files are written to a temporary file beside the
    target, synced and renamed onto it, so a failed write leaves the old file.
*/
namespace VUtility
{
    inline constexpr const char* xmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";
    inline constexpr const char* xmlConsoleApp = "MarwenConsole";

    /** Copies `count` bytes between buffers that do not overlap, as std::memcpy does.
        For the few bytes of a tag or an attribute, millions of times in a project file,
        the copy is made in place: a call of the library's copy costs more than the copy
        itself at these sizes. */
    inline void VcopyFewBytes (char* to, const char* from, size_t count) noexcept
    {
        // Two copies of a fixed size that meet or overlap in the middle cover every
        // count of their range.
        if (count > 32)
            std::memcpy (to, from, count);
        else if (count >= 16)
        {
            std::memcpy (to, from, 16);
            std::memcpy (to + count - 16, from + count - 16, 16);
        }
        else if (count >= 8)
        {
            std::memcpy (to, from, 8);
            std::memcpy (to + count - 8, from + count - 8, 8);
        }
        else if (count >= 4)
        {
            std::memcpy (to, from, 4);
            std::memcpy (to + count - 4, from + count - 4, 4);
        }
        else if (count > 0)
        {
            to[0] = from[0];
            to[count / 2] = from[count / 2];
            to[count - 1] = from[count - 1];
        }
    }

    /** Writes the bytes the text holds (up to its terminating zero) in one write;
        false when the stream refuses. */
    bool VwriteToStream (juce::OutputStream& stream, const juce::String& text);

    /** Writes `before`, `tag` and `after` (texts of the program's own: an element's
        tag and its markup) in one write, without a juce::String joined for them on
        every element of a file. */
    bool VwriteTagText (juce::OutputStream& stream, const char* before, const char* tag, const char* after);

    /** The same for a text of the program's own (a literal, ASCII): written as it
        stands, without a juce::String made for it on every call. */
    template <size_t N>
    bool VwriteToStream (juce::OutputStream& stream, const char (&text)[N])
    {
        const auto bytes = std::strlen (text);
        return bytes == 0 || stream.write (text, bytes);
    }

    /** & first, then " ' < > replaced by their XML entities. */
    juce::String VescapeXMLString (const juce::String& text);

    /** The declaration, `<PELORA>` and the `PELORA_HEADER` element with this type. */
    bool VwriteXMLHeader (juce::OutputStream& stream, int xmlType);

    /** The end tag of `PELORA`. */
    bool VwriteXMLFooter (juce::OutputStream& stream);

    /** Reads the header of an XML file: returns its `XML_TYPE`; 0 for a missing file,
        a folder, unparsable XML, no `PELORA` root or no header; 99 for a header whose
        `XML_CONSOLE_APP` is neither empty, "MarwenConsole" nor "BorConsole". */
    int VreadXMLFileHeader (const juce::File& file, juce::String& appName, juce::String& appVersion, int& oemID);
    int VreadXMLFileHeader (const juce::File& file);

    /** The `XML_TYPE` as `VreadXMLFileHeader` reads it, and the header's
        `XML_LUA_VERSION` (empty when absent). */
    int VreadLuaDriverFileHeader (const juce::File& file, juce::String& luaVersion);

    /** Who may read a file written through a temporary file. */
    enum class VFileAccess
    {
        shared,   ///< read and write for the owner, read for others (0644 less the umask)
        ownerOnly ///< 0600 from the file's creation on: every file that may hold a password or key
    };

    /** Writes a file through a temporary file beside it ("temp_" + its name + "." +
        the process ID + "-" + 16 hexadecimal digits of 8 random bytes, so two saves,
        of one instance or of two, never share one, and another user who can write
        the folder cannot take beforehand the names a save will try), created new
        with the access given before any byte is written and held locked until it is
        in place or removed; a name that is taken gives way to a new one, up to 16
        names. The leftovers of earlier saves of the target that did not end are
        removed first (`VremoveLeftTempFiles`). The writer gets the temporary
        stream and returns false on failure. The bytes are synced to disk, then
        rename(2) alone puts the file in place, so the target holds at every moment
        either the old file or the whole new one. Any failure leaves the old target as
        it was, removes the temporary file, logs a line and returns false.
        `beforeReplace`, when given, runs once the temporary file is complete and
        synced and before the rename (a file that keeps older versions rotates them
        there); false from it abandons the write with the target untouched. */
    bool VwriteFileThroughTemp (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer,
                                VFileAccess access = VFileAccess::shared,
                                const std::function<bool()>& beforeReplace = {});

    /** Why the last `VwriteFileThroughTemp` of the calling thread failed: the error
        number of the failing step (0 when the writer itself refused, or nothing
        failed) and the folder it wrote in. Cleared at the start of every write. */
    struct VWriteFailure
    {
        int error = 0;
        juce::File folder;

        /** The system's text for the error ("No space left on device"); empty for 0. */
        juce::String VgetReason() const;
    };

    /** The calling thread's last failure (see `VWriteFailure`). */
    const VWriteFailure& VgetLastWriteFailure();

    /** Records a failure of a write that does not go through `VwriteFileThroughTemp`
        (a check before it) for `VgetLastWriteFailure`. */
    void VsetLastWriteFailure (int error, const juce::File& folder);

    /** Removes the temporary files that saves of the target left behind when they
        did not end (power lost, the process killed): the plain files of this user
        named "temp_" + the target's name + "." + a process ID + "-" + 16 hexadecimal
        digits (or a decimal number, as earlier versions named them), whose process
        has ended (or is this process, which is not writing it), and which no writer
        holds locked. A file whose process ID belongs to another live process stays,
        whatever that process runs; so do files of other names and a temporary file
        a live save is writing. Each removal is logged; returns their number. Every
        save of a file through `VwriteFileThroughTemp` runs it first; readers of a
        file that is saved so (the project) run it when they open it. */
    int VremoveLeftTempFiles (const juce::File& target);

    /** Fills the buffer with the random bytes of a temporary file's name; false when
        none can be had (the save then fails). */
    using VTempNameSource = std::function<bool (void* bytes, size_t size)>;

    /** Hands the temporary files' names a source of random bytes in place of the
        kernel's getrandom(2) (tests, to see a save go on past names that are taken);
        an empty source puts the kernel's back. Safe from any thread. */
    void VsetTempNameSource (VTempNameSource source);

    /** Writes the bytes to the file through a temporary file. */
    bool VwriteDataToFile (const juce::File& target, const void* data, size_t size,
                           VFileAccess access = VFileAccess::shared);
}
