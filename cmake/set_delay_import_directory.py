#!/usr/bin/env python3
"""Points a linked program's delay-import directory at its delay-import table.

GNU ld (binutils 2.40) links the descriptors of dlltool's delay-import libraries but leaves
the image's delay-import data directory empty. The loader does not need it (each thunk hands
its descriptor to the delay-load helper), but whatever lists an image's imports does: with
the directory set, the delay-loaded DLLs show in the image as they do in one that Microsoft's
linker made. The descriptors' places come from the link map; the table must end with the
all-zero descriptor of app/DelayImportTableEnd.cpp. Usage: set_delay_import_directory.py
PROGRAM MAP
"""
import array
import re
import struct
import sys

DESCRIPTOR_SIZE = 32
DELAY_IMPORT_ENTRY = 13
TABLE_END_SYMBOL = "VorlenDelayImportTableEnd"


def fail(message):
    sys.exit(f"set_delay_import_directory: {message}")


def checksum(image, checksum_offset):
    """The PE image checksum: 16-bit one's-complement sum without the field, plus the length."""
    words = array.array("H")
    words.frombytes(bytes(image) + b"\0" * (len(image) % 2))
    words[checksum_offset // 2] = 0
    words[checksum_offset // 2 + 1] = 0
    total = sum(words)
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(image)) & 0xFFFFFFFF


def main(program, link_map):
    image = bytearray(open(program, "rb").read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        fail(f"{program} is not a PE image")
    section_count, = struct.unpack_from("<H", image, pe + 6)
    optional_size, = struct.unpack_from("<H", image, pe + 20)
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x20B:
        fail(f"{program} is not a PE32+ image")
    image_base, = struct.unpack_from("<Q", image, optional + 24)
    checksum_offset = optional + 64
    if struct.unpack_from("<I", image, optional + 108)[0] <= DELAY_IMPORT_ENTRY:
        fail(f"{program} has no delay-import directory entry")
    directory = optional + 112 + DELAY_IMPORT_ENTRY * 8

    sections = []
    for index in range(section_count):
        header = optional + optional_size + index * 40
        virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from("<IIII", image, header + 8)
        sections.append((virtual_address, max(virtual_size, raw_size), raw_size, raw_pointer))

    def file_bytes(rva, size):
        for virtual_address, span, raw_size, raw_pointer in sections:
            if virtual_address <= rva and rva + size <= virtual_address + min(span, raw_size):
                offset = raw_pointer + rva - virtual_address
                return bytes(image[offset:offset + size])
        fail(f"RVA {rva:#x} is not in the file")

    def text_at(rva):
        for virtual_address, span, raw_size, raw_pointer in sections:
            if virtual_address <= rva < virtual_address + raw_size:
                offset = raw_pointer + rva - virtual_address
                return bytes(image[offset:image.index(b"\0", offset)]).decode("ascii")
        fail(f"RVA {rva:#x} is not in the file")

    stored = struct.unpack_from("<I", image, checksum_offset)[0]
    if stored and stored != checksum(image, checksum_offset):
        fail(f"{program}: its checksum does not match this tool's reckoning")

    text = open(link_map, encoding="utf-8", errors="replace").read()
    symbol = r"^\s+0x([0-9a-fA-F]+)\s+{}\s*$"
    descriptors = sorted(int(address, 16) - image_base
                         for address in re.findall(symbol.format(r"__DELAY_IMPORT_DESCRIPTOR_\S+"), text, re.M))
    ends = [int(address, 16) - image_base for address in re.findall(symbol.format(TABLE_END_SYMBOL), text, re.M)]
    if not descriptors:
        fail(f"{link_map} names no delay-import descriptor")
    if any(b - a != DESCRIPTOR_SIZE for a, b in zip(descriptors, descriptors[1:])):
        fail("the delay-import descriptors do not stand side by side")
    table_end = descriptors[-1] + DESCRIPTOR_SIZE
    if ends != [table_end] or file_bytes(table_end, DESCRIPTOR_SIZE) != bytes(DESCRIPTOR_SIZE):
        fail(f"{TABLE_END_SYMBOL} does not end the delay-import table")
    for rva in descriptors:
        attributes, name = struct.unpack_from("<II", file_bytes(rva, DESCRIPTOR_SIZE))
        if attributes != 1 or not text_at(name).lower().endswith(".dll"):
            fail(f"the descriptor at RVA {rva:#x} is not a delay-import descriptor")

    struct.pack_into("<II", image, directory, descriptors[0], table_end + DESCRIPTOR_SIZE - descriptors[0])
    struct.pack_into("<I", image, checksum_offset, checksum(image, checksum_offset))
    with open(program, "wb") as output:
        output.write(image)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        fail("usage: set_delay_import_directory.py PROGRAM MAP")
    main(sys.argv[1], sys.argv[2])
