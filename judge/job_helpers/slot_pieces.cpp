// The pieces of the runner's box that a judging job makes once.
#include "judge/job_helpers/slot_pieces.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace job_helpers {

namespace {

    bool loopback_up()
    {
        int socket_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (socket_fd < 0)
            return false;
        ifreq request = {};
        std::memcpy(request.ifr_name, "lo", 3);
        bool up = ioctl(socket_fd, SIOCGIFFLAGS, &request) == 0;
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = up && ioctl(socket_fd, SIOCSIFFLAGS, &request) == 0;
        close(socket_fd);
        return up;
    }

    // What the namespace of the calling thread keeps of a closed connection to a peer (its
    // round-trip time, its window) for the next one: nothing, in a namespace that runs share.
    bool no_connection_figures()
    {
        std::ofstream setting("/proc/sys/net/ipv4/tcp_no_metrics_save");
        setting << "1\n";
        setting.flush();
        return static_cast<bool>(setting);
    }

    std::string text_of(const char* path)
    {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

}  // namespace

int make_slot_network()
{
    int own = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (own < 0)
        return -1;
    int made = -1;
    if (unshare(CLONE_NEWNET) == 0) {
        if (loopback_up() && no_connection_figures())
            made = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        // Back where it was: a job that cannot go back cannot go on.
        if (setns(own, CLONE_NEWNET) != 0)
            std::abort();
    }
    close(own);
    return made;
}

std::string slot_group_name() { return "hourvane-" + std::to_string(getpid()) + "-0"; }

void remove_slot_group(const std::string& name)
{
    // The hierarchies (where each is mounted, and the folder of it that the mount shows), and
    // every folder of this process's own groups and those above them: the runs made the group
    // beside one of these.
    std::vector<std::pair<std::string, std::string>> mounts;
    std::istringstream table(text_of("/proc/self/mountinfo"));
    for (std::string line; std::getline(table, line);) {
        const std::size_t separator = line.find(" - ");
        if (separator == std::string::npos)
            continue;
        std::istringstream after(line.substr(separator + 3));
        std::string type;
        after >> type;
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if ((type == "cgroup" || type == "cgroup2") && (root + point).find('\\') == std::string::npos)
            mounts.emplace_back(point, root);
    }
    std::vector<std::string> folders;
    std::istringstream own(text_of("/proc/self/cgroup"));
    for (std::string line; std::getline(own, line);) {
        const std::size_t second = line.find(':', line.find(':') + 1);
        if (second == std::string::npos)
            continue;
        for (std::string folder = line.substr(second + 1); folder.size() > 1;) {
            folders.push_back(folder);
            const std::size_t slash = folder.rfind('/');
            folder = slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
        }
        folders.push_back("/");
    }
    for (const auto& [point, root] : mounts) {
        for (const std::string& folder : folders) {
            const bool below = root == "/" || folder == root || folder.rfind(root + "/", 0) == 0;
            if (!below)
                continue;
            const std::string inside = root == "/" ? folder : folder.substr(root.size());
            const std::string group = point + (inside == "/" ? "" : inside) + "/" + name;
            // The kernel lets go of a group a moment after its last process ended.
            for (int attempt = 0; attempt < 200 && rmdir(group.c_str()) != 0 && errno == EBUSY; ++attempt) {
                const timespec pause = {0, 1000000};
                nanosleep(&pause, nullptr);
            }
        }
    }
}

}  // namespace job_helpers
