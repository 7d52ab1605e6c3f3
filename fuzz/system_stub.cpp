#include "system_stub.h"

#include <cstdlib>

#include "platform/dos.h"
#include "platform/utility.h"

std::string &FuzzReply()
{
    static std::string reply;
    return reply;
}

std::string &FuzzLastCommand()
{
    static std::string line;
    return line;
}

std::string &FuzzLastInput()
{
    static std::string input;
    return input;
}

static LONG gAsynchExit = 0;

LONG SystemTagList(CONST_STRPTR command, const TagItem *tags)
{
    FuzzLastCommand() = command ? command : "";
    const char *input = reinterpret_cast<const char *>(GetTagData(SYS_InputText, 0, tags));
    FuzzLastInput() = input ? input : "";
    BPTR out = static_cast<BPTR>(GetTagData(SYS_Output, 0, tags));
    const std::string &reply = FuzzReply();
    size_t done = 0;
    while (out > 0 && done < reply.size()) {
        LONG n = Write(out, reply.data() + done, static_cast<LONG>(reply.size() - done));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // curl's exit code is the N of its own last line "curl: (N) ...", as
    // the real curl would have ended; 0 without one.
    size_t at = reply.rfind("curl: (");
    LONG rc = at == std::string::npos ? 0 : static_cast<LONG>(atol(reply.c_str() + at + 7));
    if (!GetTagData(SYS_Asynch, FALSE, tags))
        return rc;
    // An asynchronous start "ends" at once; its number (1) only has to be
    // one that WaitCommand accepts, which then gives the exit code.
    gAsynchExit = rc;
    return 1;
}

LONG WaitCommand(LONG number)
{
    return number == 1 ? gAsynchExit : -1;
}

// An asynchronous start has already "ended": there is nothing to end,
// and the end is reported as a break, as the real call reports it.
LONG BreakCommand(LONG)
{
    return -1;
}
