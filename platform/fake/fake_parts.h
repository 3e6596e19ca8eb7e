// What the files of the fake platform need of each other: each part's own reset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void fake_files_reset();
void fake_process_reset();
void fake_pc_reset();
void fake_program_reset();

/// The key a name is found under: upper-cased, as DOS compares names.
std::string fake_name_key(const std::string& name);

/// 0 when the program file at path can be started, else the code of the failed open.
uint16_t fake_program_file_check(const std::string& path);

/// The words of a command tail: runs of bytes above 32, as DOS programs split their tails.
std::vector<std::string> fake_split_arguments(const std::string& tail);

/// Ctrl-Break while a child runs is the child's: true when one runs, which then ends.
bool fake_child_break();
