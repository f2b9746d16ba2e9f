#pragma once

#include <juce_core/juce_core.h>

class VDSPPeloraSchematic;
class VSchematicContainer;

namespace VUtility
{
    /** Saves a compiled schematic through the device's work file in the data folder
        ("<device ID>temp_Schematic.xml"; one a crash left behind is replaced) and takes
        its bytes, with their hash, into `compiled`; the schematic's modified flags are
        cleared as by a save. A file that cannot be written adds message 70 with
        attention 2; `logPrefix` names the caller in the log. The work file never
        outlives the call. */
    bool VcaptureSchematicThroughWorkFile (VSchematicContainer& schematic, uint64_t deviceID, const juce::String& deviceName,
                                           const juce::String& logPrefix, VDSPPeloraSchematic& compiled, int32_t& attention,
                                           juce::String& message);
}
