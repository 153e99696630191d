// Takes effect only in a build under AddressSanitizer. Every ordinary end of the program is
// _exit, which runs no leak check; the check runs only where run() returns early (a second copy
// that handed over, a failed start), after GTK has been initialised. By then the toolkit and the
// libraries under it hold memory they keep for the life of the process and never free by design
// (type registrations, the display connection, font and theme caches, D-Bus connections), and
// each such block would be reported. Our own code's leaks are checked by the unit tests, which
// run under the same sanitizer with no suppressions at all.
#if defined(__SANITIZE_ADDRESS__)
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer runtime looks for this name.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libfontconfig.so\n"
           "leak:libwebkit2gtk-4.1.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n"
           "leak:libatk-bridge-2.0.so\n"
           "leak:libdbus-1.so\n"
           "leak:libsecret-1.so\n"
           "leak:libcurl.so\n"
           "leak:libcrypto.so\n";
}
#endif
