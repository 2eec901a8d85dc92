// The morvi_owner_digests executable: writes the digests files of an owner's own disks.
#include "morvi/app/program.hpp"

int main(int argc, char** argv) { return owner_digests_main(argc, argv); }
