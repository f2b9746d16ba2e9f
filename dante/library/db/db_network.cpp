/*
 * Keeps a registry of devices, their channels and labels, and SDP sessions, and tells a callback
 * what was added, modified or removed. Updates find or create the node, set a kind bit in the word
 * of the network that saw it, and report if something differed; removals clear that bit and drop a
 * node once nothing holds it. The presence flags are the union of the per-network words, so a node
 * seen on two networks outlives its loss on one. Devices stay sorted by name without regard to
 * case, channels by id and labels by exact name. The network owns its nodes, and SDP nodes sit in
 * a list of their own.
 */
#include "dante/library/db/db_network.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include <type_traits>

// The kinds' values are compared whole for change detection: they may have no padding.
static_assert (std::has_unique_object_representations_v<db_media_info>, "padding in db_media_info");
static_assert (std::has_unique_object_representations_v<db_conmon_info>, "padding in db_conmon_info");
static_assert (std::has_unique_object_representations_v<db_ziz_info>, "padding in db_ziz_info");
static_assert (std::has_unique_object_representations_v<db_mode_info>, "padding in db_mode_info");

// Resets the whole struct before setting the defaults, so earlier contents are lost; a null config
// is ignored.
void db_browse_config_init (db_browse_config* config)
{
    if (config == nullptr)
        return;
    *config = {};
    // With one network, only net 0 gets a presence word of its own in dbNetworkWord; other values
    // of net share the last word.
    config->num_networks = 1;
    config->network_mask = 0xFFFFFFFFu;
    config->accept_loopback = 1;
    config->resolve_timeout_s = 30;
}

namespace
{
    // Only the kinds that mark a device's own presence. The media channel bit is left out because
    // it is set on channels and labels.
    constexpr uint32_t dbAllKinds = DB_BROWSE_TYPE_MEDIA_DEVICE | DB_BROWSE_TYPE_CONMON_DEVICE
                                  | DB_BROWSE_TYPE_SAFE_MODE | DB_BROWSE_TYPE_UPGRADE_MODE | DB_BROWSE_TYPE_ZIZ_DEVICE;

    /** Makes room for one more entry (8 first, doubling). */
    template <typename T>
    bool dbNetworkGrow (T*** array, size_t count, size_t* capacity, size_t first = 8)
    {
        // A free slot already exists, so a later dbNetworkInsertAt cannot run past the end.
        if (count < *capacity)
            return true;
        const size_t wanted = *capacity == 0 ? first : *capacity * 2;
        // realloc leaves the old block intact when it fails, so the array and its capacity are
        // changed only after success. With the default first size, a full array of 8 grows to 16.
        auto* grown = static_cast<T**> (std::realloc (*array, wanted * sizeof (T*)));
        if (grown == nullptr)
            return false;
        *array = grown;
        *capacity = wanted;
        return true;
    }

    // Needs a spare slot, so dbNetworkGrow must have succeeded first. The caller picks the place
    // that keeps the array's order.
    template <typename T>
    void dbNetworkInsertAt (T** array, size_t* count, size_t at, T* item)
    {
        // The ranges overlap, hence memmove. With 5 entries and at = 2, the 3 pointers from index
        // 2 move up to index 3.
        std::memmove (array + at + 1, array + at, (*count - at) * sizeof (T*));
        array[at] = item;
        ++*count;
    }

    // Takes out the pointer only. The node itself stays allocated, so the caller can still report
    // it and must then free it.
    template <typename T>
    void dbNetworkEraseAt (T** array, size_t* count, size_t at)
    {
        std::memmove (array + at, array + at + 1, (*count - at - 1) * sizeof (T*));
        --*count;
    }

    // Refuses null, empty and overlong names. The strict comparison keeps room for the terminating
    // zero, which the later strcpy calls rely on.
    bool dbNetworkNameFits (const char* name)
    {
        return name != nullptr && name[0] != 0 && std::strlen (name) < DB_NAME_SIZE;
    }

    // Maps a network index to its presence word. An index outside the configured count, or not
    // below DB_MAX_NETWORKS, goes to the extra word at index DB_MAX_NETWORKS, so the result can
    // index words in either case. With no config, one network is assumed: net 0 gives word 0 and
    // net 1 gives the extra word.
    unsigned dbNetworkWord (const db_network* network, unsigned net)
    {
        const unsigned n = network->config != nullptr ? network->config->num_networks : 1;
        return net < n && net < DB_MAX_NETWORKS ? net : DB_MAX_NETWORKS;
    }

    // Must run after each change to a word, since the drop checks read only the union. If words 0
    // and 1 both hold a bit and word 0 loses it, the flag stays set through word 1.
    void dbNetworkRecompute (db_presence* p)
    {
        p->flags = 0;
        for (uint32_t w : p->words)
            p->flags |= w;
    }

    /** Sets the bit in the network's word; true when it was newly set. */
    bool dbNetworkSetBit (db_presence* p, unsigned word, uint32_t bit)
    {
        if ((p->words[word] & bit) != 0)
            return false;
        p->words[word] |= bit;
        dbNetworkRecompute (p);
        return true;
    }

    // True means this network held the bit, not that the node lost the kind: the flags may still
    // carry it through another word.
    bool dbNetworkClearBit (db_presence* p, unsigned word, uint32_t bit)
    {
        if ((p->words[word] & bit) == 0)
            return false;
        p->words[word] &= ~bit;
        dbNetworkRecompute (p);
        return true;
    }

    // Passes devices, channels, labels and SDP nodes alike through the device member, so the
    // receiver must use kind to know what the pointer really refers to. The record lives on the
    // stack and is valid only during the callback.
    void dbNetworkReport (db_network* network, uint32_t kind, void* node, db_node_change change)
    {
        if (network->node_changed == nullptr)
            return;
        db_node record {};
        record.kind = kind;
        record.device = static_cast<db_device*> (node);
        network->node_changed (network->context, &record, change);
    }

    // Only ever raises the caller's flag and never lowers it, so one flag can gather the result of
    // several calls. The pointer may be null.
    void dbNetworkSet (bool* changed)
    {
        if (changed != nullptr)
            *changed = true;
    }

    // Frees the labels along with the channel, without reporting them. The channel must already be
    // out of its device's array, or the device itself must be going.
    void dbNetworkFreeChannel (db_channel* channel)
    {
        for (size_t i = 0; i < channel->num_labels; ++i)
            std::free (channel->labels[i]);
        std::free (channel->labels);
        std::free (channel);
    }

    // Frees the whole subtree without reports. The device must no longer be reachable through the
    // network's array.
    void dbNetworkFreeDevice (db_device* device)
    {
        for (size_t i = 0; i < device->num_channels; ++i)
            dbNetworkFreeChannel (device->channels[i]);
        std::free (device->channels);
        std::free (device);
    }

    // The node owns both its SDP and its copy of the name, so they go with it.
    void dbNetworkFreeSdp (db_sdp_node* node)
    {
        db_sdp_delete (node->sdp);
        std::free (node->name);
        std::free (node);
    }

    /** Binary search by name; `*at` is the place of the name whether found or not. */
    bool dbNetworkLocateDevice (const db_network* network, const char* name, size_t* at)
    {
        // Relies on the array being sorted by strcasecmp. With amp, desk and mic, a search for
        // hall first tests index 1 and moves low to 2, then tests index 2 and sets high to 2,
        // which gives 2 as the place to insert. Desk matches desk at once.
        size_t low = 0, high = network->num_devices;
        while (low < high)
        {
            const size_t mid = (low + high) / 2;
            const int c = strcasecmp (network->devices[mid]->name, name);
            if (c == 0)
            {
                *at = mid;
                return true;
            }
            if (c < 0)
                low = mid + 1;
            else
                high = mid;
        }
        *at = low;
        return false;
    }

    // Returns the device of that name or makes an empty one. A new device is not reported here:
    // added tells the caller to do so, which lets it fill in the data first. An existing device
    // keeps the spelling it was created with.
    aud_error dbNetworkFindOrAddDevice (db_network* network, const char* name, db_device** out, bool* added)
    {
        *added = false;
        if (name == nullptr || std::strlen (name) >= DB_NAME_SIZE || name[0] == 0)
            return AUD_ERR_INVALIDPARAMETER;
        size_t at = 0;
        if (dbNetworkLocateDevice (network, name, &at))
        {
            *out = network->devices[at];
            return AUD_SUCCESS;
        }
        // Room is made before the device is allocated, so a failure at either step leaves the list
        // of devices as it was.
        if (! dbNetworkGrow (&network->devices, network->num_devices, &network->max_devices))
            return AUD_ERR_NOMEMORY;
        auto* device = static_cast<db_device*> (std::calloc (1, sizeof (db_device)));
        if (device == nullptr)
            return AUD_ERR_NOMEMORY;
        device->network = network;
        std::strcpy (device->name, name);
        // Inserting at the place the search returned keeps the order that the binary search
        // depends on.
        dbNetworkInsertAt (network->devices, &network->num_devices, at, device);
        *out = device;
        *added = true;
        return AUD_SUCCESS;
    }

    /** Removes a device left with neither presence nor channels (REMOVED); true then. */
    bool dbNetworkDropDeviceIfEmpty (db_network* network, db_device* device)
    {
        // Channels keep a device alive even when no network announces the device itself.
        if (device->presence.flags != 0 || device->num_channels != 0)
            return false;
        size_t at = 0;
        if (dbNetworkLocateDevice (network, device->name, &at))
            dbNetworkEraseAt (network->devices, &network->num_devices, at);
        // The device has left the array by now, so a lookup from the callback no longer finds it,
        // yet its memory must last until the report is over. After a true result the caller must
        // not touch the pointer again.
        dbNetworkReport (network, DB_NODE_DEVICE, device, DB_NODE_REMOVED);
        dbNetworkFreeDevice (device);
        return true;
    }

    // Stores the host only up to its first dot, so studio.local is kept as studio. A null host
    // stores an empty one, and the result tells whether the stored text changed.
    bool dbNetworkCopyHost (db_device* device, const char* host)
    {
        char cut[DB_NAME_SIZE] = {};
        if (host != nullptr)
        {
            size_t n = std::strcspn (host, ".");
            // Cuts an overlong label so that the zero-filled buffer still ends in a zero byte.
            n = n < DB_NAME_SIZE - 1 ? n : DB_NAME_SIZE - 1;
            std::memcpy (cut, host, n);
        }
        if (std::strcmp (cut, device->target_host) == 0)
            return false;
        std::memcpy (device->target_host, cut, sizeof (cut));
        return true;
    }

    // Stores the port and info that differ and tells whether either did. A null port means the
    // kind has none, and a null info counts as one with all members zeroed.
    template <typename Info>
    bool dbNetworkCopySection (uint16_t* port, Info* stored, uint16_t new_port, const Info* info)
    {
        bool differs = false;
        if (port != nullptr && *port != new_port)
        {
            *port = new_port;
            differs = true;
        }
        Info incoming {};
        if (info != nullptr)
            incoming = *info;
        // Comparing raw bytes is sound only because these types have no padding, which the
        // assertions at the top enforce. A type added here needs the same check.
        if (std::memcmp (stored, &incoming, sizeof (Info)) != 0)
        {
            *stored = incoming;
            differs = true;
        }
        return differs;
    }

    /** The shared pattern of the five device kinds; `apply` copies the kind's section
        into the device and tells whether anything differed. */
    template <typename Apply>
    aud_error dbNetworkUpdateKind (db_network* network, unsigned net, uint32_t bit, const char* name, const char* host,
                                   bool* changed, Apply apply)
    {
        db_device* device = nullptr;
        bool added = false;
        const aud_error e = dbNetworkFindOrAddDevice (network, name, &device, &added);
        if (e != AUD_SUCCESS)
            return e;
        bool differs = dbNetworkSetBit (&device->presence, dbNetworkWord (network, net), bit);
        // The call stands left of the || so that it runs even when an earlier step already found a
        // difference. Swapping the operands would skip the copy.
        differs = dbNetworkCopyHost (device, host) || differs;
        differs = apply (device) || differs;
        // The report comes after all copying, so the callback sees the finished device. An
        // announcement that repeats the stored state raises no report and leaves changed alone.
        if (differs || added)
        {
            dbNetworkSet (changed);
            dbNetworkReport (network, DB_NODE_DEVICE, device, added ? DB_NODE_ADDED : DB_NODE_MODIFIED);
        }
        return AUD_SUCCESS;
    }

    // Zeroes the stored data of one kind, so that a later announcement is compared with a blank
    // section instead of stale values.
    void dbNetworkEmptySection (db_device* device, uint32_t bit)
    {
        switch (bit)
        {
            case DB_BROWSE_TYPE_MEDIA_DEVICE:  device->media = {}; break;
            case DB_BROWSE_TYPE_CONMON_DEVICE: device->conmon = {}; break;
            case DB_BROWSE_TYPE_ZIZ_DEVICE:    device->ziz = {}; break;
            case DB_BROWSE_TYPE_SAFE_MODE:     device->safe_mode = {}; break;
            case DB_BROWSE_TYPE_UPGRADE_MODE:  device->upgrade_mode = {}; break;
            default: break;
        }
    }

    // Takes the given kinds away from one network only. An unknown name gives DB_ERR_NO_DEVICE.
    aud_error dbNetworkRemoveKinds (db_network* network, unsigned net, const char* name, uint32_t kinds, bool* changed)
    {
        if (name == nullptr)
            return AUD_ERR_INVALIDPARAMETER;
        size_t at = 0;
        if (! dbNetworkLocateDevice (network, name, &at))
            return DB_ERR_NO_DEVICE;
        db_device* device = network->devices[at];
        const unsigned word = dbNetworkWord (network, net);
        // Walks the single bits from the lowest up to the ziz bit, so a new device kind with a
        // higher bit needs this limit raised.
        for (uint32_t bit = 1; bit <= DB_BROWSE_TYPE_ZIZ_DEVICE; bit <<= 1)
        {
            if ((kinds & bit) == 0 || ! dbNetworkClearBit (&device->presence, word, bit))
                continue;
            // The section is shared by the networks, so it is emptied only when the last one
            // holding the kind has gone.
            if ((device->presence.flags & bit) == 0)
                dbNetworkEmptySection (device, bit);
            // No kind is left to vouch for the host. The device may still live on through its
            // channels, so the host must be cleared here.
            if (device->presence.flags == 0)
                device->target_host[0] = 0;
            dbNetworkSet (changed);
        }
        // One report covers all the kinds taken away in this call. The drop may free the device,
        // so nothing after it reads the pointer.
        if (! dbNetworkDropDeviceIfEmpty (network, device))
            dbNetworkReport (network, DB_NODE_DEVICE, device, DB_NODE_MODIFIED);
        return AUD_SUCCESS;
    }

    // Finds the channel by id or inserts a new one in id order: with ids 1 and 3, id 2 goes to
    // index 1. The format is used only for a new channel; an existing one is returned unchanged.
    aud_error dbNetworkFindOrAddChannel (db_device* device, uint16_t id, const dr_channel_format* format,
                                         db_channel** out, bool* added)
    {
        *added = false;
        size_t at = 0;
        while (at < device->num_channels && device->channels[at]->id < id)
            ++at;
        if (at < device->num_channels && device->channels[at]->id == id)
        {
            *out = device->channels[at];
            return AUD_SUCCESS;
        }
        // Starts with room for 2 channels, then doubles.
        if (! dbNetworkGrow (&device->channels, device->num_channels, &device->max_channels, 2))
            return AUD_ERR_NOMEMORY;
        auto* channel = static_cast<db_channel*> (std::calloc (1, sizeof (db_channel)));
        if (channel == nullptr)
            return AUD_ERR_NOMEMORY;
        channel->device = device;
        channel->id = id;
        if (format != nullptr)
            channel->format = *format;
        else
            dr_channel_format_clear (&channel->format);
        dbNetworkInsertAt (device->channels, &device->num_channels, at, channel);
        *out = channel;
        *added = true;
        return AUD_SUCCESS;
    }

    /** Removes a channel left with neither presence nor labels (REMOVED); true then. */
    bool dbNetworkDropChannelIfEmpty (db_network* network, db_channel* channel)
    {
        // Labels keep a channel alive even when the channel itself is not announced on any
        // network.
        if (channel->presence.flags != 0 || channel->num_labels != 0)
            return false;
        db_device* device = channel->device;
        for (size_t i = 0; i < device->num_channels; ++i)
            if (device->channels[i] == channel)
            {
                dbNetworkEraseAt (device->channels, &device->num_channels, i);
                break;
            }
        // As with devices, the channel is unlinked first, reported next and freed last. Its device
        // may now be empty too, and checking that is left to the caller.
        dbNetworkReport (network, DB_NODE_CHANNEL, channel, DB_NODE_REMOVED);
        dbNetworkFreeChannel (channel);
        return true;
    }
}

// ----------------------------------------------------------------------------------

aud_error db_network_new (const db_browse_config* config, uint32_t types, db_network** out)
{
    if (out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* network = static_cast<db_network*> (std::calloc (1, sizeof (db_network)));
    if (network == nullptr)
        return AUD_ERR_NOMEMORY;
    // The pointer is kept, not a copy, so the config must outlive the network. A later change to
    // num_networks alters how dbNetworkWord maps indices.
    network->config = config;
    network->types = types;
    *out = network;
    return AUD_SUCCESS;
}

void db_network_delete (db_network* network)
{
    if (network == nullptr)
        return;
    // Deleting is silent: with no callback set, nothing can be reported while the nodes are freed.
    network->node_changed = nullptr;
    db_network_clear (network, false);
    std::free (network->devices);
    std::free (network->sdps);
    std::free (network);
}

void db_network_clear_devices (db_network* network, bool notify)
{
    while (network->num_devices > 0)
    {
        // The count drops before the report, so the callback no longer finds the device. Taking
        // from the end avoids shifting, and the array keeps its capacity for reuse.
        db_device* device = network->devices[--network->num_devices];
        // Only the device is reported; its channels and labels go with it without reports of their
        // own.
        if (notify)
            dbNetworkReport (network, DB_NODE_DEVICE, device, DB_NODE_REMOVED);
        dbNetworkFreeDevice (device);
    }
}

void db_network_clear (db_network* network, bool notify)
{
    if (network == nullptr)
        return;
    db_network_clear_devices (network, notify);
    while (network->num_sdps > 0)
    {
        db_sdp_node* node = network->sdps[--network->num_sdps];
        if (notify)
            dbNetworkReport (network, DB_NODE_SDP, node, DB_NODE_REMOVED);
        dbNetworkFreeSdp (node);
    }
}

// The node callback runs inside the update and remove calls, which go on using their device and
// channel pointers afterwards. It must therefore not remove nodes from the same network.
void db_network_set_callbacks (db_network* network, void* context, db_node_changed_fn node_changed,
                               db_network_changed_fn network_changed)
{
    network->context = context;
    network->node_changed = node_changed;
    network->network_changed = network_changed;
}

// Matches without regard to case. The result stays owned by the network and is valid until that
// device is removed.
db_device* db_network_find_device (const db_network* network, const char* name)
{
    size_t at = 0;
    return name != nullptr && dbNetworkLocateDevice (network, name, &at) ? network->devices[at] : nullptr;
}

aud_error db_network_update_media_device (db_network* network, unsigned net, const char* name, const char* host,
                                          uint16_t port, const db_media_info* info, bool* changed)
{
    // The lambda runs after the device is found and its bit set, so a new port or info counts as a
    // change even when the network already held the kind.
    return dbNetworkUpdateKind (network, net, DB_BROWSE_TYPE_MEDIA_DEVICE, name, host, changed, [&] (db_device* d)
        { return dbNetworkCopySection (&d->media.port, &d->media.info, port, info); });
}

aud_error db_network_update_conmon_device (db_network* network, unsigned net, const char* name, const char* host,
                                           uint16_t port, const db_conmon_info* info, bool* changed)
{
    return dbNetworkUpdateKind (network, net, DB_BROWSE_TYPE_CONMON_DEVICE, name, host, changed, [&] (db_device* d)
        { return dbNetworkCopySection (&d->conmon.port, &d->conmon.info, port, info); });
}

aud_error db_network_update_ziz_device (db_network* network, unsigned net, const char* name, const char* host,
                                        uint16_t port, const db_ziz_info* info, bool* changed)
{
    return dbNetworkUpdateKind (network, net, DB_BROWSE_TYPE_ZIZ_DEVICE, name, host, changed, [&] (db_device* d)
        { return dbNetworkCopySection (&d->ziz.port, &d->ziz.info, port, info); });
}

aud_error db_network_update_safe_mode_device (db_network* network, unsigned net, const char* name, const char* host,
                                              uint16_t, const db_mode_info* info, bool* changed)
{
    // This kind stores no port, so the argument is ignored and a null port pointer skips that
    // comparison.
    return dbNetworkUpdateKind (network, net, DB_BROWSE_TYPE_SAFE_MODE, name, host, changed, [&] (db_device* d)
        { return dbNetworkCopySection<db_mode_info> (nullptr, &d->safe_mode, 0, info); });
}

aud_error db_network_update_upgrade_mode_device (db_network* network, unsigned net, const char* name,
                                                 const char* host, uint16_t, const db_mode_info* info, bool* changed)
{
    return dbNetworkUpdateKind (network, net, DB_BROWSE_TYPE_UPGRADE_MODE, name, host, changed, [&] (db_device* d)
        { return dbNetworkCopySection<db_mode_info> (nullptr, &d->upgrade_mode, 0, info); });
}

// ----------------------------------------------------------------------------------
// Channels and labels

aud_error db_network_update_media_channel (db_network* network, unsigned net, const char* channel_name,
                                           const char* device_name, uint16_t channel_id,
                                           const dr_channel_format* format, bool* changed)
{
    if (network == nullptr || ! dbNetworkNameFits (channel_name))
        return AUD_ERR_INVALIDPARAMETER;
    db_device* device = nullptr;
    bool device_added = false;
    aud_error e = dbNetworkFindOrAddDevice (network, device_name, &device, &device_added);
    if (e != AUD_SUCCESS)
        return e;
    // The device is reported before its channel, so the callback learns of the parent first.
    if (device_added)
    {
        dbNetworkSet (changed);
        dbNetworkReport (network, DB_NODE_DEVICE, device, DB_NODE_ADDED);
    }
    db_channel* channel = nullptr;
    bool channel_added = false;
    e = dbNetworkFindOrAddChannel (device, channel_id, format, &channel, &channel_added);
    if (e != AUD_SUCCESS)
    {
        // Undoes a device made just for this channel, which has neither presence nor channels yet.
        // A device that has either one stays.
        dbNetworkDropDeviceIfEmpty (network, device);
        return e;
    }
    // Name and format are taken over only when this network's bit is newly set. A channel first
    // created by a label has no name yet; it gets one here and is reported as MODIFIED, not ADDED.
    if (dbNetworkSetBit (&channel->presence, dbNetworkWord (network, net), DB_BROWSE_TYPE_MEDIA_CHANNEL))
    {
        std::strcpy (channel->name, channel_name);
        if (format != nullptr)
            channel->format = *format;
        dbNetworkSet (changed);
        dbNetworkReport (network, DB_NODE_CHANNEL, channel, channel_added ? DB_NODE_ADDED : DB_NODE_MODIFIED);
    }
    return AUD_SUCCESS;
}

aud_error db_network_update_media_label (db_network* network, unsigned net, const char* label_name,
                                         const char* device_name, uint16_t channel_id,
                                         const dr_channel_format* format, bool* changed)
{
    // a name that cannot be stored is refused before anything is added for it
    if (network == nullptr || ! dbNetworkNameFits (label_name))
        return AUD_ERR_INVALIDPARAMETER;
    db_device* device = nullptr;
    bool device_added = false;
    aud_error e = dbNetworkFindOrAddDevice (network, device_name, &device, &device_added);
    if (e != AUD_SUCCESS)
        return e;
    if (device_added)
    {
        dbNetworkSet (changed);
        dbNetworkReport (network, DB_NODE_DEVICE, device, DB_NODE_ADDED);
    }
    db_channel* channel = nullptr;
    bool channel_added = false;
    e = dbNetworkFindOrAddChannel (device, channel_id, format, &channel, &channel_added);
    if (e != AUD_SUCCESS)
    {
        dbNetworkDropDeviceIfEmpty (network, device);
        return e;
    }
    // A channel made for a label has no presence bit and no name of its own; the label alone keeps
    // it.
    if (channel_added)
    {
        dbNetworkSet (changed);
        dbNetworkReport (network, DB_NODE_CHANNEL, channel, DB_NODE_ADDED);
    }

    size_t at = 0;
    // Labels are sorted by strcmp, so unlike device names they differ by case: Mix and mix are two
    // labels.
    while (at < channel->num_labels && std::strcmp (channel->labels[at]->name, label_name) < 0)
        ++at;
    db_label* label = at < channel->num_labels && std::strcmp (channel->labels[at]->name, label_name) == 0
                          ? channel->labels[at] : nullptr;
    bool label_added = false;
    if (label == nullptr)
    {
        // If growing fails, label stays null, so both kinds of failure end in the check below.
        if (dbNetworkGrow (&channel->labels, channel->num_labels, &channel->max_labels))
            label = static_cast<db_label*> (std::calloc (1, sizeof (db_label)));
        if (label == nullptr)
        {
            // The channel must go first: while it is still listed, its device does not count as
            // empty.
            dbNetworkDropChannelIfEmpty (network, channel);
            dbNetworkDropDeviceIfEmpty (network, device);
            return AUD_ERR_NOMEMORY;
        }
        label->channel = channel;
        std::strcpy (label->name, label_name);
        dbNetworkInsertAt (channel->labels, &channel->num_labels, at, label);
        label_added = true;
    }
    // For a label already known on another network this is a MODIFIED report; a repeat on the same
    // network reports nothing.
    if (dbNetworkSetBit (&label->presence, dbNetworkWord (network, net), DB_BROWSE_TYPE_MEDIA_CHANNEL))
    {
        dbNetworkSet (changed);
        dbNetworkReport (network, DB_NODE_LABEL, label, label_added ? DB_NODE_ADDED : DB_NODE_MODIFIED);
    }
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------
// Removals

aud_error db_network_remove_media_device (db_network* network, unsigned net, const char* name, bool* changed)
{
    return dbNetworkRemoveKinds (network, net, name, DB_BROWSE_TYPE_MEDIA_DEVICE, changed);
}

aud_error db_network_remove_conmon_device (db_network* network, unsigned net, const char* name, bool* changed)
{
    return dbNetworkRemoveKinds (network, net, name, DB_BROWSE_TYPE_CONMON_DEVICE, changed);
}

aud_error db_network_remove_safe_mode_device (db_network* network, unsigned net, const char* name, bool* changed)
{
    return dbNetworkRemoveKinds (network, net, name, DB_BROWSE_TYPE_SAFE_MODE, changed);
}

aud_error db_network_remove_upgrade_mode_device (db_network* network, unsigned net, const char* name, bool* changed)
{
    return dbNetworkRemoveKinds (network, net, name, DB_BROWSE_TYPE_UPGRADE_MODE, changed);
}

aud_error db_network_remove_ziz_device (db_network* network, unsigned net, const char* name, bool* changed)
{
    return dbNetworkRemoveKinds (network, net, name, DB_BROWSE_TYPE_ZIZ_DEVICE, changed);
}

// Clears the five device kinds for one network. The device remains if another network still
// announces it or if it has channels.
aud_error db_network_remove_device (db_network* network, unsigned net, const char* name, bool* changed)
{
    return dbNetworkRemoveKinds (network, net, name, dbAllKinds, changed);
}

aud_error db_network_remove_kind_everywhere (db_network* network, uint32_t kind, bool* changed)
{
    // Accepts exactly one bit: 4 & 3 is 0 and passes, while 6 & 5 is 4 and is refused.
    if (network == nullptr || kind == 0 || (kind & (kind - 1)) != 0 || kind > DB_BROWSE_TYPE_ZIZ_DEVICE)
        return AUD_ERR_INVALIDPARAMETER;
    // From the last device back: a device emptied here leaves the array.
    for (size_t d = network->num_devices; d-- > 0;)
    {
        db_device* device = network->devices[d];
        // This kind is held by channels and labels, not by the device's own presence, so it needs
        // a walk through the tree.
        if (kind == DB_BROWSE_TYPE_MEDIA_CHANNEL)
        {
            // Going backwards means that erasing an entry shifts only those already visited. The
            // label loop below depends on the same order.
            for (size_t c = device->num_channels; c-- > 0;)
            {
                db_channel* channel = device->channels[c];
                for (size_t l = channel->num_labels; l-- > 0;)
                {
                    db_label* label = channel->labels[l];
                    bool cleared = false;
                    // The bound is inclusive so that the extra word for unconfigured networks is
                    // cleared as well. The call comes first in the || so that no word is skipped.
                    for (unsigned w = 0; w <= DB_MAX_NETWORKS; ++w)
                        cleared = dbNetworkClearBit (&label->presence, w, kind) || cleared;
                    if (cleared)
                        dbNetworkSet (changed);
                    if (label->presence.flags == 0)
                    {
                        // Unlinked before the report and freed after it, the same order as for
                        // channels and devices.
                        dbNetworkEraseAt (channel->labels, &channel->num_labels, l);
                        dbNetworkReport (network, DB_NODE_LABEL, label, DB_NODE_REMOVED);
                        std::free (label);
                    }
                }
                bool cleared = false;
                for (unsigned w = 0; w <= DB_MAX_NETWORKS; ++w)
                    cleared = dbNetworkClearBit (&channel->presence, w, kind) || cleared;
                if (cleared)
                    dbNetworkSet (changed);
                if (! dbNetworkDropChannelIfEmpty (network, channel) && cleared)
                    dbNetworkReport (network, DB_NODE_CHANNEL, channel, DB_NODE_MODIFIED);
            }
            // Only after all its channels are handled can the device turn out to be empty.
            dbNetworkDropDeviceIfEmpty (network, device);
            continue;
        }
        if ((device->presence.flags & kind) == 0)
            continue;
        for (unsigned w = 0; w <= DB_MAX_NETWORKS; ++w)
            dbNetworkClearBit (&device->presence, w, kind);
        // No word holds the kind any more, so the section can be emptied without checking the
        // flags.
        dbNetworkEmptySection (device, kind);
        if (device->presence.flags == 0)
            device->target_host[0] = 0;
        dbNetworkSet (changed);
        if (! dbNetworkDropDeviceIfEmpty (network, device))
            dbNetworkReport (network, DB_NODE_DEVICE, device, DB_NODE_MODIFIED);
    }
    return AUD_SUCCESS;
}

// Looks for a channel of that name first and tries labels only when none matches. The device name
// ignores case, while the channel or label name must match exactly.
aud_error db_network_remove_media_channel (db_network* network, unsigned net, const char* device_name,
                                           const char* name, bool* changed)
{
    if (network == nullptr || name == nullptr || device_name == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    db_device* device = db_network_find_device (network, device_name);
    if (device == nullptr)
        return DB_ERR_NO_DEVICE;
    const unsigned word = dbNetworkWord (network, net);

    for (size_t i = 0; i < device->num_channels; ++i)
    {
        db_channel* channel = device->channels[i];
        if (std::strcmp (channel->name, name) != 0)
            continue;
        if (dbNetworkClearBit (&channel->presence, word, DB_BROWSE_TYPE_MEDIA_CHANNEL))
            dbNetworkSet (changed);
        // If the channel goes, the device may be empty as well; if labels or another network keep
        // it, it is reported as modified.
        if (dbNetworkDropChannelIfEmpty (network, channel))
            dbNetworkDropDeviceIfEmpty (network, device);
        else
            dbNetworkReport (network, DB_NODE_CHANNEL, channel, DB_NODE_MODIFIED);
        // Leaving at once matters: the channel, and perhaps the device the loop reads, may have
        // been freed.
        return AUD_SUCCESS;
    }

    for (size_t i = 0; i < device->num_channels; ++i)
    {
        db_channel* channel = device->channels[i];
        for (size_t j = 0; j < channel->num_labels; ++j)
        {
            db_label* label = channel->labels[j];
            if (std::strcmp (label->name, name) != 0)
                continue;
            if (dbNetworkClearBit (&label->presence, word, DB_BROWSE_TYPE_MEDIA_CHANNEL))
                dbNetworkSet (changed);
            // The label stays while another network still holds it.
            if (label->presence.flags == 0)
            {
                dbNetworkEraseAt (channel->labels, &channel->num_labels, j);
                dbNetworkReport (network, DB_NODE_LABEL, label, DB_NODE_REMOVED);
                std::free (label);
                // The device can have become empty only if the channel went, so it is checked only
                // then.
                if (dbNetworkDropChannelIfEmpty (network, channel))
                    dbNetworkDropDeviceIfEmpty (network, device);
            }
            return AUD_SUCCESS;
        }
    }
    return DB_ERR_NO_CHANNEL;
}

// ----------------------------------------------------------------------------------
// SDP nodes

db_sdp_node* db_network_find_sdp (const db_network* network, uint32_t key, const char* name)
{
    if (network == nullptr || name == nullptr)
        return nullptr;
    // Key and name must both match. The list is not sorted, so the search is linear.
    for (size_t i = 0; i < network->num_sdps; ++i)
        if (network->sdps[i]->key == key && std::strcmp (network->sdps[i]->name, name) == 0)
            return network->sdps[i];
    return nullptr;
}

// Takes ownership of sdp whatever the result: it is stored in a node or deleted, also on the error
// paths. The caller must not use it afterwards.
aud_error db_network_update_sdp (db_network* network, unsigned, uint32_t key, const char* name, db_sdp* sdp,
                                 bool* changed)
{
    if (network == nullptr || name == nullptr || sdp == nullptr)
    {
        db_sdp_delete (sdp);
        return AUD_ERR_INVALIDPARAMETER;
    }
    // Two stored nodes can matter: the one with the same key and name, and the one whose SDP has
    // the same origin. They may be one and the same.
    db_sdp_node* by_name = db_network_find_sdp (network, key, name);
    size_t origin_at = network->num_sdps;
    for (size_t i = 0; i < network->num_sdps; ++i)
        if (db_sdp_same_origin (network->sdps[i]->sdp, sdp))
        {
            origin_at = i;
            break;
        }
    db_sdp_node* origin = origin_at < network->num_sdps ? network->sdps[origin_at] : nullptr;
    const uint64_t version = sdp->session.session_version;
    // The higher session version wins, and on a tie the higher key. With version 5 and key 10
    // stored, version 5 with key 12 replaces it, while version 4 is discarded.
    const bool older = origin != nullptr
                    && (origin->sdp->session.session_version < version
                        || (origin->sdp->session.session_version == version && origin->key < key));

    // the node and name are made first so that a failed allocation changes nothing
    db_sdp_node* node = nullptr;
    char* copy = nullptr;
    if (origin == nullptr || older)
    {
        copy = strdup (name);
        node = static_cast<db_sdp_node*> (std::calloc (1, sizeof (db_sdp_node)));
        // Replacing a node reuses its slot, so the array has to grow only for an origin not seen
        // before.
        const bool room = origin != nullptr
                       || dbNetworkGrow (&network->sdps, network->num_sdps, &network->max_sdps);
        if (copy == nullptr || node == nullptr || ! room)
        {
            std::free (copy);
            std::free (node);
            db_sdp_delete (sdp);
            return AUD_ERR_NOMEMORY;
        }
        node->key = key;
        node->name = copy;
        node->sdp = sdp;
    }

    // The same key and name now announce another session, so the old node is withdrawn. This
    // happens even if the incoming SDP is then discarded as not newer.
    if (by_name != nullptr && by_name != origin)
    {
        for (size_t i = 0; i < network->num_sdps; ++i)
            if (network->sdps[i] == by_name)
            {
                dbNetworkEraseAt (network->sdps, &network->num_sdps, i);
                // Erasing an earlier entry shifts the origin down: with the old node at 1 and the
                // origin at 3, the origin is now at 2.
                if (i < origin_at && origin != nullptr)
                    --origin_at;
                break;
            }
        dbNetworkReport (network, DB_NODE_SDP, by_name, DB_NODE_REMOVED);
        dbNetworkFreeSdp (by_name);
        dbNetworkSet (changed);
    }

    if (origin == nullptr)
    {
        // The slot was secured above, and the erase in between can only have freed another.
        network->sdps[network->num_sdps++] = node;
        dbNetworkSet (changed);
        dbNetworkReport (network, DB_NODE_SDP, node, DB_NODE_ADDED);
    }
    else if (older)
    {
        // The comparison must come before the old node is freed, because that deletes its SDP.
        const bool differs = db_sdp_compare (origin->sdp, sdp) != 0;
        network->sdps[origin_at] = node;
        dbNetworkFreeSdp (origin);
        // The node is swapped even when the contents are equal, so the new key and name apply from
        // now on. Pointers to the old node become invalid without a report in that case.
        if (differs)
        {
            dbNetworkSet (changed);
            dbNetworkReport (network, DB_NODE_SDP, node, DB_NODE_MODIFIED);
        }
    }
    else
    {
        // The stored SDP is at least as recent, so the incoming one is dropped; this still counts
        // as success.
        db_sdp_delete (sdp);
    }
    return AUD_SUCCESS;
}

aud_error db_network_remove_sdp (db_network* network, unsigned, uint32_t key, const char* name, bool* changed)
{
    // The lookup returns null for a null network or name, so those cases also end in
    // DB_ERR_NO_SDP.
    db_sdp_node* node = db_network_find_sdp (network, key, name);
    if (node == nullptr)
        return DB_ERR_NO_SDP;
    for (size_t i = 0; i < network->num_sdps; ++i)
        if (network->sdps[i] == node)
        {
            dbNetworkEraseAt (network->sdps, &network->num_sdps, i);
            break;
        }
    // The record points at the node, so freeing has to wait until the callback returns.
    dbNetworkReport (network, DB_NODE_SDP, node, DB_NODE_REMOVED);
    dbNetworkFreeSdp (node);
    dbNetworkSet (changed);
    return AUD_SUCCESS;
}

// Returns the device's own storage, not a copy, so the text is valid only as long as the device.
const char* db_device_get_name (const db_device* device)
{
    return device != nullptr ? device->name : nullptr;
}

// The kinds seen on any network, combined; a null device gives 0, the same as one known only
// through its channels.
uint32_t db_device_get_flags (const db_device* device)
{
    return device != nullptr ? device->presence.flags : 0;
}
