// Test support: runs a built program in a fresh temporary directory with a controlled
// environment and collects its exit status and standard output.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

/// A fresh, empty directory under the system's temporary directory, removed with its contents.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return m_path; }
    /// The path of name inside the directory.
    std::string at(const std::string& name) const { return m_path + "/" + name; }

    /// Writes the bytes to name (creating directories on the way).
    void write(const std::string& name, const std::string& bytes) const;
    /// The bytes of name; empty when it does not exist (see exists()).
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    /// The names of the entries, sorted.
    std::vector<std::string> list() const;

private:
    std::string m_path;
};

/// The process's working directory is path for the object's life; then it is the one before.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::string m_previous;
};

/// A tmpfs of 16 KiB mounted at path (a directory that exists) for the object's life, where the
/// test may mount one (mounted()).
class SmallFilesystem {
public:
    explicit SmallFilesystem(const std::string& path);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool mounted() const { return m_mounted; }
    /// Takes every block that is left, with a file "filler".
    void fill() const;

private:
    std::string m_path;
    bool m_mounted = false;
};

struct RunResult {
    int exit_status = -1;  // the exit status, or -1 when the program died of a signal
    int signal = 0;        // the signal that ended it, if any
    std::string output;    // everything written to standard output
    std::string error;     // everything written to standard error
};

/// Makes at path something that is no file: a named pipe ("fifo"), a bound Unix socket
/// ("socket") or a character device like /dev/null ("device", which only root may make).
/// False when it could not be made.
bool make_no_file(const std::string& kind, const std::string& path);

/// A report file of "key:value" lines read into keys and values. A line that is not "key:value"
/// and LF, a CR anywhere, or a key given twice fails the calling test.
std::map<std::string, std::string> read_report(const TempDirectory& directory, const std::string& name);

/// Runs program with arguments in directory, with exactly the environment given (no inherited
/// variables), standard input empty, standard output and standard error each captured into a
/// file (a disk file, as a judging script's redirection would be). With a time bound, a program
/// that runs longer is ended by SIGALRM (result.signal).
RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
    const std::map<std::string, std::string>& environment, const std::string& directory,
    unsigned time_bound_seconds = 0);

/// Starts program with arguments in directory, with exactly the environment given as raw
/// "NAME=value" entries, standard input empty, standard output and error on the handles given;
/// returns its process id without waiting.
int start_program(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, const std::string& directory, int output, int error,
    unsigned time_bound_seconds = 0);

/// A fresh file that has no name, opened for reading and writing.
int anonymous_file();

/// Everything in file, from its start; the file is then closed.
std::string read_all(int file);

/// The same with the environment given as raw "NAME=value" entries, in that order.
RunResult run_program_raw_environment(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, const std::string& directory, unsigned time_bound_seconds = 0);

}  // namespace testing_support
