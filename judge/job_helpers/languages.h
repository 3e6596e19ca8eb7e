// The languages table as the job reads it from the job's lines of its tasks file (written by
// hourvane-judge: only the languages installed, each command's first word named from /):
// which source of a task is compiled, and the words that compile and run it.
#pragma once

#include "judge/job_helpers/job_tasks.h"

#include <string>
#include <vector>

namespace job_helpers {

struct Language {
    std::string name;
    /// Each with its dot: ".c".
    std::vector<std::string> extensions;
    /// The compile command's words; empty: nothing to compile.
    std::vector<std::string> compile;
    std::vector<std::string> run;
};

/// The table in the job's SETTINGS: "language NAME" starts a language, and the "extension"
/// lines after it are its extensions, the "compile" and "run" lines the words of its commands,
/// one word a line; other keys are skipped. False with WHY when a language lacks its run
/// command.
bool languages_from(const std::vector<TaskSetting>& settings, std::vector<Language>& languages, std::string& why);

/// The source of TASK among NAMES (a folder's names): the first in byte order that is
/// TASK.EXT with an extension of the table; its language in LANGUAGE. Empty when none is.
std::string source_of(const std::string& task, std::vector<std::string> names, const std::vector<Language>& languages,
    const Language*& language);

/// What the placeholders of a command stand for.
struct Places {
    std::string source;
    std::string binary;
    std::string folder;
    std::string name;
    std::string class_name;
};

/// WORDS with {source}, {binary}, {folder}, {name} and {class} replaced wherever they stand.
std::vector<std::string> with_places(const std::vector<std::string>& words, const Places& places);

/// The name of the public class the source at PATH declares ("public [final|abstract] class
/// NAME"), or empty.
std::string public_class_of(const std::string& path);

/// The class a Java compiler made in FOLDER for TASK: TASK.class's, else the one top-level
/// class there; empty when there is none or more than one.
std::string main_class(const std::string& folder, const std::string& task);

}  // namespace job_helpers
