// The profit checker: the claimed optimum and the contestant's allocation, valued from the
// profit table "PROFIT.DAT".
#pragma once

#include <cstdint>

/// Judges the open output and answer files of the task "profit" and appends the per-test
/// mark "(" value mark "+" allocation mark ")".
void profit_check(int16_t slot, int16_t test_number);
