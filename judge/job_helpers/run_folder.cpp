// The run folder laid out and removed, and the core of the job's programs taken, by the job's helper.
#include "judge/job_helpers/run_folder.h"

#include "judge/job_helpers/test_files.h"
#include "judge/job_helpers/work_folder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace job_helpers {
namespace {

    // The permissions a copy keeps: the owner's (umask 077), no set-id or sticky bit.
    constexpr mode_t COPY_KEEPS = 0700;

    bool copy_link(const std::string& from, const std::string& to)
    {
        std::vector<char> target(PATH_MAX + 1);
        ssize_t length = readlink(from.c_str(), target.data(), target.size() - 1);
        if (length < 0)
            return false;
        target[static_cast<std::size_t>(length)] = '\0';
        return symlink(target.data(), to.c_str()) == 0;
    }

    // Copies what the folder FROM holds into the folder TO, which exists, as cp -R does under
    // the umask 077, but for what is neither a folder, a file nor a link.
    bool copy_contents(const std::string& from, const std::string& to)
    {
        std::vector<std::string> names;
        if (!names_in(from, names))
            return false;
        for (const std::string& name : names) {
            const std::string source = from + "/" + name;
            const std::string copy = to + "/" + name;
            struct stat status {};
            if (lstat(source.c_str(), &status) != 0)
                return false;
            std::string why;
            bool copied = true;
            if (S_ISDIR(status.st_mode)) {
                // Made for the owner first: its own permissions may forbid writing into it.
                copied = mkdir(copy.c_str(), 0700) == 0 && copy_contents(source, copy)
                    && chmod(copy.c_str(), status.st_mode & COPY_KEEPS) == 0;
            } else if (S_ISREG(status.st_mode)) {
                copied = lay_out_input(source, copy, why, status.st_mode & COPY_KEEPS);
            } else if (S_ISLNK(status.st_mode)) {
                copied = copy_link(source, copy);
            }
            if (!copied)
                return false;
        }
        return true;
    }

    // PATH and everything in it root's with GROUP, as chown -R root:GROUP and chmod -R
    // u=rwX,g=rX,o= leave them: folders 0750, files 0750 when their owner may run them, else
    // 0640; a link itself changes hands, and keeps its mode. A judge who is not root, whose
    // programs run as a subordinate id (a user of no group of the judge's), keeps PATH and
    // gives others what the group would get: folders 0755, files 0755 or 0644.
    bool hand_over(const std::string& path, gid_t group)
    {
        const bool as_root = geteuid() == 0;
        const mode_t others = as_root ? 0 : 05;
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || (as_root && lchown(path.c_str(), 0, group) != 0))
            return false;
        if (S_ISLNK(status.st_mode))
            return true;
        if (!S_ISDIR(status.st_mode))
            return chmod(path.c_str(), (status.st_mode & S_IXUSR) != 0 ? 0750 | others : 0640 | (others & 04)) == 0;
        std::vector<std::string> names;
        if (chmod(path.c_str(), 0750 | others) != 0 || !names_in(path, names))
            return false;
        for (const std::string& name : names) {
            if (!hand_over(path + "/" + name, group))
                return false;
        }
        return true;
    }

    bool is_folder(const std::string& path)
    {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }

    // PATH and the folders that lead to it made where missing, as mkdir -p makes them.
    bool make_folders(const std::string& path)
    {
        for (std::size_t at = 1; at <= path.size(); ++at) {
            if (at < path.size() && path[at] != '/')
                continue;
            const std::string step = path.substr(0, at);
            if (mkdir(step.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
        return is_folder(path);
    }

    // The folder of the core locks, made (and only then used) as this user's alone.
    std::string core_lock_folder()
    {
        std::string locks;
        if (const char* set = std::getenv("HOURVANE_JUDGE_LOCKS"); set != nullptr && *set != '\0')
            locks = std::string(set) + "/cores";
        else if (geteuid() == 0)
            locks = "/run/hourvane-judge/cores";
        else {
            const char* temporary = std::getenv("TMPDIR");
            locks = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/hourvane-judge-"
                + std::to_string(geteuid()) + "/cores";
        }
        struct stat status {};
        if (!make_folders(locks) || lstat(locks.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)
            || status.st_uid != geteuid())
            return "";
        return locks;
    }

    std::vector<int> usable_cores()
    {
        std::vector<int> cores;
        if (const char* named = std::getenv("HOURVANE_JUDGE_CORES"); named != nullptr && *named != '\0') {
            std::string words = named;
            std::size_t at = 0;
            while ((at = words.find_first_not_of(" \t\n", at)) != std::string::npos) {
                std::size_t end = words.find_first_of(" \t\n", at);
                const std::string word = words.substr(at, end == std::string::npos ? end : end - at);
                if (word.size() <= 6 && word.find_first_not_of("0123456789") == std::string::npos)
                    cores.push_back(std::atoi(word.c_str()));
                at = end;
            }
            return cores;
        }
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return cores;
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &allowed))
                cores.push_back(core);
        }
        return cores;
    }

}  // namespace

bool make_run_folder(const std::string& run_root, const std::string& programs, std::optional<gid_t> group,
    const std::string& user, std::string& why)
{
    const std::string run = work_path(run_root, work_folder::RUN_FOLDER);
    const std::string program = run + "/program";
    if (mkdir(run.c_str(), 0700) != 0 || mkdir(program.c_str(), 0700) != 0 || chmod(run_root.c_str(), 0711) != 0
        || (is_folder(programs) && !copy_contents(programs, program))) {
        why = "cannot make the run folder " + run;
        return false;
    }
    if (!group)
        return true;
    const std::string log = run + "/" + work_folder::RUN_LOG;
    int file = open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool laid_out = file >= 0 && close(file) == 0 && chmod(log.c_str(), 0644) == 0 && hand_over(program, *group);
    // A subordinate id is in no group of the judge's: the run folder is open to all for it
    // (sticky), and the folder above, the judge's alone, keeps every other user out: the box
    // shows the program its working folder by its path.
    if (geteuid() == 0)
        laid_out = laid_out && chown(run.c_str(), 0, *group) == 0 && chmod(run.c_str(), 01770) == 0;
    else
        laid_out = laid_out && chmod(run.c_str(), 01777) == 0 && chmod(run_root.c_str(), 0700) == 0;
    if (!laid_out) {
        why = "cannot lay out the run folder " + run + " for the user " + user;
        return false;
    }
    return true;
}

bool remove_run_folder(const std::string& run_root, std::string& why)
{
    return remove_path(work_path(run_root, work_folder::RUN_FOLDER), why);
}

int take_core(int slot)
{
    const std::vector<int> cores = usable_cores();
    if (cores.empty())
        return -1;
    const std::size_t count = cores.size();
    const std::size_t first = static_cast<std::size_t>(slot > 0 ? slot - 1 : 0) % count;
    int taken = cores[first];
    if (const std::string locks = core_lock_folder(); !locks.empty()) {
        for (std::size_t index = 0; index < count; ++index) {
            const int candidate = cores[(first + index) % count];
            const std::string lock = locks + "/" + std::to_string(candidate);
            int file = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (file < 0)
                continue;
            if (flock(file, LOCK_EX | LOCK_NB) == 0) {
                // Held as long as this process lives: the descriptor stays open.
                taken = candidate;
                break;
            }
            close(file);
        }
    }
    return taken;
}

}  // namespace job_helpers
