#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

/** One network interface the local Dante services may use. */
struct VDanteServiceInterface
{
    juce::String name;
    uint8_t mac[6] {};
    uint32_t index = 0;
    uint32_t address = 0;      ///< IPv4, network order
    uint32_t netmask = 0;      ///< network order
    uint32_t gateway = 0;      ///< network order, 0 when none

    bool VsameAs (const VDanteServiceInterface& other) const;
};

/**
    The interfaces the local Dante services offer and the one they use, shared by the
    ConMon manager (which offers and chooses) and the ConMon server (which reports the
    active one as its network and browses on it).

    Offered are the interfaces that are up, are not loopback and have an IPv4 address:
    those with the default route first, then physical ones, then virtual ones, each by
    interface index. The active interface is the chosen one while it is offered, else
    the first offered one. A choice is kept by name in "DanteInterface.xml"
    of the data folder (written through a temporary file), so it holds across starts;
    a missing or unreadable file means no choice.

    Any thread; the change callback runs on the thread that made the change, after the
    lock is released.
*/
class VDanteInterfaceChoice
{
public:
    /** `store` empty: the choice is not kept. */
    explicit VDanteInterfaceChoice (juce::File store = {});

    /** Replaces the offered list; true when it differs from the last one. */
    bool VsetOffered (std::vector<VDanteServiceInterface> interfaces);
    std::vector<VDanteServiceInterface> VgetOffered() const;

    /** Chooses the offered interface with that MAC (its name when the MAC is all zero)
        and keeps the choice; false when none is offered. */
    bool Vchoose (const uint8_t* mac, const juce::String& name);
    juce::String VgetChosenName() const;
    /** True while the active interface is one the user chose (not the first offered). */
    bool VisActiveChosen() const;

    /** The active interface (none when nothing is offered). */
    std::vector<VDanteServiceInterface> VgetActive() const;

    /** Called after the offered list or the choice changed (not under the state's lock);
        answers the listener's number for `VremoveChangeListener`. */
    int VaddChangeListener (std::function<void()> listener);
    /** Once it returns, the listener is not running and is never called again. */
    void VremoveChangeListener (int number);

    /** The offered interfaces among the machine's adapters. */
    static std::vector<VDanteServiceInterface> VreadSystemInterfaces();

private:
    juce::File store;
    mutable std::mutex lock;
    std::mutex callLock;           ///< held while listeners run, and to remove one
    std::vector<VDanteServiceInterface> offered;
    juce::String chosen;
    std::vector<std::pair<int, std::function<void()>>> listeners;
    int nextListener = 1;

    void vnotify();
    void vload();
    bool vsave (const juce::String& name) const;
};
