// The second line's panel, site-manager and mini-panel proxies against a simulated
// device: the configuration loads, their progress and the online and offline commands.
#include "net/VNetTestSupport.h"
#include "support/VTestFiles.h"

#include "VBorelineDSPRig.h"
#include "compiler/data/VBorelineMiniPanelConfig.h"
#include "compiler/data/VBorelinePanelConfig.h"
#include "compiler/data/VBorelinePanelImageConfig.h"
#include "compiler/data/VBorelineWebFileListConfig.h"
#include "core/VAddressUtil.h"
#include "core/VChecksum.h"
#include "core/VEmbeddedResources.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineDeviceProxyManager.h"
#include "devices/boreline/VBorelineMiniDeviceProxy.h"
#include "devices/boreline/VBorelinePanelDeviceProxy.h"
#include "devices/boreline/VBorelineSMDeviceProxy.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/frame/VBoundDeviceIDs.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace VBorelineDSPRigs;

namespace
{
// Reads the whole file through a memory block. The load's result is not looked at: a missing file
// leaves the block empty, so a comparison with non-empty content fails at the caller.
Bytes panelFileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return Bytes ((const uint8_t*) block.getData(), (const uint8_t*) block.getData() + block.getSize());
}

// Makes content in which a lost, repeated or swapped stretch shows. The step of 7 alone would
// repeat every 256 bytes; the i / 253 term shifts the sequence by one every 253 bytes, so bytes
// 256 apart differ by 1 or 2. With seed 1 the bytes run 1, 8, 15, and byte 253 is 1 + 1771 + 1 =
// 1773, kept as 237.
Bytes panelPattern (size_t size, uint8_t seed)
{
    Bytes bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (uint8_t) (seed + i * 7 + i / 253);
    return bytes;
}

// Gives a device copy the digest of its own bytes, in the same text form the simulated device is
// handed in VsetFile.
std::string panelMD5 (const Bytes& bytes)
{
    return VUtility::VgetMD5HexString (bytes.data(), bytes.size()).toStdString();
}

/** The CPU and PC-data commands of the device's log from `from` on, without the data
    segments and ends of transfers. */
std::vector<std::string> panelSteps (const std::vector<std::string>& log, size_t from = 0)
{
    // Entries are compared as text, so a code added here needs the log's form: four lower-case
    // hexadecimal digits. A code missing from this list turns up in the expected steps of each
    // test that causes it.
    static const char* const skipped[] = { "0033", "003b", "0034", "003c", "001e", "0020", "001d", "001f", "003f", "0041" };
    std::vector<std::string> result;
    // Callers pass the log's length taken just before a command, so only what that command caused
    // is looked at. If nothing was added, the result is empty.
    for (size_t i = from; i < log.size(); ++i)
        if (std::find (std::begin (skipped), std::end (skipped), log[i]) == std::end (skipped))
            result.push_back (log[i]);
    return result;
}

/** Takes the transfers' progress to the proxy, as the proxy manager does. */
struct ProgressForwarder : VBorelineServiceRigs::Recorder
{
    // Passes on only the end mark, the caption and the fraction. The device number is dropped, so
    // updates are not sorted by device and all go to the one proxy set below.
    void VDeviceLocalProgressUpdate (juce::int64, bool, bool last, const juce::String& caption, double fraction) override
    {
        // No proxy is set until make() has run, and an update that comes before that is dropped.
        if (proxy != nullptr)
            proxy->VupdateProgress (last, caption, fraction);
    }
    // Not owned. Each make() points it at the newest proxy, so where a test makes several, only
    // the last one gets progress.
    VDeviceProxy* proxy = nullptr;
};
} // namespace

// Gives each test its own simulated device and the service that talks to it. A test makes a proxy
// with make(), runs numbered remote commands on it, and then compares the device's log, the
// device's contents and the local cache files with what it expects.
class VBorelinePanelProxyTest : public VNetworkTest
{
public:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        // The proxies keep their cache files in this folder and the tests write their source files
        // there, so it has to exist before either happens.
        VSystemSettings::get().VgetApplicationDataFolder().createDirectory();
        rig = std::make_unique<DSPRig>();
        // A fatal failure here keeps the test body from running, so no test works against a device
        // that does not listen.
        ASSERT_TRUE (rig->listening);
        rig->service().VaddDeviceServiceListener (&forwarder);
    }

    void TearDown() override
    {
        // The service belongs to the rig, so the listener has to be taken off while the rig still
        // exists.
        rig->service().VremoveDeviceServiceListener (&forwarder);
        rig.reset();
        VNetworkTest::TearDown();
    }

    // Builds a proxy that takes itself for the rig's target: the identity is a copy of the
    // target's and is handed to the proxy. The service is set after the initialization, and the
    // forwarder then follows this proxy. A proxy constructed without make() has no service set
    // here and is of use only for what its constructor does.
    template <class Proxy>
    std::unique_ptr<Proxy> make()
    {
        auto* identity = new VBorelineDeviceID();
        identity->VcopyFrom (rig->target, false);
        auto proxy = std::make_unique<Proxy> (identity);
        proxy->VobjectInitialize();
        proxy->VsetBorelineService (&rig->service());
        forwarder.proxy = proxy.get();
        return proxy;
    }

    // The name is the device number followed by the suffix, such as "_Panel.xml". It does not
    // depend on the proxy's class, so proxies made for the same device share their cache files.
    juce::File cacheFile (const juce::String& suffix) const
    {
        return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (dspDeviceID) + suffix);
    }

    // Allocates exactly the content's size and fills the buffer before generating the hash;
    // generated earlier, the hash would not stand for these bytes.
    static VBorelinePanelConfig::Ptr panelConfig (const Bytes& content)
    {
        VBorelinePanelConfig::Ptr config = new VBorelinePanelConfig();
        config->VsetDeviceID (dspDeviceID);
        std::copy (content.begin(), content.end(), config->VallocateData ((int32_t) content.size()));
        config->VgenerateHash();
        return config;
    }

    // Declared before the rig and so destroyed after it, because the rig's service holds a pointer
    // to this listener.
    ProgressForwarder forwarder;
    std::unique_ptr<DSPRig> rig;
};

//==============================================================================
// Touch and PC panels

// The panel's configuration goes in one PC-data message under the panel's own file
// name, the cache file follows, then each picture by its number (an empty entry keeps
// its number), then the name and a reset; the progress counts the configuration and
// every picture.
TEST_F (VBorelinePanelProxyTest, APanelLoadSendsTheConfigurationItsPicturesTheNameAndAReset)
{
    struct Case
    {
        const char* what;
        bool touch;
        const char* fileName;
    };
    // Both classes run through the same checks; only the file name under which the configuration
    // arrives differs.
    const Case cases[] = { { "touch panel", true, "TouchPanel.xml" }, { "PC panel", false, "PCPanel.xml" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<VBorelinePanelDeviceProxy> proxy;
        if (c.touch)
            proxy = make<VBorelineTouchDeviceProxy>();
        else
            proxy = make<VBorelinePCDeviceProxy>();
        const auto content = panelPattern (3000, 1);
        auto config = panelConfig (content);

        // Without pictures.
        VBorelinePanelImageConfig::Ptr none = new VBorelinePanelImageConfig();
        // The rig serves both cases and its log keeps growing, so the mark is taken again before
        // each command.
        auto mark = rig->device.VgetLog().size();
        // Command 17 takes the configuration, the pictures and the device's name, in this order.
        ASSERT_TRUE (proxy->VperformRemoteCommand (17, { juce::var (config.get()), juce::var (none.get()), "Lobby Panel" }));
        EXPECT_EQ (panelSteps (rig->device.VgetLog(), mark), (std::vector<std::string> { "8200", "000b", "0001" }));
        EXPECT_EQ (rig->device.VgetPCData (c.fileName), content);
        EXPECT_EQ (panelFileBytes (cacheFile ("_Panel.xml")), content);
        EXPECT_EQ (rig->device.VgetName(), "Lobby Panel");
        // With an empty picture list the configuration is the only step: one of one.
        EXPECT_EQ (proxy->VgetProgressTotal(), 1);
        EXPECT_EQ (proxy->VgetProgressStep(), 1);
        EXPECT_FALSE (proxy->VisLoading());

        // With three pictures, the second one empty.
        VBorelinePanelImageConfig::Ptr images = new VBorelinePanelImageConfig();
        const auto first = panelPattern (700, 2), third = panelPattern (900, 3);
        images->VaddPanelImage (juce::MemoryBlock (first.data(), first.size()));
        // The empty block takes the place of number 2, which lets the checks below tell numbering
        // by position from numbering by pictures sent.
        images->VaddPanelImage (juce::MemoryBlock());
        images->VaddPanelImage (juce::MemoryBlock (third.data(), third.size()));
        mark = rig->device.VgetLog().size();
        // The list of PC loads also grows over the whole test, so the earlier ones are counted now
        // and left out of the comparison.
        const auto loadsBefore = rig->device.VgetPCLoads().size();
        ASSERT_TRUE (proxy->VperformRemoteCommand (17, { juce::var (config.get()), juce::var (images.get()), "Lobby Panel" }));
        EXPECT_EQ (panelSteps (rig->device.VgetLog(), mark),
                   (std::vector<std::string> { "8200", "8202", "8202", "000b", "0001" }));
        // The two pictures sent carry the numbers 1 and 3, the places they have in the list,
        // although only two 8202 commands go out.
        const auto loads = rig->device.VgetPCLoads();
        EXPECT_EQ (std::vector<std::string> (loads.begin() + (long) loadsBefore, loads.end()),
                   (std::vector<std::string> { std::string ("8200 ") + c.fileName, "8202 PanelImage_1", "8202 PanelImage_3" }));
        EXPECT_EQ (rig->device.VgetPCData ("PanelImage_3"), third);
        // The total is one configuration plus three entries, 4. The empty entry is counted there
        // but takes no step, so the progress ends at 1 + 2 = 3 even though the load succeeded.
        EXPECT_EQ (proxy->VgetProgressTotal(), 4);
        EXPECT_EQ (proxy->VgetProgressStep(), 3);
    }
}

TEST_F (VBorelinePanelProxyTest, APanelLoadStopsAtTheFirstRefusedStepAndRefusesWrongArguments)
{
    auto proxy = make<VBorelinePCDeviceProxy>();
    auto config = panelConfig (panelPattern (100, 4));
    VBorelinePanelImageConfig::Ptr images = new VBorelinePanelImageConfig();
    // Blocks of zeros, but not empty ones: both are sent, so the second picture is also the second
    // 8202 command.
    images->VaddPanelImage (juce::MemoryBlock (50, true));
    images->VaddPanelImage (juce::MemoryBlock (60, true));

    // The second picture is refused: nothing after it goes, the loading flag is off.
    rig->device.VfailCommand (0x8202, 2);
    auto mark = rig->device.VgetLog().size();
    EXPECT_FALSE (proxy->VperformRemoteCommand (17, { juce::var (config.get()), juce::var (images.get()), "PC" }));
    EXPECT_EQ (panelSteps (rig->device.VgetLog(), mark), (std::vector<std::string> { "8200", "8202", "8202" }));
    EXPECT_FALSE (proxy->VisLoading());
    EXPECT_EQ (VcountInLog ("VBorelinePCDeviceProxy->vloadDevicePanelConfig: error loading image to device!"), 1);

    // A refused configuration leaves the cache file as it was.
    rig->device.VfailCommand (0x8200, 2);
    const auto cache = cacheFile ("_Panel.xml");
    // The load that failed at its second picture had already written the cache, so the file holds
    // the 100 bytes of seed 4. The refused configuration has 80 bytes of another seed, and a wrong
    // write would show.
    const auto before = panelFileBytes (cache);
    auto other = panelConfig (panelPattern (80, 9));
    EXPECT_FALSE (proxy->VperformRemoteCommand (17, { juce::var (other.get()), juce::var (images.get()), "PC" }));
    EXPECT_EQ (panelFileBytes (cache), before);
    EXPECT_EQ (VcountInLog ("VBorelinePCDeviceProxy::vloadDevicePanelConfig: error updating device Panel Config!"), 1);

    // Arguments of another class: false before the device hears anything.
    mark = rig->device.VgetLog().size();
    // First a mini-panel configuration stands where the panel's belongs, then the picture list is
    // a void value; each argument is thus wrong once while the other is good.
    VBorelineMiniPanelConfig::Ptr mini = new VBorelineMiniPanelConfig();
    EXPECT_FALSE (proxy->VperformRemoteCommand (17, { juce::var (mini.get()), juce::var (images.get()), "PC" }));
    EXPECT_FALSE (proxy->VperformRemoteCommand (17, { juce::var (config.get()), juce::var(), "PC" }));
    EXPECT_EQ (rig->device.VgetLog().size(), mark);
}

// Going online reads no design. A panel's online command confirms nothing, so the
// first time it goes online it reads the device's extended information once: an
// answer confirms the device, a failure leaves it unconfirmed and is not tried again.
TEST_F (VBorelinePanelProxyTest, PanelsAreInStepOnlineWithoutReadingADesignAndOneReadConfirmsThem)
{
    auto touch = make<VBorelineTouchDeviceProxy>();
    auto mini = make<VBorelineMiniDeviceProxy>();
    auto refused = make<VBorelinePCDeviceProxy>();
    struct Case { const char* what; VDeviceProxy* proxy; bool readFails; };
    for (const auto& c : { Case { "touch panel", touch.get(), false }, Case { "mini panel", mini.get(), false },
                           Case { "PC panel whose read fails", refused.get(), true } })
    {
        SCOPED_TRACE (c.what);
        // Earlier cases have used up some 004F reads, and occurrences count from the device's
        // start. The next read is therefore one past those logged: after the touch panel and the
        // mini panel, 1 + 2 = 3.
        if (c.readFails)
        {
            const auto commands = rig->device.VgetCommands();
            rig->device.VfailCommand (0x004F, 1 + (int) std::count (commands.begin(), commands.end(), (uint16_t) 0x004F));
        }
        const auto mark = rig->device.VgetLog().size();
        EXPECT_FALSE (c.proxy->VisConfirmed());
        // The second round trip online, after going offline, shows that the confirming read is not
        // repeated, whether it was answered or refused.
        for (int pass = 0; pass < 2; ++pass)
        {
            // Expected to succeed for the refused read too: a device that stays unconfirmed still
            // goes online and is in step.
            EXPECT_TRUE (c.proxy->VperformRemoteCommand (6, {}));
            EXPECT_EQ (c.proxy->VgetSyncState(), 1);
            EXPECT_TRUE (c.proxy->VperformRemoteCommand (7, {}));
        }
        EXPECT_EQ (panelSteps (rig->device.VgetLog(), mark), (std::vector<std::string> { "004f" }));
        EXPECT_EQ (c.proxy->VisConfirmed(), ! c.readFails);
    }
}

// One simulated unit answers the confirming read for every identity that names its
// address: 64 of them are confirmed, the 65th is not asked and stays known only from
// its record, a project's device is confirmed past the bound, and once one of the 64
// is removed the 65th is asked when it next goes online.
TEST_F (VBorelinePanelProxyTest, AnAddressConfirmsAtMostSixtyFourDevicesAndARemovalFreesAPlace)
{
    // The library is one shared instance, so whatever an earlier test left in it is cleared before
    // the definitions are loaded.
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    definitions.VclearAllLibraries();
    ASSERT_TRUE (definitions.VloadAllDefinitions());
    auto* manager = VBorelineDeviceProxyManager::VgetInstance();
    manager->VsetProxyService (&rig->service(), nullptr);
    // Deletes the manager when the test's scope ends, also when an ASSERT returns early. That
    // comes before TearDown destroys the rig, whose service the manager was given.
    struct Leave { ~Leave() { VBorelineDeviceProxyManager::VdeleteInstance(); } } leave;

    constexpr int bound = VProxyAdmission::answeredPerAddress;
    const uint32_t address = VUtility::VgetIPAddressValue (rig->target.VgetIPAddress());
    // Looks the proxy up on every call and announces the device only if it is unknown. Every
    // identity is a copy of the target's and so keeps its address; only number, model and name
    // change. No proxy pointer is held between steps, which matters because one proxy is removed
    // further down.
    auto proxyOf = [&] (uint64_t id)
    {
        VBorelineDeviceID identity;
        identity.VcopyFrom (rig->target, false);
        identity.VsetID (id);
        identity.VsetModelName ("BTP-7");
        identity.VsetDeviceName ("Panel " + juce::String (id));
        if (manager->VfindDeviceProxy (id) == nullptr)
            manager->VDeviceInfoReceived ((juce::int64) id, identity, false);
        return manager->VfindDeviceProxy (id);
    };
    // Counts all confirming reads since the rig was built, so the expected values below are
    // running totals.
    auto reads = [&]
    {
        const auto log = rig->device.VgetLog();
        return (int) std::count (log.begin(), log.end(), std::string ("004f"));
    };
    // Going online, as a worker would run it.
    auto goOnline = [&] (uint64_t id) { return proxyOf (id)->VperformRemoteCommand (6, {}); };

    // With a bound of 64, the counted devices end in 01 to 40 hexadecimal, the extra one in 41 and
    // the one bound to a project in 42.
    const uint64_t first = 0x00AA00000001ull, extra = first + bound, bindable = first + bound + 1;
    for (uint64_t id = first; id < first + bound; ++id)
        ASSERT_TRUE (goOnline (id));
    EXPECT_EQ (reads(), bound);
    EXPECT_EQ (manager->VgetAdmission().VgetAnsweredCountFrom (address), bound);

    // Going online succeeds each time although no read is sent, and trying again does not get the
    // device past the bound.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_TRUE (goOnline (extra));
    EXPECT_EQ (reads(), bound) << "the 65th identity of the address is not asked";
    EXPECT_FALSE (proxyOf (extra)->VisConfirmed());
    EXPECT_EQ (manager->VgetAdmission().VgetAnsweredCountFrom (address), bound);

    // A device a project binds loses nothing to the bound.
    VBoundDeviceIDs::Vadd (bindable);
    EXPECT_TRUE (goOnline (bindable));
    EXPECT_TRUE (proxyOf (bindable)->VisConfirmed());
    // The binding is taken back so that it does not outlast the test. The count stays at 64: the
    // bound device's answer used none of the places.
    VBoundDeviceIDs::Vremove (bindable);
    EXPECT_EQ (manager->VgetAdmission().VgetAnsweredCountFrom (address), bound);

    // The proxy went online in the loop above and is marked offline first, as the removal is one
    // of offline proxies.
    proxyOf (first)->VsetProxyOnlineFlag (false);
    ASSERT_TRUE (manager->VremoveOfflineProxy (first));
    EXPECT_EQ (manager->VgetAdmission().VgetAnsweredCountFrom (address), bound - 1);
    EXPECT_TRUE (goOnline (extra));
    EXPECT_TRUE (proxyOf (extra)->VisConfirmed());
    // The 64 first reads, one for the bound device and one for the extra device now that a place
    // is free: 66.
    EXPECT_EQ (reads(), bound + 2);
    EXPECT_EQ (manager->VgetAdmission().VgetAnsweredCountFrom (address), bound);
}

//==============================================================================
// Site manager

// Files, resources and pictures each go unless the device holds a copy of the same
// size and MD5; one it holds still counts a step, an entry without a readable file
// counts none.
TEST_F (VBorelinePanelProxyTest, ASiteManagerLoadSendsOnlyWhatTheDeviceDoesNotHold)
{
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("site");
    // The directory is there to be listed as an entry: its path exists but cannot be read as a
    // file.
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    const auto changed = panelPattern (9000, 5), same = panelPattern (1200, 6);
    ASSERT_TRUE (VTestFiles::Vwrite (folder.getChildFile ("a.cfg"), changed.data(), changed.size()));
    ASSERT_TRUE (VTestFiles::Vwrite (folder.getChildFile ("b.cfg"), same.data(), same.size()));
    // The device's copy of b.cfg agrees in size and MD5, so this file must not be sent.
    rig->device.VsetFile ("site/b.cfg", same, panelMD5 (same));
    // A device copy of the same size but other content is replaced.
    rig->device.VsetFile ("site/a.cfg", Bytes (changed.size(), 0), panelMD5 (Bytes (changed.size(), 0)));

    // The resource is named web_app_js while the list below asks for web-app.js: the hyphen and
    // the dot become underscores. It has to stay registered until the load is done, hence the
    // named object.
    const VUtility::VScopedTestResource resource ("web_app_js", "function start() {}");
    VBorelineWebFileListConfig::Ptr files = new VBorelineWebFileListConfig();
    files->VaddConfigFile (folder.getChildFile ("a.cfg").getFullPathName(), "site/a.cfg");
    files->VaddConfigFile (folder.getChildFile ("b.cfg").getFullPathName(), "site/b.cfg");
    // A directory and then an empty path: two entries without a readable file, neither of which
    // stops the load.
    files->VaddConfigFile (folder.getChildFile ("sub").getFullPathName(), "site/sub");
    files->VaddConfigFile ({}, "site/empty");
    files->VaddWebFile ("web-app.js", "web/app.js");
    VBorelinePanelImageConfig::Ptr images = new VBorelinePanelImageConfig();
    const auto picture = panelPattern (5000, 7);
    images->VaddPanelImage (juce::MemoryBlock (picture.data(), picture.size()));

    auto proxy = make<VBorelineSMDeviceProxy>();
    ASSERT_TRUE (proxy->VperformRemoteCommand (20, { juce::var (files.get()), juce::var (images.get()), "Site" }));

    // After the clear (0048), each readable entry is asked about with 0043 and sent with 003d if
    // it differs: a.cfg is asked and sent, b.cfg only asked, app.js and the picture asked and
    // sent. The name (000b) and the reload (0047) end the load.
    EXPECT_EQ (panelSteps (rig->device.VgetLog()),
               (std::vector<std::string> { "0048", "0043", "003d", "0043", "0043", "003d", "0043", "003d", "000b", "0047" }));
    EXPECT_EQ (rig->device.VgetFileLoads(), (std::vector<std::string> { "site/a.cfg", "web/app.js", "images/PanelImage_1" }));
    EXPECT_EQ (rig->device.VgetFileNamed ("site/a.cfg"), changed);
    const std::string script = "function start() {}";
    EXPECT_EQ (rig->device.VgetFileNamed ("web/app.js"), Bytes (script.begin(), script.end()));
    EXPECT_EQ (rig->device.VgetFileNamed ("images/PanelImage_1"), picture);
    EXPECT_EQ (rig->device.VgetName(), "Site");
    // The total is five listed files plus one picture, 6. a.cfg, b.cfg, app.js and the picture
    // each take a step, the directory and the empty path none, which leaves 4.
    EXPECT_EQ (proxy->VgetProgressTotal(), 6);
    EXPECT_EQ (proxy->VgetProgressStep(), 4);
    EXPECT_EQ (proxy->VgetSyncState(), 1);
    EXPECT_FALSE (proxy->VisLoading());
}

// Refuses one command per case and expects the steps to end with the one that failed, the loading
// flag to be off and the device not to be in step.
TEST_F (VBorelinePanelProxyTest, ASiteManagerLoadEndsAtTheFirstFailure)
{
    struct Case
    {
        const char* what;
        uint16_t command;
        int occurrence;
        const char* logText;
        std::vector<std::string> steps;
    };
    // The occurrence picks the entry: the first 0043 asks about one.cfg, the second about
    // logo.png. The third 0041 belongs to the picture, the third transfer; 0041 itself is filtered
    // out of the steps, so that case ends with 003d.
    const Case cases[] = {
        { "clear", 0x0048, 1, "error sending config clear command!", { "0048" } },
        { "file info", 0x0043, 1, "error reading file info from device!", { "0048", "0043" } },
        { "resource info", 0x0043, 2, "error reading resources info from device!", { "0048", "0043", "003d", "0043" } },
        { "picture load", 0x0041, 3, "error loading image to device!", { "0048", "0043", "003d", "0043", "003d", "0043", "003d" } },
        { "reload", 0x0047, 1, "error sending config reload command!",
          { "0048", "0043", "003d", "0043", "003d", "0043", "003d", "000b", "0047" } },
    };
    const auto file = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("one.cfg");
    ASSERT_TRUE (VTestFiles::VwriteText (file, "one"));
    const VUtility::VScopedTestResource resource ("logo_png", "png");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case needs a new device: occurrences count from its start, and one that already
        // held one.cfg would get no 003d for it. The old rig is destroyed first, so that two never
        // exist at once.
        rig.reset();
        rig = std::make_unique<DSPRig>();
        ASSERT_TRUE (rig->listening);
        rig->device.VfailCommand (c.command, c.occurrence);
        VBorelineWebFileListConfig::Ptr files = new VBorelineWebFileListConfig();
        files->VaddConfigFile (file.getFullPathName(), "one.cfg");
        files->VaddWebFile ("logo.png", "logo.png");
        VBorelinePanelImageConfig::Ptr images = new VBorelinePanelImageConfig();
        images->VaddPanelImage (juce::MemoryBlock (10, true));
        auto proxy = make<VBorelineSMDeviceProxy>();
        EXPECT_FALSE (proxy->VperformRemoteCommand (20, { juce::var (files.get()), juce::var (images.get()), "Site" }));
        EXPECT_EQ (panelSteps (rig->device.VgetLog()), c.steps);
        EXPECT_FALSE (proxy->VisLoading());
        EXPECT_EQ (proxy->VgetSyncState(), 0);
        EXPECT_GE (VcountInLog (juce::String ("VBorelineSMDeviceProxy::vloadDeviceSMConfig: ") + c.logText), 1);
    }
}

// Going online, a site manager whose model checks the clock reads the device clock and
// its extended information and marks a clock beyond the tolerance; without such a
// model it asks only what confirms it, the first time. Either way it is in step.
TEST_F (VBorelinePanelProxyTest, ASiteManagerChecksTheClockOnlineWhenItsModelAsksForIt)
{
    auto& definitions = VDefinitionLibraryManager::VgetInstance();
    definitions.VclearAllLibraries();
    ASSERT_TRUE (definitions.VloadAllDefinitions());

    // The first time online: only the read that confirms the device.
    auto proxy = make<VBorelineSMDeviceProxy>();
    EXPECT_TRUE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (rig->device.VgetLog(), (std::vector<std::string> { "004f" }));
    EXPECT_TRUE (proxy->VisConfirmed());
    EXPECT_EQ (proxy->VgetSyncState(), 1);

    // With this model's definition the same online command also reads the clock: 0046, then 004f
    // for the extended information.
    proxy->VsetDeviceDefinitionCache (definitions.VgetSharedDefinition ("BSM-100M"));
    ASSERT_TRUE (proxy->VcanCheckClock());
    // Set beforehand so that the check has something to clear. The mask 0x12 below covers this
    // flag and 0x10, and neither may be left when the clocks agree.
    proxy->VsetStatusFlags (0x02, true);
    EXPECT_TRUE (proxy->VperformRemoteCommand (6, {}));
    EXPECT_EQ (rig->device.VgetLog(), (std::vector<std::string> { "004f", "0046", "004f" }));
    EXPECT_EQ (proxy->VgetStatusFlags() & 0x12u, 0u) << "the simulated clock is the computer's";
    definitions.VclearAllLibraries();
}

//==============================================================================
// Mini panel

namespace
{
// Appends just the used bytes and adds no padding of its own. The hash comes last, since it has to
// cover the data.
VBorelineMiniPanelConfig::Ptr miniConfig (int32_t used, uint8_t seed)
{
    VBorelineMiniPanelConfig::Ptr config = new VBorelineMiniPanelConfig();
    config->VsetDeviceID (dspDeviceID);
    const auto bytes = panelPattern ((size_t) used, seed);
    config->VappendData (bytes.data(), used);
    config->VgenerateHash();
    return config;
}

// The number and the data go in before the hash is generated. The text need not be a real
// schematic; the tests use it to tell one content from another.
VDSPPeloraSchematic::Ptr miniSchematic (const std::string& text)
{
    VDSPPeloraSchematic::Ptr schematic = new VDSPPeloraSchematic();
    schematic->VsetSchematicInfo (dspDeviceID, {}, 1000);
    schematic->VsetData (text.data(), (uint32_t) text.size());
    schematic->VgenerateHash();
    return schematic;
}
} // namespace

// The configuration goes in whole kilobytes and is recorded so, behind cleared
// information records; read back, it lands in the cache files and the identity, then
// name and reset follow.
TEST_F (VBorelinePanelProxyTest, AMiniPanelConfigurationGoesInWholeKilobytesAndIsVerified)
{
    // 5000 bytes need five blocks of 1024, so 5120 are sent. 4096 is exactly four blocks and must
    // not grow by a fifth.
    struct Case { int32_t used; uint32_t sent; };
    for (const auto& c : { Case { 5000, 5120 }, Case { 4096, 4096 } })
    {
        SCOPED_TRACE (c.used);
        auto proxy = make<VBorelineMiniDeviceProxy>();
        // Size and seed both change with the case, and so does the schematic. The second load
        // therefore differs from what the device already holds and is not skipped as equal.
        auto config = miniConfig (c.used, (uint8_t) c.used);
        auto schematic = miniSchematic ("<MINI " + std::to_string (c.used) + "/>");
        const auto mark = rig->device.VgetLog().size();
        ASSERT_TRUE (proxy->VperformRemoteCommand (18, { juce::var (config.get()), juce::var (schematic.get()), "Wall", false }));

        // 0011 and 0019 read the two information records; 0012 and 001a write them cleared. Then
        // go the configuration (0039) and the schematic (001c), and the records again with their
        // real values. Reading back takes the records and both contents (003a, 001b), and only
        // then come the name and the reset. The cleared records keep the device from describing
        // other content while the data is under way.
        EXPECT_EQ (panelSteps (rig->device.VgetLog(), mark),
                   (std::vector<std::string> { "0011", "0019", "0012", "001a", "0039", "001c", "0012", "001a",
                                               "0011", "0019", "003a", "001b", "000b", "0001" }));
        int32_t size = 0;
        // VgetData reports the size in whole kilobytes, not the number of bytes appended, so the
        // padding is part of the comparisons below.
        const auto* data = config->VgetData (size);
        ASSERT_EQ ((uint32_t) size, c.sent);
        const Bytes sent (data, data + size);
        EXPECT_EQ (rig->device.VgetMiniPanel(), sent);
        EXPECT_EQ (rig->device.VgetNetlistInfo().size, c.sent);
        EXPECT_EQ (rig->device.VgetNetlistInfo().hash, config->VgetHash().toStdString());
        EXPECT_EQ (panelFileBytes (cacheFile ("_MiniPanel.dat")), sent);
        EXPECT_EQ (panelFileBytes (cacheFile ("_Schematic.xml")), rig->device.VgetSchematic());

        auto* identity = dynamic_cast<VBorelineDeviceID*> (proxy->VgetIdentity());
        EXPECT_EQ (identity->VgetNetlistSize(), c.sent);
        EXPECT_EQ (identity->VgetNetlistHash(), config->VgetHash());
        EXPECT_EQ (identity->VgetSchematicHash(), schematic->VgetHash());
        EXPECT_EQ (identity->VgetSchematicSize(), schematic->VgetDataSize());
        EXPECT_EQ (proxy->VgetProgressTotal(), 4);
        EXPECT_EQ (proxy->VgetProgressStep(), 4);
        EXPECT_FALSE (proxy->VisLoading());
    }
}

// Runs command 18 three times with the same content, differing in the name and in the last
// argument, which forces the load.
TEST_F (VBorelinePanelProxyTest, AnEqualMiniPanelIsNotSentAgainUnlessForced)
{
    auto proxy = make<VBorelineMiniDeviceProxy>();
    auto config = miniConfig (2000, 1);
    auto schematic = miniSchematic ("<MINI/>");
    ASSERT_TRUE (proxy->VperformRemoteCommand (18, { juce::var (config.get()), juce::var (schematic.get()), "Wall", false }));

    auto mark = rig->device.VgetLog().size();
    ASSERT_TRUE (proxy->VperformRemoteCommand (18, { juce::var (config.get()), juce::var (schematic.get()), "Renamed", false }));
    // Reading the two information records is enough to see that the content is equal; nothing is
    // written.
    EXPECT_EQ (panelSteps (rig->device.VgetLog(), mark), (std::vector<std::string> { "0011", "0019" }));
    // The early return comes before the name is sent, so a new name alone does not reach the
    // device without forcing.
    EXPECT_EQ (rig->device.VgetName(), "Wall");
    EXPECT_EQ (VcountInLog ("VBorelineDSPDeviceProxy->vloadDeviceMiniPanelConfig: No need to load same config to device. Return."), 1);

    mark = rig->device.VgetLog().size();
    ASSERT_TRUE (proxy->VperformRemoteCommand (18, { juce::var (config.get()), juce::var (schematic.get()), "Renamed", true }));
    // A forced load does not read the records to compare them but starts by writing the cleared
    // ones.
    EXPECT_EQ (panelSteps (rig->device.VgetLog(), mark).front(), "0012");
    EXPECT_EQ (rig->device.VgetName(), "Renamed");

    // A proxy made later finds the cache that agrees with the identity; one whose
    // identity holds another hash says so.
    const auto mismatches = VcountInLog ("panel mini local cache and hash mismatch");
    // The copy is taken after the loads, so it holds the hash that the cache file has as well.
    auto* remembered = new VBorelineDeviceID();
    remembered->VcopyFrom (*proxy->VgetIdentity(), false);
    // Constructed directly, without make(), and asked for its cache at once: the constructor
    // itself reads the file.
    VBorelineMiniDeviceProxy later (remembered);
    EXPECT_EQ (later.VgetCachedConfig().VgetHash(), config->VgetHash());
    EXPECT_EQ (VcountInLog ("panel mini local cache and hash mismatch"), mismatches);
    auto* stale = new VBorelineDeviceID();
    stale->VcopyFrom (*proxy->VgetIdentity(), false);
    // Only the hash is changed; the cache file stays as it was and no longer agrees with this
    // identity.
    stale->VsetNetlistHash ("0123456789abcdef0123456789abcdef");
    VBorelineMiniDeviceProxy disagreeing (stale);
    EXPECT_EQ (VcountInLog ("panel mini local cache and hash mismatch"), mismatches + 1);
    EXPECT_EQ (VcountInLog ("DeviceID Hash:0123456789abcdef0123456789abcdef"), 1);
}

// What the device reports sizes nothing beyond its limit: a configuration above the
// 15360-byte area or a schematic above one transfer fails the check before anything
// is read, and a device that holds nothing is reported as differing.
TEST_F (VBorelinePanelProxyTest, TheMiniOnlineCheckRefusesSizesBeyondItsLimits)
{
    auto proxy = make<VBorelineMiniDeviceProxy>();
    // The device really holds more than the limit, so a read that was let through would have data
    // to return.
    rig->device.VsetMiniPanel (Bytes (20 * 1024, 0x11));
    rig->device.VsetSchematic (Bytes (10, 'x'), { 10, "h" });
    rig->device.VsetNetlist ({}, { 20000, "h" });

    // The last member is the read command that must not appear: 003a for the configuration, 001b
    // for the schematic.
    struct Case { const char* what; uint32_t config, schematic; const char* logText; const char* unread; };
    // 20000 is above the 15360 bytes of the configuration area. The second case reports an
    // acceptable 1024 so that the check gets as far as the schematic, whose size is one byte over
    // its limit.
    const Case cases[] = {
        { "configuration", 20000, 10, "VBorelineMiniDeviceProxy::vcheckMiniDeviceOnlineAction: error reading Config Data from Device!", "003a" },
        { "schematic", 1024, VBorelineDSPDeviceProxy::maximumSchematicSize + 1,
          "VBorelineDSPDeviceProxy->vcheckDSPDeviceOnlineAction: error reading Schematic Data from Device!", "001b" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Changes only the sizes the device reports, not what it holds, so the refusal rests on
        // the reported number.
        rig->device.VreportSizes (c.config, c.schematic);
        const auto mark = rig->device.VgetLog().size();
        EXPECT_FALSE (proxy->vcheckMiniDeviceOnlineAction());
        const auto steps = panelSteps (rig->device.VgetLog(), mark);
        EXPECT_EQ (std::count (steps.begin(), steps.end(), c.unread), 0);
        EXPECT_GE (VcountInLog (c.logText), 1);
        EXPECT_LE (proxy->VgetCachedConfig().VgetDataSize(), VBorelineMiniPanelConfig::dataAreaSize);
    }

    // A configuration of this size stands for an empty device. The check returns false here as
    // well, but sets the state to 3, differing, and logs its own message.
    rig->device.VreportSizes (VBorelineMiniDeviceProxy::emptyBlockSize, 10);
    EXPECT_FALSE (proxy->vcheckMiniDeviceOnlineAction());
    EXPECT_EQ (proxy->VgetSyncState(), 3);
    EXPECT_EQ (VcountInLog ("VBorelineMiniDeviceProxy::vcheckMiniDeviceOnlineAction: Empty Config and Schematic"), 1);

    // Arguments of another class: false before the device hears anything.
    const auto mark = rig->device.VgetLog().size();
    // A panel configuration takes the place of the mini-panel one, while the schematic is of the
    // right class.
    auto panel = panelConfig ({ 1, 2, 3 });
    auto schematic = miniSchematic ("<MINI/>");
    EXPECT_FALSE (proxy->VperformRemoteCommand (18, { juce::var (panel.get()), juce::var (schematic.get()), "Wall", true }));
    EXPECT_EQ (rig->device.VgetLog().size(), mark);
}
