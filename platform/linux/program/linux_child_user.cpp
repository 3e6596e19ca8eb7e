// The user the child runs as on Linux: found in /etc/passwd by name or by numeric id.
//
// The file is read directly, not through the C library's user lookup: a static program cannot
// load the name-service modules that lookup needs.
#include "platform/linux/program/linux_child_user.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <string.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/linux/linux_syscalls.h"
#include "platform/program.h"

namespace {

// Larger user databases are searched as far as this holds.
char g_passwd[256 * 1024];

// The largest id a user or group may have: the one above it, all bits set, means "unchanged"
// to the calls that set ids.
constexpr unsigned long LAST_ID = static_cast<unsigned long>(static_cast<uid_t>(-1)) - 1;
static_assert(static_cast<uid_t>(-1) == static_cast<gid_t>(-1), "user and group ids of one size");
static_assert(sizeof(uid_t) <= sizeof(uint32_t), "a user id fits the request's");

// Digits that make an id: a number that does not fit is no id (it would wrap to another one,
// such as 0).
bool posix_number(const char* text, size_t length, unsigned long* value)
{
    if (length == 0 || length > 10)
        return false;
    unsigned long number = 0;
    for (size_t at = 0; at < length; ++at) {
        if (text[at] < '0' || text[at] > '9')
            return false;
        number = number * 10 + static_cast<unsigned long>(text[at] - '0');
    }
    if (number > LAST_ID)
        return false;
    *value = number;
    return true;
}

// Digits only, whatever their value.
bool posix_all_digits(const char* text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// One line "name:password:uid:gid:..." that names the user (by name, or by id when numeric).
bool posix_entry_matches(const char* line, size_t length, const char* user, bool numeric, unsigned long id,
    unsigned long* entry_uid, unsigned long* entry_gid)
{
    const char* fields[4];
    size_t lengths[4];
    size_t field = 0;
    size_t start = 0;
    for (size_t at = 0; at <= length && field < 4; ++at) {
        if (at == length || line[at] == ':') {
            fields[field] = line + start;
            lengths[field] = at - start;
            ++field;
            start = at + 1;
        }
    }
    unsigned long uid = 0;
    unsigned long gid = 0;
    if (field < 4 || !posix_number(fields[2], lengths[2], &uid) || !posix_number(fields[3], lengths[3], &gid))
        return false;
    bool matches = numeric ? uid == id : lengths[0] == strlen(user) && memcmp(fields[0], user, lengths[0]) == 0;
    // Only the entry that names the user sets the ids: a numeric id that none names keeps its own.
    if (matches) {
        *entry_uid = uid;
        *entry_gid = gid;
    }
    return matches;
}

// The first bytes of a file of the user database into g_passwd; their count (0 when it cannot
// be read).
size_t posix_load(const char* name)
{
    int file = g_linux_syscalls.open(name, O_RDONLY | O_CLOEXEC, 0);
    if (file < 0)
        return 0;
    size_t used = 0;
    for (ssize_t got;
         used < sizeof g_passwd && (got = g_linux_syscalls.read(file, g_passwd + used, sizeof g_passwd - used)) > 0;)
        used += static_cast<size_t>(got);
    g_linux_syscalls.close(file);
    return used;
}

bool posix_find(const char* user, bool numeric, unsigned long id, unsigned long* uid, unsigned long* gid)
{
    size_t used = posix_load("/etc/passwd");
    for (size_t start = 0; start < used;) {
        const char* end = static_cast<const char*>(memchr(g_passwd + start, '\n', used - start));
        size_t length = end != nullptr ? static_cast<size_t>(end - (g_passwd + start)) : used - start;
        if (posix_entry_matches(g_passwd + start, length, user, numeric, id, uid, gid))
            return true;
        start += length + 1;
    }
    return false;
}

// The caller's user name, as /etc/passwd names its id, into name (room bytes); empty when none
// does.
void posix_caller_name(unsigned long caller, char* name, size_t room)
{
    name[0] = '\0';
    size_t used = posix_load("/etc/passwd");
    for (size_t start = 0; start < used;) {
        const char* end = static_cast<const char*>(memchr(g_passwd + start, '\n', used - start));
        size_t length = end != nullptr ? static_cast<size_t>(end - (g_passwd + start)) : used - start;
        unsigned long uid = 0;
        unsigned long gid = 0;
        const char* colon = static_cast<const char*>(memchr(g_passwd + start, ':', length));
        if (colon != nullptr && posix_entry_matches(g_passwd + start, length, "", true, caller, &uid, &gid)) {
            size_t name_length = static_cast<size_t>(colon - (g_passwd + start));
            if (name_length < room) {
                memcpy(name, g_passwd + start, name_length);
                name[name_length] = '\0';
            }
            return;
        }
        start += length + 1;
    }
}

// Whether a line "owner:first:count" of /etc/subuid or /etc/subgid gives id to the caller (its
// owner the caller's name, or its id in digits).
bool posix_grants(const char* line, size_t length, const char* name, unsigned long caller, unsigned long id)
{
    const char* fields[3];
    size_t lengths[3];
    size_t field = 0;
    size_t start = 0;
    for (size_t at = 0; at <= length && field < 3; ++at) {
        if (at == length || line[at] == ':') {
            fields[field] = line + start;
            lengths[field] = at - start;
            ++field;
            start = at + 1;
        }
    }
    unsigned long owner = 0;
    unsigned long first = 0;
    unsigned long count = 0;
    if (field < 3 || !posix_number(fields[1], lengths[1], &first) || !posix_number(fields[2], lengths[2], &count))
        return false;
    bool named = (name[0] != '\0' && lengths[0] == strlen(name) && memcmp(fields[0], name, lengths[0]) == 0)
        || (posix_number(fields[0], lengths[0], &owner) && owner == caller);
    return named && id >= first && id - first < count;
}

// Whether the file of subordinate ids gives id to the caller.
bool posix_subordinate(const char* file, const char* name, unsigned long caller, unsigned long id)
{
    size_t used = posix_load(file);
    for (size_t start = 0; start < used;) {
        const char* end = static_cast<const char*>(memchr(g_passwd + start, '\n', used - start));
        size_t length = end != nullptr ? static_cast<size_t>(end - (g_passwd + start)) : used - start;
        if (posix_grants(g_passwd + start, length, name, caller, id))
            return true;
        start += length + 1;
    }
    return false;
}

// A caller who is not root may run the program as a numeric id that /etc/subuid and /etc/subgid
// both give it (the group of the same number): the box's user namespace maps it through the
// set-user-id newuidmap and newgidmap, which check the same files.
uint16_t posix_find_subordinate(const char* user, platform::ProgramUser& found)
{
    unsigned long id = 0;
    if (!posix_number(user, strlen(user), &id))
        return platform::ACCESS_DENIED;
    char name[256];
    unsigned long caller = geteuid();
    posix_caller_name(caller, name, sizeof name);
    if (id == caller || !posix_subordinate("/etc/subuid", name, caller, id)
        || !posix_subordinate("/etc/subgid", name, caller, id) || g_linux_syscalls.access(LINUX_NEWUIDMAP, X_OK) != 0
        || g_linux_syscalls.access(LINUX_NEWGIDMAP, X_OK) != 0)
        return platform::ACCESS_DENIED;
    found = {true, static_cast<uint32_t>(id), static_cast<uint32_t>(id)};
    return 0;
}

}  // namespace

int linux_child_user_apply(const platform::ProgramUser& user)
{
    if (!user.m_switch)
        return 0;
    if (g_linux_program_calls.setgroups(0, nullptr) != 0
        || g_linux_program_calls.setgid(static_cast<gid_t>(user.m_group)) != 0
        || g_linux_program_calls.setuid(static_cast<uid_t>(user.m_id)) != 0)
        return errno;
    return 0;
}

namespace platform {

uint16_t program_user_find(const char* user, ProgramUser& found)
{
    if (user[0] == '\0') {
        found = {};
        return 0;
    }
    if (geteuid() != 0)
        return posix_find_subordinate(user, found);
    unsigned long id = 0;
    bool numeric = posix_number(user, strlen(user), &id);
    // A number too large for an id names no user, even where an entry bears it as a name.
    if (!numeric && posix_all_digits(user))
        return FILE_NOT_FOUND;
    unsigned long uid = id;
    unsigned long gid = id;
    // A numeric id needs no entry: without one, its group is the same number.
    if (!posix_find(user, numeric, id, &uid, &gid) && !numeric)
        return FILE_NOT_FOUND;
    // The superuser would hold every file of the judge's; the program never runs as it.
    if (uid == 0)
        return USER_IS_SUPERUSER;
    found = {true, static_cast<uint32_t>(uid), static_cast<uint32_t>(gid)};
    return 0;
}

}  // namespace platform
