// Formatted output into buffers, from the real-mode C runtime.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
int snprintf(char* buf, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vsnprintf(char* buf, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
#ifdef __cplusplus
}
#endif
