// What the child's box holds beyond its processes.
//
// Portable code: no operating-system calls here.
#include "runner/child_box.h"

#include "common/environment.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "platform/files.h"
#include "platform/program.h"
#include "runner/child_limits.h"
#include "runner/console_texts.h"

namespace {

// Each private temporary folder, /tmp and /dev/shm, holds at most this by default.
constexpr uint32_t DEFAULT_TMP_KIB = 65536;

bool is_one(StringView name)
{
    String value = environment_value(name);
    return value.length() == 1 && value.data()[0] == '1';
}

// The whole value of a variable that may be longer than a short string holds (a list of
// folders), NUL-terminated as the environment keeps it; empty when unset.
const char* long_value(const char* name)
{
    for (uint16_t index = 0;; ++index) {
        const char* entry = platform::environment_entry(index);
        if (entry == nullptr)
            return "";
        uint16_t at = 0;
        while (name[at] != '\0' && entry[at] == name[at])
            ++at;
        if (name[at] == '\0' && entry[at] == '=')
            return entry + at + 1;
    }
}

// A group's name is one folder name of letters, digits, '-' and '_'.
bool slot_group_name_fits(const char* name)
{
    uint16_t length = 0;
    for (; name[length] != '\0'; ++length) {
        char c = name[length];
        bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!fits || length == 64)
            return false;
    }
    return length != 0;
}

}  // namespace

bool child_box_read(platform::BoxRequest& request)
{
    request = {DEFAULT_TMP_KIB, false, "", false, "", -1, ""};
    String tmp = environment_value("HOURVANE_TMP");
    if (tmp.length() != 0 && !positive_decimal(tmp.view(), request.m_tmp_kib)) {
        write_value_error("HOURVANE_TMP", tmp.view());
        return false;
    }
    request.m_network = is_one("HOURVANE_NETWORK");
    request.m_hidden = long_value("HOURVANE_HIDE");
    request.m_required = is_one("HOURVANE_REQUIRE_BOX");
    request.m_shown = long_value("HOURVANE_SHOW");
    // The slot's pieces are an optimisation: a value that names none is no error, the run makes
    // its own.
    uint32_t network = 0;
    String network_text = environment_value("HOURVANE_NETWORK_FD");
    if (network_text.length() != 0 && positive_decimal(network_text.view(), network) && network > 2 && network < 65536)
        request.m_slot_network = static_cast<int32_t>(network);
    const char* group = long_value("HOURVANE_GROUP_NAME");
    if (slot_group_name_fits(group))
        request.m_slot_group = group;
    return true;
}

void child_box_stop(const platform::ProgramEnd& end)
{
    stop_cause()
        .add("HOURVANE_REQUIRE_BOX is set and the box lacks: ")
        .add(StringView::of_terminated(end.m_box_missing));
    stop_here(platform::BOX_INCOMPLETE);
}
