#pragma once

#include <juce_core/juce_core.h>

/** The one instance of a class made on first use and deleted on demand, behind a lock,
    for the `VgetInstance` / `VfindInstance` / `VdeleteInstance` trio of the managers.
    Taking the instance out hands it to the caller, which deletes it outside the lock,
    so a destructor that calls back into `Vfind` cannot deadlock. */
template <typename T>
class VInstanceSlot
{
public:
    /** The instance, made by `make` (returning a new T*) when there is none. */
    template <typename Make>
    T* VobtainOrMake (Make&& make)
    {
        const juce::ScopedLock sl (lock);
        if (instance == nullptr)
            instance = make();
        return instance;
    }

    /** The instance, or null when there is none; never makes one. */
    T* Vfind() const
    {
        const juce::ScopedLock sl (lock);
        return instance;
    }

    /** Empties the slot and gives the caller what it held (possibly null) to delete. */
    T* Vtake()
    {
        const juce::ScopedLock sl (lock);
        return std::exchange (instance, nullptr);
    }

private:
    juce::CriticalSection lock;
    T* instance = nullptr;
};
