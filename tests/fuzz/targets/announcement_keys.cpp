// What a UDP server keeps while every processor is busy: the first byte picks the
// family whose key names what a message is about (first line, second line, serial
// bridge) and the queue's bound (1 to 8); the rest is a list of messages, each a
// length byte and that many bytes. Each message goes through the family's key and
// into the waiting queue; what the queue then gives back must be what a plain model
// of the rules keeps: a keyed message takes the place of the waiting one of its key,
// and past the bound the oldest goes.
#include "fuzz/VFuzzTarget.h"

#include "devices/boreline/VBorelineService.h"
#include "devices/ip232/VIP232Service.h"
#include "devices/marwen/VMarwenDiscovery.h"
#include "net/VUDPWaitingQueue.h"

#include <deque>
#include <string>

namespace
{
using AnnouncementKey = uint64_t (*) (const uint8_t*, int);

struct ModelEntry
{
    uint64_t key;
    std::string bytes;
};
} // namespace

VFUZZ_TARGET (announcement_keys) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const AnnouncementKey keys[] = { &VMarwenDiscovery::VgetAnnouncementKey, &VBorelineService::VgetAnnouncementKey,
                                            &VIP232Service::VgetAnnouncementKey };
    const auto keyOf = keys[(data[0] & 0x0f) % 3];
    const int bound = 1 + ((data[0] >> 4) & 0x07);

    VUDPWaitingQueue queue (bound);
    std::deque<ModelEntry> model;
    int64_t dropped = 0;
    size_t at = 1;
    while (at < size)
    {
        const size_t length = juce::jmin ((size_t) data[at], size - at - 1);
        const auto* message = data + at + 1;
        at += 1 + length;

        const uint64_t key = keyOf (message, (int) length);
        // The same bytes always name the same thing.
        VFUZZ_CHECK (keyOf (message, (int) length) == key);
        const std::string bytes (reinterpret_cast<const char*> (message), length);

        bool replaced = false;
        if (key != 0)
            for (auto& entry : model)
                if (entry.key == key)
                {
                    entry.bytes = bytes;
                    replaced = true;
                    break;
                }
        if (! replaced)
        {
            while ((int) model.size() >= bound)
            {
                model.pop_front();
                ++dropped;
            }
            model.push_back ({ key, bytes });
        }

        queue.Vadd (message, (int) length, key);
        VFUZZ_CHECK (queue.Vsize() == (int) model.size());
        VFUZZ_CHECK (queue.Vsize() <= bound);
        VFUZZ_CHECK (queue.VgetDroppedCount() == dropped);
    }

    VUDPMessageBatch batch;
    VFUZZ_CHECK (queue.VtakeInto (batch, bound) == (int) model.size());
    VFUZZ_CHECK (queue.VisEmpty());
    for (int i = 0; i < batch.Vsize(); ++i)
        VFUZZ_CHECK (std::string (reinterpret_cast<const char*> (batch.VgetData (i)), (size_t) batch.VgetLength (i))
                     == model[(size_t) i].bytes);
    return 0;
}
