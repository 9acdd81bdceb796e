# A GTK 3 application that copies and, asked to end (SIGTERM), quits as GTK
# applications do: it asks a clipboard manager to keep its copy, if there is
# one, and waits for the answer. SIGUSR1 clears its clipboard on purpose
# while it keeps running. With --clear-on-quit it quits as GIMP does: it
# hands its clipboard over, then clears it, then exits (--linger MS later,
# as a program still saving its files would).
#   /usr/bin/python3 gtk_copy.py [--clear-on-quit [--linger MS]] TEXT
#   /usr/bin/python3 gtk_copy.py [--clear-on-quit [--linger MS]] --image FILE.png
import signal, sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gdk, GdkPixbuf, Gtk

args = sys.argv[1:]
clear_on_quit = args[0] == "--clear-on-quit"
linger_ms = 0
if clear_on_quit:
    args = args[1:]
    if args[0] == "--linger":
        linger_ms = int(args[1])
        args = args[2:]
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
if args[0] == "--image":
    clipboard.set_image(GdkPixbuf.Pixbuf.new_from_file(args[1]))
else:
    clipboard.set_text(args[0], -1)

def owned():
    print("owned", flush=True)
    return False

def clear():
    clipboard.clear()
    print("cleared", flush=True)
    return True

def quit():
    if clear_on_quit:
        clipboard.store()
        clipboard.clear()
        print("cleared", flush=True)
    GLib.timeout_add(linger_ms, Gtk.main_quit)
    return False

GLib.idle_add(owned)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, quit)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, clear)
Gtk.main()
print("quit", flush=True)
