# A GTK 3 application that copies and, asked to end (SIGTERM), quits as GTK
# applications do: it asks a clipboard manager to keep its copy, if there is
# one, and waits for the answer. SIGUSR1 clears its clipboard on purpose
# while it keeps running.
#   /usr/bin/python3 gtk_copy.py TEXT
#   /usr/bin/python3 gtk_copy.py --image FILE.png
import signal, sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gdk, GdkPixbuf, Gtk

clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
if sys.argv[1] == "--image":
    clipboard.set_image(GdkPixbuf.Pixbuf.new_from_file(sys.argv[2]))
else:
    clipboard.set_text(sys.argv[1], -1)

def owned():
    print("owned", flush=True)
    return False

def clear():
    clipboard.clear()
    print("cleared", flush=True)
    return True

GLib.idle_add(owned)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, clear)
Gtk.main()
print("quit", flush=True)
