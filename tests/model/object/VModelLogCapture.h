#pragma once

#include "support/VLogCapture.h"

/** A debug-level `VLogCapture` under the names the model test doubles use. */
class VModelLogCapture : public VLogCapture
{
public:
    VModelLogCapture() : VLogCapture (4) {}

    /** The error texts logged so far, oldest first. */
    juce::StringArray VgetErrors() const { return errors(); }

    /** Forgets what was logged so far. */
    void Vclear() { clear(); }
};
