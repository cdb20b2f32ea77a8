// The address sanitizer's leak check at exit: what GLib and the sound server's client library keep
// for the life of the process (their main loops, type tables and thread pools) is theirs, not a leak
// of ours.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n"
           "leak:libpulse.so\n"
           "leak:libpulsecommon\n";
}
