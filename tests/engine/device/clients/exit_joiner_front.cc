// A client library that only passes its drawing thread on to the joiner library it is linked to: the joiner is
// then a library's dependency, whose finaliser runs after those of the driver's libraries.
#include <atomic>

extern "C" void startTheLibrarysDrawer(void (*draw)(std::atomic<bool>*), const char* joinedFile, const char* way,
                                       bool waitInAFunction);

extern "C" __attribute__((visibility("default"))) void startTheFrontsDrawer(void (*draw)(std::atomic<bool>*),
                                                                           const char* joinedFile, const char* way,
                                                                           bool waitInAFunction)
{
    startTheLibrarysDrawer(draw, joinedFile, way, waitInAFunction);
}
