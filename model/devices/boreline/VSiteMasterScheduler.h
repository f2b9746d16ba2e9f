#pragma once

#include <juce_core/juce_core.h>

/**
    What a site-master device asks of its scheduler container: the `SCHEDULE` line of
    every schedule it holds, for the scheduler file the device's unit reads. The
    project's scheduler container implements it; the device finds its scheduler among
    its children by this face. Message thread only.
*/
class VSiteMasterScheduler
{
public:
    virtual ~VSiteMasterScheduler() = default;

    /** Writes the line of every child that is a schedule, in child order; other
        children are skipped. False at the first line that cannot be written. */
    virtual bool VwriteScheduleLines (juce::OutputStream& stream) const = 0;
};
