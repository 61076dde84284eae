// Linked with every object of the engine library: that it links at all is
// the check (see src/CMakeLists.txt).
int main() { return 0; }
