/*
 * Turns a compiled netlist into text files, piece by piece. VwriteCompileDumps checks the
 * logDspDebug setting, then has VwriteCoreDump print each core block four bytes to a line and
 * leaves the remaining sections to the netlist's own VwriteDebugFile. Byte sections go through
 * VappendHexSection and VformatHexLine. All text ends in VappendText, which adds to the end of the
 * file, so VstartDumpFile has to run first or a new dump lands behind the old one.
 */
#include "compiler/data/VDSPNetlistDebugDump.h"

#include "compiler/data/VDSPPeloraNetlist.h"
#include "core/VSystemSettings.h"

#include <cstdio>

namespace VDSPNetlistDebugDump
{
juce::File VgetDumpFile (const juce::String& name)
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (name);
}

juce::File VstartDumpFile (const juce::String& name)
{
    const auto file = VgetDumpFile (name);
    if (file.existsAsFile())
        file.deleteFile();
    file.getParentDirectory().createDirectory();
    return file;
}

void VappendText (const juce::File& file, const std::string& text)
{
    // Opened and closed for every piece, so a dump cut short still holds what came before.
    std::unique_ptr<juce::FileOutputStream> out (file.createOutputStream());
    if (out == nullptr || out->failedToOpen())
        return;
    std::string crlf;
    crlf.reserve (text.size() + 32);
    for (const char c : text)
    {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    out->write (crlf.data(), crlf.size());
}

std::string VformatHexLine (uint32_t offset, const uint8_t* b)
{
    // A line takes 62 characters with a six-digit offset, plus the terminator; the caller must
    // supply 16 readable bytes.
    char line[96];
    std::snprintf (line, sizeof (line),
                   "%06d: %02x %02x %02x %02x  %02x %02x %02x %02x    %02x %02x %02x %02x  %02x %02x %02x %02x \n",
                   (int) offset, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                   b[13], b[14], b[15]);
    return line;
}

void VappendHexSection (const juce::File& file, const uint8_t* section, uint32_t size,
                        std::string (*suffix) (const uint8_t* bytes))
{
    if (section == nullptr)
        return;
    // Full lines only: a 40-byte section gives the lines at 0 and 16, and its last 8 bytes are not
    // printed.
    for (uint32_t offset = 0; offset + 16 <= size; offset += 16)
    {
        auto line = VformatHexLine (offset, section + offset);
        if (suffix != nullptr)
        {
            // Takes off the line end so that the suffix stays on the same line, after the blank
            // that closes the hex bytes.
            line.pop_back();
            line += suffix (section + offset);
            line += '\n';
        }
        VappendText (file, line);
    }
}

void VwriteCoreDump (const VDSPPeloraNetlist& netlist, uint32_t core)
{
    const uint8_t* block = netlist.VgetCoreBlock (core);
    if (block == nullptr)
        return;
    const auto file = VstartDumpFile ("DSP_debug_" + juce::String (core) + ".txt");
    const uint32_t size = netlist.VgetCoreBlockSize();
    for (uint32_t i = 0; i + 4 <= size; i += 4)
    {
        char line[24];
        // Bytes are printed in buffer order, which is big-endian, so 00 18 00 00 reads as the
        // number 0x00180000.
        std::snprintf (line, sizeof (line), "0x%02x%02x%02x%02x,\n", block[i], block[i + 1], block[i + 2], block[i + 3]);
        VappendText (file, line);
    }
}

void VwriteCompileDumps (VDSPPeloraNetlist& netlist, uint32_t coreCount)
{
    if (! VSystemSettings::get().logDspDebug)
        return;
    for (uint32_t core = 0; core < coreCount; ++core)
        VwriteCoreDump (netlist, core);
    netlist.VwriteDebugFile();
}
} // namespace VDSPNetlistDebugDump
