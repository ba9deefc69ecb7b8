// Heap and conversions of the real-mode C runtime.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
void* malloc(size_t size);
void free(void* block);
int abs(int v);
long atol(const char* s);
int atoi(const char* s);
__attribute__((noreturn)) void exit(int code);
#ifdef __cplusplus
}
#endif
