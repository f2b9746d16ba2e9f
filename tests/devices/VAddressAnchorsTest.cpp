// Where a confirmed device belongs, without proxies or a network: each case is a run of
// things heard of one anchored ID, each with the verdict it must give and the anchor and
// conflict it must leave. Times are handed in.
#include "devices/frame/VAddressAnchors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr uint64_t unit = 0x00A1B2C3D4E5ull;
// Addresses are numbers with the first octet in the highest byte, so 0x42 at the end is .66. Zero
// stands for no address throughout: nothing to ask, nothing to drop, no conflict.
constexpr uint32_t home = 0x0A000002;      // 10.0.0.2, the anchor
constexpr uint32_t stranger = 0x0A000042;  // 10.0.0.66
constexpr uint32_t third = 0x0A000043;     // 10.0.0.67
// An anchor counts as silent only when more than this has passed since it was last heard. Last
// heard at 0, it still counts at 14000, and from 14001 another address can take the device; many
// steps sit on offline + 1 for that reason.
constexpr int64_t offline = 14000;
// One hour, counted from the anchor's last sign of life and not from the time the device moved. A
// heartbeat from the anchor in between starts it anew.
constexpr int64_t longAbsence = 3600000;

using What = VAddressAnchors::Heard::What;

/** One thing heard (or done), and what it must give. */
struct Step
{
    // Only hear produces a verdict. The others report an event or a choice: noAnswer and
    // otherAnswers both end in VnoAnswer and differ in its flag, user ends in VsetByUser and
    // expire in Vexpire.
    enum class Do { hear, noAnswer, otherAnswers, user, expire } action = Do::hear;
    int64_t at = 0;                 ///< ms after the case's start
    // What kind of thing was heard decides its weight: an announced or asked address is only a
    // claim, answered is the device replying at the named address, and keptAlive is a reply on the
    // connection already held, which names no address.
    What what = What::announced;
    // named is the address the message is about, sender where it came from, answeringAt where a
    // held connection has its keep-alives answered, and deviceAt where the device is held now. The
    // table has to supply the last two, since this test has no connections.
    uint32_t named = 0, sender = 0, answeringAt = 0, deviceAt = 0;
    std::string serial;             ///< an answer's serial number
    // Expected
    bool refused = false, conflict = false, askNow = false;
    uint32_t askAt = 0, dropAt = 0;
    // The defaults describe a step that changes nothing: the anchor stays home and there is no
    // conflict. A step that expects anything else must say so, and one that follows a change must
    // repeat it, as every step is checked in full.
    uint32_t anchorAfter = home, conflictAfter = 0;
    bool anchorMoved = false;
    std::optional<bool> askHeld;    ///< whether it asks over the held connection too (unset: not looked at)
};

// deviceAt comes before sender, because nearly every step needs it and few need the other two.
// Read hear (3000, What::announced, stranger, stranger, 0, stranger) as: the stranger address is
// named, the device is held there, no sender is given, and its connection there is answering.
Step hear (int64_t at, What what, uint32_t named, uint32_t deviceAt, uint32_t sender = 0, uint32_t answeringAt = 0,
           std::string serial = {})
{
    Step step;
    step.serial = std::move (serial);
    step.at = at;
    step.what = what;
    step.named = named;
    step.deviceAt = deviceAt;
    step.sender = sender;
    step.answeringAt = answeringAt;
    return step;
}

// For a step in which the other address is turned away because of a standing or new conflict. The
// verdict carries both flags, and the other address is what VgetConflict must return afterwards.
Step refusedInConflict (Step step, uint32_t other)
{
    step.refused = step.conflict = true;
    step.conflictAfter = other;
    return step;
}

// Changes only the state expected after the step, never the verdict. It has to be the outer call
// around helpers that set the conflict too, since the last writer wins: afterwards
// (refusedInConflict (step, home), home, stranger) expects the conflict at home and the anchor at
// stranger.
Step afterwards (Step step, uint32_t conflict, uint32_t anchor = home)
{
    step.conflictAfter = conflict;
    step.anchorAfter = anchor;
    return step;
}

// The address shares the field named, whatever the action: the address that did not answer, or the
// one the user chose. expire takes none and leaves it 0.
Step act (Step::Do action, int64_t at, uint32_t address = 0)
{
    Step step;
    step.action = action;
    step.at = at;
    step.named = address;
    return step;
}

// The named address has to wait. With home as askAt the anchor is to be asked now; with 0 the step
// is refused all the same but no new request goes out, because one is already under way or was
// made less than an ask interval ago.
Step asking (Step step, uint32_t askAt)
{
    step.refused = true;
    step.askAt = askAt;
    return step;
}

/** Asks the anchor on a new connection and over its held one at once. */
Step askingHeld (Step step, uint32_t askAt)
{
    step = asking (step, askAt);
    // Set only here, so asking alone leaves the held connection unchecked. That way a step can
    // expect an ask without deciding which ways it takes.
    step.askHeld = true;
    return step;
}

/** The anchor's answer to the request makes the conflict: it is taken, the other address
    is the conflict's. */
Step conflicting (Step step, uint32_t other)
{
    // refused stays false, unlike in refusedInConflict: this step is the anchor's own answer,
    // which is accepted, and the conflict belongs to the address that answered before it.
    step.conflict = true;
    step.conflictAfter = other;
    return step;
}

// Names the address that loses the device's connections, normally the one it was held at before.
// It leaves the rest of the step alone and can wrap any other helper: dropping (conflicting (...))
// expects a conflict and a drop from the same answer.
Step dropping (Step step, uint32_t dropAt)
{
    step.dropAt = dropAt;
    return step;
}

struct Case
{
    std::string what;
    // Decides whether the anchor counts as heard when the case starts. A remembered one does not,
    // so another address is held back only until the anchor has been asked and failed to answer,
    // or the offline time has run out.
    bool remembered = false;    ///< anchored from the known-device file, not heard yet
    std::vector<Step> steps;
    // Serves as a witness between two addresses that both answer. In the last case the entry holds
    // REAL, the anchor answers with IMPO and the stranger with REAL: the stranger becomes the
    // anchor and home the conflict's. It stands last so that cases without a serial number can
    // leave it out.
    std::string serial;         ///< the serial number the entry was confirmed with
};
} // namespace

// Three results recur in the table. A refused step means the named address must wait, with askAt
// set if the anchor is to be asked now. A step with nothing set lets the named address be tried
// but moves nothing yet. An answered step with dropAt set is the move itself. So in the third case
// the stranger is refused at 1000, let through at 2000 after the anchor failed to answer at 1500,
// and given the device by its own answer at 2100.
TEST (VAddressAnchorsTest, ALiveAnchorWinsAnAnchorAnsweringByTimeIsAskedAndAConflictNeedsTwoAnswers)
{
    // Starts the offline clock at 0: unless heard again, the anchor counts as answering up to
    // 14000.
    const auto answerHome = hear (0, What::answered, home, home);
    // Adds a held connection at home whose keep-alives are answered. The first case uses it to
    // show that this does not replace an answer: the stranger still has the anchor asked.
    const auto live = [] (Step step) { step.answeringAt = home; return step; };
    // Another address names the device and answers while the anchor is asked; the
    // anchor's answer makes the conflict.
    const std::vector<Step> bothAnswer = { asking (hear (1000, What::announced, stranger, home), home),
                                           asking (hear (1100, What::answered, stranger, home), 0),
                                           conflicting (hear (1200, What::answered, home, home), stranger) };
    // Puts a finished conflict in front of a case's own steps: both addresses have answered, and
    // the anchor did so last, at 1200. The steps added here therefore count from 1200; 1200 +
    // offline + 1, or 15201, is the first moment at which the anchor is silent if nothing else was
    // heard of it.
    const auto with = [&answerHome, &bothAnswer] (std::vector<Step> more)
    {
        std::vector<Step> steps { answerHome };
        steps.insert (steps.end(), bothAnswer.begin(), bothAnswer.end());
        steps.insert (steps.end(), more.begin(), more.end());
        return steps;
    };
    // The unit, confirmed with its serial number, moves while it runs: its anchor asked
    // does not answer, and it answers at the other address, where it is held from then on.
    const auto afterARealMove = [] (std::vector<Step> more)
    {
        // The failed request at 1500 matters: it makes the anchor silent long before 14000, so the
        // answer at 2000 can take the device. Afterwards the device is held at stranger while the
        // anchor is still home, as a move alone does not change the anchor. Steps added to this
        // start at 4000 from that split state.
        std::vector<Step> steps { hear (0, What::answered, home, home, 0, 0, "REAL"),
                                  asking (hear (1000, What::announced, stranger, home), home),
                                  act (Step::Do::noAnswer, 1500, home),
                                  dropping (hear (2000, What::answered, stranger, home, 0, 0, "REAL"), home),
                                  hear (3000, What::announced, stranger, stranger, 0, stranger) };
        steps.insert (steps.end(), more.begin(), more.end());
        return steps;
    };
    // The anchor, its connection held there with its keep-alives answered, is asked about
    // another address on a new connection and over the held one at once; the request on
    // the new one is refused (`refused`) or gets no answer yet.
    const auto askedHeld = [] (bool refused, std::vector<Step> more)
    {
        // The ask at 1000 goes out two ways, so one failure does not settle it. The refusal at
        // 1010 leaves the anchor undecided while the held connection may still answer. Without any
        // answer the wait lasts 5000 ms from the ask: the last case built on this is still refused
        // at 5999, and at 6000 the anchor is given up and its connections dropped.
        std::vector<Step> steps { hear (0, What::answered, home, home, 0, home),
                                  askingHeld (hear (1000, What::announced, stranger, home, 0, home), home) };
        // Left out for an address that does not even refuse the connect. The outcome must be the
        // same at 6000, reached by the bound alone.
        if (refused)
            steps.push_back (act (Step::Do::noAnswer, 1010, home));
        steps.insert (steps.end(), more.begin(), more.end());
        return steps;
    };
    // Every case starts with a new entry, and its steps build on each other. Traced for the first:
    // at 1000 the stranger has the anchor asked, at 1200 the anchor answers, at 1400 the stranger
    // answers as well and the conflict stands. It is named again at 15000, which keeps the
    // conflict alive. At 43000 it has been quiet for more than the offline time, so the conflict
    // is gone, and naming it at 43001 starts over with a new ask.
    const std::vector<Case> cases = {
        { "a keep-alive at the anchor is no answer now: another address has it asked, and a conflict lasts while "
          "that address is named",
          false,
          { answerHome,
            asking (live (hear (1000, What::announced, stranger, home)), home),
            hear (1200, What::answered, home, home),
            hear (1300, What::announced, stranger, home),
            refusedInConflict (live (hear (1400, What::answered, stranger, home)), stranger),
            refusedInConflict (live (hear (1000 + offline, What::announced, stranger, home)), stranger),
            afterwards (hear (1000 + 3 * offline, What::announced, home, home, home), 0),
            asking (hear (1000 + 3 * offline + 1, What::announced, stranger, home), home) } },
        { "the anchor answering only by time: it is asked once an interval while the other address waits; once both "
          "have answered it is a conflict",
          false,
          { answerHome,
            asking (hear (1000, What::announced, stranger, home), home),
            asking (hear (2000, What::announced, stranger, home), 0),
            asking (hear (2100, What::asked, stranger, home), 0),
            asking (hear (1000 + 10000, What::announced, stranger, home), home),
            hear (11500, What::answered, home, home),
            hear (12000, What::announced, stranger, home),
            hear (12100, What::asked, stranger, home),
            refusedInConflict (hear (12200, What::answered, stranger, home), stranger),
            refusedInConflict (hear (13000, What::announced, stranger, home), stranger) } },
        { "the anchor asked does not answer: the other address takes the device, and the anchor loses its connections",
          false,
          { answerHome,
            asking (hear (1000, What::announced, stranger, home), home),
            act (Step::Do::noAnswer, 1500, home),
            hear (2000, What::announced, stranger, home),
            dropping (hear (2100, What::answered, stranger, home), home),
            hear (3000, What::announced, stranger, stranger, 0, stranger),
            hear (3000 + offline, What::announced, stranger, stranger, 0, stranger) } },
        { "only an answer to the request counts for the anchor: a heartbeat from it while it is asked does not",
          false,
          { answerHome,
            asking (hear (1000, What::announced, stranger, home), home),
            hear (offline + 1, What::announced, home, home, home),
            hear (offline + 2, What::announced, stranger, home) } },
        { "a conflict whose anchor has been silent for the offline time gives way",
          false,
          with ({ refusedInConflict (hear (1200 + offline / 2, What::announced, stranger, home), stranger),
                  afterwards (hear (1200 + offline + 1, What::announced, stranger, home), 0),
                  dropping (hear (1200 + offline + 2, What::answered, stranger, home), home) }) },
        { "the device away at another address: its anchor named is asked at once, its answer brings it back and the "
          "address it leaves keeps nothing of it",
          false,
          { answerHome,
            dropping (hear (offline + 1, What::answered, stranger, home), home),
            [] { auto s = hear (offline + 100, What::announced, home, stranger); s.askNow = true; return s; }(),
            dropping (hear (offline + 200, What::answered, home, stranger), stranger),
            asking (hear (offline + 300, What::announced, stranger, home), home) } },
        { "the device at another address when its anchor answers the request: it leaves it, and that address is "
          "the conflict's",
          false,
          { answerHome,
            dropping (hear (offline + 1, What::answered, stranger, home), home),
            [] { auto s = hear (offline + 50, What::announced, home, stranger, home); s.askNow = true; return s; }(),
            asking (hear (offline + 60, What::announced, stranger, stranger), home),
            dropping (conflicting (hear (offline + 70, What::answered, home, stranger), stranger), stranger) } },
        { "another ID answering at the anchor makes it silent at once",
          false,
          { answerHome, act (Step::Do::otherAnswers, 10, home), hear (20, What::announced, stranger, home) } },
        { "remembered: another address waits until the anchor was asked once",
          true,
          { asking (hear (0, What::announced, stranger, home), home),
            act (Step::Do::noAnswer, 500, home),
            hear (1000, What::announced, stranger, home) } },
        { "remembered: an ask that never ends holds another address back for the offline time at most",
          true,
          { asking (hear (0, What::announced, stranger, home), home),
            asking (hear (offline, What::announced, stranger, home), home),
            hear (offline + 1, What::announced, stranger, home) } },
        { "the long absence: answering at a new address with the anchor silent for an hour moves the anchor, "
          "and the old address named later has the new one asked",
          false,
          { answerHome,
            dropping (hear (offline + 1, What::answered, stranger, home), home),
            hear (offline + 1000, What::announced, stranger, stranger, 0, stranger),
            [] {
                // At 3614001 the anchor has been silent since 0, more than an hour, while the
                // device is held and answering at stranger. A mere announcement is enough here,
                // because the device took that address with its answer at 14001. From now on the
                // roles are swapped: one millisecond later home is the other address, and naming
                // it has stranger asked.
                auto s = afterwards (hear (offline + 1 + longAbsence, What::announced, stranger, stranger, 0, stranger), 0, stranger);
                // Set by hand because no helper covers it. In this table only the long absence
                // raises it; a user's choice or a serial number deciding a conflict changes the
                // anchor too, but with this flag expected false.
                s.anchorMoved = true;
                return s;
            }(),
            afterwards (asking (hear (offline + 2 + longAbsence, What::announced, home, stranger), stranger), 0, stranger) } },
        { "the long absence counts from the anchor's last answer",
          false,
          { answerHome,
            dropping (hear (offline + 1, What::answered, stranger, home), home),
            [] { auto s = hear (longAbsence / 2, What::announced, home, stranger, home); s.askNow = true; return s; }(),
            dropping (hear (longAbsence / 2 + offline + 1, What::answered, stranger, home), home),
            hear (offline + 2 + longAbsence, What::answered, stranger, stranger) } },
        { "the user's choice of the conflict's other address: anchored there at once, the conflict ended, and the "
          "old anchor's unit no conflict until the new one answers",
          false,
          with ({ afterwards (act (Step::Do::user, 2000, stranger), 0, stranger),
            afterwards (hear (2100, What::announced, home, home, home), 0, stranger),
            [] { auto s = afterwards (hear (2200, What::announced, stranger, home), 0, stranger); s.askNow = true; return s; }(),
            afterwards (dropping (hear (2300, What::answered, stranger, home), home), 0, stranger),
            afterwards (asking (hear (2400, What::announced, home, stranger), stranger), 0, stranger) }) },
        { "a conflict ends by itself once its other address is quiet for the offline time",
          false,
          with ({ afterwards (act (Step::Do::expire, 1200 + offline + 1), 0) }) },
        { "the serial number: a real move, then an impostor at the old address with another serial number: the "
          "device stays where the unit answers, that address its anchor, the old one the conflict's",
          false,
          afterARealMove ({ [] { auto s = hear (4000, What::announced, home, stranger, home); s.askNow = true; return s; }(),
                            afterwards (refusedInConflict (hear (4100, What::answered, home, stranger, 0, 0, "IMPO"), home), home, stranger),
                            afterwards (refusedInConflict (hear (5000, What::announced, home, stranger, home), home), home, stranger) }),
          "REAL" },
        { "the serial number copied, the unit not held where it answers: the impostor at the old address takes the "
          "device back, and the unit is the conflict",
          false,
          afterARealMove ({ [] { auto s = hear (4000, What::announced, home, stranger, home); s.askNow = true; return s; }(),
                            dropping (hear (4100, What::answered, home, stranger, 0, 0, "REAL"), stranger),
                            // The anchor was asked about another address 10 s ago at most once.
                            asking (hear (5000, What::announced, stranger, home), 0),
                            asking (hear (11000, What::announced, stranger, home), home),
                            conflicting (hear (11100, What::answered, home, home, 0, 0, "REAL"), stranger) }),
          "REAL" },
        { "a move, then a copy of the serial number at the old address: the device stays where it is held and "
          "answers, which becomes its anchor, and the old address is the conflict's",
          false,
          afterARealMove ({ [] { auto s = hear (4000, What::announced, home, stranger, home, stranger); s.askNow = true; return s; }(),
                            afterwards (refusedInConflict (hear (4100, What::answered, home, stranger, 0, stranger, "REAL"), home), home, stranger),
                            afterwards (refusedInConflict (hear (5000, What::announced, home, stranger, home, stranger), home), home, stranger),
                            afterwards (refusedInConflict (hear (5100, What::answered, home, stranger, 0, stranger, "REAL"), home), home, stranger) }),
          "REAL" },
        { "a move after the anchor was silent for the offline time, so never asked, then a copy of the serial number "
          "at the old address: the device stays where it is held and answers, which becomes its anchor, and the old "
          "address is the conflict's",
          false,
          { hear (0, What::answered, home, home, 0, 0, "REAL"),
            dropping (hear (offline + 1, What::answered, stranger, home, 0, 0, "REAL"), home),
            hear (offline + 1000, What::announced, stranger, stranger, 0, stranger),
            [] { auto s = hear (offline + 2000, What::announced, home, stranger, home, stranger); s.askNow = true; return s; }(),
            afterwards (refusedInConflict (hear (offline + 2100, What::answered, home, stranger, 0, stranger, "REAL"), home), home, stranger),
            afterwards (refusedInConflict (hear (offline + 3000, What::announced, home, stranger, home, stranger), home), home, stranger) },
          "REAL" },
        { "an answer whose serial number was not read witnesses nothing: the anchor held live answers without one and "
          "a copy elsewhere with the unit's: the anchor keeps the device, the copy is the conflict's",
          false,
          { hear (0, What::answered, home, home, 0, home, "REAL"),
            asking (hear (1000, What::announced, stranger, home, 0, home), home),
            asking (hear (1200, What::answered, stranger, home, 0, home, "REAL"), 0),
            conflicting (hear (1500, What::answered, home, home, 0, home), stranger),
            refusedInConflict (hear (1600, What::answered, stranger, home, 0, home, "REAL"), stranger) },
          "REAL" },
        { "the user's move to a unit with another serial number: its answer takes the device and its serial number is "
          "the witness from then on, so a copy of the old one elsewhere is a conflict",
          false,
          { hear (0, What::answered, home, home, 0, 0, "REAL"),
            afterwards (act (Step::Do::user, 1000, stranger), 0, stranger),
            [] { auto s = afterwards (hear (1100, What::announced, stranger, home), 0, stranger); s.askNow = true; return s; }(),
            afterwards (dropping (hear (1200, What::answered, stranger, home, 0, 0, "NEW1"), home), 0, stranger),
            afterwards (asking (hear (1300, What::announced, third, stranger), stranger), 0, stranger),
            afterwards (hear (1400, What::answered, stranger, stranger, 0, 0, "NEW1"), 0, stranger),
            afterwards (hear (1500, What::announced, third, stranger), 0, stranger),
            afterwards (refusedInConflict (hear (1600, What::answered, third, stranger, 0, 0, "REAL"), third), third, stranger) },
          "REAL" },
        { "an anchor held live whose port refuses the request on a new connection: its held connection, asked at "
          "once, answers within the bound, so the anchor answers: the device stays, nothing is dropped, and the "
          "other address, once it answers, is the conflict's",
          false,
          askedHeld (true, { hear (1020, What::keptAlive, 0, home, 0, home),
                             hear (2000, What::announced, stranger, home, 0, home),
                             refusedInConflict (hear (2100, What::answered, stranger, home, 0, home), stranger),
                             refusedInConflict (hear (7000, What::announced, stranger, home, 0, home), stranger) }) },
        { "the same anchor whose held connection no longer answers: neither answers within one exchange bound of "
          "the ask, so the anchor is silent and loses the device's connections, and the other address's answer "
          "moves the device, with no conflict",
          false,
          askedHeld (true, { asking (hear (3000, What::announced, stranger, home, 0, home), 0),
                             dropping (hear (6000, What::announced, stranger, home, 0, home), home),
                             hear (6001, What::keptAlive, 0, home, 0, home),
                             dropping (hear (6002, What::answered, stranger, home), home),
                             hear (7000, What::announced, stranger, stranger, 0, stranger) }) },
        { "an anchor whose port refuses the request while the connection held there fails as it is asked: it is "
          "silent at once, loses the device's connections, and the other address's answer moves the device",
          false,
          askedHeld (true, { dropping (hear (2000, What::announced, stranger, home), home),
                             dropping (hear (2000, What::answered, stranger, home), home) }) },
        { "a real move whose old address does not complete a connect: its held connection, asked with it, does not "
          "answer either, and the unit is followed one exchange bound after the ask, with no conflict",
          false,
          askedHeld (false, { asking (hear (2000, What::announced, stranger, home, 0, home), 0),
                              asking (hear (5999, What::announced, stranger, home, 0, home), 0),
                              dropping (hear (6000, What::announced, stranger, home, 0, home), home),
                              dropping (hear (6000, What::answered, stranger, home), home),
                              hear (7000, What::announced, stranger, stranger, 0, stranger) }) },
        { "a conflict lasts while its other address is named: each announcement of it counts the offline time anew, "
          "so the conflict outlasts its first answer by far, and ends an offline time after the last one",
          false,
          with ({ refusedInConflict (hear (1200 + offline / 2, What::announced, stranger, home), stranger),
                  afterwards (hear (1200 + offline / 2 + 1, What::announced, home, home, home), stranger),
                  refusedInConflict (hear (1200 + offline, What::announced, stranger, home), stranger),
                  afterwards (hear (1200 + offline + 1, What::announced, home, home, home), stranger),
                  refusedInConflict (hear (1200 + 3 * offline / 2, What::announced, stranger, home), stranger),
                  afterwards (hear (1200 + 5 * offline / 2 + 1, What::announced, home, home, home), 0) }) },
        { "the user's address against a copy of the serial number at the old one, where the device is held and "
          "answers: the user's address takes the device, the old address losing its connections",
          false,
          { hear (0, What::answered, home, home, 0, home, "REAL"),
            afterwards (act (Step::Do::user, 1000, stranger), 0, stranger),
            [] { auto s = afterwards (hear (1100, What::announced, stranger, home, 0, home), 0, stranger); s.askNow = true; return s; }(),
            afterwards (dropping (hear (1200, What::answered, stranger, home, 0, home, "REAL"), home), 0, stranger),
            afterwards (asking (hear (1300, What::announced, home, stranger), stranger), 0, stranger) },
          "REAL" },
        { "the user's address holds the device only while it is held there: the unit followed from it to a third "
          "address, a copy of its serial number at the user's address takes nothing, the third address becoming the "
          "anchor and the user's the conflict's",
          false,
          { hear (0, What::answered, home, home, 0, home, "REAL"),
            afterwards (act (Step::Do::user, 1000, stranger), 0, stranger),
            [] { auto s = afterwards (hear (1100, What::announced, stranger, home, 0, home), 0, stranger); s.askNow = true; return s; }(),
            afterwards (dropping (hear (1200, What::answered, stranger, home, 0, home, "REAL"), home), 0, stranger),
            afterwards (hear (2000, What::announced, stranger, stranger, 0, stranger), 0, stranger),
            afterwards (dropping (hear (2001 + offline, What::answered, third, stranger, 0, 0, "REAL"), stranger), 0, stranger),
            afterwards (hear (3001 + offline, What::announced, third, third, 0, third), 0, stranger),
            [] { auto s = afterwards (hear (4001 + offline, What::announced, stranger, third, stranger, third), 0, stranger); s.askNow = true; return s; }(),
            afterwards (refusedInConflict (hear (4101 + offline, What::answered, stranger, third, 0, third, "REAL"), stranger), stranger, third),
            afterwards (refusedInConflict (hear (5001 + offline, What::announced, stranger, third, stranger, third), stranger), stranger, third) },
          "REAL" },
        { "a unit held and answering away from its silent anchor: a copy's answer from a third address, with the "
          "serial number or another, moves nothing and drops nothing",
          false,
          { hear (0, What::answered, home, home, 0, 0, "REAL"),
            dropping (hear (offline + 1, What::answered, stranger, home, 0, 0, "REAL"), home),
            hear (offline + 1000, What::announced, stranger, stranger, 0, stranger),
            hear (offline + 2000, What::announced, third, stranger, 0, stranger),
            [] { auto s = hear (offline + 2100, What::answered, third, stranger, 0, stranger, "REAL"); s.refused = true; return s; }(),
            [] { auto s = hear (offline + 2200, What::answered, third, stranger, 0, stranger, "IMPO"); s.refused = true; return s; }(),
            hear (offline + 3000, What::announced, stranger, stranger, 0, stranger) },
          "REAL" },
        { "...unless only the third address's answer carries the remembered serial number: it takes the device",
          false,
          { hear (0, What::answered, home, home, 0, 0, "REAL"),
            dropping (hear (offline + 1, What::answered, stranger, home, 0, 0, "IMPO"), home),
            hear (offline + 1000, What::announced, stranger, stranger, 0, stranger),
            dropping (hear (offline + 2100, What::answered, third, stranger, 0, stranger, "REAL"), stranger) },
          "REAL" },
        { "a real move, a third address's answer, then a copy of the serial number at the old address: the held "
          "address is weighed against the copy, not the third one: the device stays where it is held, its anchor "
          "from then on, the old address the conflict's",
          false,
          afterARealMove ({ [] { auto s = hear (4000, What::announced, home, stranger, home, stranger); s.askNow = true; return s; }(),
                            [] { auto s = hear (4050, What::answered, third, stranger, 0, stranger, "REAL"); s.refused = true; return s; }(),
                            afterwards (refusedInConflict (hear (4100, What::answered, home, stranger, 0, stranger, "REAL"), home), home, stranger),
                            afterwards (refusedInConflict (hear (4200, What::answered, home, stranger, 0, stranger, "REAL"), home), home, stranger) }),
          "REAL" },
        { "a move for the long absence to a unit whose answers carry another serial number: that one is remembered "
          "from then on, so the old address's answer with the old one is the conflict's, the device staying",
          false,
          { hear (0, What::answered, home, home, 0, 0, "REAL"),
            dropping (hear (offline + 1, What::answered, stranger, home, 0, 0, "NEW1"), home),
            hear (offline + 1000, What::announced, stranger, stranger, 0, stranger),
            [] {
                // The anchor moves as in the earlier case, and the remembered serial number moves
                // with it: NEW1, read from the stranger's answer at 14001, replaces REAL. This is
                // what decides the last step, where home answers with REAL. With REAL still
                // remembered, that answer would speak for home; now it is refused and home is the
                // conflict's.
                auto s = afterwards (hear (offline + 1 + longAbsence, What::announced, stranger, stranger, 0, stranger), 0, stranger);
                s.anchorMoved = true;
                return s;
            }(),
            afterwards (asking (hear (offline + 101 + longAbsence, What::announced, home, stranger, 0, stranger), stranger), 0, stranger),
            afterwards (hear (offline + 151 + longAbsence, What::answered, stranger, stranger, 0, stranger, "NEW1"), 0, stranger),
            afterwards (refusedInConflict (hear (offline + 226 + longAbsence, What::answered, home, stranger, 0, stranger, "REAL"), home), home, stranger) },
          "REAL" },
        { "a unit that really moves, its old connection no longer answering: the anchor asked does not answer, and the "
          "unit is followed within one ask interval",
          false,
          { hear (0, What::answered, home, home, 0, home, "REAL"),
            hear (1000, What::keptAlive, 0, home, 0, home),
            asking (hear (6000, What::announced, stranger, home), home),
            act (Step::Do::noAnswer, 6100, home),
            dropping (hear (6200, What::answered, stranger, home, 0, 0, "REAL"), home),
            hear (7000, What::announced, stranger, stranger, 0, stranger) },
          "REAL" },
        { "the serial number: the anchor asked answers without it, the other address with it: the other holds the device",
          false,
          { hear (0, What::answered, home, home, 0, 0, "IMPO"),
            asking (hear (1000, What::announced, stranger, home), home),
            asking (hear (1200, What::answered, stranger, home, 0, 0, "REAL"), 0),
            afterwards (refusedInConflict (hear (1500, What::answered, home, home, 0, 0, "IMPO"), home), home, stranger) },
          "REAL" },
    };

    for (const auto& c : cases)
    {
        // New for each case, so nothing learned in one case, such as the time of the last ask, can
        // reach the next.
        VAddressAnchors anchors;
        VAddressAnchors::Rules rules;
        // Set here because the table counts with these two constants. The ask interval is left at
        // its default, and the steps at 1000 and 11000 rely on it being 10000 ms; the steps at
        // 5999 and 6000 likewise rely on an exchange bound of 5000 ms that is not set here.
        // Changing either means changing those times.
        rules.offlineMs = offline;
        rules.longAbsenceMs = longAbsence;
        rules.asksAnchorFirst = true;
        anchors.VsetRules (rules);
        // Step times are offsets from this, so a step at 1000 is handed in as 1001000.
        const int64_t start = 1000000;
        // The third argument says whether the anchor was heard at start. The entry is made first
        // and then given its serial number, as the serial number belongs to the entry.
        anchors.VsetFirst (unit, home, ! c.remembered, start);
        anchors.VsetSerial (unit, c.serial);
        int n = 0;
        for (const auto& step : c.steps)
        {
            // Steps count from 0 in a failure's text, including those that with, afterARealMove or
            // askedHeld put in front: the first step a case adds to afterARealMove is step 5.
            const auto where = c.what + ", step " + std::to_string (n++);
            const auto now = start + step.at;
            // A new verdict for every step. Actions other than hear leave it as constructed, so
            // the checks below require their steps to expect no refusal, ask, drop or move.
            VAddressAnchors::Verdict verdict;
            switch (step.action)
            {
                case Step::Do::hear:
                {
                    VAddressAnchors::Heard heard;
                    heard.what = step.what;
                    heard.id = unit;
                    heard.named = step.named;
                    heard.sender = step.sender;
                    // This field alone can turn a case round. After a real move, home answers at
                    // 4100 with the copied serial number: with 0 here it takes the device back and
                    // stranger loses its connections; with stranger here the device stays and
                    // stranger becomes the anchor.
                    heard.answeringAt = step.answeringAt;
                    // VAddressAnchors is told where the device is held and the table has to keep
                    // up with it: after an answer that takes the device, the next step passes the
                    // new address.
                    heard.deviceAt = step.deviceAt;
                    heard.now = now;
                    heard.serial = step.serial;
                    verdict = anchors.Vheard (heard);
                    break;
                }
                // The flag false means that nobody answered at the address, true that another ID
                // did. Either makes the anchor silent without waiting for the offline time: in the
                // case with another ID, the failure at 10 lets the stranger through at 20.
                case Step::Do::noAnswer:      EXPECT_TRUE (anchors.VnoAnswer (unit, step.named, false, now)) << where; break;
                case Step::Do::otherAnswers:  EXPECT_TRUE (anchors.VnoAnswer (unit, step.named, true, now)) << where; break;
                // Takes no time and needs no answer: the anchor is at the chosen address at once
                // and a conflict is over. The device itself stays where it is held until the new
                // anchor answers; in the conflict case the choice is at 2000, and home is dropped
                // only at 2300.
                case Step::Do::user:          EXPECT_TRUE (anchors.VsetByUser (unit, step.named)) << where; break;
                // Ends a conflict without anything being heard. The other address last answered at
                // 1100 and the conflict was made at 1200, so at 15201 the offline time has passed
                // and true is expected.
                case Step::Do::expire:        EXPECT_TRUE (anchors.Vexpire (unit, now)) << where; break;
            }
            // All fields are compared, also those a step does not mention, so an ask or a drop
            // nobody expected fails the case.
            EXPECT_EQ (verdict.refused, step.refused) << where;
            EXPECT_EQ (verdict.conflict, step.conflict) << where;
            // Expected when the anchor is named while the device is held elsewhere, for example
            // home named with the device at stranger: the anchor is to be tried at once. This step
            // is not refused, so askAt stays 0.
            EXPECT_EQ (verdict.askNow, step.askNow) << where;
            EXPECT_EQ (verdict.askAt, step.askAt) << where;
            EXPECT_EQ (verdict.dropAt, step.dropAt) << where;
            EXPECT_EQ (verdict.anchorMoved, step.anchorMoved) << where;
            if (step.askHeld)
                EXPECT_EQ (verdict.askHeld, *step.askHeld) << where;
            EXPECT_EQ (anchors.VgetAnchor (unit), step.anchorAfter) << where;
            // A conflict is measured from the last time its other address was named. In the case
            // that renews it, the stranger is named at 8200, 15200 and 22200, so the conflict
            // outlasts 1200 + offline by far and is gone at 36201, which is 22200 + offline + 1.
            EXPECT_EQ (anchors.VgetConflict (unit), step.conflictAfter) << where;
        }
    }
}

// An ID without an anchor (never confirmed, or the user chose DHCP) is not held
// anywhere, and the user's DHCP choice lets the next confirmation anchor it.
TEST (VAddressAnchorsTest, AnIDWithoutAnAnchorIsHeldNowhere)
{
    VAddressAnchors anchors;
    // The same message is handed in three times, unchanged. Only the entry differs between the
    // calls, so a different verdict can come from nothing else.
    VAddressAnchors::Heard heard;
    heard.id = unit;
    heard.named = stranger;
    heard.now = 5;
    EXPECT_FALSE (anchors.Vheard (heard).refused);

    // Heard at 1, so at 5 the anchor is well within the offline time and the stranger has to wait.
    anchors.VsetFirst (unit, home, true, 1);
    EXPECT_TRUE (anchors.Vheard (heard).refused);
    // Address 0 takes the anchor away. The third call then behaves like the first, and VsetFirst
    // can set an anchor again, which it does not do while one is there.
    EXPECT_TRUE (anchors.VsetByUser (unit, 0));
    EXPECT_EQ (anchors.VgetAnchor (unit), 0u);
    EXPECT_FALSE (anchors.Vheard (heard).refused);
    anchors.VsetFirst (unit, stranger, true, 10);
    EXPECT_EQ (anchors.VgetAnchor (unit), stranger);
    // An anchor set first is kept: a later confirmation elsewhere does not move it.
    anchors.VsetFirst (unit, home, true, 20);
    EXPECT_EQ (anchors.VgetAnchor (unit), stranger);
    // Taking the anchor away and setting it again must not leave a second entry for the same ID.
    EXPECT_EQ (anchors.VgetCount(), 1);
    anchors.Vforget (unit);
    EXPECT_EQ (anchors.VgetCount(), 0);
}

// One sender names 1,025 held IDs at 20,000 other addresses, 2,000 heartbeats a second
// for a minute, each anchor answering by time and answering when asked: on a new
// connection, or (its port refusing new connections, its clients' places taken) only
// over the device's connection held there, whose keep-alives the heartbeats' notes say
// are answered. Every anchor is asked at most once an interval however many addresses
// take turns naming it, both kinds of ask counted, and is asked again once that
// interval has passed; nothing moves, no connection is dropped and nothing is a conflict.
TEST (VAddressAnchorsTest, AFloodNamingHeldIDsElsewhereAsksEachAnchorOnceAnInterval)
{
    // This makes 120,000 heartbeats, each ID being named every 1,025 ticks, or 512.5 ms. The two
    // counts repeat together only after 820,000 ticks, so no ID is named twice at the same address
    // in one run. A limit kept per address would therefore never hold an ask back; it has to be
    // kept per ID.
    constexpr int ids = 1025, addresses = 20000, perSecond = 2000, seconds = 60;
    for (const bool refusesNewConnections : { false, true })
    {
        SCOPED_TRACE (refusesNewConnections ? "answering over its held connection only" : "answering on a new connection");
        VAddressAnchors anchors;
        VAddressAnchors::Rules rules;
        // The rules stay at their defaults, and the checks below read the interval from them
        // instead of repeating a number.
        anchors.VsetRules (rules);
        const int64_t start = 1000000;
        for (int n = 0; n < ids; ++n)
            anchors.VsetFirst ((uint64_t) n + 1, 0x0B000001u + (uint32_t) n, true, start);
        std::vector<std::vector<int64_t>> asked (ids);
        int64_t heartbeats = 0, heldAsks = 0;
        for (int64_t tick = 0; tick < (int64_t) perSecond * seconds; ++tick)
        {
            // Multiplied before dividing, so the half milliseconds are not lost early: ticks 0 and
            // 1 fall on 0, ticks 2 and 3 on 1. The clock never runs backwards.
            const int64_t now = start + tick * 1000 / perSecond;
            // Each anchor answers by time: it was heard within the offline time.
            if (tick % perSecond == 0)
                for (int n = 0; n < ids; ++n)
                {
                    // The anchor's own heartbeat, once a second. Without it an anchor could pass
                    // the offline time and let the named address through, and the limit on asks
                    // would no longer be what is tested.
                    VAddressAnchors::Heard own;
                    own.id = (uint64_t) n + 1;
                    own.named = own.sender = 0x0B000001u + (uint32_t) n;
                    own.now = now;
                    anchors.Vheard (own);
                }
            VAddressAnchors::Heard heard;
            heard.id = (uint64_t) (tick % ids) + 1;
            heard.named = 0x0C000001u + (uint32_t) (tick % addresses);
            heard.sender = 0x0D000001u;
            heard.deviceAt = 0x0B000001u + (uint32_t) (tick % ids);
            // A held connection that answers is what makes an ask go both ways. With 0 here, only
            // the request on a new connection is expected.
            heard.answeringAt = refusesNewConnections ? heard.deviceAt : 0;
            heard.now = now;
            const auto verdict = anchors.Vheard (heard);
            ++heartbeats;
            heldAsks += verdict.askHeld ? 1 : 0;
            if (verdict.askAt != 0)
            {
                EXPECT_EQ (verdict.askAt, heard.deviceAt);
                EXPECT_EQ (verdict.askHeld, refusesNewConnections);
                asked[(size_t) (heard.id - 1)].push_back (now);
                // Answered within the same tick, so no ask is still open when the ID is named
                // again. What holds back the next ask is then the interval alone.
                VAddressAnchors::Heard answer;
                answer.id = heard.id;
                answer.deviceAt = heard.deviceAt;
                answer.now = now;
                if (refusesNewConnections)
                {
                    // The request's connection is refused; the keep-alive that went over
                    // the held connection with it is answered.
                    bool dropped = false;
                    // The order is that of a refused port: the refusal is reported while the held
                    // connection has not answered yet. It must not drop anything, as dropped
                    // confirms; the answer that follows settles the ask in the anchor's favour.
                    EXPECT_TRUE (anchors.VnoAnswer (heard.id, heard.deviceAt, false, now, &dropped));
                    EXPECT_FALSE (dropped);
                    answer.what = What::keptAlive;
                    // A keep-alive names no address, so this field is what shows that the anchor
                    // answered.
                    answer.answeringAt = heard.deviceAt;
                }
                else
                {
                    // The unit answers at its anchor.
                    answer.what = What::answered;
                    answer.named = heard.deviceAt;
                }
                EXPECT_EQ (anchors.Vheard (answer).dropAt, 0u);
            }
            // Nothing the flood names moves a device or makes a conflict: none answers.
            EXPECT_EQ (verdict.dropAt, 0u);
            // Checked after every heartbeat and not only at the end, so a move that was later
            // undone is caught too.
            EXPECT_EQ (anchors.VgetAnchor (heard.id), heard.deviceAt);
            EXPECT_EQ (anchors.VgetConflict (heard.id), 0u);
        }
        // Shows that the loop ran in full; otherwise the checks on gaps below could pass on next
        // to nothing.
        ASSERT_EQ (heartbeats, (int64_t) perSecond * seconds);
        int64_t asks = 0;
        for (int n = 0; n < ids; ++n)
        {
            // Readings of the test's own clock (the tick's), never of how fast it ran.
            const auto& askedAt = asked[(size_t) n];
            asks += (int64_t) askedAt.size();
            ASSERT_FALSE (askedAt.empty()) << n;
            // Starts at 1, since a gap needs two asks. With an interval of 10000 ms the nineteenth
            // naming after an ask comes at about 9737 ms, too early, and the twentieth at 10250
            // ms. That gives about six asks a minute, while the lower bound below is 60000 / 10000
            // - 1, or 5, which leaves room for this delay.
            for (size_t k = 1; k < askedAt.size(); ++k)
                EXPECT_GE (askedAt[k] - askedAt[k - 1], rules.askIntervalMs) << n;
            // Named about twice a second, it is asked again once each interval has passed:
            // a count of asks over the minute the ticks stand for.
            EXPECT_GE ((int) askedAt.size(), seconds * 1000 / (int) rules.askIntervalMs - 1) << n;
        }
        // An ask over the held connection goes only with the request on a new one.
        EXPECT_EQ (heldAsks, refusesNewConnections ? asks : 0);
    }
}
