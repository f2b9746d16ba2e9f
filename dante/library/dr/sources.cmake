list (APPEND PELORA_SOURCES
    dante/library/dr/dgcp_message.cpp
    dante/library/dr/dr_channel.cpp
    dante/library/dr/dr_channel_format.cpp
    dante/library/dr/dr_device.cpp
    dante/library/dr/dr_device_addresses.cpp
    dante/library/dr/dr_device_lookup.cpp
    dante/library/dr/dr_device_properties.cpp
    dante/library/dr/dr_devices.cpp
    dante/library/dr/dr_devices_domain.cpp
    dante/library/dr/dr_error.cpp
    dante/library/dr/dr_flows.cpp
    dante/library/dr/dr_txlabels.cpp
)
