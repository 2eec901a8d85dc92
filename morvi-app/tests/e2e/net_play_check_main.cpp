// The entry of net_play_check: the application's namespace `main` and the program's `main`
// cannot meet in one file.
int net_play_check(int argc, char** argv);

int main(int argc, char** argv) { return net_play_check(argc, argv); }
