#include <stdio.h>
/* Right guesses, never flushed: each waits in the program's buffer while the program waits
   for its reply. */
int main(void)
{
    int low = 1, high = 1000;
    char reply[4];
    for (;;) {
        int middle = (low + high) / 2;
        printf("%d\n", middle);
        if (scanf("%3s", reply) != 1 || reply[0] == '=')
            return 0;
        if (reply[0] == '<')
            high = middle - 1;
        else
            low = middle + 1;
    }
}
