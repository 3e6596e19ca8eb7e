# Source lists shared by the real build and the freestanding check.
set(TOOLKIT_COMMON_SOURCES
  common/environment.cpp
  common/numbers.cpp
  common/run_time_stop.cpp
  common/text_file.cpp
)
set(TOOLKIT_LINUX_SOURCES
  common/platform/linux_file_names.cpp
  common/platform/linux_files.cpp
  common/platform/linux_process.cpp
)
set(TOOLKIT_SCORER_SOURCES
  scorer/exact_match.cpp
  scorer/profit_check.cpp
  scorer/profit_table.cpp
  scorer/scoreboard.cpp
  scorer/scorer_state.cpp
  scorer/scoring_run.cpp
)
# The runner's portable sources (its main flow and tick guard), without its entry file.
set(TOOLKIT_RUNNER_SOURCES)
