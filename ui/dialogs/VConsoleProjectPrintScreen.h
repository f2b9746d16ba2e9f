#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VBaseContainer;
class VBaseObject;
class VProjectContainer;

/**
    The content of the drawing export dialog: the format (JPEG images or AutoCAD
    DXF, and for DXF one file or one file per drawing) and one toggle per drawing of
    the project: the project's own system view first, then every document container
    below it (the device schematics), depth first.

    The export writes the ticked drawings into a folder (JPEG, or DXF per drawing),
    asking before it replaces files that exist, or into one DXF file. A drawing
    whose file cannot be written is skipped and the others are still written; the
    user then sees the paths that were not written in place of the success message.

    The project and the drawings are not owned: they are set by `VsetProject` and
    forgotten by `VresetScreen`, which the dialog calls when it closes. The toggles
    are owned. Message thread only; choosers and questions run modally inside the
    export.
*/
class VConsoleProjectPrintScreen : public juce::Component,
                                   public juce::Button::Listener,
                                   public juce::ComboBox::Listener
{
public:
    enum Format
    {
        jpegFormat = 1,
        dxfFormat = 2
    };

    enum SaveMode
    {
        singleFileMode = 1,
        filePerDrawingMode = 2
    };

    static constexpr int initialWidth = 500;
    static constexpr int initialHeight = 400;

    VConsoleProjectPrintScreen();
    ~VConsoleProjectPrintScreen() override;

    /** Binds the screen to the project and lists its drawings, every toggle ticked;
        the screen grows to show every toggle. Null resets the screen. */
    void VsetProject (VProjectContainer* project);

    /** Forgets the project and its drawings and deletes the toggles. */
    void VresetScreen();

    /** Appends every container below `container` that is a document of its own,
        depth first, each before its own children, in child order. */
    void VcollectDrawings (VBaseContainer* container);

    /** True when at least one drawing is ticked. */
    bool VisAnyDrawingSelected() const;

    /** The file a drawing of this title is written to: the title with every "/"
        made ":", followed by ".jpg" or ".dxf". */
    static juce::String VgetDrawingFileName (const juce::String& title, bool dxf);

    /** What the export button does. */
    void VexportDrawings();

    int VgetFormat() const;
    int VgetSaveMode() const;

    VProjectContainer* VgetProject() const noexcept                 { return project; }
    const juce::Array<VBaseObject*>& VgetDrawings() const noexcept  { return drawings; }
    const juce::StringArray& VgetTitles() const noexcept            { return titles; }
    const juce::OwnedArray<juce::ToggleButton>& VgetToggles() const { return toggles; }
    juce::ComboBox& VgetFormatBox() noexcept                        { return formatBox; }
    juce::ComboBox& VgetSaveModeBox() noexcept                      { return saveModeBox; }
    juce::TextButton& VgetExportButton() noexcept                   { return exportButton; }
    juce::Label& VgetSaveModeLabel() noexcept                       { return saveModeLabel; }
    juce::Label& VgetDescriptionLabel() noexcept                    { return descriptionLabel; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

private:
    void vdeleteDrawingButtons();
    void vshowFormat();
    void vshowSaveMode();
    void vupdateExportButton();
    juce::String vdrawingTitle (VBaseObject* drawing) const;

    /** The ticked drawings with their file names. */
    struct Chosen
    {
        juce::Array<VBaseObject*> drawings;
        juce::StringArray fileNames;
    };
    Chosen vchosenDrawings (bool dxf) const;

    /** Asks before files of these names in the folder are replaced; true to go on. */
    static bool vconfirmReplacing (const juce::File& folder, const juce::StringArray& fileNames);
    /** Writes one drawing as a JPEG file; false when the file was not written. */
    static bool vwriteJPEG (VBaseObject* drawing, const juce::File& file);
    /** Tells the user which files were not written. */
    static void vreportNotWritten (const juce::StringArray& paths);

    void vexportJPEG (const juce::File& folder, const Chosen& chosen);
    void vexportDXFFile (const Chosen& chosen);
    void vexportDXFPerDrawing (const juce::File& folder, const Chosen& chosen);

    juce::Label formatLabel, saveModeLabel, descriptionLabel, selectionLabel;
    juce::ComboBox formatBox, saveModeBox;
    juce::TextButton exportButton;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::Array<VBaseObject*> drawings;
    juce::StringArray titles;
    VProjectContainer* project = nullptr;
    int formatTop = 0;
    int selectionTop = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleProjectPrintScreen)
};
