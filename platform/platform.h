// Every interface header of the platform at once, for code written before they were split.
// Include the one a file needs instead: platform/files.h, platform/pc.h, platform/program.h.
#pragma once

#include "platform/files.h"
#include "platform/pc.h"
#include "platform/program.h"
