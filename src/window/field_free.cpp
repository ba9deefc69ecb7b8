// Default for programs without data-entry fields: no field records to free.
// The data-entry module's definition replaces this one at link time.
#include "window/window.h"

__attribute__((weak)) void field_free_list(Field* /*first*/) {}
