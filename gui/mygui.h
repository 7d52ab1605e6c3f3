// myGui: the main window.
#pragma once

#include "../platform/intuition.h"

class myGui {
public:
    myGui() {}

    int run(unsigned long orientation);
    bool CreateAllObjects();
    void DestroyAllObjects();
    bool OpenWin();
    void CloseWin();
    bool HandleMsg(bool running);
    void SourceChanged();
    void DoTranslate();

    struct Hook mHook;
    ULONG mOrientation;
    struct Object *mModelObj;
    struct Object *mWinObj;
    struct Window *mWindow;
    ULONG mSigMask;
    struct Object *mLayoutObj;
    struct Object *mDetectedLangGad;
    struct Object *mSourceScrollGad;
    struct Object *mSourceEditGad;
    struct Object *mTargetScrollGad;
    struct Object *mTargetEditGad;
    struct Object *mTargetLangGad;
    struct Object *mTranslateGad;
};

// The window's IDCMP hook: the hook's h_Data is the myGui it belongs to.
void IDCMPHookFunc(struct Hook *hook, unsigned long *object,
                   struct IntuiMessage *msg);

// The program's window object, defined where the program is linked
// (app/objects.cpp).
extern myGui mGui;
