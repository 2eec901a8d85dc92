// The entry of play_check: the application's namespace `main` and the program's `main` cannot
// meet in one file.
int play_check(int argc, char** argv);

int main(int argc, char** argv) { return play_check(argc, argv); }
