# Copies numbered texts one after another, each as soon as the running
# program has taken the one before (or after a short wait while it is down).
#   python3 copier.py HISTORY_DB COUNT PREFIX
import sqlite3, sys, time, tkinter

db_path, count, prefix = sys.argv[1], int(sys.argv[2]), sys.argv[3]
root = tkinter.Tk()
root.withdraw()

def taken(text):
    try:
        db = sqlite3.connect("file:%s?mode=ro" % db_path, uri=True, timeout=5)
        try:
            return db.execute("SELECT 1 FROM clips WHERE text = ?", (text,)).fetchone() is not None
        finally:
            db.close()
    except sqlite3.Error:
        return False

for i in range(count):
    text = "%s %05d" % (prefix, i)
    root.clipboard_clear()
    root.clipboard_append(text)
    root.update()
    deadline = time.monotonic() + 1.5
    while time.monotonic() < deadline and not taken(text):
        # Keep answering the program's requests for the clipboard.
        root.update()
        time.sleep(0.02)
    print("copied", i, flush=True)
print("done", flush=True)
# Stay the owner until told to go, so the last text can still be read.
root.mainloop()
