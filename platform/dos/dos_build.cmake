# The DOS build: build/dos/SCORER.EXE and build/dos/HOURVANE.EXE from the same sources, with
# the host's g++ generating real-mode code, GNU as and GNU ld with the project's linker script.
#
# -m16 is the 32-bit ABI in 16-bit code, so the compiler knows nothing of the 64 KiB segment:
# the link checks that the image fits and carries no constructors, and check_dos_stack.py that
# every frame and the deepest known call chain fit the stack.

set(DOS_OUTPUT_DIR ${PROJECT_BINARY_DIR}/dos)
set(DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/platform/dos/dos_image.ld)
set(DOS_STACK_CHECK ${PROJECT_SOURCE_DIR}/platform/dos/check_dos_stack.py)
set(DOS_STACK_SIZE 16384)
# The scorer starts nothing and its deepest call chain needs a few KiB: half the stack leaves
# its data room in the segment.
set(DOS_SCORER_STACK_SIZE 8192)
set(DOS_INTERRUPT_STACK_SIZE 4096)

set(DOS_COMPILE_FLAGS -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-stack-protector
  -fno-pic -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics -fno-math-errno -fno-sanitize=all
  -Os -g0 -ffunction-sections -fdata-sections -fstack-usage -fcallgraph-info=su)

find_program(DOS_LINKER NAMES ld REQUIRED)
# How every image is linked (and the build checks' own tests link theirs).
set(DOS_LINK_FLAGS -m elf_i386 -T ${DOS_LINKER_SCRIPT} --gc-sections --orphan-handling=error --no-warn-rwx-segments)
find_program(DOS_OBJCOPY NAMES objcopy REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The assembly files, assembled by the compiler driver for the same 16-bit target.
set(DOS_ASSEMBLY_OBJECTS "")
foreach(source ${TOOLKIT_DOS_ASSEMBLY_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  set(object ${PROJECT_BINARY_DIR}/dos_objects/${name}.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/dos_objects
    COMMAND ${CMAKE_CXX_COMPILER} -m16 -DDOS_INTERRUPT_STACK_SIZE=${DOS_INTERRUPT_STACK_SIZE}
            -c ${PROJECT_SOURCE_DIR}/${source} -o ${object}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    COMMENT "Assembling ${source} for DOS")
  list(APPEND DOS_ASSEMBLY_OBJECTS ${object})
endforeach()
add_custom_target(dos_assembly DEPENDS ${DOS_ASSEMBLY_OBJECTS})

function(dos_objects target)
  add_library(${target} OBJECT ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${DOS_COMPILE_FLAGS})
endfunction()

dos_objects(dos_common ${TOOLKIT_COMMON_SOURCES} ${TOOLKIT_COMMON_NO_REPORT_SOURCES} ${TOOLKIT_DOS_SOURCES})
dos_objects(dos_scorer ${TOOLKIT_SCORER_SOURCES} ${TOOLKIT_SCORER_NO_REPORT_SOURCES} scorer/main.cpp)
# The images leave the report files out; they are compiled as for DOS all the same, so they
# keep to the portable code's rules.
dos_objects(dos_report_check ${TOOLKIT_COMMON_REPORT_SOURCES} ${TOOLKIT_SCORER_REPORT_SOURCES})
dos_objects(dos_runner ${TOOLKIT_RUNNER_SOURCES} runner/main.cpp)

# dos_executable(NAME [STACK_SIZE BYTES] OBJECT_LIBRARIES...): links one image and checks its stack.
function(dos_executable name)
  cmake_parse_arguments(ARG "" "STACK_SIZE" "OBJECT_LIBRARIES" ${ARGN})
  set(stack_size ${DOS_STACK_SIZE})
  if(ARG_STACK_SIZE)
    set(stack_size ${ARG_STACK_SIZE})
  endif()
  set(image ${DOS_OUTPUT_DIR}/${name}.EXE)
  set(objects ${DOS_ASSEMBLY_OBJECTS})
  foreach(library ${ARG_OBJECT_LIBRARIES})
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
  endforeach()
  add_custom_command(OUTPUT ${image}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_OUTPUT_DIR}
    COMMAND Python3::Interpreter ${DOS_STACK_CHECK} --stack ${stack_size}
            --interrupt-stack ${DOS_INTERRUPT_STACK_SIZE} ${objects}
    COMMAND ${DOS_LINKER} ${DOS_LINK_FLAGS} --defsym=STACK_SIZE=${stack_size} -Map ${DOS_OUTPUT_DIR}/${name}.MAP
            -o ${DOS_OUTPUT_DIR}/${name}.elf ${objects}
    COMMAND ${DOS_OBJCOPY} -O binary ${DOS_OUTPUT_DIR}/${name}.elf ${image}
    DEPENDS ${objects} ${DOS_LINKER_SCRIPT} ${DOS_STACK_CHECK}
    COMMAND_EXPAND_LISTS
    COMMENT "Linking the DOS image ${name}.EXE")
  add_custom_target(dos_${name} ALL DEPENDS ${image})
  add_dependencies(dos_${name} dos_assembly ${ARG_OBJECT_LIBRARIES})
endfunction()

dos_executable(SCORER STACK_SIZE ${DOS_SCORER_STACK_SIZE} OBJECT_LIBRARIES dos_common dos_scorer)
dos_executable(HOURVANE OBJECT_LIBRARIES dos_common dos_runner)

# dos_program(NAME SOURCES...): a further DOS program (the tests' own) on the DOS platform layer.
function(dos_program name)
  dos_objects(dos_${name}_objects ${ARGN})
  dos_executable(${name} OBJECT_LIBRARIES dos_common dos_${name}_objects)
endfunction()
