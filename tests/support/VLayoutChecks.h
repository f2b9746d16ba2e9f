#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <string>
#include <vector>

/**
    Layout faults a user sees: a visible button that reaches outside its parent (cut
    at the parent's edge) or a text button whose caption does not fit in one line (the
    look-and-feel shortens it to "D..." or cuts a second line off at the bottom). The
    caption's room is computed as the look-and-feel draws it: the button's width less
    a margin of min (0.6 x font height, 2 + corner / 2) on each side.
*/
inline std::vector<std::string> VlayoutFaults (juce::Component& root)
{
    std::vector<std::string> faults;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                const auto name = button->getButtonText().toStdString();
                if (! component.getLocalBounds().contains (button->getBounds()))
                    faults.push_back ("'" + name + "' reaches outside its parent: "
                                      + button->getBounds().toString().toStdString() + " in "
                                      + component.getLocalBounds().toString().toStdString());
                if (auto* textButton = dynamic_cast<juce::TextButton*> (button); textButton != nullptr && name.size() > 0)
                {
                    const int w = textButton->getWidth(), h = textButton->getHeight();
                    const auto font = textButton->getLookAndFeel().getTextButtonFont (*textButton, h);
                    const int corner = juce::jmin (w, h) / 2;
                    const int indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + corner / 2);
                    const float room = (float) (w - 2 * indent);
                    const float needed = font.getStringWidthFloat (textButton->getButtonText());
                    if (needed > room)
                        faults.push_back ("'" + name + "' does not fit: " + std::to_string ((int) std::ceil (needed))
                                          + " pixels in " + std::to_string ((int) room));
                }
            }
            visit (*child);
        }
    };
    visit (root);
    return faults;
}
