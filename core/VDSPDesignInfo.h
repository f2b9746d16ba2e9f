#pragma once

#include "core/VDSPDesignTemplate.h"

#include <memory>
#include <vector>

/**
    The design-template list "DSPTemplateList.xml" of the data folder, one
    process-wide list with its own lock: the version text (`DESIGN_TEMPLATE_VERSION`)
    and the templates in file order. Every element that carries `SUPPORTED_MODEL` or
    `DESIGN_CACHE_LOCATION` is a template; templates whose cache locations are not
    relative paths that stay inside the "DSPDesignTemplate" folder (plain names,
    sub-folders allowed) are dropped with a log line.

    The templates are shared: a holder of an entry keeps it valid when the version
    checker reloads the list (it then no longer belongs to the list).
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
    /** The same, shared: the entries outlive a reload of the list. */
    static void VgetDesignsForModel (const juce::String& model, std::vector<std::shared_ptr<VDSPDesignTemplate>>& result);

    static void Vclear();
    static juce::CriticalSection& VgetLock();
};
