#pragma once

namespace platform {

// A step run when endProgram() ends the process (never when tests record the end instead), in
// the reverse order of registering: what must reach the disk before the process goes, such as
// the database's record of how the program left it.
void atProgramEnd(void (*step)());

} // namespace platform
