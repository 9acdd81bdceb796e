# A GTK 3 program that reads PRIMARY every time it changes hands, as
# selection sync tools, VM and remote-desktop agents and other clipboard
# tools do. Reads it once at the start too. Prints "watching" once it
# listens, then "read:TEXT|" for each read (the first 60 characters;
# "<nothing>" when there was no text).
#   /usr/bin/python3 eager_reader.py
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gdk, Gtk

primary = Gtk.Clipboard.get(Gdk.SELECTION_PRIMARY)
# GTK's requests go one after another; a change during a read is read after it.
reading = False
again = False

def got(clipboard, text):
    global reading, again
    print("read:" + ("<nothing>" if text is None else text[:60]) + "|", flush=True)
    reading = False
    if again:
        again = False
        read()

def read():
    global reading, again
    if reading:
        again = True
        return
    reading = True
    primary.request_text(got)

primary.connect("owner-change", lambda clipboard, event: read())

def watching():
    print("watching", flush=True)
    read()
    return False

GLib.idle_add(watching)
Gtk.main()
