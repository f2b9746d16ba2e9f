/*
 * Packs a kind and an ID into a reference-counted drag description and recovers them with a
 * checked cast.
 */
#include "ui/widgets/VDragAndDropData.h"

VDragAndDropData* VDragAndDropData::VfromDescription (const juce::var& description)
{
    return dynamic_cast<VDragAndDropData*> (description.getObject());
}

juce::var VDragAndDropData::VmakeDescription (int kind, intptr_t id)
{
    VDragAndDropData::Ptr data (new VDragAndDropData (kind));
    data->VsetID (id);
    // The var takes its own reference, so the data outlives the local pointer.
    return juce::var (data.get());
}
