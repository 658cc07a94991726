"""Measures the optimised zvhost, as a whole process, beside zip, unzip, xxhsum and tar with zstd.

Exits with 1 when a figure misses its limit. Works in $TMPDIR, and needs about 11 GiB there for the large file.
"""

import argparse
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import uuid
import zipfile
from pathlib import Path

MODEL = "plant"
PACKAGE = MODEL + ".zvxc"
SIM = Path("zvprj/sim") / MODEL
SIM_PARTS = "/2026-2/linux64/accel/sim_2026-2_linux64/"  # where a package of the default release holds SIM
TOP = ["zvprj", f"{MODEL}_sim.so"]  # what a target holds at its top, which the other tools take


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


def make_empty_files(folder, count, name):
    """`count` empty files, a thousand to a folder, with the names that `name` gives by number."""
    for i in range(count):
        path = folder / SIM / f"g{i // 1000:03d}" / name(i)
        if i % 1000 == 0:
            path.parent.mkdir(parents=True)
        path.touch()
    return make_target(folder)


def long_name(length):
    """Names of files whose part names are `length` characters long: a chain of long folder names, then the
    file's own."""
    chain = "/".join(["d" * 240] * 15)
    rest = length - len(f"{SIM_PARTS}{SIM}/g000/{chain}/")
    assert 0 < rest < 256
    return lambda i: f"{chain}/" + f"{i}.c".rjust(rest, "f")


def odd_name(i):
    """Names that the package stores under another part name: no dot, a `%`, a character beyond ASCII."""
    return (f"f{i}", f"f{i}%.c", f"f{i}\u00e9.c")[i % 3]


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
        return self.user + self.system

    def cpu_text(self):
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


def rewrite_parts(package, into, edits):
    """The package, with the content of each part that `edits` names replaced by that edit of it."""
    with zipfile.ZipFile(package) as sound, zipfile.ZipFile(into, "w") as crafted:
        for entry in sound.infolist():
            content = sound.read(entry)
            edit = edits.get(entry.filename)
            crafted.writestr(entry.filename, edit(content) if edit else content, zipfile.ZIP_DEFLATED, 9)


def inserting(payload, after=None):
    """An edit that puts `payload` right after the tag that begins with `after`, or after the root's tag."""
    def edit(content):
        tag = content.index(after) if after else content.index(b"<", content.index(b"?>") + 2)
        start = content.index(b">", tag) + 1
        return content[:start] + payload + content[start:]
    return edit


CONTENT_TYPES, RELATIONSHIPS, SIGNATURES = "[Content_Types].xml", "_rels/.rels", "info/partSignatures.xml"
FOLDERS, MASTER, PART_INFORMATION = "info/currentFolderBrowser.xml", "info/masterInformation.xml", "info/partInformation.xml"
CORE, HOST = "properties/core.xml", "properties/host.xml"
FILL = 120 << 20  # just under what a part may inflate to
KEPT = (1 << 20) - 200  # just under what a tag, or an element's text, may hold


def filled(piece, size=FILL):
    return piece * (size // len(piece))


def identifier():
    return str(uuid.uuid4()).encode()


def kept_texts(sound):
    """Each kind of text that a reader keeps, by the part that holds it and an edit that puts a number of such
    texts of about 1 MiB into it, each told apart by its number, as texts that a reader keeps must be."""
    information = next(name for name in sound.namelist() if name.endswith("/info/extraInformation.xml"))
    text = b"k" * KEPT

    def inserted(after, piece):
        return lambda count: inserting(b"".join(piece(b"%d" % i, text) for i in range(count)), after)

    def requested_names(count):
        """Another name for each part that is stored under another name than its own."""
        numbers = iter(range(count))
        return lambda content: re.sub(rb"<origPartName>[^<]*", lambda _: b"<origPartName>/%d%s" % (next(numbers), text),
                                      content, count=count)

    return {
        "Override part names": (CONTENT_TYPES, inserted(None, lambda i, text: (
            b'<Override PartName="/%s%s" ContentType="a/b"/>' % (i, text)))),
        "Default extensions": (CONTENT_TYPES, inserted(None, lambda i, text: (
            b'<Default Extension="%s%s" ContentType="a/b"/>' % (i, text)))),
        "distinct content types": (CONTENT_TYPES, inserted(None, lambda i, text: (
            b'<Default Extension="x%s" ContentType="a/%s%s"/>' % (i, i, text)))),
        "External relationship targets": (RELATIONSHIPS, inserted(None, lambda i, text: (
            b'<Relationship Id="x%s" TargetMode="External" Type="urn:x" Target="%s%s"/>' % (i, i, text)))),
        "External relationship types": (RELATIONSHIPS, inserted(None, lambda i, text: (
            b'<Relationship Id="y%s" TargetMode="External" Type="urn:%s%s" Target="urn:x"/>' % (i, i, text)))),
        "signature md5 values": (SIGNATURES, inserted(None, lambda i, text: (
            b'<signature xmlns="" part="/%s" md5="%s"/>' % (i, text)))),
        "signature part names": (SIGNATURES, inserted(None, lambda i, text: (
            b'<signature xmlns="" part="/%s%s" md5="AAAA"/>' % (i, text)))),
        "release texts of the folders": (FOLDERS, inserted(None, lambda i, text: (
            b'<Release xmlns="" value="%s%s"><Platform value="linux64"/></Release>' % (i, text)))),
        "release texts of the master": (MASTER, inserted(b"<entries", lambda i, text: (
            b'<zvcache.ReleaseMap id="%s"><release>%s%s</release><platforms>linux64</platforms>'
            b'</zvcache.ReleaseMap>' % (identifier(), i, text)))),
        "platforms of a release of the master": (MASTER, inserted(b"<zvcache.ReleaseMap", lambda i, text: (
            b"<platforms>%s%s</platforms>" % (i, text)))),
        "sub-models of the information": (information, inserted(b"<zvcache.Information", lambda i, text: (
            b"<subModels>%s%s</subModels>" % (i, text)))),
        "requested part names": (PART_INFORMATION, requested_names),
        "texts of the core properties": (CORE, inserted(None, lambda i, text: b"<cp:t%s>%s</cp:t%s>" % (i, text, i))),
        "texts of the host properties": (HOST, inserted(None, lambda i, text: b"<t%s>%s</t%s>" % (i, text, i))),
    }


def keeping(kinds, share=1):
    """Edits that put as many texts of each of `kinds` into its part as fit into a part, or `share` of that."""
    count = FILL // (KEPT + 400) // share
    edits = {}
    for part, edit in kinds:
        edit = edit(count)
        earlier = edits.get(part)
        edits[part] = edit if earlier is None else lambda content, earlier=earlier, edit=edit: edit(earlier(content))
    return edits


NAMESPACED = b"<x%s/>" % b"".join(b' xmlns:n%d="urn:%d"' % (i, i) for i in range(30))


def markup_at_limits():
    """Markup just under what a part may hold of each piece, by its kind."""
    yield "tags of 31 attributes", filled(b"<x%s/>" % b"".join(b' a%d=""' % i for i in range(31)))
    yield "2,090,000 empty elements", b"<e/>" * 2_090_000
    yield "tags of 30 namespace declarations", filled(NAMESPACED)
    yield "runs of &amp;", filled(b"<x>%s</x>" % (b"&amp;" * ((1 << 20) // 5 - 20)))


def hostile_edits(package):
    """Edits of parts, by their kind and then by the parts that they edit, that once cost far more to read than
    their packages' sizes. One at a time, since each holds some hundred MiB."""
    with zipfile.ZipFile(package) as sound:
        markup = [name for name in sound.namelist() if name.endswith((".xml", ".rels"))]
        relationships = sound.read(RELATIONSHIPS).decode()
        signature = re.search(rb"<signature [^>]*/>", sound.read(SIGNATURES)).group()
        kept = kept_texts(sound)
    of_one_part = re.search(r'Type="([^"]*)" Target="([^"]*binfo_mdlref\.vxd)"', relationships).groups()

    def in_utf16(content):
        text = content.decode().replace('encoding="UTF-8"', 'encoding="UTF-16"')
        return ("\ufeff" + text.replace("<Default", "\u3c3c" * (FILL // 2) + "<Default", 1)).encode("utf-16-le")

    piece = (1 << 20) - 100
    for kind, edit in (
            ("text after comments", lambda: inserting((b"x" * piece + b"<!---->") * (FILL // piece))),
            ("CDATA full of <", lambda: inserting(b"<![CDATA[" + b"<" * FILL + b"]]>")),
            ("a comment full of <", lambda: inserting(b"<!--" + b"<" * FILL + b"-->")),
            ("an instruction full of <", lambda: inserting(b"<?p " + b"<" * FILL + b"?>")),
            ("UTF-16 text of bytes 0x3C", lambda: in_utf16),
            ("2,000,000 element names", lambda: inserting(b"".join(b"<e%d/>" % i for i in range(2_000_000)))),
            ("31,000,000 elements", lambda: inserting(b"<e/>" * 31_000_000)),
            ("100 tags of 90,000 attributes", lambda: inserting(
                (b"<x" + b"".join(b' a%d=""' % i for i in range(90_000)) + b"/>") * 100)),
            ("a declaration of 200 MiB with ?>", lambda: lambda content: content.replace(
                b'standalone="yes"?>', b'standalone="?>' + b"y" * (200 << 20) + b'"?>', 1)),
            ("a NUL and junk after the root", lambda: lambda content: content + b"\0" + filled(b"junk"))):
        yield kind, {CONTENT_TYPES: edit()}
    for kind, where in kept.items():
        yield kind, keeping([where])
    five = ("Override part names", "External relationship targets", "signature md5 values",
            "release texts of the folders", "release texts of the master")
    yield "five kinds of kept text at once", keeping([kept[kind] for kind in five])
    yield "every kind of kept text at once", keeping(kept.values(), share=3)
    for kind, payload in markup_at_limits():
        yield kind, {CONTENT_TYPES: inserting(payload)}
        yield kind + ", in every part", {part: inserting(payload) for part in markup}
    yield "500,000 relationships to one part", {RELATIONSHIPS: inserting(b"".join(
        b'<Relationship Id="m%d" Type="%s" Target="%s"/>' % (i, *map(str.encode, of_one_part))
        for i in range(500_000)))}
    yield "2,000,000 signature rows", {SIGNATURES: inserting(b"".join(
        re.sub(rb'part="[^"]*"', b'part="/s%d"' % i, signature) for i in range(2_000_000)))}


PADDING = 50_000


def make_padded_package(package, into, edits, name=lambda i: f"p/{i}.x"):
    """The package with `edits`, and beside its entries `PADDING` empty ones, of the names that `name` gives by
    number, which a content type covers."""
    covered = inserting(b'<Default Extension="x" ContentType="a/b"/>')
    edit = edits.get(CONTENT_TYPES)
    rewrite_parts(package, into, {**edits, CONTENT_TYPES: (lambda content: edit(covered(content))) if edit else covered})
    with zipfile.ZipFile(into, "a") as padded:
        for i in range(PADDING):
            padded.writestr(name(i), b"")


def padded_edits(package):
    """What the padding lets a package hold within what it may cost: texts of 1 MiB to the allowance, and
    many short rows of what a reader keeps."""
    with zipfile.ZipFile(package) as sound:
        kept = kept_texts(sound)
    rows = 600_000
    yield "host properties of 1 MiB, 40 MiB in all", keeping([kept["texts of the host properties"]], share=3)
    yield "every kind of kept text, 40 MiB in all", keeping(kept.values(), share=40)
    yield f"{rows:,} rows of content types", {CONTENT_TYPES: inserting(b"".join(
        b'<Override PartName="/o%d" ContentType="a/b%d"/>' % (i, i) for i in range(rows)))}
    yield f"{rows:,} releases of the master", {MASTER: inserting(b"".join(
        b'<zvcache.ReleaseMap id="00000000-0000-4000-8000-%012d"><release>%d</release>'
        b'<platforms>linux64</platforms></zvcache.ReleaseMap>' % (i, i) for i in range(rows)), b"<entries")}
    yield "tags of 31 attributes", {CONTENT_TYPES: inserting(next(markup_at_limits())[1])}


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
        done, memory, _, _ = self.measure(command, check=not may_fail)
        self.report("peak memory, " + work, subject, memory, limit, "MiB")
        return done

    def report(self, work, measured, figure, limit=None, unit="x"):
        missed = limit is not None and figure > limit
        self.missed |= missed
        verdict = "" if limit is None else f"at most {limit:g} {unit}" + ("  MISSED" if missed else "")
        print(f"{work:<34} {measured:<36} {figure:6.2f} {unit:<4} {verdict}", flush=True)

    def compare(self, work, ours, name, theirs, limit=None, by_cpu=False):
        """Both ratios, of the wall clock and of the CPU time of the whole process tree. The limit is on the CPU
        time where the other side runs in several processes at once, whose wall clock hides what they cost."""
        wall, cpu = ours.wall / theirs.wall, ours.cpu() / theirs.cpu()
        self.report(work, f"{ours.wall * 1000:.0f} ms, {name} {theirs.wall * 1000:.0f} ms", wall,
                    None if by_cpu else limit)
        self.report("", f"cpu: {ours.cpu() * 1000:.0f} ms, theirs {theirs.cpu() * 1000:.0f} ms", cpu,
                    limit if by_cpu else None)
        print(f"{'':<34}   ours {ours.cpu_text()}, theirs {theirs.cpu_text()}", flush=True)

    def tar_peers(self, target, tarred):
        """tar with zstd on one thread, which runs zstd in a process of its own, and the same followed by the
        SHA-512 of every file, which signs and checks as we do. Each is one process that waits for the others."""
        tar = ["tar", "-I", "zstd --single-thread", "-f", tarred]
        digest = 'find "$@" -type f -exec openssl dgst -sha512 {} + >/dev/null'
        return dict(
            tar=lambda: [*tar, "-c", "-C", target, *TOP],
            tar_digest=lambda: ["sh", "-c", f'tar -I "zstd --single-thread" -cf "$1" -C "$2" "$3" "$4" && '
                                f'cd "$2" && shift 2 && {digest}', "tar", tarred, target, *TOP],
            untar=lambda: [*tar, "-x", "-C", self.empty_folder()],
            untar_digest=lambda: ["sh", "-c", f'tar -I "zstd --single-thread" -xf "$1" -C "$2" && shift && {digest}',
                                  "untar", tarred, self.empty_folder()],
        )

    def compare_with_tar(self, t, work, ours, limits):
        """Our `work` against `tar_peers`, judged on CPU time, in rows that `ours` labels."""
        side = {"pack": ("tar", "tar_digest"), "restore": ("untar", "untar_digest")}[work]
        self.compare(ours, getattr(t, work), "tar + zstd", getattr(t, side[0]), limits[0], by_cpu=True)
        self.compare("", getattr(t, work), "tar + zstd, then sha512 of each", getattr(t, side[1]), limits[1],
                     by_cpu=True)

    def real_target(self):
        target = make_real_target(self.root / "real")
        sizes = [file.stat().st_size for file in target.rglob("*") if file.is_file()]
        print(f"{len(sizes)} files, {sum(sizes) / 1e6:.0f} MB; medians of {self.runs} runs\n")
        zipped = self.root / "target.zip"

        def zip_anew():
            """At its fastest level, whose output is about as large as ours."""
            zipped.unlink(missing_ok=True)
            return ["env", "-C", target, "zip", "-1", "-qr", zipped, *TOP]

        t = self.medians(
            pack=lambda: self.pack(target),
            zip=zip_anew,
            restore=lambda: self.restore(target),
            unzip=lambda: ["unzip", "-q", zipped, "-d", self.empty_folder()],
            **self.tar_peers(target, self.root / "target.tar.zst"),
            unchanged=lambda: self.work("unchanged", target),
            xxhsum=lambda: ["xxhsum", "-H2", target / PACKAGE],
            add=lambda: self.add_small_mode(target),
        )
        self.compare("pack", t.pack, "zip -1 -qr", t.zip, 0.5)
        self.compare_with_tar(t, "pack", "", (1.0, None))
        self.compare("restore, verified", t.restore, "unzip -q", t.unzip, 1.0)
        self.compare_with_tar(t, "restore", "", (2.0, 1.1))
        # The check reads the whole package with the hash of xxhsum -H2, in a process that takes longer to start
        # than the hash takes; what it must stay well below is the restore that it spares.
        self.compare("unpack of an unchanged package", t.unchanged, "xxhsum -H2", t.xxhsum)
        self.compare("", t.unchanged, "the restore that it spares", t.restore, 0.2)
        self.compare("add a small mode", t.add, "pack", t.pack, 0.5)
        ours, theirs = (target / PACKAGE).stat().st_size, zipped.stat().st_size
        self.report("package size", f"{ours / 1e6:.1f} MB, zip -1 -qr {theirs / 1e6:.1f} MB", ours / theirs, 1.25)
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

    def measure(self, command, check=False):
        """Whether the command succeeded, its peak memory in MiB, and its CPU and wall-clock seconds. With `check`,
        a command that fails raises."""
        measured = self.root / "measured"
        run = subprocess.run(["/usr/bin/time", "-f", "%M %U %S %e", "-o", measured, *command], check=check,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        kibibytes, user, system, wall = measured.read_text().split()[-4:]
        return run.returncode == 0, int(kibibytes) / 1024, float(user) + float(system), float(wall)

    def restore_each(self, sound, crafts):
        """Restores the sound package and then each crafted one, and gives the most CPU seconds and the most
        memory beyond the sound package, each with the kind of package that took it."""
        _, sound_memory, sound_cpu, _ = self.measure(self.restore(sound))
        print(f"{'the sound package':<50} {(sound / PACKAGE).stat().st_size >> 10:>6} KiB, restored  "
              f"{sound_memory:6.1f} MiB  {sound_cpu:5.2f} s cpu", flush=True)
        worst = []
        for kind, craft in crafts:
            folder = self.empty_folder()
            craft(folder / PACKAGE)
            size = (folder / PACKAGE).stat().st_size
            restored, memory, cpu, _ = self.measure(self.work("restore", folder))
            outcome = "restored" if restored else "refused"
            print(f"{kind:<50} {size >> 10:>6} KiB, {outcome:<9} {memory:6.1f} MiB  {cpu:5.2f} s cpu", flush=True)
            worst.append((cpu, memory - sound_memory, kind))
            shutil.rmtree(folder)
        return max(worst), max(worst, key=lambda row: row[1]), sound_cpu

    def hostile(self):
        """Packages of a few MiB at most that once took gigabytes or seconds to read, each restored once, beside
        the sound package of the same target; then some of them beside many empty entries, which raise what
        the package may cost, beside a sound package of as many files."""
        small = make_target(self.empty_folder())
        for i in range(FILL // KEPT):
            write(small / SIM / f"odd{i}%.c", b"/* a name that needs a row of part information */\n")
        subprocess.run(self.pack(small), check=True, stdout=subprocess.DEVNULL)

        def crafts():
            for kind, edits in hostile_edits(small / PACKAGE):
                yield kind, lambda into, edits=edits: rewrite_parts(small / PACKAGE, into, edits)
            yield "a model name of 120 MiB", lambda into: make_inflating_package(small / PACKAGE, into, FILL)
            yield "60,000 entries on one's bytes", lambda into: make_overlapping_package(small / PACKAGE, into, 60_000)

        (cpu, _, kind), (_, memory, by), _ = self.restore_each(small, crafts())
        self.report("hostile packages, most cpu", kind, cpu, 0.5, "s")
        self.report("the same, most memory beyond sound", by, memory, 64, "MiB")

        print(f"\nbeside {PADDING:,} empty entries, and the sound package of as many empty files:")
        files = make_empty_files(self.empty_folder(), PADDING, lambda i: f"{i}.c")
        subprocess.run(self.pack(files), check=True, stdout=subprocess.DEVNULL)
        padded = ((kind, lambda into, edits=edits: make_padded_package(small / PACKAGE, into, edits))
                  for kind, edits in padded_edits(small / PACKAGE))
        (cpu, _, kind), (_, memory, by), sound_cpu = self.restore_each(files, padded)
        self.report("padded hostile packages, most cpu", kind, cpu, sound_cpu + 0.5, "s")
        self.report("the same, most memory beyond sound", by, memory, 64, "MiB")

        # Long names raise what the rows for each file may hold, and no other part's texts.
        length = 200
        print(f"\nbeside {PADDING:,} empty entries of {length}-byte names, and the sound package of as many files:")
        folders = len(f"{SIM_PARTS}{SIM}/g000/") - 1  # of the entry's name, which has no leading "/"
        files = make_empty_files(self.empty_folder(), PADDING, lambda i: f"{i}.c".rjust(length - folders, "f"))
        subprocess.run(self.pack(files), check=True, stdout=subprocess.DEVNULL)
        with zipfile.ZipFile(small / PACKAGE) as sound:
            host = kept_texts(sound)["texts of the host properties"]
        padded = [("host properties of 1 MiB, as many as fit", lambda into: make_padded_package(
            small / PACKAGE, into, keeping([host]), lambda i: f"p/{i}.x".rjust(length, "p")))]
        (cpu, _, kind), (_, memory, by), sound_cpu = self.restore_each(files, padded)
        self.report("long-named padding, most cpu", kind, cpu, sound_cpu + 0.5, "s")
        self.report("the same, most memory beyond sound", by, memory, 64, "MiB")

    def measure_whole(self, work, subject, command, limit=None):
        done, memory, cpu, wall = self.measure(command)
        self.missed |= not done
        print(f"{work + ', ' + subject:<50} {'done' if done else 'FAILED':<7} {wall:6.1f} s, {cpu:6.1f} s cpu",
              flush=True)
        self.report("", f"peak memory, {work}", memory, limit, "MiB")
        return done

    def full_size(self):
        """The targets whose tables grow most for each file, at the sizes at which a pack once wrote a package
        that its restore refused."""
        for subject, count, name, limit in (
                ("349,525 empty files named with a row each", 349_525, odd_name, None),
                ("640,000 empty files of short dotted names", 640_000, lambda i: f"{i}.c", None),
                ("34,000 files of 3,800-character names", 34_000, long_name(3800), None),
                ("40,000 files of 3,800-character names", 40_000, long_name(3800), 512)):
            target = make_empty_files(self.empty_folder(), count, name)
            packed = self.measure_whole("pack", subject, self.pack(target), limit)
            if packed:
                with zipfile.ZipFile(target / PACKAGE) as package:
                    longest = max(len(entry.filename) for entry in package.infolist()) + 1
                print(f"{'':<50} {(target / PACKAGE).stat().st_size / 1e6:.0f} MB, longest part name {longest}")
                restore = self.restore(target)
                self.measure_whole("restore", subject, restore)
                shutil.rmtree(restore[-1])
            shutil.rmtree(target)

    def scaling(self):
        few, many = (make_small_files(self.root / str(count), count) for count in (2_000, 20_000))
        for name, work in (("pack", self.pack), ("repack", lambda target: self.work("repack", target)),
                           ("restore", self.restore)):
            t = self.medians(few=lambda: work(few), many=lambda: work(many))
            self.compare(f"20,000 small files, {name}", t.many, "2,000 files", t.few, 13)
        shutil.rmtree(few)
        shutil.rmtree(many)

        few, many = (make_small_files(self.root / str(count), count) for count in (10_000, 100_000))
        t = self.medians(pack=lambda: self.pack(few), restore=lambda: self.restore(few),
                         **self.tar_peers(few, self.root / "small.tar.zst"))
        self.compare_with_tar(t, "pack", "10,000 small files, pack", (1.6, None))
        self.compare_with_tar(t, "restore", "10,000 small files, restore", (1.6, 1.0))
        for name, work in (("pack", self.pack), ("restore", self.restore)):
            t = self.medians(few=lambda: work(few), many=lambda: work(many))
            self.compare(f"100,000 small files, {name}", t.many, "10,000 files", t.few, 10.3, by_cpu=True)
        self.peak_memory("pack", "100,000 small files", self.pack(many), 80)
        self.peak_memory("restore", "100,000 small files", self.restore(many), 80)

    def large_file(self):
        target = make_large_file(self.root / "large")
        self.peak_memory("pack", "one file of 5 GiB", self.pack(target))
        size = (target / SIM / "large.bin").stat().st_size
        (target / SIM / "large.bin").unlink()
        restore = self.restore(target)
        self.peak_memory("restore", "one file of 5 GiB", restore)
        assert (restore[-1] / SIM / "large.bin").stat().st_size == size


def main():
    parts = ["real_target", "hostile", "scaling", "large_file", "full_size"]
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
