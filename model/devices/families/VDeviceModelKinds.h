#pragma once

/** Registers with the object-type table the creators of the devices of a project.
    Called once by `VregisterAllKinds` before any other thread starts. */
void VregisterDeviceModelKinds();
