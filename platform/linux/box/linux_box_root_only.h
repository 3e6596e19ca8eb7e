// The box of a program that runs as uid 0: what only root may read of /etc, covered.
#pragma once

/// In the keeper, in its view (after its root was made the box's), for a program that runs as
/// uid 0: mounts over every file of /etc that others may not read an empty file that nobody may
/// open, and over every such folder an empty read-only one (nothing below it is looked at). True
/// when every one was covered.
bool linux_box_cover_root_only();
