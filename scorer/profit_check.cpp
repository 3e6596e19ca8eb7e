// The profit checker. Until it is written, "profit" is judged by exact match with mark 1.
#include "scorer/profit_check.h"

#include "scorer/exact_match.h"

void profit_check(int16_t slot, int16_t)
{
    exact_match_check(slot, String(StringView("1")));
}
