// Failure reasons from the sources both platforms share, kept by each
// platform for dos_last_error().
#pragma once

void dos_set_error(const char* text);
