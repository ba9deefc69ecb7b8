// Memory and string functions of the real-mode C runtime.
#include <cstring>

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
    // The string instruction advances its operands, so a copy of the pointer goes into DI and dst
    // is still the start when it is returned.
    void* d = dst;
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    auto* s = static_cast<const unsigned char*>(src);
    // A forward copy is right unless dst starts inside the source. With src at 100, dst at 102 and
    // n 4, it would overwrite 102 before reading it, so the loop below goes from the last byte
    // down.
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    while (n > 0) {
        --n;
        d[n] = s[n];
    }
    return dst;
}

void* memset(void* dst, int c, size_t n) {
    void* d = dst;
    __asm__ volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
    auto* p = static_cast<const unsigned char*>(a);
    auto* q = static_cast<const unsigned char*>(b);
    // Bytes compare as unsigned, so 80h ranks above 7Fh.
    for (size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
    return 0;
}

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

size_t strnlen(const char* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

int strcmp(const char* a, const char* b) {
    // The limit becomes the largest size_t, which leaves the NUL or the first difference to end
    // the comparison.
    return strncmp(a, b, static_cast<size_t>(-1));
}

int strncmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) break;
    }
    return 0;
}

char* strchr(const char* s, int c) {
    for (;; ++s) {
        // Tested before the end check, so searching for 0 finds the terminator itself.
        if (*s == static_cast<char>(c)) return const_cast<char*>(s);
        if (*s == '\0') return nullptr;
    }
}

char* strcpy(char* dst, const char* src) {
    return static_cast<char*>(memcpy(dst, src, strlen(src) + 1));
}

int abs(int v) {
    return v < 0 ? -v : v;
}

long atol(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    long v = 0;
    // Stops at the first character that is no digit: "-42x" builds 4, then 42, and returns -42;
    // text without digits gives 0.
    for (; *s >= '0' && *s <= '9'; ++s) v = v * 10 + (*s - '0');
    return negative ? -v : v;
}

int atoi(const char* s) {
    return static_cast<int>(atol(s));
}

}  // extern "C"
