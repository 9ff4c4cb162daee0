// Linked into the test programs that draw text: Fontconfig, which Cairo's text goes through, keeps its
// caches for the life of the process. They are not leaks of ours, so the leak checker leaves them out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
