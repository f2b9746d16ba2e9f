#include "fuzz/VFuzzTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Interim: runs the committed seeds of the domain login, TLS frame, domain packet and
// domain list targets through their entry points until the suite's general replay of
// tests/fuzz/corpus/ lands; remove it then.
TEST (DanteDomainFuzzTargetInterim, EverySeedRunsThroughItsTarget)
{
    for (const char* name : { "dante_login_answer", "dante_tls_frame_header", "dante_domain_packet", "dante_domain_list" })
    {
        SCOPED_TRACE (name);
        const auto* target = VFuzzTargets::VfindTarget (name);
        ASSERT_NE (target, nullptr);
        const auto folder = std::filesystem::path (PELORA_SOURCE_DIR) / "tests/fuzz/corpus" / name;
        int seeds = 0;
        for (const auto& entry : std::filesystem::directory_iterator (folder))
        {
            std::ifstream in (entry.path(), std::ios::binary);
            // An exact-size copy: reads beyond the input show under the sanitizers.
            const std::vector<uint8_t> input ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            EXPECT_EQ (target->entry (input.data(), input.size()), 0) << entry.path();
            ++seeds;
        }
        EXPECT_GE (seeds, 6);
    }
}
