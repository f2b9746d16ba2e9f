#pragma once

#include "ui/dialogs/VModalDialogResultListener.h"
#include "ui/views/core/VGUIModuleConnectivityComponent.h"

#include <array>

class VDSPModuleComponent;
class VProjectPresetContainer;

/**
    The view of a DSP module block in a DSP schematic (type 500000) and the base of
    the IO module, physical IO card and feedback views.

    It adds to the module connectivity view the block's sizes (100 to 300 wide, 50
    to 400 high), its colours (white labels, black border, a grey body that turns a
    translucent dark red while the module is invalid unless a subclass keeps its own
    body colour), the preset data marker drawn in editing mode, and the popup menu
    with its actions: module presets (save the values into a project preset,
    remove from the current preset, create a new project preset through the
    new-preset dialog, dialog ID 1), 3rd-party configuration clean-up, parameter
    copy, paste and reset, and the export and import of parameter files ("*.dspxml").
    Property updates 181 (FIR coefficients) and 211 (echo canceller configuration)
    load a file into a module value; 10 to 12 reopen the module's editor when the
    display allows it.

    Nothing is offered online (display mode 1) or without a DSP module model. The
    file dialogs and boxes are the prompt service's; the chosen file's folder becomes
    the last-used folder before the file is touched. An export goes through the
    module's temporary-file write, so a failed export leaves the old file as it was.

    The view is in the global modal-dialog listener list only while its new-preset
    dialog is open; it leaves the list when the result comes and when it is destroyed.
    Virtual slots after the connectivity view's 40: 41 `VisDeleteAllowed`,
    42 `VisCopyAllowed`. Message thread only.
*/
class VGUIDSPModuleComponent : public VGUIModuleConnectivityComponent,
                               public VModalDialogResultListener
{
public:
    enum PopupItem
    {
        deleteItem = 40,
        copyItem = 41,
        moveToTopItem = 42,
        moveToBackItem = 43,
        removeFromPresetItem = 80,
        removeThirdPartyItem = 81,
        copyParametersItem = 82,
        pasteParametersItem = 83,
        resetParametersItem = 84,
        exportParametersItem = 85,
        importParametersItem = 86,
        firstPresetItem = 200,
        lastPresetItem = 399,
        createPresetItem = 401
    };

    static constexpr int newPresetDialogID = 1;
    static constexpr int loadCoefficientsProperty = 181;
    static constexpr int modifyConfigProperty = 211;
    static constexpr uint32_t valueKeyBase = 0x00FF0000;
    static constexpr int coefficientParameter = 6;
    static constexpr int echoConfigParameter = 41;
    /** The highest FIR tap index per band-count value; the limit is one more. */
    static constexpr std::array<int, 13> firTapTable { 490, 127, 255, 383, 511, 639, 767, 1023, 2047, 3071, 4095, 4095, 4095 };

    static const juce::Colour validBodyColour;
    static const juce::Colour invalidBodyColour;

    explicit VGUIDSPModuleComponent (VComponent* model);
    /** Leaves the modal-dialog listener list. */
    ~VGUIDSPModuleComponent() override;

    //==============================================================================
    // VGUIComponent slots

    /** Clears the keep-body-colour flag, the connectivity initialisation, then the
        white label, black border and grey body colours. */
    void VobjectInitialize() override;
    /** See the class comment: 10 to 12 through the model, 181 and 211 here. */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
    /** The connectivity version, then the DSP type. */
    void VobtainDataFromModel() override;

    /** 41, 42: whether "Delete" and "Copy" are enabled; true here. */
    virtual bool VisDeleteAllowed();
    virtual bool VisCopyAllowed();

    //==============================================================================
    /** Dialog 1 with a result 0 to 199 copies the values into that preset; every
        result first takes the view out of the listener list. */
    void VmodalDialogResultCallback (int dialogID, int result) override;

    /** Deletes the module's own preset below 200 (200 and above change nothing). */
    bool VremovePreset (int presetNumber);
    /** The module's copy of its current values into the preset. */
    bool VcopyValueToPreset (int presetNumber);

    /** 0 the second product line (70 presets), else 200 presets. */
    int VgetDSPType() const noexcept                    { return dspType; }
    int VgetPresetCount() const noexcept                { return dspType == 0 ? 70 : 200; }
    bool VgetKeepBodyColour() const noexcept            { return keepBodyColour; }
    /** The limit of a FIR module's coefficients for a band-count value (the last
        entry for values beyond the table, the first below it). */
    static int VgetFIRTapLimit (int bandCountValue);

    //==============================================================================
    void paint (juce::Graphics& g) override;

protected:
    /** The model as a DSP module, or none. */
    VDSPModuleComponent* vgetDSPModel() const;
    /** The project's preset list of the module, or none. */
    VProjectPresetContainer* vgetProjectPresets() const;
    /** The body colour of the model's state; subclasses with their own colour set the flag. */
    void vupdateBodyColour();
    /** The painting of the module view (body colour, connectivity view, marker), the
        part the subclasses add to. */
    void vpaintModule (juce::Graphics& g);

    bool keepBodyColour = false;
    int dspType = 0;

private:
    bool vexactlyOneSelected();
    void vaddPresetSubMenu (juce::PopupMenu& menu, VDSPModuleComponent& module);
    void vcreateNewPreset();
    void vcopyParameters();
    void vpasteParameters();
    void vexportParameters();
    void vimportParameters();
    bool vloadCoefficients();
    bool vloadEchoConfig();
    /** The chooser of the property buttons; false when cancelled. */
    bool vchooseFileIntoLastFolder (const juce::String& title, const juce::String& pattern, bool forSaving,
                                    juce::File& chosen);
    bool vstoreModuleBlock (int parameter, const juce::MemoryBlock& block);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPModuleComponent)
};

/** The factory's creator of the module view (registered by `VregisterUIKinds`); the
    context is the module it shows. */
VBaseObject* VcreateGUIDSPModuleComponentObject (void* context);
