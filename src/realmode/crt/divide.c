/* 64-bit division helpers the compiler calls (formatting of long long). */
typedef unsigned long long u64;
typedef long long s64;

/* Binary long division from the top bit down. For 7 / 2, r runs 1, 3 less 2, 3 less 2, giving q 3
   and rem 1. */
static u64 divide(u64 n, u64 d, u64* rem) {
    u64 q = 0, r = 0;
    for (int i = 63; i >= 0; --i) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) {
            r -= d;
            q |= (u64)1 << i;
        }
    }
    if (rem) *rem = r;
    return q;
}

u64 __udivdi3(u64 n, u64 d) {
    return divide(n, d, 0);
}

u64 __umoddi3(u64 n, u64 d) {
    u64 r;
    divide(n, d, &r);
    return r;
}

s64 __divdi3(s64 n, s64 d) {
    int negative = (n < 0) != (d < 0);
    /* Magnitudes are divided, then the sign restored: -7 / 2 gives -3. */
    u64 q = divide(n < 0 ? -(u64)n : (u64)n, d < 0 ? -(u64)d : (u64)d, 0);
    return negative ? -(s64)q : (s64)q;
}

s64 __moddi3(s64 n, s64 d) {
    u64 r;
    divide(n < 0 ? -(u64)n : (u64)n, d < 0 ? -(u64)d : (u64)d, &r);
    /* The remainder follows the dividend's sign: -7 % 2 gives -1. */
    return n < 0 ? -(s64)r : (s64)r;
}
