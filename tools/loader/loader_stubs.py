#!/usr/bin/env python3
"""Writes the call table of the libraries that the runner loads on first use.

The runner does not link the heavy libraries that only some games need (the
desktop toolkit, the web view, the media framework, the MIDI synthesiser, the
network library). Every function of theirs that the runtime calls gets a stub
of that name inside the runner: the stub jumps through a slot of a table, and
an empty slot goes to the loader (platform/Platform_Loader.cpp), which opens
the library, finds the function and fills the slot. A group of libraries can
also be loaded at once, in which case every function of its libraries is
found up front and a missing one makes the whole group unavailable.

Usage:
  loader_stubs.py --nm NM --out FILE.cpp [--archive LIB.a ...]
                  [--keep LIB.so ...] [--group NAME LIB.so ...]... [--linked]

--archive: the static libraries whose undefined functions are looked for;
--keep: libraries linked as usual (what they define is never deferred);
--group: a group of deferred libraries under a name, in its link order;
--linked: the groups' libraries are linked as usual too (a machine whose
  processor has no stubs here): only the group table is written.
Writes FILE.cpp only when its text changes.
"""

import argparse
import os
import struct
import subprocess
import sys

FUNCTION_TYPES = {"T", "W", "i"}


def soname(path):
    """The SONAME of a shared library (its file name when it has none); None
    for a file that is not one (a linker script)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF":
        return None
    is64 = data[4] == 2
    end = "<" if data[5] == 1 else ">"
    if is64:
        shoff, = struct.unpack_from(end + "Q", data, 0x28)
        shentsize, shnum = struct.unpack_from(end + "HH", data, 0x3A)
    else:
        shoff, = struct.unpack_from(end + "I", data, 0x20)
        shentsize, shnum = struct.unpack_from(end + "HH", data, 0x2E)
    sections = []
    for i in range(shnum):
        base = shoff + i * shentsize
        if is64:
            _, stype, _, _, off, size, link = struct.unpack_from(end + "IIQQQQI", data, base)
        else:
            _, stype, _, _, off, size, link = struct.unpack_from(end + "IIIIIII", data, base)
        sections.append((stype, off, size, link))
    for stype, off, size, link in sections:
        if stype != 6:  # SHT_DYNAMIC
            continue
        strtab = sections[link][1]
        entry = 16 if is64 else 8
        for pos in range(off, off + size, entry):
            tag, val = struct.unpack_from(end + ("qQ" if is64 else "iI"), data, pos)
            if tag == 0:
                break
            if tag == 14:  # DT_SONAME
                stop = data.index(b"\0", strtab + val)
                return data[strtab + val:stop].decode()
    return os.path.basename(path)


def is_library(path):
    return path.endswith(".so") or ".so." in os.path.basename(path)


def run_nm(nm, args):
    out = subprocess.run([nm, "--format=posix"] + args, check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        # Archive members are announced as "lib.a[member.o]:".
        if len(parts) < 2 or line.endswith(":"):
            continue
        yield parts[0].split("@")[0], parts[1]


def exported(nm, path):
    """name -> nm type letter of every symbol a shared library defines."""
    return {name: kind for name, kind in run_nm(nm, ["-D", "--defined-only", path])}


def undefined(nm, archives):
    names = set()
    for archive in archives:
        names.update(name for name, kind in run_nm(nm, ["-u", archive]) if kind in ("U", "w"))
    return names


STUB = """\
    .globl {name}
    .hidden {name}
    .type {name}, @function
    .p2align 4
{name}:
    endbr64
    movq runner_loader_slots+{offset}(%rip), %r11
    testq %r11, %r11
    je 1f
    jmpq *%r11
1:  movl ${index}, %r11d
    jmp runner_loader_lazy
    .size {name}, .-{name}
"""

# The stubs' common path: the caller's argument registers (and %al, the count
# of vector registers of a variadic call) are kept while the loader runs.
LAZY = """\
    .p2align 4
    .type runner_loader_lazy, @function
runner_loader_lazy:
    pushq %rbp
    movq %rsp, %rbp
    subq $192, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movdqu %xmm0, 64(%rsp)
    movdqu %xmm1, 80(%rsp)
    movdqu %xmm2, 96(%rsp)
    movdqu %xmm3, 112(%rsp)
    movdqu %xmm4, 128(%rsp)
    movdqu %xmm5, 144(%rsp)
    movdqu %xmm6, 160(%rsp)
    movdqu %xmm7, 176(%rsp)
    movl %r11d, %edi
    call Loader_Resolve
    movq %rax, %r11
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movdqu 64(%rsp), %xmm0
    movdqu 80(%rsp), %xmm1
    movdqu 96(%rsp), %xmm2
    movdqu 112(%rsp), %xmm3
    movdqu 128(%rsp), %xmm4
    movdqu 144(%rsp), %xmm5
    movdqu 160(%rsp), %xmm6
    movdqu 176(%rsp), %xmm7
    leave
    jmpq *%r11
    .size runner_loader_lazy, .-runner_loader_lazy
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nm", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--archive", nargs="*", default=[])
    ap.add_argument("--keep", nargs="*", default=[])
    ap.add_argument("--group", nargs="+", action="append", default=[])
    ap.add_argument("--linked", action="store_true")
    args = ap.parse_args()

    kept = set()
    kept_symbols = set()
    for p in args.keep:
        if is_library(p) and soname(p):
            kept.add(soname(p))
            kept_symbols.update(exported(args.nm, p))

    libraries = []  # (soname, path)
    index_of = {}
    groups = []  # (name, [library index])
    for group in args.group:
        name, paths = group[0], group[1:]
        members = []
        for p in paths:
            if not is_library(p):
                continue  # a linker flag
            so = soname(p)
            # A linker script (libm.so) names a library of the toolchain,
            # which every program links as usual.
            if so is None or so in kept:
                continue
            if so not in index_of:
                index_of[so] = len(libraries)
                libraries.append((so, p))
            if index_of[so] not in members:
                members.append(index_of[so])
        groups.append((name, members))

    symbols = []  # (name, library index)
    if not args.linked:
        wanted = undefined(args.nm, args.archive) - kept_symbols
        owner = {}
        for i, (so, path) in enumerate(libraries):
            for name, kind in exported(args.nm, path).items():
                if name in wanted and name not in owner:
                    owner[name] = (i, kind)
        for name in sorted(owner):
            i, kind = owner[name]
            if kind not in FUNCTION_TYPES:
                sys.exit(f"loader_stubs: {name} is data of {libraries[i][0]}; a library loaded on first use is "
                         f"reached through its functions only: link it as usual or use a function of it")
            symbols.append((name, i))

    out = ["// Written by tools/loader/loader_stubs.py when the runtime is built: do not edit.",
           '#include "platform/Platform_LoaderTable.h"', ""]
    out.append("const RLoaderLibrary kLoaderLibraries[] = {")
    out += [f'    {{"{so}"}},' for so, _ in libraries]
    out.append("    {nullptr}};")
    out.append(f"const int kLoaderLibraryCount = {len(libraries)};")
    for gi, (name, members) in enumerate(groups):
        out.append(f"static const int kGroup{gi}[] = {{{', '.join(str(m) for m in members + [-1])}}};")
    out.append("const RLoaderGroup kLoaderGroups[] = {")
    out += [f'    {{"{name}", kGroup{gi}}},' for gi, (name, _) in enumerate(groups)]
    out.append("    {nullptr, nullptr}};")
    out.append(f"const int kLoaderGroupCount = {len(groups)};")
    out.append("const RLoaderSymbol kLoaderSymbols[] = {")
    out += [f'    {{"{name}", {lib}}},' for name, lib in symbols]
    out.append("    {nullptr, -1}};")
    out.append(f"const int kLoaderSymbolCount = {len(symbols)};")
    out.append(f"void* runner_loader_slots[{len(symbols) + 1}];")
    if symbols:
        asm = [".pushsection .text"]
        for i, (name, _) in enumerate(symbols):
            asm.append(STUB.format(name=name, offset=8 * i, index=i))
        asm.append(LAZY)
        asm.append(".popsection")
        out.append("")
        out.append('asm(R"(')
        out += asm
        out.append(')");')
    text = "\n".join(out) + "\n"

    try:
        with open(args.out) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
