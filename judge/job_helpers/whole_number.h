// A package's and a package request's whole numbers: digits only.
#pragma once

#include <string>

namespace job_helpers {

/// True, with value set, where text is 1 to 12 decimal digits and nothing else.
bool whole_number(const std::string& text, long& value);

}  // namespace job_helpers
