// The entry of preview_check, apart from the code that sees the application's `main` namespace.
int preview_check(int argc, char** argv);

int main(int argc, char** argv) { return preview_check(argc, argv); }
