// The languages table of a judging job, and a command's placeholders.
#include "judge/job_helpers/languages.h"

#include "judge/job_helpers/test_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace job_helpers {
namespace {

    bool ends_with(const std::string& text, const std::string& end)
    {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

}  // namespace

bool languages_from(const std::vector<TaskSetting>& settings, std::vector<Language>& languages, std::string& why)
{
    for (const auto& [key, value] : settings) {
        if (key == "language")
            languages.push_back(Language{value, {}, {}, {}});
        else if (languages.empty())
            continue;
        else if (key == "extension")
            languages.back().extensions.push_back(value);
        else if (key == "compile")
            languages.back().compile.push_back(value);
        else if (key == "run")
            languages.back().run.push_back(value);
    }
    for (const Language& language : languages) {
        if (language.run.empty()) {
            why = "the tasks file gives the language " + language.name + " no run command";
            return false;
        }
    }
    return true;
}

std::string source_of(const std::string& task, std::vector<std::string> names, const std::vector<Language>& languages,
    const Language*& language)
{
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name.size() <= task.size() + 1 || name.compare(0, task.size(), task) != 0 || name[task.size()] != '.')
            continue;
        const std::string ending = name.substr(task.size());
        for (const Language& candidate : languages) {
            if (std::find(candidate.extensions.begin(), candidate.extensions.end(), ending)
                != candidate.extensions.end()) {
                language = &candidate;
                return name;
            }
        }
    }
    language = nullptr;
    return "";
}

std::vector<std::string> with_places(const std::vector<std::string>& words, const Places& places)
{
    const std::pair<const char*, const std::string*> table[]
        = {{"{source}", &places.source}, {"{binary}", &places.binary}, {"{folder}", &places.folder},
            {"{name}", &places.name}, {"{class}", &places.class_name}};
    std::vector<std::string> replaced;
    for (std::string word : words) {
        std::string result;
        for (std::size_t at = 0; at < word.size();) {
            bool found = false;
            for (const auto& [place, value] : table) {
                const std::size_t length = std::strlen(place);
                if (word.compare(at, length, place) == 0) {
                    result += *value;
                    at += length;
                    found = true;
                    break;
                }
            }
            if (!found)
                result += word[at++];
        }
        replaced.push_back(result);
    }
    return replaced;
}

std::string public_class_of(const std::string& path)
{
    std::ifstream file(path);
    std::string word;
    std::string previous;
    bool public_seen = false;
    while (file >> word) {
        if (word == "public")
            public_seen = true;
        else if (public_seen && previous == "class") {
            std::size_t end = 0;
            while (end < word.size() && (std::isalnum(static_cast<unsigned char>(word[end])) || word[end] == '_'))
                ++end;
            return word.substr(0, end);
        } else if (word != "class" && word != "final" && word != "abstract")
            public_seen = false;
        previous = word;
    }
    return "";
}

std::string main_class(const std::string& folder, const std::string& task)
{
    std::vector<std::string> names;
    if (!names_in(folder, names))
        return "";
    std::string only;
    int classes = 0;
    for (const std::string& name : names) {
        if (!ends_with(name, ".class") || name.find('$') != std::string::npos)
            continue;
        const std::string class_name = name.substr(0, name.size() - 6);
        if (class_name == task)
            return task;
        only = class_name;
        ++classes;
    }
    return classes == 1 ? only : "";
}

}  // namespace job_helpers
