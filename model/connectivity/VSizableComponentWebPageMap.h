#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <unordered_set>

/**
    The page map of one web panel export, shared by all its pages: for every
    parameter a control of the export is bound to, keyed "<signed 64-bit parameter
    key>:<unsigned 64-bit device ID>", the numbers of the pages that show it. A new
    set is made with 101 buckets.

    The page writer owns it for the export and passes it as the first context of
    `VSizableComponent::VgenerateWebFiles` (with the page number, an `int32_t*` read
    only, and the page's object index, an `int32_t*` that each written entry
    advances) and of `VSizableComponent::VgenerateWebServerConfig`. The controls fill
    it while their pages are written and take their entries out again when they
    write the web server's parameter configuration. Message thread only.
*/
using VWebPageMap = std::map<juce::String, std::unordered_set<int32_t>>;
