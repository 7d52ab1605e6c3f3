// myTranslate: the client of the translation service.
#pragma once

#include "../platform/types.h"
#include "langtable.h"

// Set by the client issue; see the sizes' comments in mytranslate.cpp.
#ifndef TRANS_BUFSIZE
#define TRANS_BUFSIZE 5500
#endif
#ifndef COM_BUFSIZE
#define COM_BUFSIZE 5700
#endif
#define DETECTEDLANG_SIZE 30
#define REPLY_SIZE 2000

class myTranslate {
public:
    myTranslate();
    ~myTranslate();

    // Requests.
    void ErmittleSprachen();   // the language list, fills the table
    void ErmittleZeichen();    // the usage query, prints the usage line
    const char *DoTranslate(const char *text, LangNum lang,
                            const char *&detected);
    void InternSetLang(const char *code);

    // The command runner.
    void RunServiceCommand(const char *resultFile);
    void ReadReply(const char *resultFile, char *buf);

    char *mTransBuf;
    char *mComBuf;
    char mDetectedLang[DETECTEDLANG_SIZE];
};

bool ParseJsonLang();
