// The design-template list "DSPTemplateList.xml" as the version checker stores it:
// the input is the file's bytes, loaded into the process-wide list and cleared again.
#include "fuzz/VFuzzTarget.h"
#include "core/VXmlEnvelope.h"

#include "core/VDSPDesignInfo.h"

#include <juce_core/juce_core.h>

VFUZZ_TARGET (design_list) (const uint8_t* data, size_t size)
{
    juce::TemporaryFile file (".xml");
    if (! VUtility::VwriteDataToFile (file.getFile(), data, size, VUtility::VFileAccess::ownerOnly))
        return 0;
    VDSPDesignInfo::VloadDesignListFromFile (file.getFile());
    (void) VDSPDesignInfo::VgetVersion();
    VDSPDesignInfo::Vclear();
    return 0;
}
