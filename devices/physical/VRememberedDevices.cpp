#include "devices/physical/VRememberedDevices.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "model/object/VXmlAttribute.h"

#include <algorithm>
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
    if (heard > 0)
        own << " " << VRememberedDevices::heardAttribute << "=\"" << juce::String ((juce::int64) heard) << "\"";
    if (acted)
        own << " " << VRememberedDevices::actedAttribute << "=\"TRUE\"";
    if (rank)
        own << " " << VRememberedDevices::rankAttribute << "=\"" << juce::String (*rank) << "\"";
    if (anchor != 0)
        own << " " << VRememberedDevices::anchorAttribute << "=\"" << VUtility::VgetIPAddressString (anchor) << "\"";
    return own.isEmpty() ? plain : plain.substring (0, end) + own + plain.substring (end);
}

std::optional<uint64_t> rememberedRankOf (const VRememberedDevices::Entry& entry)
{
    return entry.ranked ? std::optional<uint64_t> (entry.rank) : std::nullopt;
}

juce::String rememberedTimeText (int64_t ms)
{
    return ms > 0 ? juce::Time (ms).toISO8601 (true) : juce::String ("never");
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
    size_t budget = 0;
    uint64_t sequence = 0;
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

    /** Kept entries a write left out to stay within its budget, for the owner to forget. */
    std::vector<uint64_t> VtakeLeftOut()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return std::exchange (leftOut, {});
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
            std::vector<uint64_t> left;
            const bool result = VwriteCopy (*copy, left);
            lastWriter = juce::Thread::getCurrentThreadId();
            {
                const std::lock_guard<std::mutex> guard (mutex);
                written = std::max (written, copy->sequence);
                lastResult = result;
                leftOut.insert (leftOut.end(), left.begin(), left.end());
            }
        }
    }

    /** Composes the file from a copy, within its budget, and writes it. */
    bool VwriteCopy (Copy& copy, std::vector<uint64_t>& left);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::function<void()>> reads;
    std::unique_ptr<Copy> waiting;
    uint64_t taken = 0, written = 0;
    bool lastResult = true, exiting = false, working = false;
    std::vector<uint64_t> leftOut;
    VRepeatedLogLine leftOutLine { 1 };
};

bool VRememberedDevices::FileThread::VwriteCopy (Copy& copy, std::vector<uint64_t>& left)
{
    // One piece a written element: the devices and the kept entries together in ID
    // order, an ID's kept entries after its device's own one.
    struct Piece
    {
        juce::String text;
        uint64_t id = 0;
        int64_t heard = 0;
        bool acted = false, confirmed = false, device = false;
        bool besideDevice = false;   ///< a kept entry of an ID that is a device now (a twin)
    };
    std::vector<Piece> pieces;
    pieces.reserve (copy.devices.size() + copy.kept->size() + copy.unnumbered->size());
    const auto keptPiece = [] (const Entry& entry) { return Piece { entry.text, entry.id, entry.heard, entry.acted, entry.confirmed, false }; };
    auto kept = copy.kept->begin();
    const auto end = copy.kept->end();
    for (size_t n = 0; n < copy.devices.size(); ++n)
    {
        auto& device = copy.devices[n];
        if (device.write)
            device.text = device.write();
        for (; kept != end && kept->first < device.id; ++kept)
            for (const auto& entry : kept->second)
                pieces.push_back (keptPiece (entry));
        const std::vector<Entry>* own = kept != end && kept->first == device.id ? &kept->second : nullptr;
        const auto& record = copy.records[n];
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
            const auto rank = device.rank ? device.rank : rememberedRankOf (*standIn);
            pieces.push_back ({ rememberedWithOwnAttributes (standIn->text, heard, acted, rank, device.anchor != 0 ? device.anchor : standIn->anchor),
                                device.id, heard, acted, true, true });
        }
        else
        {
            pieces.push_back ({ rememberedWithOwnAttributes (device.text, record.heard, record.acted, device.confirmed ? device.rank : std::nullopt,
                                                             device.confirmed ? device.anchor : 0),
                                device.id, record.heard, record.acted, device.confirmed, true });
        }
        if (own != nullptr)
        {
            for (const auto& entry : *own)
                if (entry.twin)
                {
                    pieces.push_back (keptPiece (entry));
                    pieces.back().besideDevice = true;
                }
            ++kept;
        }
    }
    for (; kept != end; ++kept)
        for (const auto& entry : kept->second)
            pieces.push_back (keptPiece (entry));
    for (const auto& entry : *copy.unnumbered)
        pieces.push_back (keptPiece (entry));

    // Within the budget: past it the entries the user never acted on go, those not heard
    // in this run and unconfirmed first, each heard longest ago first.
    constexpr size_t frameBytes = 512;   // declaration, header element, list and root tags
    size_t total = frameBytes;
    for (const auto& piece : pieces)
        total += std::strlen (piece.text.toRawUTF8()) + 1;
    std::vector<bool> leftOutPiece (pieces.size(), false);
    if (total > copy.budget)
    {
        std::vector<size_t> order;
        for (size_t i = 0; i < pieces.size(); ++i)
            if (! pieces[i].acted)
                order.push_back (i);
        const auto rank = [&] (size_t i)
        {
            const auto& p = pieces[i];
            return std::make_tuple (p.heard >= copy.runStart, p.device, p.confirmed, p.heard);
        };
        std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return rank (a) < rank (b); });
        for (const auto i : order)
        {
            if (total <= copy.budget)
                break;
            total -= std::strlen (pieces[i].text.toRawUTF8()) + 1;
            leftOutPiece[i] = true;
            // An entry without a device is forgotten; one beside a device is only left
            // out of this write.
            if (! pieces[i].device && ! pieces[i].besideDevice)
                left.push_back (pieces[i].id);
            juce::int64 repeats = 0;
            if (leftOutLine.Voccur (juce::Time::getMillisecondCounterHiRes(), repeats))
                leftOutLine.Vwrite ("VRememberedDevices::FileThread::VwriteCopy: the device list stays below " + juce::String ((juce::int64) copy.budget)
                                        + " bytes: left out device ID " + juce::String ((juce::int64) pieces[i].id)
                                        + " (last heard " + rememberedTimeText (pieces[i].heard) + ")",
                                    repeats);
        }
    }

    bool headerFailed = false, footerFailed = false;
    const bool done = VUtility::VwriteFileThroughTemp (copy.file, [&] (juce::OutputStream& stream)
    {
        if (! VUtility::VwriteXMLHeader (stream, xmlType) || ! VUtility::VwriteToStream (stream, "\n<DEVICES>"))
        {
            headerFailed = true;
            return false;
        }
        for (size_t i = 0; i < pieces.size(); ++i)
            if (! leftOutPiece[i] && (! VUtility::VwriteToStream (stream, "\n") || ! VUtility::VwriteToStream (stream, pieces[i].text)))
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
    if (! fileThread->waitForThreadToExit (lastWriteWaitMs))
    {
        VUtility::VlogMessageString (1, "VRememberedDevices: the device list's file thread still works after "
                                            + juce::String (lastWriteWaitMs) + " ms; it is left to end with the process");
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

    int order = 0, unnumberedLines = 0;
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
            entry.heard = (int64_t) juce::jmin (VXmlAttribute::VreadUInt64 (*element, heardAttribute), (uint64_t) std::numeric_limits<int64_t>::max());
            entry.acted = VXmlAttribute::VreadFlag (*element, actedAttribute);
            VUtility::VparseIPAddress (element->getStringAttribute (anchorAttribute), entry.anchor);
            entry.ranked = entry.confirmed && element->hasAttribute (rankAttribute);
            entry.rank = entry.ranked ? VXmlAttribute::VreadUInt64 (*element, rankAttribute) : 0;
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
    {
        const juce::ScopedLock sl (lock);
        runStart = vwallNow();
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
        for (const auto& [id, entries] : map)
            for (const auto& entry : entries)
                if (entry.ranked)
                    highestRank = std::max (highestRank, entry.rank);
        if (boundsOf)
            vapplyBounds (boundsOf, forgotten);
    }
    read.entries.clear();
    read.unnumbered.clear();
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
            forgotten.add ("VRememberedDevices::VtakeRead: forgot device ID " + juce::String ((juce::int64) candidate.id) + " ("
                           + key.first + (key.second ? ", confirmed" : "") + ", last heard " + rememberedTimeText (candidate.heard)
                           + "): its kind keeps " + juce::String ((juce::int64) bound) + " such entries not heard since");
        }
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
                    if (device.rank && ! entry.ranked)
                    {
                        entry.rank = *device.rank;
                        entry.ranked = true;
                    }
                    entry.text = rememberedWithOwnAttributes (entry.text, entry.heard, entry.acted, rememberedRankOf (entry), entry.anchor);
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
        if (device.rank && device.confirmed)
        {
            entry.rank = *device.rank;
            entry.ranked = true;
        }
        entry.text = rememberedWithOwnAttributes (device.text.trimStart(), record.heard, record.acted, rememberedRankOf (entry), entry.anchor);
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

bool VRememberedDevices::VgetKeptEntry (uint64_t id, juce::String& tag, juce::String& text) const
{
    const juce::ScopedLock sl (lock);
    const auto found = kept->find (id);
    if (found == kept->end())
        return false;
    for (const auto& entry : found->second)
        if (! entry.twin)
        {
            tag = entry.tag;
            text = entry.text;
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
    const bool written = fileThread->VwaitForQueued (lastWriteWaitMs, timedOut);
    if (timedOut)
        VUtility::VlogMessageString (1, "VRememberedDevices: the device list was not on disk after " + juce::String (lastWriteWaitMs)
                                            + " ms; the wait for it was cut");
    vforgetLeftOut();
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
    vforgetLeftOut();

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
    copy->budget = VgetFileBudget();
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
    const bool written = fileThread->VwaitForCopy (sequence, lastWriteWaitMs, timedOut);
    if (timedOut)
        VUtility::VlogMessageString (1, "VRememberedDevices: the device list was not on disk after " + juce::String (lastWriteWaitMs)
                                            + " ms; the wait for it was cut");
    vforgetLeftOut();
    return written;
}

void VRememberedDevices::vforgetLeftOut()
{
    const auto leftOut = fileThread->VtakeLeftOut();
    const juce::ScopedLock sl (lock);
    for (const auto id : leftOut)
        vforgetKept (id, true);
}
