/*
 * Supplies the default answers to the cell reports: false makes a text or combo-box cell restore
 * its accepted value.
 */
#include "ui/widgets/VBaseTableScreen.h"

bool VBaseTableScreen::VcellTextChanged (int, int, juce::String&)  { return false; }
bool VBaseTableScreen::VcellComboChanged (int, int, int)           { return false; }
bool VBaseTableScreen::VcellButtonClicked (int, int, int)          { return false; }
