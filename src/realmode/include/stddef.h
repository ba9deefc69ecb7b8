// Freestanding <stddef.h> of the real-mode programs (tiny model, 32-bit int).
#pragma once

typedef __SIZE_TYPE__ size_t;
typedef __PTRDIFF_TYPE__ ptrdiff_t;

#ifndef __cplusplus
#define NULL ((void*)0)
#else
#define NULL nullptr
#endif

#define offsetof(type, member) __builtin_offsetof(type, member)
