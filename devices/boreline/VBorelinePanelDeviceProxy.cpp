/*
 * Loads a compiled panel configuration and its pictures onto a touch or PC panel. One shared load
 * serves both proxies, which differ only in the file name, log name, cache failure text and class
 * number they pass in. The remote command unpacks its arguments into the load, which runs in a
 * fixed order: configuration, local cache copy, pictures, device name, reset. The first failing
 * step ends it, so a later step can rely on the earlier ones having succeeded.
 */
#include "devices/boreline/VBorelinePanelDeviceProxy.h"

#include "compiler/data/VBorelinePanelConfig.h"
#include "compiler/data/VBorelinePanelImageConfig.h"
#include "core/VLog.h"
#include "devices/boreline/VBorelineService.h"
#include "model/identity/VBorelineDeviceID.h"
#include "texts/VTextTables.h"

namespace
{
/** The caption of a step of a PC-data load ("Loading File"). */
constexpr int panelLoadCaption = 281;
} // namespace

// The three texts are kept as plain pointers and read again at each load, so they must outlive the
// proxy; the derived classes pass string literals.
VBorelinePanelDeviceProxy::VBorelinePanelDeviceProxy (VDeviceID* newIdentity, const char* fileName, const char* name,
                                                      const char* cacheText)
    : VBorelineDeviceProxy (newIdentity), panelFileName (fileName), className (name), cacheFailureText (cacheText)
{
    vsetClassKind (0, VDeviceFamily::none, VDeviceCapability::panel);
}

VBorelineTouchDeviceProxy::VBorelineTouchDeviceProxy (VDeviceID* newIdentity)
    : VBorelinePanelDeviceProxy (newIdentity, "TouchPanel.xml", "VBorelineTouchDeviceProxy",
                                 "error writing Panel Schematic to cache file!")
{
    vsetClassKind (300004, VDeviceFamily::none, 0);
}

VBorelinePCDeviceProxy::VBorelinePCDeviceProxy (VDeviceID* newIdentity)
    : VBorelinePanelDeviceProxy (newIdentity, "PCPanel.xml", "VBorelinePCDeviceProxy", "error writing Schematic to cache file!")
{
    vsetClassKind (300005, VDeviceFamily::none, 0);
}

bool VBorelinePanelDeviceProxy::VperformRemoteCommand (int32_t command, const VRemoteArguments& args)
{
    // The result is empty when the command is not this load, and only then are the plain online
    // commands and the base class tried. A load that ran and failed gives false, which is the
    // final answer and is not passed on.
    const auto loaded = vrunTwoObjectLoad<VBorelinePanelConfig, VBorelinePanelImageConfig> (
        command, args, 17, 3, [this, &args] (auto* config, auto* images)
        { return vloadDevicePanelConfig (config, images, args.getReference (2).toString()); });
    return loaded ? *loaded : vperformPlainOnlineCommand (command, args) || VBorelineDeviceProxy::VperformRemoteCommand (command, args);
}

bool VBorelinePanelDeviceProxy::vloadDevicePanelConfig (VBorelinePanelConfig* config, VBorelinePanelImageConfig* images,
                                                        const juce::String& deviceName)
{
    const juce::String plainOrigin = juce::String (className) + "::vloadDevicePanelConfig: ";
    const juce::String arrowOrigin = juce::String (className) + "->vloadDevicePanelConfig: ";
    // For failures outside the loading phase, before VsetLoading (true) or after VsetLoading
    // (false). Between the two, `fail` has to be used, or the proxy would stay marked as loading.
    const auto refuse = [] (const juce::String& text)
    {
        VUtility::VlogMessageString (1, text);
        return false;
    };
    const auto fail = [this] (const juce::String& text)
    {
        VUtility::VlogMessageString (1, text);
        VsetLoading (false);
        return false;
    };

    if (config == nullptr)
        return refuse (plainOrigin + "Null panel config  passed in!");
    auto target = vsecondLineTarget (nullptr);
    if (target == nullptr)
        return refuse (plainOrigin + "Invalid Device ID object");

    const int imageCount = images != nullptr ? images->VgetNumImages() : 0;
    // One step for the configuration plus one for each picture entry: 3 entries give 4 steps, a
    // null picture list gives 1.
    VsetProgressSteps (imageCount + 1, 0);
    VsetLoading (true);
    const auto serviceHold = vborelineService();
    auto& service = *serviceHold;
    const auto caption = VUtility::VgetCaptionText (panelLoadCaption);

    // A configuration of no bytes is still a configuration: the device gets an empty file.
    if (config->VgetDataSize() < 0
        || ! service.VloadPCPanelConfigToDevice (target.get(), panelFileName, config->VgetData(),
                                                 (uint32_t) config->VgetDataSize()))
        return fail (plainOrigin + "error updating device Panel Config!");
    VupdateProgress (true, caption, 0.0);

    if (! config->VwriteToCacheFile())
        return fail (arrowOrigin + cacheFailureText);

    // Pictures keep their numbers: an empty entry is skipped, the next one is still n + 1.
    for (int i = 0; i < imageCount; ++i)
    {
        const auto& image = images->VgetImage (i);
        if (image.isEmpty())
            continue;
        if (! service.VloadPCImageFileToDevice (target.get(), VBorelinePanelImageConfig::VgetImageName (i),
                                                static_cast<const uint8_t*> (image.getData()), (uint32_t) image.getSize()))
            return fail (arrowOrigin + "error loading image to device!");
        VupdateProgress (true, caption, 0.0);
    }

    // Loading ends before the last two requests, which is why their failures go through `refuse`.
    // The reset comes last because it starts the new panel, which by then has its files and its
    // name.
    VsetLoading (false);
    if (! service.VsendDeviceNameChangeRequest (target.get(), deviceName))
        return refuse (plainOrigin + "error setting device name!");
    if (! service.VsendRemoteResetRequest (target.get(), 0, false))
        return refuse (plainOrigin + "error remote reset device!");
    return true;
}
