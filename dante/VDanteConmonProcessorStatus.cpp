// The status and change messages of Dante devices (the ConMon processor's half that
// runs on the Dante processing thread).

#include "dante/VDanteConmonProcessor.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/VDanteText.h"
#include "dante/library/conmon/conmon_client.h"
#include "dante/library/conmon/conmon_message.h"

#include <cstring>

namespace
{
    // These five change types are case labels in VhandleStatusBody beside the library's
    // CONMON_BODY constants. A value equal to one of the others there would be a duplicate case
    // label, which does not compile.
    constexpr uint16_t danteStatusTxChannelChange = 0x101;
    constexpr uint16_t danteStatusRxChannelChange = 0x102;
    constexpr uint16_t danteStatusTxLabelChange = 0x103;
    constexpr uint16_t danteStatusRxFlowChange = 0x105;
    constexpr uint16_t danteStatusPropertyChange = 0x106;
    // This type and the next are message types of queries, not of received bodies:
    // vhandleMANF_VERSIONS_STATUS passes them to VqueueConMonQuery, and the switch does not look
    // for them.
    constexpr uint16_t danteStatusVersionsQuery = 0x61;
    constexpr uint16_t danteStatusInterfaceQuery = 0x13;

    juce::String danteStatusQuoted (const juce::String& text) { return "\"" + text + "\""; }

    // Answers whether a handler may go on, and logs the handler's name when the device is null.
    // The switch in VhandleStatusBody is reached with a device, so this covers direct calls to the
    // public handlers.
    bool danteStatusHasDevice (VDanteProcessDevice* device, const char* handlerName)
    {
        if (device != nullptr)
            return true;
        VUtility::VlogMessageString (1, juce::String ("VDanteConmonProcessor->") + handlerName + ": Null ProcessDevice. Abort!");
        return false;
    }

    /** A text that lies inside the body: bounded by what is left of it. */
    juce::String danteStatusText (const char* text, const uint8_t* body, size_t size)
    {
        // A pointer before the body, or at or past its end, gives an empty text, so the
        // subtraction below yields at least 1.
        const auto* at = reinterpret_cast<const uint8_t*> (text);
        if (text == nullptr || body == nullptr || at < body || at >= body + size)
            return {};
        // The limit is the distance to the end of the body: a text at offset 180 of a 200-byte
        // body is read with a limit of 20, whether or not it has a terminating zero.
        return VdanteText (text, (size_t) (body + size - at));
    }

    // Packs the first eight bytes of an id into one integer, so a non-null pointer must have eight
    // readable bytes behind it. The bytes are taken in the machine's own order: 01 followed by
    // seven zeros gives 1 on a little-endian machine. A null id gives 0, the same value as eight
    // zero bytes.
    uint64_t danteStatusId (const uint8_t* id)
    {
        uint64_t value = 0;
        // Copying the bytes instead of casting the pointer works at any alignment; an id inside a
        // message body need not start on an eight-byte boundary.
        if (id != nullptr)
            std::memcpy (&value, id, sizeof (value));
        return value;
    }
}

// Being static, it has no object of its own and goes through VgetInstance. The type and index
// arguments are left unnamed because the switch reads the type from the body itself.
void VDanteConmonProcessor::vhandleConMonMessage (conmon_client* client, uint16_t, int, const conmon_message_head* head,
                                                  const uint8_t* body)
{
    if (client == nullptr || head == nullptr || body == nullptr)
        return;
    conmon_source_id source {};
    conmon_message_get_source_id (head, &source);
    // The head carries a source id, while the process-device list is searched by name, so the
    // client has to translate one into the other. A message whose source has no name yet is
    // dropped here.
    const char* name = conmon_client_get_device_name_for_id (client, &source);
    if (name == nullptr)
        return;
    // The body size comes from the head and travels with the body pointer into the accessors and
    // danteStatusText, which need it to know where the body ends.
    VgetInstance().VhandleStatusBody (VdanteText (name, danteDeviceNameCapacity), body, conmon_message_get_body_size (head));
}

// Finds the device anew for each message, so no device pointer is kept between messages. Status
// handlers get the body to read values from; change handlers get the device alone, because the
// message type is all they use.
void VDanteConmonProcessor::VhandleStatusBody (const juce::String& deviceName, const uint8_t* body, size_t size)
{
    auto* device = VDanteProcessDeviceList::VgetInstance().VgetProcessDevice (deviceName);
    if (device == nullptr || body == nullptr)
        return;

    switch (conmon_body_get_type (body, size))
    {
        case CONMON_BODY_INTERFACE_STATUS:      vhandleINTERFACE_STATUS (body, size, device); break;
        case CONMON_BODY_CLOCKING_STATUS:       vhandleCLOCKING_STATUS (body, size, device); break;
        case CONMON_BODY_IFSTATS_STATUS:        vhandleIFSTATS_STATUS (body, size, device); break;
        case CONMON_BODY_VERSIONS_STATUS:       vhandleVERSIONS_STATUS (body, size, device); break;
        case CONMON_BODY_SRATE_STATUS:          vhandleSRATE_STATUS (body, size, device); break;
        case CONMON_BODY_ENC_STATUS:            vhandleENC_STATUS (body, size, device); break;
        case CONMON_BODY_MANF_VERSIONS_STATUS:  vhandleMANF_VERSIONS_STATUS (body, size, device); break;
        case danteStatusTxChannelChange:        vhandleTX_CHANNEL_CHANGE (device); break;
        case danteStatusRxChannelChange:        vhandleRX_CHANNEL_CHANGE (device); break;
        case danteStatusTxLabelChange:          vhandleTX_LABEL_CHANGE (device); break;
        case danteStatusRxFlowChange:           vhandleRX_FLOW_CHANGE (device); break;
        case danteStatusPropertyChange:         vhandleTX_PROPERTY_CHANGE (device); break;
        default: break;   // identify status, routing ready and the rest: nothing to keep
    }
}

// Works through the interface records one at a time, stores their values in the device and sends
// up to three separate notices per record: address data, link state, then details. The record's
// position is the interface index throughout.
void VDanteConmonProcessor::vhandleINTERFACE_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device)
{
    if (! danteStatusHasDevice (device, "vhandleINTERFACE_STATUS"))
        return;

    // With a count of 0 the loop does not run, so the device keeps its stored values and no
    // listener is called.
    const uint16_t count = conmon_interface_status_get_num_interfaces (body, size);
    for (uint16_t i = 0; i < count; ++i)
    {
        const uint8_t* record = conmon_interface_status_get_interface (body, size, i);
        // A skipped record does not shift the later ones, since the index comes from the loop
        // counter: if record 0 is missing, record 1 is still stored as interface 1.
        if (record == nullptr)
            continue;
        const uint16_t flags = conmon_interface_get_flags (record);
        const uint8_t* mac = conmon_interface_get_mac (record);
        const uint32_t address = conmon_interface_get_address (record);
        const uint32_t netmask = conmon_interface_get_netmask (record);
        const uint32_t gateway = conmon_interface_get_gateway (record);
        const uint32_t dnsServer = conmon_interface_get_dns_server (record);
        const uint32_t linkSpeed = conmon_interface_get_link_speed (record);
        const int index = (int) i;

        // The first interface stands for the whole device: its MAC address gives the device ID, so
        // the later records leave the ID alone.
        if (i == 0)
        {
            const uint64_t macId = VUtility::VgetMACAddressValue (mac);
            VUtility::VlogMessageString (4, "Interface Update - Device Name: " + danteStatusQuoted (device->name)
                                                + " ID: " + danteStatusQuoted (juce::String ((juce::uint64) macId))
                                                + " Number of Interfaces: " + danteStatusQuoted (juce::String (count)));
            // An ID that is not temporary is kept even when the MAC address disagrees; the
            // difference is just logged. A temporary ID is replaced by the one made from the MAC
            // address.
            if (! VDanteProcessDeviceList::VisTemporaryID (device->deviceID))
            {
                if (device->deviceID != macId)
                    VUtility::VlogMessageString (1, "VDanteConmonProcessor->vhandleINTERFACE_STATUS: Already has a different Mac address for device:"
                                                        + device->name);
            }
            else
            {
                // The ID is changed before the notices below go out, so listeners are called after
                // the device has been moved to its lasting ID.
                VDanteProcessDeviceList::VgetInstance().VchangeProcessDeviceID (device->name, macId);
            }
        }

        // The three results are held in separate variables so that all three setters run. Joined
        // in one || expression, the first true result would keep the remaining values from being
        // stored.
        const bool countChanged = device->VsetNumberOfInterfaces ((int32_t) count);
        const bool macChanged = device->VsetDanteDeviceInterfaceMac (index, mac);
        const bool addressChanged = device->VsetDanteDeviceInterfaceIP (index, address);
        if (countChanged || macChanged || addressChanged)
        {
            VnotifyListeners ([device, index] (VDanteProcessorListener& l) { l.VdeviceInterfaceUpdateHandler (device, index); });
            // A device that cannot be routed yet is opened once its primary address is known.
            if (i == 0 && device->routingCapable == 0)
                VDanteBrowseProcessor::VgetInstance().VqueueDelayedDeviceAction (device, VDanteBrowseProcessor::openRoutingDevice);
        }

        // Bit 0 of the flags is the link state and bit 1, read further down, is the inverse of
        // DHCP. Flags of 1 give link up with DHCP 1; flags of 3 give link up with DHCP 0.
        const uint8_t linkUp = (uint8_t) (flags & 1u);
        // Sent for each record that is present, without comparing against an earlier state, so
        // listeners must cope with the same link state and speed arriving repeatedly.
        VnotifyListeners ([device, index, linkUp, linkSpeed] (VDanteProcessorListener& l) {
            l.VdeviceInterfaceOnlineStatusUpdateHandler (device, index, linkUp, linkSpeed);
        });

        // From here the setter stands to the left of || and the collected result to the right.
        // Swapping them would skip the remaining setters as soon as one reported a change.
        bool detailChanged = device->VsetDanteDeviceInterfaceSubnet (index, netmask);
        detailChanged = device->VsetDanteDeviceInterfaceGateway (index, gateway) || detailChanged;
        detailChanged = device->VsetDanteDeviceInterfaceDNS (index, dnsServer) || detailChanged;
        // The stored value is 1 when bit 1 is clear and 0 when it is set, so the test must stay
        // inverted.
        detailChanged = device->VsetDanteDeviceInterfaceDHCP (index, (flags & 2u) == 0 ? 1 : 0) || detailChanged;
        if (detailChanged)
            VnotifyListeners ([device, index] (VDanteProcessorListener& l) { l.VdeviceInterfaceDetailUpdateHandler (device, index); });
    }
}

// Handles two levels: the values of the device as a whole are stored first and share one notice,
// then each port's state is stored with a notice of its own.
void VDanteConmonProcessor::vhandleCLOCKING_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device)
{
    if (! danteStatusHasDevice (device, "vhandleCLOCKING_STATUS"))
        return;

    const uint16_t ports = conmon_clocking_status_get_num_ports (body, size);
    bool changed = device->VsetClockSyncState ((int32_t) conmon_clocking_status_get_sync_state (body, size));
    // The answer is turned into exactly 1 or 0 before it is stored, so the setter does not see
    // other non-zero values.
    changed = device->VsetPreferredMaster (conmon_clocking_status_is_preferred_master (body, size) ? 1 : 0) || changed;
    changed = device->VsetClockFlags ((int32_t) conmon_clocking_status_get_flags (body, size)) || changed;
    changed = device->VsetClockExtValue ((int32_t) conmon_clocking_status_get_ext_value (body, size)) || changed;
    changed = device->VsetClockExtState (conmon_clocking_status_get_ext_state (body, size)) || changed;
    if (changed)
        VnotifyListeners ([device] (VDanteProcessorListener& l) { l.VdeviceClockSyncStateUpdateHandler (device); });

    // A port that is missing from the body is passed over, and the later ports keep their own
    // index.
    for (uint16_t i = 0; i < ports; ++i)
    {
        const uint8_t* port = conmon_clocking_status_get_port (body, size, i);
        if (port == nullptr)
            continue;
        const int index = (int) i;
        // The setter logs an interface past the second.
        if (device->VsetDanteDeviceClockState (index, (int32_t) conmon_clock_port_get_state (port)))
            VnotifyListeners ([device, index] (VDanteProcessorListener& l) { l.VdeviceClockingStateUpdateHandler (device, index); });
    }
}

// Stores the traffic figures per interface and sends at most one notice for each, however many of
// its five values changed.
void VDanteConmonProcessor::vhandleIFSTATS_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device)
{
    if (! danteStatusHasDevice (device, "vhandleIFSTATS_STATUS"))
        return;

    const uint16_t count = conmon_ifstats_status_get_num_interfaces (body, size);
    for (uint16_t i = 0; i < count; ++i)
    {
        const uint8_t* record = conmon_ifstats_status_get_interface (body, size, i, 0);
        if (record == nullptr)
            continue;
        // Bytes per second into kbit/s, in unsigned 32-bit arithmetic.
        const uint32_t txUtil = (uint32_t) (conmon_ifstats_get_tx_utilisation (record) * 8u) / 1024u;
        // For example, 128000 bytes per second become 1024000 bits and then 1000. The division
        // drops the remainder, so 100 bytes per second (800 bits) show as 0. The product fits 32
        // bits for rates below 536870912 bytes per second.
        const uint32_t rxUtil = (uint32_t) (conmon_ifstats_get_rx_utilisation (record) * 8u) / 1024u;
        const int index = (int) i;

        bool changed = device->VsetDanteDevieIfTxUtil (index, (int32_t) txUtil);
        changed = device->VsetDanteDevieIfRxUtil (index, (int32_t) rxUtil) || changed;
        changed = device->VsetDanteDevieIfTxError (index, (int32_t) conmon_ifstats_get_tx_errors (record)) || changed;
        changed = device->VsetDanteDevieIfRxError (index, (int32_t) conmon_ifstats_get_rx_errors (record)) || changed;
        changed = device->VsetDanteDevieIfFlags (index, conmon_ifstats_get_flags (record)) || changed;
        if (changed)
            VnotifyListeners ([device, index] (VDanteProcessorListener& l) { l.VdeviceIfstatUpdateHandler (device, index); });
    }
}

// Collects all values of the message before one notice, so a listener that reads the device finds
// the model name, versions and capabilities of the same message. A null device returns without a
// log entry.
void VDanteConmonProcessor::vhandleVERSIONS_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device)
{
    if (device == nullptr)
        return;

    // Joins four numbers with dots: version 4, 2, 1 with build 7 reads 4.2.1.7. Software and
    // firmware share this form, while the product version in vhandleMANF_VERSIONS_STATUS has three
    // parts and no build.
    const auto versionText = [] (aud_version version, uint32_t build) {
        return juce::String (version.major) + "." + juce::String (version.minor) + "." + juce::String (version.bugfix)
             + "." + juce::String (build);
    };
    const juce::String software = versionText (conmon_versions_status_get_software_version (body, size),
                                               conmon_versions_status_get_software_build (body, size));
    const juce::String firmware = versionText (conmon_versions_status_get_firmware_version (body, size),
                                               conmon_versions_status_get_firmware_build (body, size));

    // The model name goes through danteStatusText because the accessor returns a raw pointer; a
    // null one reaches the setter as an empty text.
    bool changed = device->VsetModelName (danteStatusText (conmon_versions_status_get_model_name (body, size), body, size));
    changed = device->VsetSoftwareVersion (software) || changed;
    changed = device->VsetFirmwareVersion (firmware) || changed;
    changed = device->VsetCapabilities ((int32_t) conmon_versions_status_get_capabilities (body, size)) || changed;
    if (changed)
        VnotifyListeners ([device] (VDanteProcessorListener& l) { l.VdeviceVersionsUpdateHandler (device); });
}

void VDanteConmonProcessor::vhandleSRATE_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device)
{
    if (device == nullptr)
        return;

    // The list is built completely and handed over in one call, so the setter can judge it as a
    // whole. A count of 0 hands over an empty list instead of leaving the call out.
    juce::Array<int64_t> rates;
    const uint16_t count = conmon_srate_status_get_num_available (body, size);
    for (uint16_t i = 0; i < count; ++i)
        rates.add ((int64_t) conmon_srate_status_get_available (body, size, i));

    // The current rate and the list of rates are both stored before the notice, so listeners do
    // not meet a new rate beside the old list.
    bool changed = device->VsetCurrentSampleRate ((int64_t) conmon_srate_status_get_current (body, size));
    changed = device->VsetAvailableSampleRates (rates) || changed;
    if (changed)
        VnotifyListeners ([device] (VDanteProcessorListener& l) { l.VdeviceSampleRateUpdateHandler (device); });
}

void VDanteConmonProcessor::vhandleENC_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device)
{
    if (device == nullptr)
        return;

    juce::Array<int64_t> encodings;
    const uint16_t count = conmon_enc_status_get_num_available (body, size);
    // The step through uint16_t keeps the low 16 bits and drops any sign before widening: a value
    // of -1 would become 65535, not a negative 64-bit number. The current encoding below takes the
    // same step, so the two can be compared.
    for (uint16_t i = 0; i < count; ++i)
        encodings.add ((int64_t) (uint16_t) conmon_enc_status_get_available (body, size, i));

    bool changed = device->VsetCurrentEncoding ((int64_t) (uint16_t) conmon_enc_status_get_current (body, size));
    changed = device->VsetAvailableEncodings (encodings) || changed;
    if (changed)
        VnotifyListeners ([device] (VDanteProcessorListener& l) { l.VdeviceEncodingUpdateHandler (device); });
}

// Besides storing the manufacturer's details, this moves the device's start-up along: it marks the
// information as received and queues two further queries.
void VDanteConmonProcessor::vhandleMANF_VERSIONS_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device)
{
    if (! danteStatusHasDevice (device, "vhandleMANF_VERSIONS_STATUS"))
        return;

    const char* manufacturer = conmon_manf_versions_get_manufacturer_name (body, size);
    const char* productType = conmon_manf_versions_get_product_type (body, size);
    const aud_version version = conmon_manf_versions_get_product_version (body, size);
    const juce::String versionText = juce::String (version.major) + "." + juce::String (version.minor) + "."
                                   + juce::String (version.bugfix);

    // Null texts are stored as empty ones, so afterwards the device no longer shows whether a name
    // was absent or blank. The null checks further down therefore test the raw pointers.
    bool changed = device->VsetManufacturerName (danteStatusText (manufacturer, body, size));
    changed = device->VsetProductType (danteStatusText (productType, body, size)) || changed;
    changed = device->VsetProductVersion (versionText) || changed;
    changed = device->VsetManufacturerID (danteStatusId (conmon_manf_versions_get_manufacturer_id (body, size))) || changed;
    changed = device->VsetModelID (danteStatusId (conmon_manf_versions_get_model_id (body, size))) || changed;
    if (changed)
        VnotifyListeners ([device] (VDanteProcessorListener& l) { l.VdanteDeviceInfoUpdateHandler (device); });

    if (manufacturer == nullptr)
        VUtility::VlogMessageString (2, "Null Manufacturer detected for Device:" + device->name);
    if (productType == nullptr)
        VUtility::VlogMessageString (2, "Null Product Type detected for Device:" + device->name);

    // These steps stand outside the change test, so a repeated message with the same content also
    // marks the device and queues both queries again.
    device->manufacturerInfoReceived = 1;
    device->manufacturerQueryTime = 0;
    auto& queues = VDanteBrowseProcessor::VgetInstance();
    // The queries go into the browse processor's queue instead of being sent from inside this
    // message handler.
    queues.VqueueConMonQuery (device, danteStatusVersionsQuery);
    queues.VqueueConMonQuery (device, danteStatusInterfaceQuery);
}

// The common path of the five change handlers. It stores nothing from the message and tells
// listeners which device changed, through the member pointer that selects the listener method.
void VDanteConmonProcessor::vnotifyChange (const char* handlerName, VDanteProcessDevice* device, VChangeNotice notice)
{
    // A change is passed on only for a device that has a routing device; otherwise it is logged
    // and dropped, not kept for later. The null test comes first because the second test reads
    // through the pointer, and the log text repeats it for the same reason.
    if (device == nullptr || device->routingDevice == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String ("VDanteConmonProcessor->") + handlerName + ": Route Device Not Connected :"
                                            + (device != nullptr ? device->name : juce::String ("Unknown Device")));
        return;
    }
    VnotifyListeners ([device, notice] (VDanteProcessorListener& l) { (l.*notice) (device); });
}

// This handler and the four below differ in two arguments: the name written to the log when the
// change is dropped, and the listener method to call. A further change message needs a type
// constant, a case in VhandleStatusBody and a handler of this form.
void VDanteConmonProcessor::vhandleTX_CHANNEL_CHANGE (VDanteProcessDevice* device)
{
    vnotifyChange ("vhandleTX_CHANNEL_CHANGE", device, &VDanteProcessorListener::VdanteTransmitChannelChangedHandler);
}

void VDanteConmonProcessor::vhandleRX_CHANNEL_CHANGE (VDanteProcessDevice* device)
{
    vnotifyChange ("vhandleRX_CHANNEL_CHANGE", device, &VDanteProcessorListener::VdanteReceiveChannelChangedHandler);
}

void VDanteConmonProcessor::vhandleTX_LABEL_CHANGE (VDanteProcessDevice* device)
{
    vnotifyChange ("vhandleTX_LABEL_CHANGE", device, &VDanteProcessorListener::VdanteTransmitLabelChangedHandler);
}

void VDanteConmonProcessor::vhandleRX_FLOW_CHANGE (VDanteProcessDevice* device)
{
    vnotifyChange ("vhandleRX_FLOW_CHANGE", device, &VDanteProcessorListener::VdanteReceiveFlowChangedHandler);
}

// Despite the TX in its name, this one calls the general property-changed method of the listeners,
// for message type 0x106.
void VDanteConmonProcessor::vhandleTX_PROPERTY_CHANGE (VDanteProcessDevice* device)
{
    vnotifyChange ("vhandleTX_PROPERTY_CHANGE", device, &VDanteProcessorListener::VdantePropertyChangedHandler);
}
