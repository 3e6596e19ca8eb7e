#include <stdio.h>
int main(void) { long n; if (scanf("%ld", &n) != 1) return 1; if (n % 2) return 3; printf("2\n"); return 0; }
