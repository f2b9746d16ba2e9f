#pragma once

/** Registers with the object-type table the creators of the kinds the compiler
    defines: the DSP modules, their points and links, module presets, third-party
    control lists and the DSP schematic. Called once by `VregisterAllKinds` before
    any other thread starts. */
void VregisterCompilerKinds();
