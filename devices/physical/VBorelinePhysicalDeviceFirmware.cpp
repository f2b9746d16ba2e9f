// The firmware operations of the physical devices: each reads and checks the file the
// user picked on the calling thread, keeps the firmware object and hands it to a pool
// worker of the proxy (command 23 over the network, 24 over USB).
#include "devices/physical/VBorelinePhysicalDevice.h"

#include "core/VLog.h"
#include "core/VTimeUtil.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/marwen/VQDPDorinDeviceProxy.h"
#include "firmware/VFirmwareFileVersion.h"
#include "firmware/VMarwenFirmware.h"
#include "firmware/VMarwenRecoveryFirmware.h"
#include "model/identity/VMarwenDeviceID.h"
#include "texts/VTextTables.h"

namespace
{
/** The key the second line's generic USB image is built for. */
constexpr uint16_t genericUSBImageKey = 0x4040;

// Returns null both when there is no line proxy and when the line has no identity, so a caller
// needs just one test for either case.
const VMarwenDeviceID* physicalFirstLineIdentity (VDeviceProxy* proxy)
{
    auto* line = proxy != nullptr ? proxy->VasLineProxy() : nullptr;
    return line != nullptr ? line->VgetFirstLineIdentity() : nullptr;
}
} // namespace

// Writes message 210 only when the proxy is offline. The network operations call it before they
// create a firmware object, so an offline refusal has nothing to release.
bool VBorelinePhysicalDevice::vcheckOnlineForFirmware (const VDeviceProxy& target, juce::String& errorText)
{
    if (target.VisProxyOnline())
        return true;
    errorText = VUtility::VgetMessageText (210);
    return false;
}

// Sends lastFirmware and takes no object as a parameter, so callers must have run vkeepFirmware
// and finished every check and change on the object first. Without a line proxy it returns false
// and leaves errorText alone; when the proxy declines, message 214 replaces whatever text the call
// left.
bool VBorelinePhysicalDevice::vstartFirmwareCommand (bool usb, juce::String& errorText)
{
    auto* line = vgetLineProxy();
    if (line == nullptr)
        return false;
    if (usb ? line->VstartUSBFirmwareUpgrade (lastFirmware, errorText) : line->VstartNetworkFirmwareUpgrade (lastFirmware, errorText))
        return true;
    errorText = VUtility::VgetMessageText (214);
    return false;
}

//==============================================================================
// Second line

bool VBorelinePhysicalDevice::VreadDeviceWanInfo()
{
    // False tells the caller that nothing was asked of the device; the first line's version below
    // does start a command.
    return false;
}

// Shared by both lines, which differ only in the firmware class, the proxy that is asked and the
// file type that is tied to a model. The order is online check, keep, load, model check, start;
// once the object is kept, each refusal before the start must release it.
template <class Firmware>
bool VBorelinePhysicalDevice::vloadNetworkFirmware (const VDeviceProxy& targetProxy, uint16_t modelKey, int fileType,
                                                    int modelCheckedType, const juce::String& file, juce::String& errorText)
{
    if (! vcheckOnlineForFirmware (targetProxy, errorText))
        return false;
    typename Firmware::Ptr firmware (new Firmware());
    vkeepFirmware (firmware.get());
    if (! firmware->VloadFirmwareFile (fileType, file, errorText))
    {
        vreleaseFirmware();
        return false;
    }
    // Only modelCheckedType is compared with the device; other file types go on even with a
    // modelKey of 0. For the checked type a key of 0 refuses before VcheckFirmwareType runs, so
    // that call adds no text.
    if (fileType == modelCheckedType && (modelKey == 0 || ! firmware->VcheckFirmwareType (modelKey, 0, errorText)))
    {
        vreleaseFirmware();
        return false;
    }
    return vstartFirmwareCommand (false, errorText);
}

// The unnamed second number is ignored here. Only firmwareTypeBorelineImage files must match the
// model key of the line.
bool VBorelinePhysicalDevice::VloadDeviceFirmware (int fileType, int, const juce::String& file, juce::String& errorText)
{
    auto* line = vgetLineProxy();
    if (line == nullptr)
        return false;
    return vloadNetworkFirmware<VPeloraFirmware> (*line, (uint16_t) line->VgetDeviceModelID(), fileType,
                                                  VPeloraFirmware::firmwareTypeBorelineImage, file, errorText);
}

// The second line refuses network recovery for any file, with message 327, and reads nothing.
bool VBorelinePhysicalDevice::VloadDeviceNetworkRecovery (int, const juce::String&, juce::String& errorText)
{
    errorText = VUtility::VgetMessageText (327);
    return false;
}

// Boot type 0 takes an image built for this model, boot type 1 the generic image, which is then
// rewritten for the model. Other boot types, a missing line or a key of 0 return false with
// errorText untouched. There is no online check, unlike in the network operations.
bool VBorelinePhysicalDevice::VloadDeviceUSBFirmware (int bootType, const juce::String& portText, const juce::String& file,
                                                      juce::String& errorText)
{
    if (bootType != 0 && bootType != 1)
        return false;
    auto* line = vgetLineProxy();
    const auto key = line != nullptr ? (uint16_t) line->VgetDeviceModelID() : (uint16_t) 0;
    if (line == nullptr || key == 0)
        return false;

    VPeloraFirmware::Ptr firmware (new VPeloraFirmware());
    vkeepFirmware (firmware.get());
    // The file is checked as it was read, before the trailer is rewritten: against the device's
    // own key for boot type 0, against 0x4040 for boot type 1. The load comes first because the
    // check works on the loaded object.
    if (! firmware->VloadFirmwareFile (VPeloraFirmware::firmwareTypeBorelineImage, file, errorText)
        || ! firmware->VcheckFirmwareType (bootType == 0 ? key : genericUSBImageKey, 0, errorText))
    {
        vreleaseFirmware();
        return false;
    }
    firmware->VsetSerialPortName (portText);

    // The generic image learns the model it is loaded into: four characters of the
    // key where its trailer names the model.
    auto& image = firmware->VgetImageForChange();
    // The size test keeps the subtraction of 6 below from going under the start of the image. In
    // an image of 100 bytes the key lands in bytes 94 to 97 and the last two stay as they were.
    if (bootType == 1 && image.getSize() > 5)
    {
        // The width of 4 pads on the left with blanks, so text has four characters for the loop to
        // copy: 0x4102 gives "4102" and 0x0abc gives " abc". A 16-bit key never needs more than
        // four digits.
        const auto text = juce::String::formatted ("%4x", (unsigned int) key);
        auto* bytes = static_cast<char*> (image.getData()) + image.getSize() - 6;
        for (int i = 0; i < 4; ++i)
            bytes[i] = (char) text[i];
    }
    // The port name and the trailer must be final by now, since the start hands the object to a
    // worker.
    return vstartFirmwareCommand (true, errorText);
}

//==============================================================================
// First line

bool VMarwenPhysicalDevice::VreadDeviceWanInfo()
{
    auto* first = firstLineProxy;
    // The null test on first must stay ahead of VisRemoteDevice, which is called through it.
    if (first == nullptr || physicalFirstLineIdentity (proxy) == nullptr || ! first->VisRemoteDevice())
        return false;
    // Asked is answered: a busy pool has logged its own line.
    vstartCommand (39);
    return true;
}

// Runs the same steps as the second line, but with VMarwenFirmware and with firmwareTypeMarwenVfw
// as the type that must match the model key.
bool VMarwenPhysicalDevice::VloadDeviceFirmware (int fileType, int, const juce::String& file, juce::String& errorText)
{
    auto* first = firstLineProxy;
    if (first == nullptr)
        return false;
    return vloadNetworkFirmware<VMarwenFirmware> (*first, (uint16_t) first->VgetDeviceModelID(), fileType,
                                                  VPeloraFirmware::firmwareTypeMarwenVfw, file, errorText);
}

// Takes kinds 4 and 5 only. The start is the ordinary network one, so what makes this a recovery
// is the firmware object and the buffer prepared in it.
bool VMarwenPhysicalDevice::VloadDeviceNetworkRecovery (int kind, const juce::String& file, juce::String& errorText)
{
    auto* first = firstLineProxy;
    if (first == nullptr)
        return false;
    if (! vcheckOnlineForFirmware (*first, errorText))
        return false;
    const auto key = (uint16_t) first->VgetDeviceModelID();
    // One message covers a wrong kind, a device without a key and a file for another model. The
    // key is tested for 0 before the comparison, as a file version of 0 would otherwise count as a
    // match. The file is read only when kind and key have passed.
    if ((kind != 4 && kind != 5) || key == 0 || VUtility::VreadFirmwareFileVersion (file) != key)
    {
        errorText = VUtility::VgetMessageText (301);
        return false;
    }

    VMarwenRecoveryFirmware::Ptr firmware (new VMarwenRecoveryFirmware (VMarwenRecoveryFirmware::networkRecoveryKind));
    vkeepFirmware (firmware.get());
    // The load takes the kind, then the kind picks the buffer: 4 the Marwen one, 5 the Dezud one.
    // Preparing is skipped when the load failed, and both failures end in message 214.
    bool prepared = firmware->VloadRecoveryFile (kind, file);
    if (prepared)
        prepared = kind == 4 ? firmware->VprepareMarwenNetworkRecoveryBuffer() : firmware->VprepareDezudNetworkRecoveryBuffer();
    if (! prepared)
    {
        errorText = VUtility::VgetMessageText (214);
        vreleaseFirmware();
        return false;
    }
    return vstartFirmwareCommand (false, errorText);
}

bool VMarwenPhysicalDevice::VloadDeviceUSBFirmware (int bootType, const juce::String& portText, const juce::String& file,
                                                    juce::String& errorText)
{
    auto* first = firstLineProxy;
    if (first == nullptr)
        return false;
    VMarwenRecoveryFirmware::Ptr firmware (new VMarwenRecoveryFirmware (bootType));
    vkeepFirmware (firmware.get());
    const auto key = (uint16_t) first->VgetDeviceModelID();
    // The object is already kept at this point, so even a missing key has to go through the
    // release.
    if (key == 0 || ! firmware->VloadRecoveryFile (VMarwenRecoveryFirmware::multiBlockLoadType, file))
    {
        errorText = VUtility::VgetMessageText (214);
        vreleaseFirmware();
        return false;
    }

    // The boards and wall panels take images made for their family; the others must
    // name the device's model.
    const bool anyBootID = bootType == 4 || bootType == 5 || (bootType >= 9 && bootType <= 13);
    // Joins the two bytes in the order of the model key: a high byte of 0x41 and a low byte of
    // 0x02 give 0x4102, which can be compared with key directly.
    const auto fileBootID = (uint16_t) ((firmware->VgetBootIDHighByte() << 8) | firmware->VgetBootIDLowByte());
    if (! anyBootID && fileBootID != key)
    {
        // The text shows the device's key to the left of the arrow and the file's boot ID to the
        // right.
        errorText = VUtility::VgetMessageText (213) + juce::String::toHexString ((int) key) + "->"
                    + juce::String::formatted ("%2x%2x", (unsigned int) firmware->VgetBootIDHighByte(),
                                               (unsigned int) firmware->VgetBootIDLowByte());
        vreleaseFirmware();
        return false;
    }
    firmware->VsetSerialPortName (portText);
    return vstartFirmwareCommand (true, errorText);
}

// Common path of the two wall panel classes; each caller works out proxyOfKind in its own way. A
// proxy of the wrong kind, a key of 0 or a missing identity returns false without a message.
bool VMarwenPhysicalDevice::vloadWallPanelFirmware (bool proxyOfKind, int fileType, int subType, const juce::String& file,
                                                    juce::String& errorText)
{
    auto* first = firstLineProxy;
    const auto key = first != nullptr ? (uint16_t) first->VgetDeviceModelID() : (uint16_t) 0;
    if (! proxyOfKind || first == nullptr || key == 0 || physicalFirstLineIdentity (proxy) == nullptr)
        return false;
    if (! vcheckOnlineForFirmware (*first, errorText))
        return false;
    VMarwenFirmware::Ptr firmware (new VMarwenFirmware());
    vkeepFirmware (firmware.get());

    // Nothing but a package of the model is worth sending: the proxy would refuse an
    // empty one after the user was told the upgrade started.
    juce::String reason;
    // The tests run from left to right: file type, validation, then loading the package. Only
    // validation can fill reason, so a wrong file type falls back to message 214.
    if (fileType != VPeloraFirmware::firmwareTypeMarwenVfw || ! firmware->VvalidateFirmwareFile (key, file, reason)
        || ! firmware->VloadFirmwarePackage (key, VPeloraFirmware::firmwareTypeMarwenVfw, subType, file))
    {
        errorText = reason.isNotEmpty() ? reason : VUtility::VgetMessageText (214);
        vreleaseFirmware();
        return false;
    }
    // The loaded object is checked against the key once more, and here the check supplies the
    // error text itself.
    if (! firmware->VcheckFirmwareType (key, 0, errorText))
    {
        vreleaseFirmware();
        return false;
    }
    return vstartFirmwareCommand (false, errorText);
}

bool VMarwenQDPIOPhysicalDevice::VloadDeviceFirmware (int fileType, int subType, const juce::String& file, juce::String& errorText)
{
    return vloadWallPanelFirmware (wallPanelProxy != nullptr, fileType, subType, file, errorText);
}

// The cast yields null for a proxy of another class and for a null proxy, so both are refused by
// the shared path.
bool VQDPDorinPhysicalDevice::VloadDeviceFirmware (int fileType, int subType, const juce::String& file, juce::String& errorText)
{
    return vloadWallPanelFirmware (dynamic_cast<VQDPDorinDeviceProxy*> (proxy) != nullptr, fileType, subType, file, errorText);
}

// Accepts firmwareTypeAndroidZip only; another type is turned down before the online check and
// leaves errorText as it was.
bool VQuenbyPhysicalDevice::VloadDeviceFirmware (int fileType, int, const juce::String& file, juce::String& errorText)
{
    auto* first = firstLineProxy;
    if (first == nullptr || fileType != VPeloraFirmware::firmwareTypeAndroidZip)
        return false;
    if (! vcheckOnlineForFirmware (*first, errorText))
        return false;
    VPeloraFirmware::Ptr firmware (new VPeloraFirmware());
    vkeepFirmware (firmware.get());
    if (! firmware->VloadFirmwareFile (VPeloraFirmware::firmwareTypeAndroidZip, file, errorText))
    {
        vreleaseFirmware();
        return false;
    }
    return vstartFirmwareCommand (false, errorText);
}

//==============================================================================
bool VMarwenDSPPhysicalDevice::VloadDeviceFirmware (int fileType, int subType, const juce::String& file, juce::String& errorText)
{
    // Works through firstLineDSPProxy, and subType decides how the file is read. The early
    // refusals for file type, key and identity give no message.
    if (fileType != VPeloraFirmware::firmwareTypeMarwenVfw)
        return false;
    auto* dsp = firstLineDSPProxy;
    const auto key = dsp != nullptr ? (uint16_t) dsp->VgetDeviceModelID() : (uint16_t) 0;
    const auto* identity = physicalFirstLineIdentity (proxy);
    if (dsp == nullptr || key == 0 || identity == nullptr)
        return false;
    if (! vcheckOnlineForFirmware (*dsp, errorText))
        return false;

    // Both answers are fetched up front so that the refusal can name each reason: if both fail the
    // text is 441, 442 and 443 in a row, if only the main board fails it is 441 and 443. They
    // matter for sub types 0 and 3 alone.
    const bool componentsSupported = VUtility::VisComponentUpgradeSupported (dsp->VgetDeviceVersion());
    const bool mainBoardAccepted = VUtility::VcompareMainBoardVersion (key, dsp->VgetMainBoardVersionNumber());

    // A component upgrade the device cannot take is refused before anything is read.
    if ((subType == 0 || subType == 3) && ! (componentsSupported && mainBoardAccepted))
    {
        errorText = VUtility::VgetMessageText (441);
        if (! componentsSupported)
            errorText += VUtility::VgetMessageText (442);
        if (! mainBoardAccepted)
            errorText += VUtility::VgetMessageText (443);
        return false;
    }

    VMarwenFirmware::Ptr firmware (new VMarwenFirmware());
    vkeepFirmware (firmware.get());
    // Ends a failed case in one step: it releases the kept object and returns false for the case
    // to pass on. Pass true to set message 214, false to keep the text that a load or check has
    // already written.
    const auto refuse = [this, &errorText] (bool withMessage)
    {
        if (withMessage)
            errorText = VUtility::VgetMessageText (214);
        vreleaseFirmware();
        return false;
    };
    const auto loadPlainImage = [&]
    {
        return firmware->VloadFirmwareFile (VPeloraFirmware::firmwareTypeMarwenVfw, file, errorText);
    };

    switch (subType)
    {
        case 0:
        case 3:
            // This load has no error text parameter, so the general message is requested.
            if (! firmware->VloadComponentFirmwareFile (subType, file))
                return refuse (true);
            break;

        case 1:
            // A file that does not load leaves nothing to send.
            if (! loadPlainImage())
                return refuse (errorText.isEmpty());
            // The check writes its own reason, which refuse must not replace.
            if (! firmware->VcheckFirmwareType (key, 0, errorText))
                return refuse (false);
            break;

        case 2:
        {
            juce::String reason;
            // Failing validation is no error here: the file is then tried as a plain image, and
            // reason is dropped. A file that validates but does not load as a package is refused
            // without that second try.
            if (firmware->VvalidateFirmwareFile (key, file, reason))
            {
                if (! firmware->VloadFirmwarePackage (key, VPeloraFirmware::firmwareTypeMarwenVfw, 2, file))
                    return refuse (true);
            }
            else if (! loadPlainImage())
                return refuse (errorText.isEmpty());
            // Reached from both ways of loading, so package and plain image alike must match the
            // key.
            if (! firmware->VcheckFirmwareType (key, 0, errorText))
                return refuse (false);
            break;
        }

        case 7:
            // The raw file goes on without a comparison with the model key. Message 214 is used
            // only if errorText is still empty after the failed read.
            if (! firmware->VreadRawFirmwareFile (VPeloraFirmware::firmwareTypeMarwenVfw, file, 7, errorText))
                return refuse (errorText.isEmpty());
            break;

        default:
            // The device's own upgrade kinds: nothing to read, the proxy sends the kind.
            firmware->VsetComponentSelection (subType);
            break;
    }
    return vstartFirmwareCommand (false, errorText);
}
