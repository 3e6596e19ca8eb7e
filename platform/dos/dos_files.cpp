// The file services on DOS, by INT 21h; a critical error fails the call with 150 plus the
// device error number instead of asking the user.
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_calls.h"
#include "platform/files.h"
#include "platform/pc.h"

extern "C" {
// Set by the INT 24h entry: the device error number is the low byte.
extern volatile uint16_t dos_critical_error_number;
extern volatile uint8_t dos_critical_error_seen;
void dos_critical_error_entry();
}

namespace {

constexpr uint8_t NAME_LIMIT = 79;
constexpr uint8_t CRITICAL_ERROR_INTERRUPT = 0x24;

// Names are cut at the limit; DOS takes them from here.
char g_name[NAME_LIMIT + 1];
char g_second_name[NAME_LIMIT + 1];

const char* dos_cut_name(const char* name, char (&room)[NAME_LIMIT + 1])
{
    uint8_t length = 0;
    while (length < NAME_LIMIT && name[length] != '\0') {
        room[length] = name[length];
        ++length;
    }
    room[length] = '\0';
    return room;
}

// One file service call: 0, or the code of its failure.
uint16_t dos_file_call(DosCall& call)
{
    dos_critical_error_seen = 0;
    dos_call(call);
    if (!call.m_carry)
        return 0;
    if (dos_critical_error_seen != 0)
        return static_cast<uint16_t>(platform::HARDWARE_ERROR + (dos_critical_error_number & 0xFF));
    return call.m_ax;
}

uint16_t dos_open(const char* name, uint8_t mode, platform::FileHandle* handle)
{
    DosCall call;
    call.m_ax = static_cast<uint16_t>(0x3D00 | mode);
    call.m_dx = dos_offset_of(dos_cut_name(name, g_name));
    uint16_t code = dos_file_call(call);
    if (code == 0)
        *handle = call.m_ax;
    return code;
}

// Read (3Fh) or write (40h): *done is the byte count, 0 on failure.
uint16_t dos_transfer(
    uint16_t function, platform::FileHandle handle, const void* buffer, uint16_t count, uint16_t* done)
{
    DosCall call;
    call.m_ax = function;
    call.m_bx = handle;
    call.m_cx = count;
    call.m_dx = dos_offset_of(buffer);
    uint16_t code = dos_file_call(call);
    *done = code == 0 ? call.m_ax : 0;
    return code;
}

}  // namespace

void dos_files_start()
{
    platform::interrupt_vector_set(CRITICAL_ERROR_INTERRUPT,
        platform::FarAddress{
            dos_offset_of(reinterpret_cast<const void*>(&dos_critical_error_entry)), dos_own_segment()});
}

namespace platform {

uint8_t file_name_limit() { return NAME_LIMIT; }

char directory_separator() { return '\\'; }

// A lone LF is an ordinary byte in DOS text files.
bool lone_line_feed_ends_line() { return false; }

bool file_rename_replaces() { return false; }

uint16_t file_open(const char* name, Access access, FileHandle* handle)
{
    // Without links, read_only_no_link is read_only.
    return dos_open(name, access == Access::read_write ? 2 : 0, handle);
}

uint16_t file_create(const char* name, FileHandle* handle)
{
    DosCall call;
    call.m_ax = 0x3C00;
    call.m_cx = 0;  // a normal file
    call.m_dx = dos_offset_of(dos_cut_name(name, g_name));
    uint16_t code = dos_file_call(call);
    if (code == 0)
        *handle = call.m_ax;
    return code;
}

uint16_t file_read(FileHandle handle, void* buffer, uint16_t count, uint16_t* got)
{
    return dos_transfer(0x3F00, handle, buffer, count, got);
}

// DOS keeps its disk buffers to itself: every byte comes through a read.
uint16_t file_ahead(FileHandle, const char** bytes, uint16_t* count)
{
    *bytes = nullptr;
    *count = 0;
    return 0;
}

void file_pass(FileHandle, uint16_t) {}

uint16_t file_write(FileHandle handle, const void* buffer, uint16_t count, uint16_t* written)
{
    return dos_transfer(0x4000, handle, buffer, count, written);
}

uint16_t file_close(FileHandle handle)
{
    DosCall call;
    call.m_ax = 0x3E00;
    call.m_bx = handle;
    return dos_file_call(call);
}

uint16_t file_seek(FileHandle handle, int32_t offset, SeekFrom from, uint32_t* position)
{
    DosCall call;
    call.m_ax = static_cast<uint16_t>(0x4200 | static_cast<uint8_t>(from));
    call.m_bx = handle;
    call.m_cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    call.m_dx = static_cast<uint16_t>(static_cast<uint32_t>(offset) & 0xFFFF);
    uint16_t code = dos_file_call(call);
    if (code == 0)
        *position = static_cast<uint32_t>(call.m_dx) << 16 | call.m_ax;
    return code;
}

uint16_t file_truncate(FileHandle handle)
{
    // A write of zero bytes cuts the file at its position.
    uint16_t written = 0;
    return file_write(handle, g_name, 0, &written);
}

bool file_is_device(FileHandle handle)
{
    DosCall call;
    call.m_ax = 0x4400;
    call.m_bx = handle;
    if (dos_file_call(call) != 0)
        return false;
    return (call.m_dx & 0x80) != 0;
}

// Every code DOS returns is a DOS code.
const char* system_error_words() { return ""; }

uint16_t file_remove(const char* name)
{
    DosCall call;
    call.m_ax = 0x4100;
    call.m_dx = dos_offset_of(dos_cut_name(name, g_name));
    return dos_file_call(call);
}

// DOS cuts names at 79, as it always has.
bool long_file_name_refused() { return false; }

// One program runs at a time: there is nobody to share the directory with.
void directory_lock() {}

void directory_unlock() {}

// Without links, a stale file of the name is removed and the name created.
uint16_t file_create_new(const char* name, FileHandle* handle)
{
    uint16_t removed = file_remove(name);
    if (removed != 0 && removed != FILE_NOT_FOUND)
        return removed;
    return file_create(name, handle);
}

uint16_t file_sync(FileHandle handle)
{
    // Commit file (68h); a DOS before 3.3 has none (invalid function, 1) and writes through.
    DosCall call;
    call.m_ax = 0x6800;
    call.m_bx = handle;
    uint16_t code = dos_file_call(call);
    return code == 1 ? 0 : code;
}

// DOS names have one letter case: a name is looked up as DOS finds it, either way.
uint16_t file_final_name(const char* name, NameLookup, char* target, uint16_t capacity)
{
    uint16_t length = 0;
    while (name[length] != '\0')
        ++length;
    if (length + 1 > capacity)
        return PATH_NOT_FOUND;
    for (uint16_t at = 0; at <= length; ++at)
        target[at] = name[at];
    return 0;
}

// A directory's entries are written with the file's close.
void file_sync_directory_of(const char*) {}

uint16_t file_rename(const char* from, const char* to)
{
    // DOS renames only onto a free name: an existing target is removed first. A read-only
    // target refuses the removal, and the rename then fails as the first try did.
    for (int attempt = 0;; ++attempt) {
        DosCall call;
        call.m_ax = 0x5600;
        call.m_dx = dos_offset_of(dos_cut_name(from, g_name));
        call.m_di = dos_offset_of(dos_cut_name(to, g_second_name));
        uint16_t code = dos_file_call(call);
        if (code != ACCESS_DENIED || attempt > 0)
            return code;
        FileHandle probe;
        if (dos_open(to, 0, &probe) != 0)
            return code;
        file_close(probe);
        if (file_remove(to) != 0)
            return code;
    }
}

// Names on DOS are looked up by DOS itself: a final name is renamed as any other.
uint16_t file_rename_final(const char* from, const char* to) { return file_rename(from, to); }

}  // namespace platform
