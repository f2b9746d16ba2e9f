#pragma once

#include "compiler/modules/VDSPCompilableComponent.h"
#include "compiler/points/VCompilableIO.h"
#include "compiler/points/VCompilableLink.h"

/**
    Fetches into the cache, a few modules ahead of a compile walk over a list of
    modules, what the walk will read of them: the module, and as far as asked its
    point lists, its points, their link lists, the links and the modules at their far
    ends.

    Each module, point and link of a large schematic lies in memory of its own, and a
    walk reads them one pointer after another: once the schematic outgrows the
    processor's caches, every step waits for memory in turn, and the time per module
    grows with the schematic. Fetching ahead lets those waits overlap. Each stage
    reads only what an earlier stage, some modules before, has asked for, so the
    fetching itself hardly waits. Nothing is changed: what the walk does not read is
    only fetched for nothing.
*/
class VCompileFetchAhead
{
public:
    /** How far from each module the walk goes. */
    enum class Reach
    {
        module,         ///< the module object alone
        links,          ///< and its points and output links
        farEnds         ///< and the modules its links lead to
    };

    VCompileFetchAhead (VDSPCompilableComponent* const* modules, int count, Reach reachOfWalk) noexcept
        : list (modules), size (count), reach (reachOfWalk)
    {
    }

    VCompileFetchAhead (const juce::Array<VDSPCompilableComponent*>& modules, Reach reachOfWalk) noexcept
        : VCompileFetchAhead (modules.begin(), modules.size(), reachOfWalk)
    {
    }

    /** The fetching of the list the hop counts are worked out over, while it is
        current on this thread; nullptr otherwise. That walk follows the links, in an
        order no list holds: a module's own place in the list stands in for it, as
        modules are mostly placed, and so listed, in the order signals pass them.
        Where they are not, modules are only fetched for nothing. */
    static const VCompileFetchAhead* VgetHopCountWalk() noexcept      { return hopCountWalk; }

    /** Makes a fetching current for the hop counts until it goes. */
    class ScopedHopCountWalk
    {
    public:
        explicit ScopedHopCountWalk (const VCompileFetchAhead& walk) noexcept : previous (hopCountWalk) { hopCountWalk = &walk; }
        ~ScopedHopCountWalk() { hopCountWalk = previous; }
        ScopedHopCountWalk (const ScopedHopCountWalk&) = delete;
        ScopedHopCountWalk& operator= (const ScopedHopCountWalk&) = delete;

    private:
        const VCompileFetchAhead* previous;
    };

    /** Fetches ahead of the walk's step to the module at `index` of the list.
        A stage that reads what earlier stages fetched only runs once the walk has
        gone through the list in order long enough for them to have run: after a
        jump it would wait for memory itself. A single step away and back does not
        break the run; a jump counts once the walk has gone on in order from there. */
    void VbeforeModule (int index) const noexcept
    {
        if (index == lastIndex + 1)
        {
            ++inOrder;
        }
        else if (index == asideIndex + 1 && ++asideRun >= distance)
        {
            inOrder = 0; // a new run that lasts: the walk goes on from here
        }
        else
        {
            // A step aside, as to a module with several inputs that is asked before
            // its last input is known and answers at once: the run goes on when the
            // walk comes back, so nothing is fetched for the step.
            if (index != asideIndex + 1)
                asideRun = 0;
            asideIndex = index;
            return;
        }
        lastIndex = index;
        asideIndex = -2;
        asideRun = 0;
        vfetchModule (vat (index + 5 * distance));
        if (reach == Reach::module)
            return;
        if (inOrder >= distance)
            vfetchPointLists (vat (index + 4 * distance));
        if (inOrder >= 2 * distance)
            vfetchPoints (vat (index + 3 * distance));
        if (inOrder >= 3 * distance)
            vfetchLinkLists (vat (index + 2 * distance));
        if (inOrder >= 4 * distance)
            vfetchLinks (vat (index + distance));
        if (reach == Reach::farEnds && inOrder >= 5 * distance)
            vfetchFarEnds (vat (index));
    }

private:
    /** Modules between stages: time enough for memory to answer. */
    static constexpr int distance = 2;
    static constexpr size_t lineSize = 64;

    static void vfetch (const void* address) noexcept
    {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
        // An instruction the optimiser keeps: loops of the builtin were dropped whole.
        asm volatile ("prefetcht0 %0" : : "m" (*static_cast<const char*> (address)));
#elif defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch (address);
#else
        (void) address;
#endif
    }

    static void vfetchSpan (const void* begin, const void* end) noexcept
    {
        for (auto* line = static_cast<const char*> (begin); line < static_cast<const char*> (end); line += lineSize)
            vfetch (line);
        vfetch (static_cast<const char*> (end) - 1);
    }

    /** A point: its first line (class and family), the line of its link list and
        its last line (the compile state), without reading it. A point of a smaller
        class only fetches a line it does not use. */
    static void vfetchPoint (const VIO& point) noexcept
    {
        vfetch (&point);
        vfetch (&point.VgetOutputLinks());
        vfetch (reinterpret_cast<const char*> (&point) + sizeof (VCompilableIO) - 1);
    }

    const VDSPCompilableComponent* vat (int index) const noexcept
    {
        return index >= 0 && index < size ? list[index] : nullptr;
    }

    /** The lines of a module a walk reads: its first (class, family, ID), its
        point lists, its compile state and its resource state. */
    static void vfetchModuleObject (const VDSPCompilableComponent& module) noexcept
    {
        vfetch (&module);
        vfetch (&module.VgetPointList (true));
        vfetch (static_cast<const char*> (module.VgetCompileStateEnd()) - 1);
        vfetchSpan (module.VgetResourceStateBegin(), module.VgetResourceStateEnd());
    }

    static void vfetchModule (const VDSPCompilableComponent* module) noexcept
    {
        if (module != nullptr)
            vfetchModuleObject (*module);
    }

    static void vfetchPointLists (const VDSPCompilableComponent* module) noexcept
    {
        if (module == nullptr)
            return;
        for (bool input : { true, false })
            if (const auto& points = module->VgetPointList (input); ! points.isEmpty())
                vfetchSpan (points.begin(), points.end());
    }

    static void vfetchPoints (const VDSPCompilableComponent* module) noexcept
    {
        if (module == nullptr)
            return;
        for (bool input : { true, false })
            for (auto* point : module->VgetPointList (input))
                if (point != nullptr)
                    vfetchPoint (*point);
    }

    static void vfetchLinkLists (const VDSPCompilableComponent* module) noexcept
    {
        if (module == nullptr)
            return;
        for (auto* point : module->VgetPointList (false))
            if (point != nullptr)
                if (const auto& links = point->VgetOutputLinks(); ! links.isEmpty())
                    vfetchSpan (links.begin(), links.end());
    }

    static void vfetchLinks (const VDSPCompilableComponent* module) noexcept
    {
        if (module == nullptr)
            return;
        for (auto* point : module->VgetPointList (false))
            if (point != nullptr)
                for (auto* link : point->VgetOutputLinks())
                    if (link != nullptr)
                        vfetchSpan (link, reinterpret_cast<const char*> (link) + sizeof (VCompilableLink));
    }

    static void vfetchFarEnds (const VDSPCompilableComponent* module) noexcept
    {
        if (module == nullptr)
            return;
        for (auto* point : module->VgetPointList (false))
            if (point != nullptr)
                for (auto* link : point->VgetOutputLinks())
                    if (auto* destination = link != nullptr ? VfamilyCast<const VDSPCompilableComponent> (link->VgetDestinationComponent())
                                                            : nullptr)
                        vfetchModuleObject (*destination);
    }

    static inline thread_local const VCompileFetchAhead* hopCountWalk = nullptr;

    VDSPCompilableComponent* const* list;
    int size;
    Reach reach;
    // Where the walk was and for how many steps it has gone through the list in order;
    // where a step aside went and for how many steps in order it has gone on from there.
    mutable int lastIndex = -1, inOrder = -1, asideIndex = -2, asideRun = 0;
};
