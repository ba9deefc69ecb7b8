// The BIOS data area's printer table, kept between programs until the
// machine restarts.
#pragma once

namespace pc {

// At power-on: forgets any table taken before (tests power on again).
void bda_state_load();
// At the first access to 0040:0008-000B: locks the kept table for this
// program and fills the two words from it, or from the power-on ports when
// none is kept.
void bda_printers_take();
// At exit and before a child runs: writes the table back when this program
// changed it, and lets the lock go. False once any change of this program
// could not be kept (the reason is on standard error).
bool bda_state_save_if_changed();

}  // namespace pc
