#pragma once

/** Registers with the object-type table the creators of the editors the GUI defines
    (the DSP and control schematic editors). Called once by `VregisterAllKinds`
    before any other thread starts. */
void VregisterEditorKinds();
