# A plain X application for the scenario: one text field that takes the
# keyboard focus and mirrors what it holds into a file, so a test can read
# what a paste delivered.
#   python3 text_field.py <output-file> <window-title>
import os, sys, tkinter

out_path, title = sys.argv[1], sys.argv[2]
root = tkinter.Tk(className="tessary-field")
root.title(title)
root.geometry("480x200+200+200")
field = tkinter.Text(root)
field.pack(fill="both", expand=True)
last = None

def mirror():
    global last
    content = field.get("1.0", "end-1c")
    if content != last:
        last = content
        tmp = out_path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(content)
        os.replace(tmp, out_path)
    root.after(20, mirror)

def ready():
    root.focus_force()
    field.focus_set()
    print("ready %d" % root.winfo_id(), flush=True)

root.after(100, ready)
mirror()
root.mainloop()
