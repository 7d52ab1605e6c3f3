// The one list of what the window module's table holds (see
// intuition_module.h).  It is read several times, each time with the
// macros defined for what is being made from it: the table's members and
// the class enumeration (intuition_module.h), the module's filling of the
// table (module/intuition_module.cpp) and the program's forwarders and
// class getters (front/intuition_front.cpp).  A reader defines the macros
// it needs and gets empty ones for the others.
//
// INTUITION_MODULE_MAKER(ret, name, params, args)
//     A call that may be the first: the one that makes an object,
//     application.library's registration, textclip.library's reads.  The
//     front writes its forwarder by hand: it loads the module (and for an
//     object turns the front's class into the module's).
// INTUITION_MODULE_CALL(ret, name, params, args, valid)
//     A call on an object that exists.  The front forwards it when the
//     module is loaded and valid (an expression of the parameters) holds,
//     and otherwise answers ret() (0, null, or nothing for void).
// INTUITION_MODULE_CLASS(NAME)
//     A window class: NAME_GetClass, its index IMC_NAME in the table.
//
// No include guard: it is meant to be read more than once.

#ifndef INTUITION_MODULE_MAKER
#define INTUITION_MODULE_MAKER(ret, name, params, args)
#endif
#ifndef INTUITION_MODULE_CALL
#define INTUITION_MODULE_CALL(ret, name, params, args, valid)
#endif
#ifndef INTUITION_MODULE_CLASS
#define INTUITION_MODULE_CLASS(NAME)
#endif

INTUITION_MODULE_MAKER(struct Object *, NewObjectA,
                       (Class *cl, CONST_STRPTR classID, const TagItem *tags),
                       (cl, classID, tags))
INTUITION_MODULE_CALL(void, DisposeObject, (struct Object *obj), (obj), obj)
INTUITION_MODULE_CALL(ULONG, GetAttr, (ULONG attrID, struct Object *obj, uintptr_t *storage),
                      (attrID, obj, storage), obj && storage)
INTUITION_MODULE_CALL(ULONG, SetGadgetAttrsA,
                      (struct Object *gadget, struct Window *win, struct Requester *req,
                       const TagItem *tags),
                      (gadget, win, req, tags), gadget)
INTUITION_MODULE_CALL(ULONG, SetAttrsA, (struct Object *obj, const TagItem *tags), (obj, tags), obj)
INTUITION_MODULE_CALL(uintptr_t, IDoMethodA, (struct Object *obj, Msg msg), (obj, msg),
                      obj && msg)
INTUITION_MODULE_CALL(uintptr_t, DoGadgetMethodA,
                      (struct Object *gadget, struct Window *win, struct Requester *req, Msg msg),
                      (gadget, win, req, msg), gadget && msg)

INTUITION_MODULE_MAKER(LONG, IntuiTextLength, (const struct IntuiText *iText), (iText))
INTUITION_MODULE_MAKER(LONG, WindowSystemState, (STRPTR named, ULONG size), (named, size))
INTUITION_MODULE_MAKER(LONG, EasyRequestArgs,
                       (struct Window *window, const struct EasyStruct *easyStruct,
                        ULONG *idcmpPtr, CONST_APTR args),
                       (window, easyStruct, idcmpPtr, args))
INTUITION_MODULE_CALL(void, WindowToFront, (struct Window *win), (win), win)
INTUITION_MODULE_CALL(void, ActivateWindow, (struct Window *win), (win), win)

// application.library's registration (GApplication; finding and sending
// need no module, platform/application.cpp) and textclip.library (GTK's
// clipboards).
INTUITION_MODULE_MAKER(ULONG, RegisterApplicationA, (CONST_STRPTR name, const TagItem *tags),
                       (name, tags))
INTUITION_MODULE_CALL(void, UnregisterApplicationA, (ULONG appID, const TagItem *tags),
                      (appID, tags), appID)
INTUITION_MODULE_CALL(ULONG, GetApplicationAttrsA, (ULONG appID, const TagItem *tags),
                      (appID, tags), appID)
INTUITION_MODULE_MAKER(BOOL, ReadClipVector, (STRPTR *text, ULONG *size), (text, size))
INTUITION_MODULE_MAKER(BOOL, ReadPrimaryClipVector, (STRPTR *text, ULONG *size), (text, size))
INTUITION_MODULE_CALL(BOOL, WriteClipVector, (CONST_STRPTR text, ULONG size), (text, size), text)

// asl.library (GtkFileChooserNative) and workbench.library's opening of
// files (GIO), for a window that exists.
INTUITION_MODULE_CALL(APTR, AllocAslRequest, (ULONG type, const TagItem *tags), (type, tags),
                      true)
INTUITION_MODULE_CALL(BOOL, AslRequest, (APTR requester, const TagItem *tags),
                      (requester, tags), requester)
INTUITION_MODULE_CALL(void, FreeAslRequest, (APTR requester), (requester), requester)
INTUITION_MODULE_CALL(BOOL, OpenWorkbenchObjectA, (CONST_STRPTR name, const TagItem *tags),
                      (name, tags), name)

INTUITION_MODULE_CLASS(WINDOW)
INTUITION_MODULE_CLASS(LAYOUT)
INTUITION_MODULE_CLASS(BUTTON)
INTUITION_MODULE_CLASS(CHOOSER)
INTUITION_MODULE_CLASS(SCROLLER)
INTUITION_MODULE_CLASS(TEXTEDITOR)
INTUITION_MODULE_CLASS(LABEL)
INTUITION_MODULE_CLASS(REQUESTER)
INTUITION_MODULE_CLASS(FUELGAUGE)

#undef INTUITION_MODULE_MAKER
#undef INTUITION_MODULE_CALL
#undef INTUITION_MODULE_CLASS
