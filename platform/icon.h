// icon.library: the tooltypes of a program's icon.
//
// On Linux an icon is a plain text file "NAME.info" with one tooltype per
// line, KEY=value (a line without '=' is a tooltype without value; blank
// lines and lines starting with '#' are comments).  As on the platform, a
// tooltype written in parentheses, "(KEY=value)", is switched off and
// never found.
//
// Where the file is looked for: a name without a folder part is first
// looked up in the user's settings folder (ENVARC:NAME.info, see dos.h),
// since the program's own folder is usually not the user's to write, then
// in the current folder; a name with a folder part only where it says.
#pragma once

#include "types.h"

struct DiskObject {
    STRPTR *do_ToolTypes; // null-ended array of the tooltype lines
};

// Reads the icon of "name" (without ".info"); null when there is none or it
// cannot be read.  Only a regular file is an icon: a FIFO, a device, a
// folder or a socket is passed over without blocking, and when no icon is
// found after one, IoErr() names it as GetVar does (ERROR_OBJECT_WRONG_TYPE
// for a FIFO or a device, ERROR_OBJECT_IS_FOLDER, ERROR_OBJECT_IS_SOCKET).
struct DiskObject *GetDiskObject(CONST_STRPTR name);
void FreeDiskObject(struct DiskObject *dobj); // null is ignored

// The value of the tooltype "name" (case does not matter) in a null-ended
// tooltype array: the text after '=', the empty text for a tooltype without
// '=', or null when the array does not hold it (switched-off ones are not
// held).  The result points into the array.
STRPTR FindToolType(STRPTR *toolTypeArray, CONST_STRPTR name);
