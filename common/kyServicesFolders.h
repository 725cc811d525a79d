#pragma once
// The data and temp folders of the main-window services as code on any
// thread reads them.
//
// Work on threads of its own (cache, state and result files written in the
// background) resolves the root of what it writes, and names files in its
// messages, while the main thread may open another project, set other
// folders, or replace or destroy the services in force. Such a thread never
// calls into the services: it reads the copy of their folders that the main
// thread published last. The thread that publishes (the main thread) asks
// the services themselves, as does every thread while nothing was
// published yet (the folders of the services in force have then never
// changed).

#include <QString>

// The folders of the services in force.
QString servicesDataPath();
QString servicesTempPath();

// Takes the folders of the services in force as the copy that other threads
// read. Called on the main thread whenever they change: registerWinMain and
// the headless services' setters do it, the main window after it sets its
// folders.
void publishServicesFolders();
