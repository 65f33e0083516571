// Owner of the tests' shared precompiled header: the tests reuse the header compiled for
// this target, which needs their own compile settings (a PIE executable linking the
// application library). Never run.
int main() { return 0; }
