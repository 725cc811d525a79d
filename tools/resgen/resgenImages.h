#pragma once
// Images of the resource bundle: icons, cursors, letters, colour-scale
// textures, the font texture, logo, window icon and splash image.

#include <QImage>
#include <QList>
#include <QString>

namespace resgen {

struct ImageFile {
    QString name;    // resource name, e.g. "tb_open.png"
    QString folder;  // sub-folder of resources/ that holds it
    QImage image;
};

// Toolbar, tree, button icons and cursors (resgenIcons.cpp).
QList<ImageFile> makeIcons();

// Letters, colour ramps, legend bar, font texture, logo, window icon, splash.
QList<ImageFile> makePictures();

} // namespace resgen
