# Owns CLIPBOARD with several targets at once, as browsers and password
# managers do (xclip offers only one), and says which target was asked for
# ("asked TARGET"), so a test knows when a reader has looked.
#   python3 clipboard_owner.py TARGET=VALUE [TARGET=VALUE...]
import sys, tkinter

root = tkinter.Tk()
root.withdraw()

def handler(target, value):
    def answer(offset, length):
        print("asked " + target, flush=True)
        start = int(offset)
        return value[start:start + int(length)]
    return answer

for arg in sys.argv[1:]:
    target, _, value = arg.partition("=")
    root.selection_handle(handler(target, value), selection="CLIPBOARD", type=target)
root.selection_own(selection="CLIPBOARD")
root.update()
print("owned", flush=True)
root.mainloop()
