#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VBorelinePanelImageConfig;

/**
    The picture of an image element or a page button: its name (a path, a file name
    in the data folder or an embedded picture name), its bytes as kept with the
    project, the `SYS` flag and the mark that the name was edited and its bytes are
    not loaded yet.

    The name and bytes in a project file are outside input. A name read from a file
    is never pending, so it is looked up only in the data folder and among the
    embedded pictures (`VUtility::VreadPictureFile`); only a name entered in this
    session may be a path of its own. Stored bytes decode through the checked
    decoder; text it refuses leaves the bytes as they were and is logged. Files are
    read only up to 2 MiB.

    A value owned by its element; message thread only.
*/
struct VDrawingPicture
{
    juce::String name;
    juce::MemoryBlock data;
    bool systemImage = true;
    bool loadPending = false;

    /** Name empty, `SYS` set, nothing pending; the bytes are kept. */
    void Vreset();

    /** `IMAGE`, `IMAGE_DATA` (checked; refusals logged under `owner`) and `SYS`. */
    void VreadXML (const juce::XmlElement& element, const char* owner);
    /** `IMAGE` when not empty (escaped); `IMAGE_DATA` when there are bytes and the
        name as it stands is no embedded picture; `SYS` "TRUE" when set. */
    bool VwriteXML (juce::OutputStream& stream) const;

    /** Fills the bytes from the name under the rule above; success clears the
        pending mark. A failure keeps the bytes and the mark and says why in
        `message` (messages 80 to 83). */
    bool Vload (juce::String& message);
    /** Reads one picture file (at most 2 MiB) into the bytes. */
    bool VreadFile (const juce::String& path, juce::String& message);

    /** With bytes, or with neither name nor bytes: hands the bytes to the list and
        takes its name, setting `SYS`. A name without bytes is reported instead:
        `warning` becomes 1 when it is 0 and message 84, the name and a line feed
        are appended to `report`. */
    void Vregister (VBorelinePanelImageConfig& images, int32_t& warning, juce::String& report);
};
