#pragma once

#include "core/VRepeatedLogLine.h"
#include "devices/frame/VKnownDeviceEntry.h"
#include "net/VNetworkClock.h"

#include <juce_events/juce_events.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/**
    The devices remembered in "Devices.xml" and the file itself: what the file holds
    beside the devices known now, how it is read, bounded and written.

    It knows no proxy and no family class: a family is its entries' element tag, and
    the caller hands in what a family decided (a device known, heard, confirmed,
    gone, set aside, acted on by the user) and, for a write, the elements of the
    devices known now (`Device`). What it keeps:
    - every entry of the file read at start that is no device's own, as its text on
      one line, in file order, through every rewrite: entries of a kind or model this
      build makes nothing of, entries left out at start, the later entries of an ID
      the file lists twice (twins, written beside the device they name), and entries
      whose `ID` is not a number (named in the log, written after the others);
    - the IDs the file listed (remembered: a device of such an ID that goes without
      the user asking goes back to its entry), and the user's removals while they run;
    - the entries of devices of this run that gave their place in their family's
      total, up to the total per family, the oldest forgotten first;
    - for each device and entry, attributes of its own on the element: when it was
      last heard (`LAST_HEARD`, milliseconds since 1970 on the wall clock), whether the
      user acted on it (`USER_ACTED`: mapped it in a project, loaded it, set it up,
      renamed it) and, for a confirmed device, the address it belongs at (`ANCHOR_IP`,
      its anchor, which its family's gate keeps: where it was confirmed, or the
      address the user gave it). Readers that do not know them ignore them.

    Rules it applies:
    - a confirmed entry's identity (name, serial, ports, mark) is replaced only by a
      confirmed device: while the device of its ID is known only from datagrams, the
      entry stands in for it in the file;
    - across runs, the entries of a family not heard in this run are held to
      `Bounds` (confirmed and unconfirmed apart), the one heard longest ago forgotten
      first, a repeated log line for each family and mark; an entry the user acted on
      is never forgotten, and one without `LAST_HEARD` (written by an older build) is
      kept until it is heard once;
    - a `LAST_HEARD` later than now is not believed: the entry reads, and is written,
      as heard before every entry whose time is not in the future; a `CONFIRMED_RANK`
      that is not a decimal number from 1 to 2^53 reads, and is written, as none;
    - the unconfirmed entries handed back at start come most recently heard first,
      whatever the file's order;
    - a write stays within the reader's limit by the rule of `VRememberedBudget`: the
      entries that say when they were heard within a quarter of it (`VgetFileBudget`),
      strangers left out before the site's units, an older build's entries on top up
      to three quarters, an acted-on ID never; an entry left out of one write is kept
      and written again once there is room;
    - a file that exists and cannot be taken (too large, too deep, malformed, or an
      XML file without a device list) is moved aside under a dated name and never
      written over; one that can be neither read nor moved aside is not written in
      that run.

    Files and threads: the file is read and written on a thread of its own. A write
    is a copy taken in one pass (the devices' elements the caller hands in, the kept
    entries shared as they stand), handed to that thread; a newer copy replaces one
    still waiting, and copies are written in the order taken, through a temporary
    file renamed into place, owner-only (the file holds device passwords). Changes
    are written together, at most once each `writeGapMs` on the clock, after the last
    change; a flush waits for its copy on disk, at most `lastWriteWaitMs` (and, while
    the process's end is bound, what is left of it less `endMarginMs`). Every call
    may come from any thread; the device source is called without this object's lock,
    the log lines are written outside it.
*/
class VRememberedDevices
{
public:
    static constexpr const char* fileName = "Devices.xml";
    static constexpr int xmlType = 4;
    /** The mark of a confirmed device's entry (the proxies write it). */
    static constexpr const char* confirmedAttribute = "CONFIRMED";
    /** When the entry's device was last heard: milliseconds since 1970 (wall clock). */
    static constexpr const char* heardAttribute = "LAST_HEARD";
    /** "TRUE" once the user acted on the entry's device. */
    static constexpr const char* actedAttribute = "USER_ACTED";
    /** A confirmed device's anchor, as a dotted address (its proxy's gate reads it back). */
    static constexpr const char* anchorAttribute = "ANCHOR_IP";
    /** A confirmed device's rank in its family's answered total: when it was first
        confirmed, across runs (a decimal number from 1 to `VKnownDeviceEntry::highestRank`,
        the lower first; any other text reads as no rank). */
    static constexpr const char* rankAttribute = "CONFIRMED_RANK";

    /** The least time between two writes after changes. */
    static constexpr int writeGapMs = 1000;
    /** The longest a flush (the quit's included) waits for its copy on disk. */
    static constexpr int lastWriteWaitMs = 5000;
    /** While the process's end is bound (`VProcessEndBound`: the system's quit), a wait
        for the disk ends this long before the bound does, so that its cut is logged. */
    static constexpr int endMarginMs = 500;
    /** Lines naming single entries (twins, entries without a numeric ID) at most, in one read. */
    static constexpr int maximumNamingLines = 16;

    /** The entries of one family not heard in this run that are kept across runs. */
    struct Bounds
    {
        int confirmed = std::numeric_limits<int>::max();
        int unconfirmed = std::numeric_limits<int>::max();
    };

    /** One entry of the file: what its family is handed (`VKnownDeviceEntry`: the ID,
        the mark, the rank and the anchor as read) and what the list keeps beside it. */
    struct Entry : VKnownDeviceEntry
    {
        juce::String tag;
        juce::String text;          ///< the element on one line (its own attributes included)
        bool twin = false;          ///< another entry of an ID brought back from one entry
        int64_t heard = 0;          ///< 0: never heard by a build that says so
        bool acted = false;
        bool gavePlace = false;     ///< kept because its device gave its place in its family's total (this run)
    };

    /** A device known now, as the caller hands it for a write. */
    struct Device
    {
        uint64_t id = 0;
        juce::String tag;
        juce::String text;          ///< its element as its identity writes it
        bool confirmed = false;
        bool heard = false;         ///< heard now (online)
        /** When set, writes the element on the file thread in place of `text` (a copy
            of the identity is cheaper to take on the caller's thread than its text). */
        std::function<juce::String()> write;
        /** Its anchor (0: none). */
        uint32_t anchor = 0;
        /** Its rank among its family's confirmed devices, written with its mark. */
        std::optional<uint64_t> rank;
    };

    /** What a read of the file gave. */
    struct Read
    {
        std::vector<Entry> entries;         ///< in file order
        std::vector<Entry> unnumbered;      ///< entries whose ID is not a number
        juce::File movedAside;              ///< an unreadable file was moved here
        bool unwritable = false;            ///< the file could be neither read nor moved aside
    };

    /** `fileOf` names the file (the data folder's, asked at each use). */
    explicit VRememberedDevices (std::function<juce::File()> fileOf);
    /** Waits for a copy still waiting or being written (bounded), then stops the thread. */
    ~VRememberedDevices();

    juce::File VgetFile() const;

    //==============================================================================
    // Reading

    /** Reads the file as it stands (the calling thread); an unreadable one is moved
        aside, with its level-1 line. */
    Read VreadFile();
    /** `VreadFile` on the file thread; `done` gets the read on the message thread
        (not when this object went first). */
    void VreadOnFileThread (std::function<void (Read&)> done);
    /** Takes a read in, before any device of it is known: its entries are kept, its
        IDs remembered, the bounds of each tag applied (`boundsOf`). Any thread. */
    void VtakeRead (Read& read, const std::function<Bounds (const juce::String& tag)>& boundsOf);
    /** The remembered entries of a tag to hand back, in the order chosen: the file's,
        except that the unconfirmed ones come most recently heard first. */
    std::vector<Entry> VgetEntriesToHandBack (const juce::String& tag) const;
    /** While the read is handed back, a device made from it is not yet "known again"
        (`VdeviceKnown` leaves its entry to `VbroughtBack`). */
    void VsetHandingBack (bool handingBack);
    bool VisHandingBack() const noexcept             { return handingBack.load(); }
    /** The entry of `order` brought the ID back: every other entry of the ID is a twin;
        the entry itself goes when a device now writes it (`deviceMade`). */
    void VbroughtBack (uint64_t id, int order, bool deviceMade);
    /** Names, in the log, the twins of the IDs brought back (`tags`: the tag each came
        back as). */
    void VlogTwins (const std::map<uint64_t, juce::String>& broughtBack) const;
    /** Whether the file listed the ID at start (and the user has not removed it). */
    bool VisRemembered (uint64_t id) const;
    /** The highest rank of a confirmed entry the read held (0 when none had one). */
    uint64_t VgetHighestRank() const;

    //==============================================================================
    // Devices

    /** A device of the ID is known (made or heard again): its own entry goes, or
        stands in while it is confirmed and the device is not; twins stay. Returns the
        password the user entered for it (its entry's `LOCAL_PASS`), empty when none.
        Nothing while a read is handed back. */
    juce::String VdeviceKnown (uint64_t id, const juce::String& tag, bool confirmed);
    /** The device of the ID went. The user's removal forgets every entry of the ID,
        except the one standing in for a device that gave its place in its family's
        total and is known now only from datagrams. Otherwise one remembered, standing in, or one that gave its place in its
        family's total (`setAside`; such entries are kept up to `setAsideCap` per tag)
        goes back to an entry (`text`, its element now); one only heard in this run is
        forgotten. */
    void VdeviceGone (const Device& device, bool setAside, int setAsideCap);
    /** The user's removal of the ID runs between these two. */
    void VbeginUserRemoval (uint64_t id);
    void VendUserRemoval (uint64_t id);
    /** The entry the ID would come back from when a project binds it: false when no
        own entry is kept. */
    bool VgetKeptEntry (uint64_t id, Entry& entry) const;
    /** The device of the ID was heard now. */
    void Vheard (uint64_t id);
    /** The user acted on the device of the ID; true when that is news. */
    bool VuserActed (uint64_t id);
    /** Whether the user acted on the device of the ID. */
    bool VisUserActed (uint64_t id) const;
    /** Forgets every kept entry for which `keep` (when given) says false, except the
        entries of devices that gave their place in their family's total: those units
        still answer, they only wait for a place. */
    void VforgetKeptEntries (const std::function<bool (const Entry&)>& keep = {});
    /** Entries kept as their text (twins and unnumbered ones included). */
    int VgetKeptEntryCount() const;

    //==============================================================================
    // Writing

    /** Hands the devices known now, in ID order (called by a write, without this
        object's lock). */
    using DeviceSource = std::function<void (std::vector<Device>& devices)>;
    void VsetDeviceSource (DeviceSource source);
    /** The clock of the gap between writes (tests; the system clock otherwise). */
    void VsetClock (std::shared_ptr<VNetworkClock> clock);
    /** The wall clock of `LAST_HEARD`, in milliseconds since 1970 (tests). */
    void VsetWallClock (std::function<int64_t()> clock);
    /** The reader's limit this file is held to (tests lower it): a larger file is
        unreadable, a write stays below a quarter of it. */
    void VsetReadLimit (size_t bytes);
    /** A list up to this size is read where it is asked for (a few milliseconds); a
        larger one on the file thread. Tests lower it. */
    static constexpr int64_t defaultReadInPlaceBytes = 1 << 20;
    void VsetReadInPlaceBytes (int64_t bytes) noexcept { readInPlaceBytes = bytes; }
    int64_t VgetReadInPlaceBytes() const noexcept    { return readInPlaceBytes.load(); }
    size_t VgetFileBudget() const noexcept           { return readLimit.load() / 4; }

    /** A change of what the file holds waits; written by the timer (any thread). */
    void VnoteChange();
    /** Writes when a change waits, no hold is on and the gap has passed; true when a
        copy was taken. */
    bool VwriteIfDue();
    /** Writes now when a change waits, and waits until every copy taken so far is on
        disk (at most 5 s, less while the process's end is bound; a log line when cut);
        true when the last was written. For the quit and a forced end. */
    bool Vflush();
    /** Takes a copy now, changed or not, for the file's thread to write; the caller does
        not wait for it. True when it was queued. */
    bool VwriteNow();
    /** Copies taken for writing so far. */
    int VgetWriteCount() const noexcept              { return copiesTaken.load(); }
    /** The thread that wrote the last copy (tests). */
    juce::Thread::ThreadID VgetLastWritingThread() const noexcept;

    /** While a hold lives, changes are not written (a batch the user asked for); the
        last hold's end writes them, at once when the gap allows. */
    void VbeginHold();
    void VendHold();
    bool VisHeld() const noexcept                    { return holds.load() > 0; }

    /** Tests: called on the file thread before each read. */
    void VsetBeforeRead (std::function<void()> hook);

private:
    using KeptMap = std::map<uint64_t, std::vector<Entry>>;
    struct Record
    {
        int64_t heard = 0;
        bool acted = false;
    };
    struct Copy;
    class FileThread;

    /** The kept entries, copied first when a write's copy still shares them (under `lock`). */
    KeptMap& vkeptForChange();
    void vforgetKept (uint64_t id, bool twinsToo);
    void vboundSetAside (uint64_t id, const juce::String& tag, int cap);
    /** Entries past their family's bounds are forgotten (under `lock`); their lines. */
    void vapplyBounds (const std::function<Bounds (const juce::String& tag)>& boundsOf, juce::StringArray& forgotten);
    static Read vreadFile (const juce::File& file, size_t limit);
    std::unique_ptr<Copy> vtakeCopy();
    /** Hands a copy to the file thread; with `wait`, waits for it on disk. */
    bool vwrite (std::unique_ptr<Copy> copy, bool wait);
    int64_t vwallNow() const;

    const std::function<juce::File()> fileOf;
    mutable juce::CriticalSection lock;
    std::shared_ptr<KeptMap> kept = std::make_shared<KeptMap>();
    std::shared_ptr<std::vector<Entry>> unnumbered = std::make_shared<std::vector<Entry>>();
    std::unordered_set<uint64_t> remembered;
    std::unordered_set<uint64_t> userRemovals;
    std::unordered_map<uint64_t, Record> records;
    std::map<juce::String, std::map<uint64_t, uint64_t>> setAsideBySequence;   ///< tag: sequence -> ID
    std::unordered_map<uint64_t, std::pair<juce::String, uint64_t>> setAsideOf; ///< ID -> tag, sequence
    uint64_t setAsideSequence = 0;
    std::atomic<bool> handingBack { false };
    bool unwritable = false;
    int64_t runStart = 0;
    uint64_t highestRank = 0;

    DeviceSource deviceSource;
    std::shared_ptr<VNetworkClock> clock = VNetworkClock::VgetSharedSystemClock();
    std::function<int64_t()> wallClock;
    std::atomic<size_t> readLimit;
    std::atomic<int64_t> readInPlaceBytes { defaultReadInPlaceBytes };
    std::atomic<bool> dirty { false };
    std::atomic<int> holds { 0 };
    std::atomic<juce::int64> lastWrite { std::numeric_limits<juce::int64>::min() / 2 };
    std::atomic<int> copiesTaken { 0 };
    std::function<void()> beforeRead;
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);
    VRepeatedLogLine forgottenLine { 1 };

    struct WriteTimer : juce::Timer
    {
        explicit WriteTimer (VRememberedDevices& o) : owner (o) {}
        void timerCallback() override;
        VRememberedDevices& owner;
    };
    WriteTimer writeTimer { *this };
    std::unique_ptr<FileThread> fileThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VRememberedDevices)
};
