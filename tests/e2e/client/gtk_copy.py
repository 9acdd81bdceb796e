# A GTK 3 application that copies a text and, asked to end (SIGTERM), quits
# as GTK applications do, its copy going with it.
#   /usr/bin/python3 gtk_copy.py TEXT
import signal, sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gdk, Gtk

Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(sys.argv[1], -1)

def owned():
    print("owned", flush=True)
    return False

GLib.idle_add(owned)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
Gtk.main()
