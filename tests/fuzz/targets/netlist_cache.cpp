// A netlist cache file ("<device ID>_Netlist.dat") loaded into a netlist of either
// product line (the first input byte chooses, the rest is the file), then the
// rebuilt index read back entry by entry and the netlist hashed.
#include "fuzz/VFuzzTarget.h"

#include "compiler/data/VDSPBorelineNetlist.h"
#include "compiler/data/VDSPMarwenNetlist.h"
#include "model/params/VDSPPeloraParameterID.h"

VFUZZ_TARGET (netlist_cache) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool second = (data[0] & 1) != 0;
    VDSPPeloraNetlist::Ptr netlist (second ? (VDSPPeloraNetlist*) new VDSPBorelineNetlist() : new VDSPMarwenNetlist());
    if (! netlist->VinitializeNetlistHeader (1234, second ? 1u : (uint32_t) (data[0] >> 1) % 3))
        return 0;
    if (netlist->VloadFromMemoryBuffer (data + 1, (uint32_t) juce::jmin (size - 1, (size_t) 0x200000)))
    {
        if (auto* boreline = dynamic_cast<VDSPBorelineNetlist*> (netlist.get()))
        {
            VDSPPeloraParameterID id;
            for (int i = 0; i < VDSPBorelineNetlist::maxParameterEntries; i += 97)
                boreline->VobtainParamIDFromIndex (i, id);
        }
        netlist->VgenerateHash();
    }
    return 0;
}
