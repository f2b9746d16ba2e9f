#pragma once

#include "devices/boreline/VBorelineCPUMessage.h"

#include <functional>
#include <vector>

//==============================================================================
/**
    One preset's information record (71 bytes): CPU header, state (0xFF: no preset
    under that number), text 1 (32 bytes, carried but unused) and the preset hash
    text (32 bytes).
*/
class VBorelineCPUPresetInfoPayload : public VBorelineCPUPayload
{
public:
    static constexpr uint8_t noPreset = 0xFF;

    VBorelineCPUPresetInfoPayload();
    void VloadPresetInfo (uint8_t state, const juce::String& text1, const juce::String& hash);
    void VreadPresetInfo (uint8_t& state, juce::String& text1, juce::String& hash) const;
};

//==============================================================================
/**
    A CPU message that carries ten payloads one after another from offset 19: its
    main payload and nine further ones of the same size. Lengths count all ten; a
    borrowed buffer must hold all ten.
*/
class VBorelineCPUMultiPayloadMessage : public VBorelineCPUMessage
{
public:
    static constexpr int numRecords = 10;
    static constexpr int maxPresets = 70;

    uint16_t VgetMessageLength() const override;
    uint16_t VgetMessageBufferSize() const override;
    uint32_t VgetExtendedMessageLength() const override;

protected:
    /** Takes the main payload and makes the nine further ones with `make`. */
    VBorelineCPUMultiPayloadMessage (std::unique_ptr<VBorelineCPUPayload> main,
                                     const std::function<std::unique_ptr<VBorelineCPUPayload>()>& make);
    ~VBorelineCPUMultiPayloadMessage() override;

    uint32_t vgetMinimumBufferSize() const override;
    void vlayoutPayloads (uint16_t& position) override;

    /** Record 0 is the main payload, 1 to 9 the further ones; null beyond. */
    VBorelineCPUPayload* vgetRecord (int index) const;

    std::vector<std::unique_ptr<VBorelineCPUPayload>> further;
};

//==============================================================================
/** Asks for the information of up to ten presets (ten CPU headers, L = 78, 80 bytes). */
class VBorelineCPUPresetInfoMultiRequestMessage : public VBorelineCPUMultiPayloadMessage
{
public:
    static constexpr uint16_t command = 0x000F;

    VBorelineCPUPresetInfoMultiRequestMessage();

    /** Loads (0x000F, first + i, 0) into header i for as long as first + i is below
        70; the remaining headers stay zero. A first number outside 0 to 69 logs and
        loads nothing. */
    void VloadMultiCommand (int firstPresetNumber);
};

//==============================================================================
/** The answer: ten preset information records (L = 728, 730 bytes). */
class VBorelineCPUPresetInfoMultiResponseMessage : public VBorelineCPUMultiPayloadMessage
{
public:
    VBorelineCPUPresetInfoMultiResponseMessage();

    /** Fills entries first .. first + 9 (stopping before 70) of the caller's arrays of
        70 entries: the main record first. False, with a log line, for a first number
        outside 0 to 69 or a missing array. */
    bool VreadPresetInfo (int firstPresetNumber, uint8_t* states, juce::String* texts1, juce::String* hashes) const;
};
