#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    One picture that a drawing refers to: its name, the handle of its image
    definition object and, when a model object supplies the bytes, a pointer to them.

    The name is an embedded resource name ("RS485_png") or a file name ending in
    ".png"; it never holds a folder. When `data` is null the bytes are looked up
    among the embedded resources by name, a file name by its converted resource name
    ("dev_mdsp_816.png" as "dev_mdsp_816_png"). The data block belongs to the model object
    that registered the picture and must outlive the export.
*/
struct VDXFImageDefinition
{
    juce::String name;
    int32_t handle = 0;
    const juce::MemoryBlock* data = nullptr;
};
