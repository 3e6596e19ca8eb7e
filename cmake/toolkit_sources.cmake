# Source lists shared by the real build and the freestanding check.
set(TOOLKIT_COMMON_SOURCES
  common/diagnostic.cpp
  common/environment.cpp
  common/file_anew.cpp
  common/numbers.cpp
  common/run_time_stop.cpp
  common/stop_cause.cpp
  common/text_file.cpp
)
# The Linux platform layer, one library per interface header: files and the process
# (platform/files.h), the PC (platform/pc.h), the program run with its box (platform/program.h).
set(TOOLKIT_LINUX_FILES_SOURCES
  platform/linux/files/linux_directory_lock.cpp
  platform/linux/files/linux_file_names.cpp
  platform/linux/files/linux_files.cpp
  platform/linux/linux_end_requests.cpp
  platform/linux/linux_error_codes.cpp
  platform/linux/linux_process.cpp
  platform/linux/linux_syscalls.cpp
)
set(TOOLKIT_LINUX_PC_SOURCES
  platform/linux/pc/linux_pc.cpp
  platform/linux/pc/linux_pc_calls.cpp
  platform/linux/pc/linux_terminal.cpp
  platform/linux/pc/linux_tick_source.cpp
  platform/memory_pc.cpp
)
set(TOOLKIT_LINUX_PROGRAM_SOURCES
  platform/linux/box/linux_box.cpp
  platform/linux/box/linux_box_group.cpp
  platform/linux/box/linux_box_priority.cpp
  platform/linux/box/linux_box_mounts.cpp
  platform/linux/box/linux_box_namespaces.cpp
  platform/linux/box/linux_box_subordinate.cpp
  platform/linux/box/linux_box_root_only.cpp
  platform/linux/box/linux_box_network.cpp
  platform/linux/program/linux_child_capabilities.cpp
  platform/linux/program/linux_child_limits.cpp
  platform/linux/program/linux_child_start.cpp
  platform/linux/program/linux_child_user.cpp
  platform/linux/program/linux_leftovers.cpp
  platform/linux/program/linux_processes_cpu.cpp
  platform/linux/program/linux_program.cpp
  platform/linux/program/linux_program_calls.cpp
  platform/linux/program/linux_signal_words.cpp
)
# The seams: what the installed programs link, and the tests' builds in its place with their
# switches. The system-call table's start (HOURVANE_TEST_FAIL_CALL), for the files layer; the
# kind of box and the group's layouts (HOURVANE_TEST_BOX, HOURVANE_TEST_GROUP), for the program
# run.
set(TOOLKIT_LINUX_SYSCALL_SEAM_SOURCE platform/linux/linux_syscall_faults.cpp)
set(TOOLKIT_LINUX_SYSCALL_SEAM_TEST_SOURCE platform/linux/linux_syscall_faults_test_switch.cpp)
set(TOOLKIT_LINUX_BOX_KIND_SOURCE platform/linux/box/linux_box_kind.cpp
  platform/linux/box/linux_box_group_layouts.cpp)
set(TOOLKIT_LINUX_BOX_KIND_TEST_SOURCE platform/linux/box/linux_box_kind_test_switch.cpp
  platform/linux/box/linux_box_group_layouts_test_switch.cpp)
# The seccomp filter of the calls the program is refused names the system calls of one
# processor.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  list(APPEND TOOLKIT_LINUX_PROGRAM_SOURCES platform/linux/program/linux_child_filter_x86_64.cpp)
else()
  list(APPEND TOOLKIT_LINUX_PROGRAM_SOURCES platform/linux/program/linux_child_filter_none.cpp)
endif()
set(TOOLKIT_SCORER_SOURCES
  scorer/exact_match.cpp
  scorer/file_failure_stop.cpp
  scorer/profit/profit_check.cpp
  scorer/profit/profit_table.cpp
  scorer/scoreboard.cpp
  scorer/scorer_state.cpp
  scorer/scoring_run.cpp
)
# The report files (HOURVANE_REPORT, SCORER_REPORT), and what the DOS images link in their
# place: calls that write nothing, as the images' one 64 KiB segment has no room for them.
set(TOOLKIT_COMMON_REPORT_SOURCES reports/report_file.cpp)
set(TOOLKIT_SCORER_REPORT_SOURCES reports/first_difference.cpp reports/test_report.cpp)
set(TOOLKIT_COMMON_NO_REPORT_SOURCES reports/report_file_none.cpp)
set(TOOLKIT_SCORER_NO_REPORT_SOURCES reports/test_report_none.cpp)
# The runner's portable sources (its main flow and tick guard), without its entry file.
set(TOOLKIT_RUNNER_SOURCES
  runner/child_box.cpp
  runner/command_line.cpp
  runner/child_limits.cpp
  runner/child_user.cpp
  runner/console_texts.cpp
  runner/run_log.cpp
  reports/run_report.cpp
  runner/runner_main.cpp
  runner/tick_guard.cpp
)
# The DOS platform layer: C++ over INT 21h and the PC, the interrupt entries in assembly.
set(TOOLKIT_DOS_SOURCES
  platform/dos/dos_call_hooks.cpp
  platform/dos/dos_files.cpp
  platform/dos/dos_interrupt_controller.cpp
  platform/dos/dos_leftover_memory.cpp
  platform/dos/dos_pc.cpp
  platform/dos/dos_pc_state.cpp
  platform/dos/dos_process.cpp
  platform/dos/dos_program.cpp
  platform/dos/dos_second_clock.cpp
  platform/dos/dos_termination.cpp
)
set(TOOLKIT_DOS_ASSEMBLY_SOURCES
  platform/dos/dos_start.S
  platform/dos/dos_call_hooks.S
  platform/dos/dos_interrupt_stubs.S
  platform/dos/dos_memory.S
)
