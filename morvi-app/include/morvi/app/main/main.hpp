// The program's own entry: reads the argument list and runs one job.
#pragma once

namespace main {

// Returns the exit status, or ends the process itself.
int main(int argc, char** argv);

}  // namespace main
