// Shut-down of the console dialogs while their downloads still run: the firmware
// manager's and the template selection's screens and the new-software dialog leave
// their loaders, the loaders finish what they hold, and nothing reaches the deleted
// screens or dialogs afterwards (the suite runs under ASan).
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "net/VNetTestSupport.h"
#include "peers/VFakeHttpServer.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"
#include "updates/VUpdateTestSupport.h"

#include "core/VAppDataFolder.h"
#include "core/VDSPDesignInfo.h"
#include "core/VDeviceFirmwareInfo.h"
#include "core/VSystemSettings.h"
#include "ui/dialogs/VConsoleDesignTemplateSelectionDialog.h"
#include "ui/dialogs/VConsoleDeviceFirmwareManagerDialog.h"
#include "ui/dialogs/VConsoleNewSWDetectedDialog.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "updates/VVersionReport.h"

#include <gtest/gtest.h>

namespace
{
using Response = VFakeHttpServer::Response;

/** An answer the server holds back long enough for the teardown to start first. */
Response heldOpen (std::string body)
{
    auto r = Response::ok (std::move (body));
    r.delay = std::chrono::milliseconds (600);
    return r;
}

class DialogTeardown : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        VSystemSettings::get().VprepareApplicationFolders ("Marwen (Razoz)", "t");
        VVersionReport::Vclear();
    }

    void TearDown() override
    {
        VdeleteAllDialogs();
        VDSPDesignInfo::Vclear();
        VDeviceFirmwareInfo::Vclear();
        VVersionReport::Vclear();
        VMarwenDSPDeviceTest::TearDown();
    }

    VFakeHttpServer server;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard windows;
};
} // namespace

TEST_F (DialogTeardown, DownloadsInFlightAreWaitedForAndNothingReachesTheDeletedDialogs)
{
    auto& settings = VSystemSettings::get();
    const auto data = settings.VgetApplicationDataFolder();
    server.Vserve ("GET", "/fw/a.vfw", heldOpen ("firmware A"));
    server.Vserve ("GET", "/T1.zip", heldOpen (VUpdateTestSupport::VmakeZip ({ { "T1/design.xml", "<design/>" },
                                                                                { "T1/preview.png", "x" } })));
    server.Vserve ("GET", "/divizuve/PeloraDivizuveHelp/MarwenHelp.zip",
                   heldOpen (VUpdateTestSupport::VmakeZip ({ { "MarwenHelp/MarwenHelp.pdf", "%PDF help" } })));

    const auto base = juce::String (server.VbaseUrl());
    ASSERT_TRUE (VTestFiles::VwriteText (data.getChildFile ("FirmwareVersion.xml"),
        "<FIRMWARE_LIST FIRMWARE_FILE_VERSION=\"3\"><FIRMWARE NAME=\"Amplifier\" BOOT_ID=\"0x2020\" FW_VERSION=\"1.0\""
        " FW_FILE=\"a.vfw\" FW_URL=\"" + base + "/fw/a.vfw\" FW_DESC_NAME=\"n\"/></FIRMWARE_LIST>"));
    ASSERT_TRUE (VDeviceFirmwareInfo::VloadFirmwareListFromFile());
    ASSERT_TRUE (VTestFiles::VwriteText (VAppDataFolder::VgetDataFolder().getChildFile ("DSPTemplateList.xml"),
        "<DESIGN_LIST DESIGN_TEMPLATE_VERSION=\"1\"><DESIGN NAME=\"T1\" DESC=\"About T1\" SUPPORTED_MODEL=\"(T_DSP)\""
        " DESIGN_CACHE_LOCATION=\"T1/design.xml\" IMAGE_CACHE_LOCATION=\"T1/preview.png\" DESIGN_DOWNLOAD_URL=\""
        + base + "/T1.zip\"/></DESIGN_LIST>"));
    ASSERT_TRUE (VDSPDesignInfo::VloadDesignListFromFile());

    // Each dialog as its opener makes and shows it, each with one download started.
    auto* firmware = VConsoleDeviceFirmwareManagerDialog::VgetInstance();
    firmware->VrefreshFirmwareList();
    VlaunchModalDialog (firmware, "Firmware", true, false, 0);
    firmware->VgetScreen()->VgetFile (0);

    VTestDSPProject project;
    auto* device = VnewDevice (VTestDSPDevices::dsp, &project);
    auto* templates = VConsoleDesignTemplateSelectionDialog::VgetInstance();
    templates->VrefreshTemplates (device);
    VlaunchModalDialog (templates, "Templates", true, false, 0);
    templates->VgetScreen()->VgetSection().VupdateAllTemplates();

    settings.helpAvailable = true;
    settings.newHelpVersion = "7";
    auto* newSoftware = VConsoleNewSWDetectedDialog::VgetInstanceMadeWith (base, clock);
    newSoftware->VsetUpdateInfo (false, false, true, "7");
    VlaunchModalDialog (newSoftware, "New", true, false, 0);
    prompts.service.VqueueAlertAnswer (0); // yes, download the help file
    newSoftware->buttonClicked (&newSoftware->VgetHelpButton());
    ASSERT_TRUE (newSoftware->VisDownloadInProgress());

    // All three answers are held back when the dialogs go.
    ASSERT_TRUE (server.VwaitForRequests (3));
    const auto promptsBefore = prompts.service.prompts.size();
    VdeleteAllDialogs();

    EXPECT_EQ (VConsoleDeviceFirmwareManagerDialog::VgetExistingInstance(), nullptr);
    EXPECT_EQ (VConsoleDesignTemplateSelectionDialog::VgetExistingInstance(), nullptr);
    EXPECT_EQ (VConsoleNewSWDetectedDialog::VgetExistingInstance(), nullptr);

    // The teardown waited: every file is in place once it returns.
    EXPECT_EQ (VUpdateTestSupport::VreadFile (settings.VgetFirmwareCacheFolder().getChildFile ("a.vfw")), "firmware A");
    EXPECT_TRUE (settings.VgetDesignTemplateFolder().getChildFile ("T1/design.xml").existsAsFile());
    EXPECT_EQ (VUpdateTestSupport::VreadFile (data.getChildFile ("MarwenHelp/MarwenHelp.pdf")), "%PDF help");
    for (const char* path : { "/fw/a.vfw", "/T1.zip", "/divizuve/PeloraDivizuveHelp/MarwenHelp.zip" })
        EXPECT_EQ (server.VcountRequests ("GET", path), 1) << path;

    // Nothing reaches the deleted dialogs: no result box, and the help notice is not
    // cleared (only the dialog that asked would have done so).
    VTestEnvironment::VrunMessageLoop (200);
    EXPECT_EQ (prompts.service.prompts.size(), promptsBefore);
    EXPECT_TRUE (settings.helpAvailable);
    EXPECT_EQ (settings.lastDetectedHelpVersion[0], "");
}
