// The language list request: asks the service for its target languages
// and fills the language table from the reply (see langtable.cpp for the
// collection and json/jsonwalk.cpp for the walk).
#include <cstring>
#include <jansson.h>

#include "mytranslate.h"
#include "../app/globals.h"
#include "../json/jsonwalk.h"
#include "../platform/dos.h"
#include "../platform/utility.h"

void myTranslate::ErmittleSprachen()
{
    if (!mComBuf)
        return;
    char url[2 * SERVER_SIZE + 32];
    char base[SERVER_SIZE + 16];
    SNPrintf(base, sizeof base, "%s/v2/languages", ServiceBaseUrl());
    QuoteWord(base, url, sizeof url);
    SNPrintf(mComBuf, COM_BUFSIZE, "APPDIR:curl %s --url %s -d type=target", kCurlOptions, url);
    RunWithKey("t:languages");

    char reply[REPLY_SIZE + 1];
    ReadReply("t:languages", reply);
    if (!reply[0])
        return;
    ParseJsonLang();
}

// jansson reads the file through the platform's Read, since "t:languages"
// is a platform path.
static size_t ReadCallback(void *buffer, size_t buflen, void *data)
{
    LONG n = Read(*static_cast<BPTR *>(data), buffer, static_cast<LONG>(buflen));
    return n < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(n);
}

bool ParseJsonLang()
{
    json_error_t error;
    json_t *root = nullptr;
    BPTR f = Open("t:languages", MODE_OLDFILE);
    if (!f) {
        Printf("%s\n", "unable to open t:languages");
        return false;
    }
    root = json_load_callback(ReadCallback, &f, 0, &error);
    Close(f);
    if (!root) {
        if (error.line == -1)
            Printf("%s\n", error.text);
        else
            Printf("Fehler im JSON-Format, Line=%ld Column=%ld Error=%s\n",
                   static_cast<long>(error.line), static_cast<long>(error.column), error.text);
        return false;
    }
    // root is never released: the table's rows and mLastKey point into it.
    print_json_aux(root, 0);

    mLangLabels[mObj] = nullptr;
    mLangIntern[mObj] = nullptr;
    if (mLangDropped > 0)
        Printf("Sprachliste: %ld weitere Sprachen passen nicht mehr in die Liste (höchstens %d)\n",
               static_cast<long>(mLangDropped), LANG_MAXROWS);
    if (gb_Debug & DEBUG_LANG) {
        for (LONG i = 0; i < mObj; i++)
            Printf("Eintrag %ld = <%s> = <%s>\n", static_cast<long>(i), mLangIntern[i],
                   mLangLabels[i]);
    }
    return true;
}
