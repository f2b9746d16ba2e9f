// Where confirmed devices belong, in a small world: three IDs, four addresses, each ID's
// unit somewhere (or rebooting), copies of IDs at other addresses (with the unit's
// serial number, another one, or none), user choices, answers that come late, and
// clock steps. The owner's part is played as the manager plays it: it asks where the
// verdict says, takes an answer the anchors do not refuse (the device goes there and
// its connection is held there), drops what `dropAt` names, ignores what names
// another address while the device's connection answers, and hears the held
// connections' keep-alives. Each input byte pair is one step. After every step:
// - a device held where its connection answers is never moved, nor its connection
//   dropped, by a copy elsewhere whose serial number the held address's answers
//   share, or carry none (unless the held address's carry another than the one
//   remembered, or the user chose the copy's address);
// - without a user choice, the anchor does not move twice within the offline time
//   (unless the second move is to where the unit is, or between two addresses that
//   answered with different serial numbers);
// - each ID's anchor is asked about another address at most once an interval;
// - the anchors keep a record per anchored ID at most.
#include "fuzz/VFuzzTarget.h"

#include "devices/frame/VAddressAnchors.h"

#include <array>
#include <deque>
#include <string>

namespace
{
constexpr int ids = 3, addresses = 4;
constexpr int64_t offlineMs = 14000, longAbsenceMs = 60000, askIntervalMs = 10000;

using What = VAddressAnchors::Heard::What;

uint32_t addressOf (int n) noexcept
{
    return 0x0A000001u + (uint32_t) n;
}

struct Unit
{
    int at = 0;                     ///< the address index it answers at, -1: rebooting
    bool refusesNew = false;        ///< its port refuses new connections
    bool carriesSerial = true;      ///< its answers carry its serial number
    bool repaired = false;          ///< it carries another serial number than it was confirmed with
};

/** A copy of an ID at an address: the serial number its answers carry. */
enum class Copy { none, sameSerial, otherSerial, noSerial };

struct Device
{
    uint32_t at = 0;                ///< the proxy's address (0: none yet)
    uint32_t heldAt = 0;            ///< where its connection is held (0: none)
    uint32_t userChose = 0;
    int64_t anchorMovedAt = -1;     ///< when the anchor last changed (-1: never, or by the user)
    std::array<std::string, addresses> serials {};  ///< the serial number each address last answered with
    /** The serial number the ID remembers: its first answer's, the user's address's,
        or the new anchor's after the long absence. */
    std::string remembered;
    int64_t longAbsenceAt = -1;     ///< the anchor moved for the long absence (-1: never)
    std::string longAbsenceSerial;  ///< the serial number the new anchor answered with next
    bool serialFromAnchor = false;
    int64_t lastAskedAt = -1;
    uint32_t anchor = 0;
};

struct LateAnswer
{
    int id = 0;
    uint32_t from = 0;
};

struct World
{
    VAddressAnchors anchors;
    int64_t now = 1000000;
    std::array<Unit, ids> units {};
    std::array<std::array<Copy, addresses>, ids> copies {};
    std::array<Device, ids> devices {};
    std::deque<LateAnswer> late;

    static std::string serialOf (int id) { return "UNIT" + std::to_string (id); }

    /** Who answers for the ID at the address: the unit, a copy, or nobody. */
    bool unitThere (int id, uint32_t address) const
    {
        return units[(size_t) id].at >= 0 && addressOf (units[(size_t) id].at) == address;
    }
    Copy copyThere (int id, uint32_t address) const
    {
        return copies[(size_t) id][(size_t) (address - addressOf (0))];
    }
    bool answersThere (int id, uint32_t address) const
    {
        return address != 0 && (unitThere (id, address) || copyThere (id, address) != Copy::none);
    }
    std::string serialThere (int id, uint32_t address) const
    {
        if (unitThere (id, address))
            return units[(size_t) id].carriesSerial ? serialOf (id) + (units[(size_t) id].repaired ? "B" : "") : std::string();
        switch (copyThere (id, address))
        {
            case Copy::sameSerial:  return serialOf (id);
            case Copy::otherSerial: return "COPY" + std::to_string (id);
            case Copy::noSerial:
            case Copy::none:        break;
        }
        return {};
    }
    /** The held connection answers its keep-alives: someone answers for the ID there. */
    uint32_t answeringAt (int id) const
    {
        const auto& device = devices[(size_t) id];
        return device.heldAt != 0 && answersThere (id, device.heldAt) ? device.heldAt : 0;
    }

    VAddressAnchors::Heard heardOf (int id, What what, uint32_t named, uint32_t sender = 0) const
    {
        VAddressAnchors::Heard heard;
        heard.what = what;
        heard.id = (uint64_t) id + 1;
        heard.named = named;
        heard.sender = sender;
        heard.answeringAt = answeringAt (id);
        heard.deviceAt = devices[(size_t) id].at;
        heard.now = now;
        if (what == What::answered)
            heard.serial = serialThere (id, named);
        return heard;
    }

    //==============================================================================
    // The invariants (`anchor` 0 is none)

    /** What a step may not do: move a device held where its connection answers, or
        drop that connection, for something a copy at `named` sent. */
    struct HeldBefore
    {
        bool held = false;
        uint32_t at = 0;
        std::string serial;
    };
    HeldBefore heldBefore (int id) const
    {
        const auto& device = devices[(size_t) id];
        HeldBefore before;
        before.held = device.at != 0 && device.heldAt == device.at && answeringAt (id) == device.at;
        before.at = device.at;
        before.serial = device.at != 0 ? device.serials[(size_t) (device.at - addressOf (0))] : std::string();
        return before;
    }
    void checkHeld (int id, const HeldBefore& before, uint32_t named, const std::string& serial, What what) const
    {
        if (! before.held || named == 0 || named == before.at || unitThere (id, named) || copyThere (id, named) == Copy::none)
            return;
        const auto& device = devices[(size_t) id];
        // The user's address may take the device, and so may anything while the held
        // address's answers carry another serial number than the one remembered (its
        // witness says it is not the unit), or an address whose serial number differs
        // from the held address's.
        const auto& heldSerial = device.serials[(size_t) (before.at - addressOf (0))];
        if (named == device.userChose || (! heldSerial.empty() && heldSerial != device.remembered))
            return;
        const auto& namedSerial = device.serials[(size_t) (named - addressOf (0))];
        if (what == What::answered && ! serial.empty() && ! heldSerial.empty() && serial != heldSerial)
            return;
        if (! namedSerial.empty() && ! heldSerial.empty() && namedSerial != heldSerial)
            return;
        VFUZZ_CHECK (device.at == before.at);
        VFUZZ_CHECK (device.heldAt == before.at);
    }
    /** What a verdict changes of the harness's record: the serial number remembered
        after the long absence. */
    void noteVerdict (int id, const VAddressAnchors::Verdict& verdict)
    {
        auto& device = devices[(size_t) id];
        const auto anchor = anchors.VgetAnchor ((uint64_t) id + 1);
        if (! verdict.anchorMoved || anchor == 0)
            return;
        // The new anchor's next serial number is remembered.
        device.remembered.clear();
        device.longAbsenceAt = now;
        device.longAbsenceSerial.clear();
        device.serialFromAnchor = true;
    }
    void checkAnchor (int id)
    {
        auto& device = devices[(size_t) id];
        const auto anchor = anchors.VgetAnchor ((uint64_t) id + 1);
        if (anchor != device.anchor)
        {
            // A move to where the unit really is never flips the anchor away from it,
            // nor does one between addresses whose serial numbers differ.
            const auto serialAt = [&device] (uint32_t address)
            { return address != 0 ? device.serials[(size_t) (address - addressOf (0))] : std::string(); };
            const auto was = serialAt (device.anchor), is = serialAt (anchor);
            const bool witnessed = ! is.empty() && ! was.empty() && was != is;
            // Nor does one to where the device is held and answers (the held address
            // keeps it against a copy).
            const bool toHeld = anchor == device.at && answeringAt (id) == anchor;
            if (device.anchor != 0 && device.anchorMovedAt >= 0 && ! unitThere (id, anchor) && ! witnessed && ! toHeld)
                VFUZZ_CHECK (now - device.anchorMovedAt > offlineMs);
            // After the long absence, only an address carrying the serial number the new
            // anchor answered with next (the one remembered from then on) takes the
            // anchor within the offline time.
            if (device.longAbsenceAt >= 0 && now - device.longAbsenceAt <= offlineMs && now != device.longAbsenceAt
                && ! unitThere (id, anchor) && ! toHeld && ! device.longAbsenceSerial.empty())
                VFUZZ_CHECK (is == device.longAbsenceSerial);
            if (device.anchor != 0)
                device.anchorMovedAt = now;
            device.anchor = anchor;
        }
        VFUZZ_CHECK (anchors.VgetCount() <= ids);
    }
    void checkAsked (int id, const VAddressAnchors::Verdict& verdict)
    {
        if (verdict.askAt == 0)
            return;
        auto& device = devices[(size_t) id];
        if (device.lastAskedAt >= 0)
            VFUZZ_CHECK (now - device.lastAskedAt >= askIntervalMs);
        device.lastAskedAt = now;
    }

    //==============================================================================
    // The owner's part

    /** The device's connections at `address` go. */
    void drop (int id, uint32_t address)
    {
        auto& device = devices[(size_t) id];
        if (address != 0 && device.heldAt == address)
            device.heldAt = 0;
    }

    /** An answer over TCP from `from`, now. */
    void answer (int id, uint32_t from, int depth)
    {
        if (! answersThere (id, from))
        {
            noAnswer (id, from, depth);
            return;
        }
        const auto before = heldBefore (id);
        auto heard = heardOf (id, What::answered, from);
        auto& device = devices[(size_t) id];
        // A confirmed device without an anchor is anchored where it answers.
        if (anchors.VgetAnchor (heard.id) == 0)
        {
            anchors.VsetFirst (heard.id, from, true, now);
            anchors.VsetSerial (heard.id, heard.serial);
            device.remembered = heard.serial;
        }
        if ((from == device.userChose || device.serialFromAnchor) && from == anchors.VgetAnchor (heard.id)
            && ! heard.serial.empty())
        {
            device.remembered = heard.serial;
            if (device.serialFromAnchor)
                device.longAbsenceSerial = heard.serial;
            device.serialFromAnchor = false;
        }
        if (! heard.serial.empty())
            device.serials[(size_t) (from - addressOf (0))] = heard.serial;
        const auto verdict = anchors.Vheard (heard);
        noteVerdict (id, verdict);
        checkAnchor (id);
        drop (id, verdict.dropAt);
        // The manager keeps the held address against what names another one.
        const bool keeps = ! verdict.contest && heard.answeringAt != 0 && from != heard.answeringAt
                           && from != anchors.VgetAnchor (heard.id);
        if (! verdict.refused && ! keeps)
        {
            if (device.at != from)
                device.heldAt = 0;
            // Followed elsewhere, the device leaves the user's choice behind.
            if (device.at != 0 && device.at != from && from != device.userChose)
                device.userChose = 0;
            device.at = from;
            if (device.heldAt == 0)
                device.heldAt = from;
        }
        checkAsked (id, verdict);
        checkHeld (id, before, from, heard.serial, What::answered);
        carryOut (id, verdict, depth);
    }

    void noAnswer (int id, uint32_t at, int depth)
    {
        const bool another = false;
        bool changed = false;
        anchors.VnoAnswer ((uint64_t) id + 1, at, another, now, &changed);
        (void) depth;
        checkAnchor (id);
    }

    /** A request to `at` made now: answered now, later, or not. */
    void ask (int id, uint32_t at, int depth, bool lateAnswer)
    {
        if (at == 0 || depth > 3)
            return;
        const auto before = heldBefore (id);
        const auto verdict = anchors.Vheard (heardOf (id, What::asked, at));
        noteVerdict (id, verdict);
        checkAnchor (id);
        drop (id, verdict.dropAt);
        checkAsked (id, verdict);
        checkHeld (id, before, at, {}, What::asked);
        if (verdict.refused)
            return;
        if (lateAnswer && late.size() < 8)
            late.push_back ({ id, at });
        else if (unitThere (id, at) && units[(size_t) id].refusesNew)
            noAnswer (id, at, depth + 1);
        else
            answer (id, at, depth + 1);
    }

    void carryOut (int id, const VAddressAnchors::Verdict& verdict, int depth)
    {
        if (depth > 3)
            return;
        if (verdict.askAt != 0)
        {
            // On a new connection, and over the held one at once: its keep-alive is
            // answered at once where someone answers for the ID.
            if (verdict.askHeld && answeringAt (id) == verdict.askAt)
                keptAlive (id);
            if (unitThere (id, verdict.askAt) && units[(size_t) id].refusesNew)
                noAnswer (id, verdict.askAt, depth + 1);
            else
                answer (id, verdict.askAt, depth + 1);
        }
    }

    void keptAlive (int id)
    {
        const auto at = answeringAt (id);
        if (at == 0)
            return;
        const auto verdict = anchors.Vheard (heardOf (id, What::keptAlive, 0));
        noteVerdict (id, verdict);
        checkAnchor (id);
        drop (id, verdict.dropAt);
    }

    /** A heartbeat naming `at`, from `at`. */
    void heartbeat (int id, uint32_t at, bool lateAnswer)
    {
        if (! answersThere (id, at))
            return;
        const auto before = heldBefore (id);
        const auto heard = heardOf (id, What::announced, at, at);
        const auto verdict = anchors.Vheard (heard);
        noteVerdict (id, verdict);
        checkAnchor (id);
        drop (id, verdict.dropAt);
        checkAsked (id, verdict);
        checkHeld (id, before, at, {}, What::announced);
        const bool keeps = ! verdict.contest && heard.answeringAt != 0 && at != heard.answeringAt
                           && at != anchors.VgetAnchor (heard.id);
        carryOut (id, verdict, 0);
        if (verdict.askNow || (! verdict.refused && ! keeps && verdict.askAt == 0 && at != devices[(size_t) id].at))
            ask (id, at, 1, lateAnswer);
    }

    void step (uint8_t a, uint8_t b)
    {
        const int id = (a >> 3) % ids;
        const int where = (a >> 5) % addresses;
        const auto address = addressOf (where);
        switch (a & 7)
        {
            case 0:     // the unit moves (or comes back after a reboot, or repaired)
                units[(size_t) id].at = where;
                units[(size_t) id].refusesNew = (b & 1) != 0;
                units[(size_t) id].carriesSerial = (b & 2) == 0;
                units[(size_t) id].repaired = (b & 4) != 0;
                break;
            case 1:     // the unit reboots: silent until it is back
                units[(size_t) id].at = -1;
                break;
            case 2:     // a copy at the address (or none)
                copies[(size_t) id][(size_t) where] = (Copy) (b % 4);
                break;
            case 3:
            case 4:     // a heartbeat, whose request's answer may come late
                heartbeat (id, address, (b & 1) != 0);
                break;
            case 5:     // an answer that comes late, from where it was asked
                if (! late.empty())
                {
                    const auto answerOf = late.front();
                    late.pop_front();
                    answer (answerOf.id, answerOf.from, 1);
                }
                break;
            case 6:     // the clock steps; the held connections' keep-alives are heard
            {
                static constexpr int64_t steps[] = { 100, 1000, 2000, 5000, 10000, offlineMs + 1, 30000, longAbsenceMs };
                now += steps[b % 8];
                for (int n = 0; n < ids; ++n)
                {
                    keptAlive (n);
                    checkAnchor (n);
                }
                break;
            }
            case 7:     // the user gives the device an address, or ends its conflict so
            {
                auto& device = devices[(size_t) id];
                const auto chosen = (b & 1) != 0 ? address : anchors.VgetConflict ((uint64_t) id + 1);
                if (chosen != 0 && anchors.VgetAnchor ((uint64_t) id + 1) != 0)
                {
                    // The user's move of the anchor counts for neither of two moves, and
                    // its new anchor may be asked at once.
                    anchors.VsetByUser ((uint64_t) id + 1, chosen);
                    device.userChose = chosen;
                    device.anchor = anchors.VgetAnchor ((uint64_t) id + 1);
                    device.anchorMovedAt = -1;
                    device.lastAskedAt = -1;
                    device.serialFromAnchor = false;
                }
                break;
            }
        }
    }
};
} // namespace

VFUZZ_TARGET (address_anchors) (const uint8_t* data, size_t size)
{
    World world;
    VAddressAnchors::Rules rules;
    rules.offlineMs = offlineMs;
    rules.longAbsenceMs = longAbsenceMs;
    rules.askIntervalMs = askIntervalMs;
    world.anchors.VsetRules (rules);
    // Each unit starts at an address of its own, where it is confirmed.
    for (int id = 0; id < ids; ++id)
    {
        world.units[(size_t) id].at = id;
        world.answer (id, addressOf (id), 0);
    }
    for (size_t at = 0; at + 1 < size && at < 2 * 512; at += 2)
        world.step (data[at], data[at + 1]);
    return 0;
}
