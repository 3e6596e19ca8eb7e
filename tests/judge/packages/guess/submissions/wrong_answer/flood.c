#include <stdio.h>
/* Guesses 1 for ever and never reads a reply. */
int main(void)
{
    for (;;)
        puts("1");
}
