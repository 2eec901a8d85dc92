// The executable's entry calls this forwarder: a translation unit that defines the global
// `main` cannot also see the namespace `main`, whose name would clash with it.
#pragma once

int program_main(int argc, char** argv);
