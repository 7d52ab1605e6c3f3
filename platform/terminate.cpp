// What ends the process when a C++ exception is thrown and not caught.
//
// The C++ runtime is linked into the program and into the window module
// (each its own copy).  Its default handler names the exception's type and
// for that links GCC's symbol demangler, about 40 KiB of code in each of
// the two, and nearly every page of their code is read in at a start.
// Defining the runtime's handler variable here keeps its own definition,
// and with it the demangler, out of both links.  The handler still says
// what was thrown, in the runtime's words, then aborts as the default one
// does.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace {

[[noreturn]] void TerminateWithoutDemangling()
{
    // The type's name as the compiler wrote it (mangled), and what() for
    // the exceptions of the standard library.
    if (std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception &e) {
            fprintf(stderr, "terminate called after throwing an instance of '%s'\n  what():  %s\n",
                    typeid(e).name(), e.what());
        } catch (...) {
            fputs("terminate called after throwing an exception\n", stderr);
        }
    } else {
        fputs("terminate called without an active exception\n", stderr);
    }
    abort();
}

} // namespace

// The variable std::terminate() reads (libsupc++'s eh_term_handler.cc
// defines it, set to the demangling handler).
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = TerminateWithoutDemangling;
}
