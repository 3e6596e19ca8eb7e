// The pieces of the child's box on Linux beyond its PID namespace: network, IPC and mount
// namespaces, and the view of the file system inside (the system's folders read-only, the
// working folder, private /tmp and /dev/shm, the box's own /dev and /proc, hidden folders).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/program.h"

/// The pieces a box can lack, one bit each.
enum LinuxBoxPiece : uint32_t {
    LINUX_BOX_PROCESSES = 1u << 0,  ///< the PID namespace
    LINUX_BOX_NETWORK = 1u << 1,
    LINUX_BOX_IPC = 1u << 2,
    LINUX_BOX_MOUNTS = 1u << 3,     ///< the mount namespace: none of the view's pieces below
    LINUX_BOX_VIEW_ROOT = 1u << 4,  ///< a root folder of the view's own: nothing else of the machine
    LINUX_BOX_DEVICES = 1u << 5,
    LINUX_BOX_TMP = 1u << 6,
    LINUX_BOX_PROC = 1u << 7,
    LINUX_BOX_HIDDEN = 1u << 8,
    LINUX_BOX_WORK = 1u << 9,        ///< the working folder, writable inside a read-only view
    LINUX_BOX_SHOWN = 1u << 10,      ///< the folders the request shows beside the system's
    LINUX_BOX_ROOT_ONLY = 1u << 11,  ///< for a program of uid 0: what only root may read of /etc, covered
};

/// Every piece of the view of the file system.
inline constexpr uint32_t LINUX_BOX_VIEW
    = LINUX_BOX_VIEW_ROOT | LINUX_BOX_DEVICES | LINUX_BOX_TMP | LINUX_BOX_PROC | LINUX_BOX_HIDDEN | LINUX_BOX_WORK;

/// The namespaces made together with the PID one (clone flags): network (unless the machine's
/// is to stay in reach), IPC and mount.
unsigned long linux_box_namespace_flags(const platform::BoxRequest& box);

/// In the keeper, which was made with the namespaces of made (clone flags): makes those of
/// linux_box_namespace_flags(box) & which that are not among them, one by one (the network
/// namespace is joined where the runner had one made for it), brings the loopback interface of
/// a new network namespace up, and returns the pieces it could not make.
uint32_t linux_box_enter_namespaces(const platform::BoxRequest& box, unsigned long made, unsigned long which);

/// Brings the loopback interface of the caller's network namespace up: a new one holds only
/// that interface, and that one down, and a program that talks to itself over 127.0.0.1 needs it.
bool linux_box_loopback_up();

/// In the runner, before it makes a keeper that may join a namespace of the machine's user
/// namespace (a root runner's), for a box that is to have a network namespace: starts the
/// process that makes it. Nothing is started where the system refuses; the keeper then makes
/// its own.
void linux_box_network_prepare();

/// In the runner, before it makes a keeper: whether the box is to join the network namespace of
/// the caller's slot (box.m_slot_network, a descriptor of one, which is then closed at every
/// exec) in place of making one. Then no maker is needed.
bool linux_box_network_slot_take(const platform::BoxRequest& box);

/// In the keeper, with the box's own view and /proc: joins the slot's namespace and looks in it
/// for a socket of an earlier run. True when it joined one that holds none; false where there
/// is none to join or it could not be joined (the keeper is then where it was) or it was not
/// clean (the keeper is in it, and makes its own).
bool linux_box_network_slot_join();

/// In the runner, once the keeper is made (or could not be): lets go of its ends of the maker,
/// which stays until the keeper has joined its namespace or ended.
void linux_box_network_handed_over();

/// In the keeper: joins the namespace the maker made. False where there is none to join.
bool linux_box_network_join();

/// In the runner, once the keeper has ended: ends and reaps the maker.
void linux_box_network_end();

/// From a signal handler: kills the maker, if there is one.
void linux_box_network_kill();

/// In the keeper, inside its own mount namespace, before the program starts: the view of the
/// file system, a root of its own that holds the system's folders (/usr, /bin, /sbin, /lib*,
/// /etc) and those of the box's shown list read-only and without devices, the working
/// folder writable, /tmp and /dev/shm private and empty, a /dev of /dev/null and its kind, /proc
/// the box's own, and each folder of the box's hidden list that it shows empty and
/// read-only; the machine's /run only where the box keeps the machine's network; program, the
/// path the program is started by, stays reachable. Returns the pieces it could not make.
/// Leaves the keeper in the working folder as the program sees it.
uint32_t linux_box_make_view(const char* program, const platform::BoxRequest& box);

/// The words of the pieces, separated by ", ", into line (room bytes with the NUL).
void linux_box_piece_words(uint32_t pieces, char* line, size_t room);
