#include <stdio.h>
/* Right while the sum fits 32 bits. */
int main(void) { unsigned n; if (scanf("%u", &n) != 1) return 1; unsigned sum = 0; for (unsigned i = 1; i <= n; ++i) sum += i; printf("%u\n", sum); return 0; }
