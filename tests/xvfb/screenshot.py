#!/usr/bin/env python3
"""Runs bramvel with the SDL backend in a real X window on Xvfb and takes a screenshot.

Usage: screenshot.py <bramvel> <data directory> <output PNG> [sdl|default]

With "default" the engine runs on its default backend, the Qt main window: the screenshot
must then show the window's menu bar above the sample world's sky.

Xvfb keeps its screen in a file in XWD format (-fbdir), which this script reads: no
screenshot tool is needed. The root window is white (-wr), so the engine's window is the
part of the screen that is not white. The script checks that an 800 x 600 window appeared
showing more than one colour and, once the sample world's egg has hatched, the Norn's colours.
Then it picks the beach ball up with the hand through real mouse input (xdotool, right
button), lifts it, drops it and sees it fall and bounce, asking the engine through its CAOS
port where the ball is and what carries it. It writes the window as a PNG file and stops the
engine. Exit code 0 on success, 77 when Xvfb or xdotool is missing (reported as skipped), 1
otherwise.
"""

import os
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SCREEN_W, SCREEN_H = 1024, 768


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def free_display():
    for number in range(90, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return number
    fail("no free X display number")


def read_xwd(path):
    """The screen as rows of (r, g, b) tuples."""
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel != 32:
        fail("unexpected XWD screen: version %d, format %d, %d bits" % (version, pixmap_format, bits_per_pixel))
    offset = header_size + 12 * ncolors
    order = "<" if byte_order == 0 else ">"

    def channel(pixel, mask):
        shift = (mask & -mask).bit_length() - 1
        return (pixel & mask) >> shift

    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + 4 * width]
        pixels = struct.unpack(order + "%dI" % width, line)
        rows.append([(channel(p, red_mask), channel(p, green_mask), channel(p, blue_mask)) for p in pixels])
    return rows


def write_png(path, rows):
    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))

    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Problem(Exception):
    """What is wrong with the screen as it is now; it may pass once the engine has drawn."""


def find_window(screen, backend):
    """The engine's window on the screen, checked, as (rows, left, top)."""
    white = (255, 255, 255)
    xs = [x for row in screen for x, pixel in enumerate(row) if pixel != white]
    ys = [y for y, row in enumerate(screen) if any(pixel != white for pixel in row)]
    if not xs:
        raise Problem("no window on the screen")
    left, right, top, bottom = min(xs), max(xs) + 1, min(ys), max(ys) + 1
    if (right - left, bottom - top) != (800, 600):
        raise Problem("the window covers %dx%d at (%d, %d), not 800x600" % (right - left, bottom - top, left, top))
    window = [row[left:right] for row in screen[top:bottom]]
    colours = {pixel for row in window for pixel in row}
    if len(colours) < 2:
        raise Problem("the window shows one colour only: the world was not drawn")
    if backend == "default":
        check_menu_bar_above_world(window)
    return window, left, top


def is_sky(pixel):
    """The sample world's sky: blue well above red, at the top of its background."""
    r, g, b = pixel
    return b >= 200 and b - r >= 30 and g >= 120


# Fill colours of the sample Norn's head and body, as its generator draws them; the screen
# shows them through 16-bit pixels, a few steps off.
NORN_COLOURS = {"head": (240, 196, 96), "body": (232, 142, 60)}


def near(pixel, colour, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def check_norn_shown(window):
    """The hatched Norn in the window: enough pixels of its head's and its body's colours."""
    pixels = [pixel for row in window for pixel in row]
    for part, colour in NORN_COLOURS.items():
        count = sum(1 for pixel in pixels if near(pixel, colour))
        if count < 40:
            raise Problem("the Norn's %s colour shows on %d pixels only" % (part, count))


def is_grey(pixel):
    r, g, b = pixel
    return max(r, g, b) - min(r, g, b) <= 16


def check_menu_bar_above_world(window):
    """The Qt main window: a grey menu bar with dark text at the top, the world below it."""
    column = 5
    world_top = next((y for y, row in enumerate(window) if is_sky(row[column])), None)
    if world_top is None:
        raise Problem("no sample-world sky in the window's left column")
    if world_top < 12 or world_top > 80:
        raise Problem("the world starts %d pixels below the window's top: no menu bar above it" % world_top)
    bar = window[:world_top]
    bar_pixels = [pixel for row in bar for pixel in row]
    grey = sum(1 for pixel in bar_pixels if is_grey(pixel))
    if grey < 0.9 * len(bar_pixels):
        raise Problem("the strip above the world is not a grey menu bar")
    if not any(sum(pixel) < 200 for pixel in bar_pixels):
        raise Problem("the menu bar holds no text")
    world_colours = {pixel for row in window[world_top:world_top + 300] for pixel in row[:700]}
    if len(world_colours) < 10:
        raise Problem("the view below the menu bar shows %d colours, not the sample world" % len(world_colours))
    print("menu bar of %d rows above the world" % world_top)


def caos(port, text):
    """Runs CAOS through the engine's port and gives its output."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall((text + "\nrscr\n").encode())
        connection.shutdown(socket.SHUT_WR)
        reply = b""
        while True:
            data = connection.recv(4096)
            if not data:
                return reply.decode(errors="replace")
            reply += data


def wait_for(what, test, seconds):
    deadline = time.time() + seconds
    while True:
        value = test()
        if value:
            return value
        if time.time() > deadline:
            fail(what)
        time.sleep(0.05)


BALL = "enum 2 23 1000 %s next"


def pick_up_and_drop_the_ball(port, display, origin):
    """The hand picks the beach ball up with the right button, lifts it and drops it; the ball
    follows the hand, then falls and bounces. `origin` is the screen point of the view's top
    left corner."""
    def xdotool(*arguments):
        subprocess.run(["xdotool"] + [str(a) for a in arguments], check=True,
                       env=dict(os.environ, DISPLAY=":%d" % display))

    def ball(expression):
        return float(caos(port, BALL % ("outv " + expression)))

    view_x, view_y = (float(v) for v in caos(port, 'outv wndl outs " " outv wndt').split())
    x, y = ball("posx"), ball("posy")
    screen_x, screen_y = int(origin[0] + x - view_x), int(origin[1] + y - view_y)
    xdotool("mousemove", screen_x, screen_y)
    time.sleep(0.3)
    xdotool("click", 3)
    wait_for("the hand did not pick the beach ball up",
             lambda: caos(port, BALL % 'doif carr eq pntr outs "carried" endi') == "carried", 10)
    xdotool("mousemove", screen_x, screen_y - 120)
    lifted = wait_for("the beach ball did not follow the hand up",
                      lambda: ball("posy") < y - 80 and ball("posy"), 10)
    time.sleep(0.3)
    xdotool("click", 3)
    wait_for("the hand did not drop the beach ball",
             lambda: caos(port, BALL % 'doif carr eq null outs "free" endi') == "free", 10)
    # Falling it goes down; landing, it bounces up again before it comes to rest.
    fell = bounced = False
    deadline = time.time() + 10
    while time.time() < deadline and not bounced:
        vertical = ball("vely")
        fell = fell or vertical > 1
        bounced = fell and vertical < -1
        time.sleep(0.02)
    if not fell or not bounced:
        fail("the dropped beach ball did not fall and bounce")
    wait_for("the beach ball did not come down to the floor again", lambda: ball("posy") > lifted + 60, 10)
    print("picked the beach ball up at (%d, %d), lifted it to %.0f, dropped it: it fell and bounced"
          % (screen_x, screen_y, lifted))


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        return 1
    program, data_dir, png = sys.argv[1:4]
    backend = sys.argv[4] if len(sys.argv) == 5 else "sdl"
    if backend not in ("sdl", "default"):
        print(__doc__)
        return 1
    for tool in ("Xvfb", "xdotool"):
        try:
            subprocess.run([tool, "-help"], capture_output=True)
        except FileNotFoundError:
            print(tool + " is not installed")
            return 77

    with tempfile.TemporaryDirectory(prefix="bramvel-xvfb-") as work:
        display = free_display()
        xvfb = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
                                 "-fbdir", work, "-wr", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        engine = None
        try:
            deadline = time.time() + 10
            while not os.path.exists("/tmp/.X11-unix/X%d" % display):
                if xvfb.poll() is not None or time.time() > deadline:
                    fail("Xvfb did not start")
                time.sleep(0.05)

            env = dict(os.environ, DISPLAY=":%d" % display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
                       HOME=work, LANG="C")
            env.pop("XAUTHORITY", None)
            # Qt picks its X11 platform by itself; a headless choice from the caller must not win.
            env.pop("QT_QPA_PLATFORM", None)
            arguments = [program, "-o", "null", "-d", data_dir]
            if backend == "sdl":
                arguments[1:1] = ["-k", "sdl"]
            log_path = os.path.join(work, "bramvel.log")
            with open(log_path, "wb") as log:
                engine = subprocess.Popen(arguments, env=env, cwd=work,
                                          stdout=log, stderr=subprocess.STDOUT)
            deadline = time.time() + 30
            while b"* Done startup." not in open(log_path, "rb").read():
                if engine.poll() is not None or time.time() > deadline:
                    fail("the engine did not start:\n" + open(log_path, "rb").read().decode(errors="replace"))
                time.sleep(0.05)
            # A few ticks, so that the window has been drawn and shown.
            time.sleep(1.0)
            if engine.poll() is not None:
                fail("the engine stopped:\n" + open(log_path, "rb").read().decode(errors="replace"))

            # A loaded machine may take a while to map and paint the window: look again until
            # the screen passes or the time is up.
            deadline = time.time() + 20
            while True:
                try:
                    window, left, top = find_window(read_xwd(os.path.join(work, "Xvfb_screen0")), backend)
                    check_norn_shown(window)
                    break
                except Problem as problem:
                    if engine.poll() is not None:
                        fail("the engine stopped:\n" + open(log_path, "rb").read().decode(errors="replace"))
                    if time.time() > deadline:
                        fail(str(problem))
                    time.sleep(0.25)
            write_png(png, window)
            print("window at (%d, %d); screenshot in %s" % (left, top, png))

            port = int(re.search(rb"Listening for connections on port (\d+)\.", open(log_path, "rb").read()).group(1))
            world_top = 0 if backend == "sdl" else next(
                y for y, row in enumerate(window) if is_sky(row[5]))
            pick_up_and_drop_the_ball(port, display, (left, top + world_top))

            engine.send_signal(signal.SIGTERM)
            try:
                engine.wait(timeout=10)
            except subprocess.TimeoutExpired:
                fail("the engine did not stop on SIGTERM")
            engine = None
        finally:
            if engine is not None:
                engine.kill()
                engine.wait()
            xvfb.terminate()
            xvfb.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
