// The process entry on Linux: hands the arguments over and runs the program.
#include "common/platform/linux/linux_process.h"
#include "common/platform/platform.h"

int main(int argc, char** argv)
{
    linux_set_arguments(argc, argv);
    program_entry();
}
