#pragma once

#include "ui/widgets/VBaseInputTextBox.h"

/**
    A one-line text box for a password: it takes, checks and commits its value
    exactly as `VStringInputTextBox` does, but its editor shows an echo character
    for every character, so a password shown in the property display is never
    readable on screen. The mixed-values mark is masked as well.
*/
class VPasswordInputTextBox : public VStringInputTextBox
{
public:
    static constexpr juce::juce_wchar echoCharacter = 0x2022; // a bullet

    VPasswordInputTextBox()
    {
        VgetEditor().setPasswordCharacter (echoCharacter);
    }
};
