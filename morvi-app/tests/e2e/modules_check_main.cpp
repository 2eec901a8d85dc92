// The entry of modules_check, apart from the code that sees the application's `main` namespace.
int modules_check(int argc, char** argv);

int main(int argc, char** argv) { return modules_check(argc, argv); }
