# Owns CLIPBOARD with several targets at once, as browsers and password
# managers do (xclip offers only one).
#   python3 clipboard_owner.py TARGET=VALUE [TARGET=VALUE...]
import sys, tkinter

root = tkinter.Tk()
root.withdraw()
root.clipboard_clear()
for arg in sys.argv[1:]:
    target, _, value = arg.partition("=")
    root.clipboard_append(value, type=target)
root.update()
print("owned", flush=True)
root.mainloop()
