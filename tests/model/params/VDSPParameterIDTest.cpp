/*
 * Checks the three parameter identifier kinds through their common base and then the Pelora kind
 * in depth. A Pelora key has two recipes: DSP type 0 combines a hash of module name and ID with a
 * packed 32-bit address, and DSP type 1 hashes a textual path. Keys and paths are cached, so many
 * tests depend on the order of setters, getters and VcomputeParameterKey calls. XML, copying,
 * comparison, failed writes and processor routing are covered as well.
 */
#include "core/VChecksum.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "model/params/VParamTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
juce::String fromCodePoints (std::initializer_list<juce::juce_wchar> codePoints)
{
    juce::String text;
    for (auto c : codePoints)
        text += juce::String::charToString (c);
    return text;
}

/** The hash recipes written out independently of any library. */
uint32_t recipe32 (const juce::String& text)
{
    // Each step multiplies by 31 and adds the next code point, so "GA" gives 71 * 31 + 65 = 2266.
    // Unsigned arithmetic makes overflow wrap modulo 2^32, where signed overflow would be
    // undefined.
    uint32_t h = 0;
    // The pointer advances by whole characters, not bytes, so a four-byte UTF-8 character adds one
    // term.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        h = h * 31u + (uint32_t)p.getAndAdvance();
    return h;
}

// Same scheme with factor 101 and 64 bits: "GA" gives 71 * 101 + 65 = 7236.
uint64_t recipe64 (const juce::String& text)
{
    uint64_t h = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        h = h * 101u + (uint64_t)p.getAndAdvance();
    return h;
}

juce::String written (VDSPParameterID& id)
{
    VLimitedOutputStream stream;
    EXPECT_TRUE (id.VwriteXML (stream));
    return stream.text();
}

// Text that does not parse is reported as a test failure and yields a default identifier, so
// callers can dereference the result. ASSERT macros cannot be used here because the function
// returns a value.
template <typename Kind>
std::unique_ptr<Kind> loadedFrom (const juce::String& elementText)
{
    auto xml = VparseElement (elementText);
    EXPECT_NE (xml, nullptr) << elementText;
    auto id = std::make_unique<Kind>();
    if (xml != nullptr)
    {
        EXPECT_TRUE (id->VloadXML (*xml));
    }
    return id;
}

// Builds the identifier most Pelora tests start from. DSP type, processor type and device IDs keep
// their defaults, so the key follows the type 0 recipe unless a test changes the DSP type.
VDSPPeloraParameterID gain12 (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter)
{
    VDSPPeloraParameterID id;
    id.VsetModuleDefinitionName ("GAIN");
    id.VsetModuleID (12);
    id.VsetModuleType (moduleType);
    id.VsetChannelID (channel);
    id.VsetAuxID (aux);
    id.VsetParamID (parameter);
    return id;
}
} // namespace

//==============================================================================
TEST (VDSPParameterIDTest, StringHashesAreTheRecipesAndJuceHashCodes)
{
    const juce::String texts[] = {
        "", "GAIN12", "/CTL/M/7/9/255/0/1", "/dspcName/1/Gain1/gain/0/1",
        fromCodePoints ({0xE9, 0x4E2D, 0x1F600, 'x'}), // two-, three- and four-byte UTF-8
    };
    for (const auto& text : texts)
    {
        // The library result is held against the local recipe as well as JUCE's own hash codes, so
        // a change in either would show up. The casts compare the same bits as unsigned numbers.
        EXPECT_EQ ((uint32_t)VUtility::VgetStringHash32 (text), recipe32 (text)) << text;
        EXPECT_EQ ((uint64_t)VUtility::VgetStringHash64 (text), recipe64 (text)) << text;
        EXPECT_EQ (VUtility::VgetStringHash32 (text), text.hashCode()) << text;
        EXPECT_EQ (VUtility::VgetStringHash64 (text), text.hashCode64()) << text;
    }
}

TEST (VDSPParameterIDTest, KindsNeverMatchOrCopyAcrossEachOther)
{
    auto pelora = std::make_unique<VDSPPeloraParameterID> (gain12 (1, 0, 0, 2));
    pelora->VsetDescription ("first");
    auto platform = std::make_unique<VDSPGrenmoorParameterID>();
    platform->VsetModule ("GAIN");
    platform->VsetDescription ("second");
    auto raw = std::make_unique<VDSP3rdPartyParameterID>();
    raw->VsetDescription ("third");

    // These are borrowed pointers; the unique_ptrs above own the objects and outlive the vector.
    std::vector<VDSPParameterID*> all{pelora.get(), platform.get(), raw.get()};
    for (auto* a : all)
        for (auto* b : all)
        {
            if (a == b)
                continue;
            // The kind alone must decide: no device ID was set on any of the three, and still
            // VisSameDevice is false across kinds.
            EXPECT_FALSE (a->VisSameParameter (b));
            EXPECT_FALSE (a->VisSameDevice (b));
            EXPECT_FALSE (a->VisSameModuleName (b));
            EXPECT_FALSE (a->VisSameModuleParameter (b));
            EXPECT_FALSE (a->VisSameChannel (b));
        }

    // Across kinds the description is copied, while the Pelora name and module ID stay as they
    // were.
    pelora->VcopyFrom (platform.get());
    EXPECT_EQ (pelora->VgetDescription(), "second");
    EXPECT_EQ (pelora->VgetModuleDefinitionName(), "GAIN");
    EXPECT_EQ (pelora->VgetModuleID(), 12);
    // Copying from null is a no-op.
    pelora->VcopyFrom (nullptr);
    EXPECT_EQ (pelora->VgetDescription(), "second");
}

TEST (VDSPParameterIDTest, DescriptionIsEscapedAndLeftOutWhenEmpty)
{
    VDSPGrenmoorParameterID id;
    // MN is written even when empty, whereas an empty description produces no DESC_NAME attribute.
    EXPECT_EQ (written (id), "\n<GRENMOOR_CONTROL MN=\"\">\n</GRENMOOR_CONTROL>");

    id.VsetDescription ("a<b & \"c\"");
    const auto text = written (id);
    EXPECT_EQ (text, "\n<GRENMOOR_CONTROL MN=\"\" DESC_NAME=\"a&lt;b &amp; &quot;c&quot;\">\n</GRENMOOR_CONTROL>");
    EXPECT_EQ (loadedFrom<VDSPGrenmoorParameterID> (text)->VgetDescription(), "a<b & \"c\"");
    EXPECT_EQ (loadedFrom<VDSPGrenmoorParameterID> ("<GRENMOOR_CONTROL/>")->VgetDescription(), "");
}

TEST (VDSPParameterIDTest, FailedWriteEndsTheElementWithoutEndTag)
{
    // The optional values are set so that their attributes add writes, each of which is a further
    // point of failure for the loop below.
    VDSPPeloraParameterID pelora = gain12 (1, 0, 0, 2);
    pelora.VsetDescription ("d");
    pelora.VsetProcessorType (1);
    pelora.VsetDeviceID (77);
    VDSPGrenmoorParameterID platform;
    platform.VsetModule ("M");
    platform.VsetDescription ("d");
    VDSP3rdPartyParameterID raw;
    raw.VsetDescription ("d");

    for (VDSPParameterID* id : std::initializer_list<VDSPParameterID*>{&pelora, &platform, &raw})
    {
        VLimitedOutputStream full;
        ASSERT_TRUE (id->VwriteXML (full));
        // An element that takes N writes is tried with limits 0 to N - 1, so each write is the
        // refused one once.
        for (int accepted = 0; accepted < full.VgetWriteCount(); ++accepted)
        {
            VLimitedOutputStream limited (accepted);
            EXPECT_FALSE (id->VwriteXML (limited)) << accepted;
            EXPECT_FALSE (limited.text().contains ("</")) << limited.text();
            // Being a prefix of the full text shows that nothing is written after the refused
            // write.
            EXPECT_TRUE (full.text().startsWith (limited.text()));
        }
    }
}

TEST (VDSPParameterIDTest, MinusOneIsNeverKeptAsAKey)
{
    // This module name and ID hash to 0, so with the all-ones address the key is -1.
    VDSPPeloraParameterID id;
    id.VsetModuleDefinitionName (fromCodePoints ({0x9539, 0x5ACC, 0x65CB, 0xC7D2E, 0x0C26}));
    // Guards the set-up: with any other hash the key would not be -1 and the checks below would
    // prove nothing.
    ASSERT_EQ (VUtility::VgetStringHash32 (id.VgetModuleDefinitionName() + "0"), 0);
    id.VsetModuleType (0xFF);
    id.VsetChannelID (0xFF);
    id.VsetAuxID (0xFF);
    id.VsetParamID (0xFF);

    // The four 0xFF bytes form the address 0xFFFFFFFF, which is -1 as a signed number; added to a
    // high half of 0 it gives -1.
    EXPECT_EQ (id.VgetParameterKey(), -1);
    EXPECT_EQ (id.VgetCachedParameterKey(), VDSPParameterID::keyNotComputed);

    // Not kept: the next request computes again and sees the changed module ID.
    id.VsetModuleID (3);
    // Ending the hashed text in "3" instead of "0" raises the hash from 0 to 3, so the key is 3 *
    // 2^32 - 1 = 12884901887. The shift is done unsigned because the hash may have its top bit
    // set.
    EXPECT_EQ (id.VgetParameterKey(), (int64_t)(((uint64_t)(uint32_t)VUtility::VgetStringHash32 (id.VgetModuleDefinitionName() + "3") << 32) - 1));
    EXPECT_NE (id.VgetCachedParameterKey(), -1);
}

//==============================================================================
TEST (VDSPPeloraParameterIDTest, DspType0KeyIsNameHashOverPackedAddress)
{
    const auto hash = (uint32_t)VUtility::VgetStringHash32 ("GAIN12");
    struct Case
    {
        uint8_t moduleType;
        uint32_t low;
        uint32_t high;
    };
    // The low half packs module type, channel, aux and parameter from the highest byte down, so 1,
    // 0, 0, 2 gives 0x01000002. The address is added as a signed number: from module type 0x80 on
    // it is negative and takes one from the name hash in the high half, as 0x81 shows.
    const Case cases[] = {
        {0x01, 0x01000002u, hash},
        {0x81, 0x81000002u, hash - 1u},
    };
    for (const auto& c : cases)
    {
        auto id = gain12 (c.moduleType, 0, 0, 2);
        const auto key = (uint64_t)id.VgetParameterKey();
        EXPECT_EQ ((uint32_t)key, c.low);
        EXPECT_EQ ((uint32_t)(key >> 32), c.high);
        EXPECT_EQ ((uint32_t)id.VgetParameterHash(), c.low);
    }
}

TEST (VDSPPeloraParameterIDTest, DspType1KeyIsPathHash)
{
    VDSPPeloraParameterID id;
    id.VsetModuleDefinitionName ("M");
    id.VsetModuleID (7);
    id.VsetModuleType (9);
    id.VsetChannelID (255);
    id.VsetParamID (1);
    id.VsetProcessorType (1);
    id.VsetDSPType (1);
    // The path holds processor, name, module ID, module type, channel, aux and parameter. Aux was
    // not set and shows as 0.
    EXPECT_EQ (id.VgetParameterPath(), "/CTL/M/7/9/255/0/1");
    EXPECT_EQ (id.VgetParameterKey(), VUtility::VgetStringHash64 ("/CTL/M/7/9/255/0/1"));

    struct Case
    {
        int32_t processorType;
        const char* path;
    };
    // Processor types 1 and 2 have prefixes of their own; 0 and the unknown 5 both give DSP.
    const Case cases[] = {{0, "/DSP/M/7/9/255/0/1"}, {2, "/D_B/M/7/9/255/0/1"}, {5, "/DSP/M/7/9/255/0/1"}};
    for (const auto& c : cases)
    {
        // Unlike the channel setter in the next test, this one needs no VcomputeParameterKey call
        // before path and cached key follow.
        id.VsetProcessorType (c.processorType);
        EXPECT_EQ (id.VgetParameterPath(), c.path);
        EXPECT_EQ (id.VgetCachedParameterKey(), VUtility::VgetStringHash64 (c.path));
    }
}

TEST (VDSPPeloraParameterIDTest, PlainSettersLeaveCachesUntilRecomputed)
{
    auto id = gain12 (1, 0, 0, 2);
    id.VsetDSPType (1);
    const auto key = id.VgetParameterKey();
    const auto hash = id.VgetParameterHash();
    // The path, key and hash were computed with channel 0 and keep describing it until the next
    // computation, so code that changes a channel must recompute before using them.
    id.VsetChannelID (4);
    EXPECT_EQ (id.VgetParameterKey(), key);
    EXPECT_EQ (id.VgetParameterHash(), hash);
    EXPECT_EQ (id.VgetParameterPath(), "/DSP/GAIN/12/1/0/0/2");

    // The path notices the changed input at the next computation.
    EXPECT_EQ (id.VcomputeParameterKey(), VUtility::VgetStringHash64 ("/DSP/GAIN/12/1/4/0/2"));
    // With DSP type 1 the hash is still the packed address, here type 1, channel 4, aux 0,
    // parameter 2, and not a hash of the path.
    EXPECT_EQ (id.VgetParameterHash(), 0x01040002);
}

TEST (VDSPPeloraParameterIDTest, ComparisonsNeedModuleNames)
{
    auto a = gain12 (1, 3, 0, 2);
    auto b = gain12 (1, 4, 0, 2);
    a.VsetDescription ("one");
    EXPECT_TRUE (a.VisSameModuleParameter (&b)); // channel is not compared
    EXPECT_FALSE (a.VisSameParameter (&b));
    b.VsetChannelID (3);
    EXPECT_TRUE (a.VisSameParameter (&b));
    EXPECT_EQ (a.VgetParameterKey(), b.VgetParameterKey());

    VDSPPeloraParameterID unnamed;
    // Without a name even an object compared with itself does not match; the device comparison
    // does not ask for one.
    EXPECT_FALSE (unnamed.VisSameModuleName (&unnamed));
    EXPECT_FALSE (unnamed.VisSameModuleParameter (&unnamed));
    EXPECT_FALSE (unnamed.VisSameParameter (&unnamed));
    EXPECT_TRUE (unnamed.VisSameDevice (&unnamed));
}

TEST (VDSPPeloraParameterIDTest, XmlWritesShortFormAndReadsBoth)
{
    auto id = gain12 (1, 2, 3, 4);
    // All 64 bits set must be written as the unsigned 18446744073709551615 and not as -1.
    id.VsetDeviceID (0xFFFFFFFFFFFFFFFFull);
    id.VsetProcessorType (2);
    const auto text = written (id);
    EXPECT_EQ (text, "\n<DSP_CONTROL MAR_PROC_T=\"2\" DSP_TYPE=\"0\" MN=\"GAIN\" MID=\"12\" "
                     "DEVICE_PHYSICAL_ID=\"18446744073709551615\" MT=\"1\" C=\"2\" A=\"3\" P=\"4\">\n</DSP_CONTROL>");
    auto back = loadedFrom<VDSPPeloraParameterID> (text);
    EXPECT_TRUE (back->VisSameParameter (&id));
    EXPECT_EQ (back->VgetDevicePhysicalID(), 0xFFFFFFFFFFFFFFFFull);

    // Old and short names are mixed. Because MOD_DEF_NAME is present, the old name, ID and device
    // win over MN and the physical ID 44 is dropped; MOD_TYPE 3 likewise wins over MT 7.
    auto old = loadedFrom<VDSPPeloraParameterID> (
        "<DSP_CONTROL MOD_DEF_NAME=\"EQ\" MOD_ID=\"5\" DEV_ID=\"9\" MN=\"X\" MT=\"7\" MOD_TYPE=\"3\" "
        "CHNL_ID=\"1\" DEVICE_PHYSICAL_ID=\"44\"/>");
    EXPECT_EQ (old->VgetModuleDefinitionName(), "EQ");
    EXPECT_EQ (old->VgetModuleID(), 5);
    EXPECT_EQ (old->VgetDevicePermID(), 9);
    EXPECT_EQ (old->VgetDevicePhysicalID(), 0u);
    EXPECT_EQ (old->VgetModuleType(), 3);
    EXPECT_EQ (old->VgetChannelID(), 1);
    // What was read in the old form is written in the short one. A processor type of 0 is left
    // out, but DSP_TYPE and the four address parts are written even at 0.
    EXPECT_EQ (written (*old), "\n<DSP_CONTROL DSP_TYPE=\"0\" MN=\"EQ\" MID=\"5\" DEVICE_PERM_ID=\"9\" MT=\"3\" C=\"1\" A=\"0\" P=\"0\">\n</DSP_CONTROL>");

    // The module type is one byte, so 300 wraps to 300 - 256 = 44.
    EXPECT_EQ (loadedFrom<VDSPPeloraParameterID> ("<DSP_CONTROL MT=\"300\"/>")->VgetModuleType(), 44);
}

TEST (VDSPPeloraParameterIDTest, LoadingBuildsThePathButNotTheKey)
{
    auto id = loadedFrom<VDSPPeloraParameterID> ("<DSP_CONTROL DSP_TYPE=\"1\" MAR_PROC_T=\"1\" MN=\"M\" MID=\"7\" MT=\"9\" C=\"255\" P=\"1\"/>");
    EXPECT_EQ (id->VgetParameterPath(), "/CTL/M/7/9/255/0/1");
    // Neither loading nor reading the path computes a key; that waits for the first request.
    EXPECT_EQ (id->VgetCachedParameterKey(), VDSPParameterID::keyNotComputed);
}

TEST (VDSPPeloraParameterIDTest, CopyTakesFieldsButNotCaches)
{
    auto source = gain12 (1, 2, 3, 4);
    source.VsetDSPType (1);
    source.VsetDevicePermID (8);
    VDSPPeloraParameterID copy;
    copy.VcopyFrom (&source);
    EXPECT_TRUE (copy.VisSameParameter (&source));
    EXPECT_EQ (copy.VgetParameterPath(), source.VgetParameterPath());
    // Checked before VgetParameterKey is called on the copy, since that call would compute the
    // key.
    EXPECT_EQ (copy.VgetCachedParameterKey(), VDSPParameterID::keyNotComputed);
    EXPECT_EQ (copy.VgetParameterKey(), source.VgetParameterKey());
}

TEST (VDSPPeloraParameterIDTest, ParameterPathSetsTheFields)
{
    VDSPPeloraParameterID id;
    // Paths belong to DSP type 1, so the type has to be set before a path is accepted.
    EXPECT_FALSE (id.VsetFromParameterPath ("/CTL/M/7/9/255/0/1")); // DSP type 0
    id.VsetDSPType (1);
    // D_B gives processor type 2, and the remaining segments fill name, module ID, module type,
    // channel, aux and parameter. The 300 shows that a module ID is not limited to one byte.
    EXPECT_TRUE (id.VsetFromParameterPath ("/D_B/MIX/300/5/6/7/8"));
    EXPECT_EQ (id.VgetProcessorType(), 2);
    EXPECT_EQ (id.VgetModuleDefinitionName(), "MIX");
    EXPECT_EQ (id.VgetModuleID(), 300);
    EXPECT_EQ (id.VgetParamID(), 8);
    EXPECT_EQ (id.VgetParameterPath(), "/D_B/MIX/300/5/6/7/8");
    // An unknown processor prefix is refused, and so is a path with one segment too few. The
    // second would have set processor type 1, so the 2 read below shows that it was left alone.
    EXPECT_FALSE (id.VsetFromParameterPath ("/XYZ/MIX/300/5/6/7/8"));
    EXPECT_FALSE (id.VsetFromParameterPath ("/CTL/MIX/300/5/6/7"));
    EXPECT_EQ (id.VgetProcessorType(), 2);
}

// The DSP type setter caches the key of the still empty path; the path set after it
// must bring its own key, the one a module's control computes field by field, or a
// device's value lands on a proxy no control ever finds.
TEST (VDSPPeloraParameterIDTest, KeyFollowsAPathSetAfterTheDSPType)
{
    auto control = gain12 (7, 0, 0, 0);
    control.VsetDSPType (1);
    // Computes path, key and hash from the finished fields, giving the reference that the decoded
    // identifier must match.
    control.VcomputeParameterKey();
    ASSERT_EQ (control.VgetParameterPath(), "/DSP/GAIN/12/7/0/0/0");

    VDSPPeloraParameterID decoded;
    decoded.VsetDSPType (1);
    // Kept so that the check below can tell a refreshed key from the one left by the DSP type
    // setter.
    const auto emptyPathKey = decoded.VgetCachedParameterKey();
    ASSERT_TRUE (decoded.VsetFromParameterPath ("/DSP/GAIN/12/7/0/0/0"));
    EXPECT_NE (decoded.VgetCachedParameterKey(), emptyPathKey);
    EXPECT_EQ (decoded.VgetCachedParameterKey(), control.VgetParameterKey());
    // The hash must follow the path too; for module type 7 with the other parts 0 it is the packed
    // address 0x07000000.
    EXPECT_EQ (decoded.VgetParameterHash(), control.VgetParameterHash());

    // The same identifier walked on to the next segment takes that segment's key.
    ASSERT_TRUE (decoded.VsetFromParameterPath ("/DSP/GAIN/12/7/0/0/1"));
    auto next = gain12 (7, 0, 0, 1);
    next.VsetDSPType (1);
    EXPECT_EQ (decoded.VgetCachedParameterKey(), next.VcomputeParameterKey());
    EXPECT_NE (decoded.VgetCachedParameterKey(), control.VgetParameterKey());
}

TEST (VDSPPeloraParameterIDTest, NameFromDeviceBufferIsCut)
{
    VDSPPeloraParameterID id;
    id.VsetModuleDefinitionNameFromBuffer ("ABCDEFGHIJKL", 12);
    EXPECT_EQ (id.VgetModuleDefinitionName(), "ABCDEFGH");
    id.VsetModuleDefinitionNameFromBuffer ("ABC", 3);
    EXPECT_EQ (id.VgetModuleDefinitionName(), "ABC");
    // The eight-byte limit belongs to device buffers; a name set as text is kept whole.
    id.VsetModuleDefinitionName ("A_LONG_MODULE_NAME");
    EXPECT_EQ (id.VgetModuleDefinitionName(), "A_LONG_MODULE_NAME");
}

TEST (VDSPPeloraParameterIDTest, TheRouteFollowsTheLineThenTheProcessorType)
{
    using R = VDSPParameterID::ProcessorRoute;
    const struct { int32_t line; int32_t processor; R route; } cases[] = {
        { 0, 0, R::secondLineDSP },  { 0, 2, R::secondLineDSP },  // the second line has one processor
        { 1, 0, R::firstLineDSP },   { 1, 1, R::firstLineCTL },   { 1, 2, R::firstLineDSPBin },
        { 1, 3, R::firstLineUnknown }, { 1, -1, R::firstLineUnknown },
        { 2, 0, R::none },           { -1, 1, R::none },
    };
    for (const auto& c : cases)
    {
        VDSPPeloraParameterID id;
        id.VsetDSPType (c.line);
        id.VsetProcessorType (c.processor);
        EXPECT_EQ (id.VgetProcessorRoute(), c.route) << c.line << "/" << c.processor;
    }
    // The kinds outside the maker's processors go nowhere.
    EXPECT_EQ (VDSP3rdPartyParameterID().VgetProcessorRoute(), R::none);
}
