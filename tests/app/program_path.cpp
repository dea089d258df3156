/*
 * Returns the PELLIX_PROGRAM string fixed at build time as the program's path.
 */
#include "program_path.h"

const char* program_run::ProgramPath() { return PELLIX_PROGRAM; }
