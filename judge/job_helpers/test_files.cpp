// Keeping an output and laying out an input, without following what a program planted.
#include "judge/job_helpers/test_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace job_helpers {
namespace {

    bool failed(std::string& why, const std::string& what, const std::string& path)
    {
        why = "cannot " + what + " " + path + ": " + std::strerror(errno);
        return false;
    }

}  // namespace

bool at_output_limit(const std::string& path, const std::string& kib)
{
    struct stat status {};
    const long long limit = std::atoll(kib.c_str()) * 1024LL;
    return limit > 0 && lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= limit;
}

bool remove_path(const std::string& path, std::string& why)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) {
        errno = error.value();
        return failed(why, "remove", path);
    }
    return true;
}

bool keep_output(const std::string& from, const std::string& to, std::string& why)
{
    struct stat status {};
    if (lstat(from.c_str(), &status) != 0)
        return errno == ENOENT ? true : failed(why, "look at", from);
    if (!S_ISREG(status.st_mode))
        return remove_path(from, why);
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    // The run folder may lie on another file system than the work folder: a copy, then.
    if (errno == EXDEV)
        return lay_out_input(from, to, why) && remove_path(from, why);
    return failed(why, "move", from);
}

bool keep_unless_empty(const std::string& from, const std::string& to, std::string& why)
{
    struct stat status {};
    if (lstat(from.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
        return true;
    return keep_output(from, to, why);
}

namespace {

    // TO opened for writing over from its start when it is a file of this process's own with
    // no other name; -1 otherwise, with nothing changed.
    int open_own_file(const std::string& to)
    {
        int copy = open(to.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (copy < 0)
            return -1;
        struct stat status {};
        if (fstat(copy, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1)
            return copy;
        close(copy);
        return -1;
    }

    // Copies what is left to read of SOURCE to COPY.
    bool copy_bytes(int source, int copy, const std::string& from, const std::string& to, std::string& why)
    {
        char buffer[65536];
        for (;;) {
            ssize_t count = read(source, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return failed(why, "read", from);
            if (count == 0)
                return true;
            for (ssize_t written = 0; written < count;) {
                ssize_t step = write(copy, buffer + written, static_cast<size_t>(count - written));
                if (step < 0 && errno != EINTR)
                    return failed(why, "write", to);
                if (step > 0)
                    written += step;
            }
        }
    }

}  // namespace

bool lay_out_input(const std::string& from, const std::string& to, std::string& why, mode_t mode)
{
    int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return failed(why, "read", from);
    bool laid_out = true;
    int copy = open_own_file(to);
    const bool written_over = copy >= 0;
    if (!written_over) {
        laid_out = remove_path(to, why);
        copy = laid_out ? open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
        if (laid_out && copy < 0)
            laid_out = failed(why, "create", to);
    }
    if (copy >= 0 && laid_out)
        laid_out = copy_bytes(source, copy, from, to, why);
    // Cut to what was written only now: a file of data cut to nothing and written again is
    // written out to the disk at its close on ext4 (its guard against a file left empty by a
    // crash), which costs several times the copy; so does a new file beside many removed ones.
    if (written_over && laid_out) {
        off_t end = lseek(copy, 0, SEEK_CUR);
        if (end < 0 || ftruncate(copy, end) != 0)
            laid_out = failed(why, "write", to);
    }
    // The mode is set whatever the umask.
    if (copy >= 0 && laid_out && fchmod(copy, mode) != 0)
        laid_out = failed(why, "set the mode of", to);
    if (copy >= 0 && close(copy) != 0 && laid_out)
        laid_out = failed(why, "write", to);
    close(source);
    return laid_out;
}

bool keep_descriptor(int from, const std::string& to, std::string& why)
{
    if (lseek(from, 0, SEEK_SET) != 0)
        return failed(why, "read back", to);
    if (!remove_path(to, why))
        return false;
    int copy = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (copy < 0)
        return failed(why, "create", to);
    bool kept = copy_bytes(from, copy, to, to, why);
    if (close(copy) != 0 && kept)
        kept = failed(why, "write", to);
    return kept;
}

bool keep_cut(const std::string& from, const std::string& to, uint64_t most, uint64_t& kept, std::string& why)
{
    int source = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (source < 0 || fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
        bool none = source < 0 && errno == ENOENT;
        if (source >= 0)
            close(source);
        return none || remove_path(from, why);
    }
    int copy = -1;
    bool laid_out = remove_path(to, why);
    if (laid_out && (copy = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)) < 0)
        laid_out = failed(why, "create", to);
    uint64_t copied = 0;
    char buffer[65536];
    while (laid_out && copied < most) {
        size_t want = most - copied < sizeof buffer ? static_cast<size_t>(most - copied) : sizeof buffer;
        ssize_t count = read(source, buffer, want);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            laid_out = failed(why, "read", from);
        if (count <= 0)
            break;
        for (ssize_t written = 0; laid_out && written < count;) {
            ssize_t now = write(copy, buffer + written, static_cast<size_t>(count - written));
            if (now < 0 && errno != EINTR)
                laid_out = failed(why, "write", to);
            written += now > 0 ? now : 0;
        }
        copied += static_cast<uint64_t>(count);
    }
    // What the file holds beyond: counted from its size, never read.
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    if (laid_out && size > copied) {
        const std::string note = "\n[cut at " + std::to_string(most / 1024) + " KiB: " + std::to_string(size - copied)
            + " bytes more not kept]\n";
        if (write(copy, note.data(), note.size()) != static_cast<ssize_t>(note.size()))
            laid_out = failed(why, "write", to);
    }
    kept += copied;
    if (copy >= 0 && close(copy) != 0 && laid_out)
        laid_out = failed(why, "write", to);
    close(source);
    return laid_out && remove_path(from, why);
}

bool names_in(const std::string& path, std::vector<std::string>& names)
{
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr)
        return false;
    errno = 0;
    while (dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    bool listed = errno == 0;
    closedir(folder);
    return listed;
}

}  // namespace job_helpers
