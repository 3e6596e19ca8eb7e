#include <stdio.h>
int main(void) { double a, b; if (scanf("%lf %lf", &a, &b) != 2) return 1; if (a < 0) for (volatile unsigned long i = 0;; ++i) {} printf("%f\n", a + b); return 0; }
