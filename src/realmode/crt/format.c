/* snprintf and vsnprintf of the real-mode C runtime, from stb_sprintf. */
#define STB_SPRINTF_IMPLEMENTATION
#define STB_SPRINTF_NOFLOAT
#define STB_SPRINTF_STATIC
#include <stb_sprintf.h>
#include <stdio.h>

/* Both functions format through stb_sprintf, snprintf by packing its arguments for vsnprintf. */
int vsnprintf(char* buf, size_t size, const char* format, va_list args) {
    /* The library takes its count as an int, so a size of 40000 is passed as 32767. */
    int count = size > 0x7FFF ? 0x7FFF : (int)size;
    return stbsp_vsnprintf(buf, count, format, args);
}

int snprintf(char* buf, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, size, format, args);
    va_end(args);
    return n;
}
