// Linked into every test program. Fontconfig, loaded when a window shows
// text, keeps a cache it never frees; that is not ours to find under the
// leak checker.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
