// Does for the end-to-end checks what a window manager would, through libX11 directly.
//
//   xclient intern-wm-atoms     create the window manager's atoms on the server, so that
//                               programs started afterwards announce WM_DELETE_WINDOW and the
//                               actions they allow (close, resize, ...)
//   xclient delete-window WID   send WID the WM_DELETE_WINDOW request that a close button sends
//   xclient clipboard           print the text on the clipboard (UTF-8), as a paste would get it
//   xclient clear-clipboard     leave the clipboard without an owner, so that a copy still on
//                               its way cannot be mistaken for an earlier one
//
// Built by lib/xvfb.sh when a test starts (cc xclient.c -lX11).
#include <X11/Xlib.h>

#include <X11/Xatom.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* const wmAtoms[] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING",
    "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE",
    "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE",
};

static int badWindow = 0;

static int onError (Display* display, XErrorEvent* error)
{
    (void) display;
    badWindow = error->error_code == BadWindow;
    return 0;
}

// Asks the clipboard's owner for its text and prints it; 1 if there is none within 5 s.
static int printClipboard (Display* display)
{
    const Atom clipboard = XInternAtom (display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom (display, "UTF8_STRING", False);
    const Atom target = XInternAtom (display, "XCLIENT_PASTE", False);
    const Window window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);

    XConvertSelection (display, clipboard, utf8, target, window, CurrentTime);
    XFlush (display);

    struct pollfd connection = { ConnectionNumber (display), POLLIN, 0 };
    for (int waited = 0; waited < 5000;)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type != SelectionNotify || event.xselection.requestor != window)
                continue;
            if (event.xselection.property == None)
                return 1;

            Atom type;
            int format;
            unsigned long length, remaining;
            unsigned char* data = NULL;
            XGetWindowProperty (display, window, target, 0, 0x7fffffff, True, AnyPropertyType,
                                &type, &format, &length, &remaining, &data);
            if (data != NULL)
            {
                fwrite (data, 1, length * (size_t) (format / 8), stdout);
                XFree (data);
            }
            return 0;
        }
        poll (&connection, 1, 100);
        waited += 100;
    }
    return 1;
}

int main (int argc, char** argv)
{
    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "xclient: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler (onError);

    int status = 0;
    if (argc == 2 && strcmp (argv[1], "intern-wm-atoms") == 0)
    {
        for (size_t i = 0; i < sizeof wmAtoms / sizeof wmAtoms[0]; ++i)
            XInternAtom (display, wmAtoms[i], False);
    }
    else if (argc == 3 && strcmp (argv[1], "delete-window") == 0)
    {
        XEvent event;
        memset (&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = (Window) strtoul (argv[2], NULL, 0);
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    }
    else if (argc == 2 && strcmp (argv[1], "clipboard") == 0)
    {
        status = printClipboard (display);
    }
    else if (argc == 2 && strcmp (argv[1], "clear-clipboard") == 0)
    {
        XSetSelectionOwner (display, XInternAtom (display, "CLIPBOARD", False), None, CurrentTime);
    }
    else
    {
        fprintf (stderr, "usage: xclient intern-wm-atoms | delete-window WINDOW | clipboard | clear-clipboard\n");
        status = 2;
    }

    XSync (display, False);
    if (badWindow)
    {
        fprintf (stderr, "xclient: no such window\n");
        status = 1;
    }
    XCloseDisplay (display);
    return status;
}
