#!/usr/bin/env python3
"""Stand-in for yt-dlp in tests that need output or timing the real program cannot give.

The scenario comes from FAKE_YTDLP_MODE. The record prefixes are read back from the
arguments the program under test passes, so the stand-in follows whatever they are.
"""
import json
import os
import signal
import subprocess
import sys
import time

args = sys.argv[1:]
mode = os.environ.get("FAKE_YTDLP_MODE", "")
out = sys.stdout.buffer


def emit(data: bytes):
    out.write(data)
    out.flush()


def option(name):
    return args[args.index(name) + 1] if name in args else ""


def note_args():
    path = os.environ.get("FAKE_YTDLP_ARGS_FILE")
    if path:
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps(args) + "\n")


note_args()

if "--dump-single-json" in args:
    if mode == "slow-analysis":
        time.sleep(30)
    if mode == "analysis-huge":
        # Valid JSON that would ask for one connection, but far too large to be taken.
        emit(b'{"filesize": 1000, "pad": "' + b"x" * (40 * 1024 * 1024) + b'"}\n')
    else:
        emit(b'{"filesize": 1000, "protocol": "https"}\n')
    sys.exit(0)

progress_prefix = option("--progress-template")[len("download:"):-len("%(progress)j")].encode()
path_prefix = option("--print")[len("after_move:"):-len("%(filepath)j")].encode()


def record(obj) -> bytes:
    return progress_prefix + json.dumps(obj).encode() + b"\n"


if mode == "hostile":
    emit(b"plain text, not ours\n")
    emit(progress_prefix + b"{not json\n")
    emit(record({"status": "downloading", "downloaded_bytes": 1, "filename": "x" * 100 * 1024}))
    emit(b"y" * 100 * 1024 + b"\n")
    emit(b"\xff\xfe\xfd invalid utf-8 \xc3\x28\n")
    emit(progress_prefix + b'{"status": "downloading", "filename": "\xff\xfe"}\n')
    emit(progress_prefix + b"[1, 2, 3]\n")
    emit(progress_prefix + b'"downloading"\n')
    emit(record({"status": None, "downloaded_bytes": 5}))
    emit(record({"downloaded_bytes": 5}))
    emit(path_prefix + b"42\n")
    # Well-formed records from here on; the first has nothing but its status.
    emit(record({"status": "downloading"}))
    emit(record({"status": "downloading", "downloaded_bytes": None, "total_bytes": "big",
                 "total_bytes_estimate": None, "speed": None, "eta": "soon"}))
    # One record split over three writes with pauses between them.
    whole = record({"status": "downloading", "downloaded_bytes": 1048576, "total_bytes": 4194304,
                    "speed": 2097152, "eta": 3661})
    for piece in (whole[:7], whole[7:40], whole[40:]):
        emit(piece)
        time.sleep(0.2)
    emit(b"1: " + record({"status": "downloading", "downloaded_bytes": 2097152, "total_bytes": 4194304,
                          "speed": 1024, "eta": 2}))
    emit(record({"status": "error"}))
    emit(record({"status": "finished", "filename": 7}))
    emit(record({"status": "finished", "filename": "/done/\u6587\u4ef6.mp4"}))
    emit(path_prefix + json.dumps("/done/\u6587\u4ef6 final.mp4").encode())  # no line end at the very end
    sys.exit(0)

if mode == "silence-fail":
    time.sleep(2)
    sys.exit(1)

if mode == "silence-ok":
    time.sleep(2)
    emit(path_prefix + json.dumps("/done/late.mp4").encode() + b"\n")
    sys.exit(0)

if mode == "stubborn":
    # Ignores SIGTERM, as does its child (standing in for an FFmpeg it started).
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    child = subprocess.Popen([sys.executable, "-c",
                              "import signal, time\n"
                              "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                              "time.sleep(600)\n"])
    with open(os.environ["FAKE_YTDLP_PIDFILE"], "w") as f:
        f.write(f"{os.getpid()} {child.pid}\n")
    emit(record({"status": "downloading", "downloaded_bytes": 10, "total_bytes": 100}))
    time.sleep(600)
    sys.exit(0)

if mode in ("converting", "converting-fails"):
    # Stands in for the MP3 conversion: yt-dlp keeps the download while it writes the MP3 under
    # its final name, and takes an MP3 found at its start as done.
    folder = os.path.dirname(option("-o"))
    source, mp3 = os.path.join(folder, "converting.m4a"), os.path.join(folder, "converting.mp3")
    if os.path.exists(mp3):
        emit(path_prefix + json.dumps(mp3).encode() + b"\n")
        sys.exit(0)
    if os.path.exists(source):
        with open(mp3, "wb") as f:
            f.write(b"whole mp3")
        os.remove(source)
        emit(path_prefix + json.dumps(mp3).encode() + b"\n")
        sys.exit(0)
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    with open(source, "wb") as f:
        f.write(b"whole download")
    emit(record({"status": "finished", "filename": source}))
    with open(mp3, "wb") as f:
        f.write(b"half")
    if mode == "converting-fails":
        sys.exit(1)
    time.sleep(600)
    sys.exit(0)

if mode == "names-nothing":
    # Success by its exit code, yet no file was named.
    emit(record({"status": "downloading", "downloaded_bytes": 10, "total_bytes": 100}))
    sys.exit(0)

if mode == "crash":
    os.kill(os.getpid(), signal.SIGSEGV)

emit(path_prefix + json.dumps("/done/plain.mp4").encode() + b"\n")
sys.exit(0)
