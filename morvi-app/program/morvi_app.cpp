// The morvi-app executable: everything lives in the application library.
#include "morvi/app/program.hpp"

int main(int argc, char** argv) { return program_main(argc, argv); }
