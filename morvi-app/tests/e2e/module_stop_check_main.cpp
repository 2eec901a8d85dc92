// The entry of module_stop_check: the application's namespace `main` and the program's `main`
// cannot meet in one file.
int module_stop_check(int argc, char** argv);

int main(int argc, char** argv) { return module_stop_check(argc, argv); }
