#include <cstdio>
int main()
{
    long n;
    if (std::scanf("%ld", &n) != 1)
        return 1;
    for (long d = 2; d < n; ++d)
        if (n % d == 0) {
            std::printf("%ld\n", d);
            return 0;
        }
}
