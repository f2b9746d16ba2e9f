#pragma once

class VProjectContainer;

/**
    The console dialogs that the main menu's commands open without waiting for their
    results: each opens (or brings forward) its one instance. Those about a project do
    nothing without one. Message thread only.
*/
namespace VConsoleDialogs
{
void VopenPreferences();
void VopenProjectInformation (VProjectContainer* project);
void VopenProjectPassword (VProjectContainer* project);
void VopenPresetManager (VProjectContainer* project);
void VopenThirdPartyControlManager (VProjectContainer* project);
void VopenProjectPrint (VProjectContainer* project);
void VopenBillOfMaterial (VProjectContainer* project);
void VopenFirmwareManager();
void VopenAbout();
void VopenHelpUpdate();
} // namespace VConsoleDialogs
