// The entry of authentic_x11_check, apart from the code that sees the application's `main`
// namespace.
int authentic_x11_check(int argc, char** argv);

int main(int argc, char** argv) { return authentic_x11_check(argc, argv); }
