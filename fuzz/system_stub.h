// The fuzz build's SystemTags: starts nothing.  It "runs" a command by
// writing FuzzReply() into the command's output handle, which is what curl
// would have written into the request's result file, so that a request
// reads the fuzz input through its own reading code.  Its exit code is
// curl's for the last "curl: (N)" line of the reply, else 0.  The client targets
// link it in place of platform/dos_system.cpp.
#pragma once

#include <string>

std::string &FuzzReply();       // what the next command writes
std::string &FuzzLastCommand(); // the command line it was given
std::string &FuzzLastInput();   // the text it was given on its standard input (SYS_InputText)
