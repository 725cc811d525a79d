#pragma once
// The program's icons by number: one constant table of compiled-in image
// paths shared by the toolbars, the workspace panel, the dialogs and the main
// window, and the two functions that turn a number into a pixmap.

#include <QPixmap>

class QString;

// Number of entries of the icon table (0 .. 102).
constexpr int kyIconCount = 103;

// The resource path of entry index (":tb_open.png" for 23); empty outside the
// table.
QString iconPath(int index);

// A 32 x 32 (iconPixmap32) or 16 x 16 (iconPixmap16) pixmap into which the
// image of the entry is loaded: a successful load gives the image at its own
// size, so both return the same image; the made size stays only when the
// image cannot be loaded.
QPixmap iconPixmap32(int index);
QPixmap iconPixmap16(int index);
