#pragma once

#include "model/connectivity/VConnectivityTestDoubles.h"
#include "compiler/modules/VCompilableComponent.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/views/core/VGUIModuleConnectivityComponent.h"
#include "ui/views/wiring/VGUIIO.h"
#include "ui/views/wiring/VGUILink.h"

#include <functional>
#include <memory>
#include <vector>

/** The GUI object type the wiring modules carry, so that the editor makes views of them. */
constexpr int32_t wiringModuleViewType = 500000;

/** A test point whose views are `VGUIIO` and whose links' views are `VGUILink`
    (or none, when a test sets `linkViewType` to 9999999). */
class VWiringIO : public VTestIO
{
public:
    static inline int32_t linkViewType = 500200;

protected:
    VLink* vcreateLinkObject() override
    {
        auto* link = VTestIO::vcreateLinkObject();
        link->VsetGUIObjectTypeID (linkViewType);
        return link;
    }
};

/** A test module whose points are `VWiringIO`s shown by `VGUIIO` views. */
class VWiringModule : public VTestModule
{
protected:
    VBaseObject* vcreateObject (int32_t type, VBaseObject* parent) override
    {
        if (type < pointTypeIDBase || type > pointTypeIDBase + 20)
            return nullptr;
        auto* point = new VWiringIO();
        point->VsetObjectTypeID (type);
        point->VsetParent (parent);
        point->VobjectInitialize();
        point->VsetPointType (type - pointTypeIDBase);
        point->VsetGUIObjectTypeID (500100);
        return point;
    }
};

/** A module that the schematic compiler could compile: its loop check is the real
    one, which the plain connectivity model does not have. Its points are
    `VWiringIO`s; it compiles nothing. */
class VWiringCompilable : public VCompilableComponent
{
public:
    uint16_t VgetNextIOBuffer (int32_t, uint16_t&, uint16_t&) override      { return noBufferID; }
    void VreleaseIOBuffer (int32_t, uint16_t) override                      {}
    uint16_t VgetEmptyInputIOBuffer (int32_t, uint16_t&, uint16_t&) override  { return noBufferID; }
    uint16_t VgetEmptyOutputIOBuffer (int32_t, uint16_t&, uint16_t&) override { return noBufferID; }
    int32_t VgetParameterProcessorType (int32_t) override                   { return 0; }

protected:
    VBaseObject* vcreateObject (int32_t type, VBaseObject* parent) override
    {
        if (type < pointTypeIDBase || type > pointTypeIDBase + 20)
            return nullptr;
        auto* point = new VWiringIO();
        point->VsetObjectTypeID (type);
        point->VsetParent (parent);
        point->VobjectInitialize();
        point->VsetPointType (type - pointTypeIDBase);
        point->VsetGUIObjectTypeID (500100);
        return point;
    }
};

/** A document of wiring modules. */
class VWiringDocument : public VTestDocument
{
public:
    /** A module at the given bounds, its points built from the test definition. */
    VWiringModule* addModuleAt (const juce::String& name, int x, int y, int w = 100, int h = 100)
    {
        return place (static_cast<VWiringModule*> (vcreateObject (testModuleType, this)), name, x, y, w, h);
    }

    /** The same as a compilable module. */
    VWiringCompilable* addCompilableAt (const juce::String& name, int x, int y, int w = 100, int h = 100)
    {
        auto* module = new VWiringCompilable();
        module->VsetObjectTypeID (testModuleType);
        module->VsetParent (this);
        module->VobjectInitialize();
        module->VsetGUIObjectTypeID (wiringModuleViewType);
        return place (module, name, x, y, w, h);
    }

protected:
    VBaseObject* vcreateObject (int32_t type, VBaseObject* parent) override
    {
        if (type != testModuleType)
            return VTestDocument::vcreateObject (type, parent);
        auto* module = new VWiringModule();
        module->VsetObjectTypeID (type);
        module->VsetParent (parent);
        module->VobjectInitialize();
        module->VsetGUIObjectTypeID (wiringModuleViewType);
        return module;
    }

private:
    template <class Module>
    Module* place (Module* module, const juce::String& name, int x, int y, int w, int h)
    {
        module->VsetName (name);
        module->VreConstructIOPointsFromDefinition();
        module->VsetPosition (x, y);
        module->VsetSize (w, h);
        VaddChild (module);
        return module;
    }
};

/** The real editor, showing its modules as module connectivity views. `configure`
    runs on every new view before its initialisation. */
class VWiringEditor : public VBaseEditor
{
public:
    using VBaseEditor::VBaseEditor;

    std::function<void (VGUIConnectivityComponent&)> configure;

    VGUIConnectivityComponent* viewOf (const VComponent* model) const
    {
        return dynamic_cast<VGUIConnectivityComponent*> (VgetChildByCompID (model->VgetObjectID()));
    }

    /** The editor's own move, counted. */
    void VbeginMoveSelection() override
    {
        ++moveStarts;
        VBaseEditor::VbeginMoveSelection();
    }

    void VendMoveSelection() override
    {
        ++moveEnds;
        VBaseEditor::VendMoveSelection();
    }

    int moveStarts = 0, moveEnds = 0;

protected:
    VGUIComponent* vcreateViewOf (VComponent* model) override
    {
        if (model == nullptr || model->VgetGUIObjectTypeID() == VBaseObject::noObjectType)
            return nullptr;
        auto* view = new VGUIModuleConnectivityComponent (model);
        view->VsetParent (static_cast<VComponent*> (this));
        if (configure)
            configure (*view);
        view->VobjectInitialize();
        return view;
    }
};

/** A fresh data folder, the log captured at debug level, a document of modules
    and, once opened, an editor on it. */
class VWiringTest : public VConnectivityTest
{
protected:
    void SetUp() override
    {
        VConnectivityTest::SetUp();
        VWiringIO::linkViewType = 500200;
        VGUIIO::VresetLinkDrag();
        VGUILink::VresetPointGesture();
    }

    void TearDown() override
    {
        // A gesture a failed test left half-done must not reach the next test.
        VGUIIO::VresetLinkDrag();
        VGUILink::VresetPointGesture();
        editor.reset();
        VWiringIO::linkViewType = 500200;
        VConnectivityTest::TearDown();
    }

    /** Opens an editor on the document and makes its views. */
    VWiringEditor& openEditor (VWiringDocument& shown)
    {
        editor = std::make_unique<VWiringEditor> (&shown);
        editor->VinstantiateContainerGUIComponent();
        return *editor;
    }

    VWiringEditor& openEditor() { return openEditor (document); }

    static VIO& out (VConnectivityComponent* m, int i)  { return *m->VgetOutputPoint (i); }
    static VIO& in (VConnectivityComponent* m, int i)   { return *m->VgetInputPoint (i); }

    /** A model link from an output of one module to an input of another. */
    static VLink* link (VConnectivityComponent* from, int o, VConnectivityComponent* to, int i)
    {
        return out (from, o).VcreateNewOutputLink (from->VgetObjectID(), o, to->VgetObjectID(), i);
    }

    VGUIConnectivityComponent& view (const VComponent* model) const
    {
        auto* found = editor->viewOf (model);
        EXPECT_NE (found, nullptr);
        return *found;
    }

    /** The view of the n-th link that starts at an output point of a module. */
    VGUILink* linkView (const VComponent* model, int output, int n = 0) const
    {
        auto* point = editor->viewOf (model)->VgetOutputPoint (output);
        return point != nullptr && n < point->VgetOutputLinks().size() ? point->VgetOutputLinks()[n] : nullptr;
    }

    /** A mouse event on a component at display positions (its parent's coordinates). */
    static juce::MouseEvent mouseAt (juce::Component& target, juce::Point<int> position, juce::Point<int> downAt,
                                     juce::ModifierKeys mods)
    {
        const auto origin = target.getPosition();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), (position - origin).toFloat(), mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &target, &target, now, (downAt - origin).toFloat(),
                                 now, 1, false);
    }

    /** Runs the message loop until the mouse-move filter has delivered what a drag
        posted (the editor applies a move delta only then). */
    static void letTheFilterDeliver()
    {
        VTestEnvironment::VrunMessageLoopUntil ([] { return ! VMouseMoveEventFilter::VgetInstance()->VisEventPending(); },
                                                2000);
    }

    static inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
    static inline const juce::ModifierKeys ctrlLeftButton { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
    static inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

    bool warned (const juce::String& text) const   { return log->contains ("*WARNING* " + text); }
    bool errorLogged (const juce::String& text) const { return log->contains ("*ERROR  * " + text); }

    /** A further document, kept until the editor is gone. */
    VWiringDocument& newDocument()
    {
        otherDocuments.push_back (std::make_unique<VWiringDocument>());
        return *otherDocuments.back();
    }

    // The editor goes before the documents it may show.
    VWiringDocument document;
    std::vector<std::unique_ptr<VWiringDocument>> otherDocuments;
    std::unique_ptr<VWiringEditor> editor;
};
