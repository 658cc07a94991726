"""Measures the optimised zvhost, as a whole process, beside zip, unzip, md5sum and tar with zstd.

Exits with 1 when a figure misses its limit. Works in $TMPDIR, and needs about 11 GiB there for the large file.
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

MODEL = "plant"
PACKAGE = MODEL + ".zvxc"
SIM = Path("zvprj/sim") / MODEL


def write(path, content):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(content)


def make_target(folder):
    """The least that makes a simulation target."""
    write(folder / SIM / "klvinternal/binfo_mdlref.vxd", b'{"variables": {}}')
    write(folder / "zvprj/sim/_sharedutils/shared.h", b"/* shared */\n")
    write(folder / f"{MODEL}_sim.so", b"compiled")
    return folder


def compiler_file(option):
    return Path(subprocess.check_output(["g++", option], text=True).strip())


def make_real_target(folder):
    """Headers, the objects of a static library and one large binary, all from the C++ compiler."""
    make_target(folder)
    shutil.copyfile(compiler_file("-print-prog-name=cc1plus"), folder / f"{MODEL}_sim.so")
    for headers in ("c++", "linux", "xercesc", "openssl"):
        shutil.copytree(Path("/usr/include") / headers, folder / SIM / "include" / headers)
    for library in ("libstdc++.a", "libgcc.a"):
        objects = folder / SIM / "objects" / library
        objects.mkdir(parents=True)
        subprocess.run(["ar", "x", compiler_file("-print-file-name=" + library)], cwd=objects, check=True)
    return folder


def make_small_files(folder, count):
    for i in range(count):
        write(folder / SIM / f"part{i // 200}" / f"block{i}.c", f"int block{i}(void) {{ return {i}; }}\n".encode() * 20)
    return make_target(folder)


def make_large_file(folder):
    with open(make_target(folder) / SIM / "large.bin", "wb") as file:
        piece = compiler_file("-print-prog-name=cc1plus").read_bytes()
        while file.tell() < 5 << 30:
            file.write(piece)
    return folder


class Times(argparse.Namespace):
    def __init__(self, wall, user, system):
        super().__init__(wall=wall, user=user, system=system)

    def cpu(self):
        return f"{self.user * 1000:.0f} user + {self.system * 1000:.0f} sys ms"


def make_inflating_package(package, into, size):
    """The package, with a master information whose model name is `size` bytes long."""
    with zipfile.ZipFile(package) as sound, zipfile.ZipFile(into, "w") as crafted:
        for entry in sound.infolist():
            content = sound.read(entry)
            if entry.filename == "info/masterInformation.xml":
                start = content.index(b"<modelName>") + len(b"<modelName>")
                content = content[:start] + b"m" * (size - len(content)) + content[start:]
            crafted.writestr(entry.filename, content, zipfile.ZIP_DEFLATED, 9)


def rewrite_part(package, into, name, edit):
    """The package, with `edit` of the content of its part `name` in place of it."""
    with zipfile.ZipFile(package) as sound, zipfile.ZipFile(into, "w") as crafted:
        for entry in sound.infolist():
            content = sound.read(entry)
            crafted.writestr(entry.filename, edit(content) if entry.filename == name else content,
                             zipfile.ZIP_DEFLATED, 9)


def hostile_content_types():
    """Edits of the table of content types, which the container reads first, that once cost far more to read
    than their packages' sizes."""
    size = 120 << 20

    def within(payload):
        def edit(content):
            start = content.index(b">", content.index(b"<Types")) + 1
            return content[:start] + payload + content[start:]
        return edit

    def in_utf16(content):
        text = content.decode().replace('encoding="UTF-8"', 'encoding="UTF-16"')
        return ("\ufeff" + text.replace("<Default", "\u3c3c" * (size // 2) + "<Default", 1)).encode("utf-16-le")

    piece = (1 << 20) - 100
    return {
        "text after comments": within((b"x" * piece + b"<!---->") * (size // piece)),
        "CDATA full of <": within(b"<![CDATA[" + b"<" * size + b"]]>"),
        "a comment full of <": within(b"<!--" + b"<" * size + b"-->"),
        "an instruction full of <": within(b"<?p " + b"<" * size + b"?>"),
        "UTF-16 text of bytes 0x3C": in_utf16,
        "2,000,000 element names": within(b"".join(b"<e%d/>" % i for i in range(2_000_000))),
        "31,000,000 elements": within(b"<e/>" * 31_000_000),
        "100 tags of 90,000 attributes": within((b"<x" + b"".join(b' a%d=""' % i for i in range(90_000)) + b"/>") * 100),
    }


def make_overlapping_package(package, into, copies):
    """The package, with `copies` more central entries that all lead to the bytes of its first entry."""
    data = Path(package).read_bytes()
    end = data.rindex(b"PK\5\6")
    count, size, start = struct.unpack_from("<HII", data, end + 10)
    directory = data[start:start + size]
    first = directory[:46]  # all but the name, which the copies replace
    directory += b"".join(first[:28] + struct.pack("<HHH", 12, 0, 0) + first[34:] + b"copy/%07d" % i
                          for i in range(copies))
    tail = struct.pack("<4sHHHHIIH", b"PK\5\6", 0, 0, count + copies, count + copies, len(directory), start, 0)
    Path(into).write_bytes(data[:start] + directory + tail)


class Bench:
    def __init__(self, zvhost, root, runs):
        self.zvhost, self.root, self.runs = zvhost, root, runs
        self.missed = False
        self.folders = 0

    def empty_folder(self):
        """Never one that was just emptied: the file system would still be busy with that."""
        self.folders += 1
        folder = self.root / f"scratch{self.folders}"
        folder.mkdir()
        return folder

    def work(self, name, folder):
        return [self.zvhost, Path(__file__).with_name("work.lua"), name, folder]

    # Each of these gets everything ready, and gives the command to measure.

    def pack(self, target):
        (target / PACKAGE).unlink(missing_ok=True)
        return self.work("pack", target)

    def restore(self, target):
        folder = self.empty_folder()
        os.link(target / PACKAGE, folder / PACKAGE)
        return self.work("restore", folder)

    def add_small_mode(self, target):
        folder = self.empty_folder()
        shutil.copyfile(target / PACKAGE, folder / PACKAGE)
        write(folder / "zvprj/zvwebview" / MODEL / f"{MODEL}.md5", b"view")
        return self.work("add", folder)

    def medians(self, **commands):
        """In turns, so that whatever else the machine does hits all of them alike. Each figure is a median of
        wall-clock seconds, with the medians of user and system seconds of the process and all it waited for."""
        taken = {name: [] for name in commands}
        for _ in range(self.runs):
            for name, prepare in commands.items():
                command = prepare()
                os.sync()
                start = time.perf_counter()
                process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
                _, status, usage = os.wait4(process.pid, 0)
                wall = time.perf_counter() - start
                if os.waitstatus_to_exitcode(status) != 0:
                    raise subprocess.CalledProcessError(os.waitstatus_to_exitcode(status), command)
                taken[name].append((wall, usage.ru_utime, usage.ru_stime))
        return argparse.Namespace(**{name: Times(*map(statistics.median, zip(*runs))) for name, runs in taken.items()})

    def peak_memory(self, work, subject, command, limit=96, may_fail=False):
        kibibytes = self.root / "memory"
        run = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", kibibytes, *command], check=not may_fail,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.report("peak memory, " + work, subject, int(kibibytes.read_text().split()[-1]) / 1024, limit, "MiB")
        return run.returncode == 0

    def report(self, work, measured, figure, limit=None, unit="x"):
        missed = limit is not None and figure > limit
        self.missed |= missed
        verdict = "" if limit is None else f"at most {limit:g} {unit}" + ("  MISSED" if missed else "")
        print(f"{work:<34} {measured:<36} {figure:6.2f} {unit:<4} {verdict}", flush=True)

    def compare(self, work, ours, name, theirs, limit=None):
        self.report(work, f"{ours.wall * 1000:.0f} ms, {name} {theirs.wall * 1000:.0f} ms", ours.wall / theirs.wall,
                    limit)
        print(f"{'':<34}   cpu: ours {ours.cpu()}, theirs {theirs.cpu()}", flush=True)

    def real_target(self):
        target = make_real_target(self.root / "real")
        sizes = [file.stat().st_size for file in target.rglob("*") if file.is_file()]
        print(f"{len(sizes)} files, {sum(sizes) / 1e6:.0f} MB; medians of {self.runs} runs\n")
        zipped, tarred, content = self.root / "target.zip", self.root / "target.tar.zst", ["zvprj", f"{MODEL}_sim.so"]
        tar = ["tar", "-I", "zstd --single-thread", "-f", tarred]

        def untar_and_digest(folder):
            """The nearest that verifies what it restores, as one process that waits for the others."""
            return ["sh", "-c", 'tar -I "zstd --single-thread" -xf "$1" -C "$2" && '
                    'find "$2" -type f -exec openssl dgst -sha512 {} + >/dev/null', "untar", tarred, folder]

        def zip_anew():
            zipped.unlink(missing_ok=True)
            return ["env", "-C", target, "zip", "-qr", zipped, *content]

        t = self.medians(
            pack=lambda: self.pack(target),
            zip=zip_anew,
            tar=lambda: [*tar, "-c", "-C", target, *content],
            restore=lambda: self.restore(target),
            unzip=lambda: ["unzip", "-q", zipped, "-d", self.empty_folder()],
            untar=lambda: [*tar, "-x", "-C", self.empty_folder()],
            untar_digest=lambda: untar_and_digest(self.empty_folder()),
            unchanged=lambda: self.work("unchanged", target),
            md5sum=lambda: ["md5sum", target / PACKAGE],
            add=lambda: self.add_small_mode(target),
        )
        self.compare("pack", t.pack, "zip -qr", t.zip, 0.30)
        self.compare("", t.pack, "tar + zstd", t.tar, 1.15)
        self.compare("restore, verified", t.restore, "unzip -q", t.unzip, 1.0)
        self.compare("", t.restore, "tar + zstd", t.untar, 2.0)
        self.compare("", t.restore, "tar + zstd + sha512", t.untar_digest, 1.0)
        self.compare("unpack of an unchanged package", t.unchanged, "md5sum", t.md5sum, 1.2)
        self.compare("add a small mode", t.add, "pack", t.pack, 0.5)
        ours, theirs = (target / PACKAGE).stat().st_size, zipped.stat().st_size
        self.report("package size", f"{ours / 1e6:.1f} MB, zip -qr {theirs / 1e6:.1f} MB", ours / theirs, 1.25)
        self.peak_memory("pack", "that target", self.pack(target))
        self.peak_memory("restore", "that target", self.restore(target))

        small = make_target(self.empty_folder())
        subprocess.run(self.pack(small), check=True, stdout=subprocess.DEVNULL)
        crafted = self.empty_folder()
        make_inflating_package(small / PACKAGE, crafted / PACKAGE, 120 << 20)
        size = (crafted / PACKAGE).stat().st_size
        restored = self.peak_memory("restore", f"{size >> 10} KiB, XML part of 120 MiB", self.work("restore", crafted),
                                    128, may_fail=True)
        print(f"{'':<34}   {'restored' if restored else 'refused as damaged'}", flush=True)

    def hostile(self):
        """Packages of a few MiB at most that once took gigabytes or minutes to read, each restored once."""
        small = make_target(self.empty_folder())
        subprocess.run(self.pack(small), check=True, stdout=subprocess.DEVNULL)
        crafted = {}
        for kind, edit in hostile_content_types().items():
            crafted[kind] = self.empty_folder()
            rewrite_part(small / PACKAGE, crafted[kind] / PACKAGE, "[Content_Types].xml", edit)
        crafted["a model name of 120 MiB"] = self.empty_folder()
        make_inflating_package(small / PACKAGE, crafted["a model name of 120 MiB"] / PACKAGE, 120 << 20)
        crafted["60,000 entries on one's bytes"] = self.empty_folder()
        make_overlapping_package(small / PACKAGE, crafted["60,000 entries on one's bytes"] / PACKAGE, 60_000)

        measured = self.root / "measured"
        worst = []
        for kind, folder in crafted.items():
            size = (folder / PACKAGE).stat().st_size
            run = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", measured, *self.work("restore", folder)],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            kibibytes, user, system = measured.read_text().split()[-3:]
            memory, cpu = int(kibibytes) / 1024, float(user) + float(system)
            outcome = "restored" if run.returncode == 0 else "refused"
            print(f"{kind:<34} {size >> 10:>6} KiB, {outcome:<9} {memory:6.1f} MiB  {cpu:5.2f} s cpu", flush=True)
            worst.append((cpu, memory, kind))
        cpu, _, kind = max(worst)
        self.report("hostile packages, most cpu", kind, cpu, 1.0, "s")
        _, memory, kind = max(worst, key=lambda row: row[1])
        self.report("hostile packages, peak memory", kind, memory, 128, "MiB")

    def scaling(self):
        few, many = (make_small_files(self.root / str(count), count) for count in (2_000, 20_000))
        for name, work in (("pack", self.pack), ("repack", lambda target: self.work("repack", target)),
                           ("restore", self.restore)):
            t = self.medians(few=lambda: work(few), many=lambda: work(many))
            self.compare(f"20,000 small files, {name}", t.many, "2,000 files", t.few, 13)
        shutil.rmtree(few)
        shutil.rmtree(many)

        few, many = (make_small_files(self.root / str(count), count) for count in (10_000, 100_000))
        for name, work in (("pack", self.pack), ("restore", self.restore)):
            t = self.medians(few=lambda: work(few), many=lambda: work(many))
            self.compare(f"100,000 small files, {name}", t.many, "10,000 files", t.few, 11)
        self.peak_memory("pack", "100,000 small files", self.pack(many), 128)
        self.peak_memory("restore", "100,000 small files", self.restore(many), 128)

    def large_file(self):
        target = make_large_file(self.root / "large")
        self.peak_memory("pack", "one file of 5 GiB", self.pack(target))
        size = (target / SIM / "large.bin").stat().st_size
        (target / SIM / "large.bin").unlink()
        restore = self.restore(target)
        self.peak_memory("restore", "one file of 5 GiB", restore)
        assert (restore[-1] / SIM / "large.bin").stat().st_size == size


def main():
    parts = ["real_target", "hostile", "scaling", "large_file"]
    parser = argparse.ArgumentParser(prog="./dev bench", description=__doc__)
    parser.add_argument("zvhost", help=argparse.SUPPRESS)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--only", choices=parts)
    options = parser.parse_args()

    missed = False
    for part in [options.only] if options.only else parts:
        with tempfile.TemporaryDirectory() as root:
            bench = Bench(options.zvhost, Path(root), options.runs)
            getattr(bench, part)()
            missed |= bench.missed
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
