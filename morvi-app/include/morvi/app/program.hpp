// The executable's entry calls this forwarder: a translation unit that defines the global
// `main` cannot also see the namespace `main`, whose name would clash with it.
#pragma once

int program_main(int argc, char** argv);

// The entry of morvi_owner_digests, which tools/data/owner-digests.sh runs:
//   morvi_owner_digests FOLDER DISK_IMAGE [PREVIEW_DISK_IMAGE]
int owner_digests_main(int argc, char** argv);
