#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    The files a second-line site manager receives with its web panels: configuration
    files generated on the PC (lists 1 and 2: the local file path and the name the
    device stores it under) and web content compiled into the program (lists 3 and
    4: the embedded resource name and the device's name for it). The lists of a pair
    always have the same length.

    The device that generates its web panel files fills a new list on the message
    thread; the proxy's processor thread sends it afterwards. Reference counted; no lock.
*/
class VBorelineWebFileListConfig : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VBorelineWebFileListConfig>;

    VBorelineWebFileListConfig() = default;

    void VsetDeviceID (uint32_t high, uint32_t low) noexcept { deviceID = ((uint64_t) high << 32) | low; }
    void VsetDeviceID (uint64_t id) noexcept                 { deviceID = id; }
    uint64_t VgetDeviceID() const noexcept                   { return deviceID; }

    /** Appends a generated file: its local path and the device's name for it. */
    void VaddConfigFile (const juce::String& localPath, const juce::String& devicePath);
    /** Appends web content: the embedded resource name and the device's name for it. */
    void VaddWebFile (const juce::String& resourceName, const juce::String& devicePath);
    /** Empties all four lists. */
    void VclearFileList();

    const juce::StringArray& VgetConfigFilePaths() const noexcept       { return configFiles; }
    const juce::StringArray& VgetConfigFileDevicePaths() const noexcept { return configDevicePaths; }
    const juce::StringArray& VgetWebFileResources() const noexcept      { return webResources; }
    const juce::StringArray& VgetWebFileDevicePaths() const noexcept    { return webDevicePaths; }

private:
    uint64_t deviceID = 0;
    juce::StringArray configFiles, configDevicePaths, webResources, webDevicePaths;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineWebFileListConfig)
};
