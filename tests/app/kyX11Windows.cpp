/*
 * Walks the X window tree from the default root to find a process's viewable window by pid and
 * title, and asks a window to close by sending it a client message. Each entry point opens its own
 * display connection and closes it before returning, so callers hold only a plain window id.
 * Without KYLN_HAVE_X11 nothing here is compiled.
 */
#ifdef KYLN_HAVE_X11

#include "kyX11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

namespace {

bool titleIs(Display* display, Window w, const char* title)
{
    char* name = nullptr;
    if (!XFetchName(display, w, &name) || !name)
        return false;
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

bool belongsTo(Display* display, Window w, unsigned long pid)
{
    // True looks the atom up without creating it, so None means no window on this server can carry
    // the property.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool same = false;
    // Xlib returns format 32 items as longs, 8 bytes each on 64-bit Linux, hence the unsigned long
    // read below.
    if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
            == Success
        && data && items == 1)
        same = *reinterpret_cast<unsigned long*>(data) == pid;
    if (data)
        XFree(data);
    return same;
}

Window find(Display* display, Window parent, unsigned long pid, const char* title)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    // Depth first: a child that fails a test is still searched below, since window managers may
    // reparent a program's window into a frame.
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (belongsTo(display, children[i], pid) && XGetWindowAttributes(display, children[i], &attributes)
            && attributes.map_state == IsViewable && titleIs(display, children[i], title))
            found = children[i];
        else
            found = find(display, children[i], pid, title);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

namespace kyx11 {

unsigned long shownWindowOfProcess(long long pid, const char* title)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const Window w = find(display, DefaultRootWindow(display), static_cast<unsigned long>(pid), title);
    XCloseDisplay(display);
    return w;
}

bool requestClose(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // NoEventMask delivers to the client that created the window; nonzero means the event was
    // encoded, not that the window closed.
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    XCloseDisplay(display);
    return sent;
}

} // namespace kyx11

#endif
