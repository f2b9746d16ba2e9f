/*
 * Defines the seed frames of a fuzz target and runs the stored copies through it. seedFrames
 * builds the frames in memory under their file names, the disabled test writes them to the corpus
 * folder, and the enabled test reads that folder back and feeds it to the target's entry function.
 * The enabled test compares the number of files with the number of seeds, so the writer must have
 * run after a seed was added; changed bytes under an old name do not alter the count.
 */
#include "VBorelineTestFrames.h"
#include "fuzz/VFuzzTarget.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

// The seed corpus of the `boreline_frame` fuzz target: frames of the tests' own
// encoder, committed under tests/fuzz/corpus/boreline_frame/. The writer is disabled;
// run it with --gtest_also_run_disabled_tests after changing the seeds.

using namespace VBorelineTestFrames;

namespace
{
juce::File corpusFolder()
{
    return juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/fuzz/corpus/boreline_frame");
}

// The map's key is the file name. A second entry with the same name would be dropped without a
// message, so names must be unique. The frames mix whole ones with cut or altered ones.
std::map<std::string, Bytes> seedFrames()
{
    Header request;
    request.linkType = 1;
    request.source = 0x001A2B3C4D5Eull;
    request.destination = 0x0050C2A1B2C3ull;
    Header answer = request;
    answer.source = request.destination;
    answer.destination = request.source;
    Header udp = answer;
    udp.linkType = 2;
    udp.destination = 0xFFFFFFFFFFFFull;

    // The last segment of a 2500-byte netlist: 2500 - 2 * 1024 = 452, sent below with sequence 2.
    Bytes segment (452);
    for (size_t i = 0; i < segment.size(); ++i)
        segment[i] = (uint8_t) (i * 13 + 1);

    Payload presets;
    // A record takes 6 + 1 + 32 + 32 = 71 bytes, so ten give 710 and the frame 730. Preset 63
    // differs from the others by its 0xFF.
    for (int i = 0; i < 10; ++i)
        presets.cpu (0x800F, (uint16_t) (60 + i)).u8 (i == 3 ? 0xFF : 1).text ("Preset", 32).text ("0123456789abcdef", 32);

    Payload siteManager;
    // The 91 bytes before the zeros are 6 + 1 + 80 + 4, so the payload has 1030 bytes.
    siteManager.cpu (0x804F).u8 (1).text ("(UTC+01:00) Berlin", 80).address (8, 8, 8, 8).zeros (1030 - 91);

    Header pcData = request;
    pcData.payloadType = 3;
    Header dspAnswer = answer;
    dspAnswer.payloadType = 0;

    Bytes lengthBelow24 = standard (answer, Payload().cpu (0x8015).zeros (2));
    // The encoder had set 26, for 18 header bytes and 8 of payload; 24 is the length of a frame
    // with a CPU header alone.
    lengthBelow24[2] = 23;
    Bytes lengthPastEnd = standard (answer, Payload().cpu (0x8036).zeros (4));
    // Claims 0x0400, or 1024 bytes, in a frame of 30.
    lengthPastEnd[1] = 0x04;
    lengthPastEnd[2] = 0x00;

    const Bytes deviceInfo = standard (answer, deviceInfoPayload (1, 255, 1));
    const Bytes presetAnswer = standard (answer, presets);

    return {
        { "command_0027.bin", standard (request, Payload().cpu (0x0027)) },
        { "heartbeat_8000_udp.bin", standard (udp, Payload().cpu (0x8000, 0, 0x0102)) },
        { "dsp_write_answer.bin", standard (dspAnswer, Bytes()) },
        { "device_info_800e.bin", deviceInfo },
        { "device_info_truncated_1049.bin", Bytes (deviceInfo.begin(), deviceInfo.end() - 1) },
        { "site_manager_804f.bin", standard (answer, siteManager) },
        { "preset_info_request_000f.bin", standard (request, Payload().cpu (0x000F, 60).cpu (0x000F, 61).cpu (0x000F, 62).cpu (0x000F, 63).cpu (0x000F, 64)
                                                                .cpu (0x000F, 65).cpu (0x000F, 66).cpu (0x000F, 67).cpu (0x000F, 68).cpu (0x000F, 69)) },
        { "preset_info_answer_800f.bin", presetAnswer },
        { "preset_info_answer_truncated_729.bin", Bytes (presetAnswer.begin(), presetAnswer.end() - 1) },
        { "netlist_segment_8015.bin", standard (answer, Payload().cpu (0x8015, 0, 2).raw (segment)) },
        { "schematic_segment_001e.bin", standard (request, Payload().cpu (0x001E, 0, 1).raw (Bytes (512, 0x5A))) },
        { "pc_data_8202.bin", extended (pcData, Payload().u16 (0x8202).zeros (4).text ("logo.png", 32).u32 (16).raw (Bytes (16, 0x42)).bytes) },
        { "clock_8046.bin", standard (answer, Payload().cpu (0x8046).text ("2024-01-02 03:04:05", 19)) },
        { "device_name_000b.bin", standard (request, Payload().cpu (0x000B).text ("Hall A", 32)) },
        { "ethernet_000c.bin", standard (request, Payload().cpu (0x000C).address (192, 168, 1, 50).address (192, 168, 1, 1).address (255, 255, 255, 0).u8 (0).zeros (26)) },
        { "netlist_info_8011.bin", standard (answer, Payload().cpu (0x8011).u32 (2500).text ("0123456789abcdef0123456789abcdef", 32)) },
        { "file_load_begin_003d.bin", standard (request, Payload().cpu (0x003D).text ("logo.png", 120).text ("hash", 32).u32 (70000)) },
        { "time_zone_004d.bin", standard (request, Payload().cpu (0x004D).u8 (1).text ("(UTC) Dublin", 80)) },
        { "segment_length_below_24.bin", lengthBelow24 },
        { "length_past_end.bin", lengthPastEnd },
    };
}
} // namespace

TEST (BorelineFrameFuzzSeedWriter, DISABLED_WritesTheSeedCorpus)
{
    const auto folder = corpusFolder();
    ASSERT_TRUE (folder.createDirectory());
    // Files are created or replaced, not removed: the file of a renamed seed must be deleted by
    // hand, or the count in the next test differs.
    for (const auto& [name, frame] : seedFrames())
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (frame.data(), frame.size())) << name;
}

// Interim: runs the committed seeds through the target until the suite's general
// replay of tests/fuzz/corpus/ lands; remove it then.
TEST (BorelineFrameFuzzTargetInterim, EverySeedRunsThroughTheTarget)
{
    const auto* target = VFuzzTargets::VfindTarget ("boreline_frame");
    ASSERT_NE (target, nullptr);

    // Looks in this folder alone, not below it.
    const auto files = corpusFolder().findChildFiles (juce::File::findFiles, false);
    EXPECT_EQ (files.size(), (int) seedFrames().size()) << "the committed corpus and the seed list differ";
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFileName();
        // An exact-size copy: reads beyond the input show under the sanitizers.
        const Bytes input (static_cast<const uint8_t*> (bytes.getData()), static_cast<const uint8_t*> (bytes.getData()) + bytes.getSize());
        EXPECT_EQ (target->entry (input.data(), input.size()), 0) << file.getFileName();
    }
}
