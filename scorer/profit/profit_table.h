// The profit table of the task "profit": the profit of every item at every level, loaded from
// the profit table file "PROFIT.DAT".
#pragma once

#include <cstdint>

#include "scorer/scorer_state.h"

inline constexpr int16_t PROFIT_ITEMS = 101;
inline constexpr int16_t PROFIT_LEVELS = 101;  // levels 1..101; level 0 is worth nothing

/// The entry of item 1..101 at level 0..101; another index is run-time stop 201.
uint16_t& profit_entry(int32_t item, int32_t level);

/// Reads "PROFIT.DAT": the level count and the item count, then the values level by level.
/// Returns the item count (the number of levels the allocation names). A count or a value out
/// of range is run-time stop 201; so is an item count above 101, before any value is read,
/// and a level count above 101 once level 102's first value is read. A file that fails to
/// open or to read, or a value that is no number, is a run-time stop with that code once the
/// file is closed; so is a file that ends before its two counts or before the last value they
/// call for, with code 100. A code still pending from the run's other files stops it as
/// theirs. Every entry the file does not supply is 0.
int16_t profit_table_load(const ScorerState& run);
