#pragma once

/** Registers every creatable kind with the object-type table: the registration of
    each room, in floor order, then the application's own views. The application's
    start-up, the test main, the benchmark main and the fuzz driver call it once,
    before any other thread starts; from then on the table is read-only. Calling it
    again registers the same creators again. */
void VregisterAllKinds();
