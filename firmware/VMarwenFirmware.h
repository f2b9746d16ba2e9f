#pragma once

#include "firmware/VPeloraFirmware.h"

/**
    The firmware of a first-line device: one zipped CPU image, or a package archive
    holding the CPU image (itself zipped), a main-board image and a front-panel
    image, plus a DSP processor's I/O-card image read from its own file.

    The CPU image (inside its zip) is big-endian: a CRC-32 of bytes 4 to the end, the
    payload length L (the image is L + 8 bytes), then the family and variant bytes of
    the boot ID it is built for. A package's entries sit at its top level and are
    named prefix, version, extension, compared case-sensitively; the boot ID chooses
    the prefixes.

    The component selection tells the proxy which images to send: 0 main board,
    1 CPU, 2 CPU and main board, 3 front panel or I/O card, 7 all I/O cards.
*/
class VMarwenFirmware : public VPeloraFirmware
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VMarwenFirmware>;
    VMarwenFirmware* VasFirstLinePackage() noexcept override { return this; }

    VMarwenFirmware();

    /** Loads one zipped CPU image: the zip stays the image, its first entry becomes
        the CPU image once its check value and length hold. */
    bool VloadFirmwareFile (int firmwareType, const juce::String& file, juce::String& errorText) override;

    /** Compares the CPU image's family and variant bytes with the boot ID (the image
        kind is not used); message 213 with both bytes and the boot ID on a mismatch. */
    bool VcheckFirmwareType (uint16_t bootID, uint8_t imageKind, juce::String& errorText) override;

    /** Checks that the package holds the entries the boot ID needs and records their
        version texts; messages 450, 451, 452, 453 or 475 on failure. */
    bool VvalidateFirmwareFile (uint16_t bootID, const juce::String& file, juce::String& errorText);

    /** Reads the package's entries (named with the versions a preceding validation
        recorded) into the buffers. Sets no error text: callers report message 214. */
    bool VloadFirmwarePackage (uint16_t bootID, int firmwareType, int componentSelection, const juce::String& file);

    /** Reads a file whole into the image, unchecked, for the all-I/O-cards upgrade.
        The first argument is not used. */
    bool VreadRawFirmwareFile (int, const juce::String& file, int componentSelection, juce::String& errorText);

    /** Reads a front-panel or I/O-card image whole from its own file. */
    bool VloadIOCardFirmwareFile (int componentSelection, const juce::String& file);

    /** Reads one component's image whole from its own file: the main-board image for
        selection 0, the I/O or front-panel card image for any other. */
    bool VloadComponentFirmwareFile (int componentSelection, const juce::String& file);

    /** The component selection of an upgrade that sends no image of its own. */
    void VsetComponentSelection (int selection) noexcept { componentSelection = selection; }

    uint8_t VgetImageFamily() const noexcept { return imageFamily; }
    uint8_t VgetImageVariant() const noexcept { return imageVariant; }
    int VgetComponentSelection() const noexcept { return componentSelection; }
    const juce::String& VgetCPUVersion() const noexcept { return cpuVersion; }
    const juce::String& VgetMainBoardVersion() const noexcept { return mainBoardVersion; }
    const juce::String& VgetFrontPanelVersion() const noexcept { return frontPanelVersion; }
    const juce::MemoryBlock& VgetCPUImage() const noexcept { return cpuImage; }
    const juce::MemoryBlock& VgetMainBoardImage() const noexcept { return mainBoardImage; }
    const juce::MemoryBlock& VgetIOCardImage() const noexcept { return ioCardImage; }
    const juce::MemoryBlock& VgetFrontPanelImage() const noexcept { return frontPanelImage; }

    /** The oldest device firmware that takes component upgrades over the network. */
    static constexpr const char* componentUpgradeVersion = "4.1.0";

private:
    /** Unzips the first entry of the zip as the CPU image and checks it; the error
        text gets the literal of a failed check value or length. */
    bool VtakeCPUImage (const juce::MemoryBlock& zip, juce::String& errorText);

    uint8_t imageFamily = 0;
    uint8_t imageVariant = 0;
    juce::MemoryBlock cpuImage;
    int componentSelection = 1;
    juce::String cpuVersion, mainBoardVersion, frontPanelVersion;
    juce::MemoryBlock mainBoardImage, ioCardImage, frontPanelImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenFirmware)
};

namespace VUtility
{
    /** Whether the main board may take a component upgrade over the network: at
        least "6.0" on boot ID 0x5020, "4.1" on 0x5021, never on other boot IDs. */
    bool VcompareMainBoardVersion (uint16_t bootID, const juce::String& mainBoardVersion);

    /** Whether the device firmware takes component upgrades over the network. */
    bool VisComponentUpgradeSupported (const juce::String& deviceFirmwareVersion);
}
