// Names that a program on this system may use in any letter case: the scorer finds its files
// ignoring case, as on DOS, so what a program leaves under any case of a judge's name goes.
#pragma once

#include <string>
#include <vector>

namespace job_helpers {

/// True when A and B are the same name once ASCII letters are set in one case (other bytes,
/// UTF-8 included, compare as they are).
bool same_name_ignoring_case(const std::string& a, const std::string& b);

/// The entry of the current folder that a lookup ignoring case finds for NAME: NAME itself
/// when it is there (whatever it is), else the first of its other spellings in byte order;
/// empty when there is none.
std::string found_spelling(const std::string& name);

/// Removes every entry of the current folder whose name is one of NAMES in any letter case:
/// files, links (never followed) and folders with all they hold. False with the reason in WHY
/// when the folder cannot be read or an entry cannot be removed.
bool remove_every_case(const std::vector<std::string>& names, std::string& why);

}  // namespace job_helpers
