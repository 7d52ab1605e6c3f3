// myTranslate: the client object and its buffers.  Its requests and
// their helpers stand in files of their own: the command runner
// (runner.cpp), the translate request (translate.cpp), the language list
// (languages.cpp), the usage query (usage.cpp), the detected language
// (detectedlang.cpp), a whole document (document.cpp); where a request goes (serviceroute.cpp), how a text
// is written into its command line (encoding.cpp), what a failure tells
// the user (failures.cpp) and this copy's result files (resultfiles.cpp).
#include "mytranslate.h"

#include <cstring>

#include "../platform/dos.h"
#include "../platform/exec.h"

bool myTranslate::mConsoleErr = false;

BPTR myTranslate::ConsoleStream()
{
    return mConsoleErr ? ErrorOutput() : Output();
}

myTranslate::myTranslate()
{
    mTransBuf = static_cast<char *>(AllocVecTags(TRANS_BUFSIZE, AVT_Type, MEMF_SHARED, TAG_DONE));
    mComBuf = static_cast<char *>(AllocVecTags(COM_BUFSIZE, AVT_Type, MEMF_SHARED, TAG_DONE));
    mTransSize = mTransBuf ? TRANS_BUFSIZE : 0;
    mDetectedLang[0] = '\0';
    mDetectedCode[0] = '\0';
    mExitCode = -1;
    mConsole = false;
    mTempTold = false;
    mSourceCommand = 0;
    mSourceOutcome = RUN_DONE;
    mGlossCommand = 0;
    mGlossOutcome = RUN_DONE;
    mLangCommand = 0;
    mLangOutcome = RUN_DONE;
    mDocWhy[0] = mDocResult[0] = '\0';
    mDocId[0] = mDocKey[0] = mDocPath[0] = mDocTarget[0] = mDocTemp[0] = mDocCode[0] = '\0';
}

myTranslate::~myTranslate()
{
    DokumentAbbrechen(); // nothing of a document on its way is left
    DropCurlAhead();
    DropWarm();
    ReleaseResultFiles();
    if (mComBuf) {
        FreeVec(mComBuf);
        mComBuf = nullptr;
    }
    if (mTransBuf) {
        FreeVec(mTransBuf);
        mTransBuf = nullptr;
    }
    mTransSize = 0;
}

bool myTranslate::GrowTransBuf(ULONG need, ULONG keep)
{
    if (mTransBuf && need <= mTransSize)
        return true;
    char *bigger = static_cast<char *>(AllocVecTags(need, AVT_Type, MEMF_SHARED, TAG_DONE));
    if (!bigger)
        return false;
    if (mTransBuf && keep > 0)
        memcpy(bigger, mTransBuf, keep < mTransSize ? keep : mTransSize);
    FreeVec(mTransBuf);
    mTransBuf = bigger;
    mTransSize = need;
    return true;
}
