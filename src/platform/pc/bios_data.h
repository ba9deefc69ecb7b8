// The BIOS data area as programs see it: segment 0040h and the words and
// bytes the system and the hosted PC read and write there.
#pragma once

#include <cstdint>

constexpr uint16_t BDA_SEGMENT = 0x0040;

// Printer table: the I/O port of each parallel printer, 0 when absent.
constexpr uint16_t BDA_LPT1 = 0x08;
constexpr uint16_t BDA_LPT2 = 0x0A;
constexpr uint16_t BDA_LPT3 = 0x0C;
// Shift flags byte: Insert, Caps, Num and Scroll Lock, Alt, Ctrl, the shifts.
constexpr uint16_t BDA_SHIFT_FLAGS = 0x17;
constexpr uint16_t BDA_VIDEO_MODE = 0x49;    // byte
constexpr uint16_t BDA_CURSOR_POS = 0x50;    // page 0: low byte column, high byte row
constexpr uint16_t BDA_CURSOR_SHAPE = 0x60;  // high byte start line, low byte end line

// The printer ports found at power-on, in table order.
constexpr uint16_t LPT1_PORT = 0x378;
constexpr uint16_t LPT2_PORT = 0x278;
