#!/usr/bin/env python3
"""Peak memory of the real program while large images come in: a 16384 x
16384 PNG (1 GiB decoded, under 1 MB as a file) copied with xclip, alone and
then put back on the clipboard once xclip is gone; a link
whose page names that PNG as its image; six such links copied within 3 s.
Each case runs in a fresh program and prints how far its peak resident
memory (VmHWM) rose above the idle program's. Last, four programs read a
put-back 8192 x 8192 image as a bitmap at once: how far the peak rises while
they read (from a peak reset once the image is served), and how long a
TARGETS request waits meanwhile. The "memory after" cases copy an 8K
screenshot full of text (drawn by ImageMagick) and the 16384 x 16384 PNG,
wait until the program has stored, shrunk and read the image, and print how
far its resident memory stands above the start then and 20 s later, and how
far its peak rose.

  decode_memory.py <program> [case...]   (on an X display with a window manager;
                                          the cases whose names contain a word given)
"""

import http.server
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SIDE = 16384
# The readers' case: a bitmap of 256 MiB, made from the PNG when asked for.
READ_SIDE = 8192
READERS = 4


def write_blank_png(path, side):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    row = b"\0" + b"\xff" * (side * 4)
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", data))
        out.write(chunk(b"IEND", b""))


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def reset_peak(pid):
    with open(f"/proc/{pid}/clear_refs", "w") as refs:
        refs.write("5")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def eventually(check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.2)
    return False


def settled(pid, seconds=300):
    """Waits until the process has used no CPU for two seconds."""
    last = cpu_ticks(pid)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(2)
        now = cpu_ticks(pid)
        if now == last:
            return True
        last = now
    return False


class Program:
    def __init__(self, binary, work, name):
        self.home = os.path.join(work, name)
        env = dict(os.environ)
        for var, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state"),
                         ("XDG_RUNTIME_DIR", "runtime")):
            env[var] = os.path.join(self.home, sub)
            os.makedirs(env[var], mode=0o700, exist_ok=True)
        env["HOME"] = self.home
        self.data = os.path.join(env["XDG_DATA_HOME"], "com.morwick.tessary")
        os.makedirs(self.data, mode=0o700, exist_ok=True)
        with open(os.path.join(self.data, "settings.json"), "w") as settings:
            settings.write('{"linkPreviews": true}')
        self.log = open(os.path.join(self.home, "stderr.log"), "w")
        self.process = subprocess.Popen([binary], env=env, stdout=self.log, stderr=self.log)
        # The first copies may come before the watcher runs.
        if not eventually(lambda: self.copy("warm-up") or self.rows("kind = 'text'") > 0, 30):
            self.log.flush()
            with open(self.log.name) as log:
                raise SystemExit(f"{name}: the program took no copy:\n{log.read()}")
        settled(self.process.pid, 30)

    def rows(self, where):
        try:
            with sqlite3.connect(f"file:{self.data}/history.sqlite?mode=ro", uri=True) as db:
                return db.execute(f"SELECT count(*) FROM clips WHERE {where}").fetchone()[0]
        except sqlite3.Error:
            return 0

    def copy(self, text):
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True)
        time.sleep(0.45)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()


def serve(folder):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def measure(binary, work, name, act, done):
    program = Program(binary, work, name)
    try:
        before = peak_kib(program.process.pid)
        started = time.monotonic()
        act(program)
        if not eventually(lambda: done(program), 600):
            raise SystemExit(f"{name}: not taken in time; see {program.log.name}")
        settled(program.process.pid)
        rise = peak_kib(program.process.pid) - before
        print(f"{name:<34} peak +{rise // 1024:>5} MiB   ({time.monotonic() - started:.1f} s)", flush=True)
    finally:
        program.stop()


def write_text_png(path, width, height):
    """A screenshot-like page of text: columns of lines in black on white."""
    words = "the quick brown fox jumps over the lazy dog while the build runs its tests again".split()
    column_width, line_step = 1900, 28
    args = ["convert", "-size", f"{width}x{height}", "xc:white", "-fill", "black",
            "-font", "DejaVu-Sans", "-pointsize", "18"]
    for column in range(width // column_width):
        lines = [" ".join(words[(n + k) % len(words)] for k in range(14)) + f" {n}"
                 for n in range(column * 1000, column * 1000 + (height - 40) // line_step)]
        args += ["-interline-spacing", str(line_step - 22), "-annotate",
                 f"+{column * column_width + 20}+30", "\n".join(lines)]
    subprocess.run(args + ["PNG32:" + path], check=True)


def memory_after(binary, work, name, png):
    """Resident memory above the idle program's once a copied image is
    stored and read, and 20 s later; the peak from a reset at the copy."""
    program = Program(binary, work, name.replace(" ", "-"))
    try:
        pid = program.process.pid
        reset_peak(pid)
        start = resident_kib(pid)
        started = time.monotonic()
        subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", png])
        if not eventually(lambda: program.rows("kind = 'image'") > 0, 600):
            raise SystemExit(f"{name}: not taken in time; see {program.log.name}")
        settled(pid, 900)
        took = time.monotonic() - started
        after = resident_kib(pid) - start
        peak = peak_kib(pid) - start
        time.sleep(20)
        later = resident_kib(pid) - start
        read = "text stored" if program.rows("kind = 'image' AND ocr_text IS NOT NULL") > 0 else "no text stored"
        print(f"{name:<34} after +{after // 1024:>5} MiB, 20 s later +{later // 1024:>5} MiB, "
              f"peak +{peak // 1024:>5} MiB   (start {start // 1024} MiB; {took:.1f} s; {read})", flush=True)
    finally:
        program.stop()


def timed_targets():
    started = time.monotonic()
    listed = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                            capture_output=True, timeout=300)
    return time.monotonic() - started, b"image/bmp" in listed.stdout


def readers_of_kept_bitmap(binary, work, png):
    """Four programs read the put-back image as a bitmap at once, while
    TARGETS is asked for again and again."""
    name = f"{READERS} bitmap readers, {READ_SIDE} x {READ_SIDE} kept"
    program = Program(binary, work, "readers")
    try:
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", png],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not eventually(lambda: program.rows("kind = 'image'") > 0, 600):
            raise SystemExit(f"{name}: the image was not taken; see {program.log.name}")
        settled(program.process.pid)
        owner.kill()
        owner.wait()
        if not eventually(lambda: timed_targets()[1], 120):
            raise SystemExit(f"{name}: the image was not put back; see {program.log.name}")
        settled(program.process.pid)

        reset_peak(program.process.pid)
        before = peak_kib(program.process.pid)
        started = time.monotonic()
        readers = [subprocess.Popen(["sh", "-c", "xclip -o -selection clipboard -t image/bmp | wc -c"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                   for _ in range(READERS)]
        waits = []
        while any(r.poll() is None for r in readers):
            waits.append(timed_targets()[0])
            time.sleep(0.1)
        took = time.monotonic() - started
        sizes = [int(r.stdout.read() or 0) for r in readers]
        settled(program.process.pid)
        rise = peak_kib(program.process.pid) - before
        got = "same size" if len(set(sizes)) == 1 else "sizes differ"
        print(f"{name:<34} peak +{rise // 1024:>5} MiB   ({took:.1f} s; each read {sizes[0] // 2**20} MiB, {got})",
              flush=True)
        if waits:
            print(f"{'':<34} TARGETS meanwhile: {len(waits)} asked, slowest answer {max(waits):.2f} s, "
                  f"median {sorted(waits)[len(waits) // 2]:.2f} s", flush=True)
        else:
            print(f"{'':<34} TARGETS meanwhile: the reads were over before it was asked", flush=True)
    finally:
        program.stop()


def main():
    binary = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]

    def chosen(name):
        return not wanted or any(word in name for word in wanted)

    with tempfile.TemporaryDirectory(prefix="tessary-decode-memory.") as work:
        site = os.path.join(work, "site")
        os.makedirs(site)
        png = os.path.join(site, "big.png")
        write_blank_png(png, SIDE)
        with open(os.path.join(site, "page.html"), "w") as page:
            page.write('<html><head><title>Big</title><meta property="og:image" content="/big.png"></head></html>')
        server = serve(site)
        page_url = f"http://127.0.0.1:{server.server_address[1]}/page.html"
        print(f"{SIDE} x {SIDE} PNG: {os.path.getsize(png) // 1024} KiB as a file, "
              f"{SIDE * SIDE * 4 // 2**20} MiB decoded")

        def copy_image(program):
            subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", png])

        if chosen("copied image"):
            measure(binary, work, "copied image", copy_image, lambda p: p.rows("kind = 'image'") > 0)

        # The same copy, then its owner gone: the program serves it again.
        owner = []

        def copy_image_then_quit(program):
            owner.append(subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png",
                                           "-i", png], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            if not eventually(lambda: program.rows("kind = 'image'") > 0, 600):
                raise SystemExit("put back: the image was not taken")
            settled(program.process.pid)
            owner[0].kill()
            owner[0].wait()

        def served():
            targets = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                                     capture_output=True, timeout=30)
            return b"image/png" in targets.stdout

        if chosen("copied image, then put back"):
            measure(binary, work, "copied image, then put back", copy_image_then_quit, lambda p: served())

        if chosen("one link preview"):
            measure(binary, work, "one link preview", lambda p: p.copy(page_url + "?1"),
                    lambda p: p.rows("link_title IS NOT NULL") >= 1)

        def six_links(program):
            for n in range(6):
                program.copy(f"{page_url}?{n}")

        if chosen("six link previews within 3 s"):
            measure(binary, work, "six link previews within 3 s", six_links,
                    lambda p: p.rows("link_title IS NOT NULL") >= 6)
        server.shutdown()

        if chosen("memory after an 8K screenshot"):
            screenshot = os.path.join(work, "screenshot-8k.png")
            write_text_png(screenshot, 7680, 4320)
            memory_after(binary, work, "memory after an 8K screenshot", screenshot)
        if chosen(f"memory after a {SIDE} x {SIDE} image"):
            memory_after(binary, work, f"memory after a {SIDE} x {SIDE} image", png)

        if chosen("bitmap readers"):
            kept = os.path.join(work, "kept.png")
            write_blank_png(kept, READ_SIDE)
            readers_of_kept_bitmap(binary, work, kept)


if __name__ == "__main__":
    main()
