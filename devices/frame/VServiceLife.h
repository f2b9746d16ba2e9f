#pragma once

#include <memory>
#include <mutex>
#include <utility>

/**
    The life of a service object that other threads use (a proxy's command on a
    worker, a design load): each use holds the service, and the service's end waits
    until every hold has gone. So a command already running finishes with the service
    it read, even when the family that lent it leaves and its owner deletes it.

    The service keeps one as a member and calls `VendAndWait` in its destructor once
    it has stopped (its requests end soon then), before any other member goes. A user
    keeps a `VServiceSlot`, which may outlive the service, and takes a `VHeldService`
    for each use. Thread-safe.
*/
class VServiceLife
{
public:
    struct State;

    VServiceLife();
    /** Ends the life, as `VendAndWait` does, when its owner did not. */
    ~VServiceLife();

    /** No hold is given from here on; returns once every hold given has gone. A hold
        kept past 10 s is logged once, and waited for still: the service must not go
        while a command uses it. */
    void VendAndWait() noexcept;

    /** One use of the service: held while this lives, when the service had not ended. */
    class Hold
    {
    public:
        Hold() = default;
        explicit Hold (const std::shared_ptr<State>& life);
        ~Hold();
        Hold (Hold&& other) noexcept : life (std::move (other.life)) {}
        Hold& operator= (Hold&& other) noexcept;
        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;

        explicit operator bool() const noexcept     { return life != nullptr; }

    private:
        void vrelease() noexcept;
        std::shared_ptr<State> life;
    };

    const std::shared_ptr<State>& VgetState() const noexcept    { return state; }

    VServiceLife (const VServiceLife&) = delete;
    VServiceLife& operator= (const VServiceLife&) = delete;

private:
    std::shared_ptr<State> state;
};

/** A service held for one use (see `VServiceLife`): it stays while this lives (or,
    inside a command, while the command's pin lives). */
template <class Service>
class VHeldService
{
public:
    VHeldService (Service& chosen, VServiceLife::Hold held) : service (&chosen), hold (std::move (held)) {}

    Service* get() const noexcept           { return service; }
    Service& operator*() const noexcept     { return *service; }
    Service* operator->() const noexcept    { return service; }

private:
    Service* service;
    VServiceLife::Hold hold;
};

/**
    Which service object a user's requests go through (none: the application's),
    kept so that it may outlive that object: a service that has ended is no longer
    chosen. A command pins the slot for its run (`Pin`, on its own thread): every
    service it reads there is the one chosen as it began, held until it ends, even
    when the slot is changed meanwhile. `Service` offers `VgetInstance` (the
    application's object) and `VgetLife`. Thread-safe; the member functions that
    need the whole service type are instantiated where it is known.
*/
template <class Service>
class VServiceSlot
{
public:
    VServiceSlot() = default;

    /** Chooses `service` (alive now; null: the application's). */
    void Vset (Service* service)
    {
        std::shared_ptr<VServiceLife::State> life;
        if (service != nullptr)
            life = service->VgetLife().VgetState();
        const std::lock_guard<std::mutex> guard (lock);
        chosen = service;
        chosenLife = std::move (life);
    }

    /** The application's again when `leaving` is the chosen one. */
    void Vforget (const Service* leaving)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (chosen == leaving && leaving != nullptr)
        {
            chosen = nullptr;
            chosenLife.reset();
        }
    }

    /** The chosen service while it has not ended; null for none (tests, comparisons). */
    const Service* Vchosen() const
    {
        auto [service, life] = vread();
        return service != nullptr && VServiceLife::Hold (life) ? service : nullptr;
    }

    /** The chosen service, held; the application's when none is chosen or the chosen
        one has ended. The application's object lives until the program ends and is
        held too while it has not ended. Inside a pin of this slot on the calling
        thread: the pinned service. */
    VHeldService<Service> Vhold() const
    {
        if (const auto* pin = vinnermostPin(); pin != nullptr && pin->service != nullptr)
            return { *pin->service, VServiceLife::Hold() };
        auto [service, life] = vread();
        if (service != nullptr)
            if (VServiceLife::Hold held (life); held)
                return { *service, std::move (held) };
        auto& application = Service::VgetInstance();
        return { application, VServiceLife::Hold (application.VgetLife().VgetState()) };
    }

    /** While a pin lives, `Vhold` of its slot on the pin's thread gives the service
        the slot had chosen as the pin was made, held by the pin (none chosen: the
        application's, as without a pin). A command run inside another's on the
        same slot keeps the outer one's. Made and dropped on one thread, innermost
        first (a local of the command's run). */
    class Pin
    {
    public:
        explicit Pin (const VServiceSlot& pinned) : slot (&pinned), below (top)
        {
            if (const auto* outer = pinned.vinnermostPin(); outer != nullptr && outer->service != nullptr)
                service = outer->service;
            else if (auto [chosen, life] = pinned.vread(); chosen != nullptr)
                if (VServiceLife::Hold held (life); held)
                {
                    service = chosen;
                    hold = std::move (held);
                }
            top = this;
        }
        ~Pin()      { top = below; }

        Pin (const Pin&) = delete;
        Pin& operator= (const Pin&) = delete;

    private:
        friend class VServiceSlot;
        const VServiceSlot* const slot;
        const Pin* const below;
        Service* service = nullptr;
        VServiceLife::Hold hold;
        static inline thread_local const Pin* top = nullptr;
    };

    VServiceSlot (const VServiceSlot&) = delete;
    VServiceSlot& operator= (const VServiceSlot&) = delete;

private:
    const Pin* vinnermostPin() const noexcept
    {
        for (const auto* pin = Pin::top; pin != nullptr; pin = pin->below)
            if (pin->slot == this)
                return pin;
        return nullptr;
    }

    std::pair<Service*, std::shared_ptr<VServiceLife::State>> vread() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return { chosen, chosenLife };
    }

    mutable std::mutex lock;
    Service* chosen = nullptr;
    std::shared_ptr<VServiceLife::State> chosenLife;
};
