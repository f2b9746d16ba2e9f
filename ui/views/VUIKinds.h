#pragma once

/** Registers with the object-type table the creators of the views the GUI defines
    (module, card, point and link views). Called once by `VregisterAllKinds` before
    any other thread starts. */
void VregisterUIKinds();
