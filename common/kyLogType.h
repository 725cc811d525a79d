#pragma once
// Kinds of the log texts that loaders send to the view widget.

#include <QMetaType>

enum kyLogType {
    kyLOG_NONE = 0,
    kyLOG_STEP = 1,      // start of a conversion step
    kyLOG_INFO = 2,      // notices and counts
    kyLOG_WARNING = 3,   // an entity that fails its checks
    kyLOG_ERROR = 128    // a read failure
};

Q_DECLARE_METATYPE(kyLogType)
