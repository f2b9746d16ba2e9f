#pragma once

#include <memory>
#include <mutex>

/**
    The slot of one of the Dante layer's process-wide objects (the base object, its
    three processors, the process device list, the local services): the object is made
    on first use and deleted only by `Vdelete`; a lock of the slot's own guards both.

    The slot and its lock are never destroyed, not even when the process ends. An end
    that does not pass through the layer's tear-down (`exit` called while the Dante
    processing thread runs) would otherwise destroy the slots in the reverse order of
    their first use, while that thread, or the destructor of an object still held in
    another slot, reaches them: an object held at the end is left to the system with
    the threads that may still use it.

    Any thread. `Vdelete` destroys the object outside the lock, so its destructor may
    reach this slot and the others (and stop threads that do).
*/
template <typename Object>
class VDanteInstanceSlot
{
public:
    /** The object, made now when the slot is empty. */
    static Object& Vget()
    {
        auto& slot = vslot();
        const std::lock_guard<std::mutex> guard (slot.lock);
        if (slot.object == nullptr)
            slot.object = std::make_unique<Object>();
        return *slot.object;
    }

    /** The object, or null when the slot is empty. */
    static Object* Vfind()
    {
        auto& slot = vslot();
        const std::lock_guard<std::mutex> guard (slot.lock);
        return slot.object.get();
    }

    /** Empties the slot and then deletes what it held; a later `Vget` makes a new one. */
    static void Vdelete()
    {
        std::unique_ptr<Object> old;
        {
            auto& slot = vslot();
            const std::lock_guard<std::mutex> guard (slot.lock);
            old = std::move (slot.object);
        }
    }

private:
    struct Slot
    {
        std::mutex lock;
        std::unique_ptr<Object> object;
    };

    static Slot& vslot()
    {
        // Made once and never destroyed (see the class comment).
        static auto* const slot = new Slot();
        return *slot;
    }
};
