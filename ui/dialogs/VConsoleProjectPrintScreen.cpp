/*
 * Lists a project's drawings as toggles and writes the ticked ones to disk as JPEG or DXF.
 * VsetProject builds three parallel arrays, drawings, titles and toggles, in which one index
 * stands for one drawing; layout, painting and export rely on their staying in step. A click on
 * the export button goes through vchosenDrawings, which turns the ticks into drawings and file
 * names, and then to one of three writers, picked by the two choice boxes. The drawings are
 * borrowed pointers, so VresetScreen has to run before the project goes away.
 */
#include "ui/dialogs/VConsoleProjectPrintScreen.h"

#include "core/VLog.h"
#include "core/VPromptService.h"
#include "core/VSystemSettings.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VBaseContainer.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/editors/VDocumentEditor.h"
#include "ui/widgets/VLookAndFeel.h"

#include <memory>
#include <vector>

namespace
{
const juce::Colour printGrey (0xff808080);

// Keys for VUtility::VgetCaptionText. They have to agree with the caption table, so they cannot be
// renumbered here alone.
enum PrintCaption
{
    printCaptionSaveMode = 587,
    printCaptionSingleFile = 588,
    printCaptionFilePerDrawing = 589,
    printCaptionJPEGFormat = 590,
    printCaptionExportDXF = 591,
    printCaptionSelectDrawings = 592,
    printCaptionDXFFormat = 593,
    printCaptionFormat = 617,
    printCaptionExportJPEG = 618,
    printCaptionSingleFileDescription = 619,
    printCaptionFilePerDrawingDescription = 620,
    printCaptionProjectOverview = 621,
    printCaptionSchematicDesign = 622
};

// Keys for VUtility::VgetMessageText, a different lookup from the captions, so a number must not
// move between the two enums.
enum PrintMessage
{
    printMessageJPEGSaved = 194,
    printMessageChooseFolder = 195,
    printMessageNotWritten = 196,
    printMessageChooseDXFFile = 197,
    printMessageDXFSaved = 198,
    printMessageReplaceQuestion = 199,
    printMessageDXFFilesSaved = 200,
    printMessageFilesExist = 208
};

// Tops of the two frames. paint and resized work from the copies in formatTop and selectionTop, so
// a frame and the controls inside it move together.
constexpr int printFormatTop = 10;
constexpr int printSelectionTop = 150;

/** A drawing's image is held whole in memory while it is encoded: drawings beyond
    these sizes (their extent comes from the project file) are not rendered. */
constexpr int printMaxImageSide = 16384;
// The side limit alone would admit 16384 x 16384, four times this area. 16384 x 4096 is exactly
// 67108864 pixels and still passes, which at four bytes a pixel is 256 MiB.
constexpr int64_t printMaxImagePixels = 64 * 1024 * 1024;

void setUpPrintLabel (juce::Label& label, const juce::String& text, bool grey)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (gUIFontHeight15));
    if (grey)
        label.setColour (juce::Label::textColourId, printGrey);
}

// Item IDs count up from 1 because a juce::ComboBox keeps 0 for "nothing selected". The order of
// the captions has to follow the Format and SaveMode enums: in the format box the JPEG caption
// comes first and gets 1, which is jpegFormat, and the DXF caption gets 2, which is dxfFormat.
void setUpPrintBox (juce::ComboBox& box, std::initializer_list<int> captions)
{
    int id = 1;
    for (int caption : captions)
        box.addItem (VUtility::VgetCaptionText (caption), id++);
}
} // namespace

VConsoleProjectPrintScreen::VConsoleProjectPrintScreen()
    : formatTop (printFormatTop), selectionTop (printSelectionTop)
{
    setUpPrintLabel (formatLabel, VUtility::VgetCaptionText (printCaptionFormat), false);
    setUpPrintLabel (saveModeLabel, VUtility::VgetCaptionText (printCaptionSaveMode), false);
    setUpPrintLabel (descriptionLabel, VUtility::VgetCaptionText (printCaptionFilePerDrawingDescription), true);
    setUpPrintLabel (selectionLabel, VUtility::VgetCaptionText (printCaptionSelectDrawings), true);
    for (auto* label : { &formatLabel, &saveModeLabel, &descriptionLabel, &selectionLabel })
        addAndMakeVisible (label);

    setUpPrintBox (formatBox, { printCaptionJPEGFormat, printCaptionDXFFormat });
    setUpPrintBox (saveModeBox, { printCaptionSingleFile, printCaptionFilePerDrawing });
    for (auto* box : { &formatBox, &saveModeBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId,
                        getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        addAndMakeVisible (box);
    }
    // The first layout is that of the JPEG format, shown at once rather than when
    // the change message arrives.
    formatBox.setSelectedId (jpegFormat, juce::dontSendNotification);
    saveModeBox.setSelectedId (filePerDrawingMode, juce::dontSendNotification);
    formatBox.addListener (this);
    saveModeBox.addListener (this);

    exportButton.addListener (this);
    addAndMakeVisible (exportButton);

    // Gives the export button its text, hides the save mode controls for JPEG and leaves the
    // button disabled, as there are no toggles yet.
    vshowFormat();
    setSize (initialWidth, initialHeight);
}

VConsoleProjectPrintScreen::~VConsoleProjectPrintScreen()
{
    // The toggles go first, while their parent and listener is still whole. The boxes and the
    // export button are members that outlive this body, so they only have to let go of the
    // listener.
    VresetScreen();
    formatBox.removeListener (this);
    saveModeBox.removeListener (this);
    exportButton.removeListener (this);
}

//==============================================================================
void VConsoleProjectPrintScreen::VsetProject (VProjectContainer* newProject)
{
    // Drops the toggles of an earlier project, so that a second call does not append to the old
    // list.
    VresetScreen();
    if (newProject == nullptr)
        return;

    // Set before the titles are made, since vdrawingTitle recognises the overview by comparing
    // with it. VcollectDrawings leaves out the container it is given, so the project is added
    // separately, ahead of the rest.
    project = newProject;
    drawings.add (project);
    VcollectDrawings (project);
    formatTop = printFormatTop;
    selectionTop = printSelectionTop;

    for (auto* drawing : drawings)
    {
        const auto title = vdrawingTitle (drawing);
        auto* toggle = toggles.add (new juce::ToggleButton (title));
        toggle->setToggleState (true, juce::dontSendNotification);
        toggle->addListener (this);
        addAndMakeVisible (toggle);
        titles.add (title);
    }

    // The toggles were ticked without notification, so the button is brought up to date once,
    // after the loop.
    vupdateExportButton();
    // The toggles need their bounds before the position of the last one is read, and setSize lays
    // out again only if the size changes. With three drawings the last toggle lies at 150 + 45 +
    // 40 * 2 = 275, which gives a height of 325.
    resized();
    if (auto* last = toggles.getLast())
        setSize (getWidth(), last->getY() + 50);
}

// Works on an empty screen too, so VsetProject and the destructor call it without a test. The
// button is updated after the toggles are gone and so ends up disabled. The chosen format, the
// save mode and the size stay as they are.
void VConsoleProjectPrintScreen::VresetScreen()
{
    drawings.clear();
    titles.clear();
    vdeleteDrawingButtons();
    project = nullptr;
    vupdateExportButton();
}

// The array owns the toggles, so they are detached from the listener and the parent before clear()
// deletes them.
void VConsoleProjectPrintScreen::vdeleteDrawingButtons()
{
    for (auto* toggle : toggles)
    {
        toggle->removeListener (this);
        removeChildComponent (toggle);
    }
    toggles.clear();
}

void VConsoleProjectPrintScreen::VcollectDrawings (VBaseContainer* container)
{
    // Depth first without recursion: the nesting comes from the project file.
    struct Level
    {
        VBaseContainer* container;
        int next;
    };
    // An entry holds a container and the index of the child to visit next, so a parent resumes
    // where it stopped. If page A holds page B and is followed by page C, the result is A, B, C.
    std::vector<Level> stack;
    if (container != nullptr)
        stack.push_back ({ container, 0 });
    while (! stack.empty())
    {
        auto& level = stack.back();
        if (level.next >= level.container->VgetChildCount())
        {
            stack.pop_back();
            continue;
        }
        // The index advances before the push below, because push_back can move the entries and
        // leave the reference `level` dangling. Do not use `level` after that push.
        auto* child = level.container->VgetChild (level.next++);
        if (auto* childContainer = dynamic_cast<VBaseContainer*> (child))
        {
            if (childContainer->VisDrawingPage())
                drawings.add (child);
            // A container that is not a page is still searched, since pages can lie deeper inside
            // it.
            stack.push_back ({ childContainer, 0 });
        }
    }
}

// The tests run from the special case to the general one, and the first match wins: the project,
// then a drawing inside a named component, which takes its parent's name, then a drawing with a
// name of its own. If none applies the title is empty.
juce::String VConsoleProjectPrintScreen::vdrawingTitle (VBaseObject* drawing) const
{
    if (drawing == project)
        return project->VgetName() + VUtility::VgetCaptionText (printCaptionProjectOverview);
    if (auto* device = dynamic_cast<VNamedComponent*> (drawing->VgetParent()))
        return device->VgetName() + VUtility::VgetCaptionText (printCaptionSchematicDesign);
    if (auto* named = dynamic_cast<VNamedComponent*> (drawing))
        return named->VgetName();
    return {};
}

bool VConsoleProjectPrintScreen::VisAnyDrawingSelected() const
{
    for (auto* toggle : toggles)
        if (toggle->getToggleState())
            return true;
    return false;
}

// A slash left in the title would act as a folder separator once the name is joined to the folder
// path. For example, "In/Out" becomes "In:Out.dxf" for DXF.
juce::String VConsoleProjectPrintScreen::VgetDrawingFileName (const juce::String& title, bool dxf)
{
    return title.replaceCharacter ('/', ':') + (dxf ? ".dxf" : ".jpg");
}

int VConsoleProjectPrintScreen::VgetFormat() const
{
    return formatBox.getSelectedId();
}

int VConsoleProjectPrintScreen::VgetSaveMode() const
{
    return saveModeBox.getSelectedId();
}

//==============================================================================
void VConsoleProjectPrintScreen::vupdateExportButton()
{
    exportButton.setEnabled (VisAnyDrawingSelected());
}

// The save mode counts for DXF only. With JPEG its controls are hidden but keep their selection,
// and the description is the one for a file per drawing whatever the hidden box holds; going back
// to DXF brings the earlier choice back.
void VConsoleProjectPrintScreen::vshowFormat()
{
    const bool dxf = VgetFormat() == dxfFormat;
    saveModeLabel.setVisible (dxf);
    saveModeBox.setVisible (dxf);
    const bool singleFile = dxf && VgetSaveMode() == singleFileMode;
    descriptionLabel.setText (VUtility::VgetCaptionText (singleFile ? printCaptionSingleFileDescription
                                                                    : printCaptionFilePerDrawingDescription),
                              juce::dontSendNotification);
    exportButton.setButtonText (VUtility::VgetCaptionText (dxf ? printCaptionExportDXF : printCaptionExportJPEG));
    vupdateExportButton();
}

// Needs no test of the format, because the box that leads here is visible only for DXF.
void VConsoleProjectPrintScreen::vshowSaveMode()
{
    const bool singleFile = VgetSaveMode() == singleFileMode;
    descriptionLabel.setText (VUtility::VgetCaptionText (singleFile ? printCaptionSingleFileDescription
                                                                    : printCaptionFilePerDrawingDescription),
                              juce::dontSendNotification);
}

void VConsoleProjectPrintScreen::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &formatBox)
        vshowFormat();
    else if (box == &saveModeBox)
        vshowSaveMode();
}

void VConsoleProjectPrintScreen::buttonClicked (juce::Button* button)
{
    if (button == &exportButton)
    {
        VexportDrawings();
        return;
    }
    // For a button of another kind the cast gives null, which the array does not hold, so the
    // click is ignored.
    if (toggles.contains (dynamic_cast<juce::ToggleButton*> (button)))
        vupdateExportButton();
}

//==============================================================================
VConsoleProjectPrintScreen::Chosen VConsoleProjectPrintScreen::vchosenDrawings (bool dxf) const
{
    // Index i picks the toggle, the drawing and the title alike. With only the second of three
    // toggles ticked, the result is drawings[1] and the file name made from titles[1]. The two
    // result arrays are parallel in turn, and the writers depend on that.
    Chosen chosen;
    for (int i = 0; i < toggles.size() && i < drawings.size(); ++i)
        if (toggles[i]->getToggleState())
        {
            chosen.drawings.add (drawings[i]);
            chosen.fileNames.add (VgetDrawingFileName (titles[i], dxf));
        }
    return chosen;
}

void VConsoleProjectPrintScreen::VexportDrawings()
{
    // The choices are read once, before a chooser opens, so the whole export works on the same
    // set.
    const int format = VgetFormat();
    const int saveMode = VgetSaveMode();
    const bool dxf = format == dxfFormat;
    const auto chosen = vchosenDrawings (dxf);
    if (chosen.drawings.isEmpty())
        return;

    // A single DXF file needs a file chooser rather than a folder, so this case leaves before the
    // folder question.
    if (dxf && saveMode == singleFileMode)
    {
        vexportDXFFile (chosen);
        return;
    }

    auto& settings = VSystemSettings::get();
    juce::File folder;
    // Cancelling, or a folder without a path, ends the export before the remembered folder
    // changes.
    if (! VPromptService::get().VchooseFolder (VUtility::VgetMessageText (printMessageChooseFolder),
                                               settings.lastUsedFolder, folder)
        || folder.getFullPathName().isEmpty())
        return;
    settings.lastUsedFolder = folder;

    if (dxf)
        vexportDXFPerDrawing (folder, chosen);
    else
        vexportJPEG (folder, chosen);
}

// One answer covers the whole export: a refusal writes nothing, not even the files that are new.
// If "A.jpg" and "B.jpg" both exist, the question lists "B.jpg" and then "A.jpg". Without existing
// files no question is shown.
bool VConsoleProjectPrintScreen::vconfirmReplacing (const juce::File& folder, const juce::StringArray& fileNames)
{
    juce::StringArray existing;
    for (const auto& name : fileNames)
        if (folder.getChildFile (name).exists())
            existing.insert (0, name); // the last found is listed first

    if (existing.isEmpty())
        return true;
    auto question = VUtility::VgetMessageText (printMessageFilesExist);
    for (const auto& name : existing)
        question << "\"" << name << "\"\n";
    question << VUtility::VgetMessageText (printMessageReplaceQuestion);
    return VshowYesNoQuestionBox (question);
}

void VConsoleProjectPrintScreen::vreportNotWritten (const juce::StringArray& paths)
{
    VshowWarningOkCancelBox (VUtility::VgetMessageText (printMessageNotWritten) + paths.joinIntoString ("\n"));
}

bool VConsoleProjectPrintScreen::vwriteJPEG (VBaseObject* drawing, const juce::File& file)
{
    auto* container = dynamic_cast<VBaseContainer*> (drawing);
    if (container == nullptr)
        return false;
    const int width = container->VgetContainerWidth();
    const int height = container->VgetContainerHeight();
    // Zero or negative sizes are refused along with the large ones. The sides are tested before
    // the area, so the product stays within 16384 * 16384.
    if (width <= 0 || height <= 0 || width > printMaxImageSide || height > printMaxImageSide
        || (int64_t) width * height > printMaxImagePixels)
    {
        VUtility::VlogMessageString (1, "VConsoleProjectPrintScreen::VexportDrawings: Drawing size out of range: "
                                            + juce::String (width) + " x " + juce::String (height));
        return false;
    }

    juce::Image image;
    {
        // An editor of its own, never shown: the export flag keeps it to itself.
        auto editor = std::make_unique<VDocumentEditor> (container);
        editor->VsetExportFlag (true);
        editor->VinstantiateContainerGUIComponent();
        // The area is taken without clipping to the editor's bounds, so the image has the
        // container's full size, one pixel per unit. The editor is deleted at the end of this
        // block, before the encoding starts.
        image = editor->createComponentSnapshot ({ 0, 0, width, height }, false, 1.0f);
    }
    if (! image.isValid())
        return false;

    // juce::FileOutputStream appends to a file that exists, so the old one has to go first. This
    // comes after the size and rendering checks, so a drawing refused there leaves the old file in
    // place.
    if (file.exists() && ! file.deleteFile())
        return false;
    bool written = false;
    {
        // The inner block closes the stream before the clean-up below, since some platforms refuse
        // to delete an open file.
        juce::FileOutputStream out (file);
        if (out.openedOk())
        {
            juce::JPEGImageFormat jpeg;
            written = jpeg.writeImageToStream (image, out);
            // The stream buffers its output, so a full disk may show only on the flush; the status
            // is read after it.
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }
    // Removes a partly written file, so that a failed drawing does not leave a broken image
    // behind.
    if (! written)
        file.deleteFile();
    return written;
}

void VConsoleProjectPrintScreen::vexportJPEG (const juce::File& folder, const Chosen& chosen)
{
    if (! vconfirmReplacing (folder, chosen.fileNames))
        return;

    // A failure is noted and the loop goes on; the success message appears only if this list stays
    // empty.
    juce::StringArray notWritten;
    for (int i = 0; i < chosen.drawings.size(); ++i)
    {
        const juce::File file (folder.getFullPathName() + "/" + chosen.fileNames[i]);
        if (! vwriteJPEG (chosen.drawings[i], file))
            notWritten.add (file.getFullPathName());
    }
    if (notWritten.isEmpty())
        VshowInformationMessageBox (VUtility::VgetMessageText (printMessageJPEGSaved) + folder.getFullPathName());
    else
        vreportNotWritten (notWritten);
}

void VConsoleProjectPrintScreen::vexportDXFFile (const Chosen& chosen)
{
    auto& settings = VSystemSettings::get();
    juce::File file;
    if (! VPromptService::get().VchooseFile (VUtility::VgetMessageText (printMessageChooseDXFFile),
                                             settings.lastUsedFolder, "*.dxf", true, file))
        return;
    // Remembers the folder, not the file, as the folder chooser starts from the same setting.
    settings.lastUsedFolder = file.getParentDirectory();

    const auto path = file.getFullPathName();
    if (VProjectContainer::VsaveDXF (chosen.drawings, path))
        VshowInformationMessageBox (VUtility::VgetMessageText (printMessageDXFSaved) + path);
    else
        vreportNotWritten (juce::StringArray (path));
}

void VConsoleProjectPrintScreen::vexportDXFPerDrawing (const juce::File& folder, const Chosen& chosen)
{
    if (! vconfirmReplacing (folder, chosen.fileNames))
        return;

    // One drawing at a time, so that the user learns which files were not written.
    const auto folderPath = folder.getFullPathName() + "/";
    juce::StringArray notWritten;
    for (int i = 0; i < chosen.drawings.size(); ++i)
    {
        // VsaveDXFPerDrawing takes lists, so the drawing, its folder and its name are passed as
        // lists of one. The folder path already ends in "/", as the failure list below also needs.
        juce::Array<VBaseObject*> one;
        one.add (chosen.drawings[i]);
        if (! VProjectContainer::VsaveDXFPerDrawing (one, juce::StringArray (folderPath),
                                                     juce::StringArray (chosen.fileNames[i])))
            notWritten.add (folderPath + chosen.fileNames[i]);
    }
    if (notWritten.isEmpty())
        VshowInformationMessageBox (VUtility::VgetMessageText (printMessageDXFFilesSaved) + folder.getFullPathName());
    else
        vreportNotWritten (notWritten);
}

//==============================================================================
void VConsoleProjectPrintScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (printGrey);
    g.drawRoundedRectangle (juce::Rectangle<int> (50, formatTop, w - 100, 130).toFloat(), 5.0f, 1.0f);
    // The frame grows by 40 for each drawing: three give a height of 160. The last toggle ends 40
    // * 3 + 35 = 155 below the frame's top, 5 inside its edge.
    g.drawRoundedRectangle (juce::Rectangle<int> (50, selectionTop, w - 100, 40 * drawings.size() + 40).toFloat(),
                            5.0f, 1.0f);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (gUIFontHeight15));
    g.drawText ("Format Setting", 55, formatTop + 2, 400, 15, juce::Justification::centredLeft);
    g.drawText ("Drawing Selection", 55, selectionTop + 2, 400, 15, juce::Justification::centredLeft);
}

void VConsoleProjectPrintScreen::resized()
{
    // The offsets match the frames in paint. Fields start at 195 and are w - 265 wide, so they end
    // at w - 70, 20 inside the frame's right edge at w - 50. The export button ends 125 below
    // formatTop, within the frame's 130.
    const int w = getWidth();
    formatLabel.setBounds (75, formatTop + 20, 120, 20);
    saveModeLabel.setBounds (75, formatTop + 45, 120, 20);
    descriptionLabel.setBounds (195, formatTop + 70, w - 265, 20);
    formatBox.setBounds (195, formatTop + 20, w - 265, 20);
    saveModeBox.setBounds (195, formatTop + 45, w - 265, 20);
    exportButton.setBounds ((w - 200) / 2, formatTop + 95, 200, 30);
    selectionLabel.setBounds (75, selectionTop + 20, 450, 20);
    for (int i = 0; i < toggles.size(); ++i)
        toggles[i]->setBounds (75, selectionTop + 45 + 40 * i, 450, 30);
}
