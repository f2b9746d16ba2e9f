// A processor-platform device's module list, built into a container: whatever the
// text, every child built is an AW module placed in the one column, never more of
// them than the list has elements.
#include "fuzz/VFuzzTarget.h"

#include "compiler/modules/VAWDSPModuleComponent.h"
#include "model/containers/VDocumentContainer.h"

namespace
{
class VAWModuleListFuzzContainer : public VDocumentContainer
{
public:
    VAWModuleListFuzzContainer()
    {
        VsetObjectTypeID (130002);
        VobjectInitialize();
        VcreateUniqueRegistries (true, false);
    }
};
} // namespace

VFUZZ_TARGET (aw_module_list) (const uint8_t* data, size_t size)
{
    VAWModuleListFuzzContainer container;
    container.VloadAWModuleListFromJSON (data, size);
    VFUZZ_CHECK ((size_t) container.VgetChildCount() <= size / 8 + 1);
    for (int i = 0; i < container.VgetChildCount(); ++i)
    {
        auto* module = dynamic_cast<VAWDSPModuleComponent*> (container.VgetChild (i));
        VFUZZ_CHECK (module != nullptr);
        VFUZZ_CHECK (module->VgetBounds() == juce::Rectangle<int> (10, 10 + 70 * i, 100, 60));
    }
    return 0;
}
