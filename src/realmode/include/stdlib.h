// Heap and conversions of the real-mode C runtime.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
void* malloc(size_t size);
void free(void* block);
void* calloc(size_t count, size_t size);
void* realloc(void* block, size_t size);
int abs(int v);
long atol(const char* s);
int atoi(const char* s);
__attribute__((noreturn)) void exit(int code);
#ifdef __cplusplus
}
#endif
