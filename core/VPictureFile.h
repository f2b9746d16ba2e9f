#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    Pictures of panel pages and panel elements, and the checked decoding of the
    base-64 text in which a project stores them.

    A picture is named by the user (a file path) and kept with the page as its bytes;
    after a device compile its name becomes a panel image name. The name a project
    file carries is outside input: a name that was not entered in this session is
    looked up only in the application data folder and among the embedded pictures,
    never as a path of its own, so that a crafted project cannot make the next save
    embed an arbitrary local file. Files are read whole and only up to 2 MiB.

    The error texts are the localised messages 80 to 83 followed by the path or the
    size. Plain functions without state; safe from any thread but the warning,
    which belongs to the message thread.
*/
namespace VUtility
{
    /** The largest picture file read (2 MiB; exactly 2 MiB is accepted). */
    inline constexpr int64_t maxPictureFileBytes = 2097152;

    /** The files a user may choose as a picture, as a file chooser's patterns: the
        PNG, JPEG and GIF pictures the checked decoding reads. */
    inline constexpr const char* pictureFilePatterns = "*.png;*.jpg;*.jpeg;*.gif";

    /** Loads the bytes of a named picture into `data`, in this order:
        1. an empty name fails with message 83;
        2. a name entered in this session (`enteredThisSession`) is read as a path,
           resolved against the working directory; every name that is a relative
           path without ".." is then read from the data folder + "/" + the name;
        3. the embedded resource of the name (`VconvertToResourceName`).
        The first that succeeds fills `data` (it is untouched otherwise). When all
        fail, `errorText` says why a file that was found was refused (message 81
        with its size, or 82 with its path; the last such file), else it is
        message 80 followed by the data-folder path of the name. */
    bool VreadPictureFile (const juce::String& imageName, bool enteredThisSession, juce::MemoryBlock& data,
                           juce::String& errorText);

    /** Reads the picture a user has just named, as `VreadPictureFile` reads a name
        entered in this session, and when it cannot be read tells the user why at
        once in the warning box (`VshowWarningOkCancel`: message 80 with the path,
        81 with the size or 82 with the path); the picture is not kept. An empty
        name names no picture and tells nothing. True when the picture reads.
        Message thread. */
    bool VwarnIfPictureUnreadable (const juce::String& imageName);

    /** Reads one picture file: a missing path, a folder or anything but a regular
        file give message 80 with the path text; a file above `maxPictureFileBytes`
        message 81 with its size in decimal; a file that cannot be read message 82
        with the path text. `data` is replaced only on success. */
    bool VreadPictureFilePath (const juce::String& pathText, juce::MemoryBlock& data, juce::String& errorText);

    /** True when the picture name names an embedded resource: such a picture is
        compiled in, so a project does not store its bytes. */
    bool VisEmbeddedPictureName (const juce::String& imageName);

    /** Decodes JUCE's memory-block base-64 form (the decimal byte count, '.', then
        six bits per character in JUCE's own alphabet, least significant first; a
        character outside '+'..'z' is skipped, one inside it but not in the alphabet
        counts as 0) into `block`, as `juce::MemoryBlock::fromBase64Encoding` does,
        but refuses text it cannot trust before allocating anything: no '.', a count
        that is not plain decimal digits (a sign included), or a count larger than the
        characters after the '.' can fill. A refusal leaves `block` as it was and
        says why in `reason` (when given). The result is never larger than three
        quarters of the text. */
    bool VdecodeBase64Block (const juce::String& text, juce::MemoryBlock& block, juce::String* reason = nullptr);
}
