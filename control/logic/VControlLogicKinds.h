#pragma once

/** Registers with the object-type table the creators of the control-logic modules
    and of the control schematic. Called once by `VregisterAllKinds` before any
    other thread starts. */
void VregisterControlLogicKinds();
