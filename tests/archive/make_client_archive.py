#!/usr/bin/env python3
"""Packs the test client archive reproducibly: fixed order, fixed times, fixed content.

The archive holds the sample client as Vorlen.exe and 1,191 small files in a few folders,
1,192 files in all, the count the installer's unpack progress is measured against.
With --damaged it packs instead a small archive whose third entry's bytes no longer match
their checksum, between good entries.
"""
import argparse
import os
import zipfile

FIXED_TIME = (2026, 1, 1, 0, 0, 0)
FOLDERS = {"content/textures": 480, "content/sounds": 360, "content/maps": 240, "shaders": 111}


def add(archive, name, data):
    info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    info.create_system = 0
    archive.writestr(info, data, compresslevel=6)


DAMAGED_ENTRIES = ["first.txt", "folder/second.txt", "folder/damaged.txt", "last.txt"]


def damaged(output):
    with zipfile.ZipFile(output, "w") as archive:
        for name in DAMAGED_ENTRIES:
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.compress_type = zipfile.ZIP_STORED
            archive.writestr(info, f"{name}\n".encode())
    with zipfile.ZipFile(output) as archive:
        info = archive.getinfo("folder/damaged.txt")
    with open(output, "r+b") as f:
        # Stored, so the entry's bytes follow its local header as they are.
        f.seek(info.header_offset + 30 + len(info.filename.encode()) + len(info.extra))
        first = f.read(1)
        f.seek(-1, 1)
        f.write(bytes([first[0] ^ 0x55]))


def client_archive(client_path, output):
    with open(client_path, "rb") as f:
        client = f.read()
    with zipfile.ZipFile(output, "w") as archive:
        add(archive, "Vorlen.exe", client)
        for folder, count in FOLDERS.items():
            for i in range(count):
                name = f"{folder}/item{i:04d}.dat"
                add(archive, name, f"{name}\n".encode() * (1 + i % 7))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client")
    parser.add_argument("--output", required=True)
    parser.add_argument("--damaged", action="store_true")
    args = parser.parse_args()
    # Packed under another name and renamed when whole: a packing that fails or is killed
    # half-way leaves no part-archive that the build would take as up to date.
    partial = args.output + ".part"
    if args.damaged:
        damaged(partial)
    else:
        client_archive(args.client, partial)
    os.replace(partial, args.output)


if __name__ == "__main__":
    main()
