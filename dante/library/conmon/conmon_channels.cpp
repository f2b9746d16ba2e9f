#include "dante/library/conmon/conmon_channels.h"

#include <cstdlib>
#include <cstring>

aud_error conmon_channels_new (aud_env* env, const conmon_networks* networks, const aud_interface* interfaces,
                               uint32_t mask, bool ignore_own, conmon_channels** set)
{
    if (set == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* s = static_cast<conmon_channels*> (std::calloc (1, sizeof (conmon_channels)));
    if (s == nullptr)
        return AUD_ERR_NOMEMORY;
    s->env = env;
    s->networks = networks;
    s->interfaces = interfaces;
    s->ignore_own = ignore_own;
    s->map_networks = true;
    for (int type = 0; type < CONMON_NUM_CHANNEL_TYPES; ++type)
    {
        if ((mask & (1u << type)) == 0)
            continue;
        auto* channel = static_cast<conmon_channel*> (std::calloc (1, sizeof (conmon_channel)));
        if (channel == nullptr)
        {
            conmon_channels_delete (s);
            return AUD_ERR_NOMEMORY;
        }
        channel->type = (conmon_channel_type) type;
        channel->enabled = true;
        channel->reads_per_event = 32;
        s->channels[type] = channel;
    }
    *set = s;
    return AUD_SUCCESS;
}

void conmon_channels_delete (conmon_channels* set)
{
    if (set == nullptr)
        return;
    for (conmon_channel* channel : set->channels)
        std::free (channel);
    std::free (set);
}

aud_error conmon_channels_initialise (conmon_channels* set)
{
    for (conmon_channel* channel : set->channels)
        if (channel != nullptr)
            return AUD_ERR_NOTSUPPORTED;
    return AUD_SUCCESS;
}

aud_error conmon_channels_update (conmon_channels*) { return AUD_SUCCESS; }
aud_error conmon_channels_process (conmon_channels*) { return AUD_SUCCESS; }

void conmon_channels_set_server_id (conmon_channels* set, const conmon_source_id* id)
{
    set->has_server_id = id != nullptr;
    if (id != nullptr)
        set->server_id = *id;
    else
        std::memset (&set->server_id, 0, sizeof (set->server_id));
}

void conmon_channels_set_map_networks (conmon_channels* set, bool map_networks) { set->map_networks = map_networks; }

void conmon_channels_set_enabled (conmon_channels* set, conmon_channel_type type, bool enabled)
{
    if (conmon_channel* channel = conmon_channels_get (set, type))
        channel->enabled = enabled;
}

void conmon_channels_close_tx_sockets (conmon_channels*) {}

conmon_channel* conmon_channels_get (conmon_channels* set, conmon_channel_type type)
{
    return set != nullptr && type < CONMON_NUM_CHANNEL_TYPES ? set->channels[type] : nullptr;
}

aud_error conmon_channel_initialise_remote_unicast (conmon_channel*, uint16_t) { return AUD_ERR_NOTSUPPORTED; }
aud_error conmon_channel_initialise_remote_multicast (conmon_channel*, uint16_t, uint32_t) { return AUD_ERR_NOTSUPPORTED; }

void conmon_channel_set_max_reads (conmon_channel* channel, uint16_t reads)
{
    if (channel != nullptr)
        channel->reads_per_event = reads == 0 ? 32 : reads;
}

uint16_t conmon_channel_get_port (const conmon_channel* channel) { return channel != nullptr ? channel->port : 0; }
