#pragma once

#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VBaseContainer.h"
#include "model/object/VComponent.h"
#include "ui/views/core/VGUIEditorHost.h"
#include "ui/views/core/VGUINamedComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    A plain display: a container of views with a component of its own, no editor.
    Its views are its children (deleted with it, while its component still exists).
*/
class VViewTestDisplay : public VBaseContainer,
                         public VComponent,
                         public juce::Component
{
public:
    VViewTestDisplay()
    {
        VComponent::VobjectInitialize();
        setBounds (0, 0, 400, 300);
    }

    ~VViewTestDisplay() override { vdeleteAllChildren(); }

    /** Builds a view of the model as the factory would (parent, then initialisation),
        adds it as a child and makes its component a child of the display's. */
    template <class ViewClass = VGUINamedComponent>
    ViewClass* addViewOf (VComponent* model)
    {
        auto* view = new ViewClass (model);
        view->VsetParent (this);
        view->VobjectInitialize();
        VaddChild (view);
        addAndMakeVisible (*view);
        view->VrefreshFromDataModel();
        return view;
    }
};

/** An editor: a display that also offers its component for thumbs. */
class VViewTestEditor : public VViewTestDisplay,
                        public VGUIEditorHost
{
public:
    juce::Component* VgetEditorComponent() override { return this; }
    int VgetSelectedComponentCount() const override  { return selectedCount; }

    /** What the editor answers when asked how many views are selected. */
    int selectedCount = 0;
};

/** A named model at the given bounds, not in any container. */
inline std::unique_ptr<VNamedComponent> VmakeNamedModel (int x, int y, int w, int h, uint16_t id = 0)
{
    auto model = std::make_unique<VNamedComponent>();
    model->VobjectInitialize();
    model->VsetPosition (x, y);
    model->VsetSize (w, h);
    if (id != 0)
        model->VsetObjectID (id);
    return model;
}
