#!/usr/bin/env python3
"""Does for the end-to-end checks what a window manager would, through libX11 directly.

  xclient.py intern-wm-atoms     create the window manager's atoms on the server, so that
                                 programs started afterwards announce WM_DELETE_WINDOW and
                                 their allowed actions
  xclient.py delete-window WID   send WID the WM_DELETE_WINDOW request a close button sends
"""
import ctypes
import ctypes.util
import sys

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

CLIENT_MESSAGE = 33
# The atoms a window manager creates, through which a program announces its window's
# protocols and what the user may do with the window (close, resize, ...).
WM_ATOMS = [b"WM_PROTOCOLS", b"WM_DELETE_WINDOW", b"WM_TAKE_FOCUS", b"_NET_WM_PING",
            b"_MOTIF_WM_HINTS", b"_NET_WM_ALLOWED_ACTIONS", b"_NET_WM_ACTION_RESIZE",
            b"_NET_WM_ACTION_FULLSCREEN", b"_NET_WM_ACTION_MINIMIZE", b"_NET_WM_ACTION_CLOSE"]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int),
                ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5),
                ("pad", ctypes.c_long * 24)]  # XEvent is larger than this member of it


def main(argv):
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("xclient: cannot open the display")
    try:
        if argv[:1] == ["intern-wm-atoms"]:
            for name in WM_ATOMS:
                x11.XInternAtom(display, name, 0)
        elif argv[:1] == ["delete-window"] and len(argv) == 2:
            window = int(argv[1], 0)
            event = ClientMessage()
            event.type = CLIENT_MESSAGE
            event.window = window
            event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.format = 32
            event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.data[1] = 0  # CurrentTime
            if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
                sys.exit("xclient: XSendEvent failed")
        else:
            sys.exit(__doc__)
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)


if __name__ == "__main__":
    main(sys.argv[1:])
