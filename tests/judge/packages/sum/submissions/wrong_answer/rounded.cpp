#include <cstdio>
// Rounds the sum to a whole number: 0.3 is not within 1e-6 of 0.
int main()
{
    double a, b;
    if (std::scanf("%lf %lf", &a, &b) != 2)
        return 1;
    std::printf("%.0f\n", a + b);
}
