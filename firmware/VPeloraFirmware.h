#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    One firmware file the user picked for an upgrade, read whole and checked.

    The physical device creates a fresh object for every upgrade, loads and checks it
    and hands it to its proxy's loading command, which reads the buffers. Reference
    counted: the last holder deletes it. Filled on the message thread, then only read
    by the proxy's processor thread; not locked.

    The plain image checked here ends in six ASCII characters: four hexadecimal digits
    of the boot ID it is built for and two of the image kind.
*/
class VMarwenFirmware;
class VMarwenRecoveryFirmware;

class VPeloraFirmware : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VPeloraFirmware>;

    /** The firmware a loading command's argument holds, or null when it holds none. */
    static VPeloraFirmware* VfromArgument (const juce::var& argument)
    {
        return dynamic_cast<VPeloraFirmware*> (argument.getObject());
    }
    /** This firmware as a first-line network package or first-line recovery image;
        null for another kind. */
    virtual VMarwenFirmware* VasFirstLinePackage() noexcept             { return nullptr; }
    virtual VMarwenRecoveryFirmware* VasFirstLineRecovery() noexcept    { return nullptr; }

    /** The firmware types a device definition's `FWTYPE` names. */
    enum VFirmwareType
    {
        firmwareTypeNone = 0,
        firmwareTypeBorelineImage = 1, ///< "Boreline_img"
        firmwareTypeBorelineZip = 2,   ///< "Boreline_zip"
        firmwareTypeAndroidZip = 3,    ///< "Android_zip"
        firmwareTypeMarwenVfw = 4      ///< "Marwen_vfw"
    };

    VPeloraFirmware() = default;
    ~VPeloraFirmware() override = default;

    /** Reads the whole file as the image and records the type. A missing file (or an
        empty path, a folder) gives message 450 with the path, a file that cannot be
        read whole message 214, an empty or oversized one message 211 and an error log
        line naming the file; each returns false and keeps the image as it was. */
    virtual bool VloadFirmwareFile (int firmwareType, const juce::String& file, juce::String& errorText);

    /** Compares the image's trailer with the boot ID and image kind; message 213 with
        the found and expected values on a mismatch. An image shorter than its trailer
        fails without reading outside it. */
    virtual bool VcheckFirmwareType (uint16_t bootID, uint8_t imageKind, juce::String& errorText);

    /** The chosen file, for uploads that send the file by its path. */
    void VsetFilePath (const juce::String& path) { filePath = path; }
    const juce::String& VgetFilePath() const noexcept { return filePath; }

    int VgetFirmwareType() const noexcept { return firmwareType; }

    /** The serial port text a USB load opens (as the user picked it from the port
        list); empty for a load over the network. */
    void VsetSerialPortName (const juce::String& portText) { serialPortName = portText; }
    const juce::String& VgetSerialPortName() const noexcept { return serialPortName; }

    /** The image as the loading command sends it. */
    const juce::MemoryBlock& VgetImage() const noexcept { return image; }
    int VgetImageSize() const noexcept { return (int)image.getSize(); }
    /** The image for a loader that writes into it before sending (the model names
        of a USB image). */
    juce::MemoryBlock& VgetImageForChange() noexcept { return image; }

    /** The outcome of reading a firmware file whole. */
    enum class VFileReadResult
    {
        read,
        notFound,   ///< empty or relative path, a folder, or no such file
        empty,      ///< the file holds no byte
        tooLarge,   ///< more bytes than a firmware buffer can count
        unreadable  ///< it exists but could not be read whole
    };

    /** Reads a firmware file whole; the result names why it failed. Firmware buffers
        count their bytes in 32 bits, so larger files are refused before reading. */
    static VFileReadResult VreadWholeFile (const juce::String& path, juce::MemoryBlock& result);

    /** True for an absolute path naming an existing plain file. */
    static bool VisExistingFile (const juce::String& path);

    /** Message 450 "File not found : " followed by the path. */
    static juce::String VfileNotFoundText (const juce::String& path);

protected:
    int firmwareType = firmwareTypeNone;
    juce::MemoryBlock image;
    juce::String filePath;
    juce::String serialPortName;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VPeloraFirmware)
};
