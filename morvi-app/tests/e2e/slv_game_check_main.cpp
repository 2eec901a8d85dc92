// The entry of slv_game_check, apart from the code that sees the application's `main`
// namespace.
int slv_game_check(int argc, char** argv);

int main(int argc, char** argv) { return slv_game_check(argc, argv); }
