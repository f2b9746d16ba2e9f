#pragma once

#include "core/VDSPDesignTemplate.h"

/**
    The design-template list "DSPTemplateList.xml" of the data folder, one
    process-wide list with its own lock: the version text (`DESIGN_TEMPLATE_VERSION`)
    and the templates in file order. Every element that carries `SUPPORTED_MODEL` or
    `DESIGN_CACHE_LOCATION` is a template; templates whose cache locations are not
    plain file names are dropped with a log line.
*/
class VDSPDesignInfo
{
public:
    static bool VloadDesignListFromFile();
    static bool VloadDesignListFromFile (const juce::File& file);

    static juce::String VgetVersion();

    /** True when any template's `SUPPORTED_MODEL` contains "(" + model + ")". */
    static bool VhasDesignForModel (const juce::String& model);

    /** Appends the templates of the model (every template for an empty model) in
        file order; they stay owned by the list. */
    static void VgetDesignsForModel (const juce::String& model, juce::Array<VDSPDesignTemplate*>& result);

    static void Vclear();
    static juce::CriticalSection& VgetLock();
};
