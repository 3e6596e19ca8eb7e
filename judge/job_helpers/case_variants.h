// Names that a program on this system may use in any letter case: the scorer finds its files
// ignoring case, as on DOS, so what a program leaves under any case of a judge's name goes.
#pragma once

#include <string>
#include <vector>

namespace job_helpers {

/// True when A and B are the same name once ASCII letters are set in one case (other bytes,
/// UTF-8 included, compare as they are).
bool same_name_ignoring_case(const std::string& a, const std::string& b);

/// Removes every entry of the current folder whose name is one of NAMES in any letter case:
/// files, links (never followed) and folders with all they hold. False with the reason in WHY
/// when the folder cannot be read or an entry cannot be removed.
bool remove_every_case(const std::vector<std::string>& names, std::string& why);

}  // namespace job_helpers
