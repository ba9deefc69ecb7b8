// The record's own rules: the bound of its texts, its marker, and how the
// text-mode rule reads a file into it.
#include <cstring>

#include "config/config.h"
#include "dos/textmode.h"

size_t config_text_len(const char* field, size_t width) {
    const size_t max = config_text_max(width);
    size_t n = 0;
    while (n < max && field[n] != '\0') ++n;
    return n;
}

void config_text(const char* field, size_t width, char* out) {
    const size_t n = config_text_len(field, width);
    std::memcpy(out, field, n);
    out[n] = '\0';
}

bool config_storable(char c) {
    return c != TEXT_LF && c != TEXT_CR && c != TEXT_EOF;
}

bool config_valid(const MenuConfig* record) {
    return record->marker[0] == '@' && record->marker[1] == '\0';
}

// As text_read: one read of the record's size, again only while every byte
// read was a CR.
void config_decode(const char* file, size_t size, MenuConfig* record) {
    char* bytes = reinterpret_cast<char*>(record);
    for (size_t at = 0; at < size; at += CONFIG_SIZE) {
        const size_t chunk = size - at < size_t(CONFIG_SIZE) ? size - at : size_t(CONFIG_SIZE);
        bool only_cr = false;
        text_decode(file + at, chunk, bytes, &only_cr);
        if (!only_cr) return;
    }
}
