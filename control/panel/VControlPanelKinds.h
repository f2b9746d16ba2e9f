#pragma once

/** Registers with the object-type table the creators of the control panel pages.
    Called once by `VregisterAllKinds` before any other thread starts. */
void VregisterControlPanelKinds();
