# Copies numbered texts one after another, each as soon as the running
# program has taken the one before (or after a short wait while it is down).
# Every copy is a new xclip process, a new owner of the clipboard, as a
# copy in another application is.
#   python3 copier.py HISTORY_DB COUNT PREFIX
import sqlite3, subprocess, sys, time

db_path, count, prefix = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def taken(text):
    try:
        db = sqlite3.connect("file:%s?mode=ro" % db_path, uri=True, timeout=5)
        try:
            return db.execute("SELECT 1 FROM clips WHERE text = ?", (text,)).fetchone() is not None
        finally:
            db.close()
    except sqlite3.Error:
        return False

owners = []
for i in range(count):
    text = "%s %05d" % (prefix, i)
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    owner.stdin.write(text.encode())
    owner.stdin.close()
    owners.append(owner)
    deadline = time.monotonic() + 1.5
    while time.monotonic() < deadline and not taken(text):
        time.sleep(0.02)
    # Owners that lost the clipboard have ended.
    owners = [o for o in owners if o.poll() is None]
    print("copied", i, flush=True)
print("done", flush=True)
# The last owner stays until the test ends this process.
for o in owners:
    o.wait()
