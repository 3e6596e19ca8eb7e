// The package keys of a task's block, read in their order.
#include "judge/job_helpers/package_task.h"
#include "judge/job_helpers/whole_number.h"

#include <sstream>

namespace job_helpers {
namespace {

    std::vector<std::string> words_of(const std::string& text)
    {
        std::vector<std::string> words;
        std::istringstream split(text);
        for (std::string word; split >> word;)
            words.push_back(word);
        return words;
    }

    bool starts_with_place(const std::string& path, const std::string& place)
    {
        return path.compare(0, place.size(), place) == 0 && (path.size() == place.size() || path[place.size()] == '/');
    }

}  // namespace

std::string placed_path(const std::string& path, const PackagePlaces& places)
{
    const std::pair<const char*, const std::string*> known[]
        = {{"{contest}", &places.contest}, {"{validators}", &places.validators}, {"{checkers}", &places.checkers}};
    for (const auto& [place, folder] : known) {
        if (starts_with_place(path, place))
            return *folder + path.substr(std::char_traits<char>::length(place));
    }
    return path;
}

bool package_task_of(const TaskToJudge& task, const PackagePlaces& places, PackageTask& package, std::string& why)
{
    package = PackageTask{};
    for (const auto& [key, value] : task.settings) {
        long number = 0;
        bool valid = true;
        if (key == "package")
            package.folder = placed_path(value, places);
        else if (key == "package-input")
            package.inputs.push_back(placed_path(value, places));
        else if (key == "package-answer")
            package.answers.push_back(placed_path(value, places));
        else if (key == "package-flags")
            package.flags.push_back(words_of(value));
        else if (key == "package-validator")
            package.validator.push_back(placed_path(value, places));
        else if (key == "package-output" && (valid = whole_number(value, number)))
            package.output_kib = value;
        else if (key == "package-interactive")
            package.interactive = value == "1";
        else if (key == "package-validator-cpu-seconds" && (valid = whole_number(value, number)))
            package.limits.cpu_seconds = static_cast<int>(number);
        else if (key == "package-validator-wall-ms" && (valid = whole_number(value, number)))
            package.limits.wall_ms = number;
        else if (key == "package-validator-memory" && (valid = whole_number(value, number)))
            package.limits.memory_kib = number;
        else if (key == "package-validator-output" && (valid = whole_number(value, number)))
            package.limits.output_kib = number;
        if (!valid) {
            why = "the task " + task.name + ": " + key + " is no whole number: " + value;
            return false;
        }
    }
    if (package.folder.empty())
        return true;
    const std::size_t tests = static_cast<std::size_t>(task.tests);
    if (package.validator.empty() || package.inputs.size() != tests || package.answers.size() != tests
        || package.flags.size() != tests) {
        why = "the task " + task.name + " lacks its validator or the files of its " + std::to_string(tests)
            + (tests == 1 ? " test" : " tests");
        return false;
    }
    return true;
}

}  // namespace job_helpers
