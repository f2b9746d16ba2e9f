#include "fuzz/VFuzzTarget.h"

namespace VFuzzTargets
{
    static std::vector<Target>& registry()
    {
        static std::vector<Target> targets;
        return targets;
    }

    Registration::Registration (const char* name, EntryPoint entry)
    {
        registry().push_back ({ name, entry });
    }

    const std::vector<Target>& VgetTargets()
    {
        return registry();
    }

    const Target* VfindTarget (const std::string& name)
    {
        for (const auto& target : registry())
            if (target.name == name)
                return &target;

        return nullptr;
    }
}
