// layout.gadget over GtkBox (and a GtkFrame for a group with a title).
//
// Children are packed in the given orientation; a child label stands to
// the left of its gadget.  Rows with CHILD_WeightedHeight 0 keep their
// smallest height; the others share the extra height.  LAYOUT_EvenSize
// gives all children the same size along the orientation.
//
// Spacing is the desktop's (GNOME's), in pixels, whatever the attributes
// ask for below it: 12 around the window's contents (LAYOUT_SpaceOuter),
// 12 between two groups (children with a LAYOUT_Label), 6 between other
// children, between a label and its gadget and inside a group's frame; a
// scroller linked to an editor stands against it.  LAYOUT_InnerSpacing
// widens the gaps between children beyond that.  Vertical groups standing
// side by side give their fixed rows (CHILD_WeightedHeight 0) of the same
// place the same height, so that what follows starts level.
//
// For screen readers a child label labels its gadget, and a group's title
// labels (and names) the editors inside it that have no label of their
// own.
#pragma once

#include "intuition.h"

Class *LAYOUT_GetClass(void);

#define LAYOUT_Dummy (TAG_USER + 0x7000)
#define LAYOUT_Orientation (LAYOUT_Dummy + 1) // LAYOUT_ORIENT_...
#define LAYOUT_EvenSize (LAYOUT_Dummy + 3)    // BOOL
#define LAYOUT_SpaceOuter (LAYOUT_Dummy + 5)  // BOOL, spacing at the border
#define LAYOUT_InnerSpacing (LAYOUT_Dummy + 7) // pixels between children
#define LAYOUT_Label (LAYOUT_Dummy + 10)      // group title, copied
#define LAYOUT_LabelPlace (LAYOUT_Dummy + 11) // BVJ_...
#define LAYOUT_BevelStyle (LAYOUT_Dummy + 12) // BVS_...
#define LAYOUT_AddChild (LAYOUT_Dummy + 20)   // Object *: a gadget or group
#define LAYOUT_AddImage (LAYOUT_Dummy + 21)   // Object *: an image
// LALIGN_...: where a row whose children do not fill it puts them.
#define LAYOUT_HorizAlignment (LAYOUT_Dummy + 26)
#define LALIGN_LEFT 0
#define LALIGN_RIGHT 1
#define LALIGN_CENTER 2

// Attributes of the child added last.
#define CHILD_Dummy (LAYOUT_Dummy + 0x100)
#define CHILD_MinWidth (CHILD_Dummy + 1)       // pixels it is never made narrower than
#define CHILD_WeightedWidth (CHILD_Dummy + 5)  // 0..100, default 100
#define CHILD_WeightedHeight (CHILD_Dummy + 6) // 0..100, default 100
#define CHILD_Label (CHILD_Dummy + 8) // Object * of label.image, left of it

#define LAYOUT_ORIENT_HORIZ 0
#define LAYOUT_ORIENT_VERT 1

// Where a group title stands.
#define BVJ_TOP_CENTER 0
#define BVJ_TOP_LEFT 1

// Frame styles (shared with button.gadget).
#define BVS_NONE 0
#define BVS_BUTTON 1
#define BVS_GROUP 2
#define BVS_BOX 5
#define BVS_SBAR_VERT 8
