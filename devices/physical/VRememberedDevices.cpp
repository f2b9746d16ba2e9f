#include "devices/physical/VRememberedDevices.h"
#include "devices/physical/VRememberedBudget.h"

#include "core/VAddressUtil.h"
#include "core/VVarConversion.h"
#include "core/VLog.h"
#include "core/VProcessEndBound.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/object/VXmlAttribute.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace
{
/** Whether an element anywhere below holds an element right after a text. The window
    library's one-line writer indents such an element and then writes a line break it
    does not have (a null text), so these entries take a writer with an empty one. */
bool rememberedHasElementAfterText (const juce::XmlElement& element)
{
    bool afterText = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            afterText = true;
            continue;
        }
        if (afterText || rememberedHasElementAfterText (*child))
            return true;
        afterText = false;
    }
    return false;
}

/** An entry on one line as it was read; see rememberedHasElementAfterText. */
juce::String rememberedEntryText (const juce::XmlElement& entry)
{
    auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    if (rememberedHasElementAfterText (entry))
    {
        format.newLineChars = "";
        format.lineWrapLength = std::numeric_limits<int>::max();
    }
    return entry.toString (format);
}

/** The device ID an entry's `ID` text names: 1 to 20 decimal digits of a value that
    fits and is not 0; anything else is no number (0). */
uint64_t rememberedIDOf (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 20 || ! text.containsOnly ("0123456789"))
        return 0;
    uint64_t value = 0;
    for (auto c : text)
    {
        const auto digit = (uint64_t) (c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

/** The end of an element's start tag in its text (where attributes go): before "/>"
    or ">". Attribute values are escaped, so the first '>' ends the start tag. */
int rememberedStartTagEnd (const juce::String& text)
{
    const int close = text.indexOfChar ('>');
    if (close < 0)
        return -1;
    return close > 0 && text[close - 1] == '/' ? close - 1 : close;
}

/** The text without one attribute of its start tag. */
juce::String rememberedWithout (const juce::String& text, const juce::String& name)
{
    const int end = rememberedStartTagEnd (text);
    const int at = text.indexOf (" " + name + "=\"");
    if (at < 0 || end < 0 || at > end)
        return text;
    const int valueEnd = text.indexOfChar (at + name.length() + 3, '"');
    return valueEnd < 0 ? text : text.substring (0, at) + text.substring (valueEnd + 1);
}

/** A rank as the file keeps it: a decimal number from 1 to the highest rank. Any other
    text (negative, too long, empty, letters, past the highest) is no rank: a rank read
    never wraps, and the ranks of this run that follow the highest one read never do. */
std::optional<uint64_t> rememberedRankOf (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 16 || ! text.containsOnly ("0123456789"))
        return std::nullopt;
    const auto value = (uint64_t) text.getLargeIntValue();
    if (value < 1 || value > VKnownDeviceEntry::highestRank)
        return std::nullopt;
    return value;
}

/** Only a rank the file reads back is written. */
std::optional<uint64_t> rememberedWritableRank (std::optional<uint64_t> rank)
{
    return rank && *rank >= 1 && *rank <= VKnownDeviceEntry::highestRank ? rank : std::nullopt;
}

/** A `LAST_HEARD` text: 0 when there is none; a time (milliseconds since 1970) when it
    is a decimal number that fits; any other text (negative, too large, letters, empty)
    is no time to believe and reads as one later than any clock, which the read then
    takes as "heard before every entry" like any time in the future. */
int64_t rememberedTimeOf (const juce::String* text)
{
    constexpr auto unbelieved = std::numeric_limits<int64_t>::max();
    if (text == nullptr)
        return 0;
    if (text->isEmpty() || text->length() > 19 || ! text->containsOnly ("0123456789"))
        return unbelieved;
    uint64_t value = 0;
    for (auto c : *text)
        value = value * 10 + (uint64_t) (c - '0');
    return value > (uint64_t) unbelieved ? unbelieved : (int64_t) value;
}

/** The heard time a time from the future reads as: before every time that is not. */
constexpr int64_t rememberedHeardBeforeAll = 1;

/** The element's text with the attributes of our own set: when it was last heard (none
    when never), whether the user acted on it, its rank among the confirmed (none when
    it has none) and its anchor (none when 0). */
juce::String rememberedWithOwnAttributes (const juce::String& text, int64_t heard, bool acted, std::optional<uint64_t> rank,
                                          uint32_t anchor)
{
    auto plain = rememberedWithout (rememberedWithout (rememberedWithout (rememberedWithout (text, VRememberedDevices::heardAttribute),
                                                                          VRememberedDevices::actedAttribute),
                                                       VRememberedDevices::rankAttribute),
                                    VRememberedDevices::anchorAttribute);
    const int end = rememberedStartTagEnd (plain);
    if (end < 0)
        return text;
    juce::String own;
    rank = rememberedWritableRank (rank);
    if (heard > 0)
        own << " " << VRememberedDevices::heardAttribute << "=\"" << juce::String ((juce::int64) heard) << "\"";
    if (acted)
        own << " " << VRememberedDevices::actedAttribute << "=\"TRUE\"";
    if (rank)
        own << " " << VRememberedDevices::rankAttribute << "=\"" << juce::String ((juce::int64) *rank) << "\"";
    if (anchor != 0)
        own << " " << VRememberedDevices::anchorAttribute << "=\"" << VUtility::VgetIPAddressString (anchor) << "\"";
    return own.isEmpty() ? plain : plain.substring (0, end) + own + plain.substring (end);
}

juce::String rememberedTimeText (int64_t ms)
{
    return ms > 0 ? juce::Time (ms).toISO8601 (true) : juce::String ("never");
}

/** The longest a wait for the disk may take now: `lastWriteWaitMs`, and while the
    process's end is bound (the system's quit) what is left of that bound less
    `endMarginMs`, so that a cut wait is said in the log before the process ends. */
int rememberedWriteWaitMs()
{
    const int left = VProcessEndBound::VgetRemainingMs();
    if (left < 0)
        return VRememberedDevices::lastWriteWaitMs;
    return juce::jlimit (0, VRememberedDevices::lastWriteWaitMs, left - VRememberedDevices::endMarginMs);
}

void logRememberedWaitCut (int waitedMs)
{
    VUtility::VlogMessageString (1, "VRememberedDevices: the device list was not on disk after " + juce::String (waitedMs)
                                        + " ms; the wait for it was cut");
}
} // namespace

//==============================================================================
/** A write's copy: all it needs, so that the file thread touches nothing else. */
struct VRememberedDevices::Copy
{
    juce::File file;
    std::vector<Device> devices;          ///< in ID order
    std::vector<Record> records;          ///< the devices' own attributes, in the same order
    std::shared_ptr<const KeptMap> kept;
    std::shared_ptr<const std::vector<Entry>> unnumbered;
    int64_t runStart = 0;
    size_t readLimit = 0;
    uint64_t sequence = 0;

    /** The file's lines: the devices and the kept entries together in ID order, an
        ID's kept entries after its device's own one, the unnumbered last; and what the
        budget weighs of each. */
    void Vcompose (std::vector<juce::String>& lines, std::vector<VRememberedBudget::Piece>& pieces);
};

/** The file thread and what it shares with its owner: the waiting read and copy, the
    results. It outlives the owner when a write is cut at the owner's end. */
class VRememberedDevices::FileThread : public juce::Thread
{
public:
    FileThread() : juce::Thread ("Devices.xml") {}

    ~FileThread() override
    {
        Vstop();
        stopThread (-1);
    }

    void Vstop()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            exiting = true;
        }
        changed.notify_all();
    }

    void VqueueRead (std::function<void()> read)
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            reads.push_back (std::move (read));
        }
        changed.notify_all();
    }

    /** A newer copy replaces one still waiting. */
    uint64_t VqueueCopy (std::unique_ptr<Copy> copy)
    {
        uint64_t sequence = 0;
        {
            const std::lock_guard<std::mutex> guard (mutex);
            sequence = copy->sequence = ++taken;
            waiting = std::move (copy);
        }
        changed.notify_all();
        return sequence;
    }

    /** Waits until the copy of `sequence` (or a newer one) is written; its result, false
        when the wait ended first. */
    bool VwaitForCopy (uint64_t sequence, int timeoutMs, bool& timedOut)
    {
        std::unique_lock<std::mutex> guard (mutex);
        timedOut = ! changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return written >= sequence; });
        return ! timedOut && lastResult;
    }

    /** Waits until every copy queued so far is written; false when the wait ended
        first or the last write failed. */
    bool VwaitForQueued (int timeoutMs, bool& timedOut)
    {
        uint64_t last = 0;
        {
            const std::lock_guard<std::mutex> guard (mutex);
            last = taken;
        }
        return VwaitForCopy (last, timeoutMs, timedOut);
    }

    std::atomic<juce::Thread::ThreadID> lastWriter { nullptr };

private:
    void run() override
    {
        for (;;)
        {
            std::function<void()> read;
            std::unique_ptr<Copy> copy;
            {
                std::unique_lock<std::mutex> guard (mutex);
                working = false;
                changed.notify_all();
                changed.wait (guard, [&] { return exiting || ! reads.empty() || waiting != nullptr; });
                if (! reads.empty())
                {
                    read = std::move (reads.front());
                    reads.erase (reads.begin());
                }
                else if (waiting != nullptr)
                {
                    copy = std::move (waiting);
                }
                else
                {
                    return;
                }
                working = true;
            }
            if (read)
            {
                read();
                continue;
            }
            const bool result = VwriteCopy (*copy);
            lastWriter = juce::Thread::getCurrentThreadId();
            {
                const std::lock_guard<std::mutex> guard (mutex);
                written = std::max (written, copy->sequence);
                lastResult = result;
            }
        }
    }

    /** Composes the file from a copy, within its bounds, and writes it. */
    bool VwriteCopy (Copy& copy);
    /** One repeated line per reason for the entries a write left out. */
    void vlogLeftOut (const std::vector<VRememberedBudget::Piece>& pieces, const VRememberedBudget::Choice& choice, size_t readLimit);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::function<void()>> reads;
    std::unique_ptr<Copy> waiting;
    uint64_t taken = 0, written = 0;
    bool lastResult = true, exiting = false, working = false;
    std::array<std::unique_ptr<VRepeatedLogLine>, VRememberedBudget::reasonCount> leftOutLines;
};

void VRememberedDevices::Copy::Vcompose (std::vector<juce::String>& lines, std::vector<VRememberedBudget::Piece>& pieces)
{
    lines.reserve (devices.size() + kept->size() + unnumbered->size());
    pieces.reserve (lines.capacity());
    const auto add = [&] (juce::String text, uint64_t id, int64_t heard, bool confirmed, bool acted)
    {
        pieces.push_back ({ id, text.getNumBytesAsUTF8() + 1, heard, confirmed, acted });
        lines.push_back (std::move (text));
    };
    const auto addKept = [&] (const Entry& entry) { add (entry.text, entry.id, entry.heard, entry.confirmed, entry.acted); };
    auto next = kept->begin();
    const auto end = kept->end();
    for (size_t n = 0; n < devices.size(); ++n)
    {
        auto& device = devices[n];
        if (device.write)
            device.text = device.write();
        for (; next != end && next->first < device.id; ++next)
            for (const auto& entry : next->second)
                addKept (entry);
        const std::vector<Entry>* own = next != end && next->first == device.id ? &next->second : nullptr;
        const auto& record = records[n];
        // A confirmed entry stands in for a device known only from datagrams.
        const Entry* standIn = nullptr;
        if (own != nullptr && ! device.confirmed)
            for (const auto& entry : *own)
                if (! entry.twin && entry.confirmed)
                    standIn = &entry;
        if (standIn != nullptr)
        {
            const auto heard = std::max (standIn->heard, record.heard);
            const bool acted = standIn->acted || record.acted;
            const auto rank = device.rank ? device.rank : standIn->rank;
            add (rememberedWithOwnAttributes (standIn->text, heard, acted, rank, device.anchor != 0 ? device.anchor : standIn->anchor),
                 device.id, heard, true, acted);
        }
        else
        {
            add (rememberedWithOwnAttributes (device.text, record.heard, record.acted, device.confirmed ? device.rank : std::nullopt,
                                              device.confirmed ? device.anchor : 0),
                 device.id, record.heard, device.confirmed, record.acted);
        }
        // Its twins, beside it.
        if (own != nullptr)
        {
            for (const auto& entry : *own)
                if (entry.twin)
                    addKept (entry);
            ++next;
        }
    }
    for (; next != end; ++next)
        for (const auto& entry : next->second)
            addKept (entry);
    for (const auto& entry : *unnumbered)
        addKept (entry);
}

void VRememberedDevices::FileThread::vlogLeftOut (const std::vector<VRememberedBudget::Piece>& pieces, const VRememberedBudget::Choice& choice,
                                                  size_t readLimit)
{
    // Per reason: how many, and the first the rule left out (heard longest ago; of an
    // older build's, the last in the file).
    using Reason = VRememberedBudget::Reason;
    std::array<int, VRememberedBudget::reasonCount> counts {};
    std::array<size_t, VRememberedBudget::reasonCount> first {};
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        const auto r = (size_t) choice.reasons[i];
        if (choice.reasons[i] == Reason::written)
            continue;
        const bool older = choice.reasons[i] == Reason::olderUnconfirmed || choice.reasons[i] == Reason::olderConfirmed;
        if (counts[r]++ == 0 || older || pieces[i].heard < pieces[first[r]].heard)
            first[r] = i;
    }
    for (size_t r = 1; r < counts.size(); ++r)
    {
        if (counts[r] == 0)
            continue;
        auto& line = leftOutLines[r];
        if (line == nullptr)
            line = std::make_unique<VRepeatedLogLine> (1);
        juce::int64 repeats = 0;
        if (! line->Voccur (juce::Time::getMillisecondCounterHiRes(), repeats))
            continue;
        const auto reason = (Reason) r;
        const bool older = reason == Reason::olderUnconfirmed || reason == Reason::olderConfirmed;
        const auto& piece = pieces[first[r]];
        line->Vwrite ("VRememberedDevices::FileThread::VwriteCopy: the device list stays below "
                          + juce::String ((juce::int64) (older ? readLimit / 4 * 3 : readLimit / 4)) + " bytes: left out device ID "
                          + juce::String ((juce::int64) piece.id) + " (last heard " + rememberedTimeText (piece.heard) + ") and "
                          + juce::String (counts[r] - 1) + " further entries, " + VRememberedBudget::VdescribeReason (reason)
                          + "; each stays in the list and is written again once there is room",
                      repeats);
    }
}

bool VRememberedDevices::FileThread::VwriteCopy (Copy& copy)
{
    constexpr size_t frameBytes = 512;   // declaration, header element, list and root tags
    std::vector<juce::String> lines;
    std::vector<VRememberedBudget::Piece> pieces;
    copy.Vcompose (lines, pieces);
    const auto choice = VRememberedBudget::Vchoose (pieces, copy.readLimit, copy.runStart, frameBytes);
    if (choice.leftOut > 0)
        vlogLeftOut (pieces, choice, copy.readLimit);

    bool headerFailed = false, footerFailed = false;
    const bool done = VUtility::VwriteFileThroughTemp (copy.file, [&] (juce::OutputStream& stream)
    {
        if (! VUtility::VwriteXMLHeader (stream, xmlType) || ! VUtility::VwriteToStream (stream, "\n<DEVICES>"))
        {
            headerFailed = true;
            return false;
        }
        for (size_t i = 0; i < lines.size(); ++i)
            if (choice.reasons[i] == VRememberedBudget::Reason::written
                && (! VUtility::VwriteToStream (stream, "\n") || ! VUtility::VwriteToStream (stream, lines[i])))
                return false;
        if (! VUtility::VwriteToStream (stream, "\n</DEVICES>") || ! VUtility::VwriteXMLFooter (stream))
        {
            footerFailed = true;
            return false;
        }
        return true;
    }, VUtility::VFileAccess::ownerOnly);

    if (done)
        return true;
    if (headerFailed)
        VUtility::VlogMessage (3, "VPhysicalDeviceManager::vupdateDeviceListXML: Error writing header");
    else if (footerFailed)
        VUtility::VlogMessage (3, "VPhysicalDeviceManager::vupdateDeviceListXML: Error writing footer");
    else
        VUtility::VlogMessage (1, "VPhysicalDeviceManager->vupdateDeviceListXML: Cannot open device list file");
    return false;
}

//==============================================================================
VRememberedDevices::VRememberedDevices (std::function<juce::File()> file)
    : fileOf (std::move (file)),
      readLimit (VUtility::maxXmlBytes),
      fileThread (std::make_unique<FileThread>())
{
    fileThread->startThread();
}

VRememberedDevices::~VRememberedDevices()
{
    writeTimer.stopTimer();
    aliveToken.reset();
    // The last copy reaches the disk first, within its bound.
    fileThread->Vstop();
    const int waitMs = rememberedWriteWaitMs();
    if (! fileThread->waitForThreadToExit (waitMs))
    {
        VUtility::VlogMessageString (1, "VRememberedDevices: the device list's file thread still works after "
                                            + juce::String (waitMs) + " ms; it is left to end with the process");
        // It holds nothing of this object. Kept where the process can still reach it,
        // so that the thread object that ends later is the process's to end, not a leak.
        static std::mutex leftLock;
        static auto* left = new std::vector<std::unique_ptr<FileThread>>();
        const std::lock_guard<std::mutex> held (leftLock);
        left->push_back (std::move (fileThread));
    }
}

juce::Thread::ThreadID VRememberedDevices::VgetLastWritingThread() const noexcept
{
    return fileThread != nullptr ? fileThread->lastWriter.load() : nullptr;
}

juce::File VRememberedDevices::VgetFile() const
{
    return fileOf();
}

int64_t VRememberedDevices::vwallNow() const
{
    return wallClock ? wallClock() : (int64_t) juce::Time::currentTimeMillis();
}

void VRememberedDevices::VsetWallClock (std::function<int64_t()> newClock)
{
    const juce::ScopedLock sl (lock);
    wallClock = std::move (newClock);
}

void VRememberedDevices::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    clock = newClock != nullptr ? std::move (newClock) : VNetworkClock::VgetSharedSystemClock();
}

void VRememberedDevices::VsetReadLimit (size_t bytes)
{
    readLimit = juce::jmin (bytes, VUtility::maxXmlBytes);
}

void VRememberedDevices::VsetDeviceSource (DeviceSource source)
{
    // Without a source nothing more is written by the timer (its owner is going).
    if (source == nullptr)
        writeTimer.stopTimer();
    const juce::ScopedLock sl (lock);
    deviceSource = std::move (source);
}

void VRememberedDevices::VsetBeforeRead (std::function<void()> hook)
{
    const juce::ScopedLock sl (lock);
    beforeRead = std::move (hook);
}

//==============================================================================
VRememberedDevices::Read VRememberedDevices::VreadFile()
{
    return vreadFile (VgetFile(), readLimit.load());
}

VRememberedDevices::Read VRememberedDevices::vreadFile (const juce::File& file, size_t limit)
{
    Read read;
    // A missing or empty file (or a folder) holds nothing; the next change writes it.
    if (! file.existsAsFile() || file.getSize() == 0)
        return read;

    juce::String reason;
    std::unique_ptr<juce::XmlElement> root;
    if ((size_t) file.getSize() > limit)
    {
        reason = "larger than " + juce::String ((juce::int64) limit) + " bytes";
    }
    else
    {
        if (! juce::FileInputStream (file).openedOk())
        {
            VUtility::VlogMessageString (1, "VRememberedDevices::VreadFile: \"" + file.getFullPathName()
                                                + "\" cannot be read; it is not written over in this run");
            read.unwritable = true;
            return read;
        }
        root = VUtility::VparseXmlFile (file, &reason);
        if (root != nullptr && root->getChildByName ("DEVICES") == nullptr)
        {
            reason = "it holds no device list";
            root.reset();
        }
    }

    if (root == nullptr)
    {
        // What cannot be read is never written over: it goes aside, dated, and the
        // list starts empty.
        const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d-%H%M%S");
        auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + "-unreadable-" + stamp + file.getFileExtension());
        for (int n = 2; aside.exists(); ++n)
            aside = file.getSiblingFile (file.getFileNameWithoutExtension() + "-unreadable-" + stamp + "-" + juce::String (n)
                                         + file.getFileExtension());
        if (std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
        {
            VUtility::VlogMessageString (1, "VRememberedDevices::VreadFile: \"" + file.getFullPathName() + "\" cannot be read ("
                                                + reason + ") and cannot be moved aside; it is not written over in this run");
            read.unwritable = true;
            return read;
        }
        VUtility::VlogMessageString (1, "VRememberedDevices::VreadFile: \"" + file.getFullPathName() + "\" cannot be read ("
                                            + reason + "); it was moved aside as \"" + aside.getFullPathName()
                                            + "\" and the list starts empty");
        read.movedAside = aside;
        return read;
    }

    int order = 0, unnumberedLines = 0, badRanks = 0;
    juce::String firstBadRank;
    for (auto* list : root->getChildWithTagNameIterator ("DEVICES"))
        for (auto* element : list->getChildIterator())
        {
            if (! element->getTagName().startsWith ("DEVICE"))
                continue;
            Entry entry;
            entry.tag = element->getTagName();
            entry.text = rememberedEntryText (*element);
            entry.order = order++;
            entry.confirmed = VXmlAttribute::VreadFlag (*element, confirmedAttribute);
            entry.heard = rememberedTimeOf (VUtility::VfindAttribute (*element, heardAttribute));
            entry.acted = VXmlAttribute::VreadFlag (*element, actedAttribute);
            VUtility::VparseIPAddress (element->getStringAttribute (anchorAttribute), entry.anchor);
            if (entry.confirmed && element->hasAttribute (rankAttribute))
            {
                const auto rankText = element->getStringAttribute (rankAttribute);
                entry.rank = rememberedRankOf (rankText);
                // Read as an entry without a rank, and written as one.
                if (! entry.rank)
                {
                    if (badRanks++ == 0)
                        firstBadRank = "device ID " + element->getStringAttribute ("ID").substring (0, 24) + ": \"" + rankText.substring (0, 32) + "\"";
                    entry.text = rememberedWithout (entry.text, rankAttribute);
                }
            }
            entry.id = rememberedIDOf (element->getStringAttribute ("ID").trim());
            if (entry.id != 0)
            {
                read.entries.push_back (std::move (entry));
                continue;
            }
            // Kept as it stands: the file is the user's, and this build cannot tell
            // which device it meant.
            if (++unnumberedLines <= maximumNamingLines)
                VUtility::VlogMessageString (1, "VRememberedDevices::VreadFile: an entry " + entry.tag + " whose ID \""
                                                    + element->getStringAttribute ("ID").substring (0, 64)
                                                    + "\" is not a device number is kept in the list as it stands");
            read.unnumbered.push_back (std::move (entry));
        }
    if (unnumberedLines > maximumNamingLines)
        VUtility::VlogMessageString (1, "VRememberedDevices::VreadFile: " + juce::String (unnumberedLines - maximumNamingLines)
                                            + " further entries whose ID is not a device number are kept as they stand");
    if (badRanks > 0)
        VUtility::VlogMessageString (1, "VRememberedDevices::VreadFile: " + juce::String (badRanks) + " confirmed entries hold a "
                                            + rankAttribute + " that is not a number from 1 to "
                                            + juce::String ((juce::int64) VKnownDeviceEntry::highestRank) + " (the first, " + firstBadRank
                                            + "); each reads and is written as an entry without a rank");
    return read;
}

void VRememberedDevices::VreadOnFileThread (std::function<void (Read&)> done)
{
    std::function<void()> hook;
    {
        const juce::ScopedLock sl (lock);
        hook = beforeRead;
    }
    // The read touches nothing of this object: it has the file's name and the reader's
    // limit. Its result reaches the message thread while this object lives.
    std::weak_ptr<bool> alive = aliveToken;
    fileThread->VqueueRead ([file = VgetFile(), limit = readLimit.load(), hook, alive, done = std::move (done)]
    {
        if (hook)
            hook();
        auto read = std::make_shared<Read> (vreadFile (file, limit));
        juce::MessageManager::callAsync ([alive, read, done]
        {
            if (! alive.expired())
                done (*read);
        });
    });
}

void VRememberedDevices::VtakeRead (Read& read, const std::function<Bounds (const juce::String& tag)>& boundsOf)
{
    juce::StringArray forgotten;
    int future = 0;
    juce::String firstFuture;
    {
        const juce::ScopedLock sl (lock);
        runStart = vwallNow();
        // A time later than now is not believed: the entry reads, and is written, as
        // heard before every entry whose time is not in the future, so that a clock set
        // wrong once never makes its entries outlast the site's units.
        const auto believeHeard = [&] (Entry& entry)
        {
            if (entry.heard <= runStart)
                return;
            if (future++ == 0)
                firstFuture = "device ID " + juce::String ((juce::int64) entry.id) + " of " + entry.tag;
            entry.heard = rememberedHeardBeforeAll;
            entry.text = rememberedWithOwnAttributes (entry.text, entry.heard, entry.acted, entry.rank, entry.anchor);
        };
        unwritable = read.unwritable;
        auto& map = vkeptForChange();
        for (auto& entry : read.entries)
        {
            remembered.insert (entry.id);
            map[entry.id].push_back (std::move (entry));
        }
        auto& others = *unnumbered;
        for (auto& entry : read.unnumbered)
            others.push_back (std::move (entry));
        for (auto& [id, entries] : map)
            for (auto& entry : entries)
            {
                if (entry.rank)
                    highestRank = std::max (highestRank, *entry.rank);
                believeHeard (entry);
            }
        for (auto& entry : others)
            believeHeard (entry);
        if (boundsOf)
            vapplyBounds (boundsOf, forgotten);
    }
    read.entries.clear();
    read.unnumbered.clear();
    if (future > 0)
        VUtility::VlogMessageString (1, "VRememberedDevices::VtakeRead: " + juce::String (future) + " entries say they were heard after now (the first, "
                                            + firstFuture + "); each reads and is written as heard before every other entry");
    for (const auto& line : forgotten)
    {
        juce::int64 repeats = 0;
        if (forgottenLine.Voccur (juce::Time::getMillisecondCounterHiRes(), repeats))
            forgottenLine.Vwrite (line, repeats);
    }
    if (! forgotten.isEmpty())
        VnoteChange();
}

void VRememberedDevices::vapplyBounds (const std::function<Bounds (const juce::String& tag)>& boundsOf, juce::StringArray& forgotten)
{
    // Per tag and mark, the entries that say when they were heard, oldest first; an
    // older build's entries (none say) are kept until heard once.
    struct Candidate
    {
        int64_t heard;
        uint64_t id;
        int order;
        bool acted;
    };
    std::map<std::pair<juce::String, bool>, std::vector<Candidate>> groups;
    for (auto& [id, entries] : *kept)
        for (auto& entry : entries)
            if (entry.heard > 0)
                groups[{ entry.tag, entry.confirmed }].push_back ({ entry.heard, id, entry.order, entry.acted });
    for (auto& [key, candidates] : groups)
    {
        const auto bounds = boundsOf (key.first);
        const auto bound = (size_t) juce::jmax (0, key.second ? bounds.confirmed : bounds.unconfirmed);
        if (candidates.size() <= bound)
            continue;
        std::sort (candidates.begin(), candidates.end(),
                   [] (const Candidate& a, const Candidate& b) { return std::tie (a.heard, a.order) < std::tie (b.heard, b.order); });
        auto excess = candidates.size() - bound;
        const Candidate* first = nullptr;
        int count = 0;
        for (const auto& candidate : candidates)
        {
            if (excess == 0)
                break;
            if (candidate.acted)
                continue;   // the user's: never forgotten by the bound
            auto& entries = (*kept)[candidate.id];
            entries.erase (std::remove_if (entries.begin(), entries.end(),
                                           [&] (const Entry& e) { return e.order == candidate.order; }),
                           entries.end());
            if (entries.empty())
            {
                kept->erase (candidate.id);
                remembered.erase (candidate.id);
            }
            --excess;
            if (count++ == 0)
                first = &candidate;
        }
        if (first != nullptr)
            forgotten.add ("VRememberedDevices::VtakeRead: forgot device ID " + juce::String ((juce::int64) first->id) + " (last heard "
                           + rememberedTimeText (first->heard) + ") and " + juce::String (count - 1) + " further entries of " + key.first
                           + (key.second ? ", confirmed" : ", never confirmed") + ", heard longest ago first: its kind keeps "
                           + juce::String ((juce::int64) bound) + " such entries not heard since");
    }
}

std::vector<VRememberedDevices::Entry> VRememberedDevices::VgetEntriesToHandBack (const juce::String& tag) const
{
    std::vector<Entry> entries;
    {
        const juce::ScopedLock sl (lock);
        for (auto& [id, list] : *kept)
            for (auto& entry : list)
                if (entry.tag == tag && entry.order >= 0)
                    entries.push_back (entry);
    }
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.order < b.order; });
    // The unconfirmed ones take their places in the file's order most recently heard
    // first: the cap of such devices brings back those heard last.
    std::vector<size_t> places;
    std::vector<Entry> unconfirmed;
    for (size_t i = 0; i < entries.size(); ++i)
        if (! entries[i].confirmed)
        {
            places.push_back (i);
            unconfirmed.push_back (entries[i]);
        }
    std::stable_sort (unconfirmed.begin(), unconfirmed.end(), [] (const Entry& a, const Entry& b) { return a.heard > b.heard; });
    for (size_t n = 0; n < places.size(); ++n)
        entries[places[n]] = std::move (unconfirmed[n]);
    return entries;
}

void VRememberedDevices::VsetHandingBack (bool on)
{
    handingBack = on;
}

void VRememberedDevices::VbroughtBack (uint64_t id, int order, bool deviceMade)
{
    const juce::ScopedLock sl (lock);
    const auto found = kept->find (id);
    if (found == kept->end())
        return;
    auto& entries = vkeptForChange()[id];
    for (auto& entry : entries)
    {
        entry.twin = entry.order != order;
        if (! entry.twin && deviceMade)
        {
            auto& record = records[id];
            record.heard = std::max (record.heard, entry.heard);
            record.acted = record.acted || entry.acted;
        }
    }
    // The entry is the device's own once a device writes it; a proxy of a kind
    // without one keeps its entry.
    if (deviceMade)
        entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return ! e.twin; }), entries.end());
    if (entries.empty())
        kept->erase (id);
}

void VRememberedDevices::VlogTwins (const std::map<uint64_t, juce::String>& broughtBack) const
{
    juce::StringArray lines;
    int count = 0;
    {
        const juce::ScopedLock sl (lock);
        for (auto& [id, tag] : broughtBack)
            if (const auto found = kept->find (id); found != kept->end())
                for (auto& entry : found->second)
                    if (entry.twin && ++count <= maximumNamingLines)
                        lines.add ("device ID " + juce::String ((juce::int64) id) + " is listed again as " + entry.tag + " beside " + tag);
    }
    for (const auto& line : lines)
        VUtility::VlogMessageString (1, "VPhysicalDeviceManager::vloadDeviceListXML: " + line
                                            + "; that entry is kept in the list but not brought back");
    if (count > lines.size())
        VUtility::VlogMessageString (1, "VPhysicalDeviceManager::vloadDeviceListXML: " + juce::String (count - lines.size())
                                            + " further entries of IDs listed again are kept but not brought back");
}

bool VRememberedDevices::VisRemembered (uint64_t id) const
{
    const juce::ScopedLock sl (lock);
    return remembered.count (id) != 0;
}

uint64_t VRememberedDevices::VgetHighestRank() const
{
    const juce::ScopedLock sl (lock);
    return highestRank;
}

//==============================================================================
VRememberedDevices::KeptMap& VRememberedDevices::vkeptForChange()
{
    // A write's copy shares the map: a change makes a map of its own first.
    if (kept.use_count() > 1)
        kept = std::make_shared<KeptMap> (*kept);
    if (unnumbered.use_count() > 1)
        unnumbered = std::make_shared<std::vector<Entry>> (*unnumbered);
    return *kept;
}

void VRememberedDevices::vforgetKept (uint64_t id, bool twinsToo)
{
    if (const auto record = setAsideOf.find (id); record != setAsideOf.end())
    {
        setAsideBySequence[record->second.first].erase (record->second.second);
        setAsideOf.erase (record);
    }
    if (kept->find (id) == kept->end())
        return;
    auto& map = vkeptForChange();
    auto& entries = map[id];
    entries.erase (std::remove_if (entries.begin(), entries.end(), [twinsToo] (const Entry& e) { return twinsToo || ! e.twin; }),
                   entries.end());
    if (entries.empty())
        map.erase (id);
}

juce::String VRememberedDevices::VdeviceKnown (uint64_t id, const juce::String& tag, bool confirmed)
{
    // While the read is handed back, the hand-back tells which entry became the device.
    if (handingBack.load())
        return {};
    juce::String ownText;
    {
        const juce::ScopedLock sl (lock);
        auto& record = records[id];
        const auto found = kept->find (id);
        if (found == kept->end())
            return {};
        bool standsIn = false;
        for (const auto& entry : found->second)
            if (! entry.twin)
            {
                record.heard = std::max (record.heard, entry.heard);
                record.acted = record.acted || entry.acted;
                if (entry.tag == tag)
                    ownText = entry.text;
                // What a confirmed entry says of its device stays until the device
                // itself confirms it.
                standsIn = standsIn || (entry.confirmed && ! confirmed);
            }
        if (! standsIn)
            vforgetKept (id, false);
    }
    const auto element = ownText.isNotEmpty() ? VUtility::VparseXml (ownText) : nullptr;
    return element != nullptr ? element->getStringAttribute ("LOCAL_PASS") : juce::String();
}

void VRememberedDevices::VdeviceGone (const Device& device, bool setAside, int setAsideCap)
{
    const auto id = device.id;
    {
        const juce::ScopedLock sl (lock);
        auto record = records[id];
        records.erase (id);
        if (userRemovals.count (id) != 0)
        {
            // The user's choice: the ID is forgotten, every entry of it. A unit that
            // only gave its place in its family's total keeps the entry that stands in
            // for it: it still answers, and without its entry it would come back as a
            // stranger.
            if (const auto found = kept->find (id); found != kept->end() && ! device.confirmed)
                for (const auto& entry : found->second)
                    if (! entry.twin && entry.gavePlace)
                        return;
            remembered.erase (id);
            vforgetKept (id, true);
            return;
        }
        const bool isRemembered = remembered.count (id) != 0;
        const auto found = kept->find (id);
        const Entry* standIn = nullptr;
        if (found != kept->end() && ! device.confirmed)
            for (const auto& entry : found->second)
                if (! entry.twin && entry.confirmed)
                    standIn = &entry;
        if (standIn != nullptr)
        {
            // The entry stood in for it: it stays as it is, heard when it was.
            auto& entries = vkeptForChange()[id];
            for (auto& entry : entries)
                if (! entry.twin && entry.confirmed)
                {
                    entry.heard = std::max (entry.heard, record.heard);
                    entry.acted = entry.acted || record.acted;
                    if (! entry.rank)
                        entry.rank = rememberedWritableRank (device.rank);
                    entry.text = rememberedWithOwnAttributes (entry.text, entry.heard, entry.acted, entry.rank, entry.anchor);
                }
            return;
        }
        if (! isRemembered && ! setAside)
            return;   // only heard of in this run: a flood must not grow the list
        auto& entries = vkeptForChange()[id];
        entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return ! e.twin; }), entries.end());
        Entry entry;
        entry.id = id;
        entry.tag = device.tag;
        entry.confirmed = device.confirmed;
        entry.heard = record.heard;
        entry.acted = record.acted;
        entry.anchor = device.confirmed ? device.anchor : 0;
        entry.gavePlace = setAside;
        // A device set aside keeps its rank with its mark.
        if (device.confirmed)
            entry.rank = rememberedWritableRank (device.rank);
        entry.text = rememberedWithOwnAttributes (device.text.trimStart(), record.heard, record.acted, entry.rank, entry.anchor);
        entries.insert (entries.begin(), std::move (entry));
        if (! isRemembered)
            vboundSetAside (id, device.tag, setAsideCap);
    }
}

void VRememberedDevices::vboundSetAside (uint64_t id, const juce::String& tag, int cap)
{
    if (const auto record = setAsideOf.find (id); record != setAsideOf.end())
    {
        setAsideBySequence[record->second.first].erase (record->second.second);
        setAsideOf.erase (record);
    }
    auto& order = setAsideBySequence[tag];
    order.emplace (++setAsideSequence, id);
    setAsideOf[id] = { tag, setAsideSequence };
    while (order.size() > (size_t) juce::jmax (1, cap))
        vforgetKept (order.begin()->second, false);   // drops its record too
}

void VRememberedDevices::VbeginUserRemoval (uint64_t id)
{
    const juce::ScopedLock sl (lock);
    userRemovals.insert (id);
}

void VRememberedDevices::VendUserRemoval (uint64_t id)
{
    const juce::ScopedLock sl (lock);
    userRemovals.erase (id);
}

bool VRememberedDevices::VgetKeptEntry (uint64_t id, Entry& out) const
{
    const juce::ScopedLock sl (lock);
    const auto found = kept->find (id);
    if (found == kept->end())
        return false;
    for (const auto& entry : found->second)
        if (! entry.twin)
        {
            out = entry;
            return true;
        }
    return false;
}

void VRememberedDevices::Vheard (uint64_t id)
{
    {
        const juce::ScopedLock sl (lock);
        records[id].heard = vwallNow();
    }
    VnoteChange();
}

bool VRememberedDevices::VuserActed (uint64_t id)
{
    {
        const juce::ScopedLock sl (lock);
        auto& record = records[id];
        if (record.acted)
            return false;
        record.acted = true;
    }
    VnoteChange();
    return true;
}

bool VRememberedDevices::VisUserActed (uint64_t id) const
{
    const juce::ScopedLock sl (lock);
    const auto record = records.find (id);
    return record != records.end() && record->second.acted;
}

void VRememberedDevices::VforgetKeptEntries (const std::function<bool (const Entry&)>& keep)
{
    {
        const juce::ScopedLock sl (lock);
        if (kept->empty() && unnumbered->empty())
            return;
        auto& map = vkeptForChange();
        for (auto it = map.begin(); it != map.end();)
        {
            auto& entries = it->second;
            entries.erase (std::remove_if (entries.begin(), entries.end(),
                                           [&] (const Entry& e) { return ! e.gavePlace && (! keep || ! keep (e)); }),
                           entries.end());
            if (entries.empty())
            {
                if (const auto record = setAsideOf.find (it->first); record != setAsideOf.end())
                {
                    setAsideBySequence[record->second.first].erase (record->second.second);
                    setAsideOf.erase (record);
                }
                it = map.erase (it);
            }
            else
            {
                ++it;
            }
        }
        auto& others = *unnumbered;
        others.erase (std::remove_if (others.begin(), others.end(), [&] (const Entry& e) { return ! keep || ! keep (e); }), others.end());
    }
    VnoteChange();
}

int VRememberedDevices::VgetKeptEntryCount() const
{
    const juce::ScopedLock sl (lock);
    size_t count = unnumbered->size();
    for (auto& entry : *kept)
        count += entry.second.size();
    return (int) count;
}

//==============================================================================
void VRememberedDevices::VnoteChange()
{
    dirty = true;
    if (! writeTimer.isTimerRunning())
        writeTimer.startTimer (writeGapMs / 4);
}

void VRememberedDevices::WriteTimer::timerCallback()
{
    owner.VwriteIfDue();
    if (! owner.dirty.load())
        stopTimer();
}

bool VRememberedDevices::VwriteIfDue()
{
    if (! dirty.load() || holds.load() > 0 || clock->VgetMilliseconds() - lastWrite.load() < writeGapMs)
        return false;
    vwrite (vtakeCopy(), false);
    return true;
}

bool VRememberedDevices::Vflush()
{
    if (dirty.load())
        return vwrite (vtakeCopy(), true);
    // A copy queued without a wait (a batch's end, a password) is on disk when this returns.
    bool timedOut = false;
    const int waitMs = rememberedWriteWaitMs();
    const bool written = fileThread->VwaitForQueued (waitMs, timedOut);
    if (timedOut)
        logRememberedWaitCut (waitMs);
    return written;
}

bool VRememberedDevices::VwriteNow()
{
    return vwrite (vtakeCopy(), false);
}

void VRememberedDevices::VbeginHold()
{
    ++holds;
}

void VRememberedDevices::VendHold()
{
    // The batch's changes are written together at its end, on the file's own thread.
    if (--holds == 0 && dirty.load() && clock->VgetMilliseconds() - lastWrite.load() >= writeGapMs)
        vwrite (vtakeCopy(), false);
}

std::unique_ptr<VRememberedDevices::Copy> VRememberedDevices::vtakeCopy()
{
    // A change made while the copy is taken marks the list again for the next write.
    dirty = false;
    lastWrite = clock->VgetMilliseconds();
    ++copiesTaken;

    auto copy = std::make_unique<Copy>();
    copy->file = VgetFile();
    DeviceSource source;
    {
        const juce::ScopedLock sl (lock);
        source = deviceSource;
    }
    if (source)
        source (copy->devices);

    const juce::ScopedLock sl (lock);
    const auto now = vwallNow();
    copy->records.reserve (copy->devices.size());
    for (const auto& device : copy->devices)
    {
        auto& record = records[device.id];
        if (device.heard)
            record.heard = now;
        copy->records.push_back (record);
        // A confirmed device writes its own entry: one that stood in for it goes.
        if (device.confirmed)
            if (const auto found = kept->find (device.id); found != kept->end())
                for (const auto& entry : found->second)
                    if (! entry.twin)
                    {
                        vforgetKept (device.id, false);
                        break;
                    }
    }
    copy->kept = kept;
    copy->unnumbered = unnumbered;
    copy->runStart = runStart;
    copy->readLimit = readLimit.load();
    return copy;
}

bool VRememberedDevices::vwrite (std::unique_ptr<Copy> copy, bool wait)
{
    {
        const juce::ScopedLock sl (lock);
        if (unwritable)
            return false;
    }
    copy->file.getParentDirectory().createDirectory();
    const auto sequence = fileThread->VqueueCopy (std::move (copy));
    if (! wait)
        return true;
    bool timedOut = false;
    const int waitMs = rememberedWriteWaitMs();
    const bool written = fileThread->VwaitForCopy (sequence, waitMs, timedOut);
    if (timedOut)
        logRememberedWaitCut (waitMs);
    return written;
}
