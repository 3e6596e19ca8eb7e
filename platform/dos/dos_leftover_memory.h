// The memory a child leaves allocated: blocks of a program that stayed resident, of the
// programs it started, or that it never freed.
#pragma once

/// Notes the owners of every memory block, just before the child starts.
void dos_memory_owners_note();

/// Frees every block whose owner was not among those noted (the child's and those of the
/// programs it started), once the vectors that could lead into them are back. Nothing happens
/// when no note was taken, or when the note could not hold every owner.
void dos_memory_leftovers_free();
