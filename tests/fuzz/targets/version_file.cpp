// The version file the checker downloads: the input is the file's bytes, read into
// its six attributes and release note the way the checker reads them.
#include "fuzz/VFuzzTarget.h"

#include "updates/VVersionChecker.h"

VFUZZ_TARGET (version_file) (const uint8_t* data, size_t size)
{
    VVersionFileInfo info;
    if (VUtility::VreadVersionFile (juce::MemoryBlock (data, size), info))
        (void) (info.releaseNote.length() + info.softwareVersion.length());
    return 0;
}
