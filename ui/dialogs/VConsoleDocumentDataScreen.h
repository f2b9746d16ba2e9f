#pragma once

#include "ui/widgets/VTextEditor.h"

#include <array>

class VDocumentContainer;
class VProjectContainer;

/**
    Edits the descriptive texts of a project (company name and address, author,
    description, notes) and of one document (name, number, date). Each group shows
    only when its model is bound; `VapplyDocumentData` writes back the changed texts
    and marks what changed modified (a changed project text marks the document too,
    since its title block shows it).

    The models are not owned and must outlive the binding. Message thread only.
*/
class VConsoleDocumentDataScreen : public juce::Component
{
public:
    static constexpr int rowCount = 8;
    static constexpr int projectRowCount = 5;

    VConsoleDocumentDataScreen();

    /** Binds the screen (either may be null), reloads the editors from the models and
        fits the height to the groups shown. */
    void VsetDocumentData (VProjectContainer* project, VDocumentContainer* document);

    /** Writes the changed texts back; see the class comment. */
    void VapplyDocumentData();

    int VgetProjectGroupTop() const noexcept              { return projectGroupTop; }
    int VgetDocumentGroupTop() const noexcept             { return documentGroupTop; }
    VTextEditor& VgetEditor (int row) noexcept            { return editors[(size_t) row]; }
    juce::Label& VgetLabel (int row) noexcept             { return labels[(size_t) row]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VProjectContainer* project = nullptr;
    VDocumentContainer* document = nullptr;
    int projectGroupTop = 10;
    int documentGroupTop = 295;
    std::array<juce::Label, rowCount> labels;
    std::array<VTextEditor, rowCount> editors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleDocumentDataScreen)
};
