// Test support: runs a built program in a temporary directory.
#include "tests/support/program_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace testing_support {

int anonymous_file()
{
    char name[] = "/tmp/toolkit-output-XXXXXX";
    int file = mkstemp(name);
    if (file < 0)
        throw std::runtime_error("mkstemp failed");
    unlink(name);
    return file;
}

std::string read_all(int file)
{
    std::string bytes;
    lseek(file, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t got; (got = ::read(file, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(got));
    close(file);
    return bytes;
}

namespace {

    void remove_tree(const std::string& path)
    {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            return;
        if (S_ISDIR(status.st_mode)) {
            chmod(path.c_str(), 0700);
            if (DIR* listing = opendir(path.c_str())) {
                while (dirent* entry = readdir(listing)) {
                    std::string name = entry->d_name;
                    if (name != "." && name != "..")
                        remove_tree(path + "/" + name);
                }
                closedir(listing);
            }
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }

    void make_parents(const std::string& path)
    {
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            mkdir(path.substr(0, slash).c_str(), 0755);
    }

}  // namespace

TempDirectory::TempDirectory()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/toolkit-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = buffer.data();
}

TempDirectory::~TempDirectory() { remove_tree(m_path); }

WorkingDirectory::WorkingDirectory(const std::string& path)
{
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr || chdir(path.c_str()) != 0)
        throw std::runtime_error("cannot change into " + path);
    m_previous = here;
}

WorkingDirectory::~WorkingDirectory()
{
    if (chdir(m_previous.c_str()) != 0)
        ADD_FAILURE() << "cannot change back into " << m_previous;
}

void TempDirectory::write(const std::string& name, const std::string& bytes) const
{
    std::string path = at(name);
    make_parents(path);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

std::string TempDirectory::read(const std::string& name) const
{
    std::ifstream file(at(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool TempDirectory::exists(const std::string& name) const
{
    struct stat status;
    return lstat(at(name).c_str(), &status) == 0;
}

std::vector<std::string> TempDirectory::list() const
{
    std::vector<std::string> names;
    if (DIR* listing = opendir(m_path.c_str())) {
        while (dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

SmallFilesystem::SmallFilesystem(const std::string& path)
    : m_path(path)
{
    m_mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=16k") == 0;
}

SmallFilesystem::~SmallFilesystem()
{
    if (m_mounted)
        umount(m_path.c_str());
}

void SmallFilesystem::fill() const
{
    FILE* filler = std::fopen((m_path + "/filler").c_str(), "wb");
    if (filler == nullptr)
        throw std::runtime_error("cannot fill " + m_path);
    std::setvbuf(filler, nullptr, _IONBF, 0);
    while (std::fputc('f', filler) != EOF) {}
    std::fclose(filler);
}

std::map<std::string, std::string> read_report(const TempDirectory& directory, const std::string& name)
{
    std::string bytes = directory.read(name);
    EXPECT_TRUE(bytes.empty() || bytes.back() == '\n') << bytes;
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << bytes;
    std::map<std::string, std::string> report;
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
        std::smatch parts;
        EXPECT_TRUE(std::regex_match(line, parts, std::regex("([a-z-]+):(.*)"))) << line;
        EXPECT_EQ(report.count(parts[1]), 0u) << line;
        report[parts[1]] = parts[2];
    }
    return report;
}

int start_program(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, const std::string& directory, int output, int error,
    unsigned time_bound_seconds)
{
    std::vector<std::string> argv_storage;
    argv_storage.push_back(program);
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argv_storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_storage = environment;
    std::vector<char*> envp;
    for (std::string& entry : env_storage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        int input = open("/dev/null", O_RDONLY);
        dup2(input, 0);
        dup2(output, 1);
        dup2(error, 2);
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        if (time_bound_seconds > 0)
            alarm(time_bound_seconds);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

RunResult run_program_raw_environment(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, const std::string& directory, unsigned time_bound_seconds)
{
    int output = anonymous_file();
    int error = anonymous_file();
    pid_t child = start_program(program, arguments, environment, directory, output, error, time_bound_seconds);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    RunResult result;
    if (WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.output = read_all(output);
    result.error = read_all(error);
    return result;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
    const std::map<std::string, std::string>& environment, const std::string& directory, unsigned time_bound_seconds)
{
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment)
        entries.push_back(name + "=" + value);
    return run_program_raw_environment(program, arguments, entries, directory, time_bound_seconds);
}

bool make_no_file(const std::string& kind, const std::string& path)
{
    if (kind == "fifo")
        return mkfifo(path.c_str(), 0666) == 0;
    if (kind == "device")
        return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    int server = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (server < 0 || path.size() >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, path.c_str());
    bool bound = bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(server);
    return bound;
}

}  // namespace testing_support
