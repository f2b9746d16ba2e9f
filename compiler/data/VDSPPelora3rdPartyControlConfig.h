#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/**
    The compiled third-party control table of one DSP device: a record count and
    fixed-size records naming each parameter outside controllers may address, with
    its range, scale and kind. Unused bytes are 0xFF. The whole buffer is uploaded,
    hashed and cached as "<device ID>_3rdParty.dat" in the data folder.

    The product lines (`VDSPMarwen3rdPartyControlConfig`,
    `VDSPBoreline3rdPartyControlConfig`) fix capacity and record layout.
    Reference counted; filled on the message thread, then handed to the proxy.
*/
class VDSPPelora3rdPartyControlConfig : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VDSPPelora3rdPartyControlConfig>;

    ~VDSPPelora3rdPartyControlConfig() override;

    /** A fresh 0xFF buffer with count 0; device ID back to 0. */
    virtual void VinitializeConfig();
    virtual int VgetConfigCount() const = 0;

    void VsetDeviceID (uint32_t high, uint32_t low) noexcept { deviceID = ((uint64_t) high << 32) | low; }
    uint64_t VgetDeviceID() const noexcept { return deviceID; }
    int VgetMaxConfigs() const noexcept { return maxConfigs; }

    const uint8_t* VgetConfigBuffer (uint32_t& size) const noexcept { size = bufferSize; return buffer.get(); }
    /** MD5 of the whole buffer as 32 lower-case hex digits (not kept). */
    juce::String VgenerateHash() const;

    juce::File VgetCacheFile() const;
    /** Writes the whole buffer; false for device ID 0 or when it cannot be written
        (the old file is then kept). */
    bool VwriteToCacheFile() const;
    /** Replaces the buffer's start with the bytes a device sent back (the rest keeps
        0xFF); false, nothing changed, for more bytes than the buffer holds. */
    bool VloadFromMemoryBuffer (const void* data, uint32_t size);

protected:
    VDSPPelora3rdPartyControlConfig (int maxConfigs, uint32_t bufferSize);

    /** Writes the record fields both lines share at `record`: name (33 bytes,
        zero-padded, no terminator when full), the three bytes and scale, min, max. */
    static void vwriteCommon (uint8_t* record, const juce::String& name, uint8_t flags, uint8_t stringType,
                              uint8_t decimals, int32_t scale, int32_t minimum, int32_t maximum);
    static void vput32 (uint8_t* at, uint32_t value);

    const int maxConfigs;
    const uint32_t bufferSize;
    juce::HeapBlock<uint8_t> buffer;
    uint64_t deviceID = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPPelora3rdPartyControlConfig)
};

/** First product line: up to 1000 records of 128 bytes behind a 16-bit count, each
    naming its parameter by path. */
class VDSPMarwen3rdPartyControlConfig : public VDSPPelora3rdPartyControlConfig
{
public:
    static constexpr uint32_t recordSize = 128;

    VDSPMarwen3rdPartyControlConfig();

    void VinitializeConfig() override;
    int VgetConfigCount() const override;

    /** Appends one record; false (logged) when 1000 are held. */
    bool VwriteMarwenNextConfigValue (const juce::String& name, uint8_t flags, uint8_t stringType, uint8_t decimals,
                                      int32_t scale, int32_t minimum, int32_t maximum, const juce::String& parameterPath);
};

/** Second product line: up to 100 records of 64 bytes behind a one-byte count, each
    naming its parameter by module, channel, aux and parameter numbers. */
class VDSPBoreline3rdPartyControlConfig : public VDSPPelora3rdPartyControlConfig
{
public:
    static constexpr uint32_t recordSize = 64;

    VDSPBoreline3rdPartyControlConfig();

    void VinitializeConfig() override;
    int VgetConfigCount() const override;

    /** Appends one record; false (logged) when 100 are held. */
    bool VwriteBorelineNextConfigValue (const juce::String& name, uint8_t flags, uint8_t stringType, uint8_t decimals,
                                        int32_t scale, int32_t minimum, int32_t maximum,
                                        int32_t moduleID, int32_t channel, int32_t aux, int32_t parameterID);
};
