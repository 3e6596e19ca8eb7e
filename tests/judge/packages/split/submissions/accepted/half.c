#include <stdio.h>
int main(void) { long n; if (scanf("%ld", &n) != 1) return 1; printf("%ld %ld\n", n / 2, n - n / 2); return 0; }
