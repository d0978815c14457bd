// The baseline for peak memory: a C++ program that does nothing, built with
// the same compiler and flags as fdrecover and loading the same runtime.
int main() { return 0; }
