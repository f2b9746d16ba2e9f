#pragma once

#include <memory>
#include <utility>

/**
    The console keeps one instance of every dialog class, created on first use,
    reused for every later use and deleted only by `VdeleteAllDialogs` at shut-down.

    Each dialog class derives from `VDialogInstance<Class, slot>`, which gives it
    `VgetInstance` and `VdeleteInstance`; the slot fixes its place in the order in
    which `VdeleteAllDialogs` deletes the dialogs. Message thread only.
*/
enum class VDialogSlot
{
    // Deletion order, first to last.
    canPanelConfig, userInput, userSelection, controlPageSize,
    deviceSetup, forcedDanteDeviceSetup, deviceWithDanteSetup, danteDeviceSetup, serialOverIPDeviceSetup,
    startUp, regionSetup, languageSetup, about,
    usbFirmwareRecovery, deviceIPMapping, preferences, documentData, newPreset, presetManager,
    networkInterfaceSelection, projectPassword, thirdPartyControlElement, thirdPartyTest, genericControl,
    thirdPartyControlConfig, thirdPartyControlManager, presetDetail,
    billOfMaterial,
    projectPrint,
    nativeControlString, deviceOptionConfig, cardConfigWarning, goOnline, userInfoDisplay,
    luaDriverBuilder, remoteDevice,
    newSoftware,
    deviceFirmwareManager,
    designTemplateSelection,
    numSlots
};

/** Records how to delete the instance of one dialog class (once per class). */
void VregisterDialogDeleter (VDialogSlot slot, void (*deleter)());

/** Deletes every dialog instance, slot by slot in the order above; null instances
    are skipped, so calling it twice deletes nothing the second time. */
void VdeleteAllDialogs();

/**
    The single instance of one dialog class. A failed construction leaves no
    instance and lets the exception reach the caller; the next call tries again.
*/
template <class DialogClass, VDialogSlot slot>
class VDialogInstance
{
public:
    /** The instance, created on first use. */
    static DialogClass* VgetInstance() { return VgetInstanceMadeWith(); }

    /** The instance; when there is none yet it is made from these constructor
        arguments (a dialog whose loaders take their server and clock, say). An
        instance that exists already is returned as it is. */
    template <typename... Args>
    static DialogClass* VgetInstanceMadeWith (Args&&... args)
    {
        auto*& instance = instancePointer();
        if (instance == nullptr)
        {
            auto created = std::make_unique<DialogClass> (std::forward<Args> (args)...);
            VregisterDialogDeleter (slot, &VDialogInstance::VdeleteInstance);
            instance = created.release();
        }
        return instance;
    }

    /** The instance when one exists, else null; never creates one. */
    static DialogClass* VgetExistingInstance() { return instancePointer(); }

    /** Deletes the instance when there is one. */
    static void VdeleteInstance()
    {
        auto*& instance = instancePointer();
        auto* doomed = instance;
        instance = nullptr;
        delete doomed;
    }

private:
    static DialogClass*& instancePointer()
    {
        static DialogClass* instance = nullptr;
        return instance;
    }
};
