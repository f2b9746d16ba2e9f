/*
 * Turns the requests a view sends to its listeners into entries that a test can compare
 * afterwards. The handlers funnel into the private `record`, which appends one entry and then runs
 * the callback, so the slot number passed there is the only link between a handler and its
 * entries. The log is reached through a pointer, aimed either at the recorder's own vector or at
 * one the test passed in. Handlers that return something through a reference fill it after
 * `record` has come back.
 */
#pragma once

#include "ui/views/core/VGUIComponentListener.h"

#include <functional>
#include <vector>

/**
    A display stand-in that records every view request: its slot (1 to 40), the view
    it names, its numbers and its flag, in call order, into a log it may share with
    other recorders (so the order across listeners shows). `onCall` runs inside each
    call after it was recorded, so a test can remove this or another listener from
    the view mid-call. Queries answer `canOpenAnswer` and `targetAnswer`.
*/
class VRecordingViewListener : public VGUIComponentListener
{
public:
    struct Call
    {
        /* Identifies the receiving recorder by address, which is what separates the entries of
           several recorders in one shared log. */
        const VRecordingViewListener* listener = nullptr;
        int slot = 0;
        /* Null for slots whose request names no view. The entry doesn't own the view or keep it
           alive, so compare the address and don't follow it once the view may be gone. */
        VGUIComponent* view = nullptr;
        /* Holds the integer arguments in parameter order: a move request with dx 5, dy 0, dw 0, dh
           -3 gives { 5, 0, 0, -3 }. Empty for requests without integers. */
        std::vector<int> numbers;
        /* Carries the argument of slots 1 and 2 only; it stays false for the others. */
        bool flag = false;
    };

    /* A null argument selects the recorder's own log, so `log` is never null. A shared log is not
       owned here and must outlive every recorder that writes to it. */
    explicit VRecordingViewListener (std::vector<Call>* sharedLog = nullptr)
        : log (sharedLog != nullptr ? sharedLog : &ownLog) {}

    /* With a shared log this returns the entries of the other recorders too. References to single
       entries may dangle after the next recorded call, since the vector can grow. */
    std::vector<Call>& calls() { return *log; }

    /** The calls of one slot that this listener received. */
    std::vector<Call> callsOf (int slot) const
    {
        /* Copies the matches, so the result stays usable while more calls arrive. If A and B share
           a log holding A:30, B:30, A:6, then `callsOf (30)` on A yields one entry. */
        std::vector<Call> result;
        for (const auto& c : *log)
            if (c.slot == slot && c.listener == this)
                result.push_back (c);
        return result;
    }

    std::function<void (int slot)> onCall;
    bool canOpenAnswer = false;
    VGUIComponent* targetAnswer = nullptr;

    void VautoSelectNewComponentRequestHandler (bool on) override            { record (1, nullptr, {}, on); }
    void VmultiObjectUndoRequestHandler (bool start) override                { record (2, nullptr, {}, start); }
    void VguiComponentNotificationHandler (VGUIComponent* v) override        { record (3, v); }
    void VcomponentChangedHandler (VGUIComponent* v) override                { record (4, v); }
    void VguiComponentDeSelectRequestHandler (VGUIComponent* v) override     { record (5, v); }
    void VguiComponentSelectRequestHandler (VGUIComponent* v) override       { record (6, v); }
    void VguiComponentMultipleSelectRequestHandler (VGUIComponent* v) override { record (7, v); }
    void VguiComponentToggleSelectRequestHandler (VGUIComponent* v) override { record (8, v); }
    void VguiIODeSelectRequestHandler (VGUIComponent* v) override            { record (9, v); }
    void VguiIOSelectRequestHandler (VGUIComponent* v) override              { record (10, v); }
    void VguiIOMultipleSelectRequestHandler (VGUIComponent* v) override      { record (11, v); }
    void VguiIOToggleSelectRequestHandler (VGUIComponent* v) override        { record (12, v); }
    void VguiLinkDeSelectRequestHandler (VGUIComponent* v) override          { record (13, v); }
    void VguiLinkSelectRequestHandler (VGUIComponent* v) override            { record (14, v); }
    void VguiLinkMultipleSelectRequestHandler (VGUIComponent* v) override    { record (15, v); }
    void VguiLinkToggleSelectRequestHandler (VGUIComponent* v) override      { record (16, v); }
    void VguiLinkStartEndSelectRequestHandler (VGUIComponent* v) override    { record (17, v); }
    void VguiLinkStartEndDeSelectRequestHandler (VGUIComponent* v) override  { record (18, v); }
    void VguiComponentEditRequestHandler (VGUIComponent* v) override         { record (19, v); }
    void VguiComponentEditPartRequestHandler (VGUIComponent* v, int kind) override { record (20, v, { kind }); }
    void VguiComponentCloseEditorRequestHandler (VGUIComponent* v) override  { record (21, v); }
    void VguiComponentEditorOpenQueryHandler (VGUIComponent* v, bool& canOpen) override
    {
        record (22, v);
        /* Read after `record` has returned, so `onCall` can still change the answer to this very
           query; for the same reason it must not destroy the recorder. */
        canOpen = canOpenAnswer;
    }
    void VguiComponentRemovedHandler (VGUIComponent* v) override             { record (23, v); }
    void VguiIORemovedHandler (VGUIComponent* v) override                    { record (24, v); }
    void VguiLinkRemovedHandler (VGUIComponent* v) override                  { record (25, v); }
    void VguiComponentDanteConnectionRequestHandler (VGUIComponent* v, int x, int y) override { record (26, v, { x, y }); }
    void VguiComponentDanteConnectionTargetHandler (VGUIComponent* v, int x, int y, VGUIComponent*& target) override
    {
        record (27, v, { x, y });
        target = targetAnswer;
    }
    void VrepaintRequestHandler() override                                   { record (28); }
    /* Records the query but leaves the array as it came, so this recorder never contributes to a
       selection. */
    void VgetSelectedComponents (juce::Array<VGUIComponent*>&) override      { record (29); }
    void VselectionChangedHandler() override                                 { record (30); }
    void VbeginMoveSelection() override                                      { record (31); }
    void VendMoveSelection() override                                        { record (32); }
    void VmoveSelectionRequestHandler (int dx, int dy, int dw, int dh) override { record (33, nullptr, { dx, dy, dw, dh }); }
    void VdeleteSelection() override                                         { record (34); }
    void VcopySelection() override                                           { record (35); }
    void VpasteClipboard() override                                          { record (36); }
    void VbringSelectionToFront() override                                   { record (37); }
    void VsendSelectionToBack() override                                     { record (38); }
    void VcopyValueToPreset (int preset) override                            { record (39, nullptr, { preset }); }
    void VremovePreset (int preset) override                                 { record (40, nullptr, { preset }); }

private:
    void record (int slot, VGUIComponent* view = nullptr, std::vector<int> numbers = {}, bool flag = false)
    {
        /* Appending comes before the callback: `onCall` finds its own call already in the log, and
           requests it triggers in turn are logged after it. */
        log->push_back ({ this, slot, view, std::move (numbers), flag });
        if (onCall)
            onCall (slot);
    }

    std::vector<Call> ownLog;
    std::vector<Call>* log;
};
