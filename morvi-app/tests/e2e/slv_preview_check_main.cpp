// The entry of slv_preview_check, apart from the code that sees the application's `main`
// namespace.
int slv_preview_check(int argc, char** argv);

int main(int argc, char** argv) { return slv_preview_check(argc, argv); }
