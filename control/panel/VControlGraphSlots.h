#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

class VGraphControlParameter;

/**
    A control's graph-curve records, one slot per graph type 0 to 9, with their XML:
    the `GRAPH_CONTROL` children, the single graph or the loudspeaker graph a control
    element may carry itself, and the children written back. A slot holds only a
    record of its own graph type; a second record of a type is logged and dropped.

    Owns its records. Failures are logged at level 1 with the control's texts.
    Message thread only.
*/
class VControlGraphSlots
{
public:
    /** Number of slots (graph types 0 to 9). */
    static constexpr int numSlots = 10;
    /** `GRAPH_TYPE` of the loudspeaker graph (three curves in slots 0, 5 and 6). */
    static constexpr int32_t loudspeakerGraphType = 100;

    VControlGraphSlots();
    ~VControlGraphSlots();

    /** The record of a type 0 to 9, or null. */
    VGraphControlParameter* Vget (int type) const noexcept;
    /** Every slot takes a copy of the other's record (or empties). */
    void VcopyFrom (const VControlGraphSlots& other);

    /** The `GRAPH_CONTROL` children; false (logged) at one that does not load. */
    bool VloadChildren (const juce::XmlElement& element);
    /** The graph a control element carries itself (`GRAPH_TYPE`, none at -1); false
        (logged) when it cannot be read or a loudspeaker graph finds a slot taken. */
    bool VloadOnElement (const juce::XmlElement& element);
    /** Each record's `GRAPH_CONTROL` element, slot by slot; false when a write fails. */
    bool VwriteXML (juce::OutputStream& stream) const;

private:
    std::array<std::unique_ptr<VGraphControlParameter>, numSlots> records;

    JUCE_DECLARE_NON_COPYABLE (VControlGraphSlots)
};
