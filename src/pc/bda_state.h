// The BIOS data area's printer table, kept between programs until the
// machine restarts.
#pragma once

namespace pc {

// At power-on: fills 0040:0008 and 0040:000A from the kept state, or from
// the machine settings when none is kept.
void bda_state_load();
// At exit: writes the table back only when this program changed it.
void bda_state_save_if_changed();

}  // namespace pc
