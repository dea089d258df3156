// Where the built program lies. Only its own unit is compiled with the path, so that a
// compiler cache serves every other test file to a build in another checkout.
#pragma once

namespace program_run {

const char* ProgramPath();

}  // namespace program_run
