// The one source of the targets that precompile headers for the others.
int main() { return 0; }
