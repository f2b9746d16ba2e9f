#pragma once

/** Registers with the object-type table the creators of the project, its scheduler
    and its schedules. Called once by `VregisterAllKinds` before any other thread
    starts. */
void VregisterProjectKinds();
