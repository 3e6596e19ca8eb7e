// A package's and a package request's whole numbers.
#include "judge/job_helpers/whole_number.h"

#include <cstdlib>

namespace job_helpers {

bool whole_number(const std::string& text, long& value)
{
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

}  // namespace job_helpers
