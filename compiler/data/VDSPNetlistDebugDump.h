#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <string>

class VDSPPeloraNetlist;

/**
    Readable text dumps of a compiled netlist, for diagnosis only: nothing reads them
    back. Each file lies in the application data folder; an old file of that name is
    deleted before a dump starts, and every piece of text is appended by opening the
    file, writing it with each "\n" as CR LF and closing it again. A piece that cannot
    be written is lost and the dump goes on.
*/
namespace VDSPNetlistDebugDump
{
    /** The dump file of that name in the application data folder. */
    juce::File VgetDumpFile (const juce::String& name);

    /** Deletes an old file of that name (a folder is left alone) and creates the
        parent folder when missing; returns the file. */
    juce::File VstartDumpFile (const juce::String& name);

    /** Appends the bytes with each "\n" written as CR LF. Raw bytes, so that zero and
        0xFF bytes of a dumped section are written as they are. */
    void VappendText (const juce::File& file, const std::string& text);

    /** One hex line of 16 bytes: "%06d: " and the bytes grouped 4, 4 (two blanks),
        4 (four blanks), 4 (two blanks), a blank and "\n". */
    std::string VformatHexLine (uint32_t offset, const uint8_t* bytes);

    /** Appends a section as hex lines, offsets counted inside the section; each line
        can be followed by `suffix` (Default Value and Module Name columns). */
    void VappendHexSection (const juce::File& file, const uint8_t* section, uint32_t size,
                            std::string (*suffix) (const uint8_t* bytes) = nullptr);

    /** "DSP_debug_" + k + ".txt": one "0x%02x%02x%02x%02x,\n" line per 4 bytes of the
        core's block; nothing for a core the netlist does not have. */
    void VwriteCoreDump (const VDSPPeloraNetlist& netlist, uint32_t core);

    /** What the compile calls right after hashing the netlist: with the LOG_DSP_DEBUG
        setting on, the per-core dumps for cores 0 .. coreCount - 1, then the netlist's
        `VwriteDebugFile`; nothing with the setting off. */
    void VwriteCompileDumps (VDSPPeloraNetlist& netlist, uint32_t coreCount);
}
